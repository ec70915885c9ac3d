/*
 * Shows the call stack as a tree of rows in number, name and value grids, leaving most of the row
 * and grid work to the shared va functions. WM_SK_REFRESH is the common way to rebuild the list.
 * On a stop, the remembered function state decides between a rebuild, an update of the innermost
 * part and a full clear. A jump turns the selected row into a frame depth, walks the stack to that
 * depth and opens a window at the address found. Widths and radix are kept outside the view for
 * the next window and the project settings.
 */
#include "sk_view.h"

#include "lv_view.h"
#include "va_format.h"
#include "va_text.h"
#include "va_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "res/shell_ids.h"
#include "session/connect.h"
#include "util/fmtval.h"
#include "util/nodelist.h"

#include <cov_window.h>
#include <das_frame.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <mm_frame.h>
#include <src_frame.h>

#include <viewchar.h>

#include <string>

namespace {

constexpr uint16_t kPlacement = 4;
constexpr const char* kSection = "Stack";
constexpr UINT kJumpCoverage = 12691;

CSkView* g_view = nullptr;
// The function state the list was last built for; OnAfterStopSk compares each stop with it.
lvFuncRec g_shown{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
// Holds a format command id from 12360 to 12365, not a format flag. OnInitDialog sends it back as
// a command.
uint16_t g_radix = 12365;
uint32_t g_widths = 0;

CMdiWndBase* stackFrame() {
    CMvFrmCore* core = frmCore();
    return core ? core->FindWndOfKind(MDI_KIND_STACK) : nullptr;
}

// The jumps need at least one row in the stack tree; coverage also needs feature 1 to be on.
void setMenuItems(HWND view, HMENU menu) {
    vvSetFormatItems(view, menu);
    const UINT any = *vaTreeHead(VA_TREE_STACK) ? MF_ENABLED : MF_GRAYED;
    for (UINT id : {UINT(ID_JUMP_SOURCE), UINT(ID_JUMP_ASSEMBLE), UINT(ID_JUMP_MEMORY)})
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | any);
    ::EnableMenuItem(menu, kJumpCoverage,
                     MF_BYCOMMAND |
                         (guiIsFeatureOn(1) && any == MF_ENABLED ? MF_ENABLED : MF_GRAYED));
}

} // namespace

// ---- View ----

BEGIN_MESSAGE_MAP(CSkView, CVarViewBase)
ON_MESSAGE(WM_SK_REFRESH, OnSkRefresh)
ON_MESSAGE(WM_FR_AFTERSTOP, OnAfterStopSk)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnRebuildMsg)
ON_MESSAGE(WM_FR_CPURESET, OnRebuildMsg)
ON_MESSAGE(WM_FR_DBGRESET, OnRebuildMsg)
ON_MESSAGE(WM_FR_SYMRESET, OnRebuildMsg)
ON_MESSAGE(WM_FR_AFTERWRITEIN, OnAfterWriteInSk)
ON_MESSAGE(WM_FR_REFRESH, OnRealTimeNothing)
ON_MESSAGE(WM_VV_TOGGLEROW, OnToggleRowSk)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollOwnerSk)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SK_SHRINK, OnShrink)
ON_COMMAND_RANGE(ID_JUMP_SOURCE, kJumpCoverage, OnJump)
ON_COMMAND_RANGE(12360, 12365, OnFormat)
ON_COMMAND(ID_DELETE_WATCH, OnNothing)
ON_COMMAND(ID_WINDOW_ACTIVE, OnNothing)
END_MESSAGE_MAP()

CSkView::CSkView() : CVarViewBase(UINT(IDD), nullptr) {
    m_helpId = 34;
}

