#include "app.h"

BEGIN_MESSAGE_MAP(CSelfTestPage, CDialog)
END_MESSAGE_MAP()

BOOL CSelfTestPage::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int bar : {IDC_ST_ALL_BAR, IDC_ST_TEST_BAR})
        SendDlgItemMessageA(m_hWnd, bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    return TRUE;
}
