// The Memory Fill, Copy and Compare dialog, the difference list and the
// operations' project sections.
#include "mm_rangeop.h"

#include "mm_access.h"
#include "mm_cmpresult.h"
#include "mm_search.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "util/envstore.h"

#include <bnk_rules.h>
#include <mvxcore.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Runs Memory Fill, Copy and Compare from one dialog class and keeps the texts last used for each
// operation. OK sends the run message; the handler marks the dialog busy, parses the fields, runs
// the operation and decides whether to close. Compare collects its differences in a global list,
// which the result window is opened for afterwards. A shared stop flag, set by Stop and Cancel,
// ends a compare between rounds. Project saving and loading work on the remembered texts, not on
// the dialog.
enum : int {
    E_NO_MEMORY = 0xF000,
    E_MISSING = 0xF004,
    E_BAD_NUMBER = 0xF006,
    E_START_AFTER_END = 0xF007,
    E_BAD_EXPR = 0xF008,
    E_NO_DIFFERENCES = 0xF200,
    E_MAPPING = 0xF201,
    E_VERIFY = 0xF202,
    E_TOO_MANY = 0xF502,
    K_NOT_MAPPED = 0x3000,
    K_MORE = 0x3001,
    K_BAD_SOURCE = 0x3002,
    K_BAD_DEST = 0x3003,
    K_BANKS = 0x3004,
    K_BAD_CONDITION = 0x3005,
    K_VERIFY = 0x3007,
};
enum : UINT { WM_MMR_RUN = 0x5FF, WM_MMR_RESTORE = 0x600, WM_MMR_FILLEDITS = 0x602 };
enum { DIFF_ROUND = 1024, ADDR_TEXT = 513, PATTERN_TEXT = 257 };

// One slot for each operation, at index op - 1. A slot's texts count only while its valid field
// equals its own operation number.
mmOpTexts g_texts[3];
// Null means no differences are held. A list is stored here only when complete and not empty, and
// this pointer owns it.
std::vector<mmDiffEntry>* g_diffs = nullptr;

// The order matters: the fields present are parsed in this sequence into slots 0, 1 and 2.
// Templates need not contain every id, so users of the table test for the control first.
const int kEdits[] = {IDC_MMR_START, IDC_MMR_END, IDC_MMR_SECOND, 123, IDC_MMR_PATTERN};

void beepAndShow(HWND owner, int code) {
    if (!code) return;
    ::MessageBeep(0);
    msgError(owner, code, 0);
}

// The buffer has one char more than size, so size characters fit along with the terminator.
std::string editText(HWND dlg, int id, int size) {
    std::vector<char> buf(size_t(size) + 1, 0);
    ::GetDlgItemTextA(dlg, id, buf.data(), size + 1);
    return buf.data();
}

void selectEdit(HWND dlg, int id) {
    if (HWND e = ::GetDlgItem(dlg, id)) {
        ::SetFocus(e);
        ::SendMessageA(e, EM_SETSEL, 0, -1);
    }
}

const char* sectionOf(int op) {
    return op == MM_OP_FILL ? "Memory fill" : op == MM_OP_COPY ? "Memory copy" : "Memory compare";
}
const char* scopeKey(int op) {
    return op == MM_OP_COMPARE ? "Source" : "Scope";
}
const char* secondKey(int op) {
    return op == MM_OP_FILL ? "Code" : op == MM_OP_COPY ? "To" : "Destination";
}

// Texts never confirmed by a successful run are saved as "0, 0" and "0", so the section always has
// both keys.
int saveOp(prjKeyCtx* ctx, int op) {
    const mmOpTexts& t = mmGetOpTexts(op);
    const bool valid = t.valid == uint32_t(op);
    const std::string scope = valid ? t.start + ", " + t.end : std::string("0, 0");
    const std::string second = !valid ? "0" : op == MM_OP_FILL ? t.pattern : t.second;
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    int rc = envSetSection(&store, sectionOf(op));
    if (!rc) rc = envWriteNamedKey(&store, scopeKey(op), scope.c_str());
    // An empty text is saved as "0" as well.
    if (!rc) rc = envWriteNamedKey(&store, secondKey(op), second.empty() ? "0" : second.c_str());
    if (!rc) rc = envEndSection(&store);
    return rc;
}

