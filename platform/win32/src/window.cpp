// Window data without a toolkit. One lock; no lock is held while a window
// procedure, a hook or the backend runs.
#include "wndinternal.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Data of one registered class, keyed by its atom in Data. wndExtra gives the size of the extra
// bytes that mvxWndAdd allots to a new window, while extra holds the bytes shared by all windows
// of the class.
struct ClassData {
    std::string name;
    UINT style = 0;
    HBRUSH background;
    HCURSOR cursor;
    HICON icon;
    int wndExtra = 0;
    std::vector<uint8_t> extra;
};

// Everything kept for one window. A child style window uses parent and the others use owner;
// GetParent and the GWLP_HWNDPARENT index choose between the two by style, not by which field is
// set.
struct WndData {
    ATOM atom = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    std::string text;
    std::vector<uint8_t> extra;
    std::vector<std::pair<std::string, HANDLE>> props;
    // Handles, not pointers: a parent or owner may already be gone, so each use looks it up again
    // with findLocked or passes the handle to a call that checks it.
    HWND parent;
    HWND owner;
    std::vector<HWND> children; // top of the z-order first: creation order
    RECT rect{};                // in the parent's client coordinates
    int clientTop = 0;          // rows above the client area (a menu bar)
    RECT normal{};              // the rectangle before maximising or minimising
    // An opaque pointer for the backend. It is stored and handed back, and removing the window
    // does not free it.
    void* backend = nullptr;
};

// The window tree is stored twice, as the parent handle in a window and as the ordered child list
// in its parent, or topLevel when it has no parent. Both must change under the same hold of mx.
struct Data {
    std::mutex mx;
    std::unordered_map<ATOM, ClassData> classes;
    std::unordered_map<uint32_t, WndData> wnds;
    std::vector<HWND> topLevel;
};

// Allocated once and never deleted, so calls made late in process exit, for example from static
// destructors, still find a live mutex and tables.
Data& data() {
    static Data* d = new Data;
    return *d;
}

// Read without mx. Callers load the pointer once into a local and use that copy for both the null
// test and the call, so a swap in between cannot turn it null.
std::atomic<const MvxWindowBackend*> g_backend{nullptr};

const MvxWindowBackend* backend() {
    return g_backend.load();
}

// Must be called with mx released, since the backend may call back into functions that take it.
// Without a backend, or without a changed callback, it does nothing.
void notifyChanged(HWND hwnd, int what) {
    if (auto* b = backend(); b && b->changed) b->changed(hwnd, what);
}

