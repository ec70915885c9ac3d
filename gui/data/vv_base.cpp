/*
 * Gives the variable views their common behaviour: number, name and value grids show the rows of
 * one tree, and typed values wait in an edit list until they are written in or dropped. Each
 * window's view data holds the tree, control ids, margins, packed column widths and the pending
 * flag. Handlers fetch a copy with vaGetViewData and must store it again to change it, and they do
 * nothing until vaInitGrids or another caller has stored it. Grid notifications (VCN_) commit
 * edits, expand rows and keep the grids in step, while main frame broadcasts (WM_FR_) clear cached
 * values and redraw.
 */
#include "vv_base.h"

#include "va_format.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "util/fmtval.h"
#include "session/connect.h"

#include <dbgopt.h>
#include <mvxerr.h>
#include <viewchar.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Smallest width in pixels that the layout gives the name and the value grid, even in a very
// narrow window.
constexpr int kMinPane = 20;
// Upper limit of the splitter's width in pixels: a bar 20 wide in the template is laid out 8 wide.
constexpr int kMaxSplitter = 8;

// A negative id stands for a control the view does not have and yields a null window without
// asking the dialog.
HWND gridOf(HWND view, int32_t id) {
    return id < 0 ? HWND() : ::GetDlgItem(view, id);
}

// A null window is skipped, so vaInitGrids can pass grids that the view lacks. The default format
// is given twice, as the user value in the settings and as the user long after VCM_INIT.
void initGrid(HWND g, VcLineCallback cb, VcEditCallback filter, uint32_t style, uint32_t frame,
              int32_t cols, int32_t rows) {
    if (!g) return;
    VcSettings s{};
    s.lineCallback = cb;
    s.editCallback = filter;
    s.userValue = FMTF_DEFAULT;
    s.style = style;
    s.frame = frame;
    s.rowCount = rows;
    s.colCount = cols;
    s.font = optGetFont();
    // Without an option font the stock fixed-pitch font is used; stock objects need no deleting.
    if (!s.font) s.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
    ::SendMessageA(g, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    ::SendMessageA(g, VCM_SETUSERLONG, 0, FMTF_DEFAULT);
}

// Hands the focus to the value grid before BUTTON is disabled.
void disableButton(HWND view, const vaViewData& d, int32_t button) {
    HWND b = gridOf(view, button);
    if (!b) return;
    // A disabled window that still has the focus would swallow the keyboard, and EnableWindow does
    // not move the focus itself, so it has to go to the grid first.
    if (::GetFocus() == b)
        if (HWND v = gridOf(view, d.valueGrid)) ::SetFocus(v);
    ::EnableWindow(b, FALSE);
}

} // namespace

// Stores DATA before anything else, because vaColumnWidths and the handler of WM_VV_EDITSCLEARED
// read it back from the window. A null tree gives grids of no rows. The closing message clears the
// pending flag and disables the Write in button.
void vaInitGrids(HWND view, const vaViewData* data) {
    vaSetViewData(view, data);
    const int32_t rows = data->tree ? vaVisibleCount(*data->tree) : 0;
    initGrid(gridOf(view, data->numberGrid), vaDrawNumberCell, nullptr, 0x10A0, 1, 10, rows);
    HWND name = gridOf(view, data->nameGrid);
    initGrid(name, vaDrawNameCell, vaValueCharFilter, 0x10A0, 0x121, 400, rows);
    if (name) ::SendMessageA(name, VCM_SETCURROW, 0, 0);
    HWND value = gridOf(view, data->valueGrid);
    initGrid(value, vaDrawEditedValue, vaValueCharFilter, 0x10, 0x131, 400, rows);
    // Together with the callback vaDrawEditedValue this puts the value grid in the state that
    // vaSetValueMode calls mode 1.
    if (value) ::SendMessageA(value, VCM_SETSTYLE, VCS_EDIT, 0);
    if (HWND split = gridOf(view, data->splitter))
        ::SendMessageA(split, HWM_SETPANES, WPARAM(name.v), LPARAM(value.v));
    // Zero widths mean that none were kept, so the grids are measured as they stand now. Widths
    // that were kept stay untouched and are scaled by vaLayoutGrids.
    if (!data->widths) vaColumnWidths(view, 1);
    ::SendMessageA(view, WM_VV_EDITSCLEARED, 0, 0);
}

