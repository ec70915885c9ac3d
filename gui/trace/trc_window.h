// The trace window: the MDI frame CTrWnd and its view CTrView with the
// title row, the mark, source-letter and line grids over the trace data
// manager; Refresh, Mix, Trace Clear, Save As; the shell's entry points.
#pragma once
#include "res/trace_ids.h"

#include "app/mdiview.h"
#include "app/mdiwnd.h"

#include <viewchar.h>

#include <cstdint>
#include <string>

class CTrView : public CMdiViewBase {
  public:
    enum { IDD = IDD_TRC_VIEW };
    CTrView();
    ~CTrView() override;
    BOOL OnInitDialog() override;
    void OnFrBeforeRun() override;
    void OnFrAfterStop() override;
    HWND Grid(int id) const { return ::GetDlgItem(m_hWnd, id); }
    // Re-reads the trace and shows its end (minimised: pending).
    void Refresh(bool toBottom = true);
    // Shows the end of the trace.
    void GotoBottom();
    void Layout();

  protected:
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    template <UINT M> LRESULT OnTargetMsg(WPARAM, LPARAM) { return OnTarget(M); }
    LRESULT OnTarget(UINT msg);
    LRESULT OnRefreshMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMarksChanged(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnRefresh();
    void OnMix();
    void OnClear();
    void OnMove();
    void OnFileClose();
    bool m_started = false;
    bool m_running = false;
    DECLARE_MESSAGE_MAP()
};

class CTrWnd : public CMdiWndBase {
  public:
    CTrWnd();
    CTrView* View() const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    template <UINT M> LRESULT OnResetMsg(WPARAM wp, LPARAM lp) { return OnReset(M, wp, lp); }
    LRESULT OnReset(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    void OnSaveAs();
    DECLARE_MESSAGE_MAP()
};

// Line providers of the four grids.
int trcGridTitle(VcRowRequest* req, int code);
int trcGridMark(VcRowRequest* req, int code);
int trcGridSource(VcRowRequest* req, int code);
int trcGridLine(VcRowRequest* req, int code);
// The title row of the pane's display items (at most 400 characters).
void trcPaneTitleText(HWND pane, char* text);

// Browse > Trace: the trace window opened or brought to the front; its frame.
HWND trcOpenWindow();
// The window as the probe "trcrows" shows it: the title row, a line end,
// then the last shown line as "mark|letter|text".
std::string trcShownRows();
// The trace window's frame, or null.
HWND trcGetWindow();
// A message to the trace window; without one, a trace-off or trace-cleared
// notice marks a refresh for its next opening. 0.
LRESULT trcSendToWindow(UINT msg, WPARAM wp, LPARAM lp);
// Option > Trace Clear: clears the trace memory and tells the trace window;
// 0 or the kernel's error (shown).
int trcClearTrace(HWND owner);
