// The confirmation box with a check box that stops further asking.
#include "app/app.h"
#include "msgreport.h"
#include "res/shell_ids.h"

namespace {

class CMsgConfirmDlg : public CDialog {
  public:
    CMsgConfirmDlg(const char* text) : CDialog(UINT(IDD_MSG_CONFIRM), nullptr), m_text(text) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(appGetTitle());
        SetDlgItemText(IDC_CONFIRM_TEXT, m_text);
        if (!appIsJapaneseUi()) {
            char buf[128];
            if (resLoadString(5228, buf, sizeof buf) > 0) SetDlgItemText(IDC_CONFIRM_STOP, buf);
        }
        return TRUE;
    }
    void OnOK() override {
        m_ticked = IsDlgButtonChecked(IDC_CONFIRM_STOP) == BST_CHECKED;
        CDialog::OnOK();
    }
    CString m_text;
    bool m_ticked = false;
};

} // namespace

int msgConfirmOnce(const char* text, UINT, int code) {
    CMvApp* app = appTheApp();
    BOOL* flag = !app ? nullptr : code == 0xF203 ? &app->m_noAskRewrite : &app->m_noAskRunning;
    if (flag && *flag) return IDOK;
    CMsgConfirmDlg dlg(text);
    const int r = int(dlg.DoModal());
    if (r == IDOK && dlg.m_ticked && flag) *flag = TRUE;
    return r;
}

void msgResetConfirmFlags() {
    if (CMvApp* app = appTheApp()) app->m_noAskRewrite = app->m_noAskRunning = FALSE;
}
