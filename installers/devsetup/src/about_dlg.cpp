/*
 * Fills the version box from the running program's own version resource, and puts the agreement's
 * text into a dialog whose template follows the language offset.
 */
#include "about_dlg.h"

#include "dfsettings.h"

#include <unistd.h>

#include <vector>

// The agreement dialog finds its English template by adding the offset to IDD, so the two ids must
// stay this far apart.
static_assert(IDD_AGREEMENT_EN == IDD_AGREEMENT + DF_ENGLISH);

std::string dfVersionString(const std::string& module, const char* name) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(module.c_str(), &handle);
    if (!size) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(module.c_str(), handle, size, block.data())) return {};
    void* value = nullptr;
    UINT len = 0;
    const std::string query = std::string("StringFileInfo\\041104b0\\") + name;
    if (!VerQueryValueA(block.data(), query.c_str(), &value, &len) || !value) return {};
    // The value points into block, so it is copied into a string before block is freed.
    return static_cast<const char*>(value);
}

BOOL CVersionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    char self[4096] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    SetDlgItemTextA(m_hWnd, IDC_VERSION_TEXT, dfVersionString(self, "Comments").c_str());
    SetDlgItemTextA(m_hWnd, IDC_COPYRIGHT, dfVersionString(self, "LegalCopyright").c_str());
    return TRUE;
}

CAgreementDlg::CAgreementDlg(CWnd* parent) : CDialog(UINT(IDD + dfLangOffset), parent) {}

void CAgreementDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_AGREEMENT_TEXT, m_text);
}
