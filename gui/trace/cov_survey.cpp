// The coverage survey list, its rates and its two dialogs.
#include "cov_survey.h"

#include "cov_dialogs.h"
#include "cov_window.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "session/kif.h"
#include "util/nodelist.h"

#include <viewchar.h>

#include <exdrv.h>
#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// Positive codes are reported through msgError in CCovCondDlg::OnInsert, while the insert
// functions return -1 for refusals that only beep. E_START and E_END tell which of the two range
// fields could not be parsed.
enum : int { E_FUNCNAME = 0xF005, E_START = 16386, E_END = 16387, E_ADDRESS = 32771,
             E_ORDER = 0xF007 };

// Shared by both dialogs and the functions below. The window handles are set only after a dialog
// has been created and cleared when it closes, so an empty handle means there is nobody to notify.
struct covStateRec {
    int users = 0;
    std::vector<std::string> funcs;
    std::vector<covSurveyEntry> survey;
    HWND cond{}, eff{};
};

std::unique_ptr<covStateRec> g_state;
// Kept outside the state record, so the choice survives closing the dialog and covResetState. Only
// a click on a radio button changes it; showing an entry does not.
UINT g_lastRadio = IDC_CVCD_EXEC;
CCovEffDlg* g_eff = nullptr;
CCovCondDlg* g_cond = nullptr;

// Makes the record on first use and counts the caller that caused it as the first user. Code that
// must not bring the state to life tests g_state instead of calling this.
covStateRec& state() {
    if (!g_state) {
        g_state = std::make_unique<covStateRec>();
        g_state->users = 1;
    }
    return *g_state;
}

HFONT fixedFont() {
    return HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
}

// The conditions are tested in the order write, read, all, with execution as the fallback;
// covReadRate picks its counter in the same order, so label and number belong together. The two
// must be changed together.
const char* label(uint16_t cond) {
    return cond & COV_C_WRITE ? "W    " : cond & COV_C_READ ? "R    " : cond & COV_C_ALL ? "ALL  "
                                                                                     : "X    ";
}

// The efficiency rows follow the list: the open view is told.
void surveyChanged() {
    // The send is synchronous, and the view rereads the list and its size while handling it. Call
    // this after the list has been changed, not before.
    if (g_state && g_state->eff) ::SendMessageA(g_state->eff, WM_FR_COVSURVEYCHANGED, 0, 0);
}

// Column count for the list grids: the longest entry text plus one, and at least 21. The raw text
// can be measured because covRowText swaps one character and keeps the length.
int widest() {
    size_t w = 20;
    for (const covSurveyEntry& e : covSurvey())
        w = std::max(w, e.text.size());
    return int(w + 1);
}

int listRow(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return -1;
    const auto& s = covSurvey();
    // The grid's row count is set separately from the list, so a row may be asked for that no
    // longer exists; it is refused rather than read past the end.
    if (req->row < 0 || size_t(req->row) >= s.size()) return -1;
    const covSurveyEntry& e = s[size_t(req->row)];
    std::snprintf(req->text, VC_MAXCHARS + 1, "%s", covRowText(e).c_str());
    if (!e.valid) req->colours.text = 0x808080;
    return 0;
}

// The text is built anew for each request, and covResultText reads the rate from the kernel, so
// redrawing the grid is enough to bring new coverage figures onto the screen.
int resultRow(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return -1;
    const auto& s = covSurvey();
    if (req->row < 0 || size_t(req->row) >= s.size()) return -1;
    const covSurveyEntry& e = s[size_t(req->row)];
    std::snprintf(req->text, VC_MAXCHARS + 1, "%s", covResultText(e).c_str());
    if (!e.valid) req->colours.text = 0x808080;
    return 0;
}

void initGrid(HWND h, VcLineCallback cb, uint32_t style, int32_t rows, int32_t cols) {
    if (!h) return;
    VcSettings s{};
    s.lineCallback = cb;
    s.style = style;
    s.frame = 0x331;
    s.rowCount = rows;
    s.colCount = cols;
    s.font = fixedFont();
    ::SendMessageA(h, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
}

// The rows are drawn from the survey list by index, so the list must already have its new contents
// when this is called. The final redraw also covers changes that leave the row count as it was.
void setRows(HWND grid, int32_t rows, int32_t cols) {
    if (!grid) return;
    const VcRange r{0, rows};
    ::SendMessageA(grid, VCM_SETROWSKEEP, 0, reinterpret_cast<LPARAM>(&r));
    const VcRange c{0, cols};
    ::SendMessageA(grid, VCM_SETCOLS, 0, reinterpret_cast<LPARAM>(&c));
    ::SendMessageA(grid, VCM_REDRAWALL, FALSE, 0);
}

// Strips blanks only, not tabs; a string of nothing but blanks becomes empty.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return s.substr(i);
}

