// The grid's scroll window ("vcscrl"), the repeating page button ("btnwnd")
// and the splitter bars ("hidewnd", "hidewnd_v").
#include "res/grid_ids.h"
#include "vcgrid.h"

#include <algorithm>
#include <cstring>

namespace {

// Window procedures for the small child windows around a grid. A scroll window keeps a VcScrollWnd
// record in a local memory block whose handle sits in its extra bytes; its bar and page buttons
// report to it, and it posts scroll codes on to the record's owner. A button sends its parent
// BTN_REPEAT while held, the current press being kept in g_press. A splitter moves itself while
// dragged and resizes its two panes only on release. The classes must be registered before such
// windows are created, and HWM_SETPANES must come before a drag can resize anything.
void moveIfChanged(HWND w, int x, int y, int cx, int cy);

HLOCAL scrlHandle(HWND w) { return HLOCAL(static_cast<uint32_t>(GetWindowLongA(w, 0))); }

// Copies the record out and unlocks at once, so no lock is held while the caller sends messages or
// moves windows. False before WM_CREATE has stored the handle and after WM_DESTROY has cleared it;
// OUT is then untouched.
bool scrlRecord(HWND w, VcScrollWnd* out) {
    HLOCAL h = scrlHandle(w);
    auto* r = h ? static_cast<VcScrollWnd*>(LocalLock(h)) : nullptr;
    if (!r) return false;
    *out = *r;
    LocalUnlock(h);
    return true;
}

void scrlLayout(HWND w) {
    VcScrollWnd rec;
    if (!scrlRecord(w, &rec)) return;
    RECT rc;
    GetClientRect(w, &rc);
    HWND bar = GetDlgItem(w, IDC_VCS_BAR);
    if (rec.kind == IDC_VC_VSCROLL) {
        const int b = (rec.flags & 2) ? GetSystemMetrics(SM_CYVSCROLL) - 1 : 0;
        // With flag 2 two buttons of height b stand below the bar, which overlaps the upper one by
        // a pixel. For a height of 200 and b = 16 the bar takes 0..169, page up 168..184 and page
        // down 184..200.
        const int barH = std::max<int>(0, rc.bottom - 2 * b + 1);
        if (bar) moveIfChanged(bar, 0, 0, rc.right, barH);
        HWND up = GetDlgItem(w, IDC_VCS_PAGEUP), down = GetDlgItem(w, IDC_VCS_PAGEDOWN);
        if (up) moveIfChanged(up, 1, barH - 1, std::max<int>(0, rc.right - 1), b);
        if (down) moveIfChanged(down, 1, barH - 1 + b, std::max<int>(0, rc.right - 1), b);
    } else if (bar) {
        // Flag 1, kept by vcscrlPlace, shortens the horizontal bar by the width of a vertical one.
        const int width = rc.right - ((rec.flags & 1) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
        moveIfChanged(bar, 0, 0, std::max(width, 0), rc.bottom);
    }
}

LRESULT CALLBACK vcscrlProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
        // LHND clears the block, so without creation parameters the record is all zero and the
        // window is built as a horizontal one.
        HLOCAL h = LocalAlloc(LHND, sizeof(VcScrollWnd));
        // Returning -1 from WM_CREATE makes CreateWindowExA fail, so no window lives on without
        // its record.
        if (!h) return -1;
        auto* r = static_cast<VcScrollWnd*>(LocalLock(h));
        if (cs->lpCreateParams) memcpy(r, cs->lpCreateParams, sizeof *r);
        const VcScrollWnd rec = *r;
        LocalUnlock(h);
        // Stored before the children are created, because scrlRecord finds the record only through
        // this slot.
        SetWindowLongA(w, 0, static_cast<LONG>(h.v));
        const bool vert = rec.kind == IDC_VC_VSCROLL;
        CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | (vert ? SBS_VERT : SBS_HORZ),
                        0, 0, 0, 0, w, HMENU(uint32_t(IDC_VCS_BAR)), nullptr, nullptr);
        if (vert) {
            CreateWindowExA(0, "btnwnd", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, w,
                            HMENU(uint32_t(IDC_VCS_PAGEUP)), nullptr, nullptr);
            CreateWindowExA(0, "btnwnd", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, w,
                            HMENU(uint32_t(IDC_VCS_PAGEDOWN)), nullptr, nullptr);
        }
        return 0;
    }
    case WM_SIZE:
        scrlLayout(w);
        return 0;
    case WM_SHOWWINDOW:
        if (wp) scrlLayout(w);
        return DefWindowProcA(w, msg, wp, lp);
    case WM_MOVE: {
        VcScrollWnd rec;
        if (scrlRecord(w, &rec) && rec.kind != IDC_VC_VSCROLL) {
            scrlLayout(w);
            return 0;
        }
        return DefWindowProcA(w, msg, wp, lp);
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        VcScrollWnd rec;
        if (!scrlRecord(w, &rec)) return 0;
        int code = LOWORD(wp);
        // Tracking is passed on as a final position, so the owner follows the thumb during the
        // drag. The position travels in the high word and so has 16 bits.
        if (code == SB_THUMBTRACK) code = SB_THUMBPOSITION;
        // The owner gets this window as lParam, not the inner bar, and can tell by it which scroll
        // window spoke.
        PostMessageA(rec.owner, msg, MAKEWPARAM(code, HIWORD(wp)), static_cast<LPARAM>(w.v));
        return 0;
    }
    case BTN_REPEAT: {
        VcScrollWnd rec;
        if (!scrlRecord(w, &rec)) return 0;
        const int id = GetDlgCtrlID(HWND(static_cast<uint32_t>(wp)));
        const int code = id == IDC_VCS_PAGEUP     ? SB_PAGEUP
                         : id == IDC_VCS_PAGEDOWN ? SB_PAGEDOWN
                         : id == IDC_VCS_LINEDOWN ? SB_LINEDOWN
                                                  : SB_LINEUP;
        // Posted, so the button's press handling goes on without waiting for the owner to scroll.
        // The message is WM_VSCROLL outright, since page buttons are created only for the vertical
        // kind.
        PostMessageA(rec.owner, WM_VSCROLL, code, static_cast<LPARAM>(w.v));
        return 0;
    }
    case BTN_QUERYBITMAP: {
        auto* q = reinterpret_cast<VcButtonQuery*>(lp);
        if (!q) return 0;
        const int id = GetDlgCtrlID(q->button);
        if (id < IDB_VCS_LINEUP || id > IDB_VCS_PAGEDOWN) return 0;
        // Each button has two strings, the even one for state 2 and the odd one for the others: id
        // 103 gives 2006 at rest and 2007 when pressed. The button's control id serves as its
        // bitmap id here.
        const UINT str = 2000 + 2 * (id - IDB_VCS_LINEUP) + (q->state != 2 ? 1 : 0);
        LoadStringA(nullptr, str, q->name, sizeof q->name);
        // A nonzero id wins over the name in drawButton, so the resting picture is loaded by
        // number and the pressed one by the name just read.
        q->id = q->state == 2 ? id : 0;
        return 0;
    }
    case WM_PAINT:
        for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            InvalidateRect(c, nullptr, FALSE);
        return DefWindowProcA(w, msg, wp, lp);
    case WM_DESTROY: {
        HLOCAL h = scrlHandle(w);
        if (h) LocalFree(h);
        // A cleared slot makes scrlRecord fail for messages that come after the block is freed.
        SetWindowLongA(w, 0, 0);
        return 0;
    }
    default: return DefWindowProcA(w, msg, wp, lp);
    }
}

