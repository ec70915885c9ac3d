// The main frame window.
#include "mainfrm.h"

#include "addon.h"
#include <bnk_rules.h>
#include "app.h"
#include "help.h"
#include "msg/msgreport.h"
#include "session/run.h"
#include "exitproc.h"
#include "pmlink.h"
#include "menustate.h"
#include "prjcmds.h"
#include "statusbar.h"
#include "stubs/stubs.h"
#include "util/dirwrite.h"

#include <res/trace_ids.h>

#include <dbgopt.h>
#include <dl_project.h>
#include <extopt.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <flashopt.h>
#include <maskopt.h>
#include <dmm_dlg.h>
#include <mo_hooks.h>
#include <das_search.h>
#include <mm_access.h>
#include <mm_rangeop.h>
#include <mm_search.h>
#include <mm_view.h>
#include <prjrecent.h>
#include <dcl.h>
#include <pseudoemu.h>
#include <rrmset.h>
#include <sf_frame.h>
#include <brk_dialog.h>
#include <evt_dialog.h>
#include <lnk_events.h>
#include <stb_events.h>
#include <delay_dialog.h>
#include <dmm_dialog.h>
#include <evt_list.h>
#include <snp_dialog.h>
#include <trc_dialog.h>
#include <tmr_dialog.h>
#include <evm_window.h>
#include <sf_list.h>
#include <lv_view.h>
#include <sk_view.h>
#include <va_view.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <strings.h>

