// The utilities' about box: "<program> Version " and the Comments of the
// program's version record, and its legal notice.
#pragma once
#include <mvxmfc.h>

#include "../res/common_ids.h"

class CAboutDlg : public CDialog {
  public:
    enum { IDD = IDD_ABOUTBOX };
    CAboutDlg();
    ~CAboutDlg() override;
    CString m_version;
    CString m_legal;

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
};

// The two lines from the version record of the program at PATH: "NAME
// Version " + Comments, and LegalCopyright; empty where a value is missing.
void aboutLines(const char* path, const char* name, CString& version, CString& legal);

// The about entry (string STRINGID, command COMMAND) after a separator in
// DLG's system menu; nothing when the string is empty.
void aboutAddToSystemMenu(HWND dlg, UINT stringId, UINT command);
