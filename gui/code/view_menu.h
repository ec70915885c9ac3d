// The context menu of a code window's view.
#pragma once

#include "app/app.h"

#include <mvxmfc.h>

// The screen point of a context menu message's LP, when it lies in WND's
// client area.
inline bool contextPointIn(HWND wnd, LPARAM lp, POINT* point) {
    *point = POINT{short(LOWORD(lp)), short(HIWORD(lp))};
    RECT client{};
    ::GetClientRect(wnd, &client);
    POINT p = *point;
    ::ScreenToClient(wnd, &p);
    return p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom;
}

// Shows the first popup of the menu ID (IDJP in a Japanese interface) at
// POINT for OWNER, after INIT(popup) sets its items.
template <class Init>
void trackContextMenu(HWND owner, UINT id, UINT idJp, POINT point, Init init) {
    const HMENU loaded = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(appIsJapaneseUi() ? idJp : id));
    if (!loaded) return;
    const HMENU popup = ::GetSubMenu(loaded, 0);
    init(popup);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, point.x, point.y, 0, owner, nullptr);
    ::DestroyMenu(loaded);
}
