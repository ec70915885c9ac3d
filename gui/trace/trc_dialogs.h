// The trace window's dialogs: Trace move (a target in the trace) and
// Trace Data Select (the columns, their radixes and the pick-up mode).
#pragma once
#include "res/trace_ids.h"

#include "app/dlgbase.h"

#include <cstdint>

#pragma pack(push, 1)
// The move dialog's target: the text (at most 8 characters) and its kind
// (0 none, DBTRC_ORG_FIRST..DBTRC_ORG_BOTTOM, DBTRC_ORG_FRAME a number).
struct TrcMoveTarget {
    char text[9];
    uint32_t kind;
};
#pragma pack(pop)
static_assert(sizeof(TrcMoveTarget) == 13);

// The trace view's "Frameno" history.
enum { TRC_HIST_FRAMENO = 0x107, TRC_MOVE_TEXT_MAX = 8 };

class CTraceMoveDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_TRC_MOVE };
    CTraceMoveDlg(CWnd* parent, TrcMoveTarget* target);
    BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    void FillList(bool filled);
    void OnRestore();
    void OnKindRadio();
    void OnFrameRadio();
    void OnComboFocus();
    TrcMoveTarget* m_target;
    char m_callerText[TRC_MOVE_TEXT_MAX + 1] = "";
    DECLARE_MESSAGE_MAP()
};

class CTraceDataSelectDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_TRC_SELECT };
    CTraceDataSelectDlg(CWnd* parent, HWND pane);
    BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    void Load();
    void OnDataCheck();
    void OnRestore();
    HWND m_pane;
    DECLARE_MESSAGE_MAP()
};

// Runs the Trace move dialog: 0 after OK (TARGET filled), 1 after Cancel.
int trcMoveDialogRun(HWND owner, TrcMoveTarget* target);
// Runs the Trace Data Select dialog for PANE: IDOK or IDCANCEL.
int trcDataSelectRun(HWND pane);
// Combo index and radix code: HEX 2, DEC 4, OCT 3, BIN 5.
int trcRadixOfIndex(int index);
int trcIndexOfRadix(int radix);
