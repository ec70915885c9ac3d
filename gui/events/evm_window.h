// The Event Manager: an MDI window listing every event in one event list
// box, with Open, Enable/Disable, Delete, sorting, detail mode and jumps.
#pragma once
#include "app/mdiview.h"
#include "app/mdiwnd.h"

#include <mvxmfc.h>

#include <cstdint>

struct envStore;
struct prjKeyCtx;

enum : UINT { WM_EV_CANDROP = 1090, WM_EV_DROPPOS = 1091, WM_EV_SELECTEVENT = 1784 };

class CEvMgrWnd : public CMdiWndBase {
  public:
    CEvMgrWnd() : CMdiWndBase(MDI_KIND_EVENT) {}
    ~CEvMgrWnd() override;
    static HWND OpenWindow(int minimized);
    static HWND GetOpenHwnd();
    static HWND GetViewHwnd();
    static LRESULT Send(UINT msg, WPARAM wp, LPARAM lp);
    // Section "Event Manager" of the project or event file.
    static int SaveProject(prjKeyCtx* ctx);
    static int LoadProject(prjKeyCtx* ctx, int project);
    static int SaveSection(envStore* s);
    static int LoadSection(envStore* s, int project);

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnDestroy();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()
};

class CEvMgrView : public CMdiViewBase {
  public:
    CEvMgrView();
    ~CEvMgrView() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // After a stop the list shows the enable states the kernel holds.
    void OnFrAfterStop() override;
    // The one selected event's address; false when there is none.
    bool GetSelAddr(uint32_t* address) const;

  private:
    void Layout();
    void OnCommandId(UINT id);
    void UpdateMenu(HMENU menu);
    void ContextMenu(POINT pt);
};
