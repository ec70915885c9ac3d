// The common open and save dialog as a class: the layer's dialog run with
// a hook, the object attached to the hook's child dialog (the child
// template's controls are its items, the standard ones its parent's).
#pragma once
#include "commdlg.h"
#include "wnd.h"

#include <string>

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
  public:
    // FILTER in the "Name|pattern|...||" form, or null.
    explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCSTR filter = nullptr, CWnd* parent = nullptr);
    OPENFILENAMEA m_ofn{};
    BOOL m_bOpenFileDialog;

    INT_PTR DoModal() override;
    // The chosen file after OK (while the dialog is up: the name typed).
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    // The folder the dialog shows (while it is up).
    CString GetFolderPath() const;

  protected:
    // TRUE keeps the dialog open.
    virtual BOOL OnFileNameOK();
    virtual void OnInitDone();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();
    BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override;

    char m_szFileName[MAX_PATH] = {};
    char m_szFileTitle[MAX_PATH] = {};
    std::string m_filter; // the filter with its bars turned into NULs

  private:
    static UINT_PTR CALLBACK HookProc(HWND child, UINT msg, WPARAM wp, LPARAM lp);
};