// Runs the debugger's main MDI window: it routes messages and commands, keeps the bars and menus
// current, and decides whether a close goes ahead. WindowProc sees each message first; it treats
// commands apart and offers nearly everything else to m_core before the message map. OnCommand
// passes a command from the add-ons to this map and then to the active child, whose answer travels
// back through g_commandResult. Most handlers only open a dialog or window of another module. A
// close runs through OnClose, which leaves its outcome where the project manager's request can
// read it.
BEGIN_MESSAGE_MAP(CMvFrmWnd, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_INITMENU()
ON_COMMAND(ID_APP_EXIT, OnExit)
ON_COMMAND(ID_FILE_DOWNLOAD, OnFileDownload)
ON_COMMAND(ID_FILE_LOADMODULES, OnFileLoadModules)
ON_COMMAND(ID_FILE_UPLOAD, OnFileUpload)
ON_UPDATE_COMMAND_UI_RANGE(ID_FILE_DOWNLOAD, ID_FILE_UPLOAD, OnUpdateStoppedOnly)
ON_COMMAND(ID_PROJECT_OPEN, OnProjectOpen)
ON_UPDATE_COMMAND_UI(ID_PROJECT_OPEN, OnUpdateProjectOpen)
ON_COMMAND_RANGE(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, OnRecentFile)
ON_COMMAND(ID_BROWSE_CONSOLE, OnBrowseConsole)
ON_COMMAND(ID_BROWSE_SFR, OnBrowseSfr)
ON_COMMAND(ID_BROWSE_WATCH, OnBrowseWatch)
ON_COMMAND(ID_EVENT_MANAGER, OnEventManager)
ON_COMMAND(ID_EVENT_EVENT, OnEventEvent)
ON_COMMAND(ID_EVENT_BREAK, OnEventBreak)
ON_COMMAND(ID_EVENT_TRACE, OnEventTrace)
ON_COMMAND(ID_EVENT_SNAP, OnEventSnap)
ON_COMMAND(ID_EVENT_TIMER, OnEventTimer)
ON_COMMAND(ID_EVENT_LINK, OnEventLink)
ON_COMMAND(ID_EVENT_STUB, OnEventStub)
ON_COMMAND(ID_EVENT_DELAYCOUNT, OnEventDelayCount)
ON_COMMAND(ID_EVENT_DMM, OnEventDmm)
ON_COMMAND_RANGE(ID_EVENT_SELECTALL, ID_EVENT_DELETE, OnEventManagerCmd)
ON_COMMAND_RANGE(TOOLS_FIRST_CMD, TOOLS_FIRST_CMD + TOOLS_MAX, OnToolsCommand)
ON_WM_MENUSELECT()
ON_COMMAND(ID_OPT_DEBUGGER, OnDebuggerOption)
ON_COMMAND(ID_OPT_EXTENDED, OnExtendedOption)
ON_COMMAND(ID_OPT_MASK, OnMaskOption)
ON_COMMAND(ID_MM_EDITDMM, OnEditDmm)
ON_COMMAND(ID_OPT_MASKLIST, OnMaskOption)
ON_COMMAND(ID_OPT_FLASH, OnFlashOption)
ON_COMMAND(ID_RUN_PSEUDOEMU, OnPseudoEmulation)
ON_COMMAND(ID_OPT_RRMSET, OnRrmSetting)
ON_COMMAND(ID_RUN_DELALLBREAKS, OnDeleteAllBreaks)
ON_COMMAND(ID_RUN_DELETESWBREAKS, OnDeleteSwBreaks)
ON_COMMAND(ID_EVENT_SWBMANAGER, OnSwBreakManager)
ON_COMMAND_RANGE(ID_RUN_RESTART, ID_RUN_CPURESET, OnRunCommand)
ON_COMMAND_RANGE(ID_RUN_IGNOREGO, ID_RUN_IGNOREGO, OnRunCommand)
ON_COMMAND_RANGE(ID_DEBUG_RESET, ID_DEBUG_RESET, OnRunCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_RUN_STOP, ID_RUN_NEXTOVER, OnUpdateRunButton)
ON_UPDATE_COMMAND_UI(ID_RUN_IGNOREGO, OnUpdateRunButton)
ON_COMMAND(ID_EDIT_SOURCE, OnEditSource)
ON_MESSAGE(PM_WM_PRJCHANGED, OnPmProjectChanged)
ON_MESSAGE(PM_WM_DOWNLOAD, OnPmDownload)
ON_MESSAGE(PM_WM_RESET, OnPmReset)
ON_MESSAGE(PM_WM_RELOADSRC, OnPmReloadSource)
ON_MESSAGE(PM_WM_RESETSTOPPED, OnPmResetStopped)
ON_MESSAGE(PM_WM_CLOSE, OnPmClose)
ON_MESSAGE(PM_WM_ALIVE, OnPmAlive)
ON_MESSAGE(PM_WM_PRJCHANGEDSTOPPED, OnPmProjectChangedStopped)
ON_MESSAGE(PM_WM_ISRUNNING, OnPmIsRunning)
ON_COMMAND(ID_PROJECT_SAVE, OnProjectSave)
ON_COMMAND(ID_PROJECT_SAVEAS, OnProjectSaveAs)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_COMMAND(ID_ENV_OPEN, OnEnvOpen)
ON_COMMAND_RANGE(ID_MENU_CUT, ID_MENU_PASTE, OnEditCommand)
ON_COMMAND_RANGE(ID_EDIT_CUT, ID_EDIT_PASTE, OnEditCommand)
ON_COMMAND_RANGE(ID_MM_FILL, ID_MM_COMPARE, OnMemoryRangeOp)
ON_COMMAND(ID_OPT_CLOSEROW, OnCloseRow)
ON_COMMAND(ID_OPT_TRACECLEAR, OnTraceClear)
ON_COMMAND_RANGE(ID_OPT_SRCMODE, ID_OPT_AUTOMODE, OnStepUnit)
ON_COMMAND_RANGE(ID_RUN_UNCONDTRACE, ID_RUN_CONDTRACE, OnTraceMode)
ON_COMMAND_RANGE(ID_TRACER_NONSTOP, ID_TRACER_DELAYBREAK, OnTracerMode)
ON_COMMAND(12514, OnTracerSwitch)
ON_COMMAND_RANGE(ID_WINDOW_CASCADE, ID_WINDOW_ARRANGE, OnWindowLayout)
ON_UPDATE_COMMAND_UI(stbPaneId(STB_INSERT), OnUpdateInsert)
ON_COMMAND_RANGE(ID_BROWSE_SOURCE, ID_BROWSE_MEMORY, OnTextCommand)
ON_COMMAND_RANGE(ID_BROWSE_TRACE, ID_BROWSE_COVERAGE, OnTextCommand)
ON_COMMAND_RANGE(ID_BROWSE_REGISTER, ID_BROWSE_REGISTER, OnTextCommand)
ON_COMMAND_RANGE(ID_VIEW_ADDWATCH, ID_VIEW_ADDWATCH, OnTextCommand)
ON_COMMAND_RANGE(ID_VIEW_SYMBOL, ID_VIEW_SYMBOL, OnTextCommand)
ON_COMMAND_RANGE(ID_OPT_ADDIOPORT, ID_OPT_ADDIOPORT, OnTextCommand)
ON_COMMAND(ID_OPT_COVERAGE, OnCoverageMeasure)
ON_COMMAND(ID_OPT_TIMER, OnTimerMeasure)
ON_COMMAND(ID_RUN_COVSWITCH, OnCoverageRun)
ON_COMMAND(ID_BROWSE_CODECOV, OnCodeCoverage)
ON_COMMAND_RANGE(ID_COV_CLEAR, ID_COV_EFFICIENCY, OnCoverageOption)
ON_COMMAND(ID_JUMP_COVERAGE, OnJumpCoverage)
ON_COMMAND(ID_BROWSE_LOCAL, OnBrowseLocal)
ON_COMMAND(ID_BROWSE_STACK, OnBrowseStack)
END_MESSAGE_MAP()

namespace {

const char kFrameClass[] = "FrameWindow";
// The tool bar's window style: child, visible, aligned to the top.
const DWORD kToolBarStyle = 0x50002804;

} // namespace

// The window class must exist before CreateFrame names it, so the first frame object registers it
// and later ones skip that. m_core gets this object as its host while there is no window yet, so
// m_hWnd is not usable at that point.
CMvFrmWnd::CMvFrmWnd() : m_core(this) {
    static bool s_registered = false; // the class lives as long as the process
    if (s_registered) return;
    s_registered = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = AfxWndProc;
    wc.cbWndExtra = 8;
    wc.hIcon = LoadIconA(nullptr, "ICO_APLIGUI");
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = uiGetViewBkBrush();
    wc.lpszClassName = kFrameClass;
    RegisterClassA(&wc);
}

// Either bar may be null here, when its creation failed or was never reached; delete accepts that.
CMvFrmWnd::~CMvFrmWnd() {
    delete m_toolBar;
    delete m_statusBar;
}

// OnCreate runs inside Create, so a -1 from there comes back here as FALSE. The accelerators are
// loaded only once the window exists.
BOOL CMvFrmWnd::CreateFrame(const char* title) {
    const UINT menu = appIsJapaneseUi() ? IDR_MAIN_MENU_JP : IDR_MAIN_MENU;
    if (!Create(kFrameClass, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rectDefault, nullptr,
                MAKEINTRESOURCEA(menu)))
        return FALSE;
    LoadAccelTable(MAKEINTRESOURCEA(IDR_FRAME_ACCEL));
    return TRUE;
}

// Returning -1 makes the window creation fail. That holds for the settings and the status bar,
// while a tool bar that cannot be made is tolerated and leaves m_toolBar null. The settings are
// set up before MakeToolBar, which asks an option which bar to load.
int CMvFrmWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    helpInstallF1Hook(AfxGetApp() ? AfxGetApp()->m_hInstance : nullptr);
    if (optInitSettings() == -1) return -1;
    fdlgResetKindDirs();
    MakeToolBar();
    m_statusBar = stbCreate(this);
    if (!m_statusBar) return -1;
    RecalcLayout();
    return 0;
}