// Callback and style change together, so that a grid drawing edited values also accepts edits. Any
// mode other than 1 selects the live values with a plain caret.
void vaSetValueMode(HWND view, int mode) {
    vaViewData d{};
    if (!vaGetViewData(view, &d)) return;
    HWND value = gridOf(view, d.valueGrid);
    if (!value) return;
    ::SendMessageA(value, VCM_SETCALLBACK, 0,
                   reinterpret_cast<LPARAM>(mode == 1 ? vaDrawEditedValue : vaDrawValueCell));
    ::SendMessageA(value, VCM_SETSTYLE, mode == 1 ? VCS_EDIT : VCS_CARET, 0);
}

// Returns the name width in the upper and the value width in the lower 16 bits: 150 and 250 pixels
// give 0x009600FA. The grids are measured only when nothing is stored or FORCE is set, and the
// result is stored; otherwise the stored pair comes back. The result is 0 without view data.
uint32_t vaColumnWidths(HWND view, int force) {
    vaViewData d{};
    if (!vaGetViewData(view, &d)) return 0;
    if (d.widths == 0 || force) {
        RECT n{}, v{};
        ::GetClientRect(gridOf(view, d.nameGrid), &n);
        ::GetClientRect(gridOf(view, d.valueGrid), &v);
        // At least 1 for each, because a packed value of 0 means "not measured yet" to the test
        // above.
        const auto nw = uint32_t(std::max<LONG>(n.right - n.left, 1));
        const auto vw = uint32_t(std::max<LONG>(v.right - v.left, 1));
        // Each width is capped at 16 bits, or a large value width would spill into the name half.
        d.widths = (std::min(nw, 0xFFFFu) << 16) | std::min(vw, 0xFFFFu);
        vaSetViewData(view, &d);
    }
    return d.widths;
}

// The client y coordinate 2 pixels below the control's bottom edge: a bottom at 24 gives 26. A
// missing control gives 0.
int32_t vaButtonRowHeight(HWND view, int control) {
    HWND c = ::GetDlgItem(view, control);
    if (!c) return 0;
    RECT r{};
    ::GetWindowRect(c, &r);
    POINT p{r.right, r.bottom};
    ::ScreenToClient(view, &p);
    return p.y + 2;
}

// The number grid keeps its own width, and the rest is shared between name and value in the ratio
// of the stored widths. The stored pair is only a ratio: with 150 and 250 stored and 800 pixels to
// share, the name grid gets 300 and the value grid 500.
void vaLayoutGrids(HWND view) {
    vaViewData d{};
    if (!vaGetViewData(view, &d)) return;
    RECT rc{};
    ::GetClientRect(view, &rc);
    // With zero margins the grids reach one pixel beyond the client area on each side. The top
    // margin counts only while the close row is shown, so hiding that row lets the grids move up
    // into its place.
    int left = rc.left - 1 + d.margins[0], right = rc.right + 1 - d.margins[2];
    const int top = rc.top - 1 + (guiIsCloseRowShown() ? d.margins[1] : 0);
    const int bottom = rc.bottom + 1 - d.margins[3];
    const int h = std::max(bottom - top, 0);
    if (HWND num = gridOf(view, d.numberGrid)) {
        RECT nr{};
        ::GetWindowRect(num, &nr);
        const int w = nr.right - nr.left;
        ::MoveWindow(num, left, top, w, h, TRUE);
        left += w;
    }
    HWND split = gridOf(view, d.splitter);
    RECT sr{};
    if (split) ::GetWindowRect(split, &sr);
    // A bar that the template left unsized would lie over both grids.
    const int sw = split ? std::clamp<int>(sr.right - sr.left, 4, kMaxSplitter) : 0;
    // Never less than two smallest panes, so the name width below can be clamped to leave both
    // grids 20 pixels.
    const int total = std::max(right - left, 2 * kMinPane);
    const uint32_t nw = d.widths >> 16, vw = d.widths & 0xFFFF;
    // The product is formed in 64 bits, so large widths cannot overflow it. Two zero widths share
    // the space equally instead of dividing by zero.
    int name = nw + vw ? int(int64_t(total) * nw / (nw + vw)) : total / 2;
    name = std::clamp(name, kMinPane, std::max(total - kMinPane, kMinPane));
    ::MoveWindow(gridOf(view, d.nameGrid), left, top, name, h, TRUE);
    ::MoveWindow(gridOf(view, d.valueGrid), left + name, top, total - name, h, TRUE);
    // The bar is centred on the border of the two grids: 4 wide with the border at 300, it starts
    // at 298.
    if (split) ::MoveWindow(split, left + name - sw / 2, top, sw, h, TRUE);
}

