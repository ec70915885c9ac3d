// The Timer dialog (template 1023): a timer's start and end event lists, its
// display unit, count rate and time-out break, its results and its result
// window; under "Run-Break" the Run-Break timer's rate and overflow break.
// One instance, on the event dialogs' frame.
#pragma once
#include "evdlg_kinddlg.h"
#include "evdlg_kinds.h"
#include "tmr_events.h"
#include "tmr_results.h"
#include "tmr_window.h"

#include <cstdint>
#include <string>
#include <vector>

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

class CTimerDlg : public CEvtKindDlgOf<CTimerDlg> {
  public:
    enum { IDD = 1023 };
    static constexpr uint16_t kKind = 64;
    static constexpr int kPlacement = TMR_PLACEMENT;
    static constexpr uint16_t kNoEvent = TMR_NONE;
    CTimerDlg();

    static void AddProbes();
    // The open dialog closed as Cancel's No would.
    static void Close();
    static int Refresh(int mode, int flag);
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
    void OnCancel() override;
    std::vector<int> OwnLists() const override;
    void LoadEvent(uint16_t number) override;
    int SetEvent() override;
    void ClearContents() override;
    bool ContentsEmpty() const override;
    int TargetList() const override;
    void FocusOnError(int rc) override;
    BOOL OnOwnCommand(int id, UINT code) override;
    void OnListFocus(int id) override;
    void PlaceControls() override;
    void SyncName() override;
    void ContentsChanged() override;
    void Apply(int how) override;

  private:
    void Layout();
    std::string ReadName();
    int ReadFields(tmrEvtRec* rec, std::string* name);
    static uint16_t NamedTimer(const std::string& name, uint16_t number, uint16_t* request);
    void AfterName(uint16_t number, uint16_t request, const std::string& name);
    void ShowTimer(const tmrEvtRec& rec);
    void ShowTimeOut(uint16_t number);
    void EnableEventControls(bool fixed);
    uint32_t GetUnit() const;
    uint32_t SelectedRate() const;
    void OnUnitChange();
    void OnListChangedMsg();
    CTimerResultWnd m_fields[4];
};

// Kind 64 of the per-kind dialog table.
extern const evdlgKindOps kTmrDlgOps;
