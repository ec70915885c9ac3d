// Dragging a grid's current row or an edit field's selection onto a window
// of this program that takes it (a condition list): the source's parent
// describes it, the window under the pointer is asked, the taker gets it.
#include "vcgrid.h"

#include <cstring>

namespace {

struct Drag {
    bool on = false;
    bool fromField = false;
    bool refused = false;
    HWND capture; // the grid or the field
    HWND grid;
    LPARAM press = 0;
    HLOCAL record;
};
Drag g_drag;

int xOf(LPARAM p) { return static_cast<int16_t>(LOWORD(p)); }
int yOf(LPARAM p) { return static_cast<int16_t>(HIWORD(p)); }

bool movedBoth(LPARAM pos) {
    return xOf(pos) != xOf(g_drag.press) && yOf(pos) != yOf(g_drag.press);
}

// Asks the window under POS (the capture window's client coordinates):
// the target in *TARGET when it would take the drop.
bool query(WPARAM keys, LPARAM pos, HWND* target) {
    POINT pt{xOf(pos), yOf(pos)};
    ClientToScreen(g_drag.capture, &pt);
    HWND at = WindowFromPoint(pt);
    if (!at || GetWindowThreadProcessId(at, nullptr) != GetCurrentThreadId()) return false;
    POINT local = pt;
    ScreenToClient(at, &local);
    HWND child = ChildWindowFromPoint(at, local);
    HWND parent = child ? GetParent(child) : HWND();
    if (!parent) return false;
    VcDropQuery q{child, static_cast<uint32_t>(keys), static_cast<uint32_t>(pos), 0};
    SendMessageA(parent, VCN_DRAGQUERY, 0, reinterpret_cast<LPARAM>(&q));
    if (target) *target = child;
    return q.accept != 0;
}

} // namespace

bool vcdDragging() { return g_drag.on; }

void vcdBegin(HWND grid, HWND field, LPARAM press) {
    if (g_drag.on) return;
    HWND cap = field ? field : grid;
    SetCapture(cap);
    g_drag = Drag{true, static_cast<bool>(field), false, cap, grid, press, HLOCAL()};
    char text[VC_MAXCHARS + 1] = "";
    if (field) {
        SendMessageA(grid, VCM_GETSELTEXT, VC_MAXCHARS, reinterpret_cast<LPARAM>(text));
    } else {
        const auto row = static_cast<int32_t>(SendMessageA(grid, VCM_GETCURROW, 0, 0));
        if (row != -1) {
            VcRowTextReq r{row, VC_MAXCHARS, text};
            SendMessageA(grid, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
        }
    }
    g_drag.record = LocalAlloc(LHND, sizeof(VcDragRecord));
    auto* rec = g_drag.record ? static_cast<VcDragRecord*>(LocalLock(g_drag.record)) : nullptr;
    uint16_t kind = 0;
    if (rec) {
        rec->window = grid;
        memcpy(rec->text, text, strlen(text) + 1);
        if (HWND parent = GetParent(grid))
            SendMessageA(parent, VCN_DRAGBEGIN, 0, reinterpret_cast<LPARAM>(rec));
        kind = rec->kind;
        LocalUnlock(g_drag.record);
    }
    if (kind != 0 && kind != 0xFFFF) return;
    // Refused: the gesture ends at once, nothing is dropped.
    g_drag.refused = true;
    if (field) {
        MessageBeep(MB_OK);
        PostMessageA(field, WM_LBUTTONUP, 0, press);
    } else {
        SendMessageA(grid, WM_LBUTTONUP, 0, 0);
    }
}

bool vcdMove(HWND wnd, WPARAM keys, LPARAM pos) {
    if (!g_drag.on || wnd != g_drag.capture) return false;
    if (g_drag.refused || !movedBoth(pos)) return true;
    SetCursor(LoadCursorA(vcInstance(), query(keys, pos, nullptr) ? "EV_OK" : "EV_BAD"));
    return true;
}

bool vcdDrop(HWND wnd, WPARAM keys, LPARAM pos) {
    if (!g_drag.on || wnd != g_drag.capture) return false;
    const Drag d = g_drag;
    g_drag.on = false;
    if (GetCapture() == wnd) ReleaseCapture();
    SetCursor(HCURSOR());
    HWND target;
    if (!d.refused && d.record) {
        if (query(keys, pos, &target)) {
            auto* rec = static_cast<VcDragRecord*>(LocalLock(d.record));
            rec->window = target;
            SendMessageA(GetParent(target), VCN_DROP, 0, reinterpret_cast<LPARAM>(rec));
            LocalUnlock(d.record);
        } else if (movedBoth(pos)) {
            MessageBeep(MB_OK);
        }
    }
    if (d.record) LocalFree(d.record);
    g_drag.record = HLOCAL();
    if (d.fromField && IsWindow(wnd)) {
        // The field shows a caret again, at the old selection end.
        DWORD s = 0, e = 0;
        SendMessageA(wnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        SetFocus(wnd);
        SendMessageA(wnd, EM_SETSEL, e, static_cast<LPARAM>(e));
    }
    return true;
}

void vcdForget(HWND wnd) {
    if (!g_drag.on || (wnd != g_drag.capture && wnd != g_drag.grid)) return;
    g_drag.on = false;
    if (GetCapture() == g_drag.capture) ReleaseCapture();
    SetCursor(HCURSOR());
    if (g_drag.record) LocalFree(g_drag.record);
    g_drag.record = HLOCAL();
}
