// The Timer dialog (template 1023): a timer's start and end event lists, its
// display unit, count rate and time-out break, its results and its result
// window; under "Run-Break" the Run-Break timer's rate and overflow break.
// One instance, on the event dialogs' frame.
#pragma once
#include "evdlg_kinds.h"
#include "tmr_events.h"
#include "tmr_window.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <string>

enum { TMR_DLG_NUMBER = 11, TMR_PLACEMENT = 16, TMR_HELP_ID = 43 };
enum : int {
    TMR_E_NOEVENT = 62290, // "An event isn't specified."
    TMR_E_BADTIME = 62243, // "Illegal time out break count."
    TMR_E_INACCURATE = 16395,
    TMR_E_NOCOND = 16398,
};
enum : UINT { WM_EV_LOADTIMER = 1797, WM_EV_TIMERNAMESEL = 1803 };

// NAME checked as the Timer dialog takes it: 0 and *NUMBER (0 and *RUNBREAK
// for "Run-Break", the timer's number, or 0 for a new name), else 62228,
// 62214 or 62215.
int tmrCheckName(const char* name, uint16_t* number, int* runBreak);
// The "Run-Break" text.
std::string tmrRunBreakName();

class CTimerDlg : public CModelessDlgBase {
  public:
    enum { IDD = 1023 };
    CTimerDlg();
    ~CTimerDlg() override;

    static HWND Open();
    static HWND GetOpenHwnd();
    static void Close();
    static LRESULT Send(UINT msg, WPARAM wp, LPARAM lp);
    static uint16_t GetState();
    static int Refresh(int mode, int flag);
    static void GetSettings(uint16_t* last, int* pane, int* detail, int* sort);
    static void ApplySettings(uint16_t last, int pane, int detail, int sort);
    // The Run-Break timer's display unit.
    static uint32_t RunBreakUnit();
    // The results' overflow bits recorded for NUMBER, unless the name field
    // no longer shows the timer last loaded.
    static void MarkResults(uint16_t number, uint16_t overflow);

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void PostNcDestroy() override;

  private:
    void Init();
    void Layout();
    void FillNames();
    std::string ReadName();
    int ReadFields(tmrEvtRec* rec, std::string* name);
    int SetTimer();
    void Apply(int how);
    void SyncName();
    static uint16_t NamedTimer(const std::string& name, uint16_t number, uint16_t* request);
    void AfterName(uint16_t number, uint16_t request, const std::string& name);
    void ClearFields();
    void ShowTimer(const tmrEvtRec& rec);
    void ShowTimeOut(uint16_t number);
    void EnableEventControls(bool fixed);
    void TrackChanges(WPARAM wp);
    void FocusOnError(int rc);
    uint32_t GetUnit() const;
    uint32_t SelectedRate() const;
    void OnUnitChange();
    void OnListNote(int id, UINT code);
    void OnListChangedMsg();
    void UpdateListButtons();
    HWND m_focus{};
    CTimerResultWnd m_fields[4];
};

// Kind 64 of the per-kind dialog table.
extern const evdlgKindOps kTmrDlgOps;