// The caller must hold mx, and the pointer is good until the window is erased or the lock is
// released. Adding other windows does not move it, because unordered_map keeps its elements in
// place. A miss also sets the last error.
WndData* findLocked(Data& d, HWND hwnd) {
    auto it = d.wnds.find(hwnd.v);
    if (it == d.wnds.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return &it->second;
}

// F(window data) under the lock; FALLBACK when there is no such window.
template <class R, class F> R withWnd(HWND hwnd, R fallback, F f) {
    Data& d = data();
    // F runs with mx held and std::mutex is not recursive, so F must not send messages or call a
    // window function that locks.
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    return w ? f(*w) : fallback;
}

// Returns the list that holds this window, by reference and for use under mx. It depends on
// w.parent, so take a window out of its list before changing that field. Owned windows without a
// parent are in topLevel.
std::vector<HWND>& siblingsLocked(Data& d, const WndData& w) {
    if (w.parent) {
        if (WndData* p = findLocked(d, w.parent)) return p->children;
    }
    return d.topLevel;
}

// Focus, activation, capture and key states are per thread, as in Win32. A call on one thread
// neither sees nor clears those of another.
thread_local HWND t_focus;
thread_local HWND t_active;
thread_local HWND t_capture;
thread_local BYTE t_keys[256];

struct Hook {
    HHOOK id;
    int kind;
    DWORD tid;
    HOOKPROC proc;
};
// Hooks have their own mutex, separate from the window data. A hook procedure is copied out under
// it and called after it is released, so it may add or remove hooks itself.
std::mutex g_hookMx;
std::vector<Hook> g_hooks; // newest last
uintptr_t g_nextHook = 1;

// A name below 0x10000 is an atom and not a pointer, so it must not be read as a string. Atom 5 is
// compared as the text "#5"; real names match without regard to case.
bool propNameIs(const std::string& have, LPCSTR name) {
    uintptr_t atom = reinterpret_cast<uintptr_t>(name);
    if (atom < 0x10000) return have == "#" + std::to_string(atom);
    return strcasecmp(have.c_str(), name) == 0;
}

auto findProp(WndData& w, LPCSTR name) {
    return std::find_if(w.props.begin(), w.props.end(),
                        [name](const auto& p) { return propNameIs(p.first, name); });
}

// Builds the stored form that propNameIs compares with. The two must use the same "#number" form,
// or properties set by atom would not be found again.
std::string propKey(LPCSTR name) {
    uintptr_t atom = reinterpret_cast<uintptr_t>(name);
    return atom < 0x10000 ? "#" + std::to_string(atom) : std::string(name);
}

// Reads or writes WIDTH bytes of BYTES at OFFSET; false when they lie outside.
bool extraAccess(std::vector<uint8_t>& bytes, int offset, int width, bool set, LONG_PTR value,
                 LONG_PTR* old) {
    // The negative test comes first because the cast to size_t would turn -4 into a huge number.
    // With 8 extra bytes, offset 4 and width 4 end at 8 and pass; offset 6 ends at 10 and fails
    // with ERROR_INVALID_INDEX.
    if (offset < 0 || static_cast<size_t>(offset) + width > bytes.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    // The bytes land in the low end of a zeroed 64-bit value, which relies on a little-endian
    // machine. Four-byte values are then sign-extended and two-byte ones zero-extended: FF FF FF
    // FF reads as -1, FF FF as 65535.
    int64_t v = 0;
    std::memcpy(&v, bytes.data() + offset, width);
    if (width == 4)
        v = static_cast<int32_t>(v);
    else if (width == 2)
        v = static_cast<uint16_t>(v);
    *old = static_cast<LONG_PTR>(v);
    // Written after the old value was read, so a caller that sets gets the previous contents back.
    if (set) std::memcpy(bytes.data() + offset, &value, width);
    return true;
}

// WS_POPUP wins when both bits are set: such a window is treated as top-level, with an owner
// instead of a parent.
bool isChildStyle(DWORD style) {
    return (style & WS_CHILD) && !(style & WS_POPUP);
}

// Climbs from a child to its nearest ancestor that is not a child window and returns a top-level
// window unchanged. If a link in the chain is gone, the last handle reached is returned. The
// caller holds mx.
HWND topLevelOfLocked(Data& d, HWND hwnd) {
    for (;;) {
        WndData* w = findLocked(d, hwnd);
        if (!w || !w->parent || !isChildStyle(w->style)) return hwnd;
        hwnd = w->parent;
    }
}

// Gives the screen position of the client area's corner. The backend is asked first, before mx is
// taken, and the stored rectangles are the fallback when it has no answer.
POINT originOf(HWND hwnd) {
    if (auto* b = backend(); b && b->origin)
        if (POINT p; b->origin(hwnd, &p)) return p;
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    POINT p{0, 0};
    // Adds up offsets on the way to the root. A window at (100,50) with clientTop 20 holding a
    // child at (10,5) gives the child the origin (110,75): 10+100 and 5+50+20.
    while (WndData* w = findLocked(d, hwnd)) {
        p.x += w->rect.left;
        p.y += w->rect.top + w->clientTop;
        if (!w->parent) break;
        hwnd = w->parent;
    }
    return p;
}

// A program's size of a top-level window kept inside its track sizes.
RECT limited(HWND hwnd, RECT r) {
    MINMAXINFO mm;
    if (!MvxGetMinMaxInfo(hwnd, &mm)) return r;
    // Track sizes do not bind a maximised or minimised window. ShowWindow stores the new style
    // before it calls applyRect, so the maximised rectangle passes through here unclamped.
    if (GetWindowLongA(hwnd, GWL_STYLE) & (WS_MAXIMIZE | WS_MINIMIZE)) return r;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With a minimum of 200 and a maximum of 100, a width of 50 becomes 200: the minimum
    // wins.
    LONG w = std::clamp<LONG>(r.right - r.left, mm.ptMinTrackSize.x,
                              std::max(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x));
    LONG h = std::clamp<LONG>(r.bottom - r.top, mm.ptMinTrackSize.y,
                              std::max(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y));
    return RECT{r.left, r.top, r.left + w, r.top + h};
}

// Sets the rectangle and sends WM_MOVE and WM_SIZE for what changed.
void applyRect(HWND hwnd, const RECT& given, bool tellBackend) {
    // tellBackend is false when the backend itself reports the rectangle. It is then taken as
    // given, without limits, and is not echoed back. limited sends a message, so it has to run
    // before the lock is taken.
    const RECT r = tellBackend ? limited(hwnd, given) : given;
    RECT old;
    int top = 0;
    {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        if (!w) return;
        // Old and new values are compared from copies after the lock is released, because the
        // messages below run window procedures that may call back into this code.
        old = w->rect;
        w->rect = r;
        top = w->clientTop;
    }
    // Position and size are judged apart: going from (10,10,110,60) to (20,10,120,60) is a move
    // without a resize, so just WM_MOVE is sent.
    bool moved = old.left != r.left || old.top != r.top;
    bool sized =
        old.right - old.left != r.right - r.left || old.bottom - old.top != r.bottom - r.top;
    // The backend hears of the change before the window does, so a WM_SIZE handler runs after the
    // backend was told.
    if (tellBackend && (moved || sized)) notifyChanged(hwnd, MVX_WC_RECT);
    if (moved) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    // WM_SIZE carries the client size: a 640 by 480 window with clientTop 20 reports 640 by 460.
    // The kind comes from the current style, so a style change must be stored before this call.
    if (sized) {
        DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
        WPARAM kind = (style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                      : (style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                              : SIZE_RESTORED;
        SendMessageA(hwnd, WM_SIZE, kind,
                     MAKELPARAM(r.right - r.left, std::max<LONG>(0, r.bottom - r.top - top)));
    }
}

// Takes the focus from one window to another on this thread; a null target just drops it. Moving
// to the current focus does nothing, which also ends echoes between backend and window.
void moveFocus(HWND to, bool tellBackend) {
    HWND from = t_focus;
    if (from == to) return;
    // Stored before the messages go out, so GetFocus inside either handler already gives the new
    // window. Each message names the other window in wParam.
    t_focus = to;
    if (from && IsWindow(from)) SendMessageA(from, WM_KILLFOCUS, to.v, 0);
    if (to) SendMessageA(to, WM_SETFOCUS, from.v, 0);
    // Skipped when the backend reported the focus change itself, through MvxNoteFocus.
    if (tellBackend) {
        if (auto* b = backend(); b && b->focus) b->focus(to);
    }
}

} // namespace

// Copies what it needs from wc, so the structure may go away afterwards. Negative extra sizes
// count as zero, and adding an atom again replaces its data and clears the class bytes. The class
// name must be a real string here.
void mvxClassAdd(ATOM atom, const WNDCLASSA* wc) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    ClassData& c = d.classes[atom];
    c.name = wc->lpszClassName;
    c.style = wc->style;
    c.background = wc->hbrBackground;
    c.cursor = wc->hCursor;
    c.icon = wc->hIcon;
    c.wndExtra = std::max(0, wc->cbWndExtra);
    c.extra.assign(std::max(0, wc->cbClsExtra), 0);
}

// Windows of the class keep their records. Class queries on them find no entry from then on and
// give 0 or an empty name.
void mvxClassRemove(ATOM atom) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    d.classes.erase(atom);
}

// Builds the record from the creation parameters and links it into its sibling list. No message is
// sent and the backend is not told here; that is left to mvxWndCreated.
void mvxWndAdd(HWND hwnd, ATOM atom, const CREATESTRUCTA* cs) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData w;
    w.atom = atom;
    w.style = static_cast<DWORD>(cs->style);
    w.exStyle = cs->dwExStyle;
    if (auto c = d.classes.find(atom); c != d.classes.end()) w.extra.assign(c->second.wndExtra, 0);
    HWND parent = cs->hwndParent;
    // A parent handle that is not in the table counts as no parent, so a child window created with
    // one ends up in the topLevel list.
    if (parent && !d.wnds.count(parent.v)) parent = nullptr;
    // For a child, hMenu carries the control id. Any other window gets an owner, raised to the
    // top-level window: a dialog created with a button as its parent is owned by the window around
    // that button.
    if (isChildStyle(w.style)) {
        w.parent = parent;
        w.id = static_cast<LONG_PTR>(cs->hMenu.v);
    } else if (parent) {
        w.owner = topLevelOfLocked(d, parent);
    }
    // CW_USEDEFAULT is resolved per value: position 0 and size 640 by 480. With x as default, y
    // 30, cx -5 and cy 100 the rectangle is (0,30,0,130), since negative sizes become 0.
    int x = cs->x == CW_USEDEFAULT ? 0 : cs->x;
    int y = cs->y == CW_USEDEFAULT ? 0 : cs->y;
    int cx = cs->cx == CW_USEDEFAULT ? 640 : std::max(0, cs->cx);
    int cy = cs->cy == CW_USEDEFAULT ? 480 : std::max(0, cs->cy);
    w.rect = RECT{x, y, x + cx, y + cy};
    d.wnds[hwnd.v] = std::move(w);
    // Linked after the record is stored, at the end of the list. In z-order terms a new window
    // starts below its existing siblings.
    siblingsLocked(d, d.wnds[hwnd.v]).push_back(hwnd);
}

