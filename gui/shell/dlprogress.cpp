// The Download progress dialog.
#include "dlprogress.h"

#include <mvxcore.h>

namespace {

CDownloadDlg* g_progress = nullptr;

} // namespace

CDownloadDlg::CDownloadDlg(CWnd* parent) : m_parent(parent) {
    m_dlgNumber = DLG_NUMBER_DOWNLOAD;
    m_helpId = 0;
}

CDownloadDlg::~CDownloadDlg() {
    if (g_progress == this) g_progress = nullptr;
}

BOOL CDownloadDlg::Create() {
    if (!CModelessDlgBase::Create(IDD_DOWNLOAD, m_parent)) return FALSE;
    g_progress = this;
    return TRUE;
}

BOOL CDownloadDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    CmnResetInterrupt();
    return TRUE;
}

void CDownloadDlg::AppendText(const char* text) {
    HWND edit = ::GetDlgItem(m_hWnd, IDC_DOWNLOAD_TEXT);
    if (!edit) return;
    const int end = GetWindowTextLengthA(edit);
    SendMessageA(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

void CDownloadDlg::OnOK() {
    CmnSetInterrupt();
    CloseDialog();
}

void CDownloadDlg::OnCancel() {
    CloseDialog();
}

void CDownloadDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    HWND edit = ::GetDlgItem(m_hWnd, IDC_DOWNLOAD_TEXT);
    if (state == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus))) m_lastFocus = focus;
        return;
    }
    if (m_lastFocus && IsWindow(m_lastFocus)) ::SetFocus(m_lastFocus);
    if (edit) {
        const int end = GetWindowTextLengthA(edit);
        SendMessageA(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
        SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    }
}

CDownloadDlg* dlGetProgressDlg() {
    return g_progress;
}
