/*
 * Runs the whole program from InitInstance: it sets the options and language, refuses a second
 * instance, then runs either the package wizard or the main dialog. Each path sets the exit code
 * and returns FALSE, since the modal windows run their own message loops.
 */
#include "devsetup_app.h"

#include "dfnotify.h"
#include "dfsettings.h"
#include "main_dlg.h"
#include "pkg_wizard.h"

#include "res/devsetup_ids.h"

CDevSetupApp::CDevSetupApp() : CWinApp("devsetup") {}

BOOL CDevSetupApp::InitInstance() {
    dfOptions = dfParseCommandLine(m_cmdLine);
    // Comes before any window, because dialog constructors add this offset to their template ids.
    dfLangOffset = dfOptions.lang >= 0 ? dfOptions.lang : dfLocaleLangOffset();

    m_instance = CreateMutexA(nullptr, FALSE, "devsetupEXE");
    // The error must be read directly after CreateMutexA, before another call can change it.
    if (m_instance && GetLastError() == ERROR_ALREADY_EXISTS) {
        dfMessageBox(HWND(), dfString(IDS_ALREADY_RUNNING), MB_OK | MB_ICONSTOP);
        CloseHandle(m_instance);
        m_instance = {};
        m_exitCode = 0;
        return FALSE;
    }

    if (!dfOptions.package.empty()) {
        dfLoadRegRoot(dfIniPath());
        if (dfRootDir().empty()) {
            dfMessageBox(HWND(), dfString(IDS_NO_TOOLS), MB_OK | MB_ICONSTOP);
            m_exitCode = 1;
            return FALSE;
        }
        const INT_PTR result = dfRunInstallWizard(nullptr, dfOptions.package);
        dfNotifyProjectManager();
        m_exitCode = result == IDCANCEL ? 1 : 0;
        return FALSE;
    }
    CDeviceFileSetupDlg dlg;
    dlg.m_askInAuto = dfOptions.askInAuto;
    dlg.DoModal();
    m_exitCode = 0;
    return FALSE;
}
