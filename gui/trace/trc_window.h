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

// Pane messages: synchronise the windows to a pane line (-1 the caret's),
// the main grid's window, the caret to a pane line.
enum { WM_TRC_SYNC = 1599, WM_TRC_MAINGRID = 1076, WM_TRC_CARETTO = 1080 };
// A Static copy's entry: the view line; the window's saved placement.
enum { TRC_STATIC_ENTRY = 326, TRC_PLACEMENT = 7, E_TRACER_RUNNING = 0x7001 };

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
    // Positions the pane on a target (DBTRC_ORG_*; FRAME for a frame number).
    int GotoTarget(uint8_t kind, uint32_t frame);
    void Layout();
    bool IsStatic() const;
    // Active -> Static: the shown lines copied (false when out of memory).
    void EnterStatic();
    bool MakeCopy(HGLOBAL* out);
    // The caret line's fetch address, or in the access columns its access
    // address; 0xFFFFFFFF when the line has none.
    uint32_t CaretAddress(bool accessColumns) const;
    int32_t CaretRow() const;
    // The windows shown at the line's addresses (the synchronize words).
    void SyncWindows(int32_t row);
    // The pane at FRAME with its line marked as found.
    void ShowFound(uint32_t frame);
    // The frame of the first line from the caret on (DOWN or up) that has
    // one; false without a caret or when an empty line comes first.
    bool CaretFrame(bool down, uint32_t* frame) const;

  protected:
    int32_t PageRows() const;
    void SetButtons();
    void SetRange(const VcRange& range);
    void ScrollAllTo(int32_t top);
    void ShowLine(int32_t line, bool atBottom);
    void RedrawAll();
    void RenewTitle();
    void InstallProviders(bool live);
    bool LineAddresses(int32_t row, uint32_t* fetch, uint32_t* access) const;
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnGridHScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    LRESULT OnRowWindowMsg(WPARAM wp, LPARAM lp);
    LRESULT OnCaretMovedMsg(WPARAM wp, LPARAM lp);
    LRESULT OnSyncMsg(WPARAM wp, LPARAM lp);
    LRESULT OnCaretToMsg(WPARAM wp, LPARAM lp);
    template <UINT M> LRESULT OnTargetMsg(WPARAM, LPARAM) { return OnTarget(M); }
    LRESULT OnTarget(UINT msg);
    LRESULT OnRefreshMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMarksChanged(WPARAM wp, LPARAM lp);
    LRESULT OnTitleChangedMsg(WPARAM wp, LPARAM lp);
    LRESULT OnOptionsChangedMsg(WPARAM wp, LPARAM lp);
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnRefresh();
    void OnStopButton();
    void OnSearch();
    void OnSearchUp();
    void OnSearchDown();
    void OnMix();
    void OnClear();
    void OnMove();
    void OnSelect();
    void OnPickUp(UINT id);
    void OnSyncToggle(UINT id);
    void OnJump(UINT id);
    void OnActive();
    void OnStatic();
    void OnFileClose();
    bool m_started = false;
    bool m_running = false;
    bool m_scrolling = false;
    int32_t m_lastPage = 0;
    DECLARE_MESSAGE_MAP()
};

class CTrWnd : public CMdiWndBase {
  public:
    CTrWnd();
    CTrView* View() const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnGetMinMaxInfo(MINMAXINFO* info);
    // While the tracer runs the window keeps its size and is not maximised.
    bool SizeRefused(UINT type, SIZE now) const;
    LRESULT OnSysCommandMsg(WPARAM wp, LPARAM lp);
    template <UINT M> LRESULT OnResetMsg(WPARAM wp, LPARAM lp) { return OnReset(M, wp, lp); }
    LRESULT OnReset(UINT msg, WPARAM wp, LPARAM lp);
    template <UINT M> LRESULT OnTraceStateMsg(WPARAM wp, LPARAM lp) {
        return OnTraceState(M, wp, lp);
    }
    LRESULT OnTraceState(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnMoveCmdMsg(WPARAM wp, LPARAM lp);
    LRESULT OnCursorAddrMsg(WPARAM wp, LPARAM lp);
    template <UINT ID> void OnViewCommandFixed() { OnViewCommand(ID); }
    void OnViewCommand(UINT id);
    void OnSaveAs();
    SIZE m_keptSize{0, 0};
    bool m_putBack = false;
    DECLARE_MESSAGE_MAP()
};

// Line providers of the four grids.
int trcGridTitle(VcRowRequest* req, int code);
int trcGridMark(VcRowRequest* req, int code);
int trcGridSource(VcRowRequest* req, int code);
int trcGridLine(VcRowRequest* req, int code);
// The same over a Static window's copy of its lines.
int trcGridMarkStatic(VcRowRequest* req, int code);
int trcGridSourceStatic(VcRowRequest* req, int code);
int trcGridLineStatic(VcRowRequest* req, int code);
// The title row of the pane's display items (at most 400 characters).
void trcPaneTitleText(HWND pane, char* text);

// Browse > Trace: the trace window opened or brought to the front; its frame.
HWND trcOpenWindow();
// A new trace window at RECT (null: the default place), minimised (1) or
// maximised (2) by SHOW; its frame.
HWND trcOpenWindowAt(const RECT* rect, int show);
// The window data a trace pane starts with (TrcWndData's bytes).
uint8_t* trcDefaultWndData();
// The window as the probe "trcrows" shows it: the title row, then a line
// "mark|letter|text|RRGGBB" (the text's colour) for each shown row.
std::string trcShownRows();
// The probe "trccaret": the caret line's frame (-1 without one), its
// selection's start and end, and the lines of the pane.
std::string trcCaretProbe();
// Positions the trace window on a target of the move dialog's kinds
// (DBTRC_ORG_*; a frame number in TEXT for DBTRC_ORG_FRAME); its frame.
HWND trcGotoPosition(uint32_t kind, const char* text, int ask);
// With ASK the Trace move dialog from TEXT (Cancel: null) and the window
// opened and positioned; without it the window shown, or opened at the end.
HWND trcShowPosition(const char* text, int ask);
// The Active trace window's frame, or null.
HWND trcGetWindow();
// A message to the trace window; without one, a trace-off or trace-cleared
// notice marks a refresh for its next opening. 0.
LRESULT trcSendToWindow(UINT msg, WPARAM wp, LPARAM lp);
// Option > Trace Clear: clears the trace memory and tells the trace window;
// 0 or the kernel's error (shown).
int trcClearTrace(HWND owner);
