/*
 * Turns positions dropped from other windows into stored conditions, and carries events between
 * lists with the mouse. A dropped record becomes a position text in evddPosText, a stored
 * condition in evddMakeCondFromPos and a list entry in evddDropPosition. Mouse input for a list
 * arrives at a filter window laid over it, whose window long 0 holds the list handle; a left press
 * there toggles the item, starts a drag or is handed on as a plain click. Presses and drags run
 * their own message loops under the mouse capture, and record what the list must show in its
 * evlProp.
 */
#include "evl_dragdrop.h"

#include "evl_listbox.h"
#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "session/connect.h"
#include "session/kif.h"
#include "session/programs.h"
#include "util/dragrec.h"

#include <src_file.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Strips blanks and tabs but no other white space. Text made up of nothing else gives an empty
// string, which evddPosText rejects.
std::string trimmed(const char* text) {
    std::string t = text;
    const size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = t.find_last_not_of(" \t");
    return t.substr(a, b - a + 1);
}

// The whole text must be a number in the given radix: "1F" with radix 16 gives 31, while "12ab"
// with radix 10 returns false. In that second case *value has still been set, to 12; only empty
// text leaves it untouched, so callers preset it to 0.
bool isNumber(const std::string& t, int radix, uint32_t* value) {
    if (t.empty()) return false;
    char* end = nullptr;
    *value = uint32_t(std::strtoul(t.c_str(), &end, radix));
    return end && !*end;
}

// "file#text", or the text alone without a file.
std::string posOf(const std::string& file, const std::string& text) {
    return file == "-" || file.empty() ? text : file + "#" + text;
}

} // namespace

// Walks the load modules from 1 until one has no name, and the functions of each from 1 until the
// lookup fails. Names are compared with case, files without. A leading underscore in the name may
// be missing from the symbol: "_main" finds "_main" and "main", but "main" does not find "_main".
int evddIsFuncOfFile(const char* file, const char* name) {
    const std::string alt = name[0] == '_' ? name + 1 : name;
    for (uint32_t p = 1; p <= 20; ++p) {
        char pname[MAX_PATH] = "";
        if (FioPno2Pname(p, pname) != 0) break;
        for (uint32_t i = 1;; ++i) {
            char f[MAX_PATH] = "", fn[256] = "";
            if (SymGetFuncname(p, i, f, fn) != 0) break;
            if (std::strcmp(fn, name) != 0 && alt != fn) continue;
            // A function recorded with file "-" counts for whichever file was asked about. A match
            // in a different file does not end the search, since another file or module may hold a
            // function of the same name.
            if (std::strcmp(f, "-") == 0 || strcasecmp(f, file) == 0) return 1;
        }
    }
    return 0;
}

