// The system menu: a popup of our own per top-level window that the
// program may add to, shown for Alt+Space (the host's title bar keeps its
// own menu); a chosen item is posted as WM_SYSCOMMAND.
#include "mfc/commctl.h"
#include "mfc/frame.h"

#include "mfcinternal.h"

#include <map>

namespace {

std::map<uint32_t, HMENU>& menus() {
    static auto* m = new std::map<uint32_t, HMENU>;
    return *m;
}

HMENU makeDefault(HWND) {
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return m;
}

HWND topOf(HWND h) {
    while (h && (GetWindowLongA(h, GWL_STYLE) & WS_CHILD))
        h = GetParent(h);
    return h;
}

} // namespace

HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd)) return nullptr;
    auto& all = menus();
    auto it = all.find(hwnd.v);
    if (it != all.end() && !IsMenu(it->second)) {
        all.erase(it);
        it = all.end();
    }
    if (revert) {
        if (it != all.end()) {
            DestroyMenu(it->second);
            all.erase(it);
        }
        return nullptr;
    }
    if (it != all.end()) return it->second;
    HMENU m = makeDefault(hwnd);
    all[hwnd.v] = m;
    return m;
}

// Alt+Space on a window with a system menu shows it.
bool mvxSystemMenuKey(const MSG* msg) {
    if (!msg || msg->message != WM_SYSKEYDOWN || (msg->wParam & 0xFF) != VK_SPACE) return false;
    HWND top = topOf(msg->hwnd);
    if (!top || !(GetWindowLongA(top, GWL_STYLE) & WS_SYSMENU) || !IsWindowEnabled(top))
        return false;
    HMENU menu = GetSystemMenu(top, FALSE);
    RECT r{};
    GetWindowRect(top, &r);
    UINT id = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, r.left, r.top, 0, top, nullptr));
    if (id && IsWindow(top)) PostMessageA(top, WM_SYSCOMMAND, id, 0);
    return true;
}

void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