// The slot is always marked valid afterwards, with "0" for whatever the file lacks. The second key
// is looked at only if the scope was found and contains a comma.
int loadOp(prjKeyCtx* ctx, int op) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    envSetSection(&store, sectionOf(op));
    char v[ENV_VALUE_MAX + 1] = "";
    mmOpTexts& t = mmGetOpTexts(op);
    t = mmOpTexts{};
    std::string start = "0", end = "0", second = "0";
    if (envReadNamedKey(&store, scopeKey(op), v) == 0 && std::strchr(v, ',')) {
        mmSplitScope(v, &start, &end);
        // Emptied because v still holds the scope text.
        v[0] = 0;
        if (envReadNamedKey(&store, secondKey(op), v) == 0 && v[0]) second = v;
    }
    t.start = start;
    t.end = end;
    if (op == MM_OP_FILL) t.pattern = second;
    else t.second = second;
    t.valid = uint32_t(op);
    return 0;
}

} // namespace

// An operation outside 1 to 3 gets the first slot, so the index stays in bounds.
mmOpTexts& mmGetOpTexts(int op) {
    return g_texts[op >= 1 && op <= 3 ? op - 1 : 0];
}

void mmFreeOpTexts() {
    for (mmOpTexts& t : g_texts)
        t = mmOpTexts{};
}

// Splits at the first comma and trims blanks, so " 100 , 1FF" gives "100" and "1FF". A missing
// comma, null or an empty half leaves "0".
void mmSplitScope(const char* value, std::string* start, std::string* end) {
    *start = "0";
    *end = "0";
    const char* comma = value ? std::strchr(value, ',') : nullptr;
    if (!comma) return;
    auto trim = [](const char* a, const char* b) {
        while (a < b && *a == ' ')
            ++a;
        while (b > a && b[-1] == ' ')
            --b;
        return std::string(a, b);
    };
    const std::string s = trim(value, comma);
    const std::string e = trim(comma + 1, comma + std::strlen(comma));
    if (!s.empty()) *start = s;
    if (!e.empty()) *end = e;
}

// ---- The difference list ----

const mmDiffEntry* mmDiffListData(uint32_t* count) {
    if (count) *count = g_diffs ? uint32_t(g_diffs->size()) : 0;
    return g_diffs ? g_diffs->data() : nullptr;
}

void mmDiffListFree() {
    delete g_diffs;
    g_diffs = nullptr;
}

// Replaces the global list with the differences between first..last and the range starting at
// second. A return of 0 means either that a list was stored or that the user stopped the run, so
// callers must look at the list too.
int mmCompareRun(uint32_t first, uint32_t last, uint32_t second) {
    mmDiffListFree();
    // Both allocations end in the same null test below: the nothrow new gives null directly, and
    // the catch sets the list to null.
    auto* list = new (std::nothrow) std::vector<mmDiffEntry>;
    std::vector<MemDiffRec> round;
    try {
        round.resize(DIFF_ROUND);
    } catch (const std::bad_alloc&) {
        delete list;
        list = nullptr;
    }
    if (!list) {
        beepAndShow(appMainWnd(), E_NO_MEMORY);
        return E_NO_MEMORY;
    }
    ErrCode rc = 0;
    bool stopped = false;
    do {
        uint32_t count = DIFF_ROUND;
        // first and second are passed by address along with the count, and K_MORE asks for another
        // round with the same variables. Each round brings up to 1024 records.
        rc = MemCmprPlus(&first, last, &second, &count, round.data());
        if (rc != 0 && rc != K_MORE) {
            delete list;
            beepAndShow(appMainWnd(), int(rc));
            return int(rc);
        }
        try {
            for (uint32_t i = 0; i < count && i < DIFF_ROUND; ++i)
                list->push_back(mmDiffEntry{round[i].addr, round[i].addr2, round[i].value,
                                            round[i].value2});
        } catch (const std::bad_alloc&) {
            delete list;
            beepAndShow(appMainWnd(), E_NO_MEMORY);
            return E_NO_MEMORY;
        }
        // Pending messages are handled between rounds, which lets a click on Stop set the flag
        // tested next.
        appPumpMessages(HWND(), HWND());
        stopped = (mmGetStopFlag() & 0xFF) != 0;
    } while (rc == K_MORE && !stopped);
    if (stopped) {
        // The stop request is used up here, and the partial list is dropped instead of being shown
        // as a full result.
        mmSetStopFlag(0);
        delete list;
        return 0;
    }
    if (list->empty()) {
        delete list;
        ::MessageBeep(0);
        msgError(appMainWnd(), E_NO_DIFFERENCES, 0);
        return E_NO_DIFFERENCES;
    }
    g_diffs = list;
    return 0;
}

