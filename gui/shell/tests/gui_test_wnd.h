// A plain top-level window for the tests of the GUI globals and helpers.
#pragma once
#include <windows.h>

inline HWND guiTestWindow(DWORD style = WS_OVERLAPPEDWINDOW) {
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "GuiTestPlain";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    return CreateWindowExA(0, "GuiTestPlain", "", style, 10, 20, 300, 200, HWND(), HMENU(),
                           nullptr, nullptr);
}
