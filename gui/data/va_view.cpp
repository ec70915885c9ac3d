/*
 * Runs the watch window: a frame that hosts the view, the view with its name and value grids, and
 * the commands that add, delete, move, format and save rows. The rows live in the tree behind
 * vaTreeHead(VA_TREE_WATCH), which outlives the window, while g_view points to the open view.
 * Dropped text becomes an entry record, is evaluated into a value record and reaches the tree
 * through vaAddRow. The break commands turn the selected variable into a condition event and a
 * break event that refers to it.
 */
#include "va_view.h"

#include "va_format.h"
#include "va_persist.h"
#include "va_text.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "util/fmtval.h"
#include "res/shell_ids.h"
#include "session/connect.h"
#include "session/adrtext.h"
#include "session/kif.h"
#include "sf_list.h"
#include "util/nodelist.h"

#include <brk_dialogs.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <brk_list.h>
#include <evt_cond.h>
#include <evt_list.h>
#include "util/fmtval.h"

#include <mvxerr.h>
#include <src_commands.h>
#include <viewchar.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <algorithm>
#include <string>

namespace {

constexpr int kPlacementWatch = 9;
constexpr uint16_t kNoSymbol = 0xF500;

CVaView* g_view = nullptr;
uint32_t g_watchWidths = 0;
// The watch view's "propinfo" table (one watch window at a time).
uint8_t g_watchStates[PROP_MENU_STATES] = {};

// The rows as the grids show them, "name|value" a line.
std::string shownRows() {
    HWND view = vaWatchView();
    return view ? vaGridRowsText(::GetDlgItem(view, IDC_VA_NAME), ::GetDlgItem(view, IDC_VA_VALUE))
                : std::string();
}

std::string trimmed(const char* s) {
    std::string t = s;
    const size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = t.find_last_not_of(" \t");
    return t.substr(a, b - a + 1);
}

ErrCode addEntry(HWND view, const vaEntryRec* e, const char* file, uint16_t line) {
    auto rec = std::make_unique<vaValueRec>();
    const ErrCode rc = vaEvaluateEntry(e, file, line, rec.get());
    // The text, not the return code, decides whether a row is added: an entry that failed to
    // evaluate but kept its text still goes to vaAddRow. With no text and no error code, 0xF500 is
    // returned so the caller sees a failure.
    if (rec->text[0] == 0) return rc ? rc : ErrCode(kNoSymbol);
    return vaAddRow(view, rec.get(), 0, 0, 1) == 0 ? 0 : rc;
}

} // namespace

HWND vaWatchView() {
    return g_view ? g_view->m_hWnd : HWND();
}

uint32_t& vaWatchWidths() {
    return g_watchWidths;
}

void vaClearAll() {
    hlstFreeAll(vaEditHead(VA_TREE_WATCH));
    vaDeleteAllRows(vaTreeHead(VA_TREE_WATCH), nullptr);
    vaHistClear();
    if (HWND v = vaWatchView()) {
        vaResetRowRange(v);
        vaSendToGrids(v, VCM_REDRAWALL, TRUE, 0);
    }
}

// ---- View ----