BOOL CSkView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    g_view = this;
    ::SetWindowTextA(m_hWnd, "Stack");
    // Shrink is wider than the rest, so the buttons start at 2, 62, 122 and 204.
    int x = 2;
    for (int id :
         {int(IDC_LV_WRITEIN), int(IDC_LV_REFRESH), int(IDC_SK_SHRINK), int(IDC_VIEW_CLOSE)}) {
        ::MoveWindow(Grid(id), x, 2, id == IDC_SK_SHRINK ? 80 : 58, 22, FALSE);
        x += id == IDC_SK_SHRINK ? 82 : 60;
    }
    ::MoveWindow(Grid(IDC_SK_NUMBER), 0, 0, 40, 100, FALSE);
    vaViewData d{};
    d.tree = vaTreeHead(VA_TREE_STACK);
    d.pending = vaEditHead(VA_TREE_STACK);
    d.numbering = 1;
    d.numberGrid = IDC_SK_NUMBER;
    d.nameGrid = IDC_LV_NAME;
    d.splitter = IDC_SK_SPLIT;
    d.valueGrid = IDC_LV_VALUE;
    d.writeIn = IDC_LV_WRITEIN;
    d.secondButton = IDC_LV_REFRESH;
    d.margins[1] = vaButtonRowHeight(m_hWnd, IDC_VIEW_CLOSE);
    // Column widths left by the previous window or loaded from the project.
    d.widths = g_widths;
    vaInitGrids(m_hWnd, &d);
    // Restores the format through OnFormat, as a menu choice would; the grids have to be set up by
    // then.
    SendMessage(WM_COMMAND, g_radix, 0);
    SendMessage(WM_COMMAND, ID_WINDOW_ACTIVE, 0);
    // A create parameter of 2 leaves the list unfilled at this point.
    if (GetCreateParam() != 2) SendMessage(WM_SK_REFRESH, 0, 0);
    // Remembered after the fill, so the next stop is compared with what is now shown.
    lvFuncState(LV_REMEMBER, &g_shown);
    UpdateShrinkButton();
    vaLayoutGrids(m_hWnd);
    if (cpuIsRunning()) OnFrBeforeRun();
    return TRUE;
}

void CSkView::OnFrBeforeRun() {
    ::EnableWindow(Grid(IDC_LV_REFRESH), FALSE);
}

void CSkView::OnFrAfterStop() {
    ::EnableWindow(Grid(IDC_LV_REFRESH), TRUE);
}

void CSkView::Refresh() {
    const HWND name = Grid(IDC_LV_NAME);
    const auto before = int32_t(::SendMessageA(name, VCM_GETROWCOUNT, 0, 0));
    const int32_t count = skBuildList(m_hWnd);
    // The row range is sent only when the count changed, and the same test is passed on with the
    // redraw.
    if (count != before) {
        VcRange range{0, count};
        vaSendToGrids(m_hWnd, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&range));
    }
    vaSendToGrids(m_hWnd, VCM_REDRAWALL, count != before, 0);
    ::SendMessageA(name, VCM_SETCURROW, 1, 0);
    // A rebuild puts both the selection and the value caret back on the first row, as old row
    // numbers may mean something else now.
    VcCaretCell c{0, 0, 0};
    ::SendMessageA(Grid(IDC_LV_VALUE), VCM_BEGINEDIT, 0x8003, reinterpret_cast<LPARAM>(&c));
    for (int id : {int(IDC_SK_NUMBER), int(IDC_LV_NAME), int(IDC_LV_VALUE)})
        ::UpdateWindow(Grid(id));
}

// The button works on top-level rows only and is greyed for others or without a selection. It
// reads "Expand >>>" when such a row is collapsed and has hidden children.
void CSkView::UpdateShrinkButton() {
    const HWND button = Grid(IDC_SK_SHRINK);
    if (!button || GetFrameMode() == MDI_MODE_STATIC) return;
    int32_t level = -1;
    const HGLOBAL node = vaSelectedRow(m_hWnd, &level);
    bool top = false, shrunk = false;
    if (node && level == 0) {
        vaLockedRow l(node);
        top = l.d != nullptr;
        shrunk = l.d && !(l.d->rec.attr & VA_AT_EXPANDED) && l.d->childrenHidden;
    }
    ::SetWindowTextA(button, shrunk ? "Expand >>>" : "Shrink <<<");
    ::EnableWindow(button, top ? TRUE : FALSE);
}

LRESULT CSkView::OnSkRefresh(WPARAM, LPARAM) {
    Refresh();
    UpdateShrinkButton();
    return 0;
}

// Another function rebuilds the list after its state is remembered. The same function keeps the
// rows and updates the innermost part. In the remaining case everything is cleared and the state
// forgotten before the refresh.
LRESULT CSkView::OnAfterStopSk(WPARAM wp, LPARAM lp) {
    switch (lvFuncState(LV_COMPARE, &g_shown)) {
    case LV_CHANGED:
        lvFuncState(LV_REMEMBER, &g_shown);
        SendMessage(WM_SK_REFRESH, 0, 0);
        OnAfterStopMsg(wp, lp);
        return 0;
    case LV_SAME:
        skUpdateInnermost();
        return OnRefreshAll(WM_FR_AFTERSTOP, wp, lp);
    default:
        ::SendMessageA(Grid(IDC_LV_VALUE), VCM_CLOSEEDITS, 0, 0);
        // Edits go before the rows they belong to.
        vaDropEdits(m_hWnd);
        skClearAll();
        lvFuncState(LV_FORGET, &g_shown);
        SendMessage(WM_SK_REFRESH, 0, 0);
        return OnRefreshAll(WM_FR_AFTERSTOP, wp, lp);
    }
}

