// The Delay Count dialog (template 1115): where the trace trigger falls in
// the trace memory, at its first, middle or last frame; one instance.
#pragma once
#include "app/dlgbase.h"

#include <cstdint>

enum { DLY_DLG_NUMBER = 18, DLY_PLACEMENT = 21, DLY_HELP_ID = 79 };
// The radio buttons of the three positions and the Restore button.
enum { DLY_ID_FIRST = 304, DLY_ID_MIDDLE = 305, DLY_ID_LAST = 306, DLY_ID_RESTORE = 904 };

class CDelayCountDlg : public CModelessDlgBase {
  public:
    enum { IDD = 1115 };
    CDelayCountDlg();
    ~CDelayCountDlg() override;

    // Shows and raises the dialog, creating it at its saved place; 0.
    static int Open();
    static HWND GetOpenHwnd();

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void PostNcDestroy() override;

    // The position whose radio button is checked, -1 for none.
    int Checked() const;

  private:
    void Close();
    int m_opened = 2; // the position found at opening
    HWND m_focus{};
};

// The position handed to the tracer; its code.
int dbTrcApplyDelayPos(int pos);