// Works on a local copy, so the caller's text stays as typed whatever the parser does with its
// buffer. Text longer than ADR_TEXTMAX characters is cut.
int parse(const std::string& text, uint32_t* value) {
    char buf[ADR_TEXTMAX + 1] = "";
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    return adrParseExpr(buf, value, 0);
}

} // namespace

// ---- The state ----

void covResetState() {
    cvwSetNewUnit(1);
    // With the old record gone, covStateAddUser takes its creating path, which leaves an empty
    // list and a user count of exactly 1.
    g_state.reset();
    covStateAddUser();
}

void covClose(int final) {
    cvwSetNewUnit(1);
    if (!g_state) return;
    if (final) {
        // The closing commands run the dialogs' OnOK before they return, which saves the placement
        // and clears the handle in the record. The record must therefore be dropped only after
        // both sends.
        if (g_state->eff) ::SendMessageA(g_state->eff, WM_COMMAND, IDOK, 0);
        // The previous send ran window code, so g_state is tested afresh before it is used again.
        if (g_state && g_state->cond) ::SendMessageA(g_state->cond, WM_COMMAND, IDCANCEL, 0);
        g_state.reset();
        cvwMoveHistClear();
        return;
    }
    covStateRelease();
}

void covStateAddUser() {
    // state() already counts its first user, so a new record must not be incremented as well: the
    // first call gives 1, the second 2.
    if (!g_state) state();
    else ++g_state->users;
}

void covStateRelease() {
    if (!g_state) return;
    // The count is held at 1 at the lowest: from 2 it goes to 1, and another release leaves it at
    // 1. Releasing thus never frees the list; only covResetState and a final covClose do.
    if (--g_state->users <= 0) g_state->users = 1;
}

// -1 tells a state that does not exist from one that has users, without creating it.
int covStateUsers() {
    return g_state ? g_state->users : -1;
}

// Hands out the live list, creating the state if needed. The reference dies with covResetState or
// a final covClose, and whoever edits through it must call surveyChanged afterwards.
std::vector<covSurveyEntry>& covSurvey() {
    return state().survey;
}

const std::vector<std::string>& covFuncList() {
    return state().funcs;
}

HWND covEffWindow() {
    return g_state ? g_state->eff : HWND();
}

HWND covCondWindow() {
    return g_state ? g_state->cond : HWND();
}

int covNotifyViews(int, UINT msg, WPARAM wp, LPARAM lp) {
    if (!g_state) return 0;
    // A stop of the target reaches the dialogs as WM_FR_COVSTOPPED, which the efficiency view
    // answers by redrawing its rates; other messages pass through unchanged.
    const UINT m = msg == WM_FR_AFTERSTOP ? UINT(WM_FR_COVSTOPPED) : msg;
    if (HWND e = g_state->eff) ::SendMessageA(e, m, wp, lp);
    if (g_state)
        if (HWND c = g_state->cond) ::SendMessageA(c, m, wp, lp);
    return 0;
}

// ---- Functions and entries ----

std::string covFuncText(uint32_t n) {
    // Builds the text for function number n in the current program, such as "prog$main.c#main". An
    // empty result means failure, and covFuncListRebuild takes it as the end of the functions.
    const uint32_t prog = kifCurProg();
    std::vector<char> file(SYM_NAME_MAX + 1), func(SYM_NAME_MAX + 1);
    if (SymGetFuncname(prog, n, file.data(), func.data()) & 0xFFFF || !func[0]) return {};
    std::string f = file.data(), name = func.data();
    // A file name of "-" marks a global function, so its source file has to be found by way of the
    // code: name to body address, address to source line and file.
    if (f == "-") {
        uint32_t body = 0;
        uint16_t line = 0;
        std::vector<char> where(SYM_NAME_MAX + 1), fn(SYM_NAME_MAX + 1);
        if (SymGetFBody(prog, "-", name.c_str(), &body) & 0xFFFF) return {};
        if (SymGetLine(prog, body, where.data(), fn.data(), &line) & 0xFFFF) return {};
        f = where.data();
        // Done after the lookup, which needs the name as the symbols hold it. "_main" becomes
        // "main", while a lone "_" stays so that the name does not end up empty.
        if (name.size() > 1 && name[0] == '_') name.erase(0, 1);
    }
    char pname[SYM_NAME_MAX + 1] = "";
    if (FioPno2Pname(prog, pname)) return {};
    return std::string(pname) + "$" + f + "#" + name;
}

void covFuncListRebuild() {
    auto& funcs = state().funcs;
    // Numbering starts at 1 and the first number without a text ends the list, so a gap would hide
    // what follows. Strings taken by reference from the old list are invalid from here on.
    funcs.clear();
    for (uint32_t n = 1; n <= COV_FUNCS_MAX; ++n) {
        std::string t = covFuncText(n);
        if (t.empty()) break;
        funcs.push_back(std::move(t));
    }
}