void mvxWndCreated(HWND hwnd) {
    // Without a backend the limits are not applied at creation either.
    auto* b = backend();
    if (!b) return;
    // A top-level window that is to be shown starts inside its limits.
    RECT r{};
    if (!isChildStyle(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE))) &&
        GetWindowRect(hwnd, &r))
        applyRect(hwnd, r, true);
    // Comes after the limits, so the backend can read the final rectangle in its created callback.
    // If the limits changed the size, its changed callback has run for this window before this.
    if (b->created) b->created(hwnd);
}

// Lists the children first, in z-order, then the windows owned by this one in no fixed order. The
// result is a copy, so the caller can destroy windows while walking it.
std::vector<HWND> mvxWndDependents(HWND hwnd) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    std::vector<HWND> out;
    if (WndData* w = findLocked(d, hwnd)) out = w->children;
    for (auto& [v, w] : d.wnds)
        if (w.owner == hwnd) out.push_back(HWND(v));
    return out;
}

void mvxWndRemove(HWND hwnd) {
    // The backend is told while the record still exists, so it can still fetch its own pointer
    // with MvxGetWindowBackendData.
    if (auto* b = backend(); b && b->destroyed) b->destroyed(hwnd);
    Data& d = data();
    {
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        if (!w) return;
        // Must precede the erase below: the sibling list is found through the record's parent
        // field, and a handle left in a list would name a window that is gone.
        std::erase(siblingsLocked(d, *w), hwnd);
        d.wnds.erase(hwnd.v);
    }
    // Cleared without messages, since the window can no longer receive them. This reaches the
    // state of the calling thread.
    if (t_focus == hwnd) t_focus = nullptr;
    if (t_active == hwnd) t_active = nullptr;
    if (t_capture == hwnd) t_capture = nullptr;
}

// Hands activation from a closing or hidden window to its owner. It must run while the record
// exists, as the owner is read from it. Nothing happens unless the window is the active one of
// this thread.
void mvxWndPassActivation(HWND hwnd) {
    if (!hwnd || t_active != hwnd) return;
    HWND owner;
    {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        if (!w || isChildStyle(w->style)) return;
        owner = w->owner;
    }
    // An owner that is disabled, hidden or itself being destroyed is passed over, and activation
    // stays as it is.
    if (!owner || !IsWindowEnabled(owner) || !IsWindowVisible(owner) || mvxWndDestroying(owner))
        return;
    // The focus leaves first, while the old window can still handle WM_KILLFOCUS. A focus outside
    // this window and its children is left alone.
    if (t_focus == hwnd || IsChild(hwnd, t_focus)) moveFocus({}, true);
    SetActiveWindow(owner);
    // The toolkit gives the focus back where the owner last had it.
    if (auto* b = backend(); b && b->activate) b->activate(owner);
}

// Default handling of messages that work on the stored data. True means handled, with the answer
// in result; false leaves the message to the caller. Cases that send a message or notify the
// backend do so without the lock.
bool mvxWndDefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    Data& d = data();
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
        // A value below 0x10000 is a resource number and not a pointer, so it must not be read as
        // text. The title is stored directly, without a change notice.
        if (cs && reinterpret_cast<uintptr_t>(cs->lpszName) >= 0x10000) {
            std::lock_guard<std::mutex> lk(d.mx);
            if (WndData* w = findLocked(d, hwnd)) w->text = cs->lpszName;
        }
        *result = TRUE;
        return true;
    }
    case WM_SETTEXT: {
        {
            std::lock_guard<std::mutex> lk(d.mx);
            WndData* w = findLocked(d, hwnd);
            if (!w) return false;
            // A null text counts as empty. The string is copied, so the sender's buffer is free
            // again on return.
            w->text = lp ? reinterpret_cast<LPCSTR>(lp) : "";
        }
        notifyChanged(hwnd, MVX_WC_TEXT);
        *result = TRUE;
        return true;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        char* buf = reinterpret_cast<char*>(lp);
        if (!w || !buf || wp == 0) {
            *result = 0;
            return true;
        }
        // wParam counts the terminator, hence the minus one; zero was turned away above, as it
        // would wrap. For "Hello" and a size of 4, "Hel" and a terminator are copied and the
        // result is 3.
        size_t n = std::min(w->text.size(), static_cast<size_t>(wp) - 1);
        std::memcpy(buf, w->text.data(), n);
        buf[n] = 0;
        *result = static_cast<LRESULT>(n);
        return true;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        *result = w ? static_cast<LRESULT>(w->text.size()) : 0;
        return true;
    }
    case WM_SYSCOMMAND:
        // The system menu's Close (0xF060) closes the window.
        if ((wp & 0xFFF0) == 0xF060) SendMessageA(hwnd, WM_CLOSE, 0, 0);
        *result = 0;
        return true;
    case WM_MOUSEWHEEL: {
        // Unhandled wheel turns go up to the parent.
        HWND parent = GetParent(hwnd);
        *result = parent ? SendMessageA(parent, msg, wp, lp) : 0;
        return true;
    }
    default:
        return false;
    }
}

