/*
 * Shows a fail-safe mask as check boxes and packs them back on OK; callers set the mask before
 * DoModal and read it after IDOK.
 */
#include "conffailsafe.h"

#include "app/help.h"

int confFailSafeBox(int bit) {
    // The box ids run without a gap: bit 1 is the first box, bit 13 twelve ids later.
    if (bit >= 1 && bit <= 13) return IDC_FAILSAFE_FIRST - 1 + bit;
    return bit == 15 ? IDC_FAILSAFE_PERIPHERAL : 0;
}

BEGIN_MESSAGE_MAP(CFailSafeDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_FAILSAFE_HELP, OnHelpButton)
END_MESSAGE_MAP()

CFailSafeDlg::CFailSafeDlg(CWnd* parent) : CModalDlgBase(IDD, parent) { m_helpId = 89; }

BOOL CFailSafeDlg::OnInitDialog() {
    // Not centred: the class library's initialisation only.
    CDialog::OnInitDialog();
    for (int bit = 0; bit < 16; ++bit)
        if (const int box = confFailSafeBox(bit))
            ::CheckDlgButton(m_hWnd, box, (m_mask >> bit) & 1 ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CFailSafeDlg::OnOK() {
    // Rebuilt from zero, so bits 0 and 14, which have no box, come back clear.
    m_mask = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (const int box = confFailSafeBox(bit); box && ::IsDlgButtonChecked(m_hWnd, box) == BST_CHECKED)
            m_mask = uint16_t(m_mask | (1u << bit));
    EndDialog(IDOK);
}

void CFailSafeDlg::OnHelpButton() { helpShowError(m_hWnd, m_helpId, 0); }
