// The coverage Move and Address dialogs and the coverage range.
#include "cov_dialogs.h"

#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"

#include <mvxcore.h>

#include <algorithm>
#include <cstdio>

namespace {

// Keeps the Move history, turns typed text into checked addresses and runs the two modal dialogs
// over the fixed coverage range. Move requests enter through covRunDialog, which hands the dialog
// a copy; OK parses the text, stores the address in that copy and adds the text to the history.
// The history lives as long as the program and is shared by all Move dialogs, with the oldest text
// at the front. The address dialog builds its list from the address mask and only reports how it
// was closed.
std::vector<std::string> g_hist;

// The request of the open Move dialog, for Restore.
covMoveReq* g_open = nullptr;

uint32_t addrMask() {
    return 0xFFFF;
}

} // namespace

// The pointers are purely outputs and each may be null. With flag 0 nothing is read or written, so
// a caller offering a new range keeps its own values.
int covRangeGet(int flag, uint32_t* start, uint32_t* end) {
    if (flag) {
        if (start) *start = 0;
        if (end) *end = CVW_RANGE_END;
    }
    return 0;
}

// For example, 0xFFFF gives 0 and 0x10000 gives 1024.
int covAddrCheck(uint32_t address) {
    uint32_t s = 0, e = 0;
    covRangeGet(1, &s, &e);
    return address <= 0xFFFF || (address >= s && address <= e) ? 0 : 1024;
}

// A repeated text moves to the newest place instead of appearing twice, so it never pushes out
// another entry. Only a new text arriving at 16 entries drops the oldest. The comparison is exact,
// so "0x10" and "0X10" are two entries, and null counts as an empty text.
void cvwMoveHistAdd(const char* text) {
    const std::string t = text ? text : "";
    auto same = std::find(g_hist.begin(), g_hist.end(), t);
    if (same != g_hist.end()) g_hist.erase(same);
    else if (g_hist.size() >= CVMV_HIST_MAX) g_hist.erase(g_hist.begin());
    g_hist.push_back(t);
}

const std::vector<std::string>& cvwMoveHist() {
    return g_hist;
}

void cvwMoveHistClear() {
    g_hist.clear();
}

void cvwMoveHistFill(HWND dialog, int id) {
    const HWND combo = ::GetDlgItem(dialog, id);
    if (!combo) return;
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Walking backwards puts the newest text on top, which holds only while the combo has no
    // sorting style.
    for (auto it = g_hist.rbegin(); it != g_hist.rend(); ++it)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it->c_str()));
}

// A text that is present but empty is still used as it stands; only a null one falls back to the
// number. A null request gives "0x0", and a proposed 0x1A2B gives "0x1A2B".
std::string cvwProposalText(const covMoveReq* req) {
    if (req && req->text) return req->text;
    char t[16];
    std::snprintf(t, sizeof t, "0x%lX", static_cast<unsigned long>(req ? req->proposed : 0));
    return t;
}

// The checks run from missing text over a bad expression to a value out of range, so the code
// names the first problem. The address is written only on success: an expression worth 0x12345
// returns CVMV_BAD_VALUE and leaves the caller's variable as it was.
int cvwMoveParse(const char* text, uint32_t* address) {
    if (!text || !text[0]) return CVMV_MISSING;
    char buf[ADR_TEXTMAX + 1] = "";
    std::snprintf(buf, sizeof buf, "%s", text);
    uint32_t a = 0;
    if (adrParseExpr(buf, &a, 0) < 0) return CVMV_BAD_EXPR;
    if (covAddrCheck(a)) return CVMV_BAD_VALUE;
    *address = a;
    return 0;
}

// ---- "Coverage" ----

BEGIN_MESSAGE_MAP(CCoverageDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_CVMV_RESTORE, OnRestore)
ON_MESSAGE(WM_CVMV_PROPOSE, OnPropose)
END_MESSAGE_MAP()

CCoverageDlg::CCoverageDlg(CWnd* parent, covMoveReq* req)
    : CModalDlgBase(UINT(IDD), parent), m_req(req) {
    m_helpId = CVMV_HELP_CONTEXT;
}

BOOL CCoverageDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    g_open = m_req;
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_CVMV_TO);
    ::SendMessageA(combo, CB_LIMITTEXT, CVMV_TEXT_MAX, 0);
    propose(); // the list is still empty: into the edit field
    char shown[CVMV_TEXT_MAX + 1] = "";
    ::GetWindowTextA(combo, shown, sizeof shown);
    // Filling the list starts with CB_RESETCONTENT, which also empties the edit field. That is why
    // the proposal is read out before and written back after.
    cvwMoveHistFill(m_hWnd, IDC_CVMV_TO);
    ::SetWindowTextA(combo, shown);
    return TRUE;
}

// While running into the edit field; else the history's entry when it holds the text.
void CCoverageDlg::propose() {
    const std::string text = cvwProposalText(m_req);
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_CVMV_TO);
    LRESULT found = CB_ERR;
    // The search ignores case and starts at the top of the list, so the selected entry may differ
    // from the proposal in upper and lower case. While the program runs, the lookup is skipped and
    // found stays CB_ERR.
    if (!cpuIsRunning())
        found = ::SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1),
                               reinterpret_cast<LPARAM>(text.c_str()));
    if (found != CB_ERR) {
        ::SendMessageA(combo, CB_SETCURSEL, WPARAM(found), 0);
        return;
    }
    ::SendMessageA(combo, CB_SETCURSEL, WPARAM(-1), 0);
    ::SetWindowTextA(combo, text.c_str());
}

