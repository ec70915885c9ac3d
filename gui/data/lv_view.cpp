/*
 * Shows the locals in a dialog view inside an MDI frame, keeps them current as the target stops or
 * resets, and stores the window's settings in the project. A stop reaches OnAfterStopLv, where
 * lvFuncState decides between keeping the rows and rebuilding them through WM_LV_REFRESH, which
 * also sets the title. The free functions reach the window through the active frame or g_view,
 * which OnInitDialog sets and OnDestroy clears. The radix command and pane widths come from
 * lv_list.cpp, so they carry over from one window to the next.
 */
#include "lv_view.h"

#include "sk_walk.h"
#include "va_format.h"
#include "va_text.h"
#include "va_trim.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "res/shell_ids.h"
#include "session/connect.h"
#include "session/kif.h"
#include "util/envstore.h"
#include "util/fmtval.h"

#include <fdlg_dialogs.h>
#include <fdlg_model.h>

#include <viewchar.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t kPlacement = 6;
// This is also the section's name in the project, so with a changed text settings saved earlier
// are no longer found.
constexpr const char* kSection = "Local Variable";

CLvView* g_view = nullptr;

// The words are stored in the project as the Mode value. The commands run without gaps, in the
// same order as the table in OnFormat.
const struct {
    uint16_t command;
    const char* word;
} kRadixWords[] = {{12360, "Bin"}, {12361, "Oct"},    {12362, "Dec"},
                   {12363, "Hex"}, {12364, "String"}, {12365, "Proper"}};

// A frame in another mode counts as no window at all for the callers.
CMdiWndBase* activeFrame() {
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_LOCAL) : nullptr;
    return w && w->GetMode() == MDI_MODE_ACTIVE ? w : nullptr;
}

} // namespace

// Leading spaces are skipped and case matters: " Hex" gives 12363, while "hex", an empty word or
// null gives 12365, Proper.
uint16_t lvRadixOfWord(const char* word) {
    while (word && *word == ' ')
        ++word;
    for (const auto& r : kRadixWords)
        if (word && std::strcmp(word, r.word) == 0) return r.command;
    return 12365;
}

const char* lvWordOfRadix(uint16_t command) {
    for (const auto& r : kRadixWords)
        if (r.command == command) return r.word;
    return "Proper";
}

// ---- View ----

BEGIN_MESSAGE_MAP(CLvView, CVarViewBase)
ON_MESSAGE(WM_LV_REFRESH, OnLvRefresh)
ON_MESSAGE(WM_LV_GETTOPROW, OnGetTopRow)
ON_MESSAGE(WM_LV_GETBOTTOMROW, OnGetBottomRow)
ON_MESSAGE(WM_FR_AFTERSTOP, OnAfterStopLv)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnRebuildMsg)
ON_MESSAGE(WM_FR_CPURESET, OnRebuildMsg)
ON_MESSAGE(WM_FR_DBGRESET, OnRebuildMsg)
ON_MESSAGE(WM_FR_SYMRESET, OnRebuildMsg)
ON_MESSAGE(WM_FR_REFRESH, OnRealTimeNothing)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_DESTROY()
ON_COMMAND_RANGE(12360, 12365, OnFormat)
ON_COMMAND(ID_DELETE_WATCH, OnNothing)
ON_COMMAND(ID_WINDOW_ACTIVE, OnNothing)
END_MESSAGE_MAP()

CLvView::CLvView() : CVarViewBase(UINT(IDD), nullptr) {
    m_helpId = 68;
}

BOOL CLvView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    g_view = this;
    ::SetWindowTextA(m_hWnd, "Local Variable");
    // Three buttons 58 wide with gaps of 2 put the left edges at 2, 62 and 122.
    int x = 2;
    for (int id : {int(IDC_LV_WRITEIN), int(IDC_LV_REFRESH), int(IDC_VIEW_CLOSE)}) {
        ::MoveWindow(Grid(id), x, 2, 58, 22, FALSE);
        x += 60;
    }
    lvInitView(m_hWnd, HFONT(), GetCreateParam());
    // Gives the first stop a function to compare with, so that stopping again in the same one need
    // not rebuild the rows.
    lvFuncState(LV_REMEMBER, lvShownFunc());
    vaLayoutGrids(m_hWnd);
    // A window opened while the CPU runs has missed the before-run call, so it is made up for
    // here.
    if (cpuIsRunning()) OnFrBeforeRun();
    return TRUE;
}

void CLvView::OnFrBeforeRun() {
    ::EnableWindow(Grid(IDC_LV_REFRESH), FALSE);
}

void CLvView::OnFrAfterStop() {
    lvEnableButtons(m_hWnd, GetFrameMode());
    vaViewData d{};
    // lvEnableButtons may just have enabled write-in; without pending edits there is nothing to
    // write, so it is greyed again.
    if (vaGetViewData(m_hWnd, &d) && !d.editsPending) ::EnableWindow(Grid(IDC_LV_WRITEIN), FALSE);
}