// Reads one window value and, if set, replaces it; result receives the old one. False means no
// such window or an offset outside the extra bytes. WNDPROC and USERDATA are not handled here.
bool mvxWndLong(HWND hwnd, int index, bool set, LONG_PTR value, LONG_PTR* result) {
    Data& d = data();
    int notify = 0;
    bool ok = true;
    {
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        if (!w) return false;
        switch (index) {
        case GWL_STYLE:
            *result = static_cast<LONG>(w->style);
            // The notice is just recorded here and sent after the lock is released. It is also
            // sent when the new style equals the old.
            if (set) w->style = static_cast<DWORD>(value), notify = MVX_WC_STYLE;
            break;
        case GWL_EXSTYLE:
            *result = static_cast<LONG>(w->exStyle);
            if (set) w->exStyle = static_cast<DWORD>(value), notify = MVX_WC_STYLE;
            break;
        case GWL_ID:
            *result = w->id;
            if (set) w->id = value;
            break;
        case GWLP_HWNDPARENT:
            *result = static_cast<LONG_PTR>(isChildStyle(w->style) ? w->parent.v : w->owner.v);
            // Changing this value on a child has no effect here; its parent moves through
            // SetParent, which also keeps the child lists in step.
            if (set && !isChildStyle(w->style)) w->owner = HWND(static_cast<uint32_t>(value));
            break;
        default:
            // Extra bytes are accessed at the full width of LONG_PTR, unlike in the GetWindowLongA
            // family, which uses 4. A negative index that matched no case is refused by the range
            // check.
            ok = extraAccess(w->extra, index, sizeof(LONG_PTR), set, value, result);
        }
    }
    if (notify) notifyChanged(hwnd, notify);
    return ok;
}

// Updates this thread's key table from a message. GetKeyState and mvxKeyChar read it, so a message
// must pass through here before the state it brings can be seen.
void mvxKeyTrack(const MSG* msg) {
    auto press = [](int vk, bool down) {
        if (down) {
            // Bit 0x80 means down and bit 1 is the toggle. The toggle flips on the change from up
            // to down, so auto-repeat does not flip it: down, down, up takes a byte from 0 to
            // 0x81, 0x81, then 1.
            if (!(t_keys[vk] & 0x80)) t_keys[vk] ^= 1;
            t_keys[vk] |= 0x80;
        } else {
            t_keys[vk] &= static_cast<BYTE>(~0x80);
        }
    };
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        press(static_cast<int>(msg->wParam & 0xFF),
              msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        press(VK_LBUTTON, msg->message == WM_LBUTTONDOWN);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        press(VK_RBUTTON, msg->message == WM_RBUTTONDOWN);
        break;
    default:
        break;
    }
}

// Gives the character for a key message, or 0 when the key has none. The key table is used when no
// typed character came with the message.
WPARAM mvxKeyChar(const MSG* msg) {
    // The GUI layer carries the typed character in bits 32..63 of lParam.
    auto typed = static_cast<WPARAM>(static_cast<uint64_t>(msg->lParam) >> 32);
    if (typed) return typed;
    int vk = static_cast<int>(msg->wParam & 0xFF);
    bool shift = t_keys[VK_SHIFT] & 0x80;
    bool ctrl = t_keys[VK_CONTROL] & 0x80;
    if (vk >= 'A' && vk <= 'Z') {
        // Control wins over Shift and Caps Lock and gives the control codes: Ctrl+A is 1, Ctrl+Z
        // is 26.
        if (ctrl) return static_cast<WPARAM>(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other out. With one of them on, the key 'A' (65) stays
        // 65; with both or neither it becomes 97, 'a'.
        bool upper = shift != static_cast<bool>(t_keys[VK_CAPITAL] & 1);
        return static_cast<WPARAM>(upper ? vk : vk + 32);
    }
    // Digits with Shift or Control are not translated and end in the default case as 0, since
    // their symbols depend on the keyboard layout.
    if (vk >= '0' && vk <= '9' && !shift && !ctrl) return static_cast<WPARAM>(vk);
    switch (vk) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return 8;
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

// Zero is returned for a missing window, a removed class or a bad offset, and may equally be the
// stored value. An index outside the cases is taken as an offset into the class bytes, read 4
// bytes wide.
DWORD WINAPI GetClassLongA(HWND hwnd, int index) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    if (!w) return 0;
    auto c = d.classes.find(w->atom);
    if (c == d.classes.end()) return 0;
    switch (index) {
    case GCL_STYLE:
        return c->second.style;
    case GCL_CBWNDEXTRA:
        return static_cast<DWORD>(c->second.wndExtra);
    case GCL_CBCLSEXTRA:
        return static_cast<DWORD>(c->second.extra.size());
    case GCLP_HBRBACKGROUND:
        return c->second.background.v;
    case GCLP_HCURSOR:
        return c->second.cursor.v;
    case GCLP_HICON:
        return c->second.icon.v;
    default: {
        LONG_PTR v = 0;
        return extraAccess(c->second.extra, index, 4, false, 0, &v) ? static_cast<DWORD>(v) : 0;
    }
    }
}

// Changes the class itself, so the new value is seen through every window of that class. Returns
// the previous value, or 0 on failure.
DWORD WINAPI SetClassLongA(HWND hwnd, int index, LONG value) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    if (!w) return 0;
    auto c = d.classes.find(w->atom);
    if (c == d.classes.end()) return 0;
    DWORD old = 0;
    switch (index) {
    case GCL_STYLE:
        old = c->second.style;
        c->second.style = static_cast<UINT>(value);
        return old;
    case GCLP_HBRBACKGROUND:
        old = c->second.background.v;
        c->second.background = HBRUSH(static_cast<uint32_t>(value));
        return old;
    case GCLP_HCURSOR:
        old = c->second.cursor.v;
        c->second.cursor = HCURSOR(static_cast<uint32_t>(value));
        return old;
    default: {
        LONG_PTR v = 0;
        return extraAccess(c->second.extra, index, 4, true, value, &v) ? static_cast<DWORD>(v) : 0;
    }
    }
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR buf, int size) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    if (!w || !buf || size <= 0) return 0;
    auto c = d.classes.find(w->atom);
    std::string name = c == d.classes.end() ? std::string() : c->second.name;
    // The size includes the terminator: a buffer of 4 takes at most 3 characters. The result is
    // the number copied, without the terminator.
    size_t n = std::min(name.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buf, name.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
    // These two are kept behind the pointer-sized function and fetched before the lock is taken.
    // The cast keeps the low 32 bits.
    if (index == GWLP_WNDPROC || index == GWLP_USERDATA)
        return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWL_ID:
        return static_cast<LONG>(w->id);
    case GWLP_HWNDPARENT:
        return static_cast<LONG>(isChildStyle(w->style) ? w->parent.v : w->owner.v);
    default: {
        LONG_PTR v = 0;
        return extraAccess(w->extra, index, 4, false, 0, &v) ? static_cast<LONG>(v) : 0;
    }
    }
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
    if (index == GWLP_WNDPROC || index == GWLP_USERDATA)
        return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
    // Negative indexes go through mvxWndLong, so that style changes reach the backend.
    if (index < 0) {
        LONG_PTR old = 0;
        return mvxWndLong(hwnd, index, true, value, &old) ? static_cast<LONG>(old) : 0;
    }
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    LONG_PTR old = 0;
    // Extra bytes are written here 4 wide. Sent through mvxWndLong, a write at offset 0 would also
    // overwrite bytes 4 to 7 where LONG_PTR has 8 bytes.
    return w && extraAccess(w->extra, index, 4, true, value, &old) ? static_cast<LONG>(old) : 0;
}

