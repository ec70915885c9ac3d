// The grid's edit fields: an "edit" child laid over one row, subclassed here
// for the caret keys, the edit callback, the column marks and the commits.
#include "vcgrid.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A field counts as one of the grid's own as long as this property is set. The lookups by id test
// it, and freeState removes it before the memory goes.
const char kProp[] = "VCEDIT";
// The edit class's own window procedure, taken from the first field that is subclassed and shared
// by the later ones. fieldProc passes on to it whatever it doesn't finish itself.
WNDPROC g_editClass = nullptr;
HWND g_lastField;
// Follows Shift through the key messages that reach a field: set on key down, cleared on key up.
// The fields of every grid share it.
bool g_fieldShift = false;

// The grid's data block while a call lasts.
struct Locked {
    // Holds the lock until the end of the scope. The member d is null when the grid has no data
    // block, so test it before use. Copying is disabled because a second destructor would unlock
    // twice.
    HWND grid;
    VcData* d;
    explicit Locked(HWND g) : grid(g), d(reinterpret_cast<VcData*>(vcLockData(g))) {}
    ~Locked() {
        if (d) vcUnlockData(grid);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    // Needs a non-null d. The result is at least 1, so callers can divide a pixel position by it.
    int charW() const {
        const TEXTMETRICA tm = vcMetrics(d);
        return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
    }
};

// The parent's handler runs to its end before this returns and may change rows or close fields, so
// a caller has to read the row range again afterwards. A grid without a parent answers 0.
LRESULT notify(HWND grid, UINT msg, WPARAM wp, LPARAM lp) {
    HWND parent = GetParent(grid);
    return parent ? SendMessageA(parent, msg, wp, lp) : 0;
}

// Handles are 4 bytes wide, so the pointer-sized property value is narrowed on the way out. The
// result is null for a window without state.
HLOCAL stateHandle(HWND field) { return HLOCAL(static_cast<uint32_t>(
    reinterpret_cast<uintptr_t>(GetPropA(field, kProp)))); }

// The field's state, locked for one call.
struct State {
    // The block is movable memory, so the pointer s holds just while this object lives. Keep the
    // scope short around anything that may close the field, because closing frees the block.
    HLOCAL h;
    VcEditState* s;
    explicit State(HWND field)
        : h(stateHandle(field)), s(h ? static_cast<VcEditState*>(LocalLock(h)) : nullptr) {}
    ~State() {
        if (s) LocalUnlock(h);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

// Returns at most VC_MAXCHARS characters; the rest of a longer text is cut off.
std::string fieldText(HWND field) {
    char buf[VC_MAXCHARS + 1] = "";
    GetWindowTextA(field, buf, sizeof buf);
    return buf;
}

void getSel(HWND field, int* start, int* end) {
    DWORD s = 0, e = 0;
    SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    *start = static_cast<int>(s);
    *end = static_cast<int>(e);
}

void setText(HWND field, const char* text) {
    SetWindowTextA(field, text);
    // Text loaded by the program must not count as typed: vceCommit reports a field only while its
    // modify flag is set.
    SendMessageA(field, EM_SETMODIFY, 0, 0);
}

// Code 3: the row's text, cut at the first line end.
void loadText(HWND grid, VcData* d, HWND field, int32_t row) {
    char buf[VC_MAXCHARS + 1];
    VcRowRequest req{};
    vcCallLine(grid, d, req, row, buf, VC_ROWTEXT);
    buf[strcspn(buf, "\r\n")] = 0;
    setText(field, buf);
}

// Code 4: the colours and the text again, cut at the column count.
void loadColours(HWND grid, VcData* d, HWND field, VcEditState* st) {
    HDC dc = GetDC(field);
    HWND parent = GetParent(grid);
    // The parent may set its colours in the DC while it handles this message. They are read back
    // below and become the defaults that the line callback can replace.
    if (parent)
        SendMessageA(parent, WM_CTLCOLORSTATIC, static_cast<WPARAM>(dc.v),
                     static_cast<LPARAM>(grid.v));
    VcRowRequest req{};
    req.dc = dc;
    req.colours.text = GetTextColor(dc);
    req.colours.back = GetBkColor(dc);
    req.colours.runCount = 0;
    char buf[VC_MAXCHARS + 1];
    vcCallLine(grid, d, req, st->row, buf, VC_EDITROW);
    ReleaseDC(field, dc);
    // Without a callback buf is empty, so the function returns before it would wipe the field's
    // text. The colours in st stay as they were.
    if (!d->s.lineCallback) {
        st->runCount = 0;
        return;
    }
    // The clamp keeps the index inside buf even for a negative or oversized column count. A count
    // of 0 leaves an empty text.
    buf[std::clamp(int(d->s.colCount), 0, VC_MAXCHARS)] = 0;
    buf[strcspn(buf, "\r\n")] = 0;
    st->text = req.colours.text;
    st->back = req.colours.back;
    // The count comes from the callback, so it is capped at VC_MAXRUNS before it sizes the copy.
    st->runCount = std::min<uint32_t>(uint32_t(req.colours.runCount), VC_MAXRUNS);
    memcpy(st->runs, req.colours.runs, sizeof(VcRun) * st->runCount);
    int s, e;
    // Replacing the text resets the selection, so it is read before and put back after.
    getSel(field, &s, &e);
    setText(field, buf);
    SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(s), e);
}

bool isEditStyle(uint32_t style) {
    const uint32_t low = style & 0xFF;
    return low == VCS_CARET || low == VCS_EDIT || low == VCS_EDIT2;
}

// Moves the caret N places right, inside the text.
void pressRight(HWND field, int n) {
    // Also collapses the selection: with n at 0 the caret ends up at the selection's end. A move
    // past the text stops at its length.
    int s, e;
    getSel(field, &s, &e);
    const int len = static_cast<int>(fieldText(field).size());
    const int at = std::min(e + n, len);
    SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(at), at);
}

int rightsFor(int result) {
    // Masking drops VCE_COMMIT and the higher bits. The three codes 17, 18 and 19 contain the
    // VCE_OVERWRITE bit 0x10, so a callback that asks for a caret move also asks for overwriting.
    const int low = result & 0xFF;
    return low == VCE_RIGHT1 || low == VCE_RIGHT1B ? 1 : low == VCE_RIGHT2 ? 2 : 0;
}

// The match is exact apart from VCE_COMMIT: 0x8000 and 0x8100 refuse, but 0x8010 does not. Callers
// must therefore test this before they add VCE_OVERWRITE.
bool refused(int result) { return (result & ~VCE_COMMIT) == VCE_REFUSE; }

// Asks the grid's edit callback about KEY; every key passes without one.
int askCallback(HWND grid, HWND field, int32_t row, uint16_t* key) {
    Locked g(grid);
    // A result of 0 means the key passes, with no overwrite and no extra caret move.
    if (!g.d || !g.d->s.editCallback) return 0;
    VcEditCallback cb = g.d->s.editCallback;
    const uint16_t param = g.d->s.editParam;
    // The callback sees a copy of the text, and changes to it don't reach the field. Through key,
    // however, it can replace the character that WM_CHAR goes on to insert.
    char text[VC_MAXCHARS + 1] = "";
    GetWindowTextA(field, text, sizeof text);
    int s, e;
    getSel(field, &s, &e);
    VcEditKey k{row, static_cast<uint16_t>(e), param, text, field};
    return cb(grid, key, &k);
}

// Marks the runs of a non-black text colour and the typed column.
void markTyped(HWND field, VcEditState* st) {
    // Once marks are valid, paintField draws by them and ignores the runs. The first typed key
    // therefore carries the coloured runs over: a run at 3 with length 4 marks columns 3 to 6.
    if (!st->marksValid) {
        for (uint32_t i = 0; i < st->runCount; ++i) {
            const VcRun& r = st->runs[i];
            if (r.text == RGB(0, 0, 0) || r.length <= 0 || r.start < 0) continue;
            // The sum is done in 64 bits so that a huge length can't overflow, then limited to the
            // number of columns.
            const int64_t stop = std::min<int64_t>(int64_t(r.start) + r.length, VC_MAXCHARS);
            for (int64_t c = r.start; c < stop; ++c) st->marks[c] = 1;
        }
    }
    int s, e;
    getSel(field, &s, &e);
    // A caret at or past the last column marks nothing.
    if (s >= 0 && s < VC_MAXCHARS) st->marks[s] = 1;
    st->changed = 2;
    st->marksValid = 1;
}

int modeOf(HWND field) {
    State st(field);
    // The 0 for a field without state is not an editable mode, so such a field takes no typing.
    return st.s ? st.s->mode : 0;
}

bool editable(int mode) { return mode == VCS_EDIT || mode == VCS_EDIT2; }

void sendCaret(HWND grid, int32_t row) {
    VcRowNote note{row, nullptr, grid};
    notify(grid, VCN_CARET, 0, reinterpret_cast<LPARAM>(&note));
}

// The rows run from first up to, but not including, end. Without a data block the three results
// are 0.
void rangeOf(HWND grid, int32_t* first, int32_t* end, int32_t* pageM1) {
    Locked g(grid);
    *first = g.d ? g.d->s.firstRow : 0;
    *end = g.d ? g.d->s.firstRow + g.d->s.rowCount : 0;
    *pageM1 = g.d ? g.d->pageRowsM1 : 0;
}

// Closes the others, opens ROW's field with the caret at SEL, makes the
// caret column visible (AT_START: scrolled to it) and reports it.
void caretMove(HWND grid, int32_t row, int sel, int placement, bool atStart = false) {
    // A sel of 0xFFFF stands for the end of the row, whose length isn't known until the field is
    // open. It is replaced by the real length below.
    VcCaretCell c{row, static_cast<uint16_t>(sel), static_cast<uint16_t>(sel)};
    // The 0x8000 bit makes vceSetCaret close the fields of other rows. When the key came from one
    // of those, that window is destroyed by the time this returns. On failure the focus stays and
    // nothing is reported.
    if (vceSetCaret(grid, WPARAM(placement | 0x8000), &c) != 0) return;
    HWND f = vceFind(grid, row);
    if (f) {
        const int len = static_cast<int>(fieldText(f).size());
        if (sel == 0xFFFF) SendMessageA(f, EM_SETSEL, static_cast<WPARAM>(len), len);
        vcShowCaretColumn(grid, std::min(sel, len), atStart);
        SetFocus(f);
    }
    sendCaret(grid, row);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The start of the blank-separated word before (after) column AT.
int wordStart(const std::string& t, int at, bool forward) {
    // In "ab  cd", going forward from 0 skips the word and then the blanks and gives 4. Going back
    // from 4 skips the blanks first and gives 0.
    const int n = static_cast<int>(t.size());
    if (forward) {
        while (at < n && !blank(t[at])) ++at;
        while (at < n && blank(t[at])) ++at;
        return at;
    }
    while (at > 0 && blank(t[at - 1])) --at;
    while (at > 0 && !blank(t[at - 1])) --at;
    return at;
}

bool shownRow(HWND grid, int64_t row) {
    return row >= SendMessageA(grid, VCM_GETTOPROW, 0, 0) &&
           row <= SendMessageA(grid, VCM_GETBOTTOMROW, 0, 0);
}

void hscrollHome(HWND grid) {
    VcScrollReq req{-1, 0, grid};
    SendMessageA(grid, VCM_HSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
}

// The caret keys and the special keys; true when handled.
bool fieldKey(HWND field, int vk) {
    // True tells fieldProc to stop at once, which matters because caretMove may have destroyed
    // this field. False hands the key to the edit class. After a caretMove to another row nothing
    // here may touch field.
    HWND grid = GetParent(field);
    const int32_t row = vceRow(field);
    int s, e;
    getSel(field, &s, &e);
    const int len = static_cast<int>(fieldText(field).size());
    int32_t first, end, pageM1;
    rangeOf(grid, &first, &end, &pageM1);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // A page is never longer than the distance from the first row to the last: with rows 100 to
    // 104 and pageM1 at 20, p is 4.
    const int32_t p = std::min(pageM1, end - 1 - first);
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: {
        if ((vk == VK_HOME || vk == VK_END) && !ctrl) {
            // With Shift held and text left to select in that direction, the edit class extends
            // the selection itself.
            if (g_fieldShift && (vk == VK_HOME ? s > 0 : e < len)) return false;
            caretMove(grid, row, vk == VK_HOME ? 0 : 0xFFFF, vk == VK_HOME ? 0 : 2);
            return true;
        }
        // Counted in 64 bits, so a step from a row near the integer limits can't wrap before it is
        // clamped.
        int64_t target = vk == VK_UP     ? int64_t(row) - 1
                         : vk == VK_DOWN ? int64_t(row) + 1
                         : vk == VK_PRIOR ? int64_t(row) - p
                         : vk == VK_NEXT  ? int64_t(row) + p
                         : vk == VK_HOME  ? first
                                          : int64_t(end) - 1;
        const int64_t clamped = std::clamp<int64_t>(target, first, std::max(first, end - 1));
        if (clamped != row && !shownRow(grid, clamped)) {
            // Outside the shown rows: the parent may move its row window first.
            int32_t caret = row;
            const int action = vk == VK_UP     ? VCA_LINEUP
                               : vk == VK_DOWN ? VCA_LINEDOWN
                               : vk == VK_PRIOR ? VCA_PAGEUP
                               : vk == VK_NEXT  ? VCA_PAGEDOWN
                               : vk == VK_HOME  ? VCA_TOP
                                                : VCA_BOTTOM;
            const int r = vcCaretRowWindow(grid, static_cast<int32_t>(clamped), action, &caret);
            // The edit class gets the key in this case. A result other than -2 and 0 falls through
            // to the ordinary move below.
            if (r == -2) return false;
            if (r == 0) {
                // The row range may have changed, so it is read again and the same distance is
                // counted from the caret row handed back. Moving from 10 to 30 with caret returned
                // as 4 goes to 24.
                rangeOf(grid, &first, &end, &pageM1);
                const int64_t to = std::clamp<int64_t>(int64_t(caret) + (clamped - row), first,
                                                       std::max(first, end - 1));
                const int sel = vk == VK_HOME ? 0 : vk == VK_END ? VC_MAXCHARS : s;
                caretMove(grid, static_cast<int32_t>(to), sel, clamped < row ? 0 : 2);
                if (vk == VK_HOME || vk == VK_END) hscrollHome(grid);
                return true;
            }
        }
        bool offered = false;
        if (target < first) {
            auto r = static_cast<int32_t>(target);
            // The parent can put rows before the first one and write the wanted row into r. The
            // range and the target are then taken afresh.
            notify(grid, VCN_BEFOREFIRST, vk == VK_UP ? 0 : 2, reinterpret_cast<LPARAM>(&r));
            offered = true;
            rangeOf(grid, &first, &end, &pageM1);
            target = r;
        }
        target = std::clamp<int64_t>(target, first, std::max(first, end - 1));
        // Once the parent has been asked, the move goes on even to the same number, since that
        // number may now stand for a different row.
        if (target == row && !offered) return true;
        const bool up = target < row || vk == VK_HOME;
        const int sel = vk == VK_HOME ? 0 : vk == VK_END ? 0xFFFF : s;
        caretMove(grid, static_cast<int32_t>(target), sel, up ? 0 : 2,
                  vk != VK_HOME && vk != VK_END);
        if (vk == VK_HOME || vk == VK_END) hscrollHome(grid);
        return true;
    }
    case VK_LEFT:
        if (s != 0 || e != 0) {
            // The edit class moves the caret itself after the false below; here the grid just
            // scrolls so that the column it will reach is visible.
            vcScrollForCaret(grid, ctrl ? wordStart(fieldText(field), e, false) : e - 1);
            return false;
        }
        // At column 0 the caret goes to the end of the previous row. On the first row the parent
        // is asked for an earlier one, and the key is dropped when the range still doesn't start
        // before this row.
        if (row <= first) {
            int32_t r = row - 1;
            notify(grid, VCN_BEFOREFIRST, 0, reinterpret_cast<LPARAM>(&r));
            rangeOf(grid, &first, &end, &pageM1);
            if (row - 1 < first) return true;
        }
        caretMove(grid, row - 1, 0xFFFF, 0);
        return true;
    case VK_RIGHT:
        // With a selection, or before the end of the text, the edit class does the move. At the
        // end, the caret goes to column 0 of the next row, if there is one.
        if (s != len || e != len) {
            vcScrollForCaret(grid, ctrl ? wordStart(fieldText(field), e, true) : e + 1);
            return false;
        }
        if (row + 1 >= end) return true;
        caretMove(grid, row + 1, 0, 2);
        hscrollHome(grid);
        return true;
    case VK_RETURN: {
        // The parent gets either the commit of changed text or the plain Return notice, not both.
        if (!vceCommit(field, 1)) {
            VcRowNote note{row, nullptr, grid};
            notify(grid, VCN_RETURN, g_fieldShift ? 1 : 0, reinterpret_cast<LPARAM>(&note));
        }
        return true;
    }
    case VK_SHIFT:
        g_fieldShift = true;
        return true;
    case VK_INSERT:
        notify(grid, VCN_INSERT, static_cast<WPARAM>(vcInsertState()), 0);
        return true;
    case VK_ESCAPE: {
        VcRowNote note{row, nullptr, grid};
        notify(grid, VCN_ESCAPE, 0, reinterpret_cast<LPARAM>(&note));
        return true;
    }
    default: return false;
    }
}

// Selects the word (letters, digits, underscore) around the selection.
void selectWord(HWND field) {
    const std::string t = fieldText(field);
    int s, e;
    getSel(field, &s, &e);
    // The cast is needed because isalnum is undefined for negative values, which characters above
    // 127 have where char is signed.
    auto word = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (s > 0 && s - 1 < static_cast<int>(t.size()) && word(t[s - 1])) --s;
    while (e < static_cast<int>(t.size()) && e < 295 && word(t[e])) ++e;
    SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(s), e);
}

// The selection in the highlight colours, or the caret while focused.
void paintSelection(HWND field, HDC dc, const std::string& t, int cw, int height) {
    int s, e;
    getSel(field, &s, &e);
    const int n = static_cast<int>(t.size());
    if (s != e) {
        // The text passed in may be shorter than the field's, cut at the column count or at the
        // visible width, so both ends are clamped before t is read.
        const int from = std::clamp(std::min(s, e), 0, n), to = std::clamp(std::max(s, e), 0, n);
        if (to <= from) return;
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutA(dc, from * cw, 0, t.data() + from, to - from);
        return;
    }
    // The caret is drawn here as a black bar one pixel wide, placed by the grid's cell width.
    if (GetFocus() != field) return;
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
    RECT caret{e * cw, 0, e * cw + 1, height};
    FillRect(dc, &caret, b);
    DeleteObject(b);
}

// Paints the field into DC: marked characters red, the others in the row's colours.
void paintField(HWND field, HDC dc) {
    HWND grid = GetParent(field);
    Locked g(grid);
    State st(field);
    if (!g.d || !st.s) return;
    if (g.d->s.font) SelectObject(dc, g.d->s.font);
    std::string t = fieldText(field);
    // This limit also keeps the copy into out, further down, within its size.
    t.resize(std::min<size_t>(t.size(), static_cast<size_t>(std::clamp(int(g.d->s.colCount), 0,
                                                                         VC_MAXCHARS))));
    const int cw = g.charW();
    RECT rc;
    GetClientRect(field, &rc);
    // One column more than fits, for a cell cut by the right edge: a width of 805 with cells of 8
    // gives 101.
    const int visible = std::min<int>(rc.right / cw + 1, VC_MAXCHARS);
    // WM_ERASEBKGND erases nothing, so the background has to come from the text cells themselves.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, st.s->back);
    auto span = [&](int from, int to, COLORREF colour) {
        if (to <= from) return;
        SetTextColor(dc, colour);
        TextOutA(dc, from * cw, 0, t.data() + from, to - from);
    };
    if (st.s->marksValid) {
        const int n = static_cast<int>(t.size());
        int at = 0;
        while (at < n) {
            int stop = at;
            // Neighbours with the same mark are drawn in one call; a non-zero mark gives red.
            const uint8_t m = st.s->marks[at];
            while (stop < n && st.s->marks[stop] == m) ++stop;
            span(at, stop, m ? RGB(255, 0, 0) : st.s->text);
            at = stop;
        }
        paintSelection(field, dc, t, cw, rc.bottom);
        return;
    }
    char out[VC_MAXCHARS + 1];
    // Padding with blanks makes the row's background reach across the field, and lets a coloured
    // run lie beyond the end of the text.
    memset(out, ' ', sizeof out);
    memcpy(out, t.data(), t.size());
    out[visible] = 0;
    t.assign(out, static_cast<size_t>(visible));
    int at = 0;
    for (uint32_t i = 0; i < st.s->runCount; ++i) {
        const VcRun& r = st.s->runs[i];
        // Runs are expected in ascending order. One that starts before the point already painted
        // is skipped whole: after a run at 2 with length 5, a run at 4 is not drawn.
        if (r.length <= 0 || r.start < at || r.start >= visible) continue;
        span(at, r.start, st.s->text);
        SetBkColor(dc, r.back == CLR_INVALID ? st.s->back : r.back);
        const int stop = static_cast<int>(std::min<int64_t>(int64_t(r.start) + r.length, visible));
        span(r.start, stop, r.text);
        SetBkColor(dc, st.s->back);
        at = stop;
    }
    span(at, visible, st.s->text);
    paintSelection(field, dc, t, cw, rc.bottom);
}

void freeState(HWND field) {
    HLOCAL h = stateHandle(field);
    if (!h) return;
    // The property goes first, so no lookup can find a freed handle. It also makes a second call
    // harmless, which is needed because closing a field runs through both WM_CLOSE and WM_DESTROY.
    RemovePropA(field, kProp);
    LocalFree(h);
}

// The grid a wheel turn over a field scrolls, by the active window's kind;
// null: none.
HWND wheelTarget(HWND grid) {
    HWND parent = GetParent(grid);
    auto item = [&](int id) {
        // Without a parent, or without a sibling of that id, the grid itself scrolls.
        HWND h = parent ? GetDlgItem(parent, id) : HWND();
        return h ? h : grid;
    };
    switch (vcActiveKind()) {
    case 3: {
        HWND h = parent ? GetDlgItem(parent, 123) : HWND();
        return h && IsWindowVisible(h) ? h : grid;
    }
    case 4: {
        HWND v = vcGetScrollWnd(grid, true);
        return v && IsWindowVisible(v) ? grid : HWND();
    }
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: return grid;
    default: {
        const int id = GetDlgCtrlID(grid);
        return id == 103 || id == 105 ? item(107) : grid;
    }
    }
}

LRESULT CALLBACK fieldProc(HWND field, UINT msg, WPARAM wp, LPARAM lp) {
    HWND grid = GetParent(field);
    switch (msg) {
    case WM_KEYDOWN: {
        if (fieldKey(field, static_cast<int>(wp))) return 0;
        if (wp == VK_DELETE) {
            const int32_t row = vceRow(field);
            // The same code that WM_CHAR carries for Backspace, so the callback can't tell the two
            // keys apart by it.
            uint16_t key = 8;
            int r = editable(modeOf(field)) ? askCallback(grid, field, row, &key) : VCE_REFUSE;
            if (!refused(r) && !vcInsertState()) r |= VCE_OVERWRITE;
            if (refused(r)) return 0;
            int s, e;
            getSel(field, &s, &e);
            // WM_CLEAR deletes just a selection, so with none the character after the caret is
            // selected first.
            if (s == e) SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(s), s + 1);
            SendMessageA(field, WM_CLEAR, 0, 0);
            pressRight(field, rightsFor(r));
            vceCommit(field, 0);
            return 0;
        }
        break;
    }
    case WM_KEYUP:
        if (wp == VK_SHIFT) g_fieldShift = false;
        if (wp == VK_ESCAPE) fieldKey(field, VK_ESCAPE);
        break;
    case WM_CHAR: {
        if (wp == '\t') {
            // The message goes to the grid's parent, where a wParam of 1 means the previous
            // control and 0 the next.
            SendMessageA(GetParent(grid), WM_NEXTDLGCTL, g_fieldShift ? 1 : 0, 0);
            return 0;
        }
        const int mode = modeOf(field);
        // The fields are multi-line edits, so a line end passed on would break the single row in
        // two.
        if (!editable(mode) || wp == '\r' || wp == '\n' || wp == 27) return 0;
        uint16_t key = static_cast<uint16_t>(wp);
        int r = askCallback(grid, field, vceRow(field), &key);
        if (refused(r)) return 0;
        if (!vcInsertState()) r |= VCE_OVERWRITE;
        int s, e;
        getSel(field, &s, &e);
        // Overwriting works by selecting the next character, which the typed one then replaces.
        if ((r & VCE_OVERWRITE) && s == e) SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(s), s + 1);
        {
            // Marked before the character goes in, while the selection still gives its column. The
            // inner scope releases the state before the commit, whose handler may close the field.
            State st(field);
            if (st.s) markTyped(field, st.s);
        }
        CallWindowProcA(g_editClass, field, WM_CHAR, key, lp);
        pressRight(field, rightsFor(r));
        vceCommit(field, 0);
        InvalidateRect(field, nullptr, FALSE);
        return 0;
    }
    case WM_PASTE:
        if (editable(modeOf(field))) break;
        MessageBeep(0);
        return 0;
    case WM_MOUSEMOVE: {
        if (vcdMove(field, wp, lp)) return 0;
        int s, e;
        getSel(field, &s, &e);
        if (s != e && wp != MK_LBUTTON) notify(grid, VCN_HOVER, 1, lp);
        break;
    }
    case WM_LBUTTONUP:
        if (vcdDrop(field, wp, lp)) return 0;
        break;
    case WM_CAPTURECHANGED:
        // The lParam is the window that gains the capture; when it is this field, a drag goes on.
        if (HWND(static_cast<uint32_t>(lp)) != field) vcdForget(field);
        break;
    case WM_MOUSEWHEEL: {
        HWND target = wheelTarget(grid);
        if (!target) return 0;
        const int n = vcWheelLines();
        for (int i = 0; i < n; ++i)
            SendMessageA(target, WM_VSCROLL,
                         static_cast<int16_t>(HIWORD(wp)) < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Stays 1 when the grid has no data block, so the divisions below hold. The lock ends
        // before messages are sent.
        int cw = 1;
        {
            Locked g(grid);
            if (g.d) cw = g.charW();
        }
        if (msg == WM_LBUTTONDOWN) {
            // A press inside the selection drags it.
            int s, e;
            getSel(field, &s, &e);
            if (s != e) {
                notify(grid, VCN_HOVER, 0, lp);
                // The cast keeps the sign, since a position left of the field is negative.
                const int at = static_cast<int16_t>(LOWORD(lp)) / cw;
                if (at >= std::min(s, e) && at < std::max(s, e)) {
                    vcdBegin(grid, field, lp);
                    // The edit class must not see this press, or it would drop the selection that
                    // is being dragged.
                    return 0;
                }
            }
        }
        // The caret goes to the column under the pointer, in the grid's cells.
        CallWindowProcA(g_editClass, field, msg, wp, lp);
        const int len = static_cast<int>(fieldText(field).size());
        const int col = std::clamp(static_cast<int16_t>(LOWORD(lp)) / cw, 0, len);
        SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(col), col);
        if (msg == WM_LBUTTONDBLCLK) selectWord(field);
        return 0;
    }
    case WM_CONTEXTMENU: return SendMessageA(grid, msg, wp, lp);
    case WM_KILLFOCUS: {
        LRESULT r = CallWindowProcA(g_editClass, field, msg, wp, lp);
        notify(grid, VCN_EDITKILLFOCUS, static_cast<WPARAM>(field.v), 0);
        return r;
    }
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) vceCommit(field, 0);
        break;
    case WM_PAINT: {
        // A DC in wParam means the sender wants the field drawn into it, without BeginPaint and
        // EndPaint.
        if (wp) {
            paintField(field, HDC(static_cast<uint32_t>(wp)));
            return 0;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(field, &ps);
        if (dc) paintField(field, dc);
        EndPaint(field, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 0;
    case WM_CLOSE: {
        // Read before the state is freed, because vceRow gives -1 afterwards.
        const int32_t row = vceRow(field);
        freeState(field);
        notify(grid, VCN_EDITCLOSED, static_cast<WPARAM>(grid.v), row);
        if (g_lastField == field) g_lastField = HWND();
        DestroyWindow(field);
        return 0;
    }
    case WM_DESTROY:
        // Repeated here for a field destroyed without WM_CLOSE, for instance together with its
        // grid.
        vcdForget(field);
        freeState(field);
        if (g_lastField == field) g_lastField = HWND();
        break;
    default: break;
    }
    return CallWindowProcA(g_editClass, field, msg, wp, lp);
}

void closeField(HWND field) {
    SendMessageA(field, EM_SETSEL, 0, 0);
    MoveWindow(field, 10000, 10000, 100, 10, FALSE);
    // The field is gone when this returns. Typed text is not committed on the way, so a caller
    // that wants it must call vceCommit first.
    SendMessageA(field, WM_CLOSE, 0, 0);
}

// Runs FN on every open field of GRID.
template <class Fn> void forEachField(HWND grid, Fn fn) {
    int32_t last;
    {
        Locked g(grid);
        if (!g.d) return;
        // Read once under the lock, which is released before fn runs because fn may send messages
        // or close fields. Closed fields leave gaps in the ids, and these are skipped.
        last = g.d->nextEditId - 1;
    }
    for (int id = 1; id <= last; ++id) {
        HWND f = GetDlgItem(grid, id);
        if (f && stateHandle(f)) fn(f);
    }
}

} // namespace

