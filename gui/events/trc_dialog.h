// The Trace dialog (template 1013): a trace event's ten condition lists
// (sections 1-4 start and end, qualify, delay trigger) on the event
// dialogs' frame; one instance.
#pragma once
#include "evdlg_kinddlg.h"
#include "evdlg_kinds.h"

#include <cstdint>
#include <string>
#include <vector>

struct evtTrcRec;

enum { TRC_DLG_NUMBER = 14, TRC_DLG_PLACEMENT = 14, TRC_HELP_ID = 47 };
// The list of each role (trc_events.h's role order).
enum : int {
    TRCDLG_S1_START = 403,
    TRCDLG_S1_END = 405,
    TRCDLG_QUALIFY = 407,
    TRCDLG_DELAY = 401,
};
enum : UINT { WM_EV_LOADTRACE = 1796, WM_EV_TRACENAMESEL = 1802 };

class CTraceEventDlg : public CEvtKindDlgOf<CTraceEventDlg> {
  public:
    enum { IDD = 1013 };
    static constexpr uint16_t kKind = 8;
    static constexpr int kPlacement = TRC_DLG_PLACEMENT;
    CTraceEventDlg();

    static int Refresh(int mode, int flag);
    static void AddProbes();
    // The list box of ROLE.
    static int ListOfRole(int role);

  protected:
    BOOL OnInitDialog() override;
    std::vector<int> OwnLists() const override;
    void LoadEvent(uint16_t number) override;
    int SetEvent() override;
    void ClearContents() override;
    bool ContentsEmpty() const override;
    int TargetList() const override;
    void FocusOnError(int rc) override;
    void OnListFocus(int id) override;
    void PlaceControls() override;

  private:
    int ReadFields(evtTrcRec* rec, std::string* name);
};

// REC set under NAME as KIND (8 or 16) by a dialog, replacing an event of
// that name.
int evdlgSetTrcRecord(HWND dlg, evtTrcRec* rec, const std::string& name, uint16_t kind);

// Kind 8 of the per-kind dialog table.
extern const evdlgKindOps kTrcDlgOps;
