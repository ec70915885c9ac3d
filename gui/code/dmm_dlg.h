// The DMM dialog (Edit > DMM...): a value written into target memory, a
// register or an SFR, also while the program runs; the memory, register and
// SFR windows' "DMM..." buttons hand it their place.
#pragma once
#include "res/code_ids.h"

#include "code_dlg.h"

#include <cstdint>

class CDmmDlg : public CCodeDlgBase {
  public:
    enum { IDD = IDD_DMM };
    CDmmDlg();
    ~CDmmDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

    // The kinds' texts (Memory, Register, SFR), the bank and the data size
    // as the last read of the fields left them.
    char m_place[3][512] = {};
    char m_data[3][256] = {};
    uint16_t m_bank = 0;
    uint16_t m_size = 1;
    int m_kind = IDC_DMM_MEMORY;

  protected:
    void OnSet();
    void OnClose();
    void OnKind(UINT id);
    LRESULT OnExtOptChanged(WPARAM wp, LPARAM lp);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// Opens the dialog, or shows the open one (taking a requested target again).
void dmmOpenDlg();
CDmmDlg* dmmGetDlg();
// The target of the set DMM-request flag (memory, register, SFR window).
void dmmTakeTarget(CDmmDlg* dlg);
// Shows and enables the fields of KIND (IDC_DMM_MEMORY, _REGISTER, _SFR).
void dmmShowKind(CDmmDlg* dlg, int kind);
void dmmLimitFields(CDmmDlg* dlg);
// Set: asks 0xF203 first when a write may stop the running program; 0 or
// the id of the field to correct.
void dmmSet(CDmmDlg* dlg);
int dmmReadFields(CDmmDlg* dlg);
int dmmWrite(CDmmDlg* dlg);
