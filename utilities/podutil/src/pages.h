// The pages of podutil's main dialog: child dialogs over the tab control,
// each with the busy flag that the main dialog reads before a tab change.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <string>

#include "../res/podutil_ids.h"
#include "selftest.h"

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
    // A flash job of the page is writing over the link: EXIT must wait.
    virtual bool Writing() const { return false; }

  protected:
    // Ctrl and O key-downs go to the main dialog's key filter and stop
    // there (the pages with file-name fields); true when it took MSG.
    BOOL HandOverKeys(MSG* msg);
    void OnOK() override {}
    void OnCancel() override {}
    void Box(const char* text, UINT icon);
    // The text of item INDEX of combo box ID (the selected one when INDEX
    // is -1); empty when there is none.
    std::string ComboItem(int id, int index) const;
    // The open-file dialog (FILTER in pairs ending with an empty name,
    // preselected filter INDEX from 1, default extension EXT, initial FOLDER);
    // the chosen path, or empty.
    std::string AskFile(const char* filter, DWORD index, const char* ext, const std::string& folder);
    // A flash thread's report: the percent shown; a final one's texts told
    // (the Incomplete or Complete text of the connected device). RELEASE
    // frees the jobs; on success ENABLE turns the buttons on again; SEQ is
    // stopped after error 1 and after success.
    void FlashReported(const struct FlashReport& r, struct SeqControl* seq, void (*release)(CEmuPage*),
                       void (*enable)(CEmuPage*, bool));
    int m_busy = 0;
    UINT m_templateId = 0;
};

// The self-test page: its window over the self-test's services, whose
// boxes it owns.
class CEmuSelfTestPage : public CEmuPage, public SelfTestHost, public SelfTestCore {
  public:
    enum { IDD = IDD_SELFTEST_PAGE };
    CEmuSelfTestPage() : CEmuPage(IDD), SelfTestCore(static_cast<SelfTestHost&>(*this)) {
        m_templateId = IDD;
    }
    // Bar 1074; then one pending message of the thread dispatched, so that
    // the page keeps painting while a test runs on the GUI thread.
    void SetTestProgress(int percent) override;
    // Bar 1073 and its "%d %%" text in 1078.
    void SetOverallProgress(int percent) override;
    // The test's name in 1076.
    void BeginTest(int index, const char* name) override;
    int Box(const char* text, const char* caption, unsigned type) override {
        return MessageBoxA(GetSafeHwnd(), text, caption, type);
    }

    // The information text of the run's kind, kept and shown in 1077.
    void BuildInfoText();
    const std::string& InfoText() const { return m_infoText; }

  protected:
    // The log button: the log file chosen with a save-as dialog, shown and
    // stored for the next run.
    void OnLogButton();
    // START: detection, board information, the question, the log and the
    // kind's sequence, ended with OK, NG or nothing in 1076.
    void OnStart();
    // The first show of the page resets the display; later ones keep it.
    LRESULT OnShowWindowMsg(WPARAM show, LPARAM);
    void ResetDisplay();
    void EnableButtons(bool on);
    // The run's steps up to the sequence; every way out ends in EndRun.
    void Run();
    void EndRun();
    // A stop message of CODE; the overall result becomes 0.
    void Stop(int32_t code);
    // Step 8's board information read straight over the USB link.
    void RefreshBoardInfo();
    // Step 9's WYQ0 board words.
    void CheckWyq0Board();

    std::string m_infoText;
    bool m_mutexChecked = false, m_tooOld = false;
    DECLARE_MESSAGE_MAP()
};


// The emulator's FPGA played from an XSVF file, sent in blocks on the GUI
// thread.
class CEmuFpgaPage : public CEmuPage {
  public:
    enum { IDD = IDD_FPGA_PAGE };
    CEmuFpgaPage() : CEmuPage(IDD) { m_templateId = IDD; }
    BOOL PreTranslateMessage(MSG* msg) override;
    // 2 when NAME is a readable ".xsvf" file, else 0.
    int FileCheck(const std::string& name, bool update, bool messages);

  protected:
    BOOL OnInitDialog() override;
    void OnPath();
    void OnSelChange();
    void OnStart();
    void ListFill();
    // The transfer of an open file; the text of its failure, or null.
    const char* Transfer(FILE* f, bool* done);
    void EnableButtons(bool on);

    std::string m_name, m_folder, m_fullPath;

    DECLARE_MESSAGE_MAP()
};

struct SeqControl;
struct FlashJob;
struct ImageJob;

// The control firmware written from a HEX file (or a profile product with
// its 88-byte block at 0xDF00) through the update sequence, or verified by
// monitor reads.
class CEmuFirmwarePage : public CEmuPage {
  public:
    enum { IDD = IDD_FIRMWARE_PAGE };
    CEmuFirmwarePage() : CEmuPage(IDD) { m_templateId = IDD; }
    ~CEmuFirmwarePage() override;
    bool Writing() const override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // 2 when NAME (a profile product or a file) is usable, else 0.
    int FileCheck(const std::string& name, bool update, bool messages, unsigned kind);

  protected:
    BOOL OnInitDialog() override;
    void OnPath();
    void OnStart();
    void OnSelChange();
    LRESULT OnSeqReport(WPARAM, LPARAM lp);
    LRESULT OnLoadReport(WPARAM, LPARAM lp);
    LRESULT OnFlashReport(WPARAM, LPARAM lp);
    void ListFill();
    // The product block's lines for the question; true when it is in error.
    bool Describe(std::string& text) const;
    void Verify();
    void EnableButtons(bool on);
    void ReleaseJobs();
    void SetPercent(int percent);
    // The combo box's text read into m_text.
    std::string ComboText();

    // The folder (with its slash; empty: the current one), the chosen
    // file's full path, the combo box's text.
    std::string m_folder, m_fullPath, m_text;
    int m_mode = 0;
    uint16_t m_product[44] = {};
    bool m_productSet = false;
    SeqControl* m_seq = nullptr;
    FlashJob* m_flash = nullptr;
    ImageJob* m_image = nullptr;

    DECLARE_MESSAGE_MAP()
};

// The emulator's nickname at 0xDE00: read directly, stored by rewriting
// the whole control flash with the name put into its read-back copy.
class CNickNamePage : public CEmuPage {
  public:
    enum { IDD = IDD_NICKNAME_PAGE };
    CNickNamePage() : CEmuPage(IDD) { m_templateId = IDD; }
    ~CNickNamePage() override;
    bool Writing() const override;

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

    SeqControl* m_seq = nullptr;
    FlashJob* m_flash = nullptr;
    ImageJob* m_image = nullptr;

    DECLARE_MESSAGE_MAP()
};
