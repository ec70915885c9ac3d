// The Reset Debugger dialog (template 1007): what the debugger reset
// resets, remembered for the next time and kept in the project's "Reset"
// section.
#pragma once
#include "app/dlgbase.h"

struct prjKeyCtx;

// The remembered choice: 1 debugger, 2 target CPU, 4 symbols (with 8,
// events, when chosen in the dialog); 1 at program start.
int rstGetChoice();
void rstSetChoice(int flags);

class CResetDbgDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_RESET_DEBUGGER };
    explicit CResetDbgDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  protected:
    void OnDebuggerClicked();
    void OnPartClicked(UINT id);
    DECLARE_MESSAGE_MAP()
};

// Runs the dialog: IDOK after a reset, -1 when cancelled.
int rstShowDialog(HWND owner);
// The "Reset" section of the project that CTX names, written and read.
int rstSaveProject(prjKeyCtx* ctx);
int rstLoadProject(prjKeyCtx* ctx);
