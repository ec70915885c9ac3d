// The view of a code window's frame, made in its OnCreate.
#pragma once

#include "app/mdiview.h"

// Creates VIEW in FRAME and shows it; without it the frame closes.
inline void showViewOrClose(CWnd& frame, CMdiViewBase* view) {
    if (!view->CreateView(frame.m_hWnd, 0)) {
        delete view;
        frame.SendMessage(WM_CLOSE, 0, 0);
        return;
    }
    view->ShowWindow(SW_SHOW);
}
