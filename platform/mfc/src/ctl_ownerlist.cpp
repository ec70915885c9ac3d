// Owner-drawn list boxes (LBS_OWNERDRAWFIXED): the items live here, the
// parent draws each one on WM_DRAWITEM; one or several columns, single or
// extended selection, WM_VKEYTOITEM, a horizontal extent, redraw off.
#include "controls.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// With LBS_HASSTRINGS an item added to the list fills text and leaves data at 0 until
// LB_SETITEMDATA; without that style the caller's lParam goes straight into data. Either way data
// is what the parent receives as itemData when it draws. The sel flag lives in the item, so a
// selection moves along with its item on insert and delete.
struct Item {
    std::string text;
    LPARAM data = 0;
    bool sel = false;
};

// State of one list window, keyed by its handle. The fields are changed freely by the handlers,
// and updateBars then brings top and hpos back into range, so a change to the items, the sizes or
// the scroll position has to be followed by a call to it.
struct OwnerList {
    std::vector<Item> items;
    // Index of the first item in view. In a multi-column list updateBars keeps it a multiple of
    // the row count, so that a column starts at the top edge.
    int top = 0;
    int caret = 0;
    // The fixed end of a Shift or drag range; the caret is the moving end.
    int anchor = 0;
    int itemH = 16;
    int colW = 64;
    int extent = 0;
    // Pixels scrolled to the right, used by single-column lists only; multi-column lists scroll
    // through top.
    int hpos = 0;
    bool redraw = true;
    bool tracking = false;
    bool measured = false;
};

// The map is allocated once and not destroyed, so windows closing late in shutdown can still reach
// it. References into an unordered_map survive insertions, so a handler's reference stays good
// while a message it sends creates another list's entry; it ends when WM_NCDESTROY erases the
// entry.
std::unordered_map<uint32_t, OwnerList>& lists() {
    static auto* m = new std::unordered_map<uint32_t, OwnerList>;
    return *m;
}

