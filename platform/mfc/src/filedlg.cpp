// The common file dialog class over the layer's open and save dialogs.
#include "mfc/filedlg.h"
#include "mfcinternal.h"

#include <cstring>

// Runs the open or save dialog and lets a derived class follow it. The constructor fills m_ofn
// with pointers to the object's own buffers; DoModal passes the object through lCustData, and
// HookProc attaches it to the hook's child window on WM_INITDIALOG. While it is attached, OnNotify
// turns the dialog's notifications into virtual calls and GetPathName asks the running dialog;
// afterwards GetPathName reads m_ofn.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parent)
    : m_bOpenFileDialog(openFileDialog) {
    m_pParentWnd = parent;
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    // Just the pointer is stored, so the caller's extension text must last until DoModal has
    // returned.
    m_ofn.lpstrDefExt = defExt;
    m_ofn.Flags = flags | OFN_ENABLEHOOK | OFN_EXPLORER;
    if (fileName) std::snprintf(m_szFileName, sizeof m_szFileName, "%s", fileName);
    if (filter) {
        // The filter becomes a list of null-ended strings: "Text|*.txt||" turns into Text, *.txt
        // and an empty string that ends the list. m_filter owns the bytes that lpstrFilter points
        // to.
        m_filter = filter;
        for (char& c : m_filter)
            if (c == '|') c = 0;
        m_ofn.lpstrFilter = m_filter.c_str();
    }
}

INT_PTR CFileDialog::DoModal() {
    m_ofn.lpfnHook = HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    m_ofn.Flags |= OFN_ENABLEHOOK;
    if (!m_ofn.hwndOwner) {
        CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
        m_ofn.hwndOwner = parent ? parent->m_hWnd : HWND();
    }
    const BOOL ok = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    if (m_hWnd) UnsubclassWindow();
    return ok ? IDOK : IDCANCEL;
}

UINT_PTR CALLBACK CFileDialog::HookProc(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_INITDIALOG) return 0;
    auto* ofn = reinterpret_cast<LPOPENFILENAMEA>(lp);
    auto* self = ofn ? reinterpret_cast<CFileDialog*>(ofn->lCustData) : nullptr;
    if (!self || self->m_hWnd || !self->SubclassWindow(child)) return 0;
    // From here on the object's map sees the child's messages.
    return UINT_PTR(self->WindowProc(WM_INITDIALOG, wp, lp));
}

CString CFileDialog::GetPathName() const {
    if (m_hWnd) {
        char buf[4096] = "";
        // The object is attached to the hook's child, so the dialog that can answer is its parent.
        if (::SendMessageA(::GetParent(m_hWnd), CDM_GETFILEPATH, sizeof buf, LPARAM(buf)) > 0)
            return CString(buf);
    }
    return CString(m_ofn.lpstrFile ? m_ofn.lpstrFile : "");
}

CString CFileDialog::GetFileName() const {
    const CString path = GetPathName();
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    // The last dot counts: a.tar.gz gives gz.
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFolderPath() const {
    char buf[4096] = "";
    if (!m_hWnd) return CString();
    ::SendMessageA(::GetParent(m_hWnd), CDM_GETFOLDERPATH, sizeof buf, LPARAM(buf));
    return CString(buf);
}

BOOL CFileDialog::OnFileNameOK() {
    return FALSE;
}
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}

BOOL CFileDialog::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
    const auto* n = reinterpret_cast<const OFNOTIFYA*>(lp);
    if (!n || n->hdr.hwndFrom != ::GetParent(m_hWnd)) return CDialog::OnNotify(wp, lp, result);
    switch (n->hdr.code) {
    case CDN_INITDONE: OnInitDone(); break;
    case CDN_SELCHANGE: OnFileNameChange(); break;
    case CDN_FOLDERCHANGE: OnFolderChange(); break;
    case CDN_TYPECHANGE: OnTypeChange(); break;
    case CDN_FILEOK: {
        // A nonzero answer keeps the dialog open. It goes into DWLP_MSGRESULT because a dialog
        // procedure's own return value mainly says whether the message was handled.
        const BOOL keep = OnFileNameOK();
        ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, keep ? 1 : 0);
        *result = keep;
        break;
    }
    default: return CDialog::OnNotify(wp, lp, result);
    }
    return TRUE;
}
