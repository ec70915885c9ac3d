// podutil's application object and its tabbed main dialog.
#pragma once
#include "pages.h"

// The pages to show.
enum : unsigned {
    PAGE_FIRMWARE = 1u << 0,
    PAGE_FPGA = 1u << 1,
    PAGE_SELFTEST = 1u << 2,
    PAGE_NICKNAME = 1u << 3,
};

class CEmuUtilApp : public CWinApp {
  public:
    CEmuUtilApp();
    ~CEmuUtilApp() override;
    BOOL InitInstance() override;
    unsigned m_pages = 0;
    // The profile path as start-up rebuilt it.
    CString m_profile;
    // Reads the page set from the profile (start-up's steps 2 to 4).
    void ReadSettings();

    DECLARE_MESSAGE_MAP()
};

class CEmuUtilDlg : public CDialog, public CEmuPageHost {
  public:
    enum { IDD = IDD_PODUTIL_DIALOG };
    explicit CEmuUtilDlg(CEmuUtilApp* app, CWnd* parent = nullptr);
    ~CEmuUtilDlg() override;
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Ctrl then O shows the current page again.
    void KeyFilter(const MSG* msg) override;
    // The page of tab INDEX (0 self-test, 1 firmware, 2 FPGA, 3 nickname).
    CEmuPage* PageOf(int index);
    // At the program's end: the single-instance semaphore's handle.
    void CloseInstanceHandle();

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSysCommand(UINT id, LPARAM lp);
    void OnSelChangeTab(NMHDR* hdr, LRESULT* result);
    LRESULT OnHelp(WPARAM, LPARAM);
    void ShowPage(int index);
    void Exit();

    CEmuUtilApp* m_app;
    unsigned m_pages = 0;
    int m_current = 0;
    int m_previous = 0;
    CTabCtrl m_tab;
    CEmuSelfTestPage m_selfTest;
    CEmuFirmwarePage m_firmware;
    CEmuFpgaPage m_fpga;
    CNickNamePage m_nickname;
    HANDLE m_instance = nullptr;
    bool m_released = false;

    DECLARE_MESSAGE_MAP()
};
