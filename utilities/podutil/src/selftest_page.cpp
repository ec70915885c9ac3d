// The self-test page's window: the progress of the tests and the log
// button.
#include "pages.h"

#include <utilpath.h>

#include <cstdio>
#include <unistd.h>

BEGIN_MESSAGE_MAP(CEmuSelfTestPage, CEmuPage)
    ON_BN_CLICKED(IDC_ST_LOG, OnLogButton)
END_MESSAGE_MAP()

void CEmuSelfTestPage::SetTestProgress(int percent) {
    SendDlgItemMessageA(m_hWnd, IDC_ST_TEST_BAR, PBM_SETPOS, WPARAM(percent), 0);
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CEmuSelfTestPage::SetOverallProgress(int percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", percent);
    SetDlgItemTextA(m_hWnd, IDC_ST_ALL_PERCENT, text);
    SendDlgItemMessageA(m_hWnd, IDC_ST_ALL_BAR, PBM_SETPOS, WPARAM(percent), 0);
}

void CEmuSelfTestPage::BeginTest(int, const char* name) {
    SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, name);
}

void CEmuSelfTestPage::OnLogButton() {
    ResolveLogPath();
    SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, m_logPath.c_str());
    const size_t cut = m_logPath.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : m_logPath.substr(0, cut + 1);
    char file[MAX_PATH] = "";
    std::snprintf(file, sizeof file, "%s",
                  cut == std::string::npos ? m_logPath.c_str() : m_logPath.c_str() + cut + 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = "Log File (*.log)\0*.LOG\0All Files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrDefExt = "log";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // The dialog may change the process's current folder.
    char cwd[4096] = "";
    const bool saved = getcwd(cwd, sizeof cwd) != nullptr;
    const BOOL chosen = GetSaveFileNameA(&ofn);
    if (saved && chdir(cwd) != 0) cwd[0] = 0;
    if (!chosen) return;
    m_logPath = file;
    SetDlgItemTextA(m_hWnd, IDC_ST_LOG_PATH, m_logPath.c_str());
    StoreLogPath();
}