BEGIN_MESSAGE_MAP(CVaView, CVarViewBase)
ON_MESSAGE(WM_FR_BEFORERUN, OnBeforeRunWatch)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollOwnerWatch)
ON_MESSAGE(VCN_DRAGQUERY, OnDragQuery)
ON_MESSAGE(VCN_DROP, OnDrop)
ON_MESSAGE(VCN_DELETE, OnGridDelete)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_DESTROY()
ON_COMMAND(ID_DELETE_WATCH, OnDeleteWatch)
ON_BN_CLICKED(IDC_VA_DELETE, OnDeleteWatch)
ON_COMMAND(ID_VA_UP, OnUp)
ON_BN_CLICKED(IDC_VA_UP, OnUp)
ON_COMMAND(ID_VA_DOWN, OnDown)
ON_BN_CLICKED(IDC_VA_DOWN, OnDown)
ON_COMMAND_RANGE(ID_VA_BIN, ID_VA_PROPER, OnFormat)
ON_COMMAND_RANGE(ID_VA_BYTE, ID_VA_ADAPTIVE, OnSize)
ON_COMMAND(ID_VA_COMPULSION, OnCompulsionRead)
ON_COMMAND_RANGE(ID_VA_BRKACCESS, ID_VA_BRKREAD, OnBreak)
ON_COMMAND(ID_VA_BRKCLEAR, OnClearBreak)
ON_COMMAND(ID_VA_EVENTINFO, OnEventInfo)
ON_COMMAND(ID_WINDOW_ACTIVE, OnActive)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
ON_BN_CLICKED(IDC_VA_ADD, OnAddButton)
ON_COMMAND(ID_CHANGE_WATCH, OnChangeWatch)
ON_COMMAND(ID_VA_ENVSAVEAS, OnEnvSaveAs)
END_MESSAGE_MAP()

CVaView::CVaView() : CVarViewBase(UINT(IDD), nullptr) {
    m_helpId = 18;
}

BOOL CVaView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    g_view = this;
    propAttach(m_hWnd, 0, g_watchStates);
    ::SetWindowTextA(m_hWnd, "Watch");
    vaViewData d{};
    d.tree = vaTreeHead(VA_TREE_WATCH);
    d.pending = vaEditHead(VA_TREE_WATCH);
    d.numberGrid = -1;
    d.nameGrid = IDC_VA_NAME;
    d.splitter = IDC_VA_SPLIT;
    d.valueGrid = IDC_VA_VALUE;
    d.writeIn = IDC_VA_WRITEIN;
    d.secondButton = IDC_VA_REFRESH;
    // The button row along the top; the grids start below it.
    int x = 2;
    // Seven buttons at a pitch of 60 pixels: the left edges run 2, 62, 122 up to 362, and a width
    // of 58 leaves a gap of 2 between neighbours.
    for (int id : {IDC_VA_ADD, IDC_VA_DELETE, IDC_VA_UP, IDC_VA_DOWN, IDC_VA_WRITEIN,
                   IDC_VA_REFRESH, IDC_VIEW_CLOSE}) {
        ::MoveWindow(Grid(id), x, 2, 58, 22, FALSE);
        x += 60;
    }
    d.margins[1] = vaButtonRowHeight(m_hWnd, IDC_VIEW_CLOSE);
    d.widths = g_watchWidths;
    vaInitGrids(m_hWnd, &d);
    vaLayoutGrids(m_hWnd);
    // OnActive enables the row buttons whenever the tree has rows. SetEntryButtons has to follow,
    // because it also ties delete, up and down to the selected row and refresh to a stopped CPU.
    SendMessage(WM_COMMAND, ID_WINDOW_ACTIVE, 0);
    SetEntryButtons();
    if (cpuIsRunning()) OnFrBeforeRun();
    return TRUE;
}

// True for a selected top-level row. Rows below an opened one have a higher level, and no
// selection gives false, so delete, up and down stay grey for both.
bool CVaView::SelectedIsEntry() const {
    int32_t level = -1;
    return vaSelectedRow(m_hWnd, &level) && level == 0;
}

void CVaView::SetEntryButtons() {
    const bool any = *vaTreeHead(VA_TREE_WATCH) != HGLOBAL{};
    const bool entry = SelectedIsEntry();
    ::EnableWindow(Grid(IDC_VA_ADD), TRUE);
    for (int id : {IDC_VA_DELETE, IDC_VA_UP, IDC_VA_DOWN}) ::EnableWindow(Grid(id), any && entry);
    ::EnableWindow(Grid(IDC_VA_REFRESH), any && !cpuIsRunning());
}

void CVaView::OnFrBeforeRun() {
    ::EnableWindow(Grid(IDC_VA_REFRESH), FALSE);
}

void CVaView::OnFrAfterStop() {
    ::EnableWindow(Grid(IDC_VA_REFRESH), *vaTreeHead(VA_TREE_WATCH) ? TRUE : FALSE);
}

