// The "viewchar" grid: data block, messages, painting, layout and scrolling,
// current row, marks, mouse, keys and the wheel.
#include "res/grid_ids.h"
#include "vcgrid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Shared by every grid of the process.
bool g_shift = false;
// Set by a press in the VCS_TRACKSELECT style and cleared on release or when the capture goes to
// another window. As the flag belongs to no single grid, the mouse handlers also check that their
// own window holds the capture.
bool g_tracking = false;
// The row and length limit that VCM_PREPARETEXT leaves for the next WM_GETTEXT and
// WM_GETTEXTLENGTH. They are not kept per grid, so the prepare message has to come directly before
// the text is fetched; row -1 yields an empty text.
int g_prepRow = 0;
int g_prepMax = 0;
int (*g_activeKind)() = nullptr;
// Offset of the data block's handle in the window extra bytes: the user's bytes come first, the
// handle behind them. It is set at class registration and must stay the same while a grid exists,
// or dataHandle would read the wrong place.
int g_userBytes = 4;
HINSTANCE g_inst;

// Sends synchronously, so the parent may change the structure behind LP, or send messages back to
// this grid, before the call returns. Without a parent nothing is written to the structure;
// callers therefore fill in the default answer first.
LRESULT notify(HWND grid, UINT msg, WPARAM wp, LPARAM lp) {
    HWND parent = GetParent(grid);
    return parent ? SendMessageA(parent, msg, wp, lp) : 0;
}

HLOCAL dataHandle(HWND grid) {
    return HLOCAL(static_cast<uint32_t>(GetWindowLongA(grid, g_userBytes)));
}

// The grid while one message is handled: the data block stays locked.
struct Grid {
    HWND hwnd;
    // Valid only while viewcharProc holds the lock for the current message; do not keep it beyond
    // the handler.
    VcData* d;

    // The width is used as a divisor in layout, painting and hit tests, so a missing or zero
    // metric counts as 1.
    int charW() const {
        const TEXTMETRICA tm = vcMetrics(d);
        return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
    }
    // Also a divisor. Before a font has been measured the line height stands in, and 1 when that
    // is not set either.
    int tmHeight() const {
        const TEXTMETRICA tm = vcMetrics(d);
        return tm.tmHeight > 0 ? tm.tmHeight : (d->lineHeight > 0 ? d->lineHeight : 1);
    }
    // One past the last row: firstRow 100 with 50 rows gives 150, and the last valid row is 149.
    int32_t endRow() const { return d->s.firstRow + d->s.rowCount; }
    bool inRange(int32_t row) const { return row >= d->s.firstRow && row < endRow(); }

    // The client area less the bars that are shown. A window smaller than its bars gives an empty
    // rectangle instead of one with negative extent, so the page sizes computed from it do not go
    // below zero.
    RECT area() const {
        RECT rc;
        GetClientRect(hwnd, &rc);
        if (d->vShown) rc.right -= GetSystemMetrics(SM_CXVSCROLL);
        if (d->hShown) rc.bottom -= GetSystemMetrics(SM_CYHSCROLL);
        if (rc.right < rc.left) rc.right = rc.left;
        if (rc.bottom < rc.top) rc.bottom = rc.top;
        return rc;
    }

    // The last row that fits completely, limited to the last existing one: top 10, pageRowsM1 4
    // and end 13 give min(14, 12) = 12. An empty grid answers the top row minus one, so that
    // bottom - top + 1 comes out as 0 visible rows.
    int32_t bottomRow() const {
        if (d->s.rowCount <= 0) return d->v.pos - 1;
        int32_t b = std::min(d->v.pos + d->pageRowsM1, endRow() - 1);
        return std::max(b, int32_t(d->s.firstRow));
    }

    // Rows outside the visible area are skipped, so callers may pass a row without testing whether
    // it is shown. A row cut off by the bottom edge still counts as visible here.
    void invalidateRow(int32_t row, BOOL erase = FALSE) {
        if (d->lineHeight <= 0) return;
        RECT rc = area();
        int y = (row - d->v.pos) * d->lineHeight;
        if (y + d->lineHeight <= 0 || y >= rc.bottom) return;
        rc.top = y;
        rc.bottom = y + d->lineHeight;
        InvalidateRect(hwnd, &rc, erase);
    }

    // FIRST and LAST are both inclusive, and -1 leaves that side at the edge of the area. While no
    // line height is set, rows cannot be turned into pixels and the whole area is invalidated.
    void invalidateRows(int32_t first, int32_t last, BOOL erase) {
        RECT rc = area();
        if (d->lineHeight > 0) {
            if (first != -1) rc.top = std::max<LONG>(rc.top, (first - d->v.pos) * d->lineHeight);
            if (last != -1)
                rc.bottom = std::min<LONG>(rc.bottom, (last - d->v.pos + 1) * d->lineHeight);
        }
        if (rc.bottom > rc.top) InvalidateRect(hwnd, &rc, erase);
    }

    void rowText(int32_t row, char* buf) {
        VcRowRequest req{};
        vcCallLine(hwnd, d, req, row, buf, VC_ROWTEXT);
    }

    // Only the low byte of the style selects the kind of grid; the bits above it are separate
    // flags and must be masked off before comparing.
    bool editStyle() const {
        const uint32_t low = d->s.style & 0xFF;
        return low == VCS_CARET || low == VCS_EDIT || low == VCS_EDIT2;
    }
    // Fields carry child ids counted up from 1, and loops over them run to nextEditId. With all of
    // them gone the count can start again.
    void closeEdits() {
        vceCloseAll(hwnd, -1);
        d->nextEditId = 1;
    }

    // Scroll windows.
    HWND ensureScrollWnd(bool vertical);
    void layout(bool keep);
    // ROWWINDOW: kRowWindowFirst asks the parent to move its row window, then
    // offers the range; kRowWindowAsked only offers it; kNoRowWindow neither.
    enum { kRowWindowFirst, kRowWindowAsked, kNoRowWindow };
    void scrollTo(bool vertical, bool redraw, int32_t oldPos, int32_t newPos, int rowWindow);
    int rowWindowMove(int32_t reqTop, int action, int origin);
    void setRows(const VcRange& r, bool keep);
    void setCurRow(int how, int32_t row, int key);
    void addMark(int32_t row);
    void removeMark(int32_t row);
    bool isMarked(int32_t row) const;
    int32_t hitRow(int y);
    void paint(HDC dc, const RECT& paintRc, bool focused);
    void scrollAction(bool vertical, int code, int thumb);
    void keyDown(int vk);
    void showRow(int flags, int32_t row, LRESULT* result);
    HWND scrollMaster();
};

// D->marks must not be null, and the caller has to match the call with GlobalUnlock.
int32_t* lockMarks(VcData* d) { return static_cast<int32_t*>(GlobalLock(d->marks)); }

// A linear search over the unsorted list. A null handle means that no row is marked.
bool Grid::isMarked(int32_t row) const {
    if (!d->marks) return false;
    auto* m = static_cast<int32_t*>(GlobalLock(d->marks));
    bool found = m && std::find(m, m + d->markCount, row) != m + d->markCount;
    GlobalUnlock(d->marks);
    return found;
}

// Adding a marked row again does nothing and tells the parent nothing. The row is not checked
// against the grid's range. The parent is notified last, when the list already contains the mark,
// so it can query the marks from its handler.
void Grid::addMark(int32_t row) {
    if (isMarked(row)) return;
    const SIZE_T size = sizeof(int32_t) * (d->markCount + 1);
    HGLOBAL m = d->marks ? GlobalReAlloc(d->marks, size, GMEM_MOVEABLE | GMEM_ZEROINIT)
                         : GlobalAlloc(GHND, size);
    // When the block cannot grow, the old one is still valid and still in d->marks, so the list
    // stays as it was.
    if (!m) return;
    d->marks = m;
    int32_t* p = lockMarks(d);
    p[d->markCount++] = row;
    GlobalUnlock(d->marks);
    invalidateRow(row);
    VcRowNote note{row, nullptr, hwnd};
    notify(hwnd, VCN_MARKADDED, 0, reinterpret_cast<LPARAM>(&note));
}

// The last entry moves into the gap, so the order of the marks is not kept: removing 4 from {4, 7,
// 9} leaves {9, 7}. The block does not shrink, except that it is freed when the last mark goes.
void Grid::removeMark(int32_t row) {
    if (!isMarked(row)) return;
    int32_t* p = lockMarks(d);
    int32_t* at = std::find(p, p + d->markCount, row);
    *at = p[d->markCount - 1];
    --d->markCount;
    GlobalUnlock(d->marks);
    if (d->markCount == 0) {
        GlobalFree(d->marks);
        d->marks = HGLOBAL();
    }
    invalidateRow(row);
    VcRowNote note{row, nullptr, hwnd};
    notify(hwnd, VCN_MARKREMOVED, 0, reinterpret_cast<LPARAM>(&note));
}

