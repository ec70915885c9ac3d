// The Event DMM dialog (template 1116): a DMM event's name, its conditions
// and links, and its list of up to 100 memory or SFR writes, on the event
// dialogs' frame; one instance.
#pragma once
#include "evdlg_kinds.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <string>

enum { EDMM_DLG_NUMBER = 19, EDMM_PLACEMENT = 22, EDMM_HELP_ID = 78 };
// The dialog's own messages.
enum : UINT { WM_EV_DMMNAMESEL = 1804, WM_EV_LOADDMM = 1805 };

class CEventDmmDlg : public CModelessDlgBase {
  public:
    enum { IDD = 1116 };
    CEventDmmDlg();
    ~CEventDmmDlg() override;

    static HWND Open();
    static HWND GetOpenHwnd();
    static LRESULT Send(UINT msg, WPARAM wp, LPARAM lp);
    static uint16_t GetState();
    static int Refresh(int mode, int flag);
    static void GetSettings(uint16_t* last, int* pane, int* detail, int* sort);
    static void ApplySettings(uint16_t last, int pane, int detail, int sort);

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void PostNcDestroy() override;

  private:
    void TrackEdit(int id, UINT code);
    int ReadFields(std::string* name);
    int SetDmm();
    void Apply(int how);
    void SyncName();
    void Close();
    void Layout();
    void LoadDmm(uint16_t number);
    void ClearFields();
    void FillFieldLists();
    void SetMode(int sfr);
    void UpdateEntryButtons();
    int ReadEntry(std::string* item, LPARAM* data);
    void EntryCommand(int id);
    void ShowSelectedEntry();
    void UpdateListButtons();
    void OnListNote(int id, UINT code);
    void OnListChangedMsg();
    HWND m_focus{};
};

// Kind 128 of the per-kind dialog table.
extern const evdlgKindOps kDmmDlgOps;