// The value grid's row count governs both grids.
std::string vaGridRowsText(HWND nameGrid, HWND valueGrid) {
    std::string out;
    const auto n = int32_t(::SendMessageA(valueGrid, VCM_GETROWCOUNT, 0, 0));
    for (int32_t row = 0; row < n; ++row) {
        // Both buffers start empty, so a request that a grid leaves unanswered adds an empty text
        // and not stray bytes.
        char a[VC_MAXCHARS + 1] = "", b[VC_MAXCHARS + 1] = "";
        VcRowTextReq ra{row, sizeof a, a}, rb{row, sizeof b, b};
        ::SendMessageA(nameGrid, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&ra));
        ::SendMessageA(valueGrid, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&rb));
        out += std::string(a) + "|" + b + "\n";
    }
    return out;
}

bool dataTrackContextMenu(HWND view, LPARAM lp, UINT menu, UINT jpMenu, void (*init)(HWND, HMENU)) {
    // The halves are signed: on a monitor left of the primary one x is negative, and 0xFFF6 has to
    // become -10, not 65526.
    const POINT point{short(LOWORD(lp)), short(HIWORD(lp))};
    RECT client{};
    ::GetClientRect(view, &client);
    POINT p = point;
    ::ScreenToClient(view, &p);
    if (p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom)
        return false;
    const HMENU loaded = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(appIsJapaneseUi() ? jpMenu : menu));
    // Still true, as the point was inside the view: the caller's default handling must not run
    // merely because the menu could not be loaded.
    if (!loaded) return true;
    // TrackPopupMenu needs a popup, which is the first submenu of the loaded menu. INIT sets its
    // items before it is shown, and destroying the loaded menu destroys the popup with it.
    const HMENU popup = ::GetSubMenu(loaded, 0);
    init(view, popup);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, point.x, point.y, 0, view, nullptr);
    ::DestroyMenu(loaded);
    return true;
}

// ---- The view ----

BEGIN_MESSAGE_MAP(CVarViewBase, CMdiViewBase)
ON_MESSAGE(WM_VV_ADDVAR, OnAddVariable)
ON_MESSAGE(WM_VV_TOGGLEROW, OnToggleRow)
ON_MESSAGE(WM_VV_GETPROPMODE, OnGetPropMode)
ON_MESSAGE(WM_VV_GETPROPEXTRA, OnGetPropExtra)
ON_MESSAGE(WM_VV_GETTOPROW, OnGetTopRow)
ON_MESSAGE(WM_VV_GETBOTTOMROW, OnGetBottomRow)
ON_MESSAGE(WM_VV_SETEDITS, OnSetEdits)
ON_MESSAGE(WM_VV_WRITEEDITS, OnWriteEdits)
ON_MESSAGE(WM_VV_FREEEDITS, OnFreeEdits)
ON_MESSAGE(WM_VV_EDITSPENDING, OnEditsPending)
ON_MESSAGE(WM_VV_EDITSCLEARED, OnEditsCleared)
ON_MESSAGE(WM_FR_BEFORERUN, OnBeforeRun)
ON_MESSAGE(WM_FR_AFTERSTOP, OnRefreshMsg<WM_FR_AFTERSTOP>)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnRefreshMsg<WM_FR_AFTERDOWNLOAD>)
ON_MESSAGE(WM_FR_CPURESET, OnRefreshMsg<WM_FR_CPURESET>)
ON_MESSAGE(WM_FR_DBGRESET, OnRefreshMsg<WM_FR_DBGRESET>)
ON_MESSAGE(WM_FR_SYMRESET, OnRefreshMsg<WM_FR_SYMRESET>)
ON_MESSAGE(WM_FR_PRJLOADED, OnRefreshMsg<WM_FR_PRJLOADED>)
ON_MESSAGE(WM_FR_DBGOPTCHANGED, OnRefreshMsg<WM_FR_DBGOPTCHANGED>)
ON_MESSAGE(WM_FR_AFTERWRITEIN, OnAfterWriteIn)
ON_MESSAGE(WM_FR_REFRESH, OnRealTimeRefresh)
ON_MESSAGE(VCN_CURROW, OnSelChanged)
ON_MESSAGE(VCN_EDITCLOSED, OnEditClosed)
ON_MESSAGE(VCN_EDITKIND, OnEditStyle)
ON_MESSAGE(VCN_SCROLLMASTER, OnGetScrollOwner)
ON_MESSAGE(VCN_COMMIT, OnEditChanged)
ON_MESSAGE(VCN_RETURN, OnEnter)
ON_MESSAGE(VCN_DBLCLK, OnDblClk)
ON_MESSAGE(VCN_VSCROLLED, OnVScroll)
ON_MESSAGE(HWN_RESIZED, OnSplitterMoved)
ON_MESSAGE(VCN_ESCAPE, OnEscape)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_COMMAND(ID_EDIT_WRITEIN, OnWriteIn)
ON_BN_CLICKED(2121, OnWriteIn)
ON_COMMAND(ID_EDIT_RESTORE, OnRestore)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_BN_CLICKED(2120, OnRefresh)
END_MESSAGE_MAP()