// program$file#function: the function as a global one, else in its file.
uint32_t covFuncRange(const std::string& text, uint32_t* start, uint32_t* end) {
    // For "prog$main.c#calc" the head is "prog$main.c", the function "calc" and the file "main.c".
    // Without a "$" the whole head counts as the file; without a "#" the text names no function
    // and is refused.
    const size_t hash = text.find('#');
    if (hash == std::string::npos) return 0xA001;
    const std::string head = text.substr(0, hash), func = text.substr(hash + 1);
    const size_t dollar = head.find('$');
    const std::string file = dollar == std::string::npos ? head : head.substr(dollar + 1);
    uint32_t s = 0, size = 0;
    uint32_t rc = SymGetFuncinfo(0, "-", func.c_str(), &s, &size);
    if (rc) rc = SymGetFuncinfo(0, file.c_str(), func.c_str(), &s, &size);
    // The outputs are written only past this point, so a failed lookup leaves the caller's values
    // alone. The end is inclusive: start 0x100 with size 0x20 gives 0x11F, and size 0 gives an end
    // equal to the start.
    if (rc) return rc;
    *start = s;
    *end = s + (size ? size - 1 : 0);
    return 0;
}

// Brings the stored addresses and the valid marks in line with the symbols as they are now.
// Entries that fail are kept and shown grey, so a later call can make them valid again.
void covSurveyRevalidate() {
    for (covSurveyEntry& e : covSurvey()) {
        uint32_t v = 0;
        // A text that parses as a whole is a single expression, typically a function. Its range is
        // looked up again because a download may have moved it; if no range is found, the stored
        // addresses stay.
        if (parse(e.text, &v) != ADR_BAD) {
            uint32_t s = e.start, en = e.end;
            if (covFuncRange(e.text, &s, &en) == 0) {
                e.start = s;
                e.end = en;
            }
            e.valid = 1;
        } else if (e.flags & COV_F_FUNC) {
            e.valid = 0;
        } else {
            const size_t comma = e.text.find(',');
            uint32_t s = 0, en = 0;
            // A range text such as "100 , 1FF" is split at its first comma and both halves are
            // trimmed and parsed. The order test comes last, since s and en mean something only
            // once both halves have parsed.
            const bool ok = comma != std::string::npos &&
                            parse(trimmed(e.text.substr(0, comma)), &s) != ADR_BAD &&
                            parse(trimmed(e.text.substr(comma + 1)), &en) != ADR_BAD && en >= s;
            e.valid = ok ? 1 : 0;
            if (ok) {
                e.start = s;
                e.end = en;
            }
        }
    }
}

std::string covRowText(const covSurveyEntry& e) {
    std::string t = e.text;
    // Only ranges are changed for display: "100 , 1FF" is shown as "100 - 1FF". The stored text
    // keeps its comma, because revalidating and editing split at it.
    if (!(e.flags & COV_F_FUNC))
        if (const size_t c = t.find(','); c != std::string::npos) t[c] = '-';
    return t;
}

std::string covResultText(const covSurveyEntry& e) {
    double rate = 0;
    // An invalid entry is not asked for and shows 0.0; so does a failed read, because covReadRate
    // zeroes the rate first.
    if (e.valid) covReadRate(e.start, e.end, uint16_t(e.flags & 0xF), &rate);
    char r[16];
    std::snprintf(r, sizeof r, "%5.1f", rate);
    // Four characters of label and five of number, for example "W    50.0", which fit the results
    // grid's ten columns.
    return std::string(label(uint16_t(e.flags & 0xF)), 4) + r;
}

uint32_t covReadRate(uint32_t start, uint32_t end, uint16_t cond, double* rate) {
    *rate = 0;
    ExCovReq r{};
    r.saddr = start;
    r.eaddr = end;
    if (const uint32_t rc = CovRead(2, 0, &r)) return rc;
    const uint32_t count = cond & COV_C_WRITE ? r.write_cnt
                           : cond & COV_C_READ ? r.read_cnt
                           : cond & COV_C_ALL  ? r.used_cnt
                                               : r.exe_cnt;
    // An empty range would divide by zero; its rate stays 0 and counts as success.
    if (r.size == 0) return 0;
    double v = double(count) * 100.0 / double(r.size);
    // Keeps rounding to one decimal from showing a false 0.0 or 100.0. One byte of 5000 is 0.02
    // and becomes 0.1; 4999 of 5000 is 99.98 and becomes 99.9. Exactly nothing and exactly
    // everything are left as they are.
    if (v > 0 && v < 0.1) v = 0.1;
    if (v > 99.9 && v < 100) v = 99.9;
    *rate = v;
    return 0;
}