// The bar objects outlive the window: the destructor deletes them, not this handler.
void CMvFrmWnd::OnDestroy() {
    optExitSettings();
    stbForget();
    CMDIFrameWnd::OnDestroy();
    sfExit();
}

// Serves both the first creation and a rebuild. On a rebuild the old bar's style is read before it
// is destroyed and given to the new one; on the first call barStyle stays 0 and the new bar keeps
// its own style.
void CMvFrmWnd::MakeToolBar() {
    DWORD barStyle = 0;
    if (m_toolBar) {
        barStyle = m_toolBar->GetBarStyle();
        m_toolBar->DestroyWindow();
        delete m_toolBar;
        m_toolBar = nullptr;
    }
    auto* bar = new CToolBar;
    // On failure the old bar is already gone and m_toolBar is null, so the frame goes on without a
    // tool bar; users of m_toolBar must check for that.
    if (!bar->Create(this, kToolBarStyle, AFX_IDW_TOOLBAR) ||
        !bar->LoadToolBar(optToolBarShowsText() ? 1002 : 1001)) {
        delete bar;
        return;
    }
    bar->SetBarStyle((barStyle ? barStyle : bar->GetBarStyle()) | CBRS_TOOLTIPS);
    bar->EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(bar);
    bar->SetWindowText("Debug Tools");
    m_toolBar = bar;
    RecalcLayout();
}

