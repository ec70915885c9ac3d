// The Event dialog (template 1016): an event condition's name, status,
// access size, address or range, data with its comparison and mask, and
// pass count, on the event dialogs' frame; one instance.
#pragma once
#include "evdlg_kinds.h"
#include "evt_cond.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <string>

enum { EVT_DLG_NUMBER = 7, EVT_PLACEMENT = 11, EVT_HELP_ID = 15 };

class CEventDlg : public CModelessDlgBase {
  public:
    enum { IDD = 1016 };
    CEventDlg();
    ~CEventDlg() override;

    // Shows and raises the dialog, creating it at its saved place; its window.
    static HWND Open();
    static HWND GetOpenHwnd();
    static LRESULT Send(UINT msg, WPARAM wp, LPARAM lp);
    static uint16_t GetState();
    static int Refresh(int mode, int flag);
    static void GetSettings(uint16_t* last, int* pane, int* detail, int* sort);
    static void ApplySettings(uint16_t last, int pane, int detail, int sort);
    // Enters (KINDS not 0: the requesting kinds, 2 combined with the Event
    // Link dialog's own) or leaves add mode; 0 when the save question was
    // cancelled.
    static int SetAddMode(uint16_t kinds);
    // The dialog closed: an add mode ended, the placement saved.
    static void Close(HWND dlg);

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void PostNcDestroy() override;

  private:
    int ReadFields(std::string* name, evtCond* rec, evtCondExt* ext, bool* useExt);
    int SetCond(std::string* name);
    void Apply(int how);
    void SyncName();
    void ShowCond(const evtCond& c);
    void ShowEmpty();
    void UpdateEnables();
    void TrackChange(WPARAM wp);
    void FocusError(int rc);
    void Layout();
    void FillSizes(bool withBit);
    HWND m_focus{};
};

// Kind 1 of the per-kind dialog table.
extern const evdlgKindOps kEvtDlgOps;