namespace {

// A negative or too large position appends, which is how an insertion without a selected row ends
// up last. The efficiency view is told once the entry is in place.
void insertAt(covSurveyEntry e, int before) {
    auto& s = covSurvey();
    if (before < 0 || size_t(before) > s.size()) s.push_back(std::move(e));
    else s.insert(s.begin() + before, std::move(e));
    surveyChanged();
}

} // namespace

int covSurveyInsertFunc(const std::string& typed, int listIndex, uint16_t cond, int before) {
    if (covSurvey().size() >= COV_SURVEY_MAX) return -1;
    const auto& funcs = covFuncList();
    std::string text;
    // A valid list index wins over the typed text. Typed text must match a whole list entry,
    // ignoring case, and the list's spelling is what gets stored.
    if (listIndex >= 0 && size_t(listIndex) < funcs.size()) text = funcs[size_t(listIndex)];
    else
        for (const std::string& f : funcs)
            if (strcasecmp(f.c_str(), typed.c_str()) == 0) {
                text = f;
                break;
            }
    if (text.empty()) return E_FUNCNAME;
    uint32_t s = 0, e = 0;
    // Both ends must fit in 16 bits. The entry is built only after this test, so a refusal leaves
    // the list untouched.
    if (covFuncRange(text, &s, &e) != 0 || s > 0xFFFF || e > 0xFFFF) return -1;
    insertAt(covSurveyEntry{uint16_t(COV_F_FUNC | COV_F_ROWS1 | cond), s, e, text, 1}, before);
    return 0;
}

int covSurveyInsertRange(const std::string& from, const std::string& to, uint16_t cond,
                         int before) {
    if (covSurvey().size() >= COV_SURVEY_MAX) return -1;
    uint32_t s = 0, e = 0;
    // An empty field gives the general address error, a filled one that does not parse the code
    // for its own field.
    if (parse(from, &s) < 0) return from.empty() ? E_ADDRESS : E_START;
    if (parse(to, &e) < 0) return to.empty() ? E_ADDRESS : E_END;
    if (s > 0xFFFF || e > 0xFFFF || e < s) return E_ORDER;
    // The text is stored as typed, not as numbers, so covSurveyRevalidate can work out symbols
    // again after a download. The " , " between the halves is what OnShowEntry takes apart.
    insertAt(covSurveyEntry{uint16_t(COV_F_ROWS1 | cond), s, e, from + " , " + to, 1}, before);
    return 0;
}

// ---- Efficiency View ----

BEGIN_MESSAGE_MAP(CCovEffDlg, CModelessDlgBase)
ON_MESSAGE(WM_FR_COVSURVEYCHANGED, OnSurveyChanged)
ON_MESSAGE(WM_FR_COVSTOPPED, OnResultsNote)
ON_MESSAGE(WM_FR_COVCLEARED, OnResultsNote)
ON_MESSAGE(WM_FR_COVUPDATE, OnResultsNote)
ON_MESSAGE(VCN_VSCROLLED, OnScrolled)
ON_MESSAGE(1076, OnMainGrid)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_CVEF_CONDITION, OnCondition)
END_MESSAGE_MAP()

CCovEffDlg::CCovEffDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = CVEF_HELP_CONTEXT;
    m_dlgNumber = CVEF_DLG_NUMBER;
}

BOOL CCovEffDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    // The marks and addresses must be current before the grids get their rows, since the row
    // callbacks use both.
    covSurveyRevalidate();
    const auto rows = int32_t(covSurvey().size());
    initGrid(::GetDlgItem(m_hWnd, IDC_CVEF_LIST), listRow, VCS_LIST, rows, widest());
    initGrid(::GetDlgItem(m_hWnd, IDC_CVEF_RESULTS), resultRow, VCS_LIST, rows, 10);
    Layout();
    return TRUE;
}

void CCovEffDlg::OnOK() {
    // The handle is cleared first so that no notification is sent to a window on its way out; the
    // placement is saved while the window still exists.
    if (g_state) g_state->eff = HWND();
    guiSaveDlgPlacement(m_hWnd, CVEF_DLG_NUMBER);
    DestroyWindow();
}