// Runs the update handlers, such as OnUpdateRunButton, at once instead of at the next idle time.
// FALSE leaves buttons that have no handler as they are.
void CMvFrmWnd::RefreshToolBar() {
    if (m_toolBar && m_toolBar->m_hWnd) m_toolBar->OnUpdateCmdUI(this, FALSE);
}

// The bars' state is kept whether or not the exit goes ahead.
void CMvFrmWnd::OnClose() {
    SaveBarState("BarStatus");
    // The flags hold for one close only, so they are cleared before the question is put. If
    // OnPmClose asked for 1 (save) and the exit is refused, the user's next close starts from 0
    // and asks again.
    const int flags = m_closeFlags;
    m_closeFlags = 0;
    if (!appQueryExit(m_hWnd, flags)) {
        // OnPmClose sends WM_CLOSE and reads this result afterwards, so it has to be set on both
        // paths, and before the base class destroys the window.
        appSetCloseResult(0);
        return;
    }
    appSetCloseResult(1);
    // A compare collecting differences stops after its round; a search stops.
    mmKeepStopFlag(1);
    // The state is changed only while a search runs, so an idle search is not marked as stopping.
    if (mmSearchState(-1) == MMS_SEARCHING) mmSearchState(MMS_STOPPING);
    dasSetSearching(0);
    CMDIFrameWnd::OnClose();
}

// An active memory window handles the command itself. In all other cases, with no child, a child
// of another kind or no view behind it, the frame runs the operation with a zeroed range.
void CMvFrmWnd::OnMemoryRangeOp(UINT id) {
    int kind = 0;
    CMvFrmCore* core = frmCore();
    CMdiWndBase* child = core ? core->GetActiveChild(&kind) : nullptr;
    if (child && kind == MDI_KIND_MEMORY) {
        if (CMmView* v = mmViewOf(child->m_hWnd)) {
            ::SendMessageA(v->m_hWnd, WM_COMMAND, id, 0);
            return;
        }
    }
    mmRangeOp zero{};
    // The menu ids and the MM_OP values must keep the same order: ID_MM_FILL gives MM_OP_FILL, and
    // ID_MM_FILL + 1 gives MM_OP_FILL + 1.
    mmRangeOpCommand(m_hWnd, int(id - ID_MM_FILL) + MM_OP_FILL, &zero);
}

// The answer of the command being handled (the active child's, when it went there).
static LRESULT* g_commandResult = nullptr;

BOOL CMvFrmWnd::OnCommand(WPARAM wp, LPARAM lp) {
    // The add-ons' veto: an add-on answering 1 consumes the command.
    if (addonOnCommand(wp, lp) == 1) return TRUE;
    // The child is asked only when the frame's own map has no handler, so adding a map entry here
    // takes that command away from the child windows.
    if (CMDIFrameWnd::OnCommand(wp, lp)) return TRUE;
    CMDIChildWnd* child = MDIGetActive();
    if (!child || !child->m_hWnd) return FALSE;
    dnlWaitCursor wait;
    const LRESULT answer = child->SendMessage(WM_COMMAND, wp, lp);
    // The pointer is null when the command did not come through WindowProc. TRUE is returned
    // whatever the child answered, so its answer is passed on only here.
    if (g_commandResult) *g_commandResult = answer;
    return TRUE;
}

