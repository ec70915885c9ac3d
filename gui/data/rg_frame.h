// The register window's MDI frame and the operations that open, find and
// close it.
#pragma once
#include "app/mdiwnd.h"

#include <mvxmfc.h>

#include <cstdint>

// The division of the view into its panes, shared by every register frame
// for the program's life: the heights of the upper and lower value grids.
struct RgSplit {
    int32_t upper = 0;
    int32_t lower = 0;
};
RgSplit* rgSplitRecord();

class CRgView;

class CRgWnd : public CMdiWndBase {
  public:
    CRgWnd();
    CRgView* View() const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    LRESULT OnEraseBkgndMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    DECLARE_MESSAGE_MAP()
};

HWND rgOpenWindow(int minimized);
void rgCloseWindows();
HWND rgFindWindow();
CRgView* rgFindView();
void rgSetUpperHeight(HWND frame, int32_t height);
int32_t rgGetUpperHeight();