void CCoverageDlg::OnRestore() {
    ::SendMessageA(m_hWnd, WM_CVMV_PROPOSE, 0, 0);
}

LRESULT CCoverageDlg::OnPropose(WPARAM, LPARAM) {
    propose();
    return 0;
}

void CCoverageDlg::OnOK() {
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_CVMV_TO);
    char text[CVMV_TEXT_MAX + 1] = "";
    ::GetWindowTextA(combo, text, sizeof text);
    uint32_t address = 0;
    // On an error the dialog stays open with the whole text selected for retyping, and neither the
    // request nor the history has changed.
    if (const int code = cvwMoveParse(text, &address)) {
        ::MessageBeep(0);
        msgError(m_hWnd, code, 0);
        ::SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        ::SetFocus(combo);
        return;
    }
    m_req->address = address;
    // The history takes the text as typed, not the parsed address, so an expression can be chosen
    // again and is evaluated anew.
    cvwMoveHistAdd(text);
    EndDialog(IDOK);
}

int covRunDialog(HWND owner, covMoveReq* req, uint32_t* address) {
    // The dialog works on a copy, so Cancel leaves the caller's request untouched. The text
    // pointer is copied, not the characters, so the text must stay valid until DoModal returns.
    covMoveReq copy = *req;
    CCoverageDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr, &copy);
    const INT_PTR r = dlg.DoModal();
    g_open = nullptr;
    if (r != IDOK) {
        if (address) *address = 0;
        return -1;
    }
    req->address = copy.address;
    if (address) *address = copy.address;
    return 0;
}

// ---- "Coverage - Address" ----

BEGIN_MESSAGE_MAP(CCovAddrDlg, CModalDlgBase)
END_MESSAGE_MAP()

CCovAddrDlg::CCovAddrDlg(CWnd* parent) : CModalDlgBase(UINT(IDD), parent) {
    m_helpId = CVAD_HELP_CONTEXT;
}

// A mask of 0xFFFF gives 0x10000 / 0x100000 - 1 = -1, so the loop does not run and the list is
// empty. The first entry starts at 0x10000, since the lowest 64 KB block is not listed.
std::vector<std::string> covAddrDlgEntries(uint32_t mask) {
    const uint32_t m = std::min<uint32_t>(mask, 0x3FFFFFF);
    const int digits = m > 0xFFFFFF ? 7 : 6;
    // A space below 1 MB lists no further blocks (the count would be negative).
    const int64_t count = int64_t((uint64_t(m) + 1) / 0x100000) - 1;
    std::vector<std::string> out;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t s = uint32_t(i + 1) * 0x10000u;
        char t[40];
        std::snprintf(t, sizeof t, "%0*lX - %0*lX", digits, static_cast<unsigned long>(s), digits,
                      static_cast<unsigned long>(s + 0xFFFF));
        out.push_back(t);
    }
    return out;
}

BOOL CCovAddrDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    const HWND list = ::GetDlgItem(m_hWnd, IDC_CVAD_LIST);
    if (!list) return TRUE;
    ::SendMessageA(list, WM_SETFONT, WPARAM(uint32_t(GetStockObject(ANSI_FIXED_FONT).v)), 0);
    for (const std::string& e : covAddrDlgEntries(addrMask()))
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
    uint32_t s = 0, e = 0;
    covRangeGet(1, &s, &e);
    ::SendMessageA(list, LB_SETCURSEL, WPARAM(uint32_t(s - 0x10000) / 0x10000), 0);
    return TRUE;
}

// The chosen block is offered to the fixed range (no effect): OK when it is
// the current one, else 6.
void CCovAddrDlg::OnOK() {
    // Without a selection LB_GETCURSEL gives -1, so the start becomes 0 and the end 0xFFFF. That
    // equals the current range and closes with IDOK. Entry 0 stands for 0x10000 to 0x1FFFF and
    // closes with 6.
    const auto sel = int32_t(::SendMessageA(::GetDlgItem(m_hWnd, IDC_CVAD_LIST), LB_GETCURSEL, 0, 0));
    const uint32_t start = uint32_t(sel + 1) * 0x10000u, end = start + 0xFFFF;
    uint32_t s = start, e = end;
    covRangeGet(0, &s, &e);
    uint32_t cs = 0, ce = 0;
    covRangeGet(1, &cs, &ce);
    EndDialog(start == cs || end == ce ? IDOK : 6);
}

void CCovAddrDlg::OnCancel() {
    EndDialog(0);
}

int covAddrDlgRun(HWND owner) {
    CCovAddrDlg dlg(owner ? CWnd::FromHandle(owner) : nullptr);
    const INT_PTR r = dlg.DoModal();
    // Both OK results count as 1; Cancel's 0 and a dialog that could not be opened give 0.
    return r == 6 || r == IDOK ? 1 : 0;
}