// The active child applies its window kind's states, else the frame's rules.
void CMvFrmWnd::OnInitMenu(CMenu* menu) {
    CMDIFrameWnd::OnInitMenu(menu);
    const HMENU bar = menu ? menu->m_hMenu : HMENU{};
    // The states before the update are kept for the comparison at the end.
    std::vector<UINT> before;
    for (int i = 0; i < GetMenuItemCount(bar); ++i)
        before.push_back(GetMenuState(bar, UINT(i), MF_BYPOSITION) & 0xFF);
    if (CMDIChildWnd* child = MDIGetActive(); child && child->m_hWnd)
        child->SendMessage(WM_INITMENU, WPARAM(bar.v), 0);
    else
        menuUpdate(bar);
    // The add-ons come after the menu's own update, so they can still change its result.
    addonBroadcast(WM_INITMENU, WPARAM(bar.v), 0);
    // Drawing the bar again closes an open popup: only when the bar's own
    // items changed (a popup's state carries its item count in the high
    // byte, which an item deleted inside it changes, and a popup fills itself
    // anew each time it opens).
    std::vector<UINT> after;
    for (int i = 0; i < GetMenuItemCount(bar); ++i)
        after.push_back(GetMenuState(bar, UINT(i), MF_BYPOSITION) & 0xFF);
    if (after != before) ::DrawMenuBar(m_hWnd);
}

// The base answer, then the exit procedure's.
BOOL CMvFrmWnd::OnQueryEndSession() {
    if (!static_cast<BOOL>(DefWindowProc(WM_QUERYENDSESSION, 0, 0))) return FALSE;
    return appQueryExit(m_hWnd, 0) ? TRUE : FALSE;
}

void CMvFrmWnd::OnExit() {
    // Sent, not posted: OnClose runs to its end before this returns, and the frame may be
    // destroyed by then. Nothing may use the object after this call.
    SendMessage(WM_CLOSE, 0, 0);
}

void CMvFrmWnd::OnFileDownload() {
    dlDownloadCommand();
}

void CMvFrmWnd::OnFileLoadModules() {
    dlLoadModuleListCommand();
}

void CMvFrmWnd::OnFileUpload() {
    dlUploadCommand();
}

// Serves the whole id range from ID_FILE_DOWNLOAD to ID_FILE_UPLOAD, so a command given an id
// between them is greyed while running too.
void CMvFrmWnd::OnUpdateStoppedOnly(CCmdUI* ui) {
    int running = 0;
    runGetStateFlags(&running, nullptr, nullptr, nullptr);
    ui->Enable(!running);
}

// A chosen file must be a ".prj".
void CMvFrmWnd::OnProjectOpen() {
    char path[MAX_PATH] = "";
    if (!fdlgChooseFile(FDLG_PROJECT_OPEN, TRUE, path, sizeof path)) return;
    // The last dot counts only if no slash follows it. "/work/demo.PRJ" passes, as case is
    // ignored; in "/work.prj/demo" the last dot belongs to the folder, so the file is refused.
    const char* dot = strrchr(path, '.');
    if (!dot || strchr(dot, '/') || strcasecmp(dot, ".prj") != 0) {
        msgReport(0xF104, nullptr, nullptr, MB_OK);
        return;
    }
    prjOpenFile(m_hWnd, path, 0, 1);
}

void CMvFrmWnd::OnUpdateProjectOpen(CCmdUI* ui) {
    int running = 0;
    runGetStateFlags(&running, nullptr, nullptr, nullptr);
    // Stricter than the other file commands: an open project greys the item as well, so it has to
    // be closed first.
    ui->Enable(!running && !frmProjectOpen());
}

void CMvFrmWnd::OnRecentFile(UINT id) {
    mruOpenEntry(m_hWnd, id);
}

void CMvFrmWnd::OnBrowseConsole() {
    dclRestoreConsoles(0);
}

void CMvFrmWnd::OnBrowseSfr() {
    sfOpenWindow();
}

void CMvFrmWnd::OnBrowseWatch() {
    vaShowWindow(0);
}

void CMvFrmWnd::OnEventManager() {
    CEvMgrWnd::OpenWindow(0);
}

void CMvFrmWnd::OnEventEvent() {
    CEventDlg::Open();
}

void CMvFrmWnd::OnEventLink() {
    CEventLinkDlg::Open();
}

void CMvFrmWnd::OnEventStub() {
    CStubDlg::Open();
}

