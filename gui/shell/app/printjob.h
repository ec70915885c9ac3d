// Print jobs: a long text save run slice by slice, under the wait cursor
// or, for a long range, inside the modal Save progress dialog (template
// 1085) that shows the range and the current position and can stop it.
#pragma once
#include "app/dlgbase.h"

#include <cstdint>

enum {
    PRN_KIND_FRAMES = 1, // trace frames
    PRN_KIND_FROM_CURRENT = 2, // addresses counted from the current position
    PRN_KIND_RANGE = 3, // an address range
};
enum { PRN_OP_BEGIN = 1, PRN_OP_NEXT = 2, PRN_OP_END = 3, PRN_OP_CANCELLED = 4, PRN_OP_CONSOLE = 5 };
enum { PRN_MORE = 1, PRN_DONE = 2 };

#pragma pack(push, 1)
// What the callback receives; it moves current on and sets status.
struct PrintStep {
    uint8_t operation;
    uint8_t status;
    uint32_t start;
    uint32_t end;
    uint32_t current;
    // The caller's own words: pointer-wide, since they carry a file or a view.
    uintptr_t user1;
    uintptr_t user2;
    uintptr_t user3;
    void* interp; // the interpreter, for console output
};
using PrintCallback = int (*)(PrintStep* step);
struct PrintJob {
    uint8_t kind;
    PrintCallback callback;
    uint32_t start;
    uint32_t end; // inclusive
    uint32_t current;
    uintptr_t user1;
    uintptr_t user2;
    uintptr_t user3;
};
#pragma pack(pop)

// Runs JOB under the dialog when it is long, else directly; the callback's
// first non-zero result, else 0.
int dbtrcprnRunJob(HWND wnd, const PrintJob* job);
// Kind 1 with end - start >= 100; kind 2 with end - current >= 256; kind 3
// with end - start >= 256.
bool dbtrcprnJobIsLong(const PrintJob* job);
int dbtrcprnRunJobDirect(HWND wnd, const PrintJob* job);
int dbtrcprnRunJobDlg(HWND wnd, const PrintJob* job);
// The name the code windows save their lines by.
inline int guiSaveLines(HWND owner, const PrintJob* job) {
    return dbtrcprnRunJob(owner, job);
}

class CSaveProgressDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_SAVE_PROGRESS };
    CSaveProgressDlg(CWnd* parent, const PrintJob* job);
    BOOL OnInitDialog() override;
    // Stop: only raises the stop flag; the running job then ends.
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id);

  private:
    void ShowPos(int id, uint32_t value);
    void Run();
    const PrintJob* m_job;
    DECLARE_MESSAGE_MAP()
};