// Before a run: locals re-resolve after the stop unless the run is a step.
LRESULT CVaView::OnBeforeRunWatch(WPARAM wp, LPARAM lp) {
    const LRESULT r = OnBeforeRun(wp, lp);
    if (CMvFrmCore* core = frmCore()) core->SetStopPcRaw(core->GetStopPc());
    if (wp == ID_RUN_STEPIN || wp == ID_RUN_NEXTOVER || wp == 12556) return r;
    // Only top-level nodes are walked. Variables whose sclass is 2 or 3 keep the valid bit across
    // the run; the others lose it and so need resolving again.
    for (HGLOBAL n = *vaTreeHead(VA_TREE_WATCH); n; n = gmlNext(n)) {
        vaLockedRow l(n);
        if (l.d && vaKind(&l.d->rec) == VA_KIND_VAR && l.d->rec.var.sclass != 2 &&
            l.d->rec.var.sclass != 3)
            l.d->rec.status &= uint8_t(~VA_ST_VALID);
    }
    return r;
}

LRESULT CVaView::OnScrollOwnerWatch(WPARAM wp, LPARAM lp) {
    OnGetScrollOwner(wp, lp);
    const bool entry = SelectedIsEntry();
    for (int id : {IDC_VA_DELETE, IDC_VA_UP, IDC_VA_DOWN}) ::EnableWindow(Grid(id), entry);
    return 0;
}

LRESULT CVaView::OnDragQuery(WPARAM, LPARAM lp) {
    if (auto* q = reinterpret_cast<VcDropQuery*>(lp)) q->accept = 1;
    return 0;
}

LRESULT CVaView::OnDrop(WPARAM, LPARAM lp) {
    const auto* drop = reinterpret_cast<const VcDragRecord*>(lp);
    if (!drop) return 0;
    const VcDragRecord copy = *drop;
    if (vaDropToWatch(m_hWnd, &copy) != 0) msgReport(kNoSymbol, nullptr, nullptr, 0);
    SetEntryButtons();
    return 0;
}

LRESULT CVaView::OnGridDelete(WPARAM, LPARAM) {
    OnDeleteWatch();
    return 0;
}

void CVaView::OnDeleteWatch() {
    if (vaDeleteRow(m_hWnd, 0, 0, 1) != 0) {
        MessageBeep(MB_OK);
        return;
    }
    const HWND name = Grid(IDC_VA_NAME);
    const auto count = vaVisibleCount(*vaTreeHead(VA_TREE_WATCH));
    // If the last row went, the current row may now lie past the end and is pulled back. With 5
    // rows and row 4 deleted, the count is 4, so current row 4 becomes 3.
    if (count > 0 && ::SendMessageA(name, VCM_GETCURROW, 0, 0) >= count)
        ::SendMessageA(name, VCM_SETCURROW, 1, count - 1);
    SetEntryButtons();
}

void CVaView::OnUp() {
    if (vaMoveRow(m_hWnd, 1) != 0) MessageBeep(MB_OK);
}

void CVaView::OnDown() {
    if (vaMoveRow(m_hWnd, 0) != 0) MessageBeep(MB_OK);
}

void CVaView::OnFormat(UINT id) {
    // Indexed by the distance from ID_VA_BIN, so the order has to match the command ids up to
    // ID_VA_PROPER. An id added to that range needs an entry here, or the lookup reads past the
    // end.
    static const uint16_t formats[] = {FMTF_BIN, FMTF_OCT, FMTF_DEC, FMTF_HEX, FMTF_CHAR,
                                       FMTF_DEFAULT};
    vaSetRowFormat(m_hWnd, formats[id - ID_VA_BIN]);
}

void CVaView::OnSize(UINT id) {
    const uint32_t flag = id == ID_VA_BYTE    ? 2
                          : id == ID_VA_WORD  ? 4
                          : id == ID_VA_THREE ? 8
                          : id == ID_VA_DWORD ? 16
                                              : 32;
    vaSetRowSize(m_hWnd, flag);
}

