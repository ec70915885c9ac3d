// The Coverage Search.
#include "cov_search.h"

#include "cov_dialogs.h"
#include "cov_window.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"

#include <evdlg_modeless.h>

#include <exdrv.h>
#include <mvxcore.h>
#include <viewchar.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Searches the coverage data for cells that meet chosen access conditions and drives the modeless
// search dialog. The conditions, range and direction sit in one global memory block, which the
// dialog fills through Store and covSearchRun reads back, so a search can be repeated with the
// dialog closed. A run narrows the range to the caret, marks the state as running, calls CovSearch
// and selects the found cell in the view's grid. The shared state decides which dialog controls
// are usable and whether Stop raises an interrupt, so changes to it go through covSearchState.
HGLOBAL g_block{};
int g_state = COVS_IDLE;
CCovSearchDlg* g_dlg = nullptr;

// The conditions in search order: flag, value, character, check box.
struct Cond {
    uint16_t flag, value;
    char ch;
    int id;
};
// The table order sets the order of the values and characters handed out, and it is not the order
// of the flag bits: X (0x1000) comes before R (0x0200).
const Cond kConds[8] = {
    {0x0100, 0, '.', IDC_CVSR_NOUSE},   {0x1000, 1, 'X', IDC_CVSR_EXEC},
    {0x0200, 2, 'R', IDC_CVSR_READ},    {0x0400, 3, 'W', IDC_CVSR_WRITE},
    {0x0800, 4, 'A', IDC_CVSR_RW},      {0x2000, 5, '$', IDC_CVSR_EXREAD},
    {0x4000, 6, '#', IDC_CVSR_EXWRITE}, {0x8000, 7, '%', IDC_CVSR_EXRW},
};

// Creates the block on first use with the default flags and the range 0 to 0xFFFF; GHND zeroes the
// rest, so both range texts start empty. A non-null result is locked, and the caller must unlock
// g_block when done.
covSearchCond* lockBlock() {
    if (!g_block) {
        g_block = GlobalAlloc(GHND, sizeof(covSearchCond));
        auto* c = g_block ? static_cast<covSearchCond*>(GlobalLock(g_block)) : nullptr;
        if (!c) return nullptr;
        c->flags = COVS_DEFAULT;
        c->from = 0;
        c->to = 0xFFFF;
        return c;
    }
    return static_cast<covSearchCond*>(GlobalLock(g_block));
}

void enable(HWND dlg, int id, bool on) {
    if (const HWND h = ::GetDlgItem(dlg, id)) ::EnableWindow(h, on ? TRUE : FALSE);
}

void selectField(HWND dlg, int id) {
    if (const HWND h = ::GetDlgItem(dlg, id)) {
        ::SetFocus(h);
        ::SendMessageA(h, EM_SETSEL, 0, -1);
    }
}

std::string quoted(uint16_t flags) {
    return "\"" + covCondChars(flags) + "\"";
}

HWND activeCoverageView() {
    return guiGetActiveViewOfKind(MDI_KIND_COVERAGE);
}

bool running() {
    return g_state == COVS_PATTERN_RUN || g_state == COVS_COND_RUN;
}

// Every coverage view whose mode is 0 to button state STATE.
void allButtons(int state) {
    for (int i = 0; i < cvwViewCount(); ++i)
        if (CCvView* v = cvwViewAt(i))
            if (propGetMode(v->m_hWnd) == 0) v->SetButtons(state);
}

} // namespace

// The caller's array needs room for 8 values, one for each table entry. Flags 0x1200 give 1 and 2
// with a count of 2; bits outside the table, such as the direction, are ignored.
int covCondValues(uint16_t flags, uint16_t* values) {
    int n = 0;
    for (const Cond& c : kConds)
        if (flags & c.flag) values[n++] = c.value;
    return n;
}

std::string covCondChars(uint16_t flags) {
    std::string t;
    for (const Cond& c : kConds)
        if (flags & c.flag) t += c.ch;
    return t;
}

bool covSearchGet(covSearchCond* out) {
    covSearchCond* c = lockBlock();
    if (!c) return false;
    *out = *c;
    GlobalUnlock(g_block);
    return true;
}