CVarViewBase::CVarViewBase(UINT templateId, CWnd* parent) : CMdiViewBase(templateId, parent) {}

CVarViewBase::~CVarViewBase() = default;

HGLOBAL* CVarViewBase::Tree() const {
    vaViewData d{};
    return vaGetViewData(m_hWnd, &d) ? d.tree : nullptr;
}

LRESULT CVarViewBase::OnAddVariable(WPARAM, LPARAM lp) {
    const auto* rec = reinterpret_cast<const vaValueRec*>(lp);
    return rec ? vaAddRow(m_hWnd, rec, 0, 0, 1) : -1;
}

// The low byte of wParam is the operation and lParam the row. Enter and a double click send 1, and
// RefreshAll passes 0x101 to collapse open rows after a download. Returns -1 without a tree.
LRESULT CVarViewBase::OnToggleRow(WPARAM wp, LPARAM lp) {
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d) || !d.tree) return -1;
    const auto row = int32_t(lp);
    // Only the low byte is compared here, while vaExpandRows gets all of wParam, including bits
    // such as the 0x100 in 0x101.
    if ((wp & 0xFF) == 2)
        if (HWND name = Grid(d.nameGrid)) ::SendMessageA(name, VCM_SETCURROW, 1, row);
    const int rc = vaExpandRows(m_hWnd, d.tree, d.numberGrid, d.nameGrid, d.valueGrid,
                                uint32_t(wp), row);
    return rc;
}

// The answer goes through lParam as 16 bits, so the sender must point at a uint16_t; a null
// pointer is ignored.
LRESULT CVarViewBase::OnGetPropMode(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<uint16_t*>(lp) = uint16_t(propGetMode(m_hWnd));
    return 0;
}

LRESULT CVarViewBase::OnGetPropExtra(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<void**>(lp) = propGetExtra(m_hWnd);
    return 0;
}

// Answered from the name grid. Without view data the sender's variable stays as it was, so it
// should be preset, as CVarFrame::OnSaveAs does with 0.
LRESULT CVarViewBase::OnGetTopRow(WPARAM, LPARAM lp) {
    vaViewData d{};
    if (lp && vaGetViewData(m_hWnd, &d))
        *reinterpret_cast<int32_t*>(lp) = int32_t(::SendMessageA(Grid(d.nameGrid), VCM_GETTOPROW, 0, 0));
    return 0;
}

LRESULT CVarViewBase::OnGetBottomRow(WPARAM, LPARAM lp) {
    vaViewData d{};
    if (lp && vaGetViewData(m_hWnd, &d))
        *reinterpret_cast<int32_t*>(lp) =
            int32_t(::SendMessageA(Grid(d.nameGrid), VCM_GETBOTTOMROW, 0, 0));
    return 0;
}

LRESULT CVarViewBase::OnSetEdits(WPARAM wp, LPARAM) {
    if (const auto* list = reinterpret_cast<const HLST*>(wp)) vaRestoreEdits(m_hWnd, *list);
    return 0;
}

// The list is only read here; freeing it is left to WM_VV_FREEEDITS. The main window is told after
// the write, and for a null list too.
LRESULT CVarViewBase::OnWriteEdits(WPARAM wp, LPARAM) {
    if (const auto* list = reinterpret_cast<const HLST*>(wp)) vaWriteEdits(m_hWnd, *list);
    ::SendMessageA(appMainWnd(), WM_FR_AFTERWRITEIN, 0, 0);
    return 0;
}