WORD WINAPI GetWindowWord(HWND hwnd, int index) {
    return withWnd(hwnd, WORD(0), [&](WndData& w) {
        LONG_PTR v = 0;
        return extraAccess(w.extra, index, 2, false, 0, &v) ? static_cast<WORD>(v) : WORD(0);
    });
}

WORD WINAPI SetWindowWord(HWND hwnd, int index, WORD value) {
    return withWnd(hwnd, WORD(0), [&](WndData& w) {
        LONG_PTR v = 0;
        return extraAccess(w.extra, index, 2, true, value, &v) ? static_cast<WORD>(v) : WORD(0);
    });
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc ? proc(hwnd, msg, wp, lp) : 0;
}

// Goes through WM_SETTEXT and not straight to the stored text, so a window procedure that handles
// the message decides what its text is. Null is sent as an empty string.
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                         : FALSE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buf, int size) {
    if (!buf || size <= 0) return 0;
    // Emptied first, so the caller has a valid string even when the window is missing or its
    // procedure writes nothing.
    buf[0] = 0;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buf)));
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
    return IsWindow(hwnd) ? static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

// Replaces the value when the name exists, so a window holds a name once. The handle is stored as
// it is; whoever set it remains responsible for what it refers to.
BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE value) {
    if (!name) return FALSE;
    return withWnd(hwnd, FALSE, [&](WndData& w) {
        if (auto it = findProp(w, name); it != w.props.end())
            it->second = value;
        else
            w.props.emplace_back(propKey(name), value);
        return TRUE;
    });
}

// Null means no property, no window or no name, and also a property whose stored value is null.
HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name) {
    if (!name) return nullptr;
    return withWnd(hwnd, HANDLE(), [&](WndData& w) {
        auto it = findProp(w, name);
        return it == w.props.end() ? HANDLE() : it->second;
    });
}

// Returns the removed handle so that the caller can dispose of what it stands for.
HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name) {
    if (!name) return nullptr;
    return withWnd(hwnd, HANDLE(), [&](WndData& w) {
        auto it = findProp(w, name);
        if (it == w.props.end()) return HANDLE();
        HANDLE v = it->second;
        w.props.erase(it);
        return v;
    });
}

HWND WINAPI GetParent(HWND hwnd) {
    return withWnd(hwnd, HWND(),
                   [](WndData& w) { return isChildStyle(w.style) ? w.parent : w.owner; });
}

HWND WINAPI SetParent(HWND hwnd, HWND parent) {
    Data& d = data();
    HWND old;
    {
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        if (!w || (parent && !findLocked(d, parent))) return nullptr;
        // Walks up from the new parent and refuses if it meets the window itself, which would
        // close a loop. If A holds B, SetParent(A, B) visits B, then A, and fails; without this,
        // walks up the parents would never end.
        for (HWND p = parent; p;) {
            if (p == hwnd) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            WndData* pw = findLocked(d, p);
            p = pw ? pw->parent : HWND();
        }
        old = w->parent;
        // Order matters: siblingsLocked reads w->parent, so this finds the old list and the call
        // after the assignment finds the new one. The window goes to the end of that list, and a
        // null parent means topLevel.
        std::erase(siblingsLocked(d, *w), hwnd);
        w->parent = parent;
        siblingsLocked(d, *w).push_back(hwnd);
    }
    notifyChanged(hwnd, MVX_WC_PARENT);
    return old;
}

// Siblings are taken from the list this window is in, front being topmost, so GW_HWNDNEXT goes
// downwards. Null at either end is normal and not an error.
HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? HWND() : w->children.front();
    const std::vector<HWND>& sib = siblingsLocked(d, *w);
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST:
        return sib.front();
    case GW_HWNDLAST:
        return sib.back();
    case GW_HWNDNEXT:
        return it + 1 < sib.end() ? *(it + 1) : HWND();
    case GW_HWNDPREV:
        return it != sib.begin() ? *(it - 1) : HWND();
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND WINAPI GetTopWindow(HWND hwnd) {
    if (!hwnd) {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        return d.topLevel.empty() ? HWND() : d.topLevel.front();
    }
    return GetWindow(hwnd, GW_CHILD);
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    // Climbs from hwnd through child windows, so any depth counts. A window is not its own child,
    // and an owned popup is not a child of its owner.
    for (WndData* w = findLocked(d, hwnd); w && isChildStyle(w->style) && w->parent;) {
        if (w->parent == parent) return TRUE;
        w = findLocked(d, w->parent);
    }
    return FALSE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp) {
    // The tree is copied before the first callback, because callbacks run without the lock and may
    // create, move or destroy windows. Windows created meanwhile are not visited.
    std::vector<HWND> all;
    {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        std::vector<HWND> todo;
        if (WndData* w = findLocked(d, parent)) todo = w->children;
        // Depth first, each child before its own children.
        while (!todo.empty()) {
            HWND h = todo.front();
            todo.erase(todo.begin());
            all.push_back(h);
            // A window's children go to the front of the list. With B and C as children and D
            // inside B, the order is B, D, C.
            if (WndData* c = findLocked(d, h))
                todo.insert(todo.begin(), c->children.begin(), c->children.end());
        }
    }
    // A callback may have destroyed later windows, so each handle is checked again. A false result
    // from the callback ends the walk.
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, lp)) return FALSE;
    return TRUE;
}

