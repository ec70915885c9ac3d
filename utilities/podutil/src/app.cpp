/*
 * Reads from the profile which pages to show, runs a tabbed dialog that holds them, and ends the
 * program when that dialog closes. The dialog creates the selected pages over the tab control and
 * later reaches them by tab index through PageOf, whose null result lets the loops skip an absent
 * page. A tab change asks the page being left whether it is busy, and closing asks the pages
 * whether one is writing. A named semaphore made in OnInitDialog keeps a second instance out until
 * CloseInstanceHandle runs after the modal loop.
 */
#include "app.h"
#include "selftest.h"

#include <emuusb.h>
#include <utilpath.h>

#include <aboutdlg.h>

#ifndef WM_HELP
#define WM_HELP 0x0053
#endif

namespace {

const char kSemaphore[] = "podutil hUtlExecutSemaphore";
// The virtual key of the last key-down the main dialog saw.
WORD g_lastKey = 0;

} // namespace

BEGIN_MESSAGE_MAP(CEmuUtilApp, CWinApp)
END_MESSAGE_MAP()

CEmuUtilApp::CEmuUtilApp() : CWinApp("podutil") {}

CEmuUtilApp::~CEmuUtilApp() = default;

void CEmuUtilApp::ReadSettings() {
    m_pages = PAGE_FIRMWARE | PAGE_FPGA | PAGE_SELFTEST;
    // The profile beside the running program, named after it.
    m_profile = utilProfilePath().c_str();
    if (GetPrivateProfileIntA("ControlFlags", "EnableNickName", 0, m_profile) != 0)
        m_pages |= PAGE_NICKNAME;
}

BOOL CEmuUtilApp::InitInstance() {
    ReadSettings();
    CEmuUtilDlg dlg(this);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The program ends now; its semaphore goes with it.
    dlg.CloseInstanceHandle();
    return FALSE;
}

BEGIN_MESSAGE_MAP(CEmuUtilDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_NOTIFY(TCN_SELCHANGE, IDC_TAB, OnSelChangeTab)
    ON_MESSAGE(WM_HELP, OnHelp)
END_MESSAGE_MAP()

CEmuUtilDlg::CEmuUtilDlg(CEmuUtilApp* app, CWnd* parent)
    : CDialog(IDD, parent), m_app(app) {}

CEmuUtilDlg::~CEmuUtilDlg() = default;

void CEmuUtilDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TAB, m_tab);
}

CEmuPage* CEmuUtilDlg::PageOf(int index) {
    static const unsigned kBits[] = {PAGE_SELFTEST, PAGE_FIRMWARE, PAGE_FPGA, PAGE_NICKNAME};
    CEmuPage* const pages[] = {&m_selfTest, &m_firmware, &m_fpga, &m_nickname};
    // GetCurSel gives -1 when no tab is selected; the range check turns that into null, like a
    // page that is switched off or has no window.
    if (index < 0 || index > 3 || !(m_pages & kBits[index]) || !pages[index]->GetSafeHwnd())
        return nullptr;
    return pages[index];
}

BOOL CEmuUtilDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    aboutAddToSystemMenu(m_hWnd, IDS_ABOUTBOX, IDM_ABOUTBOX);
    // One emulator utility at a time (tapsutil makes the same name).
    if (HANDLE other = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, kSemaphore)) {
        CloseHandle(other);
        MessageBoxA(m_hWnd, "Cannot start multiple processes.", "podutil", MB_OK | MB_ICONSTOP);
        // m_instance is still null here, so neither DestroyWindow nor CloseInstanceHandle touches
        // the semaphore of the instance already running.
        Exit();
        return TRUE;
    }
    m_instance = CreateSemaphoreA(nullptr, 0, 1, kSemaphore);

    m_pages = m_app ? m_app->m_pages : (PAGE_FIRMWARE | PAGE_FPGA | PAGE_SELFTEST);
    struct Tab {
        unsigned bit;
        const char* text;
        int index;
        CEmuPage* page;
    };
    // The tabs end up in index order though this list is not: firmware and FPGA first take
    // positions 0 and 1, then self-test goes in at 0 and moves them to 1 and 2. PageOf relies on
    // these positions.
    const Tab tabs[] = {{PAGE_FIRMWARE, "   F/W   ", 1, &m_firmware},
                        {PAGE_FPGA, "  FPGA  ", 2, &m_fpga},
                        {PAGE_SELFTEST, "SELF-TEST", 0, &m_selfTest},
                        {PAGE_NICKNAME, "Option", 3, &m_nickname}};
    // The pages lie over the tab control's display area.
    RECT area;
    m_tab.GetWindowRect(&area);
    ScreenToClient(&area);
    m_tab.AdjustRect(FALSE, &area);
    for (const Tab& t : tabs) {
        if (!(m_pages & t.bit)) continue;
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(t.text);
        m_tab.InsertItem(t.index, &item);
        t.page->Create(t.page->TemplateId(), this);
        t.page->MoveWindow(&area, FALSE);
    }
    for (int i = 0; i < 4; ++i)
        if (CEmuPage* p = PageOf(i)) p->SetBusy(0);
    m_current = m_previous = 0;
    m_tab.SetCurSel(0);
    ShowPage(m_current);
    // A TAPSTICK ZJQ0 has no FPGA to update.
    if (m_fpga.GetSafeHwnd())
        if (CWnd* start = m_fpga.GetDlgItem(IDC_START))
            start->EnableWindow(usbConnect(0) != EMU_TAPSTICK_ZJQ0);
    return TRUE;
}

