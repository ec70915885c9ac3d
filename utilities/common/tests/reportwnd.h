// A window that records the reports posted to it, for the sequence and
// loader tests, and a pump that runs them.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

namespace utiltest {

struct Report {
    UINT msg;
    LPARAM lp;
};

class ReportWnd {
  public:
    ReportWnd() {
        static bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = "UtilReportWnd";
            return RegisterClassA(&wc) != 0;
        }();
        (void)registered;
        hwnd = CreateWindowExA(0, "UtilReportWnd", "", 0, 0, 0, 0, 0, HWND(), HMENU(), nullptr,
                               this);
    }
    ~ReportWnd() { DestroyWindow(hwnd); }
    // Runs the queue until PRED holds or MS pass; ON sees each report.
    bool pumpUntil(const std::function<bool()>& pred, DWORD ms = 10000) {
        const DWORD t0 = GetTickCount();
        MSG m;
        while (!pred()) {
            if (GetTickCount() - t0 > ms) return false;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&m);
            } else {
                Sleep(1);
            }
        }
        return true;
    }
    HWND hwnd;
    std::vector<Report> reports;
    std::function<void(const Report&)> on;

  private:
    static LRESULT WINAPI proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_CREATE) {
            SetWindowLongPtrA(h, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
            return 0;
        }
        auto* self = reinterpret_cast<ReportWnd*>(GetWindowLongPtrA(h, GWLP_USERDATA));
        if (self && msg >= WM_USER) {
            self->reports.push_back({msg, lp});
            if (self->on) self->on(self->reports.back());
            return 0;
        }
        return DefWindowProcA(h, msg, wp, lp);
    }
};

} // namespace utiltest