void vcCallLine(HWND grid, VcData* d, VcRowRequest& req, int32_t row, char* buf, int code) {
    // Callers may use buf as a string even without a callback. It must hold VC_MAXCHARS + 1 bytes,
    // since the last one is set after the callback. The DC and colours in req are the caller's to
    // fill in beforehand.
    buf[0] = 0;
    if (!d->s.lineCallback) return;
    req.grid = grid;
    req.row = row;
    req.text = buf;
    req.firstRow = row;
    req.lastRow = row;
    req.userValue = d->s.userValue;
    d->s.lineCallback(&req, code);
    buf[VC_MAXCHARS] = 0;
}

int32_t vceRow(HWND field) {
    State st(field);
    return st.s ? st.s->row : -1;
}

HWND vceFind(HWND grid, int32_t row) {
    Locked g(grid);
    if (!g.d) return HWND();
    for (int id = 1; id < g.d->nextEditId; ++id) {
        HWND f = GetDlgItem(grid, id);
        // The last test matters for row -1, which vceRow also returns for a child without state.
        if (f && vceRow(f) == row && stateHandle(f)) return f;
    }
    return HWND();
}

HWND vceNewest(HWND grid) {
    Locked g(grid);
    if (!g.d || g.d->nextEditId <= 1) return HWND();
    // Looks at the highest id alone: once that field is closed the result is null, even if older
    // ones are open.
    HWND f = GetDlgItem(grid, g.d->nextEditId - 1);
    return f && stateHandle(f) ? f : HWND();
}

