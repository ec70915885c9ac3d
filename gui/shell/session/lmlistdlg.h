// The Load module list dialog (template 1126): every file downloaded so
// far, in download order, and a shortcut to the Download command.
#pragma once
#include "app/dlgbase.h"

enum {
    IDD_LOAD_MODULE_LIST = 1126, IDC_LML_LIST = 300, IDC_LML_ADDPATH = 200,
    IDC_LML_DOWNLOAD = 100,
};

class CLoadModuleListDlg : public CModalDlgBase {
  public:
    explicit CLoadModuleListDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    // The rows again: the file names, with WITHPATH their folders too.
    void Fill(bool withPath);

  private:
    HWND m_list{};
};
