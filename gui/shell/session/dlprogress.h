// The modeless Download progress dialog (template 1129, dialog number 22):
// the progress texts go into its edit 100; Cancel interrupts the download.
#pragma once
#include "app/dlgbase.h"

enum { DLG_NUMBER_DOWNLOAD = 22 };

class CDownloadDlg : public CModelessDlgBase {
  public:
    explicit CDownloadDlg(CWnd* parent = nullptr);
    ~CDownloadDlg() override;
    BOOL Create();
    // Appends TEXT to the edit and shows its end.
    void AppendText(const char* text);
    BOOL OnInitDialog() override;
    // Button 1 (Cancel): the kernel is asked to interrupt, then it closes.
    void OnOK() override;
    // The close command: closes without an interrupt request.
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

  private:
    CWnd* m_parent;
    HWND m_lastFocus{};
};

// The open progress dialog, or null.
CDownloadDlg* dlGetProgressDlg();

// ---- The progress window of a download ----
// Opens the progress window (not when started with "NP") or brings it up
// again, and locks the main menu's nine items and the tool bar until
// dlCloseProgressWnd. 0 when the window cannot be made (nothing locked),
// else 1.
int dlOpenProgressWnd();
// TEXT appended to the window's edit, with NEWLINE followed by a line end.
void dlProgressText(const char* text, int newLine = 1);
// Closes the window, resets the user interrupt and unlocks the main menu
// and the tool bar.
void dlCloseProgressWnd();
// 1 from dlOpenProgressWnd to dlCloseProgressWnd.
int dlIsDownloading();