void CCovEffDlg::PostNcDestroy() {
    if (g_state && g_state->eff == m_hWnd) g_state->eff = HWND();
    // Without this covEffOpen would take the closed dialog for an open one instead of making a new
    // one.
    g_eff = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void CCovEffDlg::Layout() {
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    const HWND list = ::GetDlgItem(m_hWnd, IDC_CVEF_LIST), res = ::GetDlgItem(m_hWnd, IDC_CVEF_RESULTS);
    // A size message can arrive before the controls exist; there is nothing to place then.
    if (!list || !res) return;
    const int m = 10, capH = 16, btnH = 22;
    // The results column has a fixed width and sits at the right edge, the list takes the rest.
    // With a client width of 400 and a column of 100, the column starts at 290 and the list runs
    // from 10 to 285, leaving a gap of 5.
    const int resW = guiCharsWidth(res, fixedFont(), 10) + ::GetSystemMetrics(SM_CXVSCROLL);
    // The bottom is never above the top, so a very small window gives grids of height 0 rather
    // than a negative one.
    const int top = m + capH, bottom = std::max<int>(r.bottom - m - btnH - 6, top);
    const int resX = std::max<int>(r.right - m - resW, m);
    ::MoveWindow(::GetDlgItem(m_hWnd, IDC_CVEF_LISTCAP), m, m, 120, capH, TRUE);
    ::MoveWindow(::GetDlgItem(m_hWnd, IDC_CVEF_RESCAP), resX, m, resW, capH, TRUE);
    ::MoveWindow(list, m, top, std::max(resX - 2 * m + m / 2, 0), bottom - top, TRUE);
    ::MoveWindow(res, resX, top, resW, bottom - top, TRUE);
    int x = m;
    for (int id : {IDOK, IDC_CVEF_CONDITION, 9}) {
        ::MoveWindow(::GetDlgItem(m_hWnd, id), x, bottom + 6, 80, btnH, TRUE);
        x += 86;
    }
}

void CCovEffDlg::OnSize(UINT, int, int) {
    Layout();
}

LRESULT CCovEffDlg::OnSurveyChanged(WPARAM, LPARAM) {
    // Both grids get the same number of rows: row n on the left and row n on the right show the
    // same entry.
    const auto rows = int32_t(covSurvey().size());
    setRows(::GetDlgItem(m_hWnd, IDC_CVEF_LIST), rows, widest());
    setRows(::GetDlgItem(m_hWnd, IDC_CVEF_RESULTS), rows, 10);
    return 0;
}

LRESULT CCovEffDlg::OnResultsNote(WPARAM, LPARAM) {
    ::SendMessageA(::GetDlgItem(m_hWnd, IDC_CVEF_RESULTS), VCM_REDRAWALL, FALSE, 0);
    return 0;
}

LRESULT CCovEffDlg::OnScrolled(WPARAM wp, LPARAM lp) {
    const auto* req = reinterpret_cast<const VcScrollReq*>(lp);
    if (!req) return 0;
    const HWND list = ::GetDlgItem(m_hWnd, IDC_CVEF_LIST), res = ::GetDlgItem(m_hWnd, IDC_CVEF_RESULTS);
    // Passes the scroll request on to the grid that did not send it, which keeps each rate beside
    // its entry.
    const HWND other = req->grid == list ? res : list;
    ::SendMessageA(other, VCM_VSCROLLTO, 0, lp);
    if (wp) ::InvalidateRect(other, nullptr, FALSE);
    return 0;
}

LRESULT CCovEffDlg::OnMainGrid(WPARAM, LPARAM lp) {
    // Answers through the pointer in lp, not through the return value.
    if (lp) *reinterpret_cast<HWND*>(lp) = ::GetDlgItem(m_hWnd, IDC_CVEF_RESULTS);
    return 0;
}

void CCovEffDlg::OnCondition() {
    // Owned by the main window and not by this view, so closing the view does not take the
    // condition dialog with it.
    covCondOpen(appMainWnd());
}

HWND covEffOpen(HWND owner) {
    // There is at most one view: an open one is restored and brought to the front where it is.
    if (g_eff && g_eff->m_hWnd) {
        ::ShowWindow(g_eff->m_hWnd, SW_SHOWNORMAL);
        ::SetWindowPos(g_eff->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return g_eff->m_hWnd;
    }
    auto* d = new CCovEffDlg;
    g_eff = d;
    if (!d->Create(UINT(CCovEffDlg::IDD), owner ? CWnd::FromHandle(owner) : nullptr)) {
        delete d;
        g_eff = nullptr;
        return HWND();
    }
    guiRestoreDlgPos(d->m_hWnd, CVEF_DLG_NUMBER);
    ::ShowWindow(d->m_hWnd, SW_SHOW);
    ::SetWindowPos(d->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Recorded only after creation has succeeded, so survey notifications reach no half-made
    // window.
    state().eff = d->m_hWnd;
    return d->m_hWnd;
}

// ---- Condition Setting ----

BEGIN_MESSAGE_MAP(CCovCondDlg, CModelessDlgBase)
ON_MESSAGE(1077, OnShowEntry)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnAfterDownload)
ON_MESSAGE(VCN_CURROW, OnRowChanged)
ON_EN_CHANGE(IDC_CVCD_FROM, OnRangeChange)
ON_EN_CHANGE(IDC_CVCD_TO, OnRangeChange)
ON_EN_SETFOCUS(IDC_CVCD_FROM, OnRangeChange)
ON_EN_SETFOCUS(IDC_CVCD_TO, OnRangeChange)
ON_CBN_EDITCHANGE(IDC_CVCD_FUNC, OnFuncChange)
ON_CBN_SETFOCUS(IDC_CVCD_FUNC, OnFuncChange)
ON_CBN_SELCHANGE(IDC_CVCD_FUNC, OnFuncSelChange)
ON_BN_CLICKED(IDC_CVCD_INSERT, OnInsert)
ON_BN_CLICKED(IDC_CVCD_DELETE, OnDelete)
ON_BN_CLICKED(IDC_CVCD_CLEAR, OnClear)
ON_BN_CLICKED(IDC_CVCD_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_CVCD_VIEW, OnView)
ON_COMMAND_RANGE(IDC_CVCD_EXEC, IDC_CVCD_ALL, OnRadio)
END_MESSAGE_MAP()

CCovCondDlg::CCovCondDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = CVCD_HELP_CONTEXT;
    m_dlgNumber = CVCD_DLG_NUMBER;
}

BOOL CCovCondDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    // The list as it was on opening, for OnRestore. Edits go straight into the shared list, so
    // this copy is the only way back.
    m_backup = covSurvey();
    surveyChanged();
    initGrid(::GetDlgItem(m_hWnd, IDC_CVCD_LIST), listRow, VCS_SELECT,
             int32_t(covSurvey().size()), widest());
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_CVCD_FUNC);
    // OnInsert uses the combo's selection as an index into covFuncList, so the items must stand in
    // the same order as that list.
    for (const std::string& f : covFuncList())
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    ::SendMessageA(combo, CB_LIMITTEXT, COV_FUNC_TEXT_MAX, 0);
    for (int id : {IDC_CVCD_FROM, IDC_CVCD_TO})
        ::SendMessageA(::GetDlgItem(m_hWnd, id), EM_LIMITTEXT, COV_RANGE_TEXT_MAX, 0);
    setInsert(false);
    const bool any = !covSurvey().empty();
    ctlEnable(m_hWnd, IDC_CVCD_CLEAR, any);
    ctlEnable(m_hWnd, IDC_CVCD_DELETE, any);
    ::CheckRadioButton(m_hWnd, IDC_CVCD_EXEC, IDC_CVCD_ALL, int(g_lastRadio));
    return TRUE;
}