LRESULT CSkView::OnRebuildMsg(WPARAM, LPARAM) {
    SendMessage(WM_SK_REFRESH, 0, 0);
    // Forgotten after the rebuild, so the next stop is not compared with a function from before
    // the reset or download.
    lvFuncState(LV_FORGET, &g_shown);
    return 0;
}

LRESULT CSkView::OnAfterWriteInSk(WPARAM wp, LPARAM lp) {
    // The rows stay; only their cached values are dropped, so the redraw below has to get them
    // anew.
    vaClearCached(*vaTreeHead(VA_TREE_STACK));
    const HWND value = Grid(IDC_LV_VALUE);
    ::SendMessageA(value, VCM_REOPENEDIT, 0, 0);
    ::SendMessageA(value, VCM_REDRAWALL, FALSE, 0);
    return OnAfterWriteInMsg(wp, lp);
}

// Being in this class's message map, it keeps WM_FR_REFRESH from reaching the base class, so that
// note changes nothing here.
LRESULT CSkView::OnRealTimeNothing(WPARAM, LPARAM) {
    return 0;
}

LRESULT CSkView::OnToggleRowSk(WPARAM wp, LPARAM lp) {
    int32_t level = 0;
    bool frame = false;
    {
        // The inner block releases the row lock before any message is sent, since the handlers
        // work on the same tree.
        vaLockedRow l(vaRowAt(*vaTreeHead(VA_TREE_STACK), int32_t(lp), &level));
        frame = l.d && (l.d->rec.attr & VA_AT_FRAME);
    }
    // A frame row jumps to its source instead of opening or closing. It is selected first because
    // the jump takes its row from the grids.
    if (frame) {
        ::SendMessageA(Grid(IDC_LV_NAME), VCM_SETCURROW, 1, lp);
        SendMessage(WM_COMMAND, ID_JUMP_SOURCE, 0);
        return 0;
    }
    return OnToggleRow(wp, lp);
}

LRESULT CSkView::OnScrollOwnerSk(WPARAM wp, LPARAM lp) {
    OnGetScrollOwner(wp, lp);
    // Uses the scroll note to bring the button in line with the selected row.
    UpdateShrinkButton();
    return 0;
}

void CSkView::OnShrink() {
    const auto row = int32_t(::SendMessageA(Grid(IDC_LV_NAME), VCM_GETCURROW, 0, 0));
    if (row >= 0)
        vaExpandRows(m_hWnd, vaTreeHead(VA_TREE_STACK), IDC_SK_NUMBER, IDC_LV_NAME, IDC_LV_VALUE, 1,
                     row);
    UpdateShrinkButton();
}

// Opens the window for the command at the selected row's frame. False makes OnJump beep; a failed
// stack walk returns true and so stays silent.
bool CSkView::JumpToFrame(UINT command) {
    const int frames = skCountFrames();
    if (frames == 0) return false;
    // The caret row in the Value grid takes precedence over the Name grid's selection.
    auto row = int32_t(::SendMessageA(Grid(IDC_LV_VALUE), VCM_GETCARETROW, 0, 0));
    if (row < 0) row = int32_t(::SendMessageA(Grid(IDC_LV_NAME), VCM_GETCURROW, 0, 0));
    int32_t level = 0;
    const HGLOBAL node = row >= 0 ? vaRowAt(*vaTreeHead(VA_TREE_STACK), row, &level) : HGLOBAL{};
    if (!node) return false;
    // Holds if no frame row follows: the selected row then belongs to the outermost frame.
    int depth = frames - 1;
    for (HGLOBAL n = node; n; n = gmlNext(n)) {
        vaLockedRow l(n);
        if (!l.d || !(l.d->rec.attr & VA_AT_FRAME)) continue;
        // A frame row numbered 3 gives depth 2 when it is the selected row. When it is merely the
        // next frame row below the selection, the selected row belongs to the frame before it,
        // depth 1.
        depth = n == node ? l.d->rec.var.frame - 1 : l.d->rec.var.frame - 2;
        break;
    }
    uint32_t ap = 0, fp = 0, pc = 0;
    if (skWalkFrames(depth, &ap, &fp, &pc) != 0) return true;
    HWND shown{};
    switch (command) {
    case ID_JUMP_ASSEMBLE:
        shown = dasJumpToAddress(pc, 1);
        break;
    case ID_JUMP_MEMORY:
        shown = mmJumpToAddress(pc, 1);
        break;
    case kJumpCoverage:
        shown = cvwOpenAt(pc, 1);
        break;
    default:
        // A source jump also moves other windows to this frame: the stop position is set to pc, a
        // refresh for this depth is sent through lvSendToFrame, and the watch view is redrawn.
        shown = srcJumpToAddress(pc, 1);
        if (CMvFrmCore* core = frmCore()) core->SetStopPcRaw(pc);
        lvSendToFrame(WM_LV_REFRESH, WPARAM(depth), LPARAM(pc));
        if (HWND watch = vaWatchView()) vaSendToGrids(watch, VCM_REDRAWALL, TRUE, 0);
        break;
    }
    return shown != HWND{};
}

