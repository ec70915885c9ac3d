// The Load module list dialog (template 1126): every file downloaded so
// far, in download order, and a shortcut to the Download command.
#pragma once
#include "app/dlgbase.h"

#include <string>

class CLoadModuleListDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_LOAD_MODULE_LIST };
    explicit CLoadModuleListDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    // The rows again: the file names, with WITHPATH their folders too.
    void Fill(bool withPath);

  protected:
    void OnAddPath();
    void OnDownload();
    DECLARE_MESSAGE_MAP()

  private:
    bool withPath() const;
    HWND m_list{};
};

// The rows of the open list as it shows them ("1 name" a line); empty
// while none is open.
std::string lmlShownRows();