HWND WINAPI GetDlgItem(HWND dlg, int id) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, dlg);
    if (!w) return nullptr;
    // Searches direct children, not deeper levels. When ids repeat, the topmost one wins.
    for (HWND c : w->children) {
        WndData* cw = findLocked(d, c);
        if (cw && static_cast<int>(cw->id) == id) return c;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
    return static_cast<int>(GetWindowLongA(hwnd, GWL_ID));
}

// Turns the command into style bits, then applies the effects in order: save the rectangle, store
// the style, resize, move focus and activation. Returns whether the window was visible before, not
// whether the call worked.
BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    if (!IsWindow(hwnd)) return FALSE;
    bool was = style & WS_VISIBLE;
    DWORD now = style;
    switch (cmd) {
    case SW_HIDE:
        now &= ~WS_VISIBLE;
        break;
    case SW_SHOWMAXIMIZED:
        now = (now | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        now = (now | WS_VISIBLE | WS_MINIMIZE) & ~WS_MAXIMIZE;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        now = (now | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE);
        break;
    default:
        now |= WS_VISIBLE;
    }
    // Saved just when leaving the normal state. Going from maximised to minimised keeps the
    // earlier rectangle instead of overwriting it with the maximised one.
    if (!(style & (WS_MAXIMIZE | WS_MINIMIZE)) && (now & (WS_MAXIMIZE | WS_MINIMIZE))) {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        if (WndData* w = findLocked(d, hwnd)) w->normal = w->rect;
    }
    if (now != style) {
        LONG_PTR old = 0;
        if ((now ^ style) & WS_VISIBLE)
            SendMessageA(hwnd, WM_SHOWWINDOW, (now & WS_VISIBLE) ? TRUE : FALSE, 0);
        // Must be stored before the resize below: limited and the WM_SIZE kind both read the style
        // from the window.
        mvxWndLong(hwnd, GWL_STYLE, true, static_cast<LONG>(now), &old);
    }
    // A maximised window takes the place and size its limits give.
    if (MINMAXINFO mm; (now & WS_MAXIMIZE) && !(style & WS_MAXIMIZE) &&
                       MvxGetMinMaxInfo(hwnd, &mm) && mm.ptMaxSize.x < 0x7FFF &&
                       mm.ptMaxSize.y < 0x7FFF)
        applyRect(hwnd,
                  RECT{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
                       mm.ptMaxPosition.y + mm.ptMaxSize.y},
                  true);
    // Minimising and restoring in place tell the window as a resize does.
    if ((now ^ style) & WS_MINIMIZE && !((now & WS_MAXIMIZE) && !(style & WS_MAXIMIZE))) {
        RECT c{};
        GetClientRect(hwnd, &c);
        SendMessageA(hwnd, WM_SIZE, (now & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED,
                     MAKELPARAM(c.right - c.left, c.bottom - c.top));
    }
    // A hidden window must not keep the keyboard, nor may any of its children. The focus is
    // dropped first, then activation can go to the owner.
    if (!(now & WS_VISIBLE) && (t_focus == hwnd || IsChild(hwnd, t_focus))) moveFocus({}, true);
    if (was && !(now & WS_VISIBLE)) mvxWndPassActivation(hwnd);
    return was ? TRUE : FALSE;
}

// Asks the window procedure for its limits, starting from zeros for the minimum and 0x7FFF for the
// maximum. Child windows have no such limits and give FALSE. It sends a message, so no lock may be
// held.
BOOL WINAPI MvxGetMinMaxInfo(HWND hwnd, MINMAXINFO* info) {
    if (!info || !IsWindow(hwnd) ||
        isChildStyle(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE))))
        return FALSE;
    // Stands for no limit. ShowWindow takes a maximised size below it in both directions as a real
    // answer and otherwise leaves the rectangle alone.
    constexpr LONG kNoLimit = 0x7FFF;
    *info = MINMAXINFO{};
    info->ptMaxSize = POINT{kNoLimit, kNoLimit};
    info->ptMaxTrackSize = POINT{kNoLimit, kNoLimit};
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
    return TRUE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
    return IsWindow(hwnd) && (GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
    return IsWindow(hwnd) && (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    // A child is visible if its own bit and those of its ancestors up to the top-level window are
    // all set. An owner's visibility plays no part.
    for (WndData* w = findLocked(d, hwnd); w;) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!w->parent || !isChildStyle(w->style)) return TRUE;
        w = findLocked(d, w->parent);
    }
    return FALSE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    if (!IsWindow(hwnd)) return FALSE;
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    bool wasDisabled = style & WS_DISABLED;
    // No change means no message. The result tells whether the window was disabled before:
    // disabling a disabled window returns TRUE.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    LONG_PTR old = 0;
    mvxWndLong(hwnd, GWL_STYLE, true,
               static_cast<LONG>(enable ? style & ~WS_DISABLED : style | WS_DISABLED), &old);
    // Done after the style is stored, so a WM_KILLFOCUS handler already finds the window disabled.
    // Just the window's own focus is dropped, not that of a child.
    if (!enable && t_focus == hwnd) moveFocus({}, true);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    return IsWindow(hwnd) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
    if (!IsWindow(hwnd)) return FALSE;
    applyRect(hwnd, RECT{x, y, x + std::max(0, w), y + std::max(0, h)}, true);
    if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int w, int h, UINT flags) {
    RECT r;
    Data& d = data();
    bool reordered = false;
    {
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* wd = findLocked(d, hwnd);
        if (!wd) return FALSE;
        r = wd->rect;
        if (!(flags & SWP_NOZORDER)) {
            std::vector<HWND>& sib = siblingsLocked(d, *wd);
            // The window is taken out before the position is looked up, so the iterators used for
            // the insert come from the final list.
            std::erase(sib, hwnd);
            auto at = after == HWND_BOTTOM ? sib.end() : sib.begin();
            // Goes directly below the given sibling. With A, B, C, placing A after B gives B, A,
            // C. A handle that is not among the siblings puts the window on top.
            if (after && after != HWND_BOTTOM) {
                auto it = std::find(sib.begin(), sib.end(), after);
                at = it == sib.end() ? sib.begin() : it + 1;
            }
            sib.insert(at, hwnd);
            reordered = true;
        }
    }
    // Move first, then size, as the size is measured from the new corner. From (10,10,110,60) to x
    // 50, y 20, w 200, h 80: first (50,20,150,70), then (50,20,250,100).
    if (!(flags & SWP_NOMOVE)) r = RECT{x, y, x + r.right - r.left, y + r.bottom - r.top};
    if (!(flags & SWP_NOSIZE)) r.right = r.left + std::max(0, w), r.bottom = r.top + std::max(0, h);
    applyRect(hwnd, r, true);
    if (reordered) notifyChanged(hwnd, MVX_WC_ZORDER);
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

// The stored rectangle is relative to the parent's client area, so the parent's origin is added.
// originOf takes the lock and may call the backend, hence the copies.
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect || !IsWindow(hwnd)) return FALSE;
    RECT own;
    HWND parent;
    {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        if (!w) return FALSE;
        own = w->rect;
        parent = w->parent;
    }
    POINT o = parent ? originOf(parent) : POINT{0, 0};
    *rect = RECT{own.left + o.x, own.top + o.y, own.right + o.x, own.bottom + o.y};
    return TRUE;
}

