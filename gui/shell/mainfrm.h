// The main frame window as far as the shell needs it before the MDI frame
// classes land: a top-level window of class "FrameWindow" whose messages
// go to the frame logic.
#pragma once
#include "frame.h"

class CMvFrmWnd : public CWnd, public IShellFrameHost {
  public:
    CMvFrmWnd();
    ~CMvFrmWnd() override;
    BOOL CreateFrame(const char* title);
    HWND FrameHwnd() const override { return m_hWnd; }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void PostNcDestroy() override;
    CMvFrmCore m_core;
};