HWND vceOpen(HWND grid, int32_t row) {
    // A row has at most one field, so opening it again returns the existing window with its text
    // untouched.
    if (HWND f = vceFind(grid, row)) return f;
    Locked g(grid);
    if (!g.d) return HWND();
    VcData* d = g.d;
    const int cw = g.charW();
    // The field covers the full row and is shifted left by the scrolled columns: position 5 with
    // cells of 8 gives x -40.
    const int x = d->hShown && d->h.pos != 0 ? -(d->h.pos * cw) : 0;
    const int y = (row - d->v.pos) * d->lineHeight;
    const int id = d->nextEditId;
    // Created without WS_VISIBLE, so it stays hidden until vceSetCaret shows it.
    HWND f = CreateWindowExA(0, "edit", "", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP |
                             ES_NOHIDESEL | ES_AUTOHSCROLL | ES_MULTILINE,
                             1000, 1000, VC_MAXCHARS * cw - x, d->lineHeight, grid,
                             HMENU(static_cast<uint32_t>(id)), nullptr, nullptr);
    if (!f) return HWND();
    if (d->s.font) SendMessageA(f, WM_SETFONT, static_cast<WPARAM>(d->s.font.v), 0);
    loadText(grid, d, f, row);
    ++d->nextEditId;
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(f, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fieldProc)));
    // Must be set before the next message arrives, as fieldProc calls through it; the MoveWindow
    // below already sends some.
    if (!g_editClass) g_editClass = old;
    MoveWindow(f, x, y, VC_MAXCHARS * cw - x, d->lineHeight, FALSE);
    int mode = static_cast<int>(d->s.style & 0xFFFF);
    if ((mode & 0xFF) == VCS_EDIT || (mode & 0xFF) == VCS_EDIT2) {
        // The kind starts at 17, which is VCS_EDIT, so a parent that doesn't answer leaves the row
        // editable. Another value can make this one row read-only.
        VcEditKind k{row, 0, grid, 17};
        notify(grid, VCN_EDITKIND, 0, reinterpret_cast<LPARAM>(&k));
        mode = k.kind;
    }
    // LHND gives zeroed memory, so the marks and the run count start out empty.
    HLOCAL h = LocalAlloc(LHND, sizeof(VcEditState));
    if (!h) {
        DestroyWindow(f);
        return HWND();
    }
    auto* st = static_cast<VcEditState*>(LocalLock(h));
    st->row = row;
    st->mode = mode;
    SetPropA(f, kProp, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h.v)));
    loadColours(grid, d, f, st);
    LocalUnlock(h);
    return f;
}