bool covSearchPut(const covSearchCond* in) {
    covSearchCond* c = lockBlock();
    if (!c) return false;
    *c = *in;
    GlobalUnlock(g_block);
    return true;
}

// The next access creates a new block with the defaults, so freeing it also forgets the stored
// conditions.
int covFreeRangeBlock() {
    if (g_block) GlobalFree(g_block);
    g_block = HGLOBAL();
    return 0;
}

int covSearchState(int request) {
    // A request for the state already in force leaves the dialog alone. So when Stop has already
    // set idle, the idle request at the end of covSearchRun does not move the focus a second time.
    if (request == COVS_ASK || request == g_state) return g_state;
    if (request == COVS_STOP) {
        // The interrupt is raised only while a search runs, and the test must come before g_state
        // is set to idle, or running() would always be false here.
        if (running()) CmnSetInterrupt();
        g_state = COVS_IDLE;
    } else {
        g_state = request;
    }
    if (g_dlg && g_dlg->m_hWnd) g_dlg->ShowState(g_state);
    return g_state;
}

// Start and end come in as the stored range and are narrowed in place to the part from the caret
// onwards in the search direction. With 0x1000 to 0x1FFF and a plain caret at 0x1800, down leaves
// 0x1800 to 0x1FFF and up leaves 0x1000 to 0x1800.
int covSearchBounds(HWND view, int down, int whole, uint32_t* start, uint32_t* end) {
    CCvView* v = cvwViewOf(view);
    if (!v) return COVS_E_NOT_FOUND;
    // The row starts at -1, so a grid that leaves the structure unfilled counts as having no caret
    // even when the message returns 0.
    VcCaretCell c{-1, 0, 0};
    if (::SendMessageA(v->Grid(IDC_CVW_CELLS), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) !=
            0 ||
        c.row < 0)
        return COVS_E_NOT_FOUND;
    uint32_t pos = cvwCellToAddr(1, c.row, c.selStart);
    // A selection (a found cell's too): the search starts beside it.
    if (c.selEnd > c.selStart) {
        // Without this step a repeated search would find the selected cell again. With the cell at
        // 0x1800 selected, down continues at 0x1801 and up at 0x17FF. At the last address in the
        // search direction nothing is left, which matters only when the whole range is not asked
        // for.
        if (down) {
            if (pos < 0xFFFF)
                ++pos;
            else if (!whole)
                return COVS_E_NOT_FOUND;
        } else {
            // The selection end is exclusive, so its last character is at selEnd - 1; max keeps
            // the column from falling before the start.
            pos = cvwCellToAddr(1, c.row, std::max<int>(c.selStart, c.selEnd - 1));
            if (pos > 0)
                --pos;
            else if (!whole)
                return COVS_E_NOT_FOUND;
        }
    }
    // A whole search keeps the stored range as it is; the caret had to exist, but its position has
    // no effect.
    if (whole) return 0;
    // The caret already lies beyond the limit in the search direction, for instance at 0x2500
    // going down to 0x1FFF. The separate code lets covSearchRun select the limit field to correct.
    if (down ? pos > *end : pos < *start) return COVS_E_EXCEEDED;
    if (down && pos > *start) *start = pos;
    if (!down && pos < *end) *end = pos;
    if (pos < *start || pos > *end) return COVS_E_NOT_FOUND;
    return 0;
}