void CCovCondDlg::OnOK() {
    // Nothing needs to be committed here, as each edit has already changed the list. Cancel takes
    // the same path and therefore keeps the edits too.
    if (g_state) g_state->cond = HWND();
    guiSaveDlgPlacement(m_hWnd, CVCD_DLG_NUMBER);
    DestroyWindow();
}

void CCovCondDlg::OnCancel() {
    OnOK();
}

void CCovCondDlg::PostNcDestroy() {
    if (g_state && g_state->cond == m_hWnd) g_state->cond = HWND();
    g_cond = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

int CCovCondDlg::SelectedRow() const {
    const auto row = int32_t(::SendMessageA(::GetDlgItem(m_hWnd, IDC_CVCD_LIST), VCM_GETCURROW, 0, 0));
    // The grid's row is trusted only if the list has it. The -1 for no row makes an insertion
    // append and a deletion do nothing.
    return row >= 0 && size_t(row) < covSurvey().size() ? row : -1;
}

uint16_t CCovCondDlg::checkedCondition() const {
    if (::IsDlgButtonChecked(m_hWnd, IDC_CVCD_WRITE)) return COV_C_WRITE;
    if (::IsDlgButtonChecked(m_hWnd, IDC_CVCD_READ)) return COV_C_READ;
    if (::IsDlgButtonChecked(m_hWnd, IDC_CVCD_ALL)) return COV_C_ALL;
    return COV_C_EXEC;
}

// Insert as the default button while enabled, never with 16 entries.
void CCovCondDlg::setInsert(bool on) {
    on = on && covSurvey().size() < COV_SURVEY_MAX;
    ctlEnable(m_hWnd, IDC_CVCD_INSERT, on);
    ::SendMessageA(m_hWnd, DM_SETDEFID, on ? IDC_CVCD_INSERT : IDOK, 0);
}

void CCovCondDlg::refreshList(int select) {
    const HWND grid = ::GetDlgItem(m_hWnd, IDC_CVCD_LIST);
    // The rows are set before the selection, so that the row to select exists. A negative select
    // leaves the grid's current row alone.
    setRows(grid, int32_t(covSurvey().size()), widest());
    if (select >= 0) ::SendMessageA(grid, VCM_SETCURROW, 2, select);
    const bool any = !covSurvey().empty();
    ctlEnable(m_hWnd, IDC_CVCD_CLEAR, any);
    ctlEnable(m_hWnd, IDC_CVCD_DELETE, any);
}

void CCovCondDlg::OnRangeChange() {
    // m_lastEdited tells OnInsert which input to read: 0 the function, 1 the range, 2 neither.
    // This handler also runs when a field gets the focus, so entering a field is enough to switch.
    m_lastEdited = 1;
    // Only the first character matters, to tell an empty field from a filled one, so cutting the
    // text to the buffer is harmless.
    char a[8] = "", b[8] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_CVCD_FROM, a, sizeof a);
    ::GetDlgItemTextA(m_hWnd, IDC_CVCD_TO, b, sizeof b);
    setInsert(a[0] && b[0]);
}

