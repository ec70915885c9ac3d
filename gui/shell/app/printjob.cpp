// The print-job runner and the Save progress dialog.
#include "printjob.h"

#include "app/app.h"

#include <cstdio>
#include <cstring>

namespace {

// TIMER_START is the timer's id, not its delay.
enum { TIMER_START = 1000, STOP_REQUESTED = 2 };

// 0 while a dialog-run job runs, 2 once Stop was pressed.
uint8_t g_stop = 0;

// The callback moves this copy on, so the job itself stays unchanged. interp starts as null.
PrintStep stepOf(const PrintJob* job) {
    PrintStep s{};
    s.start = job->start;
    s.end = job->end;
    s.current = job->current;
    s.user1 = job->user1;
    s.user2 = job->user2;
    s.user3 = job->user3;
    return s;
}

int call(const PrintJob* job, PrintStep* s, uint8_t op) {
    s->operation = op;
    // Cleared before each call, so a callback that sets no status ends the loop instead of
    // repeating it.
    s->status = 0;
    return job->callback(s);
}

class WaitCursor {
  public:
    WaitCursor() : m_old(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_old); }

  private:
    HCURSOR m_old;
};

// A frame number in decimal, an address as "%X".
void formatPos(char* buf, size_t size, uint8_t kind, uint32_t v) {
    snprintf(buf, size, kind == PRN_KIND_FRAMES ? "%lu" : "%lX", static_cast<unsigned long>(v));
}

} // namespace

// END is inclusive but the plain difference is tested: frames 0 to 99 give 99 and run directly, 0
// to 100 open the dialog. The subtraction is unsigned, so an end below the start counts as long.
bool dbtrcprnJobIsLong(const PrintJob* job) {
    switch (job->kind) {
    case PRN_KIND_FRAMES: return job->end - job->start >= 100;
    case PRN_KIND_FROM_CURRENT: return job->end - job->current >= 256;
    case PRN_KIND_RANGE: return job->end - job->start >= 256;
    default: return false;
    }
}

int dbtrcprnRunJob(HWND wnd, const PrintJob* job) {
    if (!job || !job->callback) return 0;
    return dbtrcprnJobIsLong(job) ? dbtrcprnRunJobDlg(wnd, job) : dbtrcprnRunJobDirect(wnd, job);
}

int dbtrcprnRunJobDirect(HWND, const PrintJob* job) {
    WaitCursor wait;
    PrintStep s = stepOf(job);
    int rc = call(job, &s, PRN_OP_BEGIN);
    // After a non-zero result from BEGIN or NEXT no END follows, so the callback must release what
    // it holds before it returns one.
    if (rc) return rc;
    do {
        rc = call(job, &s, PRN_OP_NEXT);
    } while (rc == 0 && s.status == PRN_MORE);
    if (rc == 0) rc = call(job, &s, PRN_OP_END);
    return rc;
}

int dbtrcprnRunJobDlg(HWND wnd, const PrintJob* job) {
    CSaveProgressDlg dlg(CWnd::FromHandle(wnd ? wnd : appMainWnd()), job);
    // The dialog keeps only the pointer to the job, which stays valid because DoModal returns
    // after the job has ended.
    return int(dlg.DoModal());
}

BEGIN_MESSAGE_MAP(CSaveProgressDlg, CModalDlgBase)
ON_WM_TIMER()
END_MESSAGE_MAP()

CSaveProgressDlg::CSaveProgressDlg(CWnd* parent, const PrintJob* job)
    : CModalDlgBase(IDD, parent), m_job(job) {}

BOOL CSaveProgressDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    char text[64];
    // The last 16 bytes are held back for the word appended below.
    GetDlgItemTextA(m_hWnd, IDC_SAVE_GROUP, text, sizeof text - 16);
    snprintf(text + strlen(text), 16, "%s", m_job->kind == PRN_KIND_FRAMES ? "Frame" : "Address");
    SetDlgItemTextA(m_hWnd, IDC_SAVE_GROUP, text);
    ShowPos(IDC_SAVE_START, m_job->start);
    ShowPos(IDC_SAVE_END, m_job->end);
    ShowPos(IDC_SAVE_CURRENT, m_job->current);
    // The flag is shared by all runs, so a Stop from an earlier job must not end this one.
    g_stop = 0;
    // The job starts from a timer so that this function can return and the dialog can appear
    // first.
    SetTimer(TIMER_START, 100);
    return TRUE;
}

void CSaveProgressDlg::ShowPos(int id, uint32_t value) {
    char buf[16];
    formatPos(buf, sizeof buf, m_job->kind, value);
    SetDlgItemTextA(m_hWnd, id, buf);
}

void CSaveProgressDlg::OnOK() {
    // Run is still on the stack below this handler, so it ends the dialog itself once it sees the
    // flag.
    g_stop = STOP_REQUESTED;
}

// Esc and the close box stop the job too: the dialog ends with it.
void CSaveProgressDlg::OnCancel() {
    g_stop = STOP_REQUESTED;
}

void CSaveProgressDlg::OnTimer(UINT_PTR id) {
    if (id != TIMER_START) return;
    // Stopped before Run, which pumps messages: another tick would start the job a second time
    // inside the first.
    KillTimer(TIMER_START);
    Run();
}

void CSaveProgressDlg::Run() {
    // Kept apart from the object, to test the window after pumping may have destroyed it.
    const HWND self = m_hWnd;
    ShowWindow(SW_SHOW);
    UpdateWindow();
    PrintStep s = stepOf(m_job);
    int rc = call(m_job, &s, PRN_OP_BEGIN);
    bool stopped = false;
    if (rc == 0) {
        do {
            // Messages are handled between slices, so Stop takes effect before the next slice, not
            // within one.
            appPumpMessages(self, HWND());
            if (g_stop == STOP_REQUESTED || !IsWindow(self)) {
                stopped = true;
                break;
            }
            rc = call(m_job, &s, PRN_OP_NEXT);
            if (rc) break;
            if (m_job->kind == PRN_KIND_FRAMES || m_job->kind == PRN_KIND_FROM_CURRENT ||
                m_job->kind == PRN_KIND_RANGE)
                ShowPos(IDC_SAVE_CURRENT, s.current);
            else
                SetDlgItemTextA(self, IDC_SAVE_CURRENT, "");
        } while (s.status == PRN_MORE);
        // A stopped job gets CANCELLED, a finished one END, a failed one neither. The last call's
        // result becomes the dialog's result.
        if (stopped)
            rc = call(m_job, &s, PRN_OP_CANCELLED);
        else if (rc == 0)
            rc = call(m_job, &s, PRN_OP_END);
    }
    // With the window gone there is no dialog left to end.
    if (!IsWindow(self)) return;
    appPumpWhileCaptured(self, HWND());
    EndDialog(rc);
}
