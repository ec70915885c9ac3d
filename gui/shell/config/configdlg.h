// The Configuration dialog: chip, memory sizes, clocks, port, ID code,
// target options, fail-safe causes, masks and the memory map; in start-up
// mode (1) its OK opens the session, in connected mode (0) it changes it.
#pragma once
#include "app/dlgbase.h"
#include "res/config_ids.h"

#include <cstdint>

class CConfigDlg : public CModalDlgBase {
  public:
    explicit CConfigDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    int16_t m_idRetry = 0;
    char m_idText[21] = {};
    int16_t m_reconnect = 0;
};

// Runs the dialog modally in MODE for CHIP (empty: any chip); 0 when it
// ended with OK, else -1 (in start-up mode the help viewer closes too).
int confRunConfigDialog(HWND unused, int mode, const char* chip);
// The open dialog's window, null while none is open.
HWND confConfigDialogWnd();
// The project the last run chose with "&Project..." (empty: none).
const char* confDialogChosenProject();