// Creates the bar's window on first need and again when the stored handle no longer names a
// window. The id starts at the fixed one for the direction and counts up past ids already taken by
// other children. REC is a local, so its address is good only while CreateWindowExA runs.
HWND Grid::ensureScrollWnd(bool vertical) {
    HWND& w = vertical ? d->vWnd : d->hWnd;
    if (w && IsWindow(w)) return w;
    int id = vertical ? IDC_VC_VSCROLL : IDC_VC_HSCROLL;
    while (GetDlgItem(hwnd, id)) ++id;
    VcScrollWnd rec{};
    rec.owner = hwnd;
    rec.kind = vertical ? IDC_VC_VSCROLL : IDC_VC_HSCROLL;
    rec.flags = static_cast<uint8_t>((d->s.frame & VCF_PAGEBUTTONS) ? 2 : 0);
    HWND created = CreateWindowExA(0, "vcscrl", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN |
                                   WS_TABSTOP, 0, 0, 0, 0, hwnd,
                                   HMENU(static_cast<uint32_t>(id)), nullptr, &rec);
    // The scroll window entered itself; it may have been told before W exists.
    if (created) {
        w = created;
        // Puts the bar above its sibling windows, so that edit fields laid over the rows do not
        // cover it.
        SetWindowPos(created, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return w;
}

// Recomputes page sizes, scroll limits and the need for bars from the client size. It divides by
// the line height and by both scales, so without a line height it does nothing and the scales must
// be nonzero. KEEP leaves the scrolling and repainting to the caller; otherwise a changed position
// goes through scrollTo, which moves the pixels and tells the parent.
void Grid::layout(bool keep) {
    if (d->lineHeight <= 0) return;
    const int32_t oldTop = d->v.pos, oldLeft = d->h.pos;
    // Showing or hiding one bar changes the space left for the other direction, so a change of
    // either bar causes a second pass with the new area. Two passes are the limit, which also
    // stops bars that would switch each other on and off.
    for (int pass = 0; pass < 2; ++pass) {
        RECT rc = area();
        const int w = rc.right - rc.left, hgt = rc.bottom - rc.top;
        const int rpp = hgt / d->lineHeight;
        d->pageRowsM1 = rpp > 0 ? rpp - 1 : 0;
        // Rounded up, so it includes a cut-off row: 95 pixels at line height 10 give 9 full rows,
        // pageRowsM1 8 and fitRows 10. The vertical bar is wanted from 11 rows on, since it is
        // compared with fitRows.
        d->fitRows = (hgt + d->lineHeight - 1) / d->lineHeight;
        const int32_t first = d->s.firstRow, end = endRow();
        d->v.min = first;
        // The last top row that still fills the page: 100 rows from 0 with 9 per page give 91.
        // When fewer rows exist than fit, the limit falls back to the first row and there is
        // nothing to scroll.
        d->v.max = std::max(end - rpp, first);
        if (d->v.pos + rpp > end) d->v.pos = std::max(end - rpp, first);
        const bool vWant = (d->s.frame & VCF_VSCROLL) && d->s.rowCount > d->fitRows;
        // With KEEP the top row is only pulled up to the first row. Without KEEP, a grid that
        // needs no vertical bar goes back to its first row.
        if (keep) {
            if (d->v.pos < first) d->v.pos = first;
        } else if (vWant) {
            if (d->v.pos < first || d->v.pos > end) d->v.pos = first;
        } else {
            d->v.pos = first;
        }

        const int cw = charW();
        const int cpp = w / cw;
        d->pageColsM1 = cpp > 0 ? cpp - 1 : 0;
        const int fitCols = (w + cw - 1) / cw;
        const int32_t cfirst = d->s.firstCol, cend = d->s.firstCol + d->s.colCount;
        d->h.min = cfirst;
        d->h.max = std::max(cend - cpp, cfirst);
        if (d->h.pos + cpp > cend) d->h.pos = std::max(cend - cpp, cfirst);
        const bool hWant = (d->s.frame & VCF_HSCROLL) && d->s.colCount > fitCols;
        if (hWant) {
            if (d->h.pos < cfirst || d->h.pos > cend) d->h.pos = cfirst;
        } else if (!keep) {
            d->h.pos = cfirst;
        }

        // Compared before vShown and hShown are overwritten, as area() in this pass still used the
        // old values.
        const bool changed = (vWant != bool(d->vShown)) || (hWant != bool(d->hShown));
        d->vShown = vWant;
        d->hShown = hWant;
        // The bar's range and position in scaled steps; an unwanted bar gets none.
        auto tell = [&](bool want, bool vertical) {
            const VcScrollState& st = vertical ? d->v : d->h;
            HWND s = want ? ensureScrollWnd(vertical) : (vertical ? d->vWnd : d->hWnd);
            if (!s) return;
            // Scaled so that the range fits a 16-bit scroll position: 100000 rows with 20 per page
            // have max - min = 99980, and at scale 256 the bar gets 390 steps.
            vcscrlSetRange(s, want ? (st.max - st.min) / st.scale : 0);
            if (want) vcscrlSetPos(s, (st.pos - st.min) / st.scale);
        };
        tell(vWant, true);
        tell(hWant, false);
        if (d->vWnd && bool(GetWindowLongA(d->vWnd, GWL_STYLE) & WS_VISIBLE) != vWant)
            ShowWindow(d->vWnd, vWant ? SW_SHOWNA : SW_HIDE);
        if (d->hWnd && bool(GetWindowLongA(d->hWnd, GWL_STYLE) & WS_VISIBLE) != hWant)
            ShowWindow(d->hWnd, hWant ? SW_SHOWNA : SW_HIDE);
        if (d->vWnd) vcscrlPlace(d->vWnd);
        if (d->hWnd) vcscrlPlace(d->hWnd);
        if (!changed) break;
    }
    // The KEEP caller sets the bar and invalidates the window itself, as setRows does.
    if (keep) return;
    if (d->v.pos != oldTop) {
        const int32_t now = d->v.pos;
        d->v.pos = oldTop;
        // The new position is already decided by the limits, so the parent is not asked to move
        // its row window or to allow the range.
        scrollTo(true, true, oldTop, now, kNoRowWindow);
    }
    if (d->h.pos != oldLeft) {
        const int32_t now = d->h.pos;
        d->h.pos = oldLeft;
        scrollTo(false, true, oldLeft, now, kNoRowWindow);
    }
}

// Asks the parent to move its window of rows so that REQTOP becomes the top row. Returns 0 when
// the parent did so and the grid has taken over its range and scrolled, -2 when nothing may move,
// and another value, -1 by default, when the caller should scroll within the present range itself.
int Grid::rowWindowMove(int32_t reqTop, int action, int origin) {
    VcRowWindow rw{};
    rw.reqTop = reqTop;
    rw.curTop = d->v.pos;
    rw.curBottom = bottomRow();
    rw.reqBottom = reqTop + rw.curBottom - rw.curTop;
    rw.visible = rw.curBottom - rw.curTop + 1;
    rw.range = VcRange{d->s.firstRow, d->s.rowCount};
    rw.caretRow = d->curRow;
    rw.grid = hwnd;
    // A plain position request that reaches an end of the present range is reported as a jump to
    // that end. With rows 100 to 149 and 120 to 129 shown, a request for 100 becomes VCA_TOP and
    // one for 140, whose bottom would be 149, becomes VCA_BOTTOM.
    if (action == VCA_POSITION) {
        if (rw.reqTop <= d->s.firstRow)
            action = VCA_TOP;
        else if (rw.reqBottom >= endRow() - 1)
            action = VCA_BOTTOM;
    }
    rw.action = action;
    rw.origin = static_cast<uint8_t>(origin);
    // The answer that holds if the parent ignores the message: for a scroll, -1 lets the grid
    // scroll by itself.
    rw.result = origin == VCO_CARET ? 0 : -1;
    notify(hwnd, VCN_ROWWINDOW, 2, reinterpret_cast<LPARAM>(&rw));
    // A parent that accepts but leaves the top row where it is has moved nothing, so callers stop
    // instead of scrolling or moving the current row.
    if (rw.result == 0 && rw.reqTop == d->v.pos && origin == VCO_SCROLL) rw.result = -2;
    if (rw.result == -2) return -2;
    if (rw.result != 0) return rw.result;
    // The parent's new numbering.
    d->s.firstRow = rw.range.first;
    // The range and the scale have to be in place before scrollTo, which divides by the scale. A
    // current row outside the new range is dropped.
    d->s.rowCount = std::max(rw.range.count, 0);
    d->v.scale = vcScaleFor(d->s.rowCount);
    if (d->curRow != -1 && !inRange(d->curRow)) d->curRow = -1;
    const int32_t old = d->v.pos;
    scrollTo(true, true, old, rw.reqTop, kNoRowWindow);
    // After a jump to an end the parent may have renumbered its rows, so a row number that stays
    // on screen can stand for different text. Shifted pixels are not enough and the whole window
    // is repainted.
    if (action == VCA_TOP || action == VCA_BOTTOM) InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

// Moves one direction to NEWPOS, tells the bar and the parent, and shifts the picture. OLDPOS -1
// stands for the present position. NEWPOS is not limited here, so callers must pass one inside the
// range. In the VCS_ROWWINDOW style ROWWINDOW decides how much the parent is asked before anything
// changes.
void Grid::scrollTo(bool vertical, bool redraw, int32_t oldPos, int32_t newPos, int rowWindow) {
    VcScrollState& st = vertical ? d->v : d->h;
    if (oldPos == -1) oldPos = st.pos;
    if (vertical && (d->s.style & VCS_ROWWINDOW) && rowWindow != kNoRowWindow) {
        if (rowWindow == kRowWindowFirst) {
            int r = rowWindowMove(newPos, VCA_POSITION, VCO_SCROLL);
            // On 0 rowWindowMove has already scrolled, by calling this method again with
            // kNoRowWindow; on -2 the parent refused.
            if (r == 0 || r == -2) return;
        }
        // The range includes the cut-off row at the bottom. A refusal leaves the position, the bar
        // and the picture untouched, so this must come before the position is stored.
        VcShowRange sr{newPos, newPos + d->fitRows - 1, 0};
        notify(hwnd, VCN_SHOWRANGE, 0, reinterpret_cast<LPARAM>(&sr));
        if (sr.refuse) return;
    }
    st.pos = newPos;
    // Positive moves the picture down or right, towards lower positions: from row 10 to row 7 at
    // line height 16 gives 48 pixels down.
    int delta = (oldPos - newPos) * (vertical ? d->lineHeight : charW());
    // Taken in 64 bits for the limit test below, because a long jump times the line height can
    // exceed an int.
    const int64_t wide = int64_t(oldPos - newPos) * (vertical ? d->lineHeight : charW());
    // Bar and parent hear of the new position even when REDRAW is false, but only if the frame has
    // a bar in this direction. At this point st.pos is already new, while the picture is still
    // old.
    if (d->s.frame & (vertical ? VCF_VSCROLL : VCF_HSCROLL)) {
        HWND s = vertical ? d->vWnd : d->hWnd;
        if (s) vcscrlSetPos(s, (st.pos - st.min) / st.scale);
        VcScrollReq req{oldPos, newPos, hwnd};
        notify(hwnd, vertical ? VCN_VSCROLLED : VCN_HSCROLLED, redraw,
               reinterpret_cast<LPARAM>(&req));
    }
    // For a long jump only the direction matters. The distance becomes 5000 pixels, enough to move
    // the old rows out of an ordinary window so that its rows are painted anew, and open fields
    // are closed.
    if (wide > 30000 || wide < -30000) {
        closeEdits();
        delta = wide > 0 ? 5000 : -5000;
    }
    if (!redraw || delta == 0) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (d->vShown) rc.right -= GetSystemMetrics(SM_CXVSCROLL) - 1;
    if (d->hShown) rc.bottom -= GetSystemMetrics(SM_CYHSCROLL) - 1;
    if (!vertical) {
        ScrollWindowEx(hwnd, delta, 0, &rc, &rc, HRGN(), nullptr, SW_ERASE | SW_INVALIDATE);
        UpdateWindow(hwnd);
        return;
    }
    // Only whole rows are shifted; the cut-off row below them is repainted. At height 95 and line
    // height 10, 90 pixels scroll and a strip of 5 is invalidated.
    RECT whole = rc;
    if (d->lineHeight > 0)
        whole.bottom = whole.top + (rc.bottom - rc.top) / d->lineHeight * d->lineHeight;
    ScrollWindowEx(hwnd, 0, delta, &whole, &whole, HRGN(), nullptr, SW_INVALIDATE);
    if (whole.bottom < rc.bottom) {
        // Paints the rows uncovered by the scroll before the bottom strip is invalidated. Together
        // they would give one paint rectangle reaching from top to bottom, and paint would draw
        // the rows in between as well.
        UpdateWindow(hwnd);
        RECT strip = rc;
        strip.top = whole.bottom;
        InvalidateRect(hwnd, &strip, TRUE);
    }
    UpdateWindow(hwnd);
}

// Takes a new range in an order that matters: the scale before layout divides by it, and the
// current row and the fields are checked against the new end. A negative count becomes 0. The
// parent is not told when the current row is dropped.
void Grid::setRows(const VcRange& r, bool keep) {
    d->s.firstRow = r.first;
    d->s.rowCount = std::max(r.count, 0);
    d->v.scale = vcScaleFor(d->s.rowCount);
    if (d->curRow != -1 && !inRange(d->curRow)) d->curRow = -1;
    vceCloseOutside(hwnd, d->s.firstRow, endRow());
    layout(keep);
    if (d->vWnd) vcscrlSetPos(d->vWnd, (d->v.pos - d->v.min) / d->v.scale);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The parent names the grid that scrolls on behalf of this one by writing its handle through
// lParam. Null, when there is no parent or no answer, means that setCurRow and showRow do not
// scroll.
HWND Grid::scrollMaster() {
    HWND master = HWND();
    notify(hwnd, VCN_SCROLLMASTER, static_cast<WPARAM>(hwnd.v), reinterpret_cast<LPARAM>(&master));
    return master;
}

// Names the key's movement for VCN_ROWWINDOW. Key 0, used for mouse and program moves, falls to
// VCA_POSITION, which rowWindowMove may still turn into a jump to an end.
int actionForKey(int key) {
    switch (key) {
    case VK_PRIOR: return VCA_PAGEUP;
    case VK_NEXT: return VCA_PAGEDOWN;
    case VK_END: return VCA_BOTTOM;
    case VK_HOME: return VCA_TOP;
    case VK_LEFT:
    case VK_UP: return VCA_LINEUP;
    case VK_RIGHT:
    case VK_DOWN: return VCA_LINEDOWN;
    default: return VCA_POSITION;
    }
}

// HOW 2 stores the row at once, ignores a refusal and repaints nothing. Otherwise the parent is
// first asked whether it controls the rows. If so, the move goes through its row window; if not,
// the parent may refuse, the row changes, and the scroll master brings it into view. HOW 1 reports
// the change with VCN_CURROW in this second case.
void Grid::setCurRow(int how, int32_t row, int key) {
    if (how == 2) {
        d->curRow = row;
        VcMoveQuery q{row, row, 0};
        notify(hwnd, VCN_CANMOVE, 0, reinterpret_cast<LPARAM>(&q));
        return;
    }
    VcRowWindow rw{};
    rw.reqTop = d->v.pos;
    rw.curTop = d->v.pos;
    rw.curBottom = bottomRow();
    rw.reqBottom = rw.curBottom;
    rw.visible = rw.curBottom - rw.curTop + 1;
    rw.range = VcRange{d->s.firstRow, d->s.rowCount};
    rw.caretRow = d->curRow;
    rw.grid = hwnd;
    // The query with wParam 1 requests no movement, as the wanted and present rows are the same.
    // Only a parent that sets the result to 0 takes the row-window path.
    rw.result = -1;
    notify(hwnd, VCN_ROWWINDOW, 1, reinterpret_cast<LPARAM>(&rw));
    if (rw.result == 0) {
        const int32_t top = d->v.pos, span = bottomRow() - top;
        const int32_t old = d->curRow;
        const bool homeEnd = key == VK_HOME || key == VK_END;
        int32_t target = row;
        // A row outside the page, a forced move and Home or End need a new top row. It is chosen
        // so that the row lands at the top when moving up, at the bottom when moving down and in
        // the middle otherwise: top 20, span 9, from row 25 to 30 asks for top 21.
        if (row < top || row > top + span || (how & VCP_ALWAYS) || homeEnd) {
            const bool up = key == VK_HOME || (key != VK_END && old != -1 && row < old);
            const bool down = key == VK_END || (key != VK_HOME && old != -1 && row > old);
            const int32_t offset = up ? 0 : down ? span : span / 2;
            int r = rowWindowMove(row - offset, actionForKey(key), VCO_SCROLL);
            if (r == -2) return;
            // Computed from the top row after the move, because the parent may have renumbered the
            // rows and ROW is still in the old numbering.
            target = d->v.pos + offset;
        }
        if (old != -1) invalidateRow(old);
        d->curRow = target;
        invalidateRow(target);
        // The note carries an empty text instead of calling for the row's. It points to a string
        // literal, so the receiver must not write to it.
        VcRowNote note{target, const_cast<char*>(""), hwnd};
        notify(hwnd, VCN_CURROW, 0, reinterpret_cast<LPARAM>(&note));
        if (homeEnd) InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        return;
    }
    VcMoveQuery q{row, row, 0};
    notify(hwnd, VCN_CANMOVE, 0, reinterpret_cast<LPARAM>(&q));
    if (q.refuse) return;
    if (row != d->curRow) {
        // Sent before d->curRow changes, so a parent that asks for the current row from its
        // handler still gets the old one. In the VCS_ROWWINDOW style the text stays empty.
        if (how == 1) {
            char text[VC_MAXCHARS + 1] = "";
            if (row != -1 && !(d->s.style & VCS_ROWWINDOW)) rowText(row, text);
            VcRowNote note{row, text, hwnd};
            notify(hwnd, VCN_CURROW, 0, reinterpret_cast<LPARAM>(&note));
        }
        // Without a current row the focus frame sits on the first row, so that row is the one to
        // repaint.
        invalidateRow(d->curRow != -1 ? d->curRow : d->s.firstRow);
        d->curRow = row;
        UpdateWindow(hwnd);
    }
    if (row == -1) return;
    HWND master = scrollMaster();
    if (master) {
        const auto mtop = static_cast<int32_t>(SendMessageA(master, VCM_GETTOPROW, 0, 0));
        const auto mbottom = static_cast<int32_t>(SendMessageA(master, VCM_GETBOTTOMROW, 0, 0));
        VcScrollReq req{-1, 0, master};
        if (row < mtop) {
            req.newPos = row;
            SendMessageA(master, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
        } else if (row > mbottom) {
            // Scrolls just far enough to make the row the last one shown: with 10 to 19 visible,
            // row 25 gives 25 - 9 = 16, and the page becomes 16 to 25.
            req.newPos = row - (mbottom - mtop);
            SendMessageA(master, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
        }
    }
    // One row more than bottomRow, to include the row cut off by the lower edge.
    if (row >= d->v.pos && row <= bottomRow() + 1) {
        invalidateRow(row);
        UpdateWindow(hwnd);
    }
}

// Turns a pixel height into a row, or -1 when no row is there. Above the window it means the row
// before the top one, which the parent may replace through VCN_BEFOREFIRST; below, the row after
// the current one. Tracking relies on this to move on while the mouse is held outside.
int32_t Grid::hitRow(int y) {
    RECT rc = area();
    int32_t row;
    if (y < 0) {
        row = d->v.pos - 1;
        notify(hwnd, VCN_BEFOREFIRST, 0, reinterpret_cast<LPARAM>(&row));
    } else if (y >= rc.bottom) {
        row = d->curRow + 1;
    } else {
        row = d->v.pos + y / tmHeight();
    }
    if (d->s.rowCount <= 0 || !inRange(row)) return -1;
    return row;
}

// Brings ROW into view through the scroll master. The result is -1 only for a row outside the
// range; it is 0 also when the row was already visible or no master exists. VCP_ALWAYS scrolls
// even to a row already shown.
void Grid::showRow(int flags, int32_t row, LRESULT* result) {
    *result = 0;
    const int place = flags & 0xFF;
    if (place == VCP_NONE) return;
    if (!inRange(row)) {
        *result = -1;
        return;
    }
    const int32_t top = d->v.pos, bottom = bottomRow(), span = bottom - top;
    if (row >= top && row <= bottom && !(flags & VCP_ALWAYS)) return;
    // With a page of 10 rows, so a span of 9, row 50 gets top 50, 41 or 46 for the top, bottom or
    // centre place.
    int32_t newTop = place == VCP_TOP ? row : place == VCP_BOTTOM ? row - span : row - span / 2;
    // The lower limit is applied last, so a grid with fewer rows than a page ends at its first row
    // and not before it.
    newTop = std::min(newTop, endRow() - 1 - span);
    newTop = std::max(newTop, int32_t(d->s.firstRow));
    HWND master = scrollMaster();
    if (!master) return;
    VcScrollReq req{-1, newTop, master};
    SendMessageA(master, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
}

// Serves the scroll messages of both directions. The layout is refreshed first, so page sizes,
// limits and the thumb's scale fit the present window. Codes other than line, page and thumb are
// ignored.
void Grid::scrollAction(bool vertical, int code, int thumb) {
    layout(false);
    VcScrollState& st = vertical ? d->v : d->h;
    const int32_t page = vertical ? d->pageRowsM1 : d->pageColsM1;
    // 64 bits, so that a step or a scaled thumb position cannot overflow before it is clamped.
    int64_t pos = st.pos;
    switch (code) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        const int32_t last = (st.max - st.min) / st.scale;
        // The division loses the rest of the range, so the last step stands for the exact maximum.
        // With a range of 99980 and scale 256, thumb 390 gives 99980 instead of 390 * 256 = 99840,
        // and the end stays reachable.
        pos = thumb >= last ? st.max : int64_t(thumb) * st.scale + st.min;
        break;
    }
    default: return;
    }
    // The parent gets the position before it is clamped, since its data may go on beyond the rows
    // the grid knows. Only when it leaves the move to the grid do the limits apply.
    if (vertical && (d->s.style & VCS_ROWWINDOW)) {
        const int action = code == SB_THUMBTRACK ? SB_THUMBPOSITION : code;
        int r = rowWindowMove(static_cast<int32_t>(pos), action, VCO_SCROLL);
        if (r == 0 || r == -2) return;
    }
    pos = std::clamp<int64_t>(pos, st.min, st.max);
    if (pos == st.pos) return;
    // The row window has just been asked, so scrollTo only offers the range to be shown.
    scrollTo(vertical, true, -1, static_cast<int32_t>(pos), Grid::kRowWindowAsked);
}

// Left and Right leave the grid for the neighbouring tab stop in any style. Moving the current row
// with the keys is limited to VCS_TRACKSELECT and VCS_MARK; other styles only report Return and
// Delete.
void Grid::keyDown(int vk) {
    const int style = d->s.style & 0xFF;
    if (vk == VK_LEFT || vk == VK_RIGHT) {
        HWND parent = GetParent(hwnd);
        HWND next = parent ? GetNextDlgTabItem(parent, hwnd, vk == VK_LEFT) : HWND();
        if (next) SetFocus(next);
        return;
    }
    if (vk == VK_SHIFT) g_shift = true;
    const bool list = style == VCS_TRACKSELECT || style == VCS_MARK;
    if (vk == VK_RETURN) {
        VcRowNote note{list ? d->curRow : 0, nullptr, hwnd};
        notify(hwnd, VCN_RETURN, g_shift ? 1 : 0, reinterpret_cast<LPARAM>(&note));
        return;
    }
    if (!list) {
        if (vk == VK_DELETE) {
            VcRowNote note{0, nullptr, hwnd};
            notify(hwnd, VCN_DELETE, g_shift ? 1 : 0, reinterpret_cast<LPARAM>(&note));
        }
        return;
    }
    // 64 bits keep a page step near the limits of int32_t from wrapping before the clamp below.
    int64_t row;
    const int32_t cur = d->curRow;
    switch (vk) {
    case VK_PRIOR: row = int64_t(cur) - d->pageRowsM1; break;
    case VK_NEXT: row = int64_t(cur) + d->pageRowsM1; break;
    case VK_HOME: row = d->s.firstRow; break;
    case VK_END: row = int64_t(endRow()) - 1; break;
    case VK_UP: row = int64_t(cur) - 1; break;
    // Without a current row Down starts at the first row.
    case VK_DOWN: row = cur == -1 ? d->s.firstRow : int64_t(cur) + 1; break;
    default: return;
    }
    // A step above the first row is reported with wParam 0 for Up and 2 for other keys. The parent
    // may store another row through lParam, or load rows before the first; the result is clamped
    // to the range as it is after the call.
    if (row < d->s.firstRow) {
        auto r = static_cast<int32_t>(row);
        notify(hwnd, VCN_BEFOREFIRST, vk == VK_UP ? 0 : 2, reinterpret_cast<LPARAM>(&r));
        row = r;
    }
    if (d->s.rowCount <= 0) return;
    row = std::clamp<int64_t>(row, d->s.firstRow, int64_t(endRow()) - 1);
    if (row != d->curRow) setCurRow(1, static_cast<int32_t>(row), vk);
}

// Appends TEXT cut at CUT characters, tabs expanded, padded to WIDTH.
int buildRow(const char* text, int cut, int width, char* out) {
    // N counts columns in OUT, while CUT counts characters of TEXT, so a tab uses one of the first
    // and up to eight of the other. OUT needs WIDTH + 1 bytes, and the return value is the length
    // before padding.
    int n = 0;
    for (int i = 0; text[i] && i < cut && n < width; ++i) {
        if (text[i] == '\t') {
            // Fills to the next multiple of 8 with at least one blank: a tab after two characters
            // adds 6, and one at column 8 adds 8 and ends at 16.
            do out[n++] = ' ';
            while (n % 8 && n < width);
        } else {
            out[n++] = text[i];
        }
    }
    const int len = n;
    while (n < width) out[n++] = ' ';
    out[n] = 0;
    return len;
}

// FROM and TO are columns of the whole row; the part scrolled out or beyond the right edge is cut
// here, so callers need not think of the scroll position. With HPOS 10, a span from 5 to 20 is
// drawn as columns 10 to 20 at x = 0.
void drawSpan(HDC dc, const char* row, int from, int to, int hpos, int visible, int cw, int y) {
    from = std::max(from, hpos);
    to = std::min(to, hpos + visible);
    if (to <= from) return;
    TextOutA(dc, (from - hpos) * cw, y, row + from, to - from);
}

// Draws the rows that touch PAINTRC. The line callback is told the range, then asked for each
// row's text and colours, and finally told where painting stopped. The padding blanks paint the
// background. The colours and font of the context are put back at the end, because it may belong
// to the caller.
void Grid::paint(HDC dc, const RECT& paintRc, bool focused) {
    RECT client;
    GetClientRect(hwnd, &client);
    const HGDIOBJ oldFont = d->s.font ? SelectObject(dc, d->s.font) : HGDIOBJ();
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    HWND parent = GetParent(hwnd);
    // The parent sets its colours in the context while handling this message; the background
    // colour is then read back as the pane colour. The returned brush is not needed here.
    if (parent)
        SendMessageA(parent, WM_CTLCOLORSTATIC, static_cast<WPARAM>(dc.v),
                     static_cast<LPARAM>(hwnd.v));
    const COLORREF pane = GetBkColor(dc);
    const COLORREF oldBk = pane;
    SetBkMode(dc, OPAQUE);
    const int cw = charW(), lh = d->lineHeight > 0 ? d->lineHeight : tmHeight();
    // One column more than fits, so that a partly visible column is drawn too.
    const int visible = std::min<int>((client.right - client.left) / cw + 1, VC_MAXCHARS);
    const int hpos = d->h.pos;
    // Rows are built from column 0 on, because tabs depend on it, even if the left part is
    // scrolled out.
    const int toDraw = visible + hpos;
    const int yOff = std::max(0, (lh - tmHeight()) / 2);
    const int decor = d->s.style & 0xFF;
    static std::string rowBuf;
    rowBuf.resize(static_cast<size_t>(toDraw) + 1);
    char* out = rowBuf.data();
    char text[VC_MAXCHARS + 1];

    // Marks and the current row are alternative decorations: with VCS_MARKDECOR only marked rows
    // are inverted, and neither current row nor focus is shown.
    auto decorate = [&](int32_t row, const RECT& rr, bool isCurrent, bool focusHere) {
        if (!(decor & VCS_DECORATED)) return;
        if (decor & VCS_MARKDECOR) {
            if (isMarked(row)) InvertRect(dc, &rr);
            return;
        }
        if (isCurrent) InvertRect(dc, &rr);
        if (focused && focusHere) {
            RECT f = rr;
            // Widened by a pixel on both sides, so that the frame's vertical edges fall outside
            // the client area and only its upper and lower lines are seen.
            f.left -= 1;
            f.right += 1;
            DrawFocusRect(dc, &f);
        }
    };

    // An empty grid still draws one blank row, which carries the focus frame.
    if (d->s.rowCount <= 0) {
        memset(out, ' ', static_cast<size_t>(toDraw));
        SetBkColor(dc, pane);
        drawSpan(dc, out, 0, toDraw, hpos, visible, cw, yOff);
        RECT rr{-(hpos * cw), 0, client.right, lh};
        decorate(d->s.firstRow, rr, false, true);
    } else {
        VcRowRequest req{};
        req.grid = hwnd;
        req.text = text;
        req.dc = dc;
        req.userValue = d->s.userValue;
        const int32_t end = endRow();
        if (end != 0) {
            req.firstRow = d->v.pos;
            req.lastRow = std::min(d->v.pos + (client.bottom + lh - 1) / lh - 1, end);
            d->s.lineCallback(&req, VC_PAINTBEGIN);
        }
        COLORREF lastText = RGB(0, 0, 0);
        int32_t row = d->v.pos;
        for (int y = 0; y < paintRc.bottom && row < end; y += lh, ++row) {
            // Rows above the paint rectangle are counted but neither requested nor drawn.
            if (y + lh <= paintRc.top) continue;
            req.row = row;
            req.rect = RECT{-(hpos * cw), y, client.right, y + lh};
            req.firstRow = row;
            req.lastRow = row;
            // The request is reused from row to row, so colours, runs and text are reset;
            // otherwise a callback that sets only some of them would inherit the previous row's.
            req.colours.text = RGB(0, 0, 0);
            req.colours.back = pane;
            req.colours.runCount = 0;
            text[0] = 0;
            // With -1 the callback leaves the row undrawn, but its decoration is still applied.
            const bool blank = d->s.lineCallback(&req, VC_PAINTROW) == -1;
            const RECT rr{-(hpos * cw), y, client.right, y + lh};
            if (!blank) {
                // The callback writes into TEXT, and this ensures an end for buildRow to find.
                text[VC_MAXCHARS] = 0;
                const int cut = std::min(int(d->s.colCount), VC_MAXCHARS);
                buildRow(text, cut, toDraw, out);
                const VcColours& c = req.colours;
                const COLORREF rowBack = c.back == CLR_INVALID ? pane : c.back;
                const uint32_t runs = std::min<uint32_t>(uint32_t(c.runCount), VC_MAXRUNS);
                // LASTTEXT saves setting the same text colour again. It starts as black, as set at
                // the top of this method. CLR_INVALID stands for the pane colour.
                auto colours = [&](COLORREF t, COLORREF b) {
                    if (t != lastText) {
                        SetTextColor(dc, t);
                        lastText = t;
                    }
                    SetBkColor(dc, b == CLR_INVALID ? pane : b);
                };
                if (runs == 0) {
                    colours(c.text, rowBack);
                    drawSpan(dc, out, 0, toDraw, hpos, visible, cw, y + yOff);
                } else {
                    // AT is the first column not yet drawn. Gaps before and between runs get the
                    // row's own colours. With 80 columns and runs 5 to 8 and 20 to 120, the pieces
                    // are 0 to 5, 5 to 8, 8 to 20 and 20 to 80, and the last one ends the loop.
                    int at = 0;
                    bool ended = false;
                    for (uint32_t i = 0; i < runs && !ended; ++i) {
                        const VcRun& r = c.runs[i];
                        // Runs are cut to the row; a faulty one draws nothing.
                        if (r.start >= toDraw) break;
                        if (r.length <= 0) continue;
                        const int start = std::max(int(r.start), at);
                        // Added in 64 bits, because the run's length comes from the callback and
                        // may be very large.
                        int stop = static_cast<int>(
                            std::min<int64_t>(int64_t(start) + r.length, toDraw));
                        if (start > at) {
                            colours(c.text, rowBack);
                            drawSpan(dc, out, at, start, hpos, visible, cw, y + yOff);
                        }
                        colours(r.text, r.back);
                        if (int64_t(r.start) + r.length >= toDraw) {
                            drawSpan(dc, out, start, toDraw, hpos, visible, cw, y + yOff);
                            at = toDraw;
                            ended = true;
                        } else {
                            drawSpan(dc, out, start, stop, hpos, visible, cw, y + yOff);
                            at = std::max(at, stop);
                        }
                    }
                    if (at < toDraw) {
                        colours(c.text, rowBack);
                        drawSpan(dc, out, at, toDraw, hpos, visible, cw, y + yOff);
                    }
                }
            }
            // Without a current row the first row carries the focus frame but is not inverted.
            decorate(row, rr, row == d->curRow,
                     d->curRow == -1 ? row == d->s.firstRow : row == d->curRow);
        }
        req.firstRow = d->v.pos;
        req.lastRow = row - 1;
        d->s.lineCallback(&req, VC_PAINTEND);
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    if (d->s.font) SelectObject(dc, oldFont);
    // Fields and scroll windows lie over the rows just drawn, so they are asked to repaint on top.
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        InvalidateRect(c, nullptr, FALSE);
}

// Handlers: one a message, named.
typedef LRESULT (*Handler)(Grid& g, WPARAM wp, LPARAM lp);

LRESULT onGetSettings(Grid& g, WPARAM, LPARAM lp) {
    if (lp) memcpy(reinterpret_cast<void*>(lp), &g.d->s, sizeof(VcSettings));
    return 0;
}

// Measures the font in a temporary context, or that context's default font for a null handle, and
// stores the metrics. The font stays the caller's; the grid does not delete it. The line height
// becomes the font's height, so a different height must be set after the font.
LRESULT onSetFont(Grid& g, WPARAM wp, LPARAM) {
    g.d->s.font = HFONT(static_cast<uint32_t>(wp));
    HDC dc = GetDC(g.hwnd);
    HGDIOBJ old;
    if (g.d->s.font) old = SelectObject(dc, g.d->s.font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (g.d->s.font) SelectObject(dc, old);
    ReleaseDC(g.hwnd, dc);
    memset(g.d->s.tm, 0, sizeof g.d->s.tm);
    memcpy(g.d->s.tm, &tm, sizeof tm);
    SendMessageA(g.hwnd, VCM_SETLINEHEIGHT, static_cast<WPARAM>(tm.tmHeight), 0);
    return 0;
}

// Goes through WM_SIZE, so it ends in layout(false) as a real change of size does.
LRESULT relayout(Grid& g) {
    RECT rc;
    GetClientRect(g.hwnd, &rc);
    SendMessageA(g.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    return 0;
}

// Takes over a full set of settings and then replays them through the single setters, so their
// side effects happen too. The font comes first because it supplies the line height that the later
// layouts need.
LRESULT onInit(Grid& g, WPARAM, LPARAM lp) {
    const auto* in = reinterpret_cast<const VcSettings*>(lp);
    if (!in) return 0;
    // A copy, so that the values stay fixed while the setters write to the block, even if LP
    // points into that block.
    VcSettings s;
    memcpy(&s, in, sizeof s);
    memcpy(&g.d->s, &s, sizeof s);
    // Must be set before the first setter: layout divides by both scales, and a block newly
    // allocated for VCM_INIT holds zeros.
    g.d->v.scale = vcScaleFor(s.rowCount);
    g.d->h.scale = vcScaleFor(s.colCount);
    g.d->v.pos = s.firstRow;
    g.d->h.pos = s.firstCol;
    g.d->curRow = -1;
    g.d->nextEditId = 1;
    HWND h = g.hwnd;
    SendMessageA(h, VCM_SETFONT, static_cast<WPARAM>(s.font.v), 0);
    SendMessageA(h, VCM_SETCALLBACK, 0, reinterpret_cast<LPARAM>(s.lineCallback));
    SendMessageA(h, VCM_SETEDITCALLBACK, 0, reinterpret_cast<LPARAM>(s.editCallback));
    SendMessageA(h, VCM_SETSTYLE, s.style, 0);
    SendMessageA(h, VCM_SETFRAME, s.frame, 0);
    VcRange rows{s.firstRow, s.rowCount}, cols{s.firstCol, s.colCount};
    SendMessageA(h, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&rows));
    SendMessageA(h, VCM_SETCOLS, 0, reinterpret_cast<LPARAM>(&cols));
    return 0;
}

LRESULT onGetFrame(Grid& g, WPARAM, LPARAM) { return g.d->s.frame & 0xFFFF; }
// The border style is only added to the window; a later frame without VCF_BORDER does not remove
// it.
LRESULT onSetFrame(Grid& g, WPARAM wp, LPARAM) {
    g.d->s.frame = static_cast<uint32_t>(wp);
    if (wp & VCF_BORDER)
        SetWindowLongA(g.hwnd, GWL_STYLE, GetWindowLongA(g.hwnd, GWL_STYLE) | WS_BORDER);
    return relayout(g);
}
// Reports the stored metrics as they are, width for a nonzero wParam, otherwise height. A zero is
// not replaced as it is in charW and tmHeight.
LRESULT onGetCharSize(Grid& g, WPARAM wp, LPARAM) {
    const TEXTMETRICA tm = vcMetrics(g.d);
    return (wp ? tm.tmAveCharWidth : tm.tmHeight) & 0xFFFF;
}
LRESULT onGetFont(Grid& g, WPARAM, LPARAM) { return g.d->s.font.v; }
LRESULT onGetLineHeight(Grid& g, WPARAM, LPARAM) { return g.d->lineHeight & 0xFFFF; }
LRESULT onSetLineHeight(Grid& g, WPARAM wp, LPARAM) {
    g.d->lineHeight = static_cast<int32_t>(wp);
    return relayout(g);
}
LRESULT onSetCallback(Grid& g, WPARAM, LPARAM lp) {
    g.d->s.lineCallback = reinterpret_cast<VcLineCallback>(lp);
    return 0;
}
LRESULT onSetEditCallback(Grid& g, WPARAM, LPARAM lp) {
    g.d->s.editCallback = reinterpret_cast<VcEditCallback>(lp);
    return 0;
}
LRESULT onGetStyle(Grid& g, WPARAM, LPARAM) { return g.d->s.style; }
LRESULT onSetStyle(Grid& g, WPARAM wp, LPARAM) {
    g.d->s.style = static_cast<uint32_t>(wp);
    vceSetMode(g.hwnd, static_cast<int>(wp & 0xFFFF));
    return 0;
}
// LP points to the first and last row, where -1, or a null LP, leaves that side open. In the edit
// styles, open fields in the range reload their text, since repainting the grid alone would leave
// the old text in the windows above it.
LRESULT onRedrawRows(Grid& g, WPARAM wp, LPARAM lp) {
    const auto* r = reinterpret_cast<const int32_t*>(lp);
    if (g.editStyle()) {
        const int32_t first = r && r[0] != -1 ? r[0] : g.d->v.pos;
        const int32_t last = r && r[1] != -1 ? r[1] : g.bottomRow() + 1;
        for (int id = 1; id < g.d->nextEditId; ++id) {
            HWND f = GetDlgItem(g.hwnd, id);
            const int32_t row = f ? vceRow(f) : -1;
            if (f && row >= first && row <= last) vceReload(f, true);
        }
    }
    g.invalidateRows(r ? r[0] : -1, r ? r[1] : -1, wp ? TRUE : FALSE);
    return 0;
}
LRESULT onRedrawAll(Grid& g, WPARAM wp, LPARAM) {
    int32_t all[2] = {-1, -1};
    return onRedrawRows(g, wp, reinterpret_cast<LPARAM>(all));
}
LRESULT onGetRows(Grid& g, WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<VcRange*>(lp) = VcRange{g.d->s.firstRow, g.d->s.rowCount};
    return 0;
}
LRESULT onSetRows(Grid& g, WPARAM, LPARAM lp) {
    if (lp) g.setRows(*reinterpret_cast<const VcRange*>(lp), false);
    return 0;
}
// Unlike VCM_SETROWS this keeps the top row where the new range allows it, and does not report a
// scroll to the parent.
LRESULT onSetRowsKeep(Grid& g, WPARAM, LPARAM lp) {
    if (lp) g.setRows(*reinterpret_cast<const VcRange*>(lp), true);
    return 0;
}
LRESULT onGetCols(Grid& g, WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<VcRange*>(lp) = VcRange{g.d->s.firstCol, g.d->s.colCount};
    return 0;
}
LRESULT onSetCols(Grid& g, WPARAM, LPARAM lp) {
    if (!lp) return 0;
    const auto r = *reinterpret_cast<const VcRange*>(lp);
    g.d->s.firstCol = r.first;
    g.d->s.colCount = std::max(r.count, 0);
    g.d->h.scale = vcScaleFor(g.d->s.colCount);
    return relayout(g);
}
LRESULT onGetHPos(Grid& g, WPARAM, LPARAM) { return g.d->h.pos; }
LRESULT onGetTopRow(Grid& g, WPARAM, LPARAM) { return g.d->v.pos; }
LRESULT onHScrollTo(Grid& g, WPARAM wp, LPARAM lp) {
    if (lp) {
        const auto* r = reinterpret_cast<const VcScrollReq*>(lp);
        g.scrollTo(false, wp != 0, r->oldPos, r->newPos, Grid::kRowWindowFirst);
    }
    return 0;
}
// WParam asks for the redraw. The old position may be -1 for the present one. The new position is
// used as given, so the sender has to keep it within the range.
LRESULT onVScrollTo(Grid& g, WPARAM wp, LPARAM lp) {
    if (lp) {
        const auto* r = reinterpret_cast<const VcScrollReq*>(lp);
        g.scrollTo(true, wp != 0, r->oldPos, r->newPos, Grid::kRowWindowFirst);
    }
    return 0;
}
LRESULT onGetBottomRow(Grid& g, WPARAM, LPARAM) { return g.bottomRow(); }
// The length counts the terminator: a buffer of 4 receives at most 3 characters and the zero.
LRESULT onGetRowText(Grid& g, WPARAM, LPARAM lp) {
    auto* r = reinterpret_cast<VcRowTextReq*>(lp);
    if (!r || !r->buffer || r->length == 0) return 0;
    char text[VC_MAXCHARS + 1];
    g.rowText(r->row, text);
    const size_t n = std::min<size_t>(strlen(text), r->length - 1u);
    memcpy(r->buffer, text, n);
    r->buffer[n] = 0;
    return 0;
}
LRESULT onEndEdit(Grid& g, WPARAM, LPARAM) {
    g.closeEdits();
    return 0;
}
// Tells whether a grid with the client rectangle LP would have more columns (wParam nonzero) or
// rows than fit. At text height 16, a height of 100 holds 6 rows, so the answer is 1 from 7 rows
// on. A frame without that bar gives 0.
LRESULT onCanScroll(Grid& g, WPARAM wp, LPARAM lp) {
    const auto* rc = reinterpret_cast<const RECT*>(lp);
    if (!rc) return 0;
    if (wp) {
        if (!(g.d->s.frame & VCF_HSCROLL)) return 0;
        return (rc->right - rc->left) / g.charW() < g.d->s.colCount ? 1 : 0;
    }
    if (!(g.d->s.frame & VCF_VSCROLL)) return 0;
    return (rc->bottom - rc->top) / g.tmHeight() < g.d->s.rowCount ? 1 : 0;
}
// The newest field's caret cell; -1 without a field.
LRESULT caretCell(Grid& g, VcCaretCell* c) {
    HWND f = vceNewest(g.hwnd);
    if (!f) return -1;
    DWORD s = 0, e = 0;
    // The limits are fetched through the pointers, as the return value of EM_GETSEL packs them
    // into 16 bits each.
    SendMessageA(f, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    if (c) *c = VcCaretCell{vceRow(f), static_cast<uint16_t>(s), static_cast<uint16_t>(e)};
    return 0;
}
LRESULT onGetCaret(Grid& g, WPARAM, LPARAM lp) {
    return caretCell(g, reinterpret_cast<VcCaretCell*>(lp));
}
LRESULT onGetCaretRow(Grid& g, WPARAM, LPARAM) {
    VcCaretCell c{-1, 0, 0};
    caretCell(g, &c);
    return c.row;
}
// Returns -1 without a field and 0 with one, so the sender can test for a field apart from the
// row.
LRESULT onGetCaretRowEx(Grid& g, WPARAM, LPARAM lp) {
    VcCaretCell c{-1, 0, 0};
    const LRESULT r = caretCell(g, &c);
    if (lp) *reinterpret_cast<int32_t*>(lp) = c.row;
    return r;
}
// Copies the newest field's selection, cut to wParam - 1 characters, and returns the field's row.
// From "abcdef" with 2 to 5 selected, a buffer of 3 receives "cd". It returns -1 and writes
// nothing without a field or a usable buffer.
LRESULT onGetSelText(Grid& g, WPARAM wp, LPARAM lp) {
    HWND f = vceNewest(g.hwnd);
    char* out = reinterpret_cast<char*>(lp);
    if (!f || !out || wp == 0) return -1;
    char text[VC_MAXCHARS + 1] = "";
    GetWindowTextA(f, text, sizeof text);
    DWORD s = 0, e = 0;
    SendMessageA(f, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    const size_t len = strlen(text);
    const size_t from = std::min<size_t>(std::min(s, e), len);
    const size_t to = std::min<size_t>(std::max(s, e), len);
    const size_t n = std::min<size_t>(to - from, wp - 1);
    memcpy(out, text + from, n);
    out[n] = 0;
    return vceRow(f);
}
LRESULT onSearch(Grid& g, WPARAM, LPARAM lp) {
    vcSearch(g.hwnd, g.d, reinterpret_cast<VcSearch*>(lp));
    return 0;
}
// The found range as selections: one a row, centred.
LRESULT onSelectRange(Grid& g, WPARAM, LPARAM lp) {
    const auto* s = reinterpret_cast<const VcSearch*>(lp);
    g.closeEdits();
    if (!s) return 0;
    // The counter is wider than the rows, so the loop also ends when the last row is the largest
    // int32_t.
    for (int64_t row = s->foundFirstRow; row <= s->foundLastRow; ++row) {
        // The first row starts at the found column and the last ends at the found one; rows in
        // between run from 0 to 0x7FFF, far enough to take in the whole text.
        VcCaretCell c{static_cast<int32_t>(row),
                      static_cast<uint16_t>(row == s->foundFirstRow ? s->foundFirstCol : 0),
                      static_cast<uint16_t>(row == s->foundLastRow ? s->foundLastCol : 0x7FFF)};
        SendMessageA(g.hwnd, VCM_SETCARET, VCP_CENTRE, reinterpret_cast<LPARAM>(&c));
    }
    return 0;
}
LRESULT onCommitEdit(Grid& g, WPARAM, LPARAM) {
    for (int id = 1; id < g.d->nextEditId; ++id)
        if (HWND f = GetDlgItem(g.hwnd, id)) vceCommit(f, 0);
    return 0;
}
LRESULT onReopenEdit(Grid& g, WPARAM, LPARAM) {
    VcCaretCell c{};
    // The caret has to be read before the fields close, because it is held by the field itself.
    const bool had = caretCell(g, &c) == 0;
    g.closeEdits();
    if (had) vceSetCaret(g.hwnd, VCP_NONE, &c);
    return 0;
}
// In the other styles only the row is used. It becomes the current row with HOW 0, for which
// setCurRow sends no VCN_CURROW unless the parent controls the rows.
LRESULT onSetCaret(Grid& g, WPARAM wp, LPARAM lp) {
    const auto* c = reinterpret_cast<const VcCaretCell*>(lp);
    if (g.editStyle()) return vceSetCaret(g.hwnd, wp, c);
    if (c) g.setCurRow(0, c->row, 0);
    return 0;
}
// Replays a click (lParam the grid's position) into field wParam.
LRESULT onForwardClick(Grid& g, WPARAM wp, LPARAM lp) {
    HWND f = HWND(static_cast<uint32_t>(wp));
    // The message was posted, so the field may have been closed in the meantime.
    if (!IsWindow(f)) return 0;
    MSG m;
    // A double click still queued for the grid is taken out here and replayed to the field at the
    // end of this handler.
    const bool dbl = PeekMessageA(&m, g.hwnd, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_REMOVE);
    RECT rc;
    GetWindowRect(f, &rc);
    POINT pt{rc.left, rc.top};
    ScreenToClient(g.hwnd, &pt);
    // The halves are read as signed, since a position can be negative, and then moved from the
    // grid's origin to the field's.
    const int x = static_cast<int16_t>(LOWORD(lp)) - pt.x;
    const int y = static_cast<int16_t>(HIWORD(lp)) - pt.y;
    char text[VC_MAXCHARS + 1] = "";
    GetWindowTextA(f, text, sizeof text);
    const int col = std::clamp(x / g.charW(), 0, static_cast<int>(strlen(text)));
    SendMessageA(f, EM_SETSEL, static_cast<WPARAM>(col), col);
    ShowWindow(f, SW_SHOWNA);
    UpdateWindow(f);
    const LPARAM at = MAKELPARAM(x, y);
    // The second press of a double click that already reached the field
    // makes this press stale: posted now it would come after the double
    // click and start a drag of the word just selected.
    if (!dbl && PeekMessageA(&m, f, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_NOREMOVE)) return 0;
    PostMessageA(f, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // Press, release and double click are posted in the order a real double click has, so the
    // field sees a complete sequence.
    if (dbl) {
        PostMessageA(f, WM_LBUTTONUP, 0, at);
        PostMessageA(f, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    }
    return 0;
}
LRESULT onGetCurRow(Grid& g, WPARAM, LPARAM) { return g.d->curRow; }
LRESULT onSetCurRow(Grid& g, WPARAM wp, LPARAM lp) {
    g.setCurRow(static_cast<int>(wp), static_cast<int32_t>(lp), 0);
    return 0;
}
LRESULT onGetMarkCount(Grid& g, WPARAM, LPARAM) { return g.d->markCount; }
// Returns how many rows were copied into the sender's array, whose capacity is wParam. The order
// is that of the list, which removals can change.
LRESULT onGetMarks(Grid& g, WPARAM wp, LPARAM lp) {
    if (!g.d->marks || g.d->markCount == 0 || !lp) return 0;
    // Never more than there are, whatever the caller asked for.
    const int n = static_cast<int>(std::min<WPARAM>(wp, static_cast<WPARAM>(g.d->markCount)));
    const int32_t* m = lockMarks(g.d);
    memcpy(reinterpret_cast<int32_t*>(lp), m, sizeof(int32_t) * n);
    GlobalUnlock(g.d->marks);
    return n;
}
LRESULT onAddMark(Grid& g, WPARAM, LPARAM lp) {
    g.addMark(static_cast<int32_t>(lp));
    return 0;
}
LRESULT onRemoveMark(Grid& g, WPARAM, LPARAM lp) {
    g.removeMark(static_cast<int32_t>(lp));
    return 0;
}
LRESULT onSetUserLong(Grid& g, WPARAM wp, LPARAM lp) {
    SetWindowLongA(g.hwnd, static_cast<int>(wp), static_cast<LONG>(lp));
    return 0;
}
LRESULT onGetUserLong(Grid& g, WPARAM wp, LPARAM) {
    return GetWindowLongA(g.hwnd, static_cast<int>(wp));
}
LRESULT onGetCallback(Grid& g, WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>(g.d->s.lineCallback);
}
LRESULT onShowRow(Grid& g, WPARAM wp, LPARAM lp) {
    LRESULT r;
    g.showRow(static_cast<int>(wp), static_cast<int32_t>(lp), &r);
    return r;
}
LRESULT onGetPageRows(Grid& g, WPARAM, LPARAM) { return g.d->pageRowsM1; }
LRESULT onPrepareText(Grid&, WPARAM wp, LPARAM lp) {
    // Capped at VC_MAXCHARS, the most that the text buffer of onGetText holds.
    g_prepMax = static_cast<int>(std::min<WPARAM>(wp, VC_MAXCHARS));
    g_prepRow = static_cast<int>(lp);
    return 0;
}
LRESULT onGetFirstRow(Grid& g, WPARAM, LPARAM) { return g.d->s.firstRow; }
LRESULT onGetRowCount(Grid& g, WPARAM, LPARAM) { return g.d->s.rowCount; }

// Answers for the prepared row, not for a window caption. Both limits apply: for "hello", a
// prepared length of 3 and a buffer of 10 the result is "hel" and 3.
LRESULT onGetText(Grid& g, WPARAM wp, LPARAM lp) {
    char* buf = reinterpret_cast<char*>(lp);
    if (!buf || wp == 0) return 0;
    char text[VC_MAXCHARS + 1] = "";
    if (g_prepRow != -1) g.rowText(g_prepRow, text);
    // At most wParam - 1 characters and the terminator.
    size_t n = std::min<size_t>(strlen(text), static_cast<size_t>(g_prepMax));
    n = std::min<size_t>(n, wp - 1);
    memcpy(buf, text, n);
    buf[n] = 0;
    return static_cast<LRESULT>(n);
}
// The prepared maximum, not the real length of the row, so it is an upper limit for sizing a
// buffer.
LRESULT onGetTextLength(Grid&, WPARAM, LPARAM) { return g_prepMax; }
// Without this a dialog would use the arrow keys to change the focus, and keyDown would not
// receive them.
LRESULT onGetDlgCode(Grid&, WPARAM, LPARAM) { return DLGC_WANTARROWS; }

LRESULT onEraseBkgnd(Grid& g, WPARAM wp, LPARAM) {
    HDC dc = HDC(static_cast<uint32_t>(wp));
    HWND parent = GetParent(g.hwnd);
    // The parent's brush belongs to the parent and the fallback to the system; neither may be
    // deleted here.
    LRESULT b = parent ? SendMessageA(parent, WM_CTLCOLORSTATIC, wp, static_cast<LPARAM>(g.hwnd.v))
                       : 0;
    HBRUSH brush = b ? HBRUSH(static_cast<uint32_t>(b)) : GetSysColorBrush(COLOR_WINDOW);
    RECT rc;
    GetClientRect(g.hwnd, &rc);
    FillRect(dc, &rc, brush);
    return 1;
}

LRESULT onPaint(Grid& g, WPARAM wp, LPARAM) {
    const bool focused = GetFocus() == g.hwnd;
    if (wp) { // a DC of the caller's: the whole client area
        RECT rc;
        GetClientRect(g.hwnd, &rc);
        if (g.d->s.lineCallback) g.paint(HDC(static_cast<uint32_t>(wp)), rc, focused);
        return 0;
    }
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a line callback, because they validate the window;
    // otherwise Windows would go on sending WM_PAINT.
    HDC dc = BeginPaint(g.hwnd, &ps);
    if (g.d->s.lineCallback && dc) g.paint(dc, ps.rcPaint, focused);
    EndPaint(g.hwnd, &ps);
    return 0;
}

LRESULT onSize(Grid& g, WPARAM, LPARAM) {
    g.layout(false);
    return 0;
}

LRESULT onVScroll(Grid& g, WPARAM wp, LPARAM) {
    // The thumb position arrives in 16 bits, which is why scrollAction gets it in scaled steps.
    g.scrollAction(true, LOWORD(wp), HIWORD(wp));
    return 0;
}
LRESULT onHScroll(Grid& g, WPARAM wp, LPARAM) {
    g.scrollAction(false, LOWORD(wp), HIWORD(wp));
    return 0;
}

void repaintFocusRow(Grid& g) {
    g.invalidateRow(g.d->curRow != -1 ? g.d->curRow : g.d->s.firstRow);
}
LRESULT onFocus(Grid& g, WPARAM, LPARAM) {
    if (g.d->s.style & VCS_DECORATED) repaintFocusRow(g);
    return 0;
}
// In the edit styles the grid passes the focus on to its newest field, opening one on the top row
// when there is none. With no rows, or when no field can be opened, it keeps the focus.
LRESULT onSetFocus(Grid& g, WPARAM wp, LPARAM lp) {
    if (!g.editStyle()) return onFocus(g, wp, lp);
    HWND f = vceNewest(g.hwnd);
    if (!f && g.d->s.rowCount > 0) {
        VcCaretCell c{g.d->v.pos, 0, 0};
        if (vceSetCaret(g.hwnd, VCP_NONE, &c) == 0) f = vceNewest(g.hwnd);
    }
    if (f) SetFocus(f);
    return 0;
}
// A field's colours: the parent's pane brush, red text once it changed.
LRESULT onCtlColorEdit(Grid& g, WPARAM wp, LPARAM lp) {
    HWND parent = GetParent(g.hwnd);
    LRESULT b = parent ? SendMessageA(parent, WM_CTLCOLORSTATIC, wp, static_cast<LPARAM>(g.hwnd.v))
                       : 0;
    HWND f = HWND(static_cast<uint32_t>(lp));
    // Done after the parent's answer, so that the red replaces the text colour the parent has set.
    if (f && SendMessageA(f, EM_GETMODIFY, 0, 0))
        SetTextColor(HDC(static_cast<uint32_t>(wp)), RGB(255, 0, 0));
    return b;
}

// A double click queued for the grid or its field.
bool doubleClickQueued(HWND grid, HWND field) {
    MSG m;
    // Only looks, so the message stays queued for whoever handles the click.
    return PeekMessageA(&m, grid, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_NOREMOVE) ||
           (IsWindow(field) &&
            PeekMessageA(&m, field, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_NOREMOVE));
}

// Waits, taking no message, until a double click is queued or the
// double-click time has passed.
void waitForDoubleClick(HWND grid, HWND field) {
    // The elapsed time is an unsigned difference, so it stays right when the tick count wraps to
    // 0. The thread is blocked meanwhile, at most for about the double-click time.
    const DWORD start = GetTickCount();
    const DWORD limit = GetDoubleClickTime();
    while (!doubleClickQueued(grid, field) && GetTickCount() - start < limit) Sleep(1);
}

// Open fields close before the style decides what the press does, so their rows and the field ids
// are settled by the time hitRow and vceSetCaret run.
LRESULT onLButtonDown(Grid& g, WPARAM, LPARAM lp) {
    g.closeEdits();
    const int y = static_cast<int16_t>(HIWORD(lp));
    const int style = g.d->s.style & 0xFF;
    switch (style) {
    case VCS_LIST:
        notify(g.hwnd, VCN_CLICK, static_cast<WPARAM>(g.hwnd.v), g.hitRow(y));
        break;
    case VCS_SELECT:
        SetFocus(g.hwnd);
        g.setCurRow(1, g.hitRow(y), 0);
        break;
    case VCS_TRACKSELECT:
        SetFocus(g.hwnd);
        SetCapture(g.hwnd);
        g_tracking = true;
        g.setCurRow(1, g.hitRow(y), 0);
        break;
    case VCS_DRAGSOURCE:
        if (GetFocus() == g.hwnd) SendMessageA(g.hwnd, WM_KILLFOCUS, 0, 0);
        // The row must become current before vcdBegin, which starts from the grid's current row
        // when no field is given.
        g.setCurRow(1, g.hitRow(y), 0);
        vcdBegin(g.hwnd, HWND(), lp);
        break;
    case VCS_MARK: {
        SetFocus(g.hwnd);
        const int32_t row = g.hitRow(y);
        if (row != -1) {
            if (g.isMarked(row))
                g.removeMark(row);
            else
                g.addMark(row);
            g.invalidateRow(row);
        }
        break;
    }
    case VCS_CARET:
    case VCS_EDIT:
    case VCS_EDIT2: {
        // Paints the rows uncovered by the closed fields before a new field opens over one of
        // them.
        UpdateWindow(g.hwnd);
        const int32_t row = g.hitRow(y);
        if (row == -1) break;
        VcCaretCell c{row, 0, 0};
        if (vceSetCaret(g.hwnd, VCP_NONE, &c) != 0) break;
        HWND f = vceFind(g.hwnd, row);
        if (!f) break;
        SetFocus(f);
        VcRowNote note{row, nullptr, g.hwnd};
        notify(g.hwnd, VCN_CARET, 0, reinterpret_cast<LPARAM>(&note));
        // The press went to the grid, but the field has to place its caret from it. The posted
        // message replays it, and waiting here first gives a second click time to be queued, so
        // that onForwardClick finds both.
        PostMessageA(g.hwnd, VCM_FORWARDCLICK, static_cast<WPARAM>(f.v), lp);
        waitForDoubleClick(g.hwnd, f);
        break;
    }
    default: break;
    }
    return 0;
}

LRESULT onMouseMove(Grid& g, WPARAM wp, LPARAM lp) {
    if (vcdMove(g.hwnd, wp, lp)) return 0;
    if ((g.d->s.style & 0xFF) == VCS_EDIT) notify(g.hwnd, VCN_HOVER, 0, lp);
    // A press in another grid may have set the flag, so this grid must hold the capture itself.
    if (!g_tracking || (g.d->s.style & 0xFF) != VCS_TRACKSELECT || GetCapture() != g.hwnd)
        return 0;
    const int32_t row = g.hitRow(static_cast<int16_t>(HIWORD(lp)));
    if (row != -1 && row != g.d->curRow) g.setCurRow(1, row, 0);
    RECT rc = g.area();
    const int y = static_cast<int16_t>(HIWORD(lp));
    MSG m;
    // While the button is held outside the grid no further moves may arrive, so the handler posts
    // the same one to itself. As hitRow gives the row just beyond, each round moves on by one. A
    // waiting mouse message stops this, so that a release is not held up.
    if ((y < 0 || y >= rc.bottom) && !PeekMessageA(&m, g.hwnd, WM_MOUSEMOVE, WM_MBUTTONUP, PM_NOREMOVE))
        PostMessageA(g.hwnd, WM_MOUSEMOVE, wp, lp);
    return 0;
}

LRESULT onLButtonUp(Grid& g, WPARAM wp, LPARAM lp) {
    if (vcdDrop(g.hwnd, wp, lp)) return 0;
    if (g_tracking && GetCapture() == g.hwnd) ReleaseCapture();
    g_tracking = false;
    return 0;
}
LRESULT onCancelMode(Grid& g, WPARAM, LPARAM) {
    SendMessageA(g.hwnd, WM_LBUTTONUP, 0, 0);
    return 0;
}
// Another window took the mouse: a drag or a tracking press ends, dropping nothing.
LRESULT onCaptureChanged(Grid& g, WPARAM, LPARAM lp) {
    // LP is the window that receives the capture; when it is this grid nothing has been lost.
    if (HWND(static_cast<uint32_t>(lp)) == g.hwnd) return 0;
    vcdForget(g.hwnd);
    g_tracking = false;
    return 0;
}

LRESULT onDblClk(Grid& g, WPARAM wp, LPARAM lp) {
    if (g.editStyle()) {
        // A double click the forwarded click did not take: the field selects the word.
        const int32_t row = g.hitRow(static_cast<int16_t>(HIWORD(lp)));
        HWND f = row != -1 ? vceFind(g.hwnd, row) : HWND();
        if (!f) return 0;
        // Places the caret at the clicked column first, so that the double click posted next
        // selects the word there.
        onForwardClick(g, static_cast<WPARAM>(f.v), lp);
        PostMessageA(f, WM_LBUTTONDBLCLK, wp, lp);
        return 0;
    }
    // Other styles report double clicks only when this flag is set. A click beside the rows is
    // reported too, with row -1 and an empty text.
    if (!(g.d->s.style & VCS_DBLCLKNOTIFY)) return 0;
    const int32_t row = g.hitRow(static_cast<int16_t>(HIWORD(lp)));
    char text[VC_MAXCHARS + 1] = "";
    if (row != -1) g.rowText(row, text);
    VcRowNote note{row, text, g.hwnd};
    notify(g.hwnd, VCN_DBLCLK, 0, reinterpret_cast<LPARAM>(&note));
    return 0;
}

LRESULT onRButtonDown(Grid& g, WPARAM wp, LPARAM lp) {
    VcRowNote note{g.hitRow(static_cast<int16_t>(HIWORD(lp))), nullptr, g.hwnd};
    notify(g.hwnd, VCN_RCLICK, (wp & MK_SHIFT) ? 1 : 0, reinterpret_cast<LPARAM>(&note));
    return 0;
}

LRESULT onKeyDown(Grid& g, WPARAM wp, LPARAM) {
    g.keyDown(static_cast<int>(wp));
    return 0;
}

LRESULT onKeyUp(Grid& g, WPARAM wp, LPARAM) {
    VcRowNote note{0, nullptr, g.hwnd};
    const int style = g.d->s.style & 0xFF;
    // Only the two list styles report the current row; for the others the note says 0.
    if (style == VCS_TRACKSELECT || style == VCS_MARK) note.row = g.d->curRow;
    if (wp == VK_RETURN)
        notify(g.hwnd, VCN_RETURN, g_shift ? 1 : 0, reinterpret_cast<LPARAM>(&note));
    else if (wp == VK_SHIFT)
        g_shift = false;
    else if (wp == VK_DELETE)
        notify(g.hwnd, VCN_DELETE, g_shift ? 1 : 0, reinterpret_cast<LPARAM>(&note));
    return 0;
}

} // namespace

// A missing value, one too long for the buffer and one that is not a positive number all lead to
// 3.
int vcWheelLines() {
    HKEY key;
    int lines = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, KEY_READ, &key) == 0) {
        char buf[7] = "";
        DWORD type = 0, size = 6;
        if (RegQueryValueExA(key, "WheelScrollLines", nullptr, &type,
                             reinterpret_cast<BYTE*>(buf), &size) == 0) {
            // Registry strings need not be stored with a terminator, so one is set here; the
            // buffer has one byte more than was offered to the query.
            buf[std::min<DWORD>(size, 6)] = 0;
            lines = atoi(buf);
        }
        RegCloseKey(key);
    }
    return lines > 0 ? lines : 3;
}

namespace {

// Chooses the window that the wheel scrolls from the kind of the active MDI window, looking for
// the control among the grid's siblings. Where that control is missing, the grid itself scrolls.
HWND wheelTarget(HWND grid) {
    HWND parent = GetParent(grid);
    if (!parent) return grid;
    auto item = [&](int id) {
        HWND h = GetDlgItem(parent, id);
        return h ? h : grid;
    };
    const int kind = vcActiveKind();
    switch (kind) {
    case 1:
    case 2: return item(113);
    // Here the focus decides: with control 160 focused the target is 161, with 162 it is 163, and
    // otherwise the grid.
    case 6: {
        HWND focus = GetFocus();
        if (focus && focus == GetDlgItem(parent, 160)) return item(161);
        if (focus && focus == GetDlgItem(parent, 162)) return item(163);
        return grid;
    }
    case 7: return item(110);
    case 8:
    case 9:
    case 10: return item(203);
    default:
        // For kinds not listed, 203 is taken only if 201 exists beside it.
        return GetDlgItem(parent, 201) && GetDlgItem(parent, 203) ? item(203) : grid;
    }
}

// A wheel message scrolls by the user's number of lines in single steps. Only the sign of the turn
// counts, not its size.
LRESULT onMouseWheel(Grid& g, WPARAM wp, LPARAM) {
    const auto delta = static_cast<int16_t>(HIWORD(wp));
    HWND target = wheelTarget(g.hwnd);
    const int n = vcWheelLines();
    for (int i = 0; i < n; ++i)
        SendMessageA(target, WM_VSCROLL, delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    return 0;
}

LRESULT onSetCursor(Grid& g, WPARAM, LPARAM) {
    const int style = g.d->s.style & 0xFF;
    SetCursor(LoadCursorA(nullptr, style == VCS_EDIT || style == VCS_EDIT2 ? IDC_IBEAM : IDC_ARROW));
    // Nonzero tells Windows that the cursor is set, so it is not replaced by default handling.
    return 1;
}

struct Entry {
    UINT msg;
    Handler fn;
};
// Searched from the top for each message, and the first match is used. A message not listed here
// goes to DefWindowProcA, so a new handler takes effect only through an entry.
const Entry kHandlers[] = {
    {VCM_GETSETTINGS, onGetSettings},
    {VCM_INIT, onInit},
    {VCM_GETFRAME, onGetFrame},
    {VCM_SETFRAME, onSetFrame},
    {VCM_GETCHARSIZE, onGetCharSize},
    {VCM_GETFONT, onGetFont},
    {VCM_SETFONT, onSetFont},
    {VCM_GETLINEHEIGHT, onGetLineHeight},
    {VCM_SETLINEHEIGHT, onSetLineHeight},
    {VCM_SETCALLBACK, onSetCallback},
    {VCM_SETEDITCALLBACK, onSetEditCallback},
    {VCM_GETSTYLE, onGetStyle},
    {VCM_SETSTYLE, onSetStyle},
    {VCM_REDRAWALL, onRedrawAll},
    {VCM_REDRAWROWS, onRedrawRows},
    {VCM_GETROWS, onGetRows},
    {VCM_SETROWS, onSetRows},
    {VCM_GETCOLS, onGetCols},
    {VCM_SETCOLS, onSetCols},
    {VCM_GETHPOS, onGetHPos},
    {VCM_HSCROLLTO, onHScrollTo},
    {VCM_GETTOPROW, onGetTopRow},
    {VCM_VSCROLLTO, onVScrollTo},
    {VCM_GETBOTTOMROW, onGetBottomRow},
    {VCM_GETROWTEXT, onGetRowText},
    {VCM_ENDEDIT, onEndEdit},
    {VCM_REOPENEDIT, onReopenEdit},
    {VCM_CANSCROLL, onCanScroll},
    {VCM_COMMITEDIT, onCommitEdit},
    {VCM_GETCARET, onGetCaret},
    {VCM_GETSELTEXT, onGetSelText},
    {VCM_SETCARET, onSetCaret},
    {VCM_SETROWSKEEP, onSetRowsKeep},
    {VCM_GETCURROW, onGetCurRow},
    {VCM_SETCURROW, onSetCurRow},
    {VCM_GETMARKCOUNT, onGetMarkCount},
    {VCM_GETMARKS, onGetMarks},
    {VCM_ADDMARK, onAddMark},
    {VCM_REMOVEMARK, onRemoveMark},
    {VCM_SEARCH, onSearch},
    {VCM_SELECTRANGE, onSelectRange},
    {VCM_SETUSERLONG, onSetUserLong},
    {VCM_GETUSERLONG, onGetUserLong},
    {VCM_GETCALLBACK, onGetCallback},
    {VCM_SHOWROW, onShowRow},
    {VCM_FORWARDCLICK, onForwardClick},
    {VCM_GETPAGEROWS, onGetPageRows},
    {VCM_PREPARETEXT, onPrepareText},
    {VCM_GETCARETROW, onGetCaretRow},
    {VCM_GETFIRSTROW, onGetFirstRow},
    {VCM_GETROWCOUNT, onGetRowCount},
    {VCM_GETCARETROWEX, onGetCaretRowEx},
    {WM_GETTEXT, onGetText},
    {WM_GETTEXTLENGTH, onGetTextLength},
    {WM_GETDLGCODE, onGetDlgCode},
    {WM_ERASEBKGND, onEraseBkgnd},
    {WM_PAINT, onPaint},
    {WM_SIZE, onSize},
    {WM_VSCROLL, onVScroll},
    {WM_HSCROLL, onHScroll},
    {WM_SETFOCUS, onSetFocus},
    {WM_CTLCOLOREDIT, onCtlColorEdit},
    {WM_KILLFOCUS, onFocus},
    {WM_LBUTTONDOWN, onLButtonDown},
    {WM_LBUTTONUP, onLButtonUp},
    {WM_MOUSEMOVE, onMouseMove},
    {WM_CANCELMODE, onCancelMode},
    {WM_CAPTURECHANGED, onCaptureChanged},
    {WM_LBUTTONDBLCLK, onDblClk},
    {WM_RBUTTONDOWN, onRButtonDown},
    {WM_KEYDOWN, onKeyDown},
    {WM_KEYUP, onKeyUp},
    {WM_MOUSEWHEEL, onMouseWheel},
    {WM_SETCURSOR, onSetCursor},
};

HLOCAL allocData(HWND hwnd) {
    // LHND gives a movable, zeroed block: it must be locked for access, and all fields start at 0.
    HLOCAL h = LocalAlloc(LHND, sizeof(VcData));
    if (h) SetWindowLongA(hwnd, g_userBytes, static_cast<LONG>(h.v));
    return h;
}

// The marks are freed first, as their handle is stored in the block. Locks still held, for example
// by a message during which the window is destroyed, are then released, because a locked block
// cannot be freed properly. Clearing the stored handle makes later messages see a window without
// data.
void freeData(HWND hwnd) {
    HLOCAL h = dataHandle(hwnd);
    if (!h) return;
    if (auto* d = static_cast<VcData*>(LocalLock(h))) {
        if (d->marks) GlobalFree(d->marks);
        LocalUnlock(h);
    }
    while (LocalFlags(h) & LMEM_LOCKCOUNT) LocalUnlock(h);
    LocalFree(h);
    SetWindowLongA(hwnd, g_userBytes, 0);
}

LRESULT CALLBACK viewcharProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        SetWindowLongA(hwnd, GWL_STYLE, GetWindowLongA(hwnd, GWL_STYLE) | WS_CLIPCHILDREN);
        // Returning -1 makes the creation of the window fail.
        if (!dataHandle(hwnd) && !allocData(hwnd)) return -1;
        auto* d = static_cast<VcData*>(LocalLock(dataHandle(hwnd)));
        d->curRow = -1;
        d->nextEditId = 1;
        // The zeroed block would leave scales of 0, and layout divides by them.
        d->v.scale = d->h.scale = 1;
        LocalUnlock(dataHandle(hwnd));
        return 0;
    }
    if (msg == WM_DESTROY) {
        // A running drag may refer to this grid, so it ends before the data goes.
        vcdForget(hwnd);
        freeData(hwnd);
        return 0;
    }
    // A grid that has lost or never got its block receives a new one here, which onInit then
    // fills.
    if (msg == VCM_INIT && !dataHandle(hwnd) && !allocData(hwnd)) return 0;
    for (const Entry& e : kHandlers) {
        if (e.msg != msg) continue;
        HLOCAL h = dataHandle(hwnd);
        auto* d = h ? static_cast<VcData*>(LocalLock(h)) : nullptr;
        // Without a block the handlers have nothing to work on. Painting and erasing still go to
        // the default procedure, so that the window is validated.
        if (!d) return msg == WM_PAINT || msg == WM_ERASEBKGND ? DefWindowProcA(hwnd, msg, wp, lp)
                                                               : 0;
        Grid g{hwnd, d};
        LRESULT r = e.fn(g, wp, lp);
        // The handler may have destroyed the window, in which case freeData has already released
        // the locks and the block; the lock count is therefore checked before unlocking.
        if (LocalFlags(h) & LMEM_LOCKCOUNT) LocalUnlock(h);
        // Key messages also get their default handling, but the handler's result is the one
        // returned.
        if (msg == WM_KEYDOWN || msg == WM_KEYUP) return DefWindowProcA(hwnd, msg, wp, lp), r;
        return r;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

} // namespace

// Rows or columns for one step of a scroll bar, chosen so that the steps fit into 16 bits: up to
// 65535 they map one to one, 0xFFFFFF / 256 gives 65535, and the largest int32_t at 0x10000 gives
// 32767. The result is at least 1, as it is used as a divisor.
int vcScaleFor(int32_t count) {
    if (count < 0x10000) return 1;
    if (count <= 0xFFFFFF) return 256;
    return 0x10000;
}

void vcSetActiveKindQuery(int (*query)()) { g_activeKind = query; }

int vcActiveKind() { return g_activeKind ? g_activeKind() : 0; }

HINSTANCE vcInstance() { return g_inst; }

int vcInsertState() {
    return vcActiveKind() == 3 || (GetKeyState(VK_INSERT) & 1) ? 0 : 1;
}

int vcRegisterClasses(HINSTANCE inst, int flag, int userBytes) {
    if (flag) return 0;
    static bool s_done = false; // the classes live as long as the process
    if (s_done) return 0;
    g_userBytes = userBytes;
    g_inst = inst;
    WNDCLASSA wc{};
    // CS_DBLCLKS is needed for the grid to receive double clicks at all.
    wc.style = CS_DBLCLKS | CS_HREDRAW;
    wc.lpfnWndProc = viewcharProc;
    // The user's bytes plus 4 for the handle that g_userBytes points to.
    wc.cbWndExtra = userBytes + 4;
    wc.hInstance = inst;
    wc.lpszClassName = "viewchar";
    if (!RegisterClassA(&wc) || !vcRegisterSmallClasses(inst)) return -1;
    // Set only after both registrations have worked, so a failed call does not count as done.
    s_done = true;
    return 0;
}

// The settings are the first member of VcData, so functions in this file cast the pointer to the
// whole block. A non-null result must be matched by vcUnlockData; null means that there is no
// window or no data.
VcSettings* vcLockData(HWND grid) {
    HLOCAL h = IsWindow(grid) ? dataHandle(grid) : HLOCAL();
    return h ? static_cast<VcSettings*>(LocalLock(h)) : nullptr;
}

void vcUnlockData(HWND grid) {
    HLOCAL h = IsWindow(grid) ? dataHandle(grid) : HLOCAL();
    if (h) LocalUnlock(h);
}

namespace {
// One field of the data block; 0 for a window without one.
int32_t dataField(HWND grid, int32_t VcData::*field) {
    auto* d = reinterpret_cast<VcData*>(vcLockData(grid));
    if (!d) return 0;
    const int32_t n = d->*field;
    vcUnlockData(grid);
    return n;
}
} // namespace

int vcGetFitRows(HWND grid) { return dataField(grid, &VcData::fitRows); }

int vcGetPageRows(HWND grid) { return dataField(grid, &VcData::pageRowsM1); }

int vcGetCaretCell(HWND grid) {
    // Starts as zeros, so a grid without a field gives row 0, unlike VCM_GETCARETROW, which gives
    // -1.
    VcCaretCell c{};
    SendMessageA(grid, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
    return c.row;
}

int vcBeginEdit(HWND grid, unsigned flags, VcCaretCell* cell) {
    return static_cast<int>(
        SendMessageA(grid, VCM_SETCARET, flags & 0xFFFF, reinterpret_cast<LPARAM>(cell)));
}


void vcDrawPaddedText(HDC dc, const RECT* rect, const char* text, int width) {
    // Limited to the local buffer. Text shorter than WIDTH is filled with blanks and longer text
    // is cut; null text gives only blanks. The line is centred between the rectangle's top and
    // bottom.
    width = std::clamp(width, 0, VC_MAXCHARS);
    char out[VC_MAXCHARS + 1];
    buildRow(text ? text : "", VC_MAXCHARS, width, out);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int yOff = std::max<int>(0, (rect->bottom - rect->top - tm.tmHeight) / 2);
    TextOutA(dc, rect->left, rect->top + yOff, out, width);
}

HWND vcGetScrollWnd(HWND grid, bool vertical) {
    auto* d = reinterpret_cast<VcData*>(vcLockData(grid));
    if (!d) return HWND();
    // Null until layout has first needed this bar; a bar that was hidden later keeps its window.
    HWND w = vertical ? d->vWnd : d->hWnd;
    vcUnlockData(grid);
    return w;
}

namespace {
void hscrollTo(HWND grid, int32_t pos) {
    VcScrollReq req{-1, pos, grid};
    SendMessageA(grid, VCM_HSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
}
} // namespace

void vcShowCaretColumn(HWND grid, int col, bool atStart) {
    auto* d = reinterpret_cast<VcData*>(vcLockData(grid));
    if (!d) return;
    // SPAN is the number of possible left columns, and R the columns of text for each of them.
    // With 256 columns and 80 on a page, the limits 0 to 176 give a span of 177 and R = 1.
    const int span = d->h.max - d->h.min + 1;
    const int r = span > 0 ? d->s.colCount / span : 0;
    const int first = d->h.pos, page = d->pageColsM1;
    // The values are copied and the lock is released before the scroll message, which changes the
    // block.
    vcUnlockData(grid);
    if (r <= 0) return;
    if (col >= r * first + 1 && col <= r * first + page) return;
    const int at = col / r;
    // With R = 1, first column 0 and page 79, column 100 becomes the left column for ATSTART;
    // otherwise the grid scrolls to 100 - 79 = 21, which puts it at the right edge.
    hscrollTo(grid, atStart || at <= page ? at : at - page);
}

void vcScrollForCaret(HWND grid, int target) {
    auto* d = reinterpret_cast<VcData*>(vcLockData(grid));
    if (!d) return;
    const VcScrollState h = d->h;
    const int last = h.pos + d->pageColsM1;
    vcUnlockData(grid);
    // Moving left keeps one column visible before the caret: at left column 20, target 20 scrolls
    // to 19. Moving right scrolls by the excess only: with 20 to 99 shown, target 105 gives 26.
    // Both stay within the scroll limits.
    if (target <= h.pos && h.pos > h.min)
        hscrollTo(grid, std::max(h.min, target - 1));
    else if (target > last && h.pos < h.max)
        hscrollTo(grid, std::min(h.max, h.pos + (target - last)));
}

int vcCaretRowWindow(HWND grid, int32_t target, int action, int32_t* caret) {
    auto* d = reinterpret_cast<VcData*>(vcLockData(grid));
    if (!d) return -1;
    VcRowWindow rw{};
    rw.curTop = d->v.pos;
    // The same result as Grid::bottomRow, worked out here because this function has no Grid.
    rw.curBottom = d->s.rowCount <= 0
                       ? d->v.pos - 1
                       : std::max(std::min(d->v.pos + d->pageRowsM1,
                                           d->s.firstRow + d->s.rowCount - 1),
                                  int32_t(d->s.firstRow));
    rw.visible = rw.curBottom - rw.curTop + 1;
    // Moving up asks for the target as the top row, moving down as the bottom row: with 10 to 19
    // shown and the caret on 19, target 20 asks for top 11.
    rw.reqTop = target < *caret ? target : target - (rw.curBottom - rw.curTop);
    rw.reqBottom = rw.reqTop + rw.curBottom - rw.curTop;
    rw.range = VcRange{d->s.firstRow, d->s.rowCount};
    rw.caretRow = *caret;
    rw.grid = grid;
    rw.action = action;
    rw.origin = VCO_CARET;
    // Unlike a scroll, a caret move goes on when the parent does not answer; the range and the
    // caret row then keep the values given here.
    rw.result = 0;
    // Unlocked before the parent is called, as it may send messages that change the grid's data.
    vcUnlockData(grid);
    if (HWND parent = GetParent(grid))
        SendMessageA(parent, VCN_ROWWINDOW, 2, reinterpret_cast<LPARAM>(&rw));
    if (rw.result != 0) return rw.result == -2 ? -2 : -1;
    // The parent's numbering: its range, the caret row in it.
    VcRange now{0, 0};
    SendMessageA(grid, VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&now));
    // Set only when the range differs, because VCM_SETROWSKEEP lays out the grid again and
    // repaints it completely.
    if (now.first != rw.range.first || now.count != rw.range.count)
        SendMessageA(grid, VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&rw.range));
    *caret = rw.caretRow;
    return 0;
}
