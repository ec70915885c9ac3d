// Telling a running project manager that registrations changed, and the
// progress window of a package copy.
#pragma once
#include <mvxmfc.h>

#include "res/devsetup_ids.h"

#include <atomic>
#include <functional>
#include <string>

// The block the project manager makes, and where its window handle lies.
extern const char kDfPmBlock[]; // "ZOD_PmHwnd.mem"
constexpr size_t kDfPmHwndOffset = 264;
constexpr UINT kDfPmChanged = 0x9E0;
// Progress of a copy to its dialog: wParam the position (-1: over), lParam
// a text that the message owns (new[]; the dialog frees it).
constexpr UINT kDfCopyProgress = WM_USER + 100;
// A question of the worker, sent to its dialog: lParam a DfCopyQuestion;
// the answer is the message box's.
constexpr UINT kDfCopyAsk = WM_USER + 101;
struct DfCopyQuestion {
    std::string text, caption;
    UINT type;
    std::function<int()> ask; // set: runs in place of the message box
};
// Asks Q through DLG's thread (the worker may not make windows).
int dfAskFromWorker(HWND dlg, const DfCopyQuestion& q);
// Runs ASK (a question in a window of its own) on DLG's thread; its answer.
int dfRunFromWorker(HWND dlg, std::function<int()> ask);

// Posts 0x9E0 to the project manager's window when the block exists and
// holds a handle; otherwise nothing.
void dfNotifyProjectManager();

// Set to 1 by Cancel; the copy clears it when it starts and polls it.
extern std::atomic<int> dfCopyCancel;

// Posts one progress step to DLG with a copy of TEXT.
void dfPostCopyProgress(HWND dlg, int position, const std::string& text);

class CCopyProgressDlg : public CDialog {
  public:
    enum { IDD = IDD_COPY_PROGRESS };
    // COPY runs on the worker with the dialog's handle.
    CCopyProgressDlg(CWnd* parent, int maximum, std::function<void(HWND)> copy);
    ~CCopyProgressDlg() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    bool WorkerRunning() const { return m_worker != nullptr; }

  protected:
    LRESULT OnProgress(WPARAM wp, LPARAM lp);
    LRESULT OnAsk(WPARAM wp, LPARAM lp);
    void OnCancelButton();
    DECLARE_MESSAGE_MAP()

  private:
    int m_maximum;
    std::function<void(HWND)> m_copy;
    HANDLE m_worker = nullptr;
    CString m_text;
    CProgressCtrl m_bar;
    static DWORD WINAPI Run(LPVOID self);
};