void CSkView::OnJump(UINT id) {
    if (!JumpToFrame(id)) MessageBeep(MB_OK);
}

void CSkView::OnFormat(UINT id) {
    // Indexed by id minus 12360, so the order must follow the command ids; 12365 picks the default
    // format. The command range in the message map keeps other ids out.
    static const uint16_t formats[] = {FMTF_BIN, FMTF_OCT,  FMTF_DEC,
                                       FMTF_HEX, FMTF_CHAR, FMTF_DEFAULT};
    g_radix = uint16_t(id);
    vaSetRowFormat(m_hWnd, formats[id - 12360]);
}

LRESULT CSkView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU menu = HMENU(static_cast<uint32_t>(wp));
    if (menu) setMenuItems(m_hWnd, menu);
    return 0;
}

LRESULT CSkView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    auto init = [](HWND view, HMENU popup) { setMenuItems(view, popup); };
    return dataTrackContextMenu(m_hWnd, lp, IDR_SK_CONTEXT, IDR_SK_CONTEXT_JP, init) ? 0
                                                                                     : Default();
}

void CSkView::OnDestroy() {
    // Widths can be read only while the grids exist, so this precedes the base class's clean-up.
    g_widths = vaColumnWidths(m_hWnd, 1);
    vaDropEdits(m_hWnd);
    if (g_view == this) g_view = nullptr;
    CVarViewBase::OnDestroy();
}

// ---- Frame ----

BEGIN_MESSAGE_MAP(CSkWnd, CVarFrame)
ON_MESSAGE(WM_SK_REFRESH, OnForwardToView<WM_SK_REFRESH>)
ON_MESSAGE(WM_VV_GETTOPROW, OnForwardToView<WM_VV_GETTOPROW>)
ON_MESSAGE(WM_VV_GETBOTTOMROW, OnForwardToView<WM_VV_GETBOTTOMROW>)
END_MESSAGE_MAP()

CSkWnd::CSkWnd() : CVarFrame(MDI_KIND_STACK, kPlacement, FDLG_STACK, kSection) {}

CMdiViewBase* CSkWnd::NewView() {
    return new CSkView;
}

// ---- Functions ----

HWND skGetFrame() {
    CMdiWndBase* w = stackFrame();
    return w ? w->m_hWnd : HWND();
}

HWND skGetView() {
    return g_view ? g_view->m_hWnd : HWND();
}

// Gives 0 when there is no stack window, which a caller cannot tell from a handler that answered
// 0.
LRESULT skSendToFrame(UINT msg, WPARAM wp, LPARAM lp) {
    const HWND f = skGetFrame();
    return f ? ::SendMessageA(f, msg, wp, lp) : 0;
}

HWND skShowWindow(int minimized) {
    static bool probed = false;
    // The probe is registered once per run. It asks for the view at each call, so it keeps working
    // after the window is closed and opened again.
    if (!probed) {
        mvxProbeValue("stackrows", [] {
            return vvShownRows(skGetView(), {IDC_SK_NUMBER, IDC_LV_NAME, IDC_LV_VALUE});
        });
        probed = true;
    }
    return vvShowFrame(
        MDI_KIND_STACK, [] { return static_cast<CVarFrame*>(new CSkWnd); }, minimized);
}

ErrCode skSaveAs(HWND view, const char* path) {
    return vaSaveRowsAs(view, path, kSection);
}

int skSaveSettings(prjKeyCtx* ctx) {
    return lvWriteWindowSection(ctx, kSection, MDI_KIND_STACK, skGetFrame(), skGetView(), g_widths,
                                g_radix);
}

// Widths and radix are loaded into the variables that OnInitDialog reads, and skShowWindow is
// handed over for opening the window.
int skLoadSettings(prjKeyCtx* ctx) {
    return lvLoadWindowSection(ctx, kSection, MDI_KIND_STACK, kPlacement, &g_widths, &g_radix,
                               skGetFrame(), skShowWindow);
}
