// The Fail-safe Break dialog: which fail-safe causes stop the emulator.
#pragma once
#include "app/dlgbase.h"
#include "res/config_ids.h"

#include <cstdint>

class CFailSafeDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_FAILSAFE };
    explicit CFailSafeDlg(CWnd* parent);
    void SetMask(uint16_t mask) { m_mask = mask; }
    uint16_t GetMask() const { return m_mask; }
    BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    void OnHelpButton();
    DECLARE_MESSAGE_MAP()

  private:
    uint16_t m_mask = 0;
};

// The check box of fail-safe bit BIT (1-13, 15); 0 for bits 0 and 14.
int confFailSafeBox(int bit);