// One press at a time.
struct Press {
    HWND button;
    // 1 is pressed with the pointer inside, 2 is at rest or with the pointer outside; 0 stands
    // only for a moment at the start of a press.
    int state = 2;
    // 0 means no press, 400 means repeating; values between count the wait before repeats when no
    // timer could be had.
    int counter = 0;
    // 2 when a timer drives the press, 1 when the button drives itself by posting WM_MOUSEMOVE.
    int timerMode = 0;
    UINT_PTR timer = 0;
    // The last pointer position in client coordinates. Timer repeats test it, as a pointer at rest
    // sends no moves.
    POINT last{};
} g_press;

bool inside(HWND b, POINT p) {
    RECT rc;
    GetClientRect(b, &rc);
    return p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom;
}

// Asks the parent for the picture and copies it unscaled from the top left corner, cut to the
// smaller of button and bitmap.
void drawButton(HWND b, HDC dc, int state) {
    VcButtonQuery q{};
    q.button = b;
    q.state = state;
    HWND parent = GetParent(b);
    if (parent) SendMessageA(parent, BTN_QUERYBITMAP, 0, reinterpret_cast<LPARAM>(&q));
    HBITMAP bmp = q.id ? LoadBitmapA(nullptr, MAKEINTRESOURCEA(q.id))
                       : q.name[0] ? LoadBitmapA(nullptr, q.name)
                                   : HBITMAP();
    if (!bmp) return; // no picture: the button stays unpainted
    BITMAP info{};
    GetObjectA(HGDIOBJ(bmp.v), sizeof info, &info);
    HDC mem = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(mem, bmp);
    RECT rc;
    GetClientRect(b, &rc);
    BitBlt(dc, 0, 0, std::min<int>(rc.right, info.bmWidth), std::min<int>(rc.bottom, info.bmHeight),
           mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before DeleteObject, which fails on a selected one.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
}

// Repaints only when the pointer crosses the edge, but sends a repeat on each call made with the
// pointer inside. Dragging off the button therefore pauses the scrolling and coming back resumes
// it.
void updateState(HWND b, POINT p) {
    g_press.last = p;
    const int now = inside(b, p) ? 1 : 2;
    if (now != g_press.state) {
        g_press.state = now;
        InvalidateRect(b, nullptr, FALSE);
    }
    if (now == 1) SendMessageA(GetParent(b), BTN_REPEAT, static_cast<WPARAM>(b.v), 0);
}

// The words are signed: under capture the pointer may be left of or above the window, and 0xFFFB
// must read as -5, not 65531.
POINT pointOf(LPARAM lp) {
    return POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
}

LRESULT CALLBACK btnwndProc(HWND b, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_LBUTTONDOWN: {
        SetCapture(b);
        g_press.button = b;
        g_press.counter = 1;
        // 0 equals neither state that updateState computes, so the call below always repaints.
        // With the pointer inside it also sends the first repeat at once, before the 300 ms wait.
        g_press.state = 0;
        updateState(b, pointOf(lp));
        g_press.timer = SetTimer(b, IDT_BTN_FIRST, 300, nullptr);
        g_press.timerMode = g_press.timer ? 2 : 1;
        SendMessageA(GetParent(b), BTN_PRESSED, static_cast<WPARAM>(b.v), 0);
        if (g_press.timerMode == 1) PostMessageA(b, WM_MOUSEMOVE, 1, lp);
        return 0;
    }
    case WM_TIMER:
        if (g_press.button != b || g_press.counter == 0) return 0;
        if (wp == IDT_BTN_FIRST) {
            KillTimer(b, IDT_BTN_FIRST);
            // 400 opens the repeating phase, in which mouse moves go through updateState too.
            g_press.counter = 400;
            g_press.timer = SetTimer(b, IDT_BTN_REPEAT, 30, nullptr);
            g_press.timerMode = g_press.timer ? 2 : 1;
            if (!g_press.timer)
                PostMessageA(b, WM_MOUSEMOVE, 1,
                             MAKELPARAM(g_press.last.x, g_press.last.y));
        } else if (wp == IDT_BTN_REPEAT) {
            updateState(b, g_press.last);
        }
        return 0;
    case WM_MOUSEMOVE: {
        if (g_press.button != b || g_press.counter == 0) return 0;
        const POINT p = pointOf(lp);
        g_press.last = p;
        if (g_press.counter == 400) {
            updateState(b, p);
        } else {
            // The state shows where the pointer is; repeats wait for the first timer.
            const int now = inside(b, p) ? 1 : 2;
            if (now != g_press.state) {
                g_press.state = now;
                InvalidateRect(b, nullptr, FALSE);
            }
        }
        if (g_press.timerMode == 1) {
            MSG m;
            // Without a timer the button keeps itself going with one posted move at a time. It
            // posts none while a mouse message is already waiting, so that a button release is not
            // held up by its own moves.
            if (!PeekMessageA(&m, b, WM_MOUSEMOVE, WM_MBUTTONUP, PM_NOREMOVE))
                PostMessageA(b, WM_MOUSEMOVE, 1, lp);
            // From 1 it takes 399 moves to reach 400, which stands in for the first timer's delay.
            if (g_press.counter < 400) ++g_press.counter;
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        if (g_press.button != b || g_press.counter == 0) return 0;
        // The press is ended before the calls below, so a message they cause finds counter 0 and
        // is ignored.
        g_press.counter = 0;
        g_press.state = 2;
        if (GetCapture() == b) ReleaseCapture();
        SendMessageA(GetParent(b), BTN_RELEASED, static_cast<WPARAM>(b.v), 0);
        InvalidateRect(b, nullptr, FALSE);
        // Both timers are killed because the press may end in either phase.
        KillTimer(b, IDT_BTN_FIRST);
        KillTimer(b, IDT_BTN_REPEAT);
        g_press.button = HWND();
        return 0;
    case BTM_DRAW:
        drawButton(b, HDC(static_cast<uint32_t>(wp)), static_cast<int>(lp));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(b, &ps);
        drawButton(b, dc, g_press.button == b ? g_press.state : 2);
        EndPaint(b, &ps);
        return 0;
    }
    default: return DefWindowProcA(b, msg, wp, lp);
    }
}

// Splitters: one drag at a time for each kind.
bool g_dragH = false, g_dragV = false;

// DrawFocusRect inverts pixels, so a second call in the same place removes the frame. Calls must
// come in pairs: a drag erases, moves and draws again, and the release erases.
void barFocus(HWND bar) {
    HDC dc = GetDC(bar);
    RECT rc;
    GetClientRect(bar, &rc);
    DrawFocusRect(dc, &rc);
    ReleaseDC(bar, dc);
}

// Slot 0 holds the left or upper pane, slot 4 the right or lower one, as HWM_SETPANES stored them.
HWND pane(HWND bar, int i) { return HWND(static_cast<uint32_t>(GetWindowLongA(bar, 4 * i))); }

// A window's rectangle in its parent's client coordinates.
RECT inParent(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    HWND parent = GetParent(w);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    if (parent) {
        ScreenToClient(parent, &a);
        ScreenToClient(parent, &b);
    }
    return RECT{a.x, a.y, b.x, b.y};
}

// Serves both splitter classes. VERTICAL means that the bar moves up and down; DRAG is the flag of
// the calling class.
LRESULT CALLBACK splitterProc(HWND bar, UINT msg, WPARAM wp, LPARAM lp, bool vertical,
                              bool& drag) {
    const int margin = vertical ? 10 : 50;
    switch (msg) {
    case HWM_SETPANES:
        SetWindowLongA(bar, 0, static_cast<LONG>(wp));
        SetWindowLongA(bar, 4, static_cast<LONG>(lp));
        return 0;
    case WM_LBUTTONDOWN:
        drag = true;
        barFocus(bar);
        SetCapture(bar);
        return 0;
    case WM_MOUSEMOVE: {
        if (!drag) return 0;
        barFocus(bar);
        HWND a = pane(bar, 0), b = pane(bar, 1);
        POINT p = pointOf(lp);
        ClientToScreen(bar, &p);
        RECT ra{}, rb{};
        if (a) GetWindowRect(a, &ra);
        if (b) GetWindowRect(b, &rb);
        RECT self;
        GetWindowRect(bar, &self);
        HWND parent = GetParent(bar);
        RECT mine = inParent(bar);
        if (!vertical) {
            // The bar stays MARGIN inside the outer edges of the two panes: from 100 to 500 it may
            // go from 150 to 450. The inner max keeps the upper bound from falling below the
            // lower, which std::clamp requires; panes from 100 to 180 pin it at 150.
            const int x = std::clamp<int>(p.x, ra.left + margin, std::max<int>(ra.left + margin, rb.right - margin));
            // Centres the bar on the pointer. The sum is in screen coordinates, while SetWindowPos
            // wants the parent's, hence the conversion; the other axis keeps its place from
            // inParent.
            POINT c{x - (self.right - self.left) / 2, self.top};
            if (parent) ScreenToClient(parent, &c);
            SetWindowPos(bar, HWND(), c.x, mine.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        } else {
            const int y = std::clamp<int>(p.y, ra.top + margin, std::max<int>(ra.top + margin, rb.bottom - margin));
            POINT c{self.left, y - (self.bottom - self.top) / 2};
            if (parent) ScreenToClient(parent, &c);
            SetWindowPos(bar, HWND(), mine.left, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        barFocus(bar);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE: {
        if (!drag) return msg == WM_CANCELMODE ? 1 : 0;
        barFocus(bar);
        if (GetCapture() == bar) ReleaseCapture();
        drag = false;
        HWND a = pane(bar, 0), b = pane(bar, 1);
        if (a && b) {
            // The panes are hidden while both change size, which is why the moves ask for no
            // repaint; SW_SHOWNA then shows them without activating either.
            ShowWindow(a, SW_HIDE);
            ShowWindow(b, SW_HIDE);
            RECT self = inParent(bar);
            RECT ra = inParent(a), rb = inParent(b);
            if (!vertical) {
                // The panes meet at the middle of the bar and keep their outer edges: a bar from
                // 300 to 306 ends one pane and starts the other at 303.
                const int c = static_cast<int16_t>((self.left + self.right) / 2);
                MoveWindow(a, ra.left, ra.top, c - ra.left, ra.bottom - ra.top, FALSE);
                MoveWindow(b, c, rb.top, rb.right - c, rb.bottom - rb.top, FALSE);
            } else {
                const int c = static_cast<int16_t>((self.top + self.bottom) / 2);
                MoveWindow(a, ra.left, ra.top, ra.right - ra.left, c - ra.top, FALSE);
                MoveWindow(b, rb.left, c, rb.right - rb.left, rb.bottom - c, FALSE);
            }
            ShowWindow(a, SW_SHOWNA);
            ShowWindow(b, SW_SHOWNA);
        }
        HWND parent = GetParent(bar);
        if (parent) SendMessageA(parent, HWN_RESIZED, 0, 0);
        return msg == WM_CANCELMODE ? 1 : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Draws nothing, but the pair validates the window; otherwise WM_PAINT would keep coming.
        BeginPaint(bar, &ps);
        EndPaint(bar, &ps);
        return 0;
    }
    default: return DefWindowProcA(bar, msg, wp, lp);
    }
}

// A window procedure has no room for extra arguments, so each class has a thin one that supplies
// its direction and drag flag.
LRESULT CALLBACK hidewndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return splitterProc(w, m, wp, lp, false, g_dragH);
}
LRESULT CALLBACK hidewndVProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return splitterProc(w, m, wp, lp, true, g_dragV);
}

bool reg(HINSTANCE inst, const char* name, WNDPROC proc, UINT style, LPCSTR cursor, HBRUSH bg,
         int extra) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorA(nullptr, cursor);
    wc.hbrBackground = bg;
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

} // namespace

// Stops at the first class that fails and leaves the earlier ones registered. The last argument is
// the extra bytes: 4 for the record handle, 0 for the button, whose state is in g_press, and 8 for
// two pane handles.
bool vcRegisterSmallClasses(HINSTANCE inst) {
    const HBRUSH none = HBRUSH(static_cast<uint32_t>(GetStockObject(NULL_BRUSH).v));
    return reg(inst, "vcscrl", vcscrlProc, CS_HREDRAW | CS_VREDRAW, IDC_ARROW,
               GetSysColorBrush(COLOR_SCROLLBAR), 4) &&
           reg(inst, "btnwnd", btnwndProc, CS_HREDRAW | CS_VREDRAW, IDC_ARROW, HBRUSH(), 0) &&
           reg(inst, "hidewnd", hidewndProc, 0, IDC_SIZEWE, none, 8) &&
           reg(inst, "hidewnd_v", hidewndVProc, 0, IDC_SIZENS, none, 8);
}

// Scrolling sets these often: the bar is told only of a change.
void vcscrlSetRange(HWND scrl, int maxPos) {
    HWND bar = GetDlgItem(scrl, IDC_VCS_BAR);
    if (!bar) return;
    int lo = 0, hi = 0;
    SendMessageA(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    // SBM_SETRANGE does not redraw the bar; the lower end is always 0.
    if (lo != 0 || hi != maxPos) SendMessageA(bar, SBM_SETRANGE, 0, maxPos);
}

void vcscrlSetPos(HWND scrl, int pos) {
    HWND bar = GetDlgItem(scrl, IDC_VCS_BAR);
    if (bar && SendMessageA(bar, SBM_GETPOS, 0, 0) != pos)
        SendMessageA(bar, SBM_SETPOS, static_cast<WPARAM>(pos), TRUE);
}

namespace {
// Compares in the parent's coordinates, the ones MoveWindow takes, and skips a move that would
// only cause needless repainting.
void moveIfChanged(HWND w, int x, int y, int cx, int cy) {
    const RECT now = inParent(w);
    if (now.left == x && now.top == y && now.right - now.left == cx && now.bottom - now.top == cy)
        return;
    MoveWindow(w, x, y, cx, cy, TRUE);
}
} // namespace

// Puts a scroll window at its edge of the grid, allowing for the other one. Both must have their
// final visibility before the call, since the sizes depend on it.
void vcscrlPlace(HWND scrl) {
    VcScrollWnd rec;
    if (!scrlRecord(scrl, &rec)) return;
    HWND grid = rec.owner;
    const bool vShown = IsWindowVisible(vcGetScrollWnd(grid, true)) &&
                        vcGetScrollWnd(grid, true) != HWND();
    const bool hShown = vcGetScrollWnd(grid, false) != HWND() &&
                        IsWindowVisible(vcGetScrollWnd(grid, false));
    // Both shown: the horizontal bar leaves the corner empty.
    HLOCAL h = scrlHandle(scrl);
    // REC is a copy, so the flag is changed in the block itself; scrlLayout at the end reads it
    // from there.
    if (auto* r = static_cast<VcScrollWnd*>(LocalLock(h))) {
        r->flags = static_cast<uint8_t>((r->flags & ~1) | (vShown && hShown ? 1 : 0));
        LocalUnlock(h);
    }
    RECT rc;
    GetClientRect(grid, &rc);
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    if (rec.kind == IDC_VC_VSCROLL) {
        const int w = std::min<int>(cx, rc.right);
        // The two overlap by one pixel: with a grid 200 high and cy = 17 the vertical one ends at
        // 184 and the horizontal one starts at 183.
        const int hgt = rc.bottom - (hShown ? cy - 1 : 0);
        moveIfChanged(scrl, rc.right - w, 0, w, std::max(hgt, 0));
    } else {
        moveIfChanged(scrl, 0, rc.bottom - cy, rc.right, cy);
    }
    // Needed even when nothing moved: a change of the corner flag alone brings no WM_SIZE.
    scrlLayout(scrl);
}