// Opens the result window for the list at hand, or first runs the compare from the record's slots
// if there is none.
void mmShowCompareResult(HWND owner, mmRangeOp* rec) {
    if (!g_diffs && rec) {
        const uint32_t first = rec->slots[0], last = rec->slots[1], second = rec->slots[2];
        // The order test comes first because last - first would wrap for a reversed range.
        if (last < first || !mmIsRangeMapped(first, last) ||
            !mmIsRangeMapped(second, second + (last - first))) {
            beepAndShow(owner, E_MAPPING);
            return;
        }
        if (mmCompareRun(first, last, second) != 0 || !g_diffs) return;
    }
    if (g_diffs) mmOpenCompareResult();
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CMmRangeOpDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_MMR_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_MMR_STOP, OnStop)
ON_MESSAGE(WM_MMR_RUN, OnRun)
ON_MESSAGE(WM_MMR_RESTORE, OnRestoreMsg)
ON_MESSAGE(WM_MMR_FILLEDITS, OnFillEdits)
END_MESSAGE_MAP()

CMmRangeOpDlg::CMmRangeOpDlg(UINT templateId, CWnd* parent, mmRangeOp* rec)
    : CModalDlgBase(templateId, parent), m_rec(rec) {
    // The operation must be set in the record before the dialog is built, since the help topic
    // depends on it.
    m_helpId = rec->op == MM_OP_FILL ? 62 : rec->op == MM_OP_COPY ? 60 : 63;
}

BOOL CMmRangeOpDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    mmSetStopFlag(0);
    busy(false);
    for (int id : kEdits)
        if (HWND e = ::GetDlgItem(m_hWnd, id))
            ::SendMessageA(e, EM_LIMITTEXT, id == IDC_MMR_PATTERN ? 256 : 512, 0);
    OnFillEdits(0, 0);
    return TRUE;
}

// Shows the remembered texts, or "0" in every field if the slot was never filled. The start of the
// dialog and Restore both use it.
LRESULT CMmRangeOpDlg::OnFillEdits(WPARAM, LPARAM) {
    const mmOpTexts& t = mmGetOpTexts(int(m_rec->op));
    const bool valid = t.valid == m_rec->op;
    auto put = [&](int id, const std::string& text) {
        if (::GetDlgItem(m_hWnd, id)) ::SetDlgItemTextA(m_hWnd, id, valid ? text.c_str() : "0");
    };
    put(IDC_MMR_START, t.start);
    put(IDC_MMR_END, t.end);
    put(IDC_MMR_SECOND, t.second);
    put(IDC_MMR_PATTERN, t.pattern);
    return 0;
}

LRESULT CMmRangeOpDlg::OnRestoreMsg(WPARAM, LPARAM) {
    return OnFillEdits(0, 0);
}

void CMmRangeOpDlg::OnRestore() {
    ::SendMessageA(m_hWnd, WM_MMR_RESTORE, 0, 0);
}

void CMmRangeOpDlg::OnStop() {
    mmSetStopFlag(1);
}

void CMmRangeOpDlg::OnOK() {
    ::SendMessageA(m_hWnd, WM_MMR_RUN, 0, 0);
}