// Reads the selected register on demand and stores the value in the row's cache. Rows of another
// kind are ignored, and a failed read leaves the cached value and status as they were.
void CVaView::OnCompulsionRead() {
    int32_t level = 0;
    const HGLOBAL node = vaSelectedRow(m_hWnd, &level);
    vaLockedRow l(node);
    if (!l.d || vaKind(&l.d->rec) != VA_KIND_SFR) return;
    uint32_t v = 0;
    if (sfReadValue(l.d->rec.sfr.name, l.d->rec.sfr.bit, 254, &v) != 0) return;
    l.d->rec.cached[0] = v;
    l.d->rec.status |= VA_ST_CACHED;
    const auto row = int32_t(::SendMessageA(Grid(IDC_VA_NAME), VCM_GETCURROW, 0, 0));
    int32_t rows[2] = {row, row};
    ::SendMessageA(Grid(IDC_VA_VALUE), VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
}

void CVaView::OnBreak(UINT id) {
    // The number travels unchanged through vaSetBreakOnRow into BusSts of the condition event: 12
    // for access, 11 for write, 10 for read.
    const int kind = id == ID_VA_BRKACCESS ? 12 : id == ID_VA_BRKWRITE ? 11 : 10;
    if (ErrCode rc = vaSetBreakOnRow(m_hWnd, kind)) msgReport(int(rc), nullptr, nullptr, 0);
}

void CVaView::OnClearBreak() {
    if (vaClearBreakOnRow(m_hWnd) != 0) MessageBeep(MB_OK);
}

void CVaView::OnEventInfo() {
    uint32_t address = 0;
    if (!vaSelectedRowAddress(m_hWnd, &address))
        MessageBeep(MB_OK);
    else
        srcShowEventAt(address);
}

void CVaView::OnActive() {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    SetFrameMode(MDI_MODE_ACTIVE);
    ::EnableWindow(Grid(IDC_VA_ADD), TRUE);
    const BOOL any = *vaTreeHead(VA_TREE_WATCH) ? TRUE : FALSE;
    for (int id : {IDC_VA_REFRESH, IDC_VA_DOWN, IDC_VA_UP, IDC_VA_DELETE}) ::EnableWindow(Grid(id), any);
}

// Serves WM_INITMENU and, through the callback in OnContextMenuMsg, the popup, so both show the
// same states. They are worked out afresh from the selected row each time.
LRESULT CVaView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU menu = HMENU(static_cast<uint32_t>(wp));
    if (!menu) return 0;
    auto set = [&](UINT id, bool on) {
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    auto check = [&](UINT id, bool on) {
        ::CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    int32_t level = -1;
    const HGLOBAL node = vaSelectedRow(m_hWnd, &level);
    const bool entry = node && level == 0;
    for (UINT id : {UINT(ID_DELETE_WATCH), UINT(ID_CHANGE_WATCH), UINT(ID_VA_UP), UINT(ID_VA_DOWN)})
        set(id, entry);
    uint16_t format = 0;
    const bool selected = vaGetRowFormat(m_hWnd, &format) == 0;
    static const struct {
        UINT id;
        uint16_t f;
    } formats[] = {{ID_VA_HEX, FMTF_HEX}, {ID_VA_DEC, FMTF_DEC}, {ID_VA_OCT, FMTF_OCT},
                   {ID_VA_BIN, FMTF_BIN}, {ID_VA_STRING, FMTF_CHAR}};
    bool any = false;
    for (const auto& f : formats) {
        set(f.id, selected);
        check(f.id, selected && format == f.f);
        any = any || (selected && format == f.f);
    }
    set(ID_VA_PROPER, selected);
    check(ID_VA_PROPER, selected && !any);
    // If vaAllowedSizes leaves these alone, adaptive is checked and the size items are grey,
    // because 32 shares no bit with 2 | 4 | 8 | 16, which is 30.
    uint32_t current = 32, allowed = 32;
    vaAllowedSizes(m_hWnd, &current, &allowed);
    const bool sizes = entry && (allowed & (2 | 4 | 8 | 16));
    for (UINT id : {UINT(ID_VA_BYTE), UINT(ID_VA_WORD), UINT(ID_VA_DWORD), UINT(ID_VA_ADAPTIVE)})
        set(id, sizes);
    check(ID_VA_BYTE, current == 2);
    check(ID_VA_WORD, current == 4);
    check(ID_VA_DWORD, current == 16);
    check(ID_VA_ADAPTIVE, current == 32);
    bool sfr = false;
    {
        // Whether the row names a register is asked by its text. Without a selection l.d is null
        // and sfr stays false; the braces release the lock before the menu is touched again.
        vaLockedRow l(node);
        uint8_t perm = 0;
        sfr = l.d && SfrGetPerm(l.d->rec.text, &perm) == 0;
    }
    set(ID_VA_COMPULSION, sfr && !cpuIsRunning() && !vaEditListNotEmpty(m_hWnd));
    const bool access = guiIsFeatureOn(-15) != 0;
    // Relies on the ids from ID_VA_BRKACCESS to ID_VA_EVENTINFO being consecutive; an id placed
    // between them is switched along with the break items.
    for (UINT id = ID_VA_BRKACCESS; id <= ID_VA_EVENTINFO; ++id)
        set(id, access);
    set(ID_EDIT_WRITEIN, vaEditListNotEmpty(m_hWnd));
    set(ID_EDIT_RESTORE, vaEditListNotEmpty(m_hWnd));
    return 0;
}

LRESULT CVaView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    // The callback receives just a window handle. FromHandlePermanent finds the existing object
    // without making a temporary one, and the cast turns down a window of another class.
    auto init = [](HWND view, HMENU popup) {
        if (auto* v = dynamic_cast<CVaView*>(CWnd::FromHandlePermanent(view)))
            v->OnInitMenuMsg(WPARAM(popup.v), 0);
    };
    return dataTrackContextMenu(m_hWnd, lp, IDR_VA_CONTEXT, IDR_VA_CONTEXT_JP, init) ? 0 : Default();
}

void CVaView::OnDestroy() {
    // The widths come from the live grids, so they are read before the teardown below.
    g_watchWidths = vaColumnWidths(m_hWnd, 1);
    // A newer view may already have registered itself, and its pointer must not be wiped.
    if (g_view == this) g_view = nullptr;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    propDetach(m_hWnd);
    CVarViewBase::OnDestroy();
}

void CVaView::OnSaveAs() {
    int32_t top = 0, bottom = 0;
    SendMessage(WM_VV_GETTOPROW, 0, reinterpret_cast<LPARAM>(&top));
    SendMessage(WM_VV_GETBOTTOMROW, 0, reinterpret_cast<LPARAM>(&bottom));
    char path[1024] = "";
    if (!fdlgChooseFile(FDLG_WATCH, FALSE, path, int(sizeof path))) return;
    if (CMdiWndBase* frame = GetFrame()) frame->SendMessage(WM_FR_SAVEPLACEMENT, 0, 0);
    vaSaveAsText(m_hWnd, path);
}

// ---- Entries from texts ----

ErrCode vaDropToWatch(HWND view, const VcDragRecord* drop) {
    vaEntryRec e{};
    const std::string text = trimmed(drop->text);
    std::snprintf(e.text, sizeof e.text, "%s", text.c_str());
    e.trial = VA_TRIAL_OTHER;
    e.sizeCode = VA_SIZE_ADAPTIVE;
    e.count = 1;
    e.format = FMTF_DEFAULT;
    std::string file;
    uint16_t line = 0;
    const uint16_t code = drop->kind;
    const std::string number = std::to_string(drop->value);
    if (code == 0x101) {
        uint32_t address = 0;
        if (text == number &&
            kifFindFileProg(drop->source, uint16_t(drop->value), &address) == 0) {
            std::snprintf(e.text, sizeof e.text, "0x%X", address);
        } else {
            e.trial = VA_TRIAL_VAR;
            file = drop->source;
            line = uint16_t(drop->value);
        }
    } else if (code == 0x102) {
        char f[SYM_NAME_MAX + 1] = {}, fn[SYM_NAME_MAX + 1] = {};
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", drop->value);
        if (strcasecmp(text.c_str(), hex) != 0) {
            if (kifGetLine(kifAddrToProg(drop->value), drop->value, f, &line, fn) == 0)
                file = f;
            else {
                file = drop->source;
                line = 0;
            }
        }
    } else if (code == 0x202) {
        char f[SYM_NAME_MAX + 1] = {}, fn[SYM_NAME_MAX + 1] = {};
        const uint32_t pc = frmCore() ? frmCore()->GetStopPc() : 0;
        if (kifGetLine(kifAddrToProg(pc), drop->value, f, &line, fn) == 0) file = f;
    } else if ((code & 0xFF00) == 0x200) {
        // The remaining kinds from 0x200 to 0x2FF get a trailing h: "1F00" is entered as "1F00h".
        // Kind 0x202 was caught above and keeps its text.
        std::snprintf(e.text, sizeof e.text, "%sh", text.c_str());
    }
    return addEntry(view, &e, file.c_str(), line);
}

ErrCode srcAddWatchFromText(const char* file, int32_t row, const char* text) {
    // Comes before the checks, so the window appears even when the row is negative or the text
    // empty; that case returns 0 and adds nothing.
    const HWND frame = vaShowWindow(0);
    if (row < 0 || !text || !*text) return 0;
    HWND view = vaWatchView();
    if (!frame || !view) return kNoSymbol;
    auto rec = std::make_unique<vaValueRec>();
    vaClearRecord(rec.get());
    char t[VA_ROW_TEXT] = {};
    std::snprintf(t, sizeof t, "%s", trimmed(text).c_str());
    (void)file;
    // A resolved symbol goes to the view as a finished record, forwarded by the frame. SendMessage
    // waits for the handler, so rec lives for the whole call.
    if (vaResolveSymbol(t, uint16_t(row), rec.get()) == 0) {
        ::SendMessageA(frame, WM_VV_ADDVAR, 0, reinterpret_cast<LPARAM>(rec.get()));
        return 0;
    }
    vaEntryRec e{};
    std::snprintf(e.text, sizeof e.text, "%s", trimmed(text).c_str());
    e.trial = VA_TRIAL_VAR;
    e.format = FMTF_DEFAULT;
    return addEntry(view, &e, file ? file : "", uint16_t(row));
}

// ---- Frame ----

BEGIN_MESSAGE_MAP(CVaWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_ACTIVATEVIEW, OnActivateViewMsg)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
ON_MESSAGE(WM_VV_ADDVAR, OnForwardToView<WM_VV_ADDVAR>)
ON_MESSAGE(WM_VV_GETPROPMODE, OnForwardToView<WM_VV_GETPROPMODE>)
ON_MESSAGE(WM_VV_GETPROPEXTRA, OnForwardToView<WM_VV_GETPROPEXTRA>)
ON_MESSAGE(WM_VV_GETTOPROW, OnForwardToView<WM_VV_GETTOPROW>)
ON_MESSAGE(WM_VV_GETBOTTOMROW, OnForwardToView<WM_VV_GETBOTTOMROW>)
ON_MESSAGE(WM_VV_SETEDITS, OnForwardToView<WM_VV_SETEDITS>)
ON_MESSAGE(WM_VV_WRITEEDITS, OnForwardToView<WM_VV_WRITEEDITS>)
ON_MESSAGE(WM_VV_FREEEDITS, OnForwardToView<WM_VV_FREEEDITS>)
END_MESSAGE_MAP()

int CVaWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    auto* view = new CVaView;
    if (!view->CreateView(m_hWnd, 0)) {
        delete view;
        SendMessage(WM_CLOSE, 0, 0);
        return 0;
    }
    view->ShowWindow(SW_SHOW);
    UpdateTitle(nullptr);
    return 0;
}

