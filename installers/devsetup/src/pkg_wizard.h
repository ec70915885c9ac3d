// The install wizard: package description, products, device-file folder,
// summary, and the installation with its result.
#pragma once
#include <mvxmfc.h>

#include "res/devsetup_ids.h"

#include <string>

class CInstall;

class CWizardPage : public CPropertyPage {
  public:
    CWizardPage(CInstall& sheet, UINT idd);

  protected:
    void Buttons(DWORD flags);
    CInstall& m_sheet;
};

class CPageSrc : public CWizardPage {
  public:
    explicit CPageSrc(CInstall& s);
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;

  protected:
    void OnEditChange();
    void OnBrowse();
    DECLARE_MESSAGE_MAP()

  private:
    // 1 to leave, 0 to stay, -1 to close with Cancel.
    int Leave();
    bool m_dollar = false;
};

class CPageKind : public CWizardPage {
  public:
    explicit CPageKind(CInstall& s);
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;

  private:
    void Update();
};

class CPageDest : public CWizardPage {
  public:
    explicit CPageDest(CInstall& s);
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;

  protected:
    void OnEditChange();
    DECLARE_MESSAGE_MAP()
};

class CPageStart : public CWizardPage {
  public:
    explicit CPageStart(CInstall& s);
    BOOL OnSetActive() override;
};

class CPageFinish : public CWizardPage {
  public:
    explicit CPageFinish(CInstall& s);
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;
};

class CInstall : public CPropertySheet {
  public:
    CInstall(const std::string& rootDir, LPCSTR caption, const std::string& preset,
             CWnd* parent = nullptr, UINT first = 0);
    bool Silent() const { return !m_preset.empty() && m_preset[0] != '$'; }
    bool Preset() const { return !m_preset.empty(); }
    // Ends the wizard from a page with ID (IDCANCEL or IDOK), once the page is back in the loop.
    void Close(int id);

    std::string m_srcDir, m_devDir, m_rootDir, m_preset;
    bool m_done = false;    // the installation completed
    bool m_closing = false; // Close was asked: pages show nothing more

  private:
    CPageSrc m_src;
    CPageKind m_kind;
    CPageDest m_dest;
    CPageStart m_start;
    CPageFinish m_finish;
};

// The agreement of the package in SRCDIR: 1 accepted, 0 declined.
int ShowAgreement(CWnd* parent, const std::string& srcDir);
// The directory of PATH, ending in "/" (a bare "A:" keeps none).
std::string dfSourceDirOf(const std::string& path);

// Runs the wizard over the tools' root in wizard mode without Help: its result.
INT_PTR dfRunInstallWizard(CWnd* parent, const std::string& preset);
