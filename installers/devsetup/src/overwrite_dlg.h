// The overwrite question for one file, with a choice kept for the batch.
#pragma once
#include <mvxmfc.h>

#include "res/devsetup_ids.h"

#include <string>

class COverwriteDlg : public CDialog {
  public:
    enum { IDD = IDD_OVERWRITE };
    explicit COverwriteDlg(CWnd* parent = nullptr);

    CString m_message, m_file, m_source, m_destination;
    int m_overwrite = 0; // 0 newer version only, 1 always, 2 not
    int m_remaining = 0; // 0 ask every file, 1 same setting

  protected:
    void DoDataExchange(CDataExchange* dx) override;
};

// Shows the dialog with string MESSAGE, starting from and storing back the
// remembered choices; IDOK or IDCANCEL.
int dfAskOverwrite(HWND parent, UINT message, const std::string& file, const std::string& source,
                   const std::string& destination);
