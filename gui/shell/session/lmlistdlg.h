// The Load module list dialog (template 1126): every file downloaded so
// far, in download order, and a shortcut to the Download command.
#pragma once
#include "app/dlgbase.h"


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