LRESULT CLvView::OnLvRefresh(WPARAM, LPARAM) {
    lvRefresh(m_hWnd);
    lvUpdateTitle();
    return 0;
}

LRESULT CLvView::OnAfterStopLv(WPARAM wp, LPARAM lp) {
    lvFuncRec* shown = lvShownFunc();
    switch (lvFuncState(LV_COMPARE, shown)) {
    case LV_CHANGED:
        // Remembering comes first because the refresh may clear the record again, when the stop PC
        // and the raw one differ; storing afterwards would undo that.
        lvFuncState(LV_REMEMBER, shown);
        SendMessage(WM_LV_REFRESH, 0, 0);
        OnAfterStopMsg(wp, lp);
        return 0;
    case LV_SAME:
        return OnRefreshAll(WM_FR_AFTERSTOP, wp, lp);
    default: {
        vaViewData d{};
        // An open editor closes before the edits and rows behind it are dropped. With the record
        // cleared, the next stop that can be decided counts as LV_CHANGED and rebuilds the rows.
        if (vaGetViewData(m_hWnd, &d)) ::SendMessageA(Grid(d.valueGrid), VCM_CLOSEEDITS, 0, 0);
        vaDropEdits(m_hWnd);
        vaDeleteAllRows(vaTreeHead(VA_TREE_LOCAL), nullptr);
        lvFuncState(LV_FORGET, shown);
        SendMessage(WM_LV_REFRESH, 0, 0);
        return OnRefreshAll(WM_FR_AFTERSTOP, wp, lp);
    }
    }
}

LRESULT CLvView::OnRebuildMsg(WPARAM, LPARAM) {
    SendMessage(WM_LV_REFRESH, 0, 0);
    // Forgetting after the rebuild makes the next decided stop rebuild again, even at the same
    // addresses and depth.
    lvFuncState(LV_FORGET, lvShownFunc());
    return 0;
}

// Takes WM_FR_REFRESH without acting on it, so the rows stay as they are until a stop or a reset.
LRESULT CLvView::OnRealTimeNothing(WPARAM, LPARAM) {
    return 0;
}

void CLvView::OnFormat(UINT id) {
    static const uint16_t formats[] = {FMTF_BIN, FMTF_OCT,  FMTF_DEC,
                                       FMTF_HEX, FMTF_CHAR, FMTF_DEFAULT};
    lvRadixCommand() = uint16_t(id);
    // The message map's command range bounds the index: 12363 gives 3, FMTF_HEX. A wider range
    // needs more table entries too.
    vaSetRowFormat(m_hWnd, formats[id - 12360]);
}

LRESULT CLvView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU menu = HMENU(static_cast<uint32_t>(wp));
    if (!menu) return 0;
    vvSetFormatItems(m_hWnd, menu);
    ::EnableMenuItem(menu, ID_JUMP_SOURCE, MF_BYCOMMAND | MF_GRAYED);
    ::EnableMenuItem(menu, 12691, MF_BYCOMMAND | MF_GRAYED);
    return 0;
}

LRESULT CLvView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    auto init = [](HWND view, HMENU popup) { vvSetFormatItems(view, popup); };
    return dataTrackContextMenu(m_hWnd, lp, IDR_LV_CONTEXT, IDR_LV_CONTEXT_JP, init) ? 0
                                                                                     : Default();
}

void CLvView::OnDestroy() {
    // Read while the grids still exist, for the next window and for a project save with no view
    // open.
    lvSavedWidths() = vaColumnWidths(m_hWnd, 1);
    // If g_view already points to another view, that one stays registered.
    if (g_view == this) g_view = nullptr;
    CVarViewBase::OnDestroy();
}

// ---- Frame ----

BEGIN_MESSAGE_MAP(CLvWnd, CVarFrame)
ON_MESSAGE(WM_LV_REFRESH, OnForwardToView<WM_LV_REFRESH>)
ON_MESSAGE(WM_LV_GETTOPROW, OnForwardToView<WM_LV_GETTOPROW>)
ON_MESSAGE(WM_LV_GETBOTTOMROW, OnForwardToView<WM_LV_GETBOTTOMROW>)
ON_MESSAGE(WM_VV_GETTOPROW, OnForwardToView<WM_VV_GETTOPROW>)
ON_MESSAGE(WM_VV_GETBOTTOMROW, OnForwardToView<WM_VV_GETBOTTOMROW>)
END_MESSAGE_MAP()

CLvWnd::CLvWnd() : CVarFrame(MDI_KIND_LOCAL, kPlacement, FDLG_LOCAL, kSection) {}

CMdiViewBase* CLvWnd::NewView() {
    return new CLvView;
}

// ---- Functions ----

HWND lvGetFrame() {
    CMdiWndBase* w = activeFrame();
    return w ? w->m_hWnd : HWND();
}

// Unlike lvGetFrame, this does not look at the frame's mode.
HWND lvGetView() {
    return g_view ? g_view->m_hWnd : HWND();
}

// Without an active frame the message is dropped and the result is 0, which a caller cannot tell
// from a reply of 0.
LRESULT lvSendToFrame(UINT msg, WPARAM wp, LPARAM lp) {
    const HWND f = lvGetFrame();
    return f ? ::SendMessageA(f, msg, wp, lp) : 0;
}

