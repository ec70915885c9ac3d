// The SFR window's MDI frame and the function that opens it.
#pragma once
#include "app/mdiwnd.h"

#include <mvxmfc.h>

class CSfView;

class CSfWnd : public CMdiWndBase {
  public:
    CSfWnd() : CMdiWndBase(MDI_KIND_SFR) {}
    CSfView* View() const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnClose();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMoveCmd(WPARAM wp, LPARAM lp);
    void OnSaveAs();
    void OnEnvSaveAs();
    DECLARE_MESSAGE_MAP()
};

// Browse > Sfr: the one SFR window opened or brought to the front; its
// frame, or null.
HWND sfOpenWindow();
