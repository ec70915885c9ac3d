// The Software Break Manager: the MDI window (kind 12) that lists every
// software breakpoint and enables, disables, deletes, renames and sorts them
// and jumps to their code; every change goes through the software-break list.
#pragma once
#include "res/events_ids.h"

#include "app/mdiview.h"
#include "app/mdiwnd.h"

#include <mvxmfc.h>

#include <cstdint>
#include <string>

enum { BKM_PLACEMENT = 26, BKM_COLUMNS = 4 };

class CBkMgrView;

class CBkMgrWnd : public CMdiWndBase {
    DECLARE_DYNCREATE(CBkMgrWnd)

  public:
    CBkMgrWnd() : CMdiWndBase(MDI_KIND_BREAK) {}
    CBkMgrView* View() const;

  protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    void OnClose();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CBkMgrView : public CMdiViewBase {
  public:
    enum { IDD = IDD_BKM_VIEW };
    CBkMgrView();

    BOOL OnInitDialog() override;
    HWND List() const { return ::GetDlgItem(m_hWnd, IDC_BKM_LIST); }
    // The rows anew from the list; STOP the address that gets ">".
    void Fill(uint32_t stop);
    // The column widths as the list has them now.
    void ReadWidths();

  protected:
    void Layout();
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnEnable();
    void OnDisable();
    void OnDelete();
    void OnDeleteAll();
    void OnRefresh();
    LRESULT OnInitMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnContextMenuMsg(WPARAM wp, LPARAM lp);
    LRESULT OnAfterStop(WPARAM wp, LPARAM lp);
    LRESULT OnEventsChanged(WPARAM wp, LPARAM lp);
    void OnListClick(NMHDR* nm, LRESULT* result);
    void OnListDblClk(NMHDR* nm, LRESULT* result);
    void OnBeginLabelEdit(NMHDR* nm, LRESULT* result);
    void OnEndLabelEdit(NMHDR* nm, LRESULT* result);
    void OnColumnClick(NMHDR* nm, LRESULT* result);
    // Sets every selected row enabled (1) or disabled (0), asking while the
    // target runs (ALWAYS: also on an on-chip-debug adapter).
    void SetSelected(int on, bool always);
    void Changed();

    CImageList m_states;
    char m_oldName[257] = "";
    bool m_ready = false;
    DECLARE_MESSAGE_MAP()
};

// Opens the window or brings it to the top (minimised with MINIMIZED 1);
// the frame, 0 when it could not be made.
HWND bkmOpenWindow(int minimized);
// Refills the open window's rows; 0xFFFFFFFF: the frame's stop address.
void bkmFillList(uint32_t stop);
// The re-resolution of the software breaks, then a refill.
void bkmRefresh();
HWND bkmGetWndHwnd();
LRESULT bkmSendMessage(UINT msg, WPARAM wp, LPARAM lp);
// "%d %d %d %d": the four column widths (the open list's first).
std::string bkmGetColumnWidths();
void bkmSetColumnWidths(const char* text);
// The rows as shown: "state|name|brk|position|address" a line (tests, probe).
std::string bkmShownRows();
// Sort state back to its start (tests).
void bkmResetSortState();
