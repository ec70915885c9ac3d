/*
 * Runs the utility as one modal dialog with a self-test and a firmware page under a tab control.
 * Start claims two mutexes before any window exists, and ExitInstance gives them back. The dialog
 * creates both pages up front and only shows or hides them; a busy page keeps its tab, and a
 * running flash write blocks closing.
 */
#include "app.h"
#include "adpusb.h"

#include <aboutdlg.h>
#include <utilmutex.h>

#include <cstring>

#ifndef WM_HELP
#define WM_HELP 0x0053
#endif

namespace {

const char kInstanceMutex[] = "TAPSTICK2 tapsutil Mutex Flag";
const char kUtilMutex[] = "TAPSTICK2 Utilities Mutex Flag";
const char kSemaphore[] = "podutil hUtlExecutSemaphore";
WORD g_lastKey = 0;

} // namespace

BEGIN_MESSAGE_MAP(CAdapterUtilApp, CWinApp)
END_MESSAGE_MAP()

CAdapterUtilApp::CAdapterUtilApp() : CWinApp("tapsutil") {}

CAdapterUtilApp::~CAdapterUtilApp() = default;

// If the second claim fails, the first stays in m_instanceMutex until ExitInstance releases it.
// The /VER search is case-sensitive and matches anywhere in the command line.
bool CAdapterUtilApp::Start(const char* commandLine) {
    if (!utilClaimMutex(kInstanceMutex, "TAPSTICK2 Diagnostic Tool already started",
                        &m_instanceMutex) ||
        !utilClaimMutex(kUtilMutex, "Related software of TAPSTICK2 already started", &m_utilMutex))
        return false;
    m_version = commandLine && std::strstr(commandLine, "/VER") != nullptr;
    m_pages = PAGE_FIRMWARE | PAGE_SELFTEST;
    return true;
}

BOOL CAdapterUtilApp::InitInstance() {
    if (!Start(GetCommandLineA())) return FALSE;
    CAdapterUtilDlg dlg(this);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CAdapterUtilApp::ExitInstance() {
    utilReleaseMutex(&m_utilMutex);
    utilReleaseMutex(&m_instanceMutex);
    return CWinApp::ExitInstance();
}

BEGIN_MESSAGE_MAP(CAdapterUtilDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_DESTROY()
    ON_NOTIFY(TCN_SELCHANGE, IDC_TAB, OnSelChangeTab)
    ON_MESSAGE(WM_HELP, OnHelp)
END_MESSAGE_MAP()

CAdapterUtilDlg::CAdapterUtilDlg(CAdapterUtilApp* app, CWnd* parent)
    : CDialog(IDD, parent), m_app(app) {}

CAdapterUtilDlg::~CAdapterUtilDlg() = default;

void CAdapterUtilDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TAB, m_tab);
}

BOOL CAdapterUtilDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    aboutAddToSystemMenu(m_hWnd, IDS_ABOUTBOX, IDM_ABOUTBOX);
    // Created with count 0, so a waiter blocks until OnDestroy raises it to 1.
    m_semaphore = CreateSemaphoreA(nullptr, 0, 1, kSemaphore);
    m_pages = m_app ? m_app->m_pages : PAGE_FIRMWARE | PAGE_SELFTEST;
    RECT area;
    m_tab.GetWindowRect(&area);
    ScreenToClient(&area);
    m_tab.AdjustRect(FALSE, &area);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>("   F/W   ");
    // The control is still empty, so this tab lands at index 0; inserting SELF-TEST at 0 below
    // pushes it to 1, the order ShowPage relies on.
    m_tab.InsertItem(1, &item);
    m_firmware.Create(IDD_FIRMWARE_PAGE, this);
    m_firmware.MoveWindow(&area, FALSE);
    item.pszText = const_cast<char*>("SELF-TEST");
    m_tab.InsertItem(0, &item);
    m_selftest.SetVersions(m_app && m_app->m_version);
    m_selftest.Create(IDD_SELFTEST_PAGE, this);
    m_selftest.MoveWindow(&area, FALSE);
    m_selftest.SetBusy(0);
    m_firmware.SetBusy(0);
    m_current = m_previous = 0;
    m_tab.SetCurSel(0);
    ShowPage(m_current);
    adpOpen(0);
    return TRUE;
}

void CAdapterUtilDlg::ShowPage(int index) {
    m_selftest.ShowWindow(index == 0 ? SW_SHOW : SW_HIDE);
    m_firmware.ShowWindow(index == 1 ? SW_SHOW : SW_HIDE);
}

// The control has already switched when this arrives, so a refusal must move it back: with page 0
// busy, a click on tab 1 sets m_current to 1, then restores 0. SetCurSel sends no new selection
// notice, so this does not recurse.
void CAdapterUtilDlg::OnSelChangeTab(NMHDR*, LRESULT* result) {
    m_previous = m_current;
    m_current = m_tab.GetCurSel();
    const int busy = m_previous == 0 ? m_selftest.IsBusy() : m_firmware.IsBusy();
    if (busy) {
        m_current = m_previous;
        m_tab.SetCurSel(m_current);
    }
    ShowPage(m_current);
    if (result) *result = 0;
}

BOOL CAdapterUtilDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const WORD key = WORD(msg->wParam);
        // Compares with the previous key press, not with whether Ctrl is held; Ctrl followed by O
        // hides both pages and shows the current one again.
        if (g_lastKey == VK_CONTROL && key == 'O') {
            m_selftest.ShowWindow(SW_HIDE);
            m_firmware.ShowWindow(SW_HIDE);
            ShowPage(m_current);
        }
        g_lastKey = key;
    }
    return CDialog::PreTranslateMessage(msg);
}

// Left empty so that Enter does not close the dialog.
void CAdapterUtilDlg::OnOK() {}

void CAdapterUtilDlg::OnCancel() {
    // Closing the link under a flash write would leave the flash half written.
    if (m_firmware.Writing()) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    adpClose();
    CDialog::OnCancel();
}

LRESULT CAdapterUtilDlg::OnHelp(WPARAM, LPARAM) {
    return TRUE;
}

void CAdapterUtilDlg::OnSysCommand(UINT id, LPARAM) {
    // Windows uses the low four bits of a system command itself, so they are masked off: 0x0012
    // still matches 0x0010. Other commands go to Default, which keeps moving and closing working.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    Default();
}

BOOL CNoticeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemTextA(m_hWnd, IDC_NOTICE_TEXT, m_text);
    UpdateWindow();
    return TRUE;
}

void CAdapterUtilDlg::OnDestroy() {
    if (m_semaphore) {
        ReleaseSemaphore(m_semaphore, 1, nullptr);
        CloseHandle(m_semaphore);
        m_semaphore = nullptr;
    }
    CDialog::OnDestroy();
}
