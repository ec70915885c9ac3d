// The search buttons of the disassembly and source views' button rows, and
// the disassembly window's Assemble Search (dialog 1104 and the search).
#pragma once
#include "res/code_ids.h"

#include "code_dlg.h"

#include "app/dlgbase.h"
#include "app/mdiwnd.h"
#include "util/hist.h"

#include <viewchar.h>

#include <mvxmfc.h>

#include <cstdint>

// The view of kind V that is WND or the view of the frame WND, null otherwise.
template <class V> V* codeViewOf(HWND wnd) {
    if (!wnd) return nullptr;
    if (auto* v = dynamic_cast<V*>(CWnd::FromHandlePermanent(wnd))) return v;
    auto* f = dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(wnd));
    return f ? dynamic_cast<V*>(f->GetViewObject()) : nullptr;
}
// The view of kind V that is GRID's parent.
template <class V> V* codeViewOfGrid(HWND grid) {
    const HWND parent = grid ? ::GetParent(grid) : HWND();
    return parent ? dynamic_cast<V*>(CWnd::FromHandlePermanent(parent)) : nullptr;
}

// IDLE 1: "Search...", "<<", ">>", "Watch" and "Quick..." enabled, the two
// "Stop" buttons hidden; IDLE 0: those five disabled and a "Stop" shown in
// place of ">>" (FORWARD 1) or "<<" (FORWARD 0). While a Go && Go or
// Slowmotion run goes on and the active MDI window is Active, the search
// buttons and the "Stop" buttons are disabled.
void dasSetSearchButtons(HWND view, int idle, int forward);
// The disassembly search runs (its loop ends when this is cleared).
void dasSetSearching(int on);
int dasIsSearching();
// The code views' button row laid out along the top; the grids' top edge.
int dasLayoutButtonRow(HWND view);

// ---- The Assemble Search ----
class CDaView;

enum { DAS_FIND_TEXT = 256, DAS_ADDR_TEXT = 21, DAS_FIND_TYPED = 150 };
enum : UINT { WM_FIND_RUN = 1885 };

struct dasSearchSettings {
    char text[DAS_FIND_TEXT];
    int16_t matchCase; // 1 on
    int16_t down;      // 1 Down, 0 Up
    HWND owner;        // the view that opened the dialog
    int16_t scan;      // Scan Whole Region, cleared by every search
    char start[DAS_ADDR_TEXT]; // "0x%lX" or empty
    char end[DAS_ADDR_TEXT];
};

// The program's record and its defaults (connection, debugger reset).
dasSearchSettings* dasGetSearchSettings();
void dasResetSearchSettings();
// The search texts, newest first (at most 16).
CInputHistory& dasFindHistory();

class CAsmSearchDlg : public CCodeDlgBase {
  public:
    enum { IDD = IDD_DAS_SEARCH };
    CAsmSearchDlg();
    ~CAsmSearchDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override; // Find Next
    void OnCancel() override;
    int32_t OnMdiChildActivate(CMDIChildWnd* child) override;
    void PostNcDestroy() override;
    dasSearchSettings m_data{};

  protected:
    void OnSetFind();
    void OnStop();
    void OnTextEdited();
    void OnTextChosen();
    LRESULT OnRunNote(WPARAM wp, LPARAM lp);
    LRESULT OnFindRun(WPARAM wp, LPARAM lp);
    void UpdateFindButtons() override;
    DECLARE_MESSAGE_MAP()
};

// Opens the dialog for VIEW with a copy of SETTINGS (an open one is only
// raised); 0 when it cannot be made.
int dasOpenSearchDlg(HWND view, const dasSearchSettings* settings);
CAsmSearchDlg* dasGetModelessDlg();
void dasUpdateSearchButtons(CAsmSearchDlg* dlg);
void dasSetSearchDlgState(CAsmSearchDlg* dlg, int idle);
// The dialog's fields (TYPE 1) into the settings: 0 or the faulty control.
int dasReadSearchDlg(HWND wnd, int type);
// One search: TYPE 1 from the dialog WND, 2 ">>" and 3 "<<" of the view
// WND. The result: 0 found, 1 or 3 not found, 2 stopped, -1 not searched.
int dasSearch(HWND wnd, int count, int type);
// The view's answer to WM_FIND_BEGIN (phases 0, 2 and 3).
LRESULT dasSearchBegin(CDaView* view, VcSearch* find);
// The view's search commands.
void dasSearchCommand(CDaView* view);
void dasSearchButton(CDaView* view, int forward);