// Returns 0 when a cell was found, otherwise the code that was also reported to the user. The call
// is synchronous, but messages are pumped around the search, so views and dialog may change before
// it returns.
int covSearchRun(HWND view, int down) {
    covSearchCond b{};
    if (!covSearchGet(&b)) {
        msgReport(COVS_E_NOMEM, nullptr, nullptr, 0);
        return COVS_E_NOMEM;
    }
    uint16_t values[8];
    const int count = covCondValues(b.flags, values);
    uint32_t start = b.from, end = b.to;
    const HWND dlg = g_dlg && g_dlg->m_hWnd ? g_dlg->m_hWnd : HWND();
    // Leaving here happens before the running state is set, so there is nothing to undo, and the
    // stored whole flag survives for the next try.
    if (const int rc = covSearchBounds(view, down, (b.flags & COVS_WHOLE) != 0, &start, &end)) {
        if (rc == COVS_E_NOT_FOUND) {
            msgReportEx(view, rc, quoted(b.flags).c_str(), nullptr, 0);
            if (dlg) ::SetFocus(::GetDlgItem(dlg, IDC_CVSR_NOUSE));
        } else if (rc == COVS_E_EXCEEDED) {
            msgReportEx(view, rc, nullptr, nullptr, 0);
            if (dlg) selectField(dlg, down ? IDC_CVSR_TO : IDC_CVSR_FROM);
        } else {
            msgError(view, rc, 0);
        }
        return rc;
    }
    // The state changes before messages are pumped, so the dialog already shows Stop and its other
    // controls are locked while input is handled.
    covSearchState(COVS_COND_RUN);
    b.owner = uint32_t(view.v);
    covSearchPut(&b);
    ExCovSearch req{};
    req.d32[0] = start;
    // The second value is a length with both ends included: 0 to 0xFFFF gives 0x10000.
    req.d32[1] = end - start + 1;
    req.count = uint16_t(count);
    req.w14 = down ? 0 : 1;
    // The request points at the local array, so values must stay alive until CovSearch returns.
    req.items = values;
    appPumpMessages(HWND(), HWND());
    const ErrCode rc = CovSearch(0, &req);
    appPumpWhileCaptured(HWND(), HWND());
    int answer = rc;
    // The view is looked up again because it may have been closed while messages were pumped; the
    // search then still counts as found, but nothing is selected.
    CCvView* v = cvwViewOf(view);
    if (rc == 0 && req.w20 == 0) {
        const uint32_t found = req.d32[2];
        if (v) {
            // A grid row shows 16 addresses of two characters each, with one extra column after
            // every four. Address 0x1236 is row 0x123 and cell 6, so the columns are 2 * 6 + 6 / 4
            // = 13 and 14.
            const int c = int(found % 16), col = 2 * c + c / 4;
            VcSearch s{};
            s.foundFirstRow = s.foundLastRow = int32_t(found / 16);
            s.foundFirstCol = col;
            s.foundLastCol = col + 1;
            ::SendMessageA(v->Grid(IDC_CVW_CELLS), VCM_SELECTRANGE, 0,
                           reinterpret_cast<LPARAM>(&s));
        }
    } else if (rc == 0) {
        answer = COVS_E_NOT_FOUND;
        msgReportEx(view, COVS_E_NOT_FOUND, quoted(b.flags).c_str(), nullptr, 0);
        // The global is read anew instead of using the handle taken at the start, since the dialog
        // may have gone during the search.
        if (g_dlg && g_dlg->m_hWnd) ::SetFocus(::GetDlgItem(g_dlg->m_hWnd, IDC_CVSR_NOUSE));
    } else {
        msgError(view, rc, 0);
    }
    // Takes back an interrupt that Stop may have raised, before the state goes back to idle and
    // another search can begin.
    CmnResetInterrupt();
    covSearchState(COVS_IDLE);
    // The block is read again so that only the owner and the whole flag change. Dropping the flag
    // makes a whole search a one-time choice: the next one continues from the caret.
    if (covSearchGet(&b)) {
        b.owner = 0;
        b.flags = uint16_t(b.flags & ~COVS_WHOLE);
        covSearchPut(&b);
    }
    return answer;
}

int covSearchStart(HWND view, int down) {
    covSearchCond b{};
    if (!covSearchGet(&b)) {
        msgReport(COVS_E_NOMEM, nullptr, nullptr, 0);
        return COVS_E_NOMEM;
    }
    // Without a condition there is nothing to look for, so the dialog opens instead and 0 is
    // returned. The direction is stored first because OnInitDialog sets the Up and Down buttons
    // from it.
    if (!(b.flags & COVS_CONDS)) {
        b.flags = uint16_t(down ? b.flags | COVS_DOWN : b.flags & ~COVS_DOWN);
        covSearchPut(&b);
        covSearchOpen(view);
        return 0;
    }
    return covSearchRun(view, down);
}