void CMvFrmWnd::OnEventBreak() {
    CBreakDlg::Open();
}

void CMvFrmWnd::OnEventTrace() {
    CTraceEventDlg::Open();
}

void CMvFrmWnd::OnEventSnap() {
    CSnapShotDlg::Open();
}

void CMvFrmWnd::OnEventTimer() {
    CTimerDlg::Open();
}

void CMvFrmWnd::OnEventDelayCount() {
    CDelayCountDlg::Open();
}

void CMvFrmWnd::OnEventDmm() {
    // Without support for this event the command does nothing and shows no message.
    if (dbEvtCanDmm()) CEventDmmDlg::Open();
}

// Select All Event and Delete Event act on the Event Manager's list.
void CMvFrmWnd::OnEventManagerCmd(UINT id) {
    // With no Event Manager view there is no list to act on, and the command is dropped.
    if (const HWND v = CEvMgrWnd::GetViewHwnd()) ::SendMessageA(v, WM_COMMAND, id, 0);
}

// A Tools item names its script after the numbering prefix.
void CMvFrmWnd::OnToolsCommand(UINT id) {
    char text[MAX_PATH] = "";
    // The first three characters of the label are the prefix. A label of 7 characters hands over
    // its last 4; one of 3 or fewer, or a missing item, has no script name and is ignored.
    if (GetMenuStringA(::GetMenu(m_hWnd), id, text, sizeof text, MF_BYCOMMAND) <= 3) return;
    dclOpenTool(text + 3);
}

// A popup of the menu bar: the recent files and the Tools scripts first.
void CMvFrmWnd::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
    const HMENU bar = ::GetMenu(m_hWnd);
    // 0xFFFF signals a menu being closed and has the MF_POPUP bit set too, so it is ruled out by
    // itself. Comparing with the bar limits the rebuild to its top-level popups; popups nested
    // inside them do not trigger it.
    if ((flags & MF_POPUP) && flags != 0xFFFF && menu && menu == bar) {
        mruBuildMenu(m_hWnd, bar);
        toolsBuildMenu(m_hWnd, bar);
        AddTitleHelpItem(bar);
    }
    CMDIFrameWnd::OnMenuSelect(item, flags, menu);
}

// The Help popup's first item: the program's own help, added once.
void CMvFrmWnd::AddTitleHelpItem(HMENU bar) {
    // Only the maximised flag is wanted. Help is at index 9 on a bar of 10 items; when a maximised
    // child adds its menu in front there are 11, and Help moves to 10. A maximised child on a bar
    // of 10 keeps index 9.
    BOOL maximized = FALSE;
    MDIGetActive(&maximized);
    // A maximised child's menu, where the bar has one, leads the popups.
    const HMENU help = GetSubMenu(bar, maximized && GetMenuItemCount(bar) > 10 ? 10 : 9);
    // This runs whenever a popup of the bar is selected, so the id in first place serves as the
    // mark that the item is already there.
    if (!help || GetMenuItemID(help, 0) == UINT(ID_HELP_TITLE)) return;
    char text[300];
    std::snprintf(text, sizeof text, appIsJapaneseUi() ? "%sのヘルプ(&H)" : "%s &Help",
                  static_cast<const char*>(appGetTitle()));
    InsertMenuA(help, 0, MF_BYPOSITION | MF_STRING, ID_HELP_TITLE, text);
}

// The tool bar is made again when the options' re-read finds its style changed.
void CMvFrmWnd::OnDebuggerOption() {
    // The style is read before the dialog so that a change can be seen afterwards. Only a mark is
    // set in m_core; the bar is not rebuilt inside this command.
    const int style = optGetToolBarStyle();
    if (optShowDialog(m_hWnd) == IDOK && optGetToolBarStyle() != style)
        m_core.m_toolBarStyleChanged = 1;
}

void CMvFrmWnd::OnExtendedOption() {
    // The bank hooks around the dialog; their answers are not used.
    bnkGetBankCount();
    optShowExtDialog(m_hWnd);
    frmExtOptionHook();
    if (bnkIsBankMemAvailable()) bnkGetBankCount();
}

