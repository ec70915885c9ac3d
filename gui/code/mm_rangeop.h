// Memory Fill, Copy and Compare: one modal dialog on templates 1006, 1005
// and 1004 that runs the kernel operation with a Stop button, the texts
// last used (also in the project), and the compare's difference list.
#pragma once
#include "res/mm_ids.h"

#include "app/dlgbase.h"

#include <prjkeys.h>

#include <cstdint>
#include <string>

enum { MM_OP_FILL = 1, MM_OP_COPY = 2, MM_OP_COMPARE = 3 };

// The dialog's parameter: the addresses of its edits in order, then the
// operation.
struct mmRangeOp {
    uint32_t slots[5];
    uint32_t op;
};

// The texts of the last successful run of an operation (or of the project).
struct mmOpTexts {
    std::string start, end, second, pattern;
    uint32_t valid = 0; // the operation's number once set
};
mmOpTexts& mmGetOpTexts(int op);
void mmFreeOpTexts();

#pragma pack(push, 1)
struct mmDiffEntry {
    uint32_t addr1;
    uint32_t addr2;
    uint8_t byte1;
    uint8_t byte2;
};
#pragma pack(pop)
static_assert(sizeof(mmDiffEntry) == 10);

// The difference list: null without one.
const mmDiffEntry* mmDiffListData(uint32_t* count);
void mmDiffListFree();
// Builds the list of FIRST..LAST against SECOND: 0 with a list; else the
// code shown (0xF200 no differences), or 0 after a Stop without a list.
int mmCompareRun(uint32_t first, uint32_t last, uint32_t second);

class CMmRangeOpDlg : public CModalDlgBase {
  public:
    CMmRangeOpDlg(UINT templateId, CWnd* parent, mmRangeOp* rec);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  protected:
    LRESULT OnRun(WPARAM wp, LPARAM lp);
    LRESULT OnRestoreMsg(WPARAM wp, LPARAM lp);
    LRESULT OnFillEdits(WPARAM wp, LPARAM lp);
    void OnRestore();
    void OnStop();
    void busy(bool on);
    // 0, or the code with *FAULT the edit to select.
    int parseEdit(int id, uint32_t* address, int* fault);
    void fail(int code, int edit);
    int runFill();
    int runCopyCompare();
    mmRangeOp* m_rec;
    bool m_keepOpen = false;
    DECLARE_MESSAGE_MAP()
};

// Runs the dialog of REC's operation: 0 after a successful Fill or Copy or
// a Compare with a list, 1 when a Compare left none, -1 after Cancel.
int mmRunFillCopyCompareDlg(HWND owner, mmRangeOp* rec);
// Shows the difference list (built first when there is none).
void mmShowCompareResult(HWND owner, mmRangeOp* rec);
// Edit > Memory Fill, Copy, Compare (12323-12325) with REC.
void mmRangeOpCommand(HWND owner, int op, mmRangeOp* rec);

// The "Memory fill", "Memory copy" and "Memory compare" sections.
int mmSaveFillProject(prjKeyCtx* ctx);
int mmSaveCopyProject(prjKeyCtx* ctx);
int mmSaveCompareProject(prjKeyCtx* ctx);
int mmLoadFillProject(prjKeyCtx* ctx);
int mmLoadCopyProject(prjKeyCtx* ctx);
int mmLoadCompareProject(prjKeyCtx* ctx);
// A "Scope" value split at its comma into its two texts ("0" for a part
// that is missing; both "0" without a comma).
void mmSplitScope(const char* value, std::string* start, std::string* end);