// The button states frame the search: 14 then 15 for down, 12 then 13 for up. The second call also
// runs after a failed search, so the views do not stay in the first state.
int covSearchButton(HWND view, int down) {
    allButtons(down ? 14 : 12);
    const int rc = covSearchStart(view, down);
    allButtons(down ? 15 : 13);
    return rc;
}

// ---- The dialog ----

HWND covSearchWindow() {
    return g_dlg ? g_dlg->m_hWnd : HWND();
}

// Only one search dialog exists at a time; a second call raises the open one. Under a unit command
// other than ID_COV_UNIT1 no dialog is opened and the handle is null.
HWND covSearchOpen(HWND view) {
    if (cvwCurrentUnitCommand() != ID_COV_UNIT1) return HWND();
    if (g_dlg && g_dlg->m_hWnd) return evdlgRaise(g_dlg->m_hWnd);
    auto* d = new CCovSearchDlg;
    // Set before Create, because OnInitDialog runs inside that call and the other functions find
    // the dialog through this pointer. A failed Create takes it back.
    g_dlg = d;
    d->SetOwnerPtr(reinterpret_cast<void*>(uintptr_t(view.v)));
    const HWND main = appMainWnd();
    if (!d->Create(UINT(CCovSearchDlg::IDD), main ? CWnd::FromHandle(main) : nullptr)) {
        g_dlg = nullptr;
        delete d;
        return HWND();
    }
    return evdlgRaise(d->m_hWnd);
}

void covSearchTargetState(bool stopped) {
    if (g_dlg && g_dlg->m_hWnd) g_dlg->TargetState(stopped);
}

BEGIN_MESSAGE_MAP(CCovSearchDlg, CModelessDlgBase)
ON_BN_CLICKED(IDC_CVSR_SETFIND, OnSetFind)
ON_BN_CLICKED(IDC_CVSR_STOP, OnStop)
ON_BN_CLICKED(IDC_CVSR_NOUSE, OnCondition)
ON_BN_CLICKED(IDC_CVSR_READ, OnCondition)
ON_BN_CLICKED(IDC_CVSR_WRITE, OnCondition)
ON_BN_CLICKED(IDC_CVSR_RW, OnCondition)
ON_BN_CLICKED(IDC_CVSR_EXEC, OnCondition)
ON_BN_CLICKED(IDC_CVSR_EXREAD, OnCondition)
ON_BN_CLICKED(IDC_CVSR_EXWRITE, OnCondition)
ON_BN_CLICKED(IDC_CVSR_EXRW, OnCondition)
ON_MESSAGE(WM_FR_BEFORERUN, OnBeforeRunMsg)
ON_MESSAGE(WM_FR_AFTERSTOP, OnAfterStopMsg)
END_MESSAGE_MAP()

CCovSearchDlg::CCovSearchDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = CVSR_HELP_CONTEXT;
    m_dlgNumber = CVSR_DLG_NUMBER;
}

BOOL CCovSearchDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    covSearchCond b{};
    covSearchGet(&b);
    for (const Cond& c : kConds)
        ::CheckDlgButton(m_hWnd, c.id, (b.flags & c.flag) ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_CVSR_WHOLE, (b.flags & COVS_WHOLE) ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(m_hWnd, IDC_CVSR_UP, IDC_CVSR_DOWN,
                       (b.flags & COVS_DOWN) ? IDC_CVSR_DOWN : IDC_CVSR_UP);
    for (int id : {IDC_CVSR_FROM, IDC_CVSR_TO})
        ::SendDlgItemMessageA(m_hWnd, id, EM_LIMITTEXT, 512, 0);
    ::SetDlgItemTextA(m_hWnd, IDC_CVSR_FROM, b.fromText);
    ::SetDlgItemTextA(m_hWnd, IDC_CVSR_TO, b.toText);
    // The order counts: ShowState enables controls by search state, OnCondition then limits the
    // find buttons to what is checked, and the running-program state comes last so that it
    // overrides both.
    ShowState(covSearchState(COVS_ASK));
    OnCondition();
    if (cpuIsRunning()) TargetState(false);
    return TRUE;
}