void CVaWnd::OnClose() {
    guiSaveDlgPlacement(m_hWnd, kPlacementWatch);
    CMdiWndBase::OnClose();
}

// For an MDI child lp names the window being activated and wp the one losing the activation, so
// the focus moves only when this frame gains it.
LRESULT CVaWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    // Under a modal dialog the focus stays in the dialog.
    if (HWND(uint32_t(lp)) == m_hWnd && m_viewHwnd && ::IsWindowEnabled(appMainWnd()))
        if (HWND g = ::GetDlgItem(m_viewHwnd, IDC_VA_VALUE)) ::SetFocus(g);
    return r;
}

LRESULT CVaWnd::OnActivateViewMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = OnActivateView(wp, lp);
    // Not while the main frame gives up the activation (it would take it
    // back), nor under a modal dialog (the focus stays in the dialog).
    if (m_viewHwnd && LOWORD(wp) != WA_INACTIVE && ::IsWindowEnabled(appMainWnd()))
        if (HWND g = ::GetDlgItem(m_viewHwnd, IDC_VA_VALUE)) ::SetFocus(g);
    return r;
}

HWND vaShowWindow(int minimized) {
    static bool probed = false;
    if (!probed) {
        mvxProbeValue("watchrows", shownRows);
        probed = true;
    }
    CMvFrmCore* core = frmCore();
    if (CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_WATCH) : nullptr) {
        if (w->GetMode() == MDI_MODE_ACTIVE) {
            if (::IsIconic(w->m_hWnd)) ::ShowWindow(w->m_hWnd, SW_RESTORE);
            if (const HWND client = appMdiClient())
                ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->m_hWnd.v), 0);
            return w->m_hWnd;
        }
    }
    auto* w = new CVaWnd;
    const HWND frame = w->CreateChild(0, nullptr, minimized);
    if (!frame) {
        delete w;
        return HWND();
    }
    w->SetMode(MDI_MODE_ACTIVE);
    // The new view has seen none of the earlier notices, so the close row setting and the
    // after-stop state are sent to it here.
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    w->SendToView(WM_FR_AFTERSTOP, 0, 0);
    return frame;
}