// The corner is always (0,0), and the height loses the rows above the client area. A height of 20
// with clientTop 30 gives 0 rather than -10.
BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->rect.right - w->rect.left,
                 std::max<LONG>(0, w->rect.bottom - w->rect.top - w->clientTop)};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT pt) {
    if (!pt || !IsWindow(hwnd)) return FALSE;
    POINT o = originOf(hwnd);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT pt) {
    if (!pt || !IsWindow(hwnd)) return FALSE;
    POINT o = originOf(hwnd);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

// A null window is accepted and does nothing. Repainting is left to the backend; without one the
// call still succeeds.
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    if (auto* b = backend(); hwnd && b && b->invalidate) b->invalidate(hwnd, rect, erase);
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    if (auto* b = backend(); b && b->update) b->update(hwnd);
    return TRUE;
}

HWND WINAPI SetFocus(HWND hwnd) {
    HWND old = t_focus;
    if (hwnd) {
        if (!IsWindow(hwnd)) return nullptr;
        Data& d = data();
        HWND top;
        {
            std::lock_guard<std::mutex> lk(d.mx);
            top = topLevelOfLocked(d, hwnd);
        }
        // The top-level window is activated before the focus moves, so WM_ACTIVATE comes ahead of
        // WM_SETFOCUS. The lock is released by then, as both send messages.
        if (top != t_active) SetActiveWindow(top);
    }
    moveFocus(hwnd, true);
    return old;
}

HWND WINAPI GetFocus(void) {
    return t_focus;
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
    HWND old = t_active;
    if (old == hwnd) return old;
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    // Stored before the messages, so GetActiveWindow in a handler gives the new window. The old
    // window is told first. The backend is not told here; mvxWndPassActivation does that
    // separately.
    t_active = hwnd;
    if (old && IsWindow(old))
        SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(hwnd.v));
    if (hwnd) SendMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(old.v));
    return old;
}

HWND WINAPI GetActiveWindow(void) {
    return t_active;
}

// Works on the top-level window around the given one: it is brought to the front of the z-order
// and activated. The focus is not moved.
BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    HWND top;
    {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        if (!findLocked(d, hwnd)) return FALSE;
        top = topLevelOfLocked(d, hwnd);
    }
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetActiveWindow(top);
    return TRUE;
}

HWND WINAPI SetCapture(HWND hwnd) {
    HWND old = t_capture;
    // A bad handle leaves the capture where it was.
    if (hwnd && !IsWindow(hwnd)) return old;
    // Changed before WM_CAPTURECHANGED is sent, so the losing window sees the new state. Setting
    // the capture again on the same window sends nothing.
    t_capture = hwnd;
    if (old && old != hwnd && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd.v));
    return old;
}

BOOL WINAPI ReleaseCapture(void) {
    SetCapture(nullptr);
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    return t_capture;
}

// Fixed values, not asked of the real screen or backend. An index without an entry gives 0.
int WINAPI GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return 1280;
    case SM_CYSCREEN:
        return 1024;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    default:
        return 0;
    }
}

SHORT WINAPI GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    BYTE k = t_keys[vk];
    // A byte of 0x81 becomes 0x8001, which is negative as a SHORT, so callers can test for a
    // pressed key with "< 0" and for the toggle with "& 1".
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

HHOOK WINAPI SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE, DWORD tid) {
    if ((kind != WH_MSGFILTER && kind != WH_CBT) || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lk(g_hookMx);
    HHOOK id = reinterpret_cast<HHOOK>(g_nextHook++);
    // A thread id of 0 stands for the calling thread here, not for all threads. Ids start at 1 and
    // count up, so null is free to mean no hook.
    g_hooks.push_back(Hook{id, kind, tid ? tid : GetCurrentThreadId(), proc});
    return id;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::mutex> lk(g_hookMx);
    return std::erase_if(g_hooks, [hook](const Hook& h) { return h.id == hook; }) ? TRUE : FALSE;
}

namespace {
// The next hook of the calling thread older than AFTER (null: the newest
// of KIND).
HOOKPROC nextHook(HHOOK after, int kind, HHOOK* id) {
    std::lock_guard<std::mutex> lk(g_hookMx);
    DWORD tid = GetCurrentThreadId();
    bool passed = !after;
    // The kind of a known hook replaces the one passed in, which is why CallNextHookEx can pass 0.
    if (after) {
        for (const Hook& h : g_hooks)
            if (h.id == after) kind = h.kind;
    }
    // Walks from newest to oldest. With hooks 1, 2 and 3 of one thread and kind, null gives 3, and
    // after 3 comes 2. If AFTER was removed meanwhile, passed stays false and the chain ends.
    for (auto it = g_hooks.rbegin(); it != g_hooks.rend(); ++it) {
        if (it->tid != tid || it->kind != kind) continue;
        if (passed) {
            *id = it->id;
            return it->proc;
        }
        if (it->id == after) passed = true;
    }
    return nullptr;
}
} // namespace

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
    HHOOK id = nullptr;
    HOOKPROC p = nextHook(hook, 0, &id);
    return p ? p(code, wp, lp) : 0;
}