// The list comes in lParam, unlike the two messages above, which take it in wParam.
LRESULT CVarViewBase::OnFreeEdits(WPARAM, LPARAM lp) {
    if (auto* list = reinterpret_cast<HLST*>(lp)) hlstFreeAll(list);
    return 0;
}

// The flag is set in a local copy, so it takes effect only through the vaSetViewData at the end.
LRESULT CVarViewBase::OnEditsPending(WPARAM, LPARAM) {
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d)) return 0;
    d.editsPending = 1;
    for (int32_t id : {d.writeIn, d.secondButton})
        if (HWND b = Grid(id)) ::EnableWindow(b, TRUE);
    vaSetViewData(m_hWnd, &d);
    return 0;
}

LRESULT CVarViewBase::OnEditsCleared(WPARAM, LPARAM) {
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d)) return 0;
    d.editsPending = 0;
    disableButton(m_hWnd, d, d.writeIn);
    vaSetViewData(m_hWnd, &d);
    return 0;
}

// Edits still pending when the target starts are dropped, not written. The base handler gets the
// message in either case.
LRESULT CVarViewBase::OnBeforeRun(WPARAM wp, LPARAM lp) {
    if (vaEditListNotEmpty(m_hWnd)) {
        vaDropEdits(m_hWnd);
        vaViewData d{};
        if (vaGetViewData(m_hWnd, &d)) ::SendMessageA(Grid(d.valueGrid), VCM_REOPENEDIT, 0, 0);
    }
    return OnBeforeRunMsg(wp, lp);
}

// Pending edits are dropped and cached values cleared before the redraw, so the grids show fresh
// values. A download may have changed the variables themselves, so then the open rows are
// collapsed as well and each top-level row is replaced by a new one built from its record.
void CVarViewBase::RefreshAll(UINT msg) {
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d) || !d.tree) return;
    vaDropEdits(m_hWnd);
    HWND value = Grid(d.valueGrid), name = Grid(d.nameGrid);
    if (value) ::SendMessageA(value, VCM_REOPENEDIT, 0, 0);
    vaClearCached(*d.tree);
    if (msg == WM_FR_AFTERDOWNLOAD) {
        const int32_t open = vaVisibleCount(*d.tree);
        for (int32_t row = 0; row < open; ++row) {
            int32_t level = 0;
            bool expanded = false;
            {
                // The inner block ends the lock before OnToggleRow changes the tree that the row
                // belongs to.
                vaLockedRow l(vaRowAt(*d.tree, row, &level));
                expanded = l.d && (l.d->rec.attr & VA_AT_EXPANDED);
            }
            if (expanded) OnToggleRow(0x101, row);
        }
        // Counted again, since collapsing has removed rows. From here each deleted row is replaced
        // at the same position, so the count holds for the whole loop.
        const int32_t count = vaVisibleCount(*d.tree);
        for (int32_t row = 0; row < count; ++row) {
            int32_t level = 0;
            const HGLOBAL node = vaRowAt(*d.tree, row, &level);
            if (!node || level != 0) continue;
            // The record is copied out of the row, because vaDeleteRow below removes the row
            // before vaAddRow needs its contents.
            auto copy = std::make_unique<vaValueRec>();
            {
                vaLockedRow l(node);
                if (!l.d) continue;
                std::memcpy(static_cast<void*>(copy.get()), &l.d->rec, sizeof *copy);
            }
            // The byte copy took over the old row's handle; it is cleared so that the new row does
            // not refer to memory of the deleted one.
            copy->kept = HGLOBAL{};
            // The new row has no children and no value yet, so the expanded and cached marks must
            // not be carried over.
            copy->attr &= uint16_t(~VA_AT_EXPANDED);
            copy->status &= uint8_t(~VA_ST_CACHED);
            vaDeleteRow(m_hWnd, 1, row, 0);
            vaAddRow(m_hWnd, copy.get(), 1, row, 0);
        }
        // Replacing the rows can leave the grid without a current row; then the first one is
        // selected.
        if (name && ::SendMessageA(name, VCM_GETCURROW, 0, 0) < 0)
            ::SendMessageA(name, VCM_SETCURROW, 1, 0);
    }
    if (msg == WM_FR_DBGOPTCHANGED)
        vaSendToGrids(m_hWnd, VCM_SETFONT, WPARAM(optGetFont().v), 0);
    // Reopened a second time, as rows or font may have changed since the first.
    if (value) ::SendMessageA(value, VCM_REOPENEDIT, 0, 0);
    vaSendToGrids(m_hWnd, VCM_REDRAWALL, msg == WM_FR_AFTERDOWNLOAD, 0);
    vaResetRowRange(m_hWnd);
}