void CEmuUtilDlg::ShowPage(int index) {
    for (int i = 0; i < 4; ++i)
        if (CEmuPage* p = PageOf(i)) p->ShowWindow(i == index ? SW_SHOW : SW_HIDE);
}

void CEmuUtilDlg::OnSelChangeTab(NMHDR*, LRESULT* result) {
    m_previous = m_current;
    m_current = m_tab.GetCurSel();
    CEmuPage* prev = PageOf(m_previous);
    // The control has already changed its selection when this message comes, so a busy page is
    // kept by selecting its tab again; SetCurSel sends no new notification.
    if (prev && prev->GetBusy()) {
        m_current = m_previous;
        m_tab.SetCurSel(m_current);
    }
    ShowPage(m_current);
    if (result) *result = 0;
}

void CEmuUtilDlg::KeyFilter(const MSG* msg) {
    if (msg->message != WM_KEYDOWN) return;
    const WORD key = WORD(msg->wParam);
    // Ctrl counts as held if it was the last key-down, since key-ups are not tracked. Keeping
    // VK_CONTROL after a hit lets a second O work while Ctrl stays down.
    if (g_lastKey == VK_CONTROL && key == 'O') {
        for (int i = 0; i < 4; ++i)
            if (CEmuPage* p = PageOf(i)) p->ShowWindow(SW_HIDE);
        if (CEmuPage* p = PageOf(m_current)) p->ShowWindow(SW_SHOW);
        g_lastKey = VK_CONTROL;
    } else {
        g_lastKey = key;
    }
}

BOOL CEmuUtilDlg::PreTranslateMessage(MSG* msg) {
    KeyFilter(msg);
    return CDialog::PreTranslateMessage(msg);
}

// Empty so that Enter does not close the dialog through CDialog::OnOK.
void CEmuUtilDlg::OnOK() {}

void CEmuUtilDlg::Exit() {
    // The driver session (when the self-test opened one) and the library.
    drvCall::ex_exit(1);
    usbDisconnect();
    CDialog::OnCancel();
}

void CEmuUtilDlg::OnCancel() {
    // Closing the link under a flash write would leave the flash half written.
    for (int i = 0; i < 4; ++i)
        if (CEmuPage* p = PageOf(i); p && p->Writing()) {
            MessageBeep(MB_ICONEXCLAMATION);
            return;
        }
    Exit();
}

LRESULT CEmuUtilDlg::OnHelp(WPARAM, LPARAM) {
    return TRUE;
}

void CEmuUtilDlg::OnSysCommand(UINT id, LPARAM lp) {
    // The system uses the low four bits of the command itself, so 0x0013 must still match 0x0010.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    Default();
    (void)lp;
}

void CEmuUtilDlg::CloseInstanceHandle() {
    if (m_instance) CloseHandle(m_instance);
    m_instance = nullptr;
}

BOOL CEmuUtilDlg::DestroyWindow() {
    // The semaphore's maximum count is 1, and m_released limits the release to one even if
    // DestroyWindow is called again. The handle stays open, and with it the name that a new
    // instance looks for.
    if (m_instance && !m_released) {
        ReleaseSemaphore(m_instance, 1, nullptr);
        m_released = true;
    }
    return CDialog::DestroyWindow();
}
