// The Break dialog (template 1015): a break event's name and its list of up
// to 20 conditions and links, on the event dialogs' frame; one instance.
#pragma once
#include "evdlg_kinddlg.h"
#include "evdlg_kinds.h"
#include "evt_cond.h"

#include <cstdint>
#include <string>
#include <vector>

struct Tcl_Interp;
struct evtBrkRec;

enum { BRK_DLG_NUMBER = 13, BRK_PLACEMENT = 13, BRK_HELP_ID = 54 };

class CBreakDlg : public CEvtKindDlgBase {
  public:
    enum { IDD = 1015 };
    CBreakDlg();
    ~CBreakDlg() override;

    // Shows and raises the dialog, creating it at its saved place; its window.
    static HWND Open();
    static HWND GetOpenHwnd();
    static LRESULT Send(UINT msg, WPARAM wp, LPARAM lp);
    static uint16_t GetState();
    static int Refresh(int mode, int flag);
    static void GetSettings(uint16_t* last, int* pane, int* detail, int* sort);
    static void ApplySettings(uint16_t last, int pane, int detail, int sort);
    // The back end of the Tcl command "breakpoint": a condition from COND
    // under the next free name, an enabled break on it; 0 and *NUMBER.
    static int SetBreakForTcl(Tcl_Interp* interp, evtCond* cond, int32_t* number);

  protected:
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    std::vector<int> OwnLists() const override;
    void LoadEvent(uint16_t number) override;
    int SetEvent() override;
    void ClearContents() override;
    bool ContentsEmpty() const override;
    int TargetList() const override;
    void PlaceControls() override;

  private:
    int ReadFields(evtBrkRec* rec, std::string* name);
    void Layout();
};

// Kind 4 of the per-kind dialog table.
extern const evdlgKindOps kBrkDlgOps;