// The base class sees a stop or a download first; the other messages go straight to RefreshAll.
// MSG comes from the template argument of OnRefreshMsg, as a message handler is not told which
// message it serves.
LRESULT CVarViewBase::OnRefreshAll(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_FR_AFTERSTOP) OnAfterStopMsg(wp, lp);
    if (msg == WM_FR_AFTERDOWNLOAD) OnAfterDownloadMsg(wp, lp);
    RefreshAll(msg);
    return 0;
}

// Unlike RefreshAll, this keeps the pending edits. A written pointer may now point elsewhere, so
// pointer targets are refreshed before the cached values are cleared.
LRESULT CVarViewBase::OnAfterWriteIn(WPARAM wp, LPARAM lp) {
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d) || !d.tree) return 0;
    vaRefreshPointerTargets(*d.tree);
    vaClearCached(*d.tree);
    if (HWND value = Grid(d.valueGrid)) {
        ::SendMessageA(value, VCM_REOPENEDIT, 0, 0);
        ::SendMessageA(value, VCM_REDRAWALL, FALSE, 0);
    }
    return OnAfterWriteInMsg(wp, lp);
}

// Clears the cache and redraws only: pending edits and the open edit field are left alone, so a
// periodic refresh does not disturb typing.
LRESULT CVarViewBase::OnRealTimeRefresh(WPARAM, LPARAM) {
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d) || !d.tree) return 0;
    vaClearCached(*d.tree);
    vaSendToGrids(m_hWnd, VCM_REDRAWALL, FALSE, 0);
    return 0;
}

LRESULT CVarViewBase::OnSelChanged(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    vaViewData d{};
    if (!note || !vaGetViewData(m_hWnd, &d)) return 0;
    // Beginning an edit in the value grid can move the focus, so the focus is noted here and put
    // back at the end.
    const HWND focus = ::GetFocus();
    const int from = ::GetDlgCtrlID(note->grid);
    if (from != d.valueGrid) {
        VcCaretCell c{note->row, 0, 0};
        ::SendMessageA(Grid(d.valueGrid), VCM_BEGINEDIT, 0x8003, reinterpret_cast<LPARAM>(&c));
    }
    // The grid that sent the note already has the row; only the others are set to it.
    for (int32_t id : {d.numberGrid, d.nameGrid})
        if (id != from)
            if (HWND g = gridOf(m_hWnd, id)) ::SendMessageA(g, VCM_SETCURROW, 0, note->row);
    if (focus) ::SetFocus(focus);
    return 0;
}

// wParam the grid, lParam the row whose edit closed.
LRESULT CVarViewBase::OnEditClosed(WPARAM, LPARAM lp) {
    const auto row = int32_t(lp);
    vaViewData d{};
    if (row < 0 || !vaGetViewData(m_hWnd, &d)) return 0;
    // First and last row of the range to redraw, here the same one.
    int32_t rows[2] = {row, row};
    ::SendMessageA(Grid(d.valueGrid), VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
    return 0;
}

// The grid proposes a kind and this only lowers it to a caret for a value that cannot be edited;
// otherwise the proposal stands.
LRESULT CVarViewBase::OnEditStyle(WPARAM, LPARAM lp) {
    auto* k = reinterpret_cast<VcEditKind*>(lp);
    vaViewData d{};
    if (!k || !vaGetViewData(m_hWnd, &d) || !d.tree) return 0;
    if (!vaCanEditValue(k->grid, *d.tree, k->row)) k->kind = VCS_CARET;
    return 0;
}

// The value grid is the scroll master, and OnVScroll makes the number and name grids follow it.
LRESULT CVarViewBase::OnGetScrollOwner(WPARAM, LPARAM lp) {
    vaViewData d{};
    if (lp && vaGetViewData(m_hWnd, &d)) *reinterpret_cast<HWND*>(lp) = Grid(d.valueGrid);
    return 0;
}

// The edit is committed before OnEnter is called for a wParam of 1: with an empty edit list
// OnEnter would expand or collapse the row instead of writing the value.
LRESULT CVarViewBase::OnEditChanged(WPARAM wp, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || !note->text) return 0;
    vaCommitEdit(m_hWnd, note->row, note->text);
    int32_t rows[2] = {note->row, note->row};
    ::SendMessageA(note->grid, VCM_REDRAWROWS, 1, reinterpret_cast<LPARAM>(rows));
    if (wp == 1) OnEnter(0, lp);
    return 0;
}

