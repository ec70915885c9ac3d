// The self-test page's window: first show, START, the log button.
#include "adpusb.h"
#include "app.h"

#include <utilpath.h>

#include <cstdio>
#include <unistd.h>

BEGIN_MESSAGE_MAP(CSelfTestPage, CDialog)
    ON_MESSAGE(WM_SHOWWINDOW, OnShowWindow)
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_BN_CLICKED(IDC_ST_LOG, OnLog)
END_MESSAGE_MAP()

BOOL CSelfTestPage::OnInitDialog() {
    CDialog::OnInitDialog();
    // With a range of 0 to 100 the percentages can be passed on as bar positions directly.
    for (int bar : {IDC_ST_ALL_BAR, IDC_ST_TEST_BAR})
        SendDlgItemMessageA(m_hWnd, bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    return TRUE;
}

// The window can be shown many times, but the path is resolved only on the first. That has to
// happen before ResetDisplay, which shows the path in the status line.
LRESULT CSelfTestPage::OnShowWindow(WPARAM shown, LPARAM) {
    if (shown && !m_shown) {
        m_shown = true;
        m_core.ResolveLogPath();
        ResetDisplay();
    }
    return 0;
}

// The idle display: empty information, both bars at zero and the log path as status. OnStart also
// comes back to it when a run ends without a verdict.
void CSelfTestPage::ResetDisplay() {
    SetDlgItemTextA(m_hWnd, IDC_ST_INFO, "");
    ShowStatus(m_core.m_logPath);
    for (int bar : {IDC_ST_ALL_BAR, IDC_ST_TEST_BAR})
        SendDlgItemMessageA(m_hWnd, bar, PBM_SETPOS, 0, 0);
    SetDlgItemTextA(m_hWnd, IDC_ST_TEST_PERCENT, "");
    SetDlgItemTextA(m_hWnd, IDC_ST_ALL_PERCENT, "0 %");
}

void CSelfTestPage::ItemProgress(int percent) {
    char t[16];
    std::snprintf(t, sizeof t, "%d %%", percent);
    SetDlgItemTextA(m_hWnd, IDC_ST_TEST_PERCENT, t);
    SendDlgItemMessageA(m_hWnd, IDC_ST_TEST_BAR, PBM_SETPOS, WPARAM(percent), 0);
}

void CSelfTestPage::OverallProgress(int percent) {
    char t[16];
    std::snprintf(t, sizeof t, "%d %%", percent);
    SetDlgItemTextA(m_hWnd, IDC_ST_ALL_PERCENT, t);
    SendDlgItemMessageA(m_hWnd, IDC_ST_ALL_BAR, PBM_SETPOS, WPARAM(percent), 0);
}

void CSelfTestPage::ShowStatus(const std::string& text) {
    SetDlgItemTextA(m_hWnd, IDC_ST_STATUS, text.c_str());
}

int CSelfTestPage::Box(const std::string& text, UINT flags) {
    return MessageBoxA(m_hWnd, text.c_str(), utilProgramName().c_str(), flags);
}

// DoModal returns when the dialog is closed, so the run clears its progress and status only after
// the user has read the result.
void CSelfTestPage::Notice(const std::string& text) {
    CNoticeDlg notice(CString(text.c_str()), this);
    notice.DoModal();
}

// The tests run inside the button's handler, so UpdateWindow paints now instead of waiting for the
// message loop.
void CSelfTestPage::Redraw() {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
}

void CSelfTestPage::EnableButtons(bool on) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_START), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ST_LOG), on);
}

