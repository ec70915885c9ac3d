// The stack trace window: a frame row a call with its arguments and line,
// the frame's locals below it; jumps from a frame to its source, code and
// memory, and the local variable window turned to that frame.
#pragma once
#include "lv_list.h"
#include "res/data_ids.h"
#include "sk_walk.h"
#include "vv_base.h"
#include "vv_frame.h"

#include <prjkeys.h>

enum : UINT { WM_SK_REFRESH = 2034 };

class CSkView : public CVarViewBase {
  public:
    enum { IDD = IDD_SK_VIEW };
    CSkView();
    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;
    // The rows rebuilt, the grids set.
    void Refresh();
    void UpdateShrinkButton();
    // Commands 12688-12691 from the selected row's frame; false when it failed.
    bool JumpToFrame(UINT command);

  protected:
    LRESULT OnSkRefresh(WPARAM wp, LPARAM lp);
    LRESULT OnAfterStopSk(WPARAM wp, LPARAM lp);
    LRESULT OnRebuildMsg(WPARAM wp, LPARAM lp);
    LRESULT OnAfterWriteInSk(WPARAM wp, LPARAM lp);
    LRESULT OnRealTimeNothing(WPARAM wp, LPARAM lp);
    LRESULT OnToggleRowSk(WPARAM wp, LPARAM lp);
    LRESULT OnScrollOwnerSk(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnShrink();
    void OnJump(UINT id);
    void OnFormat(UINT id);
    void OnNothing() {}
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CSkWnd : public CVarFrame {
  public:
    CSkWnd();

  protected:
    CMdiViewBase* NewView() override;
    DECLARE_MESSAGE_MAP()
};

// Browse > Stack Trace: the window shown (made, minimised with MINIMIZED);
// its frame, or null.
HWND skShowWindow(int minimized);
HWND skGetFrame();
HWND skGetView();
LRESULT skSendToFrame(UINT msg, WPARAM wp, LPARAM lp);
// File > Save As: section "Stack" and the rows.
ErrCode skSaveAs(HWND view, const char* path);
// The project section "Stack".
int skSaveSettings(prjKeyCtx* ctx);
int skLoadSettings(prjKeyCtx* ctx);
