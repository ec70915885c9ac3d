/*
 * Fills an about box from the running program's version resource and puts the entry that calls it
 * up in a dialog's system menu. The box takes its caption from the program's file name, and
 * aboutLines turns the resource into the two texts that the dialog's data exchange then shows.
 * Where the resource lacks something, the texts stay empty and no error is raised.
 */
#include "aboutdlg.h"

#include "utilpath.h"

#include <windows.h>

#include <cstdio>
#include <vector>

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(IDD) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_ABOUT_VERSION, m_version);
    DDX_Text(dx, IDC_ABOUT_LEGAL, m_legal);
}

namespace {

// The text found points into DATA, so it is copied into OUT while that block is alive.
bool queryText(const std::vector<char>& data, const char* sub, CString& out) {
    void* text = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), sub, &text, &len) || !text) return false;
    out = static_cast<const char*>(text);
    return true;
}

} // namespace

void aboutLines(const char* path, const char* name, CString& version, CString& legal) {
    version = "";
    legal = "";
    DWORD handle = 0;
    const DWORD n = GetFileVersionInfoSizeA(path, &handle);
    if (!n) return;
    std::vector<char> data(n);
    if (!GetFileVersionInfoA(path, handle, n, data.data())) return;
    void* tr = nullptr;
    UINT len = 0;
    // A translation entry is two 16-bit words, language and code page, hence the least length of 4
    // bytes.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &tr, &len) || len < 4) return;
    const auto* words = static_cast<const uint16_t*>(tr);
    char sub[64];
    // The string tables are named by those words in hex: 0x0409 and 0x04B0 give "040904b0".
    std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04x%04x\\Comments", words[0], words[1]);
    CString comments;
    // Without a Comments string both lines stay empty, the legal one too.
    if (!queryText(data, sub, comments)) return;
    version = CString(name) + " Version " + comments;
    std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04x%04x\\LegalCopyright", words[0], words[1]);
    queryText(data, sub, legal);
}

BOOL CAboutDlg::OnInitDialog() {
    const std::string name = utilProgramName();
    SetWindowText(name.c_str());
    // Both texts must be set before the base call, whose data exchange carries them into the
    // controls.
    aboutLines(utilProgramPath().c_str(), name.c_str(), m_version, m_legal);
    return CDialog::OnInitDialog();
}

void aboutAddToSystemMenu(HWND dlg, UINT stringId, UINT command) {
    char about[128] = "";
    if (LoadStringA(nullptr, stringId, about, sizeof about) <= 0) return;
    // FALSE asks for the window's own copy of the menu, which may be changed.
    if (HMENU sys = ::GetSystemMenu(dlg, FALSE)) {
        AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(sys, MF_STRING, command, about);
    }
}
