/*
 * Signals the project manager through a window handle in shared memory, and runs a package copy on
 * a worker thread behind a progress dialog. The worker posts its steps without waiting but sends
 * its questions and blocks for the answer, so windows are made on the dialog's thread. Cancelling
 * only sets a flag; the dialog closes when the worker's final -1 arrives.
 */
#include "dfnotify.h"

#include "dfsettings.h"

#include <cstring>

static_assert(IDD_COPY_PROGRESS_EN == IDD_COPY_PROGRESS + DF_ENGLISH);

const char kDfPmBlock[] = "ZOD_PmHwnd.mem";
std::atomic<int> dfCopyCancel{0};

void dfNotifyProjectManager() {
    HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, kDfPmBlock);
    if (!m) return;
    // A block too short to hold the handle does not map.
    auto* v = static_cast<const uint8_t*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, kDfPmHwndOffset + 4));
    if (v) {
        const uint8_t* p = v + kDfPmHwndOffset;
        const uint32_t h = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                           uint32_t(p[3]) << 24;
        if (h) PostMessageA(HWND(h), kDfPmChanged, 0, 0);
        UnmapViewOfFile(v);
    }
    CloseHandle(m);
}

// The message is handled after this call returns, so the text travels as a heap copy; OnProgress
// frees it, or this function when the post fails.
void dfPostCopyProgress(HWND dlg, int position, const std::string& text) {
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    if (!PostMessageA(dlg, kDfCopyProgress, WPARAM(position), reinterpret_cast<LPARAM>(copy)))
        delete[] copy;
}

BEGIN_MESSAGE_MAP(CCopyProgressDlg, CDialog)
ON_MESSAGE(kDfCopyProgress, OnProgress)
ON_MESSAGE(kDfCopyAsk, OnAsk)
ON_BN_CLICKED(IDC_COPY_CANCEL, OnCancelButton)
END_MESSAGE_MAP()

CCopyProgressDlg::CCopyProgressDlg(CWnd* parent, int maximum, std::function<void(HWND)> copy)
    : CDialog(UINT(IDD + dfLangOffset), parent), m_maximum(maximum), m_copy(std::move(copy)) {}

CCopyProgressDlg::~CCopyProgressDlg() {
    // The worker uses this object's members, so the object must outlive it.
    if (m_worker) {
        WaitForSingleObject(m_worker, INFINITE);
        CloseHandle(m_worker);
    }
}

BOOL CCopyProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bar.Attach(::GetDlgItem(m_hWnd, IDC_COPY_BAR));
    // The maximum travels in the high 16 bits of the range message.
    m_bar.SetRange(0, short(std::min(m_maximum, 65535)));
    // Started last, because the worker may post as soon as it exists.
    m_worker = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    if (!m_worker) EndDialog(IDCANCEL);
    return TRUE;
}

DWORD WINAPI CCopyProgressDlg::Run(LPVOID self) {
    auto* dlg = static_cast<CCopyProgressDlg*>(self);
    const HWND wnd = dlg->m_hWnd;
    if (dlg->m_copy) dlg->m_copy(wnd);
    // Posted even when there is no copy function, since nothing else closes a dialog whose worker
    // started.
    dfPostCopyProgress(wnd, -1, "");
    return 0;
}

LRESULT CCopyProgressDlg::OnProgress(WPARAM wp, LPARAM lp) {
    char* text = reinterpret_cast<char*>(lp);
    const int pos = int(wp);
    if (pos == -1) {
        delete[] text;
        m_bar.Detach();
        EndDialog(IDOK);
        return 0;
    }
    m_bar.SetPos(pos);
    m_text = text ? text : "";
    delete[] text;
    SetDlgItemTextA(m_hWnd, IDC_COPY_TEXT, m_text);
    return 0;
}

LRESULT CCopyProgressDlg::OnAsk(WPARAM, LPARAM lp) {
    const auto* q = reinterpret_cast<const DfCopyQuestion*>(lp);
    if (q->ask) return q->ask();
    return MessageBoxA(m_hWnd, q->text.c_str(), q->caption.c_str(), q->type);
}

// SendMessage returns only after OnAsk has answered, so Q can be passed by address from the
// worker's stack.
int dfAskFromWorker(HWND dlg, const DfCopyQuestion& q) {
    return int(SendMessageA(dlg, kDfCopyAsk, 0, reinterpret_cast<LPARAM>(&q)));
}

int dfRunFromWorker(HWND dlg, std::function<int()> ask) {
    return dfAskFromWorker(dlg, {{}, {}, 0, std::move(ask)});
}

void CCopyProgressDlg::OnCancelButton() {
    dfCopyCancel = 1;
}

void CCopyProgressDlg::OnCancel() {
    // Escape acts as the button; the end comes from the worker.
    dfCopyCancel = 1;
}