void vceCloseAll(HWND grid, int32_t keepRow) {
    int32_t last;
    {
        Locked g(grid);
        if (!g.d) return;
        last = g.d->nextEditId - 1;
    }
    bool kept = false;
    for (int id = 1; id <= last; ++id) {
        HWND f = GetDlgItem(grid, id);
        if (!f) continue;
        if (!stateHandle(f)) break;
        if (keepRow != -1 && vceRow(f) == keepRow) {
            kept = true;
            continue;
        }
        closeField(f);
    }
    Locked g(grid);
    // Ids start again at 1 only when no field was kept; otherwise a new field could get the id of
    // the kept one.
    if (g.d && !kept) g.d->nextEditId = 1;
}

void vceCloseOutside(HWND grid, int32_t first, int32_t end) {
    forEachField(grid, [&](HWND f) {
        const int32_t row = vceRow(f);
        if (row < first || row >= end) closeField(f);
    });
}

bool vceCommit(HWND field, int reason) {
    // True means the parent was told, not that it accepted the text. The modify flag isn't cleared
    // here, so later calls report again until setText loads new text.
    if (!SendMessageA(field, EM_GETMODIFY, 0, 0) || !editable(modeOf(field))) return false;
    HWND grid = GetParent(field);
    char text[VC_MAXCHARS + 1] = "";
    GetWindowTextA(field, text, sizeof text);
    // The note points into a local buffer, so the parent must copy the text it keeps.
    VcRowNote note{vceRow(field), text, grid};
    notify(grid, VCN_COMMIT, static_cast<WPARAM>(reason), reinterpret_cast<LPARAM>(&note));
    return true;
}