BOOL WINAPI CallMsgFilterA(LPMSG msg, int code) {
    if (!msg) return FALSE;
    HHOOK id = nullptr;
    HOOKPROC p = nextHook(nullptr, WH_MSGFILTER, &id);
    return p && p(code, 0, reinterpret_cast<LPARAM>(msg)) ? TRUE : FALSE;
}

// Calls the newest hook; older ones run if it uses CallNextHookEx. The hook gets the caller's own
// creation data and may change it. Its result is not used, so it cannot stop the creation.
void mvxCbtCreateWnd(HWND hwnd, CREATESTRUCTA* cs) {
    HHOOK id = nullptr;
    if (HOOKPROC p = nextHook(nullptr, WH_CBT, &id)) {
        CBT_CREATEWNDA c{cs, nullptr};
        p(HCBT_CREATEWND, static_cast<WPARAM>(hwnd.v), reinterpret_cast<LPARAM>(&c));
    }
}

LRESULT WINAPI SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND item = GetDlgItem(dlg, id);
    return item ? SendMessageA(item, msg, wp, lp) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
    HWND item = GetDlgItem(dlg, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int size) {
    // Emptied before the lookup, so a missing control also leaves a valid string.
    if (buf && size > 0) buf[0] = 0;
    HWND item = GetDlgItem(dlg, id);
    return item ? static_cast<UINT>(GetWindowTextA(item, buf, size)) : 0;
}

BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    char buf[16];
    if (isSigned)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else
        std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemTextA(dlg, id, buf);
}

UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned) {
    // Cleared first and set at the very end, so each early return reports failure. This is how the
    // caller tells a real 0 from an error.
    if (ok) *ok = FALSE;
    char buf[64];
    if (!GetDlgItemTextA(dlg, id, buf, sizeof buf)) return 0;
    const char* p = buf;
    while (*p == ' ')
        ++p;
    bool neg = isSigned && *p == '-';
    if (neg) ++p;
    if (*p < '0' || *p > '9') return 0;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after each digit, so the 64-bit sum cannot overflow on long input. "-2147483648"
        // reaches exactly 0x80000000 and passes; "2147483648" fails when signed and passes when
        // unsigned.
        if (v > (neg ? 0x80000000ull : isSigned ? 0x7FFFFFFFull : 0xFFFFFFFFull)) return 0;
    }
    while (*p == ' ')
        ++p;
    // Spaces may follow the number but nothing else: "12 " gives 12, "12x" fails.
    if (*p) return 0;
    if (ok) *ok = TRUE;
    return neg ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

// The table is copied, so the caller's may be temporary; null removes the backend. Windows that
// already exist are not announced to the new one.
void MvxSetWindowBackend(const MvxWindowBackend* b) {
    // A replaced copy stays valid for a caller in flight.
    g_backend.store(b ? new MvxWindowBackend(*b) : nullptr);
}

void* MvxGetWindowBackendData(HWND hwnd) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    return w ? w->backend : nullptr;
}

void MvxSetWindowBackendData(HWND hwnd, void* p) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    if (WndData* w = findLocked(d, hwnd)) w->backend = p;
}

// For the backend to report a focus change that has already happened on its side. The windows get
// their messages, but the backend's focus callback is not called.
void MvxNoteFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return;
    moveFocus(hwnd, false);
}

// For the backend to report a rectangle it has set. The size is not limited, and the window gets
// WM_MOVE and WM_SIZE as needed.
void MvxNoteRect(HWND hwnd, const RECT* rect) {
    if (rect) applyRect(hwnd, *rect, false);
}

// Changes the rows above the client area. The window rectangle stays, but the client height
// changes, so WM_SIZE is sent: 640 by 480 with top 20 reports 640 by 460.
void MvxSetClientInset(HWND hwnd, int top) {
    RECT r;
    {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        WndData* w = findLocked(d, hwnd);
        if (!w || w->clientTop == top) return;
        w->clientTop = std::max(0, top);
        r = w->rect;
    }
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    SendMessageA(hwnd, WM_SIZE, (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(r.right - r.left, std::max(0, int(r.bottom - r.top) - top)));
}

int MvxGetClientInset(HWND hwnd) {
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    return w ? w->clientTop : 0;
}

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
    if (!wp) return FALSE;
    // A handle not in our table may belong elsewhere; mvxIsForeignHandle decides and
    // mvxQueryForeign fills the placement.
    if (!withWnd(hwnd, false, [](WndData&) { return true; }))
        return mvxIsForeignHandle(hwnd.v) && mvxQueryForeign(hwnd.v, nullptr, nullptr, wp);
    // Read before the lock, because GetWindowLongA takes the same one. The window is then looked
    // up again, as it may have gone in between.
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    Data& d = data();
    std::lock_guard<std::mutex> lk(d.mx);
    WndData* w = findLocked(d, hwnd);
    if (!w) return FALSE;
    wp->length = sizeof *wp;
    wp->flags = 0;
    wp->showCmd = !(style & WS_VISIBLE)   ? SW_HIDE
                  : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                  : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                          : SW_SHOWNORMAL;
    wp->ptMinPosition = POINT{-1, -1};
    wp->ptMaxPosition = POINT{-1, -1};
    // While maximised or minimised, the rectangle saved by ShowWindow is the normal one; otherwise
    // it is the current one.
    wp->rcNormalPosition = (style & (WS_MAXIMIZE | WS_MINIMIZE)) ? w->normal : w->rect;
    return TRUE;
}

BOOL WINAPI SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    if (!wp || !IsWindow(hwnd)) return FALSE;
    const RECT& r = wp->rcNormalPosition;
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    // A maximised or minimised window does not move now; just its saved normal rectangle changes.
    // ShowWindow will not overwrite it, as the window is not in the normal state.
    if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
        Data& d = data();
        std::lock_guard<std::mutex> lk(d.mx);
        if (WndData* w = findLocked(d, hwnd)) w->normal = r;
    } else {
        // Moved before ShowWindow, so that a command to maximise or minimise saves this new
        // rectangle as the normal one.
        MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    ShowWindow(hwnd, static_cast<int>(wp->showCmd));
    return TRUE;
}
