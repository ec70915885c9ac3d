// The version box and the agreement.
#pragma once
#include <mvxmfc.h>

#include "res/devsetup_ids.h"

#include <string>

class CVersionDlg : public CDialog {
  public:
    enum { IDD = IDD_VERSION };
    explicit CVersionDlg(CWnd* parent = nullptr) : CDialog(UINT(IDD), parent) {}
    BOOL OnInitDialog() override;
};

// "Comments" and "LegalCopyright" of the program's Japanese version block;
// empty where absent.
std::string dfVersionString(const std::string& module, const char* name);

class CAgreementDlg : public CDialog {
  public:
    enum { IDD = IDD_AGREEMENT };
    explicit CAgreementDlg(CWnd* parent = nullptr);
    CString m_text; // the agreement, set by the caller

  protected:
    void DoDataExchange(CDataExchange* dx) override;
};