DWORD styleOf(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}
bool multiCol(HWND h) {
    return (styleOf(h) & LBS_MULTICOLUMN) != 0;
}
bool multiSel(HWND h) {
    return (styleOf(h) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

RECT clientOf(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    return r;
}
// Counts whole rows only: a client height of 100 with 16 pixel items gives 6. The result is at
// least 1 even for a window with no height, because callers divide by it.
int rowsOf(HWND h, const OwnerList& l) {
    const RECT c = clientOf(h);
    return std::max(1, static_cast<int>((c.bottom - c.top) / std::max(1, l.itemH)));
}

RECT itemRect(HWND h, const OwnerList& l, int i) {
    const RECT c = clientOf(h);
    RECT r{};
    if (multiCol(h)) {
        const int rows = rowsOf(h, l);
        const int k = i - l.top;
        // Items before top need a division that rounds down, while C++ rounds toward zero. With 5
        // rows and k = -1 this gives -((1 + 4) / 5) = -1, and the row below becomes -1 + 5 = 4:
        // the bottom of the column just left of the view.
        const int col = k >= 0 ? k / rows : -((-k + rows - 1) / rows);
        r.left = col * l.colW;
        r.top = (k - col * rows) * l.itemH;
        r.right = r.left + l.colW;
    } else {
        r.left = -l.hpos;
        r.top = (i - l.top) * l.itemH;
        // The item spans the wider of the client and the extent, then shifts left by hpos. A
        // client of 200 with extent 300 and hpos 50 gives -50 to 250.
        r.right = std::max(static_cast<int>(c.right), l.extent) - l.hpos;
    }
    r.bottom = r.top + l.itemH;
    return r;
}

// The item at a client point, -1 for none.
int itemAt(HWND h, const OwnerList& l, int x, int y) {
    // Negative points must go before the divisions, which round toward zero: y = -3 would
    // otherwise land on row 0.
    if (y < 0 || x < 0) return -1;
    int i;
    if (multiCol(h)) {
        const int rows = rowsOf(h, l);
        // The strip below the last whole row belongs to no item. With 6 rows of 16 pixels, y = 97
        // gives row 6, which would otherwise be taken for the first item of the next column.
        if (y / l.itemH >= rows) return -1;
        i = l.top + (x / std::max(1, l.colW)) * rows + y / l.itemH;
    } else {
        i = l.top + y / l.itemH;
    }
    return i >= 0 && i < static_cast<int>(l.items.size()) ? i : -1;
}

// With redraw off nothing is invalidated; WM_SETREDRAW makes up for it by invalidating the whole
// client when it is turned on again.
void repaint(HWND h, const OwnerList& l) {
    if (l.redraw) InvalidateRect(h, nullptr, TRUE);
}

// The largest top that still fills the view. In columns, 20 items in 6 rows need 4 columns; with 2
// in view the answer is (4 - 2) * 6 = 12, always the start of a column.
int lastTop(HWND h, const OwnerList& l) {
    const int n = static_cast<int>(l.items.size());
    const int rows = rowsOf(h, l);
    if (multiCol(h)) {
        const RECT c = clientOf(h);
        const int cols = std::max(1, static_cast<int>(c.right / std::max(1, l.colW)));
        const int need = (n + rows - 1) / rows;
        return std::max(0, need - cols) * rows;
    }
    return std::max(0, n - rows);
}

void updateBars(HWND h, OwnerList& l) {
    const int n = static_cast<int>(l.items.size());
    const int rows = rowsOf(h, l);
    l.top = std::clamp(l.top, 0, lastTop(h, l));
    // A resize or LB_SETTOPINDEX can leave top in the middle of a column. Rounding down after the
    // clamp cannot leave the range, since both limits are multiples of rows.
    if (multiCol(h)) l.top -= l.top % rows;
    const RECT c = clientOf(h);
    if (multiCol(h)) {
        const int cols = std::max(1, static_cast<int>(c.right / std::max(1, l.colW)));
        SCROLLINFO s{sizeof s, SIF_ALL, 0, std::max(0, (n + rows - 1) / rows - 1),
                     static_cast<UINT>(cols), l.top / rows, 0};
        SetScrollInfo(h, SB_HORZ, &s, l.redraw);
        return;
    }
    // The range maximum is inclusive and the page is the visible row count, so the thumb stops at
    // n - rows, the same limit as lastTop.
    SCROLLINFO v{sizeof v, SIF_ALL, 0, std::max(0, n - 1), static_cast<UINT>(rows), l.top, 0};
    SetScrollInfo(h, SB_VERT, &v, l.redraw);
    l.hpos = std::clamp(l.hpos, 0, std::max(0, l.extent - static_cast<int>(c.right)));
    SCROLLINFO z{sizeof z, SIF_ALL, 0, std::max(0, l.extent - 1),
                 static_cast<UINT>(c.right), l.hpos, 0};
    SetScrollInfo(h, SB_HORZ, &z, l.redraw);
}

// The caret's item brought into view.
void showItem(HWND h, OwnerList& l, int i) {
    const int rows = rowsOf(h, l);
    if (multiCol(h)) {
        const RECT c = clientOf(h);
        const int cols = std::max(1, static_cast<int>(c.right / std::max(1, l.colW)));
        // The view moves no further than needed, in whole columns. With 6 rows, 2 columns and top
        // at 0, item 14 sits in column 2, so top becomes (2 - 2 + 1) * 6 = 6 and columns 1 and 2
        // show.
        if (i < l.top) l.top = i - i % rows;
        else if (i >= l.top + cols * rows) l.top = (i / rows - cols + 1) * rows;
    } else {
        if (i < l.top) l.top = i;
        else if (i >= l.top + rows) l.top = i - rows + 1;
    }
    updateBars(h, l);
}

// Called for keyboard, mouse and focus events only. The LB_ messages change the selection without
// notifying, so a parent that sets it from code does not hear itself.
void notify(HWND h, UINT code) {
    if (styleOf(h) & LBS_NOTIFY) mvxNotifyParent(h, code);
}

void measure(HWND h, OwnerList& l) {
    if (l.measured) return;
    // Set before the parent is asked: if its WM_MEASUREITEM handler sends this list a message, the
    // window procedure comes back here, and without the flag it would ask again without end.
    l.measured = true;
    MEASUREITEMSTRUCT m{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(h)), 0, 0,
                        static_cast<UINT>(l.itemH), 0};
    if (HWND p = GetParent(h))
        SendMessageA(p, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
    // The struct went out holding the current height, so a parent that leaves it alone keeps the
    // default of 16. Zero must be refused because itemAt divides by itemH.
    if (m.itemHeight > 0 && m.itemHeight < 256) l.itemH = static_cast<int>(m.itemHeight);
}

void paint(HWND h, OwnerList& l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    const RECT c = clientOf(h);
    HBRUSH bg = GetSysColorBrush(COLOR_WINDOW);
    if (HWND p = GetParent(h))
        if (LRESULT b = SendMessageA(p, WM_CTLCOLORLISTBOX, WPARAM(dc.v), LPARAM(h.v)))
            bg = HBRUSH(static_cast<uint32_t>(b));
    // The whole client is filled here because WM_ERASEBKGND only reports the work as done.
    FillRect(dc, &c, bg);
    HGDIOBJ oldFont{};
    // The font is selected before the parent draws into this device context, and the old one goes
    // back before EndPaint.
    if (LRESULT f = SendMessageA(h, WM_GETFONT, 0, 0))
        oldFont = SelectObject(dc, HGDIOBJ(static_cast<uint32_t>(f)));
    const bool focus = GetFocus() == h;
    const HWND parent = GetParent(h);
    const UINT id = static_cast<UINT>(GetDlgCtrlID(h));
    for (int i = l.top; i < static_cast<int>(l.items.size()); ++i) {
        RECT r = itemRect(h, l, i);
        // Single-column items only get lower, so the first one below the client ends the loop; in
        // columns it is the first one past the right edge.
        if (r.top >= c.bottom && !multiCol(h)) break;
        if (r.left >= c.right && multiCol(h)) break;
        if (r.top >= c.bottom) continue;
        UINT state = l.items[i].sel ? ODS_SELECTED : 0;
        if (!IsWindowEnabled(h)) state |= ODS_DISABLED;
        DRAWITEMSTRUCT d{ODT_LISTBOX, id, static_cast<UINT>(i), ODA_DRAWENTIRE, state, h,
                         dc, r, static_cast<ULONG_PTR>(l.items[i].data)};
        if (parent) SendMessageA(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&d));
        // The focus item is sent twice: first as a plain full draw, then with ODA_FOCUS and
        // ODS_FOCUS so that the parent can add the focus mark on top.
        if (focus && i == l.caret) {
            d.itemAction = ODA_FOCUS;
            d.itemState |= ODS_FOCUS;
            if (parent) SendMessageA(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&d));
        }
    }
    if (oldFont.v) SelectObject(dc, oldFont);
    EndPaint(h, &ps);
}

