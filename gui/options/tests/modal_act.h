// Acting in a modal dialog from a test: ACT runs on the active window once
// the next modal loop takes messages.
#pragma once
#include <mvxmfc.h>

#include <functional>
#include <utility>

inline void onNextModal(std::function<void(HWND)> act) {
    static std::function<void(HWND)> s_act;
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg != WM_USER + 0x7002) return DefWindowProcA(w, msg, wp, lp);
            auto act = std::move(s_act);
            DestroyWindow(w);
            if (act) act(GetActiveWindow());
            return 0;
        };
        wc.lpszClassName = "OptionsTestActor";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    s_act = std::move(act);
    HWND w = CreateWindowExA(0, "OptionsTestActor", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(),
                             nullptr, nullptr);
    PostMessageA(w, WM_USER + 0x7002, 0, 0);
}