int evddPosText(const evtCondItem* rec, char* out, int size, int* code) {
    const std::string text = trimmed(rec->text);
    // These early failures return before *code is written, so the caller must have set it.
    if (text.empty() || text.size() > 512) return -1;
    *code = 0;
    // The high byte tells where the record comes from, the low byte what rec->value holds: 0x0102
    // splits into origin 0x100 and kind 2. Under origin 0x100, kind 1 means a decimal line number
    // and kind 2 a hexadecimal address.
    const uint16_t origin = rec->kind & 0xFF00, kind = rec->kind & 0xFF;
    std::string result;
    uint32_t addr = 0;
    bool found = false;
    std::string file = rec->source;
    if (origin == 0x100) {
        uint32_t v = 0, line = 0;
        if (kind == 1) {
            isNumber(rec->value, 10, &line);
            // Dragging the line number itself, such as text "120" with value "120", means the line
            // and not a symbol. Zero is excluded because line stays 0 when the value is empty.
            if (isNumber(text, 10, &v) && v == line && v != 0) {
                // The line number itself: the line's code position.
                const int n = utlCountLoadModules();
                uint32_t a = 0;
                bool ok = false;
                // With fewer than two load modules the current program is asked. Otherwise the
                // modules are tried in order and the first one that has code for the line wins.
                if (n < 2) {
                    ok = SymGetAddr(kifCurProg(), rec->source, line, &a) == 0;
                } else {
                    for (int p = 1; p <= n && !ok; ++p)
                        ok = SymGetAddr(uint32_t(p), rec->source, line, &a) == 0;
                }
                if (!ok) return -1;
                char pos[SRC_POS_TEXT_MAX + 1] = "";
                srcAddrToPosText(a, pos, sizeof pos);
                std::snprintf(out, size_t(size), "%s", pos);
                *code = 1;
                return 0;
            }
            // For other text the line only serves to find an address, from which the file and
            // function are looked up below. If that fails, the file given in the record is used.
            found = line != 0 && kifFindFileProg(rec->source, uint16_t(line), &addr) == 0;
        } else if (kind == 2) {
            uint32_t b = 0;
            // Compared as numbers, so "1f0" and "01F0" are the same address. The output takes the
            // spelling of rec->value, not that of the dragged text.
            if (isNumber(text, 16, &v) && isNumber(rec->value, 16, &b) && v == b) {
                std::snprintf(out, size_t(size), "%s", rec->value);
                *code = 1;
                return 0;
            }
            found = isNumber(rec->value, 16, &addr);
        } else {
            return -1;
        }
        std::string func = "-";
        char f[MAX_PATH] = "", fn[256] = "";
        uint16_t l = 0;
        if (found && kifGetLine(kifAddrToProg(addr), addr, f, &l, fn) == 0) {
            file = f;
            func = fn[0] ? fn : "-";
        }
        result = posOf(file, text);
        // The symbol search runs only when no enclosing function was found. Inside a function the
        // text keeps code 0, even if it is also the name of a function.
        if (func == "-" && evddIsFuncOfFile(file.c_str(), text.c_str())) *code = 1;
    } else if (origin == 0x200) {
        if (kind != 2) return -1;
        uint32_t v = 0, b = 0;
        if (isNumber(text, 16, &v) && isNumber(rec->value, 16, &b) && v == b) {
            std::snprintf(out, size_t(size), "%s", rec->value);
            *code = 1;
            return 0;
        }
        char f[MAX_PATH] = "", fn[256] = "";
        uint16_t l = 0;
        // This origin does not use rec->source. Without a line entry for the address the file
        // stays "-", and posOf then gives the text alone.
        file = "-";
        if (isNumber(rec->value, 16, &b) && kifGetLine(kifAddrToProg(b), b, f, &l, fn) == 0)
            file = f;
        result = posOf(file, text);
        // Here the enclosing function plays no part. With the file still "-", only functions that
        // are themselves recorded under "-" can match.
        if (evddIsFuncOfFile(file.c_str(), text.c_str())) *code = 1;
    } else {
        result = text;
    }
    // A text that does not fit with its terminator is refused, since a shortened name could stand
    // for another symbol.
    if (int(result.size()) >= size) return -1;
    std::snprintf(out, size_t(size), "%s", result.c_str());
    return 0;
}

// Nothing is stored until the text has parsed and the condition has resolved, so an error up to
// that point leaves the event list as it was.
int evddMakeCondFromPos(const evtCondItem* rec, uint16_t* number) {
    char pos[SRC_POS_TEXT_MAX + 1] = "";
    int code = 0;
    if (evddPosText(rec, pos, sizeof pos, &code) != 0) return 45061;
    char probe[SRC_POS_TEXT_MAX + 1];
    // The parser gets a copy, so pos is still intact when it goes into the address fields below.
    std::memcpy(probe, pos, sizeof probe);
    uint32_t a = 0;
    if (adrParseExpr(probe, &a, 0) < 0) return 45061;
    evtCond c{};
    evtCondInit(&c);
    // This flag is tested first; when it is set, the code result from evddPosText makes no
    // difference to the condition.
    if (appBoardInfo().flags & 4) {
        c.BusSts = 16;
        c.MatchMode = 1;
    } else if (code) {
        c.BusSts = 0;
        c.MatchMode = 1;
    } else {
        c.BusSts = 12;
        c.MatchMode = 0x71;
        c.DataSize = 8;
    }
    // Start and end get the same text, so the condition covers a single position.
    std::snprintf(c.StartAdr.szPointAdr, sizeof c.StartAdr.szPointAdr, "%s", pos);
    std::snprintf(c.EndAdr.szPointAdr, sizeof c.EndAdr.szPointAdr, "%s", pos);
    if (const int rc = evtCondResolvePos(&c, nullptr)) return rc;
    char name[EVT_NAME_MAX + 1] = "";
    dbEvtMakeName(EVT_K_COND, name);
    // The number is read from c after the store, and *number is written only on success.
    if (const int rc = dbEvtSetCond(&c, name, 1)) return rc;
    *number = c.event_no;
    if (const HWND m = appMainWnd()) SendMessageA(m, WM_FR_EVTCHANGED, 0, 0);
    return 0;
}