// Tells whether the flag really changed, which lets select report a change only when there is one.
// The index must already be valid.
bool setSel(OwnerList& l, int i, bool on) {
    if (l.items[i].sel == on) return false;
    l.items[i].sel = on;
    return true;
}

// A click or key on item I: what the user's selection becomes.
bool select(HWND h, OwnerList& l, int i, bool shift, bool ctrl) {
    bool changed = false;
    const int n = static_cast<int>(l.items.size());
    if (!multiSel(h)) {
        // The |= operator does not short-circuit, so setSel still runs for the remaining items
        // once a change has been seen.
        for (int k = 0; k < n; ++k)
            changed |= setSel(l, k, k == i);
    } else if (shift) {
        // The anchor stays put here so the range can grow and shrink around it. From anchor 3,
        // Shift on 7 selects 3 to 7, and Shift on 5 then leaves 3 to 5; with Ctrl held, items
        // outside the range keep their state.
        const int a = std::min(l.anchor, i), b = std::max(l.anchor, i);
        for (int k = 0; k < n; ++k)
            if (k >= a && k <= b) changed |= setSel(l, k, true);
            else if (!ctrl) changed |= setSel(l, k, false);
    } else if (ctrl) {
        changed |= setSel(l, i, !l.items[i].sel);
        l.anchor = i;
    } else {
        for (int k = 0; k < n; ++k)
            changed |= setSel(l, k, k == i);
        l.anchor = i;
    }
    l.caret = i;
    showItem(h, l, i);
    repaint(h, l);
    return changed;
}