// Runs one self-test from opening the link to closing it. After setup, m_runResult decides the
// ending: 0 restores the idle display, 1 shows OK and 2 shows NG. Every early stop just clears GO,
// so the closing steps at the end run on all paths.
void CSelfTestPage::OnStart() {
    // Boxes and dialogs opened during the run handle messages, so without this a second START
    // could begin inside the first.
    EnableButtons(false);
    ResetDisplay();
    const bool radio = ::IsDlgButtonChecked(m_hWnd, IDC_FW_RADIO) == BST_CHECKED;
    StCore& c = m_core;
    c.m_runResult = 0;
    c.m_abort = c.m_reported = false;
    c.m_resultText.clear();
    c.m_info.clear();
    SetBusy(0);
    const bool found = adpOpen(0) == ADP_TAPSTICK2;
    SetBusy(1);
    bool go = true;
    if (!found) {
        // As a link that does not open: the display comes back as at first show.
        c.Message(0x0F15);
        // Message has just set 2; with 0 the ending takes the idle branch instead of showing NG.
        c.m_runResult = 0;
        go = false;
    } else if (!m_mutexesTested) {
        if (adpSelfTestDebuggerBusy()) {
            c.Message(0x01A6);
            go = false;
        } else {
            // Set only after the check has passed, so a running debugger is looked for again at
            // the next START, and no longer once the way was found free.
            m_mutexesTested = true;
        }
    }
    if (go && adpOpen(1) != ADP_TAPSTICK2) {
        ResetDisplay();
        c.Message(0x0F15);
        c.m_abort = true;
        c.m_runResult = 0;
        go = false;
    }
    if (go) {
        if (c.InfoText(radio, m_versions, &c.m_info)) {
            SetDlgItemTextA(m_hWnd, IDC_ST_INFO, c.m_info.c_str());
        } else {
            c.Message(0x0F14);
            // InfoText failed, so no test starts. m_runResult stays at the 2 set by Message, and
            // the status becomes NG.
            c.m_abort = true;
        }
    }
    if (go && !c.m_abort) {
        const bool ja = GetSystemDefaultLangID() == 0x0411;
        // Cancel is the default button. The log is opened only after OK, and a cancel here or in
        // LogOpen's box leaves m_runResult at 0.
        if (Box(ja ? "セルフテストを開始してもよいですか？" : "Start self-tests ?",
                MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK &&
            c.LogOpen()) {
            c.m_runResult = 1;
            if (radio)
                c.RunRadio();
            else
                c.RunAdapter();
        }
    }
    if (c.m_runResult == 2) {
        ShowStatus("NG");
        // The log gets its NG line only when m_reported is set, as after a wrong switch position.
        if (c.m_reported) c.LogWrite("\nNG\n");
    } else if (c.m_runResult == 1) {
        ShowStatus("OK");
        c.LogWrite("\nOK\n");
    } else {
        ResetDisplay();
        c.LogWrite("\n");
    }
    SetBusy(0);
    // The log is closed after the last LogWrite, since closing resets the state that LogWrite
    // checks.
    c.LogClose();
    c.m_abort = false;
    adpClose();
    EnableButtons(true);
}

// Splits the present path at its last separator to prefill the dialog: "C:\logs\tap.log" gives the
// folder "C:\logs" and the name "tap.log". A path without a separator is taken as a bare name.
void CSelfTestPage::OnLog() {
    std::string folder = m_core.m_logPath, name;
    const size_t slash = folder.find_last_of("/\\");
    if (slash == std::string::npos) {
        name = folder;
        folder.clear();
    } else {
        name = folder.substr(slash + 1);
        folder.resize(slash);
    }
    // Goes in as the suggested name and comes back as the chosen path, so it needs room for a full
    // path.
    char file[MAX_PATH + 1] = "";
    std::snprintf(file, sizeof file, "%s", name.c_str());
    char cwd[MAX_PATH + 1] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    // Pairs of label and pattern, each ended by a zero; an extra zero ends the list.
    ofn.lpstrFilter = "Log File (*.log)\0*.LOG\0All Files\0*.*\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "log";
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    // The dialog can change the process's current directory, so the one saved above is put back,
    // whether or not a file was chosen.
    const bool chosen = GetSaveFileNameA(&ofn);
    if (*cwd && chdir(cwd) != 0) {
        // The folder went away meanwhile; the next relative name fails visibly.
    }
    // After a cancel the old path stays in force, in the member and in the registry.
    if (!chosen) return;
    m_core.StoreLogPath(file);
    ShowStatus(m_core.m_logPath);
}
