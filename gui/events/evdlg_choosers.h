// The event chooser dialogs: Event Info (how an Event Manager list shows
// its entries), New Event (a kind's dialog on a new event) and Set Other
// (another kind's dialog, or the Event Manager).
#pragma once
#include "app/dlgbase.h"

#include <cstdint>

enum : int {
    EVINFO_ID_DETAIL = 101,
    EVINFO_ID_OVERVIEW = 102,
    EVINFO_ID_SORTNAME = 103,
    EVINFO_ID_SORTKIND = 104,
    EVINFO_ID_UNSORT = 105,
    EVCHOOSE_ID_MANAGER = 108,
};

class CEventInfoDlg : public CModalDlgBase {
  public:
    enum { IDD = 1110 };
    // DETAIL: the list's present detail mode.
    CEventInfoDlg(CWnd* parent, int detail);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    void OnCancel() override;
};

// New Event (KIND 0) or Set Other for the dialog of KIND.
class CKindChooserDlg : public CModalDlgBase {
  public:
    CKindChooserDlg(UINT idd, CWnd* parent, uint16_t kind);
    // The run; the dialog it opened then has the focus unless it holds edits.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    void OnCancel() override;
    bool IsSetOther() const { return m_idd == 1112; }

    HWND m_focusAfter{};

  private:
    UINT m_idd;
};

class CNewEventDlg : public CKindChooserDlg {
  public:
    enum { IDD = 1111 };
    explicit CNewEventDlg(CWnd* parent) : CKindChooserDlg(UINT(IDD), parent, 0) {}
};

class CSetOtherDlg : public CKindChooserDlg {
  public:
    enum { IDD = 1112 };
    CSetOtherDlg(CWnd* parent, uint16_t kind) : CKindChooserDlg(UINT(IDD), parent, kind) {}
};

// Event Info run over OWNER with the present DETAIL mode; the id it ended
// with, and the detail (1, 0) and sort (1 name, 2 kind, 0 none) it chose,
// each -1 when it stays.
int evdlgRunEventInfo(HWND owner, int detail, int* newDetail, int* newSort);
// The modes of an Event Info answer.
void evdlgInfoModes(int answer, int* detail, int* sort);
// Event Info for an event dialog's pane (lists SHOWNID and HIDDENID):
// *DETAIL and *SORT follow the choice.
void evdlgMgrInfo(HWND dlg, int shownId, int hiddenId, int* detail, int* sort);
// New Event over OWNER; the event dialog it opened, or 0.
HWND evdlgRunNewEvent(HWND owner);
// Set Other over the dialog DLG of KIND; the event dialog it opened, or 0.
HWND evdlgRunSetOther(HWND dlg, uint16_t kind);
// Ends CHOOSER with OPENED (the dialog of KIND it opened, or 0), asking
// first whether OPENED's edits are to be set; Cancel leaves it open.
void evdlgEndChooser(CKindChooserDlg* chooser, HWND opened, uint16_t kind);