void CCovCondDlg::OnFuncChange() {
    m_lastEdited = 0;
    char t[8] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_CVCD_FUNC, t, sizeof t);
    setInsert(t[0] != 0);
}

void CCovCondDlg::OnFuncSelChange() {
    m_lastEdited = 0;
    // The combo's edit text is not yet updated when this notification arrives, so the selection is
    // tested instead of the text.
    setInsert(::SendMessageA(::GetDlgItem(m_hWnd, IDC_CVCD_FUNC), CB_GETCURSEL, 0, 0) != CB_ERR);
}

void CCovCondDlg::OnInsert() {
    const int before = SelectedRow();
    const uint16_t cond = checkedCondition();
    // Stays -1 when neither input was used last, which ends in the beep below without a message.
    int rc = -1;
    int focus = IDC_CVCD_FROM;
    if (m_lastEdited == 0) {
        std::vector<char> text(COV_FUNC_TEXT_MAX + 1);
        ::GetDlgItemTextA(m_hWnd, IDC_CVCD_FUNC, text.data(), int(text.size()));
        const auto sel = int(::SendMessageA(::GetDlgItem(m_hWnd, IDC_CVCD_FUNC), CB_GETCURSEL, 0, 0));
        rc = covSurveyInsertFunc(text.data(), sel, cond, before);
        focus = IDC_CVCD_FUNC;
    } else if (m_lastEdited == 1) {
        char from[COV_RANGE_TEXT_MAX + 1] = "", to[COV_RANGE_TEXT_MAX + 1] = "";
        ::GetDlgItemTextA(m_hWnd, IDC_CVCD_FROM, from, sizeof from);
        ::GetDlgItemTextA(m_hWnd, IDC_CVCD_TO, to, sizeof to);
        rc = covSurveyInsertRange(from, to, cond, before);
        focus = rc == E_END ? IDC_CVCD_TO : IDC_CVCD_FROM;
    }
    if (rc) {
        ::MessageBeep(0);
        if (rc > 0) msgError(m_hWnd, rc, 0);
        if (HWND f = ::GetDlgItem(m_hWnd, focus)) ::SetFocus(f);
        return;
    }
    // The new entry took the place of the row selected before, or the last place when none was
    // selected; that row is selected now.
    refreshList(before < 0 ? int(covSurvey().size()) - 1 : before);
    ::CheckRadioButton(m_hWnd, IDC_CVCD_EXEC, IDC_CVCD_ALL, int(g_lastRadio));
    if (HWND f = ::GetDlgItem(m_hWnd, IDC_CVCD_FROM)) ::SetFocus(f);
    // Must follow SetFocus: the focus notification runs OnRangeChange, which would set this back
    // to 1.
    m_lastEdited = 2;
    setInsert(covSurvey().size() < COV_SURVEY_MAX && false);
}

void CCovCondDlg::OnDelete() {
    const int row = SelectedRow();
    auto& s = covSurvey();
    if (row < 0) return;
    s.erase(s.begin() + row);
    surveyChanged();
    if (s.empty()) {
        refreshList(-1);
        if (HWND f = ::GetDlgItem(m_hWnd, IDC_CVCD_FROM)) ::SetFocus(f);
        return;
    }
    // Selects the entry that moved up, or the new last one. Deleting index 2 of three entries
    // leaves two and gives 1; deleting index 0 gives 0.
    int32_t next = std::min<int32_t>(row, int32_t(s.size()) - 1);
    refreshList(next);
    ::SendMessageA(m_hWnd, 1077, 0, reinterpret_cast<LPARAM>(&next));
}

void CCovCondDlg::OnClear() {
    auto& s = covSurvey();
    while (!s.empty())
        s.erase(s.begin());
    surveyChanged();
    refreshList(-1);
    if (HWND f = ::GetDlgItem(m_hWnd, IDC_CVCD_FROM)) ::SetFocus(f);
    ::SendMessageA(m_hWnd, DM_SETDEFID, IDOK, 0);
}