int evddIsListTarget(HWND wnd, HWND list) {
    return list && wnd && (wnd == list || evlGetListOfFilter(wnd) == list);
}

// Runs a nested message loop, so the caller is held here until the press ends, while other windows
// still get their messages. LOOK is called with true first and with false last, however the press
// ends.
bool evddTrackPress(HWND capture, const std::function<bool(POINT)>& hit,
                    const std::function<void(bool)>& look) {
    SetCapture(capture);
    look(true);
    bool over = true, released = false;
    MSG m;
    while (GetCapture() == capture) {
        if (!GetMessageA(&m, HWND(), 0, 0)) {
            PostQuitMessage(int(m.wParam)); // for the loop that ends the program
            break;
        }
        // Escape is taken here whichever window it was meant for, and is not dispatched.
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
        const bool mine = m.hwnd == capture;
        if (mine && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)) {
            // Under capture the mouse may be left of or above the window, so the coordinates are
            // signed: a low word of 0xFFFB is -5, not 65531.
            over = hit(POINT{int16_t(LOWORD(m.lParam)), int16_t(HIWORD(m.lParam))});
            if (m.message == WM_LBUTTONUP) {
                released = true;
                break;
            }
            look(over);
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // If another window has taken the capture meanwhile, it must keep it.
    if (GetCapture() == capture) ReleaseCapture();
    look(false);
    // A lost capture or Escape ends the press without it.
    return released && over;
}

uint16_t evddDropPosition(HWND dlg, const VcDragRecord* drop) {
    evtCondItem rec{};
    evtCopyCondition(drop, &rec);
    uint16_t number = 0;
    if (const int rc = evddMakeCondFromPos(&rec, &number)) {
        msgError(dlg, rc, MB_OK);
        return 0;
    }
    HWND list = evlGetListOfFilter(rec.window);
    if (!list) list = rec.window;
    evlProp p;
    // The condition is already stored at this point, so its number is returned even if the window
    // is no condition list. The search by node avoids a second entry when the list holds it
    // already.
    if (list && evlGetProp(list, &p) && (p.flags & EVL_F_CONDLIST))
        if (const HLST n = dbEvtFindByKey(dbEvtList(), number, EVT_K_COND))
            if (evlFindItem(list, n) < 0) evlInsertEvent(list, n);
    return number;
}

// ---- the filter window and drags between lists

namespace {

bool g_forwarding = false; // a forwarded click is being handled
// evlGetListOfFilter compares against this same class name in a literal of its own; the two must
// change together.
const char kFilterClass[] = "EventListFilter";
const char kImageClass[] = "DraggingEventIcon";

// The handle is stored only after CreateWindowExA has returned, so messages sent during creation
// get a null list here.
HWND listOf(HWND filter) {
    return HWND(uint32_t(GetWindowLongA(filter, 0)));
}

// Replays a click on the list and pumps the list's messages until the button-up has been handled,
// so the selection is up to date when this returns. The filter covers exactly the list's client
// area, which is why the coordinates pass unchanged.
void forwardClick(HWND list, WPARAM wp, LPARAM lp) {
    PostMessageA(list, WM_LBUTTONDOWN, wp, lp);
    PostMessageA(list, WM_LBUTTONUP, wp, lp);
    // While this is set, a button-up that reaches the filter gets default handling instead of
    // being posted to the list once more.
    g_forwarding = true;
    MSG m;
    while (PeekMessageA(&m, list, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
        if (m.message == WM_LBUTTONUP) break;
    }
    g_forwarding = false;
}

bool imageHit(HWND list, int index, POINT pt) {
    return evlItemFromPoint(list, pt) == index && evlHitPart(list, index, pt) == 1;
}

// Does nothing when the state is unchanged, so mouse moves that stay on or off the image cause no
// repaint. An index of -1 means that no image is pressed.
void setPressed(HWND list, int index) {
    evlProp p;
    if (!evlGetProp(list, &p) || p.pressed == index) return;
    p.pressed = index;
    evlSetProp(list, &p);
    InvalidateRect(list, nullptr, FALSE);
}

void setDragState(HWND list, uint16_t drag) {
    evlProp p;
    if (!evlGetProp(list, &p) || p.drag == drag) return;
    p.drag = drag;
    evlSetProp(list, &p);
    InvalidateRect(list, nullptr, FALSE);
}

// The capture loop of a press on an item's image; true when released on it.
bool trackImage(HWND list, HWND filter, int index) {
    return evddTrackPress(
        filter, [&](POINT pt) { return imageHit(list, index, pt); },
        [&](bool over) { setPressed(list, over ? index : -1); });
}

// Paints from what makeImage left in the window: the name as window text, a long at 0 for several
// events, the kind at 4 and the status at 6.
LRESULT CALLBACK imageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT c{};
        GetClientRect(h, &c);
        char name[EVT_NAME_MAX + 1] = "";
        GetWindowTextA(h, name, sizeof name);
        const uint16_t kind = GetWindowWord(h, 4);
        const uint8_t status = uint8_t(GetWindowWord(h, 6));
        const COLORREF text = GetSysColor(COLOR_WINDOW), back = GetSysColor(COLOR_HIGHLIGHT);
        if (GetWindowLongA(h, 0)) {
            // Three boxes are drawn back to front, each 5 left of and 4 above the last. In the 92
            // by 28 window they start at (10,8), (5,4) and (0,0), and the last one lies on top.
            RECT r{c.left + 10, c.top + 8, c.right - 2, c.bottom - 2};
            for (int i = 0; i < 3; ++i) {
                evlDrawNameBox(dc, &r, 0, 1, text, back, text, name, kind, status);
                r.left -= 5;
                r.right -= 5;
                r.top -= 4;
                r.bottom -= 4;
            }
        } else {
            evlDrawNameBox(dc, &c, 0, 1, text, back, text, name, kind, status);
        }
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT c{};
        GetClientRect(h, &c);
        FillRect(HDC(uint32_t(wp)), &c, GetSysColorBrush(COLOR_HIGHLIGHT));
        return 1;
    }
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

HWND makeImage(HWND list, POINT at, HLST first, bool several) {
    static bool registered = false;
    // A failed registration leaves the flag false, so the next call tries again.
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = imageProc;
        wc.cbWndExtra = 8;
        wc.lpszClassName = kImageClass;
        registered = RegisterClassA(&wc) != 0;
    }
    char name[EVT_NAME_MAX + 1] = "";
    uint16_t number = 0, kind = 0;
    uint8_t status = 0;
    if (first) {
        dbEvtGetName(first, name);
        dbEvtGetKeyStatus(first, &number, &kind, &status);
    }
    // Disabled and shown without activation, so the image takes neither the mouse nor the focus
    // away from the list being dragged.
    const HWND w =
        CreateWindowExA(WS_EX_TOPMOST, kImageClass, name, WS_POPUP | WS_DISABLED, at.x, at.y,
                        several ? 92 : 84, several ? 28 : 20, list, HMENU(), HINSTANCE(), nullptr);
    if (!w) return w;
    // The extra bytes are filled before the window is shown, because painting reads them.
    SetWindowLongA(w, 0, several ? 1 : 0);
    SetWindowWord(w, 4, kind);
    SetWindowWord(w, 6, status);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

uint16_t dragKeys() {
    uint16_t d = EVL_DRAG_ON;
    if (GetAsyncKeyState(VK_CONTROL) < 0) d |= EVL_DRAG_CTRL;
    if (GetAsyncKeyState(VK_SHIFT) < 0) d |= EVL_DRAG_SHIFT;
    return d;
}

} // namespace

// The window must be the filter of an enabled condition list other than the source. Events from a
// condition list may only go to one with the same parent. One event of an accepted kind is enough
// for the whole set.
int evddCanDrop(HWND source, HWND wnd, const std::vector<HLST>& nodes) {
    char cls[64] = "";
    if (!wnd || !GetClassNameA(wnd, cls, sizeof cls) || strcasecmp(cls, kFilterClass) != 0)
        return 0;
    const HWND target = listOf(wnd);
    evlProp t, s;
    if (!target || target == source || !IsWindowEnabled(target) || !evlGetProp(target, &t) ||
        !evlGetProp(source, &s))
        return 0;
    if (!(t.flags & EVL_F_CONDLIST)) return 0;
    if ((s.flags & EVL_F_CONDLIST) && GetParent(source) != GetParent(target)) return 0;
    for (HLST n : nodes) {
        if (!n) continue;
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(n, &number, &kind);
        if (kind & t.accept) return 1;
    }
    return 0;
}

int evlAddEvents(HWND target, std::vector<HLST>* nodes) {
    int added = 0;
    for (HLST& n : *nodes) {
        if (!n) continue;
        if (evlFindItem(target, n) >= 0) {
            char name[EVT_NAME_MAX + 1] = "";
            dbEvtGetName(n, name);
            msgReportEx(GetParent(target), 62229, name, nullptr, MB_OK);
            // A cleared entry is skipped by evddMoveEvents, so the duplicate stays in the source
            // list.
            n = 0;
            continue;
        }
        if (evlInsertEvent(target, n) >= 0) added = 1;
    }
    return added;
}

int evddMoveEvents(HWND source, HWND target, std::vector<HLST>* nodes) {
    const int r = evlAddEvents(target, nodes);
    evlProp s;
    // Removal applies to a condition list under the same parent. From another source, such as a
    // list of all events, a move only adds to the target.
    if (GetParent(source) == GetParent(target) && evlGetProp(source, &s) &&
        (s.flags & EVL_F_CONDLIST))
        for (HLST n : *nodes)
            if (const int i = evlFindItem(source, n); n && i >= 0) evlRemoveItem(source, i);
    return r;
}

int evddDrag(HWND list, POINT press, POINT grab) {
    std::vector<HLST> nodes;
    if (evlGetSelNodes(list, &nodes) <= 0) return 0;
    const HLST first = nodes.front();
    const bool several = nodes.size() > 1;
    SetCapture(list);
    const HCURSOR ok = LoadCursorA(HINSTANCE(), "EV_OK"), bad = LoadCursorA(HINSTANCE(), "EV_BAD");
    bool dragging = false, cancelled = false;
    int shown = -1; // the cursor shown: 1 OK, 0 BAD
    HWND image{}, target{};
    POINT pt = press;
    MSG m;
    while (GetCapture() == list && GetMessageA(&m, HWND(), 0, 0)) {
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            cancelled = true;
            break;
        }
        const bool mine = m.hwnd == list;
        if (mine && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)) {
            POINT c{int16_t(LOWORD(m.lParam)), int16_t(HIWORD(m.lParam))};
            ClientToScreen(list, &c);
            pt = c;
        } else {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (dragging) setDragState(list, dragKeys());
        // The drag starts beyond 10 pixels on either axis: from x 100, 110 is still a click and
        // 111 is a drag.
        if (!dragging && (std::abs(pt.x - press.x) > 10 || std::abs(pt.y - press.y) > 10)) {
            dragging = true;
            setDragState(list, dragKeys());
            std::vector<HLST> kept;
            for (HLST n : nodes) {
                uint16_t number = 0, kind = 0;
                uint8_t status = 0;
                dbEvtGetKeyStatus(n, &number, &kind, &status);
                // Only valid conditions and links can be dropped. If none is left, evddCanDrop has
                // nothing to accept and no window becomes a target.
                if ((kind == EVT_K_COND || kind == EVT_K_LINK) && !(status & EVT_S_INVALID))
                    kept.push_back(n);
            }
            nodes.swap(kept);
            image = makeImage(list, POINT{pt.x - grab.x, pt.y - grab.y}, first, several);
        }
        if (dragging) {
            const POINT at{pt.x - grab.x, pt.y - grab.y};
            if (image) SetWindowPos(image, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            // The window is looked up one pixel above the image's top left corner, not under the
            // mouse. With the mouse at (200,150) and a grab of (30,8), the image stands at
            // (170,142) and the point tested is (170,141).
            const HWND under = WindowFromPoint(POINT{at.x, at.y - 1});
            target = evddCanDrop(list, under, nodes) ? under : HWND();
            const int want = target ? 1 : 0;
            if (want != shown) {
                SetCursor(want ? ok : bad);
                shown = want;
            }
        }
        // Tested after the target has been worked out, so the drop uses the place of the release.
        if (mine && m.message == WM_LBUTTONUP) break;
    }
    if (GetCapture() == list) ReleaseCapture();
    const bool copy = GetAsyncKeyState(VK_CONTROL) < 0;
    // The drag state, cursor and image are cleared before the events are added, as evlAddEvents
    // may open a message box.
    setDragState(list, 0);
    SetCursor(HCURSOR());
    if (image) DestroyWindow(image);
    if (dragging && !cancelled && target) {
        const HWND to = listOf(target);
        if (copy)
            evlAddEvents(to, &nodes);
        else
            evddMoveEvents(list, to, &nodes);
    }
    return dragging ? 1 : 0;
}

LRESULT CALLBACK evddFilterProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND list = listOf(h);
    switch (msg) {
    case WM_CREATE:
    case WM_MOVE:
    case WM_SIZE:
        // The filter is a sibling of the list and must stay above it to receive the mouse.
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return DefWindowProcA(h, msg, wp, lp);
    case WM_ERASEBKGND:
        // Nothing is erased here and nothing drawn in WM_PAINT, so the list beneath stays visible.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        if (list) PostMessageA(list, msg, wp, lp);
        return 0;
    case WM_LBUTTONUP:
        if (g_forwarding || !list) return DefWindowProcA(h, msg, wp, lp);
        PostMessageA(list, msg, wp, lp);
        return 0;
    case WM_LBUTTONDOWN: {
        if (!list) return 0;
        if (HWND p = GetParent(h)) SetWindowPos(p, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        POINT pt{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
        const int i = evlItemFromPoint(list, pt);
        int part = i < 0 ? 5 : evlHitPart(list, i, pt);
        if (part == 1) {
            uint16_t number = 0, kind = 0;
            uint8_t status = 0;
            dbEvtGetKeyStatus(evlGetItemNode(list, i), &number, &kind, &status);
            // Pressing the image of these events does not toggle them, so the image is treated
            // like the name and can start a drag.
            if (kind == EVT_K_COND || kind == EVT_K_LINK || (status & EVT_S_INVALID)) part = 3;
        }
        if (part == 1) {
            SetFocus(list);
            if (trackImage(list, h, i))
                if (const int rc = evlToggleItem(list, i)) msgError(GetParent(list), rc, MB_OK);
        } else if (part == 2 || part == 3) {
            // An unselected item is clicked first, so that the drag has it to carry. For a
            // selected one the click waits: a plain click would cut a multiple selection down to
            // this item before the drag could take it all. It is made up for if no drag came
            // about.
            const bool wasSel = SendMessageA(list, LB_GETSEL, i, 0) > 0;
            if (!wasSel) forwardClick(list, wp, lp);
            RECT r{};
            SendMessageA(list, LB_GETITEMRECT, i, LPARAM(&r));
            const POINT grab{pt.x - r.left, pt.y - r.top};
            POINT screen = pt;
            ClientToScreen(list, &screen);
            SetFocus(list);
            const int dragged = evddDrag(list, screen, grab);
            if (wasSel && !dragged) forwardClick(list, wp, lp);
        } else {
            forwardClick(list, wp, lp);
        }
        return 0;
    }
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

HWND evddCreateFilter(HWND list) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        // Without CS_DBLCLKS the filter would get no double clicks to pass on, and items could not
        // be opened that way.
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = evddFilterProc;
        wc.cbWndExtra = 4;
        wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
        wc.lpszClassName = kFilterClass;
        registered = RegisterClassA(&wc) != 0;
    }
    RECT c{};
    GetClientRect(list, &c);
    // Created as a child of the list's parent at (0,0); evlFitFilter then moves it over the list.
    const HWND f =
        CreateWindowExA(WS_EX_TRANSPARENT, kFilterClass, "", WS_CHILD | WS_VISIBLE, 0, 0, c.right,
                        c.bottom, GetParent(list), HMENU(), HINSTANCE(), nullptr);
    if (!f) return f;
    SetWindowLongA(f, 0, LONG(list.v));
    evlFitFilter(list, f);
    return f;
}