HWND lvShowWindow(int minimized) {
    static bool probed = false;
    if (!probed) {
        // Set up once per run; the lambda asks for the view each time it is called, so it also
        // serves windows opened later.
        mvxProbeValue("localrows", [] {
            return vvShownRows(lvGetView(), {IDC_LV_NAME, IDC_LV_VALUE});
        });
        probed = true;
    }
    // Has to be read before vvShowFrame, after which a new frame could not be told from an old
    // one.
    const bool made = !activeFrame();
    const HWND frame = vvShowFrame(
        MDI_KIND_LOCAL, [] { return static_cast<CVarFrame*>(new CLvWnd); }, minimized);
    if (made) lvUpdateTitle();
    return frame;
}

void lvUpdateTitle() {
    CMdiWndBase* w = activeFrame();
    if (!w) return;
    CMvFrmCore* core = frmCore();
    char file[SYM_NAME_MAX + 1] = {}, func[SYM_NAME_MAX + 1] = {};
    uint16_t line = 0;
    // The raw PC is the one lvBuildList uses, so the title names the function whose rows are
    // listed.
    const uint32_t raw = core ? core->GetStopPcRaw() : 0;
    if (!core || kifGetLine(kifAddrToProg(raw), raw, file, &line, func) != 0) {
        w->UpdateTitle(nullptr);
        return;
    }
    vaTrimBar(func);
    w->UpdateTitle(func[0] ? func : nullptr);
}

ErrCode lvSaveAs(HWND view, const char* path) {
    return vaSaveRowsAs(view, path, kSection);
}

// ---- Project section ----

int lvWriteWindowSection(prjKeyCtx* ctx, const char* section, int kind, HWND frame, HWND view,
                         uint32_t widths, uint16_t radix) {
    envStore s{};
    envOpenProjectStore(&s, ctx->path);
    RECT rect{};
    if (!mdiGetSavedRect(kind, &rect)) rect = RECT{};
    // The first error is kept in rc and skips the writes after it, including the section's end.
    int rc = envSetSection(&s, section);
    if (!rc) rc = envWriteGeometry(&s, &rect);
    // State 3 stands for no window; lvLoadWindowSection closes an open one when it reads it.
    if (!rc) rc = envWriteShowState(&s, frame ? guiGetShowState(frame) : 3);
    // The panes of an open view may have moved since the widths were last saved, so the live value
    // wins.
    const uint32_t boundary = view ? vaColumnWidths(view, 1) : widths;
    if (!rc) rc = envWriteNamedKey(&s, "Boundary", std::to_string(boundary).c_str());
    if (!rc) rc = envWriteNamedKey(&s, "Mode", lvWordOfRadix(radix));
    if (!rc) rc = envEndSection(&s);
    return rc;
}

int lvLoadWindowSection(prjKeyCtx* ctx, const char* section, int kind, uint16_t placement,
                        uint32_t* widths, uint16_t* radix, HWND frame, HWND (*show)(int)) {
    envStore s{};
    envOpenProjectStore(&s, ctx->path);
    // Without the section nothing has been changed yet: rectangle, widths, radix and window stay
    // as they were.
    if (int rc = envSelectSection(&s, section)) return rc;
    RECT rect{};
    envReadGeometry(&s, &rect);
    mdiSetSavedRect(kind, &rect, 1);
    uint8_t state = 3;
    envReadShowState(&s, &state);
    char v[ENV_VALUE_MAX + 1] = "";
    if (envReadNamedKey(&s, "Boundary", v) == 0 && v[0])
        *widths = uint32_t(std::strtoul(v, nullptr, 10));
    // Cleared so that digits left from Boundary cannot pass for the Mode word; an empty word gives
    // Proper.
    v[0] = 0;
    envReadNamedKey(&s, "Mode", v);
    *radix = lvRadixOfWord(v);
    if (state == 3) {
        if (frame) ::SendMessageA(frame, WM_CLOSE, 0, 0);
        return 0;
    }
    // Rectangle, widths and radix are stored by now, so a window that lvShowWindow creates here
    // starts with the loaded radix and widths.
    if (frame)
        ctlRestorePlacement(frame, placement);
    else
        frame = show(state == 1);
    // A window that was already open has not seen the loaded radix; the command brings it to
    // OnFormat, which sets the rows' format.
    if (frame) ::SendMessageA(frame, WM_COMMAND, *radix, 0);
    return 0;
}

int lvSaveSettings(prjKeyCtx* ctx) {
    return lvWriteWindowSection(ctx, kSection, MDI_KIND_LOCAL, lvGetFrame(), lvGetView(),
                                lvSavedWidths(), lvRadixCommand());
}

int lvLoadSettings(prjKeyCtx* ctx) {
    return lvLoadWindowSection(ctx, kSection, MDI_KIND_LOCAL, kPlacement, &lvSavedWidths(),
                               &lvRadixCommand(), lvGetFrame(), lvShowWindow);
}
