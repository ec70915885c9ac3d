// Event links: up to four phases of event conditions that follow one
// another, a disable list and a pass count, kept in the kernel's link table;
// their detail text, the "Event Link" section and the Event Link dialog
// (template 1024), one instance.
#pragma once
#include "evdlg_kinds.h"

#include "app/dlgbase.h"

#include <mvxcore.h>

#include <cstdint>
#include <string>

struct prjKeyCtx;
struct evtKindOps;

// The kernel's link record: number, phases 1-4, the disable list (19 slots
// each, at most 18 conditions ended by 0) and the pass count.
using lnkRec = BrkELink;

enum { LNK_PHASES = 4, LNK_LISTS = 5, LNK_SLOTS = 19, LNK_DLG_NUMBER = 8, LNK_PLACEMENT = 12 };
enum : int {
    LNK_E_ORDER = 62288,   // "There is a phase which event are not in the middle."
    LNK_E_OVERLAP = 62289, // "The same event is contained in Link and Disable."
    LNK_E_NOEVENT = 62290, // "An event isn't specified."
};
enum : UINT { WM_EV_LOADLINK = 1794, WM_EV_LINKNAMESEL = 1800 };

extern const evtKindOps kLnkKindOps;

// A new link (number 0, written back) or the named one replaced in place,
// entered under NAME; nothing when a member stays invalid (0 then too).
int dbLnkCreate(lnkRec* rec, const char* name);
// -1 and an empty text when the link cannot be read.
int dbLnkFormatDetail(uint16_t number, char* out);
int dbLnkSaveProject(prjKeyCtx* ctx);
int dbLnkLoadProject(prjKeyCtx* ctx);

class CEventLinkDlg : public CModelessDlgBase {
  public:
    enum { IDD = 1024 };
    CEventLinkDlg();
    ~CEventLinkDlg() override;

    static HWND Open();
    static HWND GetOpenHwnd();
    static LRESULT Send(UINT msg, WPARAM wp, LPARAM lp);
    static uint16_t GetState();
    static int Refresh(int mode, int flag);
    static void GetSettings(uint16_t* last, int* pane, int* detail, int* sort);
    static void ApplySettings(uint16_t last, int pane, int detail, int sort);
    // The captions of an add mode for the dialogs of KINDS (0 ends it);
    // with a kind a pending change is offered for saving first: 0 when the
    // user cancelled.
    static int SetAddMode(uint16_t kinds);

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void PostNcDestroy() override;

  private:
    int ReadFields(lnkRec* rec, std::string* name);
    int SetLink();
    void Apply(int how);
    void FocusError(int rc);
    void SyncName();
    void Close();
    void Layout();
    void LoadLink(uint16_t number);
    void TrackEdit(int id, UINT code);
    void OnListNote(int id, UINT code);
    void OnListChangedMsg();
    void PaintArrows();
    HWND m_focus{};
};

// Kind 2 of the per-kind dialog table.
extern const evdlgKindOps kLnkDlgOps;
