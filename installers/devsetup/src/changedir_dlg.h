// A new registered directory for one series or all of them, and the move
// of their device files into it.
#pragma once
#include <mvxmfc.h>

#include "res/devsetup_ids.h"

#include <string>

class CDeviceFileSetupDlg;

class CChangeDirDlg : public CDialog {
  public:
    enum { IDD = IDD_CHANGE_DIR };
    explicit CChangeDirDlg(CWnd* parent = nullptr);
    std::string m_series;    // "All" or a series name, after OK
    std::string m_directory; // the new directory, after OK
    std::string m_rootDir;   // the tools' root, for "All"

    BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    void OnSeriesChange();
    void OnBrowse();
    DECLARE_MESSAGE_MAP()
};

// Moves the files of SERIES ("All": every series) into DIRECTORY and
// registers it there; message 12 once on a failed copy.
void dfChangeDirectory(HWND owner, const std::string& series, const std::string& directory);
// The dialog, then the change, the registry list's refill and the notice.
void dfChangeRegisteredDir(CDeviceFileSetupDlg& main);
