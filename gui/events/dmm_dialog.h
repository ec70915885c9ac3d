// The Event DMM dialog (template 1116): a DMM event's name, its conditions
// and links, and its list of up to 100 memory or SFR writes, on the event
// dialogs' frame; one instance.
#pragma once
#include "evdlg_kinddlg.h"
#include "evdlg_kinds.h"

#include <cstdint>
#include <string>
#include <vector>

enum { EDMM_DLG_NUMBER = 19, EDMM_PLACEMENT = 22, EDMM_HELP_ID = 78 };
// The dialog's own messages.
enum : UINT { WM_EV_DMMNAMESEL = 1804, WM_EV_LOADDMM = 1805 };

class CEventDmmDlg : public CEvtKindDlgOf<CEventDmmDlg> {
  public:
    enum { IDD = 1116 };
    static constexpr uint16_t kKind = 128;
    static constexpr int kPlacement = EDMM_PLACEMENT;
    CEventDmmDlg();

    static int Refresh(int mode, int flag);
    static void AddProbes();

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    std::vector<int> OwnLists() const override;
    void LoadEvent(uint16_t number) override;
    int SetEvent() override;
    void ClearContents() override;
    bool ContentsEmpty() const override;
    int TargetList() const override;
    BOOL OnOwnCommand(int id, UINT code) override;
    void AfterSync() override;
    bool LastFollowsName() const override { return true; }
    bool NamesOnChange() const override { return true; }
    int PaneAddMax() const override { return 1; }
    void PlaceControls() override;

  private:
    int ReadFields(std::string* name);
    void Layout();
    void ClearFields();
    void FillFieldLists();
    void SetMode(int sfr);
    void UpdateEntryButtons();
    int ReadEntry(std::string* item, LPARAM* data);
    void EntryCommand(int id);
    void ShowSelectedEntry();
};

// Kind 128 of the per-kind dialog table.
extern const evdlgKindOps kDmmDlgOps;
