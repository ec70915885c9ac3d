// tapsutil's application object, its tabbed main dialog with the self-test
// and firmware pages of the TAPSTICK2 and its radio unit, and the notice
// dialog.
#pragma once
#include "../res/tapsutil_ids.h"
#include "st.h"

#include <mvxmfc.h>

#include <cstdint>
#include <string>

struct SeqControl;
struct FlashJob;
struct ImageJob;

enum : unsigned { PAGE_FIRMWARE = 1u << 0, PAGE_SELFTEST = 1u << 2 };

class CAdapterUtilApp : public CWinApp {
  public:
    CAdapterUtilApp();
    ~CAdapterUtilApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    // The start-up checks and settings; false when the program must end.
    bool Start(const char* commandLine);
    unsigned m_pages = 0;
    bool m_version = false;
    HANDLE m_instanceMutex = nullptr;
    HANDLE m_utilMutex = nullptr;

    DECLARE_MESSAGE_MAP()
};

// The product block (44 words) of the profile's product section NAME: the
// product, then its boards by the product code's kind.
void fwReadProduct(const std::string& profile, const std::string& name, uint16_t* block);

class CFirmwarePage : public CDialog {
  public:
    enum { IDD = IDD_FIRMWARE_PAGE };
    CFirmwarePage() : CDialog(IDD) {}
    ~CFirmwarePage() override;
    void SetBusy(int busy) { m_busy = busy; }
    int IsBusy() const { return m_busy; }
    // The flash job is writing over the link: EXIT must wait.
    bool Writing() const;
    // 2 when NAME (a profile product or a file) is usable, else 0.
    int FileCheck(const std::string& name, bool apply, bool messages, bool connected);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnPath();
    void OnStart();
    void OnSelChange();
    void OnRadio();
    LRESULT OnSeqReport(WPARAM, LPARAM lp);
    LRESULT OnLoadReport(WPARAM, LPARAM lp);
    LRESULT OnFlashReport(WPARAM, LPARAM lp);
    void ListFill();
    void Verify();
    void EnableButtons(bool on);
    void ReleaseJobs();
    void SetPercent(int percent);
    void LeaveRadio();
    int Box(const char* text, UINT flags, const char* caption = nullptr);

    int m_busy = 0;
    std::string m_folder, m_fullPath, m_text;
    int m_mode = 0;
    bool m_radio = false;
    uint16_t m_product[44] = {};
    bool m_productSet = false;
    bool m_runAfterPowerOn = false;
    uint16_t m_unitVersion = 0;
    SeqControl* m_seq = nullptr;
    FlashJob* m_flash = nullptr;
    ImageJob* m_image = nullptr;

    DECLARE_MESSAGE_MAP()
};

// The "SELF-TEST" page: the adapter's identity and versions, START with
// its confirmation, the adapter or radio-unit test on the GUI thread, the
// result dialog and the log; the busy flag keeps the tab on it meanwhile.
class CSelfTestPage : public CDialog, public StHost {
  public:
    enum { IDD = IDD_SELFTEST_PAGE };
    CSelfTestPage() : CDialog(IDD), m_core(*this) {}
    void SetBusy(int busy) { m_busy = busy; }
    int IsBusy() const { return m_busy; }
    // "/VER": the information text adds the functions' versions.
    void SetVersions(bool on) { m_versions = on; }

    void ItemProgress(int percent) override;
    void OverallProgress(int percent) override;
    void ShowStatus(const std::string& text) override;
    int Box(const std::string& text, UINT flags) override;
    void Notice(const std::string& text) override;
    void Redraw() override;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT OnShowWindow(WPARAM shown, LPARAM);
    void OnStart();
    void OnLog();
    // Bars at 0, no percent, "0 %", the log path in 1076.
    void ResetDisplay();
    void EnableButtons(bool on);

    int m_busy = 0;
    bool m_versions = false, m_shown = false, m_mutexesTested = false;
    StCore m_core;

    DECLARE_MESSAGE_MAP()
};

// One text shown modally with an OK button (the self-test's result lines).
class CNoticeDlg : public CDialog {
  public:
    enum { IDD = IDD_NOTICE };
    explicit CNoticeDlg(const CString& text, CWnd* parent = nullptr)
        : CDialog(IDD, parent), m_text(text) {}

  protected:
    BOOL OnInitDialog() override;

    CString m_text;
};

class CAdapterUtilDlg : public CDialog {
  public:
    enum { IDD = IDD_TAPSUTIL_DIALOG };
    explicit CAdapterUtilDlg(CAdapterUtilApp* app, CWnd* parent = nullptr);
    ~CAdapterUtilDlg() override;
    BOOL PreTranslateMessage(MSG* msg) override;

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSysCommand(UINT id, LPARAM lp);
    void OnDestroy();
    void OnSelChangeTab(NMHDR* hdr, LRESULT* result);
    LRESULT OnHelp(WPARAM, LPARAM);
    // Tab 0 shows the self-test page, tab 1 the firmware page.
    void ShowPage(int index);

    CAdapterUtilApp* m_app;
    unsigned m_pages = 0;
    int m_current = 0, m_previous = 0;
    CTabCtrl m_tab;
    CSelfTestPage m_selftest;
    CFirmwarePage m_firmware;
    HANDLE m_semaphore = nullptr;

    DECLARE_MESSAGE_MAP()
};
