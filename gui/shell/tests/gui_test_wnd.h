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

// Presses button ID in the window that is active when the message loop
// next runs: the modal dialog whose DoModal follows this call.
inline void guiPressInNextModal(int id) {
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg != WM_USER + 0x7001) return DefWindowProcA(w, msg, wp, lp);
            PostMessageA(GetActiveWindow(), WM_COMMAND, wp, 0);
            DestroyWindow(w);
            return 0;
        };
        wc.lpszClassName = "GuiTestPresser";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    HWND w = CreateWindowExA(0, "GuiTestPresser", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(),
                             nullptr, nullptr);
    PostMessageA(w, WM_USER + 0x7001, WPARAM(id), 0);
}