// ---- Break events on a watched variable ----

namespace {

constexpr uint16_t kNoBreak = 0xF504;

// The plain name cut to 6 characters and the first free "%02d".
std::string freeEventName(const std::string& plain) {
    // For "counter" the base is "counte" and the candidates run from "counte01" to "counte99".
    // Variables that share their first 6 characters share the numbers too, and an empty result
    // means all 99 are taken.
    const std::string base = plain.substr(0, 6);
    for (int i = 1; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%02d", base.c_str(), i);
        if (!dbEvtFindByName(dbEvtList(), name)) return name;
    }
    return "";
}

template <size_t N> void putText(char (&dst)[N], const std::string& s) {
    const size_t n = std::min(N - 1, s.size());
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

} // namespace

ErrCode vaSetBreakOnRow(HWND view, int kind) {
    char scoped[2 * SYM_NAME_MAX] = {}, plain[SYM_NAME_MAX + 1] = {};
    if (!vaSelectedVarExpr(view, scoped, sizeof scoped, plain, sizeof plain) ||
        !vaIsFileLevelVar(view, plain))
        return kNoBreak;
    int32_t level = 0;
    std::string file, func;
    int32_t size = 1;
    {
        vaLockedRow l(vaSelectedRow(view, &level));
        if (!l.d) return kNoBreak;
        // Copied out because the record may be read only while the node is locked.
        file = l.d->rec.var.scopeFile;
        func = trimmed(l.d->rec.var.scopeFunc);
        size = l.d->rec.var.size;
    }
    const std::string condName = freeEventName(plain);
    if (condName.empty()) return kNoBreak;
    auto c = std::make_unique<evtCond>();
    auto build = [&](uint8_t mode, bool withFunc) {
        evtCondInit(c.get());
        c->kind = mode;
        c->BusSts = uint16_t(kind);
        putText(c->StartAdr.szFile, file);
        putText(c->StartAdr.szFunc, withFunc ? func : std::string("-"));
        putText(c->StartAdr.szPointAdr, plain);
        c->EndAdr = c->StartAdr;
        c->DataSize = 8;
        // A variable over 4 bytes needs an end address: size 8 on buf gives "buf+0x7" and forces
        // BR_M_INS. In the third attempt of a small variable the end equals the start.
        if (size > 4 || mode == BR_M_INS) {
            char end[64];
            std::snprintf(end, sizeof end, "+0x%x", uint32_t(std::max(size, 1) - 1));
            putText(c->EndAdr.szPointAdr, std::string(plain) + (size > 4 ? end : ""));
            c->kind = BR_M_INS;
        }
    };
    build(BR_M_SRC, true);
    int rc = dbEvtSetCond(c.get(), condName.c_str(), 1);
    // A small variable gets up to three attempts: with its function, without it, and then in
    // BR_M_INS. A larger one has already used BR_M_INS in the first, so its failure is final.
    if (rc != 0 && size <= 4) {
        build(BR_M_SRC, false);
        rc = dbEvtSetCond(c.get(), condName.c_str(), 1);
        if (rc != 0) {
            build(BR_M_INS, false);
            rc = dbEvtSetCond(c.get(), condName.c_str(), 1);
        }
    }
    if (rc != 0) return kNoBreak;
    const HWND main = appMainWnd();
    ::SendMessageA(main, WM_FR_EVTCHANGED, 0, 0);
    vaViewData d{};
    if (vaGetViewData(view, &d))
        ::SendMessageA(::GetDlgItem(view, d.nameGrid), VCM_REDRAWALL, FALSE, 0);
    evtBrkRec b{};
    b.events[0] = c->event_no;
    // Picked only now, when the condition is in the event list, so the two names differ:
    // "counte01" for the condition leads to "counte02" here if that is free.
    const std::string brkName = freeEventName(plain);
    if (dbEvtAddBreak(&b, brkName.c_str()) != 0) return 0;
    ::SendMessageA(main, WM_FR_EVTCHANGED, 0, 0);
    if (b.number && dbEvtEnable(b.number, EVT_K_BREAK) == 0)
        ::SendMessageA(main, WM_FR_EVTCHANGED, 0, 0);
    return 0;
}

bool vaSelectedRowAddress(HWND view, uint32_t* address) {
    char scoped[2 * SYM_NAME_MAX] = {}, plain[SYM_NAME_MAX + 1] = {};
    if (!vaSelectedVarExpr(view, scoped, sizeof scoped, plain, sizeof plain)) return false;
    char text[ADR_TEXTMAX + 1] = {};
    std::snprintf(text, sizeof text, "%s", plain);
    // 0xFFFFFFFF counts as no address, so it fails like an expression that does not parse.
    return adrParseExpr(text, address, 0) >= 0 && *address != 0xFFFFFFFFu;
}

// Walks back from the variable: its address gives the event name, the name the event number, and
// the number the break that uses it. A gap anywhere in that chain returns -1 before anything is
// deleted.
int vaClearBreakOnRow(HWND view) {
    uint32_t address = 0;
    if (!vaSelectedRowAddress(view, &address)) return -1;
    char name[EVT_NAME_MAX + 1] = {};
    dbEvtGetNameByAddr(dbEvtList(), address, name);
    uint16_t number = 0, kind = 0;
    if (!name[0] || dbEvtGetKeyByName(dbEvtList(), name, &number, &kind) != 0) return -1;
    const uint16_t brk = dbBrkFindByEventNo(number);
    // The break goes first, since it refers to the condition; if it cannot be deleted, the
    // condition is kept.
    if (!brk || dbEvtDelete(brk, EVT_K_BREAK, 1) != 0) return -1;
    if (dbEvtDelete(number, EVT_K_COND, 1) != 0) return -1;
    vaViewData d{};
    if (vaGetViewData(view, &d))
        ::SendMessageA(::GetDlgItem(view, d.nameGrid), VCM_REDRAWALL, FALSE, 0);
    return 0;
}