void vceReload(HWND field, bool text) {
    HWND grid = GetParent(field);
    Locked g(grid);
    State st(field);
    if (!g.d || !st.s) return;
    int s, e;
    getSel(field, &s, &e);
    if (text) loadText(grid, g.d, field, st.s->row);
    // Clearing the marks makes paintField use the runs again. With a line callback loadColours
    // replaces the text as well, even when the parameter text is false, and typed text not yet
    // taken over is lost.
    st.s->marksValid = 0;
    st.s->changed = 0;
    memset(st.s->marks, 0, sizeof st.s->marks);
    loadColours(grid, g.d, field, st.s);
    SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(s), e);
    InvalidateRect(field, nullptr, FALSE);
}

void vceSetMode(HWND grid, int mode) {
    // Reaches the fields open now; one opened later takes its mode from the grid's style and the
    // parent's answer.
    forEachField(grid, [&](HWND f) {
        State st(f);
        if (st.s) st.s->mode = mode;
    });
}

LRESULT vceSetCaret(HWND grid, WPARAM flags, const VcCaretCell* cell) {
    if (!cell) return -1;
    {
        Locked g(grid);
        if (!g.d || cell->row < g.d->s.firstRow || cell->row >= g.d->s.firstRow + g.d->s.rowCount)
            return -1;
    }
    // The two upper flags are meant for this function and are taken out. A non-zero answer is
    // returned before any field is closed or opened.
    const LRESULT shown = SendMessageA(grid, VCM_SHOWROW, flags & ~WPARAM(0x2000 | 0x8000),
                                       cell->row);
    if (shown != 0) return shown;
    if (flags & 0x8000) vceCloseAll(grid, cell->row);
    HWND f = vceOpen(grid, cell->row);
    if (!f) return -1;
    // The field may have moved with the scroll.
    {
        Locked g(grid);
        if (g.d) {
            RECT rc;
            GetWindowRect(f, &rc);
            POINT pt{rc.left, rc.top};
            ScreenToClient(grid, &pt);
            // An existing field keeps its x and width, and its y is worked out again: row 12 with
            // the top at 10 and lines of 16 gives 32.
            MoveWindow(f, pt.x, (cell->row - g.d->v.pos) * g.d->lineHeight, rc.right - rc.left,
                       g.d->lineHeight, FALSE);
        }
    }
    SendMessageA(f, EM_SETSEL, cell->selStart, cell->selEnd);
    SendMessageA(f, EM_SCROLLCARET, 0, 0);
    g_lastField = f;
    // Shows the field without activating it. The focus is left to the caller, as caretMove does.
    ShowWindow(f, SW_SHOWNA);
    UpdateWindow(f);
    return 0;
}

// Reloads the colours of field 1 of every edit-style grid under WINDOW.
void vcCommitAllEdits(HWND window) {
    // Looks at direct children only; grids deeper in the window tree are not reached.
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[16] = "";
        GetClassNameA(c, cls, sizeof cls);
        if (strcasecmp(cls, "viewchar") != 0) continue;
        if (!isEditStyle(static_cast<uint32_t>(SendMessageA(c, VCM_GETSTYLE, 0, 0)))) continue;
        HWND f = GetDlgItem(c, 1);
        if (f && stateHandle(f)) vceReload(f, false);
    }
}