void CCovCondDlg::OnRestore() {
    covSurvey() = m_backup;
    // A download since the dialog opened may have moved addresses, so the copy's stored ranges and
    // marks are worked out again.
    covSurveyRevalidate();
    surveyChanged();
    refreshList(-1);
    if (HWND f = ::GetDlgItem(m_hWnd, IDC_CVCD_FROM)) ::SetFocus(f);
}

void CCovCondDlg::OnView() {
    covEffOpen(appMainWnd());
}

void CCovCondDlg::OnRadio(UINT id) {
    // Remembers clicks only. The radio buttons set by OnShowEntry send no click, so after an
    // insertion the user's own choice can be put back.
    g_lastRadio = id;
    ::CheckRadioButton(m_hWnd, IDC_CVCD_EXEC, IDC_CVCD_ALL, int(id));
}

LRESULT CCovCondDlg::OnRowChanged(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    // Row changes of other grids are ignored.
    if (!note || note->grid != ::GetDlgItem(m_hWnd, IDC_CVCD_LIST)) return 0;
    int32_t row = note->row;
    return OnShowEntry(0, reinterpret_cast<LPARAM>(&row));
}

// The entry's condition and text into the inputs; a range split at its first ",".
LRESULT CCovCondDlg::OnShowEntry(WPARAM, LPARAM lp) {
    if (!lp) return 0;
    const int32_t i = *reinterpret_cast<const int32_t*>(lp);
    const auto& s = covSurvey();
    if (i < 0 || size_t(i) >= s.size()) return 0;
    const covSurveyEntry& e = s[size_t(i)];
    const uint16_t c = uint16_t(e.flags & 0xF);
    ::CheckRadioButton(m_hWnd, IDC_CVCD_EXEC, IDC_CVCD_ALL,
                       c & COV_C_WRITE ? IDC_CVCD_WRITE
                       : c & COV_C_READ ? IDC_CVCD_READ
                       : c & COV_C_ALL  ? IDC_CVCD_ALL
                                        : IDC_CVCD_EXEC);
    if (e.flags & COV_F_FUNC) {
        ::SetDlgItemTextA(m_hWnd, IDC_CVCD_FUNC, e.text.c_str());
    } else {
        const size_t comma = e.text.find(',');
        std::string from = e.text.substr(0, comma), to;
        // Removes one blank on each side of the comma, undoing the " , " put in by
        // covSurveyInsertRange: "100 , 1FF" gives "100" and "1FF". Without a comma the whole text
        // goes into the first field.
        if (!from.empty() && from.back() == ' ') from.pop_back();
        if (comma != std::string::npos) {
            to = e.text.substr(comma + 1);
            if (!to.empty() && to[0] == ' ') to.erase(0, 1);
        }
        ::SetDlgItemTextA(m_hWnd, IDC_CVCD_FROM, from.c_str());
        ::SetDlgItemTextA(m_hWnd, IDC_CVCD_TO, to.c_str());
        setInsert(!from.empty() && !to.empty());
    }
    return 0;
}

LRESULT CCovCondDlg::OnAfterDownload(WPARAM, LPARAM) {
    // New code means new symbols: the entries are checked first, then the efficiency view is told,
    // and the function list is rebuilt before the emptied combo is filled from it.
    covSurveyRevalidate();
    if (covSurvey().size() < 2) setInsert(false);
    else ::SendMessageA(::GetDlgItem(m_hWnd, IDC_CVCD_LIST), VCM_SETCURROW, 2, 0);
    surveyChanged();
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_CVCD_FUNC);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    covFuncListRebuild();
    for (const std::string& f : covFuncList())
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    ::SendMessageA(::GetDlgItem(m_hWnd, IDC_CVCD_LIST), VCM_REDRAWALL, FALSE, 0);
    return 0;
}

HWND covCondOpen(HWND owner) {
    if (g_cond && g_cond->m_hWnd) {
        ::ShowWindow(g_cond->m_hWnd, SW_SHOWNORMAL);
        ::SetWindowPos(g_cond->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return g_cond->m_hWnd;
    }
    const HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // Both steps must come before Create, because OnInitDialog fills the combo from the function
    // list, copies the survey for Restore and tells the efficiency view. The wait cursor covers
    // the walk through the symbols.
    covFuncListRebuild();
    covSurveyRevalidate();
    auto* d = new CCovCondDlg;
    g_cond = d;
    const BOOL made = d->Create(UINT(CCovCondDlg::IDD), owner ? CWnd::FromHandle(owner) : nullptr);
    ::SetCursor(old);
    if (!made) {
        delete d;
        g_cond = nullptr;
        return HWND();
    }
    guiRestoreDlgPos(d->m_hWnd, CVCD_DLG_NUMBER);
    ::ShowWindow(d->m_hWnd, SW_SHOW);
    ::SetWindowPos(d->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    state().cond = d->m_hWnd;
    return d->m_hWnd;
}