// The emulator's target options.
void CMvFrmWnd::OnMaskOption() {
    moRunMaskOptionDlg();
}
void CMvFrmWnd::OnEditDmm() {
    dmmOpenDlg();
}
void CMvFrmWnd::OnFlashOption() {
    flashRunOptionDlg(m_hWnd);
}
void CMvFrmWnd::OnPseudoEmulation() {
    pemShowDialog();
}
void CMvFrmWnd::OnRrmSetting() {
    rrmShowDialog(nullptr);
}

void CMvFrmWnd::OnRunCommand(UINT id) {
    // 0xFFFFFFFF stands for no address and goes with every command except Come Here. It is set
    // again when the child answers -1, in case the child wrote to the variable before failing.
    uint32_t address = 0xFFFFFFFFu;
    // Come Here goes to the active window's cursor address.
    if (id == ID_RUN_COMEHERE) {
        CMdiWndBase* child = m_core.GetActiveChild();
        if (!child || !child->m_hWnd ||
            child->SendMessage(WM_FR_GETCURSORADDR, 0, LPARAM(&address)) == -1)
            address = 0xFFFFFFFFu;
    }
    runCommand(m_hWnd, id, address);
}

void CMvFrmWnd::OnUpdateRunButton(CCmdUI* ui) {
    // Buttons are off unless a case turns them on. The map sends the whole range from ID_RUN_STOP
    // to ID_RUN_NEXTOVER here, so an id in it without a case is greyed.
    int on = 0;
    switch (ui->m_nID) {
    case ID_RUN_STOP: on = m_core.m_btnStop; break;
    case ID_RUN_GO:
    case ID_RUN_IGNOREGO: on = m_core.m_btnGo; break;
    case ID_RUN_RETURNOUT: on = m_core.m_btnReturnOut; break;
    case ID_RUN_STEPIN: on = m_core.m_btnStepIn; break;
    case ID_RUN_NEXTOVER: on = m_core.m_btnNextOver; break;
    default: break;
    }
    ui->Enable(on);
}


LRESULT CMvFrmWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = 0;
    // A command's answer is the active child's when it went there.
    if (msg == WM_QUERYENDSESSION) return OnQueryEndSession();
    if (msg == WM_COMMAND) {
        // Kept outside the object: a command may destroy the frame (Exit).
        LRESULT answer = 0;
        // Commands can nest, as when a handler sends another WM_COMMAND to the frame. Each level
        // points g_commandResult at its own answer and restores the outer pointer afterwards, so
        // an inner command cannot overwrite the outer one's answer.
        LRESULT* outer = g_commandResult;
        g_commandResult = &answer;
        // The return value is dropped on purpose: a command the frame or an add-on handled answers
        // 0, and only OnCommand's forwarding to the child fills in the answer.
        CMDIFrameWnd::WindowProc(msg, wp, lp);
        g_commandResult = outer;
        return answer;
    }
    // What m_core handles ends here and does not reach the message map, so a map entry for such a
    // message would not run.
    if (m_core.HandleMessage(msg, wp, lp, &r)) return r;
    if (msg == WM_ACTIVATE) {
        // An activation that no window gave up is left alone.
        if (!lp) return 0;
        // The base class handles the activation first; the active child is told afterwards, with
        // the same parameters.
        r = CMDIFrameWnd::WindowProc(msg, wp, lp);
        if (CMdiWndBase* child = m_core.GetActiveChild()) child->SendMessage(WM_FR_ACTIVATEVIEW, wp, lp);
        return r;
    }
    // The application's window handles are cleared before the base class runs OnDestroy, while the
    // accelerator table is kept.
    if (msg == WM_DESTROY) appSetMainWindows(HWND{}, HWND{}, appMainAccel());
    if (msg == WM_SIZE) {
        r = CMDIFrameWnd::WindowProc(msg, wp, lp);
        // Recorded after the base class has handled the new size.
        guiSaveDlgPlacement(m_hWnd, 0);
        return r;
    }
    return CMDIFrameWnd::WindowProc(msg, wp, lp);
}

void CMvFrmWnd::OnBrowseLocal() {
    lvShowWindow(0);
}

void CMvFrmWnd::OnBrowseStack() {
    skShowWindow(0);
}