void CVarViewBase::WriteInAndNotify() {
    vaWriteIn(m_hWnd);
    ::SendMessageA(appMainWnd(), WM_FR_AFTERWRITEIN, 0, 0);
}

// Enter has two uses: with no pending edits it toggles the row, otherwise it writes all of them
// in.
LRESULT CVarViewBase::OnEnter(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!vaEditListNotEmpty(m_hWnd)) {
        if (note) SendMessage(WM_VV_TOGGLEROW, 1, note->row);
        return 0;
    }
    int kind = -1;
    if (frmCore()) frmCore()->GetActiveChild(&kind);
    // A local variable or stack window cannot be written while the target runs: the error is
    // reported and the edits are dropped. Without a main frame the kind stays -1 and this check
    // does not apply.
    if (cpuIsRunning() && (kind == MDI_KIND_LOCAL || kind == MDI_KIND_STACK)) {
        msgReport(VA_E_RUNNING, nullptr, nullptr, 0);
        OnRestore();
        return 0;
    }
    WriteInAndNotify();
    SendMessage(WM_FR_AFTERWRITEIN, 0, 0);
    return 0;
}

LRESULT CVarViewBase::OnDblClk(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (note) SendMessage(WM_VV_TOGGLEROW, 1, note->row);
    return 0;
}

LRESULT CVarViewBase::OnVScroll(WPARAM wp, LPARAM lp) {
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d)) return 0;
    for (int32_t id : {d.numberGrid, d.nameGrid})
        if (HWND g = gridOf(m_hWnd, id)) ::SendMessageA(g, VCM_VSCROLLTO, wp, lp);
    return 0;
}

// The grids already have their new sizes, so they are measured first; laying out first would bring
// back the old ratio.
LRESULT CVarViewBase::OnSplitterMoved(WPARAM, LPARAM) {
    vaColumnWidths(m_hWnd, 1);
    vaLayoutGrids(m_hWnd);
    return 0;
}

LRESULT CVarViewBase::OnEscape(WPARAM, LPARAM) {
    OnRestore();
    return 0;
}

void CVarViewBase::OnSize(UINT, int, int) {
    Default();
    vaLayoutGrids(m_hWnd);
}

// The edits go first, while the window still has the view data that the next line frees.
void CVarViewBase::OnDestroy() {
    vaDropEdits(m_hWnd);
    vaFreeViewData(m_hWnd);
    CMdiViewBase::OnDestroy();
}

void CVarViewBase::OnWriteIn() {
    WriteInAndNotify();
}

// Pending edits are dropped before the redraw, so the cells return to the live values.
void CVarViewBase::OnRestore() {
    vaDropEdits(m_hWnd);
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d)) return;
    if (HWND value = Grid(d.valueGrid)) {
        ::SendMessageA(value, VCM_REOPENEDIT, 0, 0);
        ::SendMessageA(value, VCM_REDRAWALL, FALSE, 0);
    }
}

// The tree is chosen by the kind of the frame around the view. In a frame that is none of the
// three nothing happens, and pending edits stay.
void CVarViewBase::OnRefresh() {
    CMdiWndBase* frame = GetFrame();
    CMvFrmCore* core = frmCore();
    if (!frame || !core) return;
    vaTreeKind kind;
    if (core->FindWndOfKind(MDI_KIND_STACK) == frame)
        kind = VA_TREE_STACK;
    else if (core->FindWndOfKind(MDI_KIND_WATCH) == frame)
        kind = VA_TREE_WATCH;
    else if (core->FindWndOfKind(MDI_KIND_LOCAL) == frame)
        kind = VA_TREE_LOCAL;
    else
        return;
    vaDropEdits(m_hWnd);
    vaClearCached(*vaTreeHead(kind));
    vaViewData d{};
    if (!vaGetViewData(m_hWnd, &d)) return;
    if (HWND value = Grid(d.valueGrid)) {
        ::SendMessageA(value, VCM_REOPENEDIT, 0, 0);
        ::SendMessageA(value, VCM_REDRAWALL, FALSE, 0);
    }
}