LRESULT key(HWND h, OwnerList& l, int vk) {
    const int n = static_cast<int>(l.items.size());
    if (styleOf(h) & LBS_WANTKEYBOARDINPUT) {
        HWND p = GetParent(h);
        const LRESULT r = p ? SendMessageA(p, WM_VKEYTOITEM, MAKEWPARAM(vk, l.caret), LPARAM(h.v))
                            : -1;
        // The parent's answer decides: -2 means it has handled the key, a valid index selects that
        // item, and anything else, such as -1, falls through to the normal handling below.
        if (r == -2) return 0;
        if (r >= 0 && r < n) {
            if (select(h, l, static_cast<int>(r), false, false)) notify(h, LBN_SELCHANGE);
            return 0;
        }
    }
    // An empty list must leave here, since the clamp below needs n - 1 to be at least 0 and Space
    // indexes the caret's item.
    if (n == 0) return 0;
    const int rows = rowsOf(h, l);
    int to = l.caret;
    switch (vk) {
    case VK_UP: to -= 1; break;
    case VK_DOWN: to += 1; break;
    case VK_LEFT: to -= multiCol(h) ? rows : 0; break;
    case VK_RIGHT: to += multiCol(h) ? rows : 0; break;
    case VK_PRIOR: to -= rows; break;
    case VK_NEXT: to += rows; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    // Space toggles the caret's item in place, which always is a change, so the notification needs
    // no test. In a single-selection list it does nothing.
    case VK_SPACE:
        if (multiSel(h)) {
            setSel(l, l.caret, !l.items[l.caret].sel);
            repaint(h, l);
            notify(h, LBN_SELCHANGE);
        }
        return 0;
    default: return 0;
    }
    to = std::clamp(to, 0, n - 1);
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    // Ctrl alone moves the caret and leaves selection and anchor as they are, so separate items
    // can be reached and then toggled with Space.
    if (ctrl && multiSel(h) && !shift) {
        l.caret = to;
        showItem(h, l, to);
        repaint(h, l);
        return 0;
    }
    if (select(h, l, to, shift, false)) notify(h, LBN_SELCHANGE);
    return 0;
}

// Moves the position without checking limits; updateBars at the end clamps it. SB_BOTTOM relies on
// this: with 20 items and 6 rows top is set to 20 and comes back as 14.
void scroll(HWND h, OwnerList& l, bool vert, int code, int pos) {
    const int rows = rowsOf(h, l);
    if (multiCol(h) || !vert) {
        if (multiCol(h)) {
            // Columns move one at a time for both line and page codes, and the thumb position is a
            // column number, matching the range set in updateBars.
            int col = l.top / rows;
            if (code == SB_LINEUP || code == SB_PAGEUP) col -= 1;
            if (code == SB_LINEDOWN || code == SB_PAGEDOWN) col += 1;
            if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) col = pos;
            l.top = col * rows;
        } else {
            const RECT c = clientOf(h);
            if (code == SB_LINEUP) l.hpos -= 8;
            if (code == SB_LINEDOWN) l.hpos += 8;
            if (code == SB_PAGEUP) l.hpos -= c.right;
            if (code == SB_PAGEDOWN) l.hpos += c.right;
            if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) l.hpos = pos;
        }
    } else {
        if (code == SB_LINEUP) l.top -= 1;
        if (code == SB_LINEDOWN) l.top += 1;
        if (code == SB_PAGEUP) l.top -= rows;
        if (code == SB_PAGEDOWN) l.top += rows;
        if (code == SB_TOP) l.top = 0;
        if (code == SB_BOTTOM) l.top = static_cast<int>(l.items.size());
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) l.top = pos;
    }
    updateBars(h, l);
    repaint(h, l);
}

} // namespace

