// The Trace Search dialog and the search it runs: the condition edited and
// checked, the frame range worked out from the last match, the find through
// the trace data manager, and the pane's "<<" and ">>".
#pragma once
#include "res/trace_ids.h"
#include "trc_blocks.h"

#include "app/dlgbase.h"

#include <cstdint>

// Dialog modes of the condition.
enum { TRC_SEARCH_PICKUP = 1, TRC_SEARCH_FIND = 2, TRC_SEARCH_SNAP = 3 };
// Frame kinds of the range ends.
enum {
    TRC_FK_NONE = 0,
    TRC_FK_FIRST = 1,
    TRC_FK_TRIGGER = 2,
    TRC_FK_LAST = 3,
    TRC_FK_TOP = 4,
    TRC_FK_BOTTOM = 5,
    TRC_FK_NUMBER = 6
};
// Status and size codes of the pattern.
enum { TRC_ST_ALL = 1, TRC_ST_FETCH = 3, TRC_ST_RW = 11, TRC_ST_READ = 12, TRC_ST_WRITE = 13 };
enum { TRC_SZ_NONE = 0, TRC_SZ_BIT = 1, TRC_SZ_BYTE = 8 };
// GUI codes the search reports.
enum : int {
    TRSR_E_NOT_FOUND = 0xF001,
    TRSR_E_EXCEEDED = 0xF003,
    TRSR_E_MISSING = 0xF004,
    TRSR_E_START_BIGGER = 0xF007,
    TRSR_E_BAD_EXPR = 0xF008,
};

// The frames a search covers: FROM is where it starts, in the direction.
struct TrcSearchSpan {
    uint32_t from = 0, to = 0;
    uint8_t down = 1;
};
// What the range computation decided.
enum { TRC_SPAN_SEARCH = 0, TRC_SPAN_NOTHING = 1, TRC_SPAN_REOPEN = 2 };
// The span of condition C in the pane's read mode MODE.
int trcSearchSpan(const TrcSearchCond& c, uint16_t mode, TrcSearchSpan* span);
// A frame-range end: KIND and TEXT as a frame of the trace FIRST..LAST;
// false for a text the position parser refuses.
bool trcSearchResolveEnd(uint8_t kind, const char* text, bool isEnd, uint16_t mode, uint32_t first,
                         uint32_t last, uint32_t* frame);
// The kind of a frame text: 6 for digits or empty, 1-5 for the keywords,
// 0 for anything else.
uint8_t trcSearchFrameKind(const char* text);

// The dialog: opened once, raised when open.
HWND trcSearchOpen(HWND pane);
class CTraceSearchDlg;
CTraceSearchDlg* trcSearchGetDlg();
// "<<" (IDC_TRC_SEARCHUP) and ">>" (IDC_TRC_SEARCHDOWN): one search that way.
int trcSearchNext(HWND pane, int buttonId);
// Searches with the stored condition; 0 when a frame was found (the pane
// shows it marked), else the not-found report was made.
int trcSearchRun(HWND pane);
// Disables (1) or enables (0) the pane's search buttons and the dialog's.
void trcSearchEnableButtons(HWND pane, int disable);
// A search is running.
bool trcSearchIsRunning();

class CTraceSearchDlg : public CModelessDlgBase {
  public:
    enum { IDD = IDD_TRC_SEARCH };
    CTraceSearchDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    int32_t OnMdiChildActivate(CMDIChildWnd* child) override;
    void SetMode(int mode);
    // The fields checked into C; 0, or the code (shown, its field focused).
    int Validate(TrcSearchCond* c);
    void EnableCommands(bool on);

  protected:
    void OnSetFind();
    void OnStatusEdit();
    void OnStatusPick();
    void OnSizeEdit();
    void OnEndEdit();
    LRESULT OnTraceOnMsg(WPARAM wp, LPARAM lp);
    LRESULT OnTraceOffMsg(WPARAM wp, LPARAM lp);
    void Fill(const TrcSearchCond& c);
    void Layout();
    void ApplyStatus(const char* text);
    void ApplySize();
    void ApplyMaskRule();
    int Fail(int code, int id, const char* insert = nullptr);
    bool m_filling = false;
    int m_mode = TRC_SEARCH_FIND;
    HWND m_focus{};
    DECLARE_MESSAGE_MAP()
};