void CCovSearchDlg::PostNcDestroy() {
    // Clears the pointer before the base class finishes, as the object may not exist afterwards.
    // The comparison spares a pointer that already belongs to another dialog.
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void CCovSearchDlg::OnCancel() {
    // A modeless dialog has to be destroyed; EndDialog, which the base OnCancel of MFC calls,
    // would only hide it.
    DestroyWindow();
}

void CCovSearchDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &m_focus);
}

int32_t CCovSearchDlg::OnMdiChildActivate(CMDIChildWnd* child) {
    // During a search the buttons are locked by ShowState, and OnCondition would enable them
    // again.
    if (running()) return 1;
    // The cast gives null for no child or a window of another class, and Find Next is then
    // disallowed.
    auto* w = dynamic_cast<CMdiWndBase*>(child);
    m_findAllowed = w && w->GetKind() == MDI_KIND_COVERAGE && w->GetMode() != MDI_MODE_HOLD &&
                    cvwCurrentUnitCommand() == ID_COV_UNIT1;
    OnCondition();
    return 1;
}

// Find Next and Set Find need a condition; Find Next also its window.
void CCovSearchDlg::OnCondition() {
    // Looks only at the check boxes and m_findAllowed, not at a running search, so callers that
    // can be reached during one test running() first.
    bool any = false;
    for (const Cond& c : kConds)
        any = any || ::IsDlgButtonChecked(m_hWnd, c.id) == BST_CHECKED;
    enable(m_hWnd, IDC_CVSR_SETFIND, any);
    enable(m_hWnd, IDOK, any && m_findAllowed);
}

void CCovSearchDlg::AllowFind(bool on) {
    m_findAllowed = on;
    OnCondition();
}

void CCovSearchDlg::OnStop() {
    covSearchState(COVS_STOP);
}

LRESULT CCovSearchDlg::OnBeforeRunMsg(WPARAM, LPARAM) {
    // While a search runs, ShowState has already set the buttons, so the start and stop messages
    // of the program leave them alone.
    if (!running()) {
        enable(m_hWnd, IDOK, false);
        enable(m_hWnd, IDC_CVSR_SETFIND, false);
    }
    return 0;
}

LRESULT CCovSearchDlg::OnAfterStopMsg(WPARAM, LPARAM) {
    if (!running()) OnCondition();
    return 0;
}

void CCovSearchDlg::ShowState(int state) {
    const bool idle = state == COVS_IDLE;
    // The loop relies on the control numbers from IDC_CVSR_WHOLE to IDC_CVSR_TO being consecutive;
    // a new control numbered between them is switched as well.
    for (int id = IDC_CVSR_WHOLE; id <= IDC_CVSR_TO; ++id)
        enable(m_hWnd, id, idle);
    for (int id : {IDC_CVSR_DASH, IDOK, IDC_CVSR_SETFIND, IDCANCEL, 9})
        enable(m_hWnd, id, idle);
    // Must follow the loops, which have just enabled Find Next and Set Find without regard to the
    // conditions.
    if (idle) OnCondition();
    if (const HWND c = ::GetDlgItem(m_hWnd, IDCANCEL)) ::ShowWindow(c, idle ? SW_SHOW : SW_HIDE);
    if (const HWND s = ::GetDlgItem(m_hWnd, IDC_CVSR_STOP)) {
        ::ShowWindow(s, idle ? SW_HIDE : SW_SHOW);
        ::EnableWindow(s, idle ? FALSE : TRUE);
    }
    // The default button and the focus move together with the visible button, so Enter stops a
    // running search and starts one when idle.
    const int def = idle ? IDOK : IDC_CVSR_STOP;
    ::SendMessageA(m_hWnd, DM_SETDEFID, WPARAM(def), 0);
    if (const HWND f = ::GetDlgItem(m_hWnd, def)) ::SetFocus(f);
}

