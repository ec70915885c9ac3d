// The Snap Shot dialog (template 1014): a snap event's list of conditions
// and links and its entries (registers, SFRs, memory ranges) on the event
// dialogs' frame; one instance.
#pragma once
#include "evdlg_kinddlg.h"
#include "evdlg_kinds.h"

#include <cstdint>
#include <string>
#include <vector>

struct evtTrcRec;

enum { SNP_DLG_NUMBER = 10, SNP_HELP_ID = 36 };
enum : int {
    SNPDLG_EVENTS = 201,
    SNPDLG_ENTRIES = 301,
    SNPDLG_REGISTER = 401,
    SNPDLG_SFR = 402,
    SNPDLG_MEMORY = 403,
    SNPDLG_REGNAME = 421,
    SNPDLG_REGBANK = 423,
    SNPDLG_SFRNAME = 431,
    SNPDLG_START = 441,
    SNPDLG_END = 443,
    SNPDLG_SIZE = 445,
    SNPDLG_ENTRYRESTORE = 450,
    SNPDLG_INSERT = 451,
    SNPDLG_CHANGE = 452,
    SNPDLG_DELETE = 453,
};
// Item data of the entry list.
enum : int { SNP_ENTRY_MEM = 1, SNP_ENTRY_REG = 2, SNP_ENTRY_SFR = 3 };
enum : UINT { WM_EV_LOADSNAP = 1796, WM_EV_SNAPNAMESEL = 1802 };

class CSnapShotDlg : public CEvtKindDlgOf<CSnapShotDlg> {
  public:
    enum { IDD = 1014 };
    static constexpr uint16_t kKind = 16;
    static constexpr int kPlacement = 15;
    CSnapShotDlg();

    static int Refresh(int mode, int flag);
    static void AddProbes();

  protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    std::vector<int> OwnLists() const override;
    void LoadEvent(uint16_t number) override;
    int SetEvent() override;
    void ClearContents() override;
    bool ContentsEmpty() const override;
    int TargetList() const override;
    void FocusOnError(int rc) override;
    BOOL OnOwnCommand(int id, UINT code) override;
    void AfterSync() override;
    void PlaceControls() override;

  private:
    void FillEntryControls();
    void ShowGroup(int radio);
    int CheckedKind() const;
    void UpdateEntryButtons();
    void EntrySelected();
    int ReadEntry(int kind, std::string* text);
    void InsertEntry(bool change);
    void DeleteEntry();
    void RestoreEntries();
    void FocusEntryError(int rc, bool fromPanel);
    int ReadFields(evtTrcRec* rec, std::string* name);
};

// Kind 16 of the per-kind dialog table.
extern const evdlgKindOps kSnpDlgOps;