// Only the fixed-height style counts; a list with LBS_OWNERDRAWVARIABLE alone answers false.
bool mvxIsOwnerListBox(HWND h) {
    return (styleOf(h) & LBS_OWNERDRAWFIXED) != 0;
}

LRESULT mvxOwnerListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Handled before the lookup below, since operator[] would create a new entry for the dying
    // window. Erasing it also means that a later window with the same handle value starts from
    // defaults.
    if (msg == WM_NCDESTROY) {
        lists().erase(h.v);
        return DefWindowProcA(h, msg, wp, lp);
    }
    // The first message to arrive creates the state, and measure then asks the parent for the item
    // height before a handler can use it.
    OwnerList& l = lists()[h.v];
    measure(h, l);
    const int n = static_cast<int>(l.items.size());
    // Checks against the count taken at entry, so it holds only until the handler adds or removes
    // items. The cast turns a wParam of -1 into a negative number, which is refused.
    auto index = [n](WPARAM w) { return static_cast<int>(w) >= 0 && static_cast<int>(w) < n; };
    const char* s = reinterpret_cast<const char*>(lp);
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint(h, l);
        return 0;
    case WM_SIZE:
        updateBars(h, l);
        repaint(h, l);
        return 0;
    case WM_SETREDRAW:
        l.redraw = wp != 0;
        if (l.redraw) {
            updateBars(h, l);
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    case WM_ENABLE:
        repaint(h, l);
        return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        // A negative insert position means the end, as with LB_ADDSTRING. A position equal to n is
        // allowed and also appends.
        int at = msg == LB_ADDSTRING || static_cast<int>(wp) < 0 ? n : static_cast<int>(wp);
        if (at > n) return LB_ERR;
        Item it;
        if (styleOf(h) & LBS_HASSTRINGS) it.text = s ? s : "";
        else it.data = lp;
        l.items.insert(l.items.begin() + at, it);
        // Caret and anchor stay on their items: with the caret on 4, an insert at 2 moves it to 5.
        // n is still the old count, so the first item of an empty list leaves both at 0.
        if (l.caret >= at && n > 0) ++l.caret;
        if (l.anchor >= at && n > 0) ++l.anchor;
        updateBars(h, l);
        repaint(h, l);
        return at;
    }
    case LB_DELETESTRING:
        if (!index(wp)) return LB_ERR;
        l.items.erase(l.items.begin() + static_cast<int>(wp));
        if (l.caret > static_cast<int>(wp)) --l.caret;
        // n is the count before the erase, so n - 2 is the new last index; the inner max keeps the
        // limit at 0 when the list becomes empty.
        l.caret = std::clamp(l.caret, 0, std::max(0, n - 2));
        l.anchor = std::clamp(l.anchor, 0, std::max(0, n - 2));
        updateBars(h, l);
        repaint(h, l);
        return n - 1;
    case LB_RESETCONTENT:
        l.items.clear();
        l.top = l.caret = l.anchor = 0;
        updateBars(h, l);
        repaint(h, l);
        return 0;
    case LB_GETCOUNT:
        return n;
    case LB_GETTEXT:
        if (!index(wp)) return LB_ERR;
        // Without stored strings the caller gets the item's data value, so its buffer must hold an
        // LPARAM. With strings it must hold the text and its terminator, one more than
        // LB_GETTEXTLEN returns.
        if (!(styleOf(h) & LBS_HASSTRINGS)) {
            *reinterpret_cast<LPARAM*>(lp) = l.items[wp].data;
            return sizeof(LPARAM);
        }
        std::strcpy(reinterpret_cast<char*>(lp), l.items[wp].text.c_str());
        return static_cast<LRESULT>(l.items[wp].text.size());
    case LB_GETTEXTLEN:
        return index(wp) ? static_cast<LRESULT>(l.items[wp].text.size()) : LB_ERR;
    case LB_GETITEMDATA:
        return index(wp) ? l.items[wp].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!index(wp)) return LB_ERR;
        l.items[wp].data = lp;
        return 0;
    case LB_FINDSTRINGEXACT:
    case LB_FINDSTRING:
        for (int k = 0; k < n && s; ++k) {
            // The search starts after the given item and wraps round to it last: with n = 5 and wp
            // = 3 the order is 4, 0, 1, 2, 3. A wp of -1 starts at item 0.
            const int i = (static_cast<int>(wp) + 1 + k + n) % n;
            const std::string& t = l.items[i].text;
            // LB_FINDSTRING compares only the length of the search text, so it matches prefixes;
            // the exact search also needs equal lengths. Both ignore case.
            const size_t len = msg == LB_FINDSTRING ? std::strlen(s) : t.size();
            if ((msg == LB_FINDSTRING || t.size() == std::strlen(s)) && t.size() >= len &&
                strncasecmp(t.c_str(), s, len) == 0)
                return i;
        }
        return LB_ERR;
    case LB_SETSEL:
        if (!multiSel(h)) return LB_ERR;
        // An index of -1 applies the state to all items.
        if (static_cast<int>(lp) == -1) {
            for (Item& it : l.items)
                it.sel = wp != 0;
        } else {
            if (!index(static_cast<WPARAM>(lp))) return LB_ERR;
            l.items[lp].sel = wp != 0;
        }
        repaint(h, l);
        return 0;
    case LB_SELITEMRANGE:
        if (!multiSel(h)) return LB_ERR;
        // The range is inclusive, low word first, and is cut to the items that exist; a first
        // index above the last changes nothing.
        for (int k = std::max(0, static_cast<int>(LOWORD(lp)));
             k <= std::min(n - 1, static_cast<int>(HIWORD(lp))); ++k)
            l.items[k].sel = wp != 0;
        repaint(h, l);
        return 0;
    case LB_GETSEL:
        return index(wp) ? l.items[wp].sel : LB_ERR;
    case LB_GETSELCOUNT:
        if (!multiSel(h)) return LB_ERR;
        return std::count_if(l.items.begin(), l.items.end(), [](const Item& it) { return it.sel; });
    case LB_GETSELITEMS: {
        if (!multiSel(h)) return LB_ERR;
        int k = 0;
        // Stops at the wp entries the caller's array has room for, and returns how many were
        // written.
        for (int i = 0; i < n && k < static_cast<int>(wp); ++i)
            if (l.items[i].sel) reinterpret_cast<int*>(lp)[k++] = i;
        return k;
    }
    case LB_SETCURSEL:
        if (multiSel(h)) return LB_ERR;
        for (Item& it : l.items)
            it.sel = false;
        // The flags are already cleared at this point, so -1 serves to remove the selection, and
        // LB_ERR is its normal answer.
        if (!index(wp)) {
            repaint(h, l);
            return static_cast<int>(wp) == -1 ? LB_ERR : LB_ERR;
        }
        l.items[wp].sel = true;
        l.caret = static_cast<int>(wp);
        showItem(h, l, l.caret);
        repaint(h, l);
        return static_cast<LRESULT>(wp);
    case LB_GETCURSEL:
        // With multiple selection the caret's item is returned, whether or not it is selected.
        if (multiSel(h)) return n ? l.caret : LB_ERR;
        for (int i = 0; i < n; ++i)
            if (l.items[i].sel) return i;
        return LB_ERR;
    case LB_SETCARETINDEX:
        if (!index(wp)) return LB_ERR;
        l.caret = static_cast<int>(wp);
        if (!lp) showItem(h, l, l.caret);
        repaint(h, l);
        return 0;
    case LB_GETCARETINDEX:
        return l.caret;
    case LB_SETANCHORINDEX:
        if (!index(wp)) return LB_ERR;
        l.anchor = static_cast<int>(wp);
        return 0;
    case LB_GETANCHORINDEX:
        return l.anchor;
    case LB_GETTOPINDEX:
        return l.top;
    case LB_SETTOPINDEX:
        // Index 0 is accepted on an empty list, where the check by index alone would refuse it.
        if (!index(wp) && !(wp == 0 && n == 0)) return LB_ERR;
        l.top = static_cast<int>(wp);
        updateBars(h, l);
        repaint(h, l);
        return 0;
    case LB_SETITEMHEIGHT:
        if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
        l.itemH = LOWORD(lp);
        updateBars(h, l);
        repaint(h, l);
        return 0;
    case LB_GETITEMHEIGHT:
        return l.itemH;
    case LB_SETCOLUMNWIDTH:
        l.colW = std::max(1, static_cast<int>(wp));
        updateBars(h, l);
        repaint(h, l);
        return 0;
    case LB_GETITEMRECT:
        if (!index(wp) && !(wp == 0 && n == 0)) return LB_ERR;
        *reinterpret_cast<RECT*>(lp) = itemRect(h, l, static_cast<int>(wp));
        return 1;
    case LB_ITEMFROMPOINT: {
        const int i = itemAt(h, l, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        // The high word is 1 when the point is on no item; the low word is then the last index, or
        // 0 for an empty list.
        return i < 0 ? MAKELONG(std::max(0, n - 1), 1) : MAKELONG(i, 0);
    }
    case LB_SETHORIZONTALEXTENT:
        l.extent = static_cast<int>(wp & 0xFFFF);
        updateBars(h, l);
        repaint(h, l);
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return l.extent;
    case WM_VSCROLL:
    case WM_HSCROLL:
        scroll(h, l, msg == WM_VSCROLL, LOWORD(wp), static_cast<short>(HIWORD(wp)));
        return 0;
    case WM_MOUSEWHEEL:
        // Only the sign of the wheel delta counts: each message moves one row, or one column in a
        // multi-column list.
        scroll(h, l, !multiCol(h), static_cast<short>(HIWORD(wp)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        const int i = itemAt(h, l, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        if (i < 0) return 0;
        // The first click of the pair has already set the selection, so the second only notifies.
        if (msg == WM_LBUTTONDBLCLK) {
            notify(h, LBN_DBLCLK);
            return 0;
        }
        const bool changed = select(h, l, i, (wp & MK_SHIFT) != 0, (wp & MK_CONTROL) != 0);
        // Capture keeps the mouse moves coming while a drag is outside the window. It is taken
        // before the parent is notified.
        if (multiSel(h) && (styleOf(h) & LBS_EXTENDEDSEL)) {
            l.tracking = true;
            SetCapture(h);
        }
        if (changed) notify(h, LBN_SELCHANGE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (l.tracking && (wp & MK_LBUTTON)) {
            const int i =
                itemAt(h, l, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
            // Comparing with the caret skips moves within the same item. Shift is passed as true
            // so that the drag extends from the anchor set by the click.
            if (i >= 0 && i != l.caret && select(h, l, i, true, (wp & MK_CONTROL) != 0))
                notify(h, LBN_SELCHANGE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (l.tracking) {
            // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED back to this
            // procedure. That message also ends the drag when another window takes the capture.
            l.tracking = false;
            if (GetCapture() == h) ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        l.tracking = false;
        return 0;
    case WM_KEYDOWN:
        return key(h, l, static_cast<int>(wp));
    case WM_RBUTTONUP: {
        // A right click asks for the context menu, at the screen point.
        POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        ClientToScreen(h, &p);
        // WM_CONTEXTMENU carries screen coordinates, hence the conversion first. The handler below
        // passes it to the parent with this list's handle still in wParam.
        SendMessageA(h, WM_CONTEXTMENU, WPARAM(h.v), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_CONTEXTMENU:
        if (HWND p = GetParent(h)) return SendMessageA(p, WM_CONTEXTMENU, wp, lp);
        return 0;
    case WM_SETFOCUS:
        repaint(h, l);
        notify(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        repaint(h, l);
        notify(h, LBN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

// Gives the same answer as GetKeyState, so a negative result means the key is down.
SHORT WINAPI GetAsyncKeyState(int vk) {
    return GetKeyState(vk);
}