void CCovSearchDlg::TargetState(bool stopped) {
    for (int id : {IDC_CVSR_NOUSE, IDC_CVSR_EXEC, IDC_CVSR_WHOLE, IDC_CVSR_DIRGROUP, IDC_CVSR_UP,
                   IDC_CVSR_DOWN, IDC_CVSR_ADDRCAP, IDC_CVSR_FROM, IDC_CVSR_TO, IDC_CVSR_STOP,
                   IDC_CVSR_DASH, IDOK})
        enable(m_hWnd, id, stopped);
    for (int id : {IDC_CVSR_SETFIND, 9, IDCANCEL})
        enable(m_hWnd, id, true);
    if (stopped) {
        // The loop above enabled Stop and Find Next with the rest. Stop is now limited to a
        // running search, and OnCondition decides on Find Next.
        enable(m_hWnd, IDC_CVSR_STOP, running());
        OnCondition();
    }
    ::ShowWindow(m_hWnd, SW_SHOW);
}

// Checks the whole input before writing, so after any error the block still holds the previous
// search. Returns 0 or the code already shown to the user.
int CCovSearchDlg::Store() {
    const HWND d = m_hWnd;
    uint16_t flags = 0;
    if (::IsDlgButtonChecked(d, IDC_CVSR_WHOLE) == BST_CHECKED) flags |= COVS_WHOLE;
    if (::IsDlgButtonChecked(d, IDC_CVSR_DOWN) == BST_CHECKED) flags |= COVS_DOWN;
    for (const Cond& c : kConds)
        if (::IsDlgButtonChecked(d, c.id) == BST_CHECKED) flags |= c.flag;
    char texts[2][513] = {};
    // An empty field keeps its default: with only 0x2000 entered as the start, the range is 0x2000
    // to 0xFFFF.
    uint32_t values[2] = {0, 0xFFFF};
    const int ids[2] = {IDC_CVSR_FROM, IDC_CVSR_TO};
    const HWND owner = activeCoverageView() ? activeCoverageView() : d;
    for (int i = 0; i < 2; ++i) {
        char raw[600] = "";
        ::GetDlgItemTextA(d, ids[i], raw, sizeof raw);
        const char* p = raw;
        while (*p == ' ' || *p == '\t')
            ++p;
        std::snprintf(texts[i], sizeof texts[i], "%s", p);
        for (size_t n = std::strlen(texts[i]);
             n && (texts[i][n - 1] == ' ' || texts[i][n - 1] == '\t');)
            texts[i][--n] = 0;
        if (!texts[i][0]) continue;
        const int rc = cvwMoveParse(texts[i], &values[i]);
        if (rc) {
            msgError(owner, rc, 0);
            selectField(d, ids[i]);
            return rc;
        }
    }
    // Equal limits are accepted and search a single address.
    if (values[1] < values[0]) {
        msgError(owner, COVS_E_START_BIGGER, 0);
        selectField(d, IDC_CVSR_FROM);
        return COVS_E_START_BIGGER;
    }
    covSearchCond b{};
    // The block is read first so that fields the dialog does not show, such as the owner, keep
    // their values.
    if (!covSearchGet(&b)) {
        msgReport(COVS_E_NOMEM, nullptr, nullptr, 0);
        return COVS_E_NOMEM;
    }
    b.flags = flags;
    std::snprintf(b.fromText, sizeof b.fromText, "%s", texts[0]);
    std::snprintf(b.toText, sizeof b.toText, "%s", texts[1]);
    b.from = values[0];
    b.to = values[1];
    covSearchPut(&b);
    // Only the box is cleared; the flag just stored stays set until the next completed search has
    // used it.
    if (flags & COVS_WHOLE) ::CheckDlgButton(d, IDC_CVSR_WHOLE, BST_UNCHECKED);
    return 0;
}

void CCovSearchDlg::OnSetFind() {
    // Stores the conditions and closes without searching; after an input error the dialog stays
    // open at the selected field.
    if (Store() == 0) DestroyWindow();
}

void CCovSearchDlg::OnOK() {
    if (Store() != 0) return;
    const HWND view = activeCoverageView();
    // Without an active coverage view the input is still stored, but no search starts.
    if (!view) return;
    covSearchButton(view, ::IsDlgButtonChecked(m_hWnd, IDC_CVSR_DOWN) == BST_CHECKED);
}