// Also raises the stop flag, so a compare still in its loop ends after the current round.
void CMmRangeOpDlg::OnCancel() {
    mmSetStopFlag(1);
    EndDialog(-1);
}

// While busy, Stop takes the place of Cancel and becomes the default button with the focus, so
// Enter stops the run instead of starting another.
void CMmRangeOpDlg::busy(bool on) {
    for (int id : {int(IDOK), IDC_MMR_RESTORE, int(IDHELP_BUTTON), int(IDCANCEL)})
        if (HWND h = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(h, !on);
    if (HWND c = ::GetDlgItem(m_hWnd, IDCANCEL)) ::ShowWindow(c, on ? SW_HIDE : SW_SHOW);
    if (HWND s = ::GetDlgItem(m_hWnd, IDC_MMR_STOP)) {
        ::ShowWindow(s, on ? SW_SHOW : SW_HIDE);
        ::EnableWindow(s, on);
    }
    ::SendMessageA(m_hWnd, DM_SETDEFID, on ? IDC_MMR_STOP : IDOK, 0);
    if (on)
        if (HWND s = ::GetDlgItem(m_hWnd, IDC_MMR_STOP)) ::SetFocus(s);
}

void CMmRangeOpDlg::fail(int code, int edit) {
    beepAndShow(m_hWnd, code);
    selectEdit(m_hWnd, edit);
}

// Parses one address field. *fault is set to the field's id even on success, while *address is
// written only if all checks pass.
int CMmRangeOpDlg::parseEdit(int id, uint32_t* address, int* fault) {
    *fault = id;
    char text[ADDR_TEXT + 1] = "";
    ::GetDlgItemTextA(m_hWnd, id, text, sizeof text);
    char buf[ADR_TEXTMAX + 1] = "";
    std::snprintf(buf, sizeof buf, "%s", text);
    uint32_t a = 0;
    const int r = adrParseExpr(buf, &a, 0);
    if (r == -1) return E_MISSING;
    if (r < 0) return E_BAD_EXPR;
    // The code depends on which field holds the bad address, so the message can differ for start,
    // end and the rest.
    if (!bnkIsLinearAddr(a))
        return id == IDC_MMR_START ? K_BAD_SOURCE : id == IDC_MMR_END ? K_BAD_DEST : K_NOT_MAPPED;
    if (!mmIsRangeMapped(a, a)) return E_MAPPING;
    *address = a;
    return 0;
}

// Checks the fields from first to last and keeps the first error, with edit naming the field to
// select for it.
int CMmRangeOpDlg::runFill() {
    uint32_t first = 0, last = 0;
    int edit = IDC_MMR_START;
    int rc = parseEdit(IDC_MMR_START, &first, &edit);
    if (!rc) rc = parseEdit(IDC_MMR_END, &last, &edit);
    if (!rc && !bnkIsSameBankRange(first, last)) rc = K_BANKS, edit = IDC_MMR_START;
    uint8_t pattern[MMS_PATTERN_MAX] = {};
    int length = 0;
    const std::string text = editText(m_hWnd, IDC_MMR_PATTERN, PATTERN_TEXT);
    if (!rc) {
        rc = mmParsePattern(text.c_str(), &length, pattern, MMS_UNIT_BYTE);
        // Missing and overlong patterns keep their own codes; other parse errors are reported as a
        // bad number.
        if (rc && rc != E_MISSING && rc != E_TOO_MANY) rc = E_BAD_NUMBER;
        if (rc) edit = IDC_MMR_PATTERN;
    }
    if (!rc) {
        m_rec->slots[0] = first;
        m_rec->slots[1] = last;
        edit = IDC_MMR_START;
        rc = int(mmFillRange(first, last, pattern, uint16_t(length)));
        // Codes of the fill call are turned into the dialog's messages. Condition failures are
        // shown as start after end, and codes not listed pass through.
        if (rc == K_BAD_CONDITION) rc = E_START_AFTER_END;
        else if (rc == K_VERIFY) rc = E_VERIFY;
        else if (rc == K_NOT_MAPPED) rc = E_MAPPING;
    }
    if (!rc) {
        // Remembered only after success, so a failed run leaves the previous texts for Restore.
        mmOpTexts& t = mmGetOpTexts(MM_OP_FILL);
        t.start = editText(m_hWnd, IDC_MMR_START, ADDR_TEXT);
        t.end = editText(m_hWnd, IDC_MMR_END, ADDR_TEXT);
        t.second.clear();
        t.pattern = text;
        t.valid = MM_OP_FILL;
    } else {
        fail(rc, edit);
    }
    // Sent after a failure as well, as a fill may have changed memory before it reported an error.
    if (HWND main = appMainWnd()) ::SendMessageA(main, WM_FR_AFTERWRITEIN, 0, 0);
    return rc;
}

// Shares the field checks between the two operations, then goes separate ways. In a compare,
// m_keepOpen tells OnRun whether an error should leave the dialog open.
int CMmRangeOpDlg::runCopyCompare() {
    const int op = int(m_rec->op);
    int slot = 0, edit = IDC_MMR_START, rc = 0;
    for (int id : kEdits) {
        // Skips ids this template lacks, so the slots fill up without gaps.
        if (!::GetDlgItem(m_hWnd, id)) continue;
        uint32_t a = 0;
        if ((rc = parseEdit(id, &a, &edit))) break;
        if (slot < 5) m_rec->slots[slot++] = a;
    }
    const uint32_t first = m_rec->slots[0], last = m_rec->slots[1], second = m_rec->slots[2];
    // Tested before the compare part uses last - first, which would wrap for a reversed range.
    if (!rc && last < first) rc = E_START_AFTER_END, edit = IDC_MMR_START;
    if (!rc && !bnkIsSameBankRange(first, last)) rc = K_BANKS, edit = IDC_MMR_START;
    if (rc) {
        fail(rc, edit);
        m_keepOpen = true;
        return rc;
    }
    if (op == MM_OP_COPY) {
        rc = int(mmCopyRange(first, last, second));
        edit = IDC_MMR_START;
        // Copy errors about the source select the start field; a bad destination selects the
        // second field. Both appear as a mapping error.
        if (rc == K_BAD_SOURCE || rc == K_BANKS || rc == K_BAD_CONDITION) rc = E_MAPPING;
        else if (rc == K_BAD_DEST) rc = E_MAPPING, edit = IDC_MMR_SECOND;
        else if (rc == K_VERIFY) rc = E_VERIFY;
        if (!rc) {
            mmOpTexts& t = mmGetOpTexts(MM_OP_COPY);
            t.start = editText(m_hWnd, IDC_MMR_START, ADDR_TEXT);
            t.end = editText(m_hWnd, IDC_MMR_END, ADDR_TEXT);
            t.second = editText(m_hWnd, IDC_MMR_SECOND, ADDR_TEXT);
            t.pattern.clear();
            t.valid = MM_OP_COPY;
        } else {
            fail(rc, edit);
        }
        if (HWND main = appMainWnd()) ::SendMessageA(main, WM_FR_AFTERWRITEIN, 0, 0);
        return rc;
    }
    // The second range has the same length as the first. For 0x100 to 0x1FF against 0xFFFFFF80 the
    // sum wraps to 0x7F, below second, and the test further down reports a mapping error.
    const uint32_t secondLast = second + (last - first);
    if (!mmIsRangeMapped(first, last)) rc = E_MAPPING, edit = IDC_MMR_START;
    else if (!bnkIsLinearAddr(first)) rc = K_BAD_SOURCE, edit = IDC_MMR_START;
    else if (secondLast < second || !mmIsRangeMapped(second, secondLast))
        rc = E_MAPPING, edit = IDC_MMR_SECOND;
    else if (!bnkIsLinearAddr(last)) rc = K_BAD_DEST, edit = IDC_MMR_END;
    else if (!bnkIsLinearAddr(second)) rc = K_NOT_MAPPED, edit = IDC_MMR_SECOND;
    else if (!bnkIsSameBankRange(first, last) || !bnkIsSameBankRange(second, secondLast))
        rc = K_BANKS, edit = IDC_MMR_START;
    if (rc) {
        fail(rc, edit);
        // Of the errors in this chain, a mapping error alone keeps the dialog open; the others let
        // OnRun close it.
        m_keepOpen = rc == E_MAPPING;
        return rc;
    }
    rc = mmCompareRun(first, last, second);
    // mmCompareRun frees the old list at its start, so a list here is from this run. Without one,
    // after a stop, an error or no differences, the earlier texts are kept.
    if (mmDiffListData(nullptr)) {
        mmOpTexts& t = mmGetOpTexts(MM_OP_COMPARE);
        t.start = editText(m_hWnd, IDC_MMR_START, ADDR_TEXT);
        t.end = editText(m_hWnd, IDC_MMR_END, ADDR_TEXT);
        t.second = editText(m_hWnd, IDC_MMR_SECOND, ADDR_TEXT);
        t.pattern.clear();
        t.valid = MM_OP_COMPARE;
    }
    return rc;
}

LRESULT CMmRangeOpDlg::OnRun(WPARAM, LPARAM) {
    // A stop request left from before must not end the new run at once.
    mmSetStopFlag(0);
    m_keepOpen = false;
    busy(true);
    const int rc = m_rec->op == MM_OP_FILL ? runFill() : runCopyCompare();
    busy(false);
    // Fill and Copy close on success alone, so any error leaves the dialog up.
    if (m_rec->op != MM_OP_COMPARE) {
        if (rc == 0) {
            mmSetStopFlag(0);
            EndDialog(0);
        }
        return 0;
    }
    // Field and mapping errors keep the dialog open for a correction.
    if (m_keepOpen) return 0;
    mmSetStopFlag(0);
    // 0 tells the caller there are differences to show, IDOK that the compare ended without any.
    EndDialog(mmDiffListData(nullptr) ? 0 : IDOK);
    return 0;
}

int mmRunFillCopyCompareDlg(HWND owner, mmRangeOp* rec) {
    if (!rec) return 0;
    const UINT templates[] = {IDD_MM_FILL, IDD_MM_COPY, IDD_MM_COMPARE};
    if (rec->op < MM_OP_FILL || rec->op > MM_OP_COMPARE) return 0;
    CMmRangeOpDlg dlg(templates[rec->op - 1], owner ? CWnd::FromHandle(owner) : nullptr, rec);
    const INT_PTR r = dlg.DoModal();
    mmSetStopFlag(0);
    // Turns the dialog's result into 0 for done, 1 for a compare without a list and -1 for Cancel
    // or a dialog that failed to open.
    return r == 0 ? 0 : r == IDOK ? 1 : -1;
}

void mmRangeOpCommand(HWND owner, int op, mmRangeOp* rec) {
    // While a result window exists, the command goes to it and no new compare is started.
    if (op == MM_OP_COMPARE && mmCompareResultWnd()) {
        mmOpenCompareResult();
        return;
    }
    rec->op = uint32_t(op);
    const int r = mmRunFillCopyCompareDlg(owner, rec);
    if (r != 0) return;
    if (op == MM_OP_COMPARE) {
        // The dialog has already stored the list, so this normally just opens the window.
        mmShowCompareResult(owner, rec);
    } else if (HWND main = appMainWnd()) {
        ::SendMessageA(main, WM_FR_AFTERWRITEIN, 0, 0);
    }
}

int mmSaveFillProject(prjKeyCtx* ctx) {
    return saveOp(ctx, MM_OP_FILL);
}
int mmSaveCopyProject(prjKeyCtx* ctx) {
    return saveOp(ctx, MM_OP_COPY);
}
int mmSaveCompareProject(prjKeyCtx* ctx) {
    return saveOp(ctx, MM_OP_COMPARE);
}
int mmLoadFillProject(prjKeyCtx* ctx) {
    return loadOp(ctx, MM_OP_FILL);
}
int mmLoadCopyProject(prjKeyCtx* ctx) {
    return loadOp(ctx, MM_OP_COPY);
}
int mmLoadCompareProject(prjKeyCtx* ctx) {
    return loadOp(ctx, MM_OP_COMPARE);
}
