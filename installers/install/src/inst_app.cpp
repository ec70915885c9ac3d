/*
 * Starts the installer: a named mutex ends a second instance without a dialog, the arguments or
 * else the locale set the language offset, and the install list is looked up from the program's
 * folder before the main dialog runs. InitInstance returns FALSE even after a normal run, because
 * the modal dialog is the whole session.
 */
#include "inst_app.h"

#include "inst_dialogs.h"

#include <instargs.h>

#include <cctype>
#include <cstring>

CInstallApp::CInstallApp() : CWinApp("install") {}

int InstLangOfArgs(const std::string& args) {
    size_t at = 0;
    while (at < args.size()) {
        const size_t end = args.find_first_of(" \t\n", at);
        const std::string t = args.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (t == "/LJ") return 0;
        if (t == "/LE") return 10000;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return -1;
}

BOOL CInstallApp::InitInstance() {
    m_exitCode = 0;
    m_instance = CreateMutexA(nullptr, FALSE, "VADOZODEZIZUZU");
    if (m_instance && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m_instance);
        m_instance = {};
        return FALSE;
    }
    std::string args = m_cmdLine;
    for (char& c : args)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const int lang = InstLangOfArgs(args);
    // Must be set before the dialog is built, whose constructor adds it to the template id.
    instLangOffset = lang >= 0 ? lang : instLocaleLangOffset();

    char self[4096] = "";
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    // A path that fills the buffer may be cut, so it is dropped; rfind then gives npos, and npos +
    // 1 is 0, which leaves programDir empty.
    std::string dir(self, n < sizeof self ? n : 0);
    m_list.programDir = dir.substr(0, dir.rfind('/') + 1);
    m_list.path = FindInstallList(m_list.programDir);
    ReadInstallFlags(m_list);

    CInstallerDlg dlg(m_list, args);
    dlg.DoModal();
    return FALSE;
}
