// The pages of podutil's main dialog: child dialogs over the tab control,
// each with the busy flag that the main dialog reads before a tab change.
#pragma once
#include <mvxmfc.h>

#include "../res/podutil_ids.h"

// What the main dialog offers its pages: its key filter.
class CEmuPageHost {
  public:
    virtual ~CEmuPageHost() = default;
    virtual void KeyFilter(const MSG* msg) = 0;
};

class CEmuPage : public CDialog {
  public:
    explicit CEmuPage(UINT templateId) : CDialog(templateId) {}
    void SetBusy(int busy) { m_busy = busy; }
    int GetBusy() const { return m_busy; }
    UINT TemplateId() const { return m_templateId; }

  protected:
    // Ctrl and O key-downs go to the main dialog's key filter and stop
    // there (the pages with file-name fields); true when it took MSG.
    BOOL HandOverKeys(MSG* msg);
    void OnOK() override {}
    void OnCancel() override {}
    int m_busy = 0;
    UINT m_templateId = 0;
};

class CEmuSelfTestPage : public CEmuPage {
  public:
    enum { IDD = IDD_SELFTEST_PAGE };
    CEmuSelfTestPage() : CEmuPage(IDD) { m_templateId = IDD; }
};

class CEmuFirmwarePage : public CEmuPage {
  public:
    enum { IDD = IDD_FIRMWARE_PAGE };
    CEmuFirmwarePage() : CEmuPage(IDD) { m_templateId = IDD; }
    BOOL PreTranslateMessage(MSG* msg) override;
};

class CEmuFpgaPage : public CEmuPage {
  public:
    enum { IDD = IDD_FPGA_PAGE };
    CEmuFpgaPage() : CEmuPage(IDD) { m_templateId = IDD; }
    BOOL PreTranslateMessage(MSG* msg) override;
};

struct SeqControl;
struct FlashJob;
struct ImageJob;

// The emulator's nickname at 0xDE00: read directly, stored by rewriting
// the whole control flash with the name put into its read-back copy.
class CNickNamePage : public CEmuPage {
  public:
    enum { IDD = IDD_NICKNAME_PAGE };
    CNickNamePage() : CEmuPage(IDD) { m_templateId = IDD; }
    ~CNickNamePage() override;

  protected:
    BOOL OnInitDialog() override;
    void OnRead();
    void OnStore();
    LRESULT OnSeqReport(WPARAM, LPARAM lp);
    LRESULT OnFlashReport(WPARAM, LPARAM lp);
    // The hardware check and the connect; false (told why) when refused.
    bool Admit();
    void EnableButtons(bool on);
    void ReleaseJobs();
    void Box(const char* text, UINT icon);

    SeqControl* m_seq = nullptr;
    FlashJob* m_flash = nullptr;
    ImageJob* m_image = nullptr;

    DECLARE_MESSAGE_MAP()
};
