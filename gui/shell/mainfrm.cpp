// The main frame window.
#include "mainfrm.h"

#include "app.h"

CMvFrmWnd::CMvFrmWnd() : m_core(this) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = AfxWndProc;
    wc.cbWndExtra = 8;
    wc.lpszClassName = "FrameWindow";
    RegisterClassA(&wc);
}

CMvFrmWnd::~CMvFrmWnd() = default;

BOOL CMvFrmWnd::CreateFrame(const char* title) {
    return CreateEx(0, "FrameWindow", title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, HWND{}, HMENU{});
}

LRESULT CMvFrmWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = 0;
    if (m_core.HandleMessage(msg, wp, lp, &r)) return r;
    if (msg == WM_DESTROY) appSetMainWindows(HWND{}, HWND{}, appMainAccel());
    return CWnd::WindowProc(msg, wp, lp);
}

void CMvFrmWnd::PostNcDestroy() {
    delete this;
}
