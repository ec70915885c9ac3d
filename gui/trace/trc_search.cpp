// The Trace Search dialog and the trace search.
#include "trc_search.h"

#include "trc_datamgr.h"
#include "trc_reader.h"
#include "trc_window.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "util/values.h"

#include <bnk_rules.h>
#include <evdlg_modeless.h>
#include <evt_cond.h>
#include <extopt.h>

#include <mvxerr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// 4100 "Illegal condition", 32771 "Illegal address".
constexpr int kIllegalCond = kMapBadArg, kIllegalAddr = kAdrIllegal;
constexpr int kFindNotFound = TRSR_E_NOT_FOUND;
const char* const kWhat = "search frame";

// Set by trcSearchOpen and cleared when the window is gone. The object can exist without a window,
// so users test m_hWnd as well as the pointer.
CTraceSearchDlg* g_dlg = nullptr;
// True while trcSearchRun is in its find. OnMdiChildActivate and OnTraceOffMsg test it so that
// they do not enable the buttons in the middle of a search.
bool g_running = false;

// The text is returned by value. Callers hand c_str() of the temporary straight to a call, where
// it lives until the full expression ends; keeping that pointer longer would leave it dangling.
std::string resText(UINT id) {
    char t[128] = "";
    resLoadString(id, t, sizeof t);
    return t;
}

std::string trimmed(const char* s) {
    std::string t = s ? s : "";
    const size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = t.find_last_not_of(" \t");
    return t.substr(a, b - a + 1);
}

std::string itemText(HWND dlg, int id) {
    // Larger than the longest edit limit set in OnInitDialog (2049 characters), so a field's text
    // is not cut.
    char t[2100] = "";
    ::GetDlgItemTextA(dlg, id, t, sizeof t);
    return t;
}

// A missing control counts as disabled. Validate relies on this: a disabled field is read as empty
// or skipped, whatever text it still shows.
bool enabled(HWND dlg, int id) {
    const HWND h = ::GetDlgItem(dlg, id);
    return h && ::IsWindowEnabled(h);
}

void enable(HWND dlg, int id, bool on) {
    if (const HWND h = ::GetDlgItem(dlg, id)) ::EnableWindow(h, on ? TRUE : FALSE);
}

void show(HWND dlg, int id, bool on) {
    if (const HWND h = ::GetDlgItem(dlg, id)) ::ShowWindow(h, on ? SW_SHOW : SW_HIDE);
}

// Status names (1620-1624) and short forms (1640-1644) by code.
const uint16_t kStatusCodes[5] = {TRC_ST_ALL, TRC_ST_FETCH, TRC_ST_RW, TRC_ST_READ, TRC_ST_WRITE};
// The order is that of the strings 1660-1662 and 1670-1672 and of the items in the size list: 0
// byte, 1 none, 2 bit. All of them must change together.
const uint16_t kSizeCodes[3] = {TRC_SZ_BYTE, TRC_SZ_NONE, TRC_SZ_BIT};

// Turns a stored code into the index of the status list, where 12 gives 3, the string 1623. Codes
// without a case, 2, 4 and 14 among them, give 0, which is why Fill asks isFetchStatus separately
// about the size list.
int statusIndexOf(uint16_t code) {
    switch (code) {
    case 3:
        return 1;
    case 5:
    case 11:
        return 2;
    case 6:
    case 12:
        return 3;
    case 7:
    case 13:
        return 4;
    default:
        return 0;
    }
}

bool isFetchStatus(uint16_t code) {
    return code == 2 || code == 3 || code == 4 || code == 14;
}

// A typed status; -1 when it names none.
int statusFromText(const std::string& t) {
    // The index ties the name, the short form and the code together: a match with 1622 or 1642
    // gives kStatusCodes[2]. Case does not matter.
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(t.c_str(), resText(1620 + i).c_str()) == 0 ||
            strcasecmp(t.c_str(), resText(1640 + i).c_str()) == 0)
            return kStatusCodes[i];
    return -1;
}

// A typed size (name or short form); -1 when it names none.
int sizeFromText(const std::string& t) {
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(t.c_str(), resText(1660 + i).c_str()) == 0 ||
            strcasecmp(t.c_str(), resText(1670 + i).c_str()) == 0)
            return kSizeCodes[i];
    return -1;
}

// The combo's chosen item as a code of CODES, else its typed text.
int comboChoice(HWND combo, const uint16_t* codes, int n, std::string* typed) {
    // The list can keep its selection after the user has typed over the text, so the chosen item
    // counts only if its string equals the text in the field. Otherwise -1 tells the caller to
    // interpret the typed text, which is handed back in both cases.
    const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char t[64] = "";
    ::GetWindowTextA(combo, t, sizeof t);
    *typed = trimmed(t);
    if (sel >= 0) {
        char item[64] = "";
        ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(item));
        if (*typed == item) {
            const LRESULT data = ::SendMessageA(combo, CB_GETITEMDATA, WPARAM(sel), 0);
            for (int i = 0; i < n; ++i)
                if (data == codes[i]) return codes[i];
        }
    }
    return -1;
}

// A mask text: hexadecimal, "0x" allowed; false for anything else.
bool parseMask(const std::string& text, uint32_t* value) {
    std::string t;
    // Blanks are dropped anywhere, so "FF 00" is read as FF00.
    for (char ch : text)
        if (ch != ' ' && ch != '\t') t += ch;
    size_t i = 0;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) i = 2;
    if (i == t.size() && i == 0) return false;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        // The cast matters: isxdigit is undefined for negative char values, which characters above
        // 127 can be.
        if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
        v = v * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(t[i]))
                                  ? t[i] - '0'
                                  : std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 10);
        // Tested after each digit. Before a digit v is at most 0xFFFFFFFF, so the 64-bit product
        // cannot overflow however long the text is, and leading zeros do no harm.
        if (v > 0xFFFFFFFFull) return false;
    }
    *value = uint32_t(v);
    return true;
}

bool inAddressRange(uint32_t a) {
    return a <= bnkGetMaxAddr() && bnkIsLinearAddr(a);
}

// The text's bit number (".0" to ".7"), cut off; -1 without one.
int splitBit(std::string* text) {
    std::string t = *text;
    // evtCondSplitBit shortens the text in place, so it gets a writable, zero-terminated copy. The
    // caller's text changes only when a bit number was found.
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    const int bit = evtCondSplitBit(buf.data());
    if (bit >= 0) *text = buf.data();
    return bit;
}

// The frame kind's keyword texts (1600-1604) and their letters.
uint8_t keywordKind(const std::string& t) {
    // The kind returned is the string's index plus one, so the strings 1600-1604 must stay in the
    // order of the TRC_FK_ codes.
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(t.c_str(), resText(1600 + i).c_str()) == 0) return uint8_t(i + 1);
    // Single letters are tried after the full keywords. No letter leads to TRC_FK_BOTTOM.
    if (t.size() == 1) {
        switch (std::tolower(static_cast<unsigned char>(t[0]))) {
        case 's':
            return TRC_FK_FIRST;
        case 't':
            return TRC_FK_TRIGGER;
        case 'l':
            return TRC_FK_LAST;
        case 'o':
            return TRC_FK_TOP;
        default:
            break;
        }
    }
    return TRC_FK_NONE;
}

// True for an empty text as well. trcSearchFrameKind therefore calls an empty frame field a
// number, and trcSearchResolveEnd turns it into the first or last frame.
bool digitsOnly(const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// The frame of kernel origin ORIGIN of the newest block; false without one.
bool blockFrame(uint16_t origin, uint32_t* frame) {
    uint32_t f = 0;
    // The first seek is made for the position it leaves behind; its frame is overwritten by the
    // second seek. The caller's frame is written after both have succeeded, so on false the caller
    // can still put in its own default.
    if (dbTrcDllSeekOrigin(1, 5, &f) != 0) return false;
    if (dbTrcDllSeekOrigin(1, origin, &f) != 0) return false;
    *frame = f;
    return true;
}

// A handle that is no trace view, null included, falls back to the view of the trace window.
// Callers can therefore pass HWND() for the current one, and a handle stored earlier may have gone
// out of use. Null comes back when there is no trace window either.
CTrView* paneView(HWND pane) {
    if (auto* v = dynamic_cast<CTrView*>(CWnd::FromHandlePermanent(pane))) return v;
    if (const HWND w = trcGetWindow())
        if (auto* f = dynamic_cast<CTrWnd*>(CWnd::FromHandlePermanent(w))) return f->View();
    return nullptr;
}

HWND paneOf(HWND pane) {
    CTrView* v = paneView(pane);
    return v ? v->m_hWnd : HWND();
}

uint16_t modeWord(HWND pane) {
    // Preset, so that a word is there even if the pane supplies none.
    uint16_t w = TRC_MODE_CACHE;
    trcGetModeWord(pane, &w);
    return w;
}

void reportNotFound(HWND owner) {
    ::MessageBeep(0);
    msgReportEx(owner, kFindNotFound, kWhat, nullptr, 0);
}

} // namespace

// ---- Range ----

uint8_t trcSearchFrameKind(const char* text) {
    const std::string t = trimmed(text);
    if (digitsOnly(t)) return TRC_FK_NUMBER;
    return keywordKind(t);
}

// Turns a kind and its text into a frame number. On false the frame is left untouched, so a value
// preset by the caller stays. Numbers are not limited to FIRST..LAST here: with 100..900, an empty
// start gives 100, an empty end 900, and "950" stays 950.
bool trcSearchResolveEnd(uint8_t kind, const char* text, bool isEnd, uint16_t, uint32_t first,
                         uint32_t last, uint32_t* frame) {
    const std::string t = trimmed(text);
    switch (kind) {
    case TRC_FK_NUMBER:
        *frame =
            t.empty() ? (isEnd ? last : first) : uint32_t(std::strtoul(t.c_str(), nullptr, 10));
        return true;
    case TRC_FK_TOP:
        *frame = first;
        return true;
    case TRC_FK_BOTTOM:
        *frame = last;
        return true;
    case TRC_FK_TRIGGER:
        // The numbers given to blockFrame are kernel origins, not DBTRC_ORG_ codes: 3 is the
        // trigger here but DBTRC_ORG_LAST in the GUI. Without a trigger the range stays open on
        // the side asked for.
        if (!blockFrame(3, frame)) *frame = isEnd ? last : first;
        return true;
    case TRC_FK_FIRST:
        if (!blockFrame(0, frame)) *frame = first;
        return true;
    case TRC_FK_LAST:
        if (!blockFrame(2, frame)) *frame = last;
        return true;
    default:
        return false;
    }
}

// Decides where a search begins and ends before anything is read. A whole-region search covers the
// entered range; any other search continues from the last match. The span runs from the first
// frame to look at to the last one, so FROM is the larger number when searching up.
int trcSearchSpan(const TrcSearchCond& c, uint16_t mode, TrcSearchSpan* span) {
    uint32_t first = 0, last = 0;
    dbTrcDllGetRange(mode, &first, &last);
    const bool down = c.direction == 1;
    span->down = down ? 1 : 0;
    uint32_t start = first, end = last;
    const bool haveStart =
        trcSearchResolveEnd(c.startKind, c.startFrame, false, mode, first, last, &start);
    const bool haveEnd = trcSearchResolveEnd(c.endKind, c.endFrame, true, mode, first, last, &end);
    if (!haveStart || !haveEnd) {
        // Two unusable ends mean that no range has been set, and trcSearchRun opens the dialog;
        // with one unusable end there is nothing to search.
        if (!c.wholeRegion) return !haveStart && !haveEnd ? TRC_SPAN_REOPEN : TRC_SPAN_NOTHING;
        // A missing end is the trace's first or last frame.
        if (!haveStart) start = first;
        if (!haveEnd) end = last;
    }
    if (c.wholeRegion) {
        // The entered range is cut to the recorded one. With frames 100..900 recorded, 0..500
        // becomes 100..500, searched up as 500 to 100; 950..990 ends up with its end below its
        // start and gives nothing.
        start = std::max(start, first);
        end = std::min(end, last);
        if (end < start) return TRC_SPAN_NOTHING;
        *span = TrcSearchSpan{down ? start : end, down ? end : start, uint8_t(down)};
        return TRC_SPAN_SEARCH;
    }
    if (end < start) return TRC_SPAN_NOTHING;
    // The frame after (down) or before (up) the last match; 0 is the beginning.
    const bool atBeginning = c.lastMatch == 0;
    // Computed in 64 bits so that the frame after 0xFFFFFFFF does not wrap to 0. With the range
    // 100..900 and a last match at 250, down searches 251..900 and up 249 to 100. Up from 0 does
    // wrap, but atBeginning is tested first.
    const uint64_t pos = down ? uint64_t(c.lastMatch) + 1 : uint64_t(c.lastMatch) - 1;
    if (atBeginning || pos < start) {
        // Below the range, a search down begins at its start, while a search up has nothing left.
        if (!down) return TRC_SPAN_NOTHING;
        *span = TrcSearchSpan{start, end, 1};
    } else if (pos <= end) {
        *span =
            down ? TrcSearchSpan{uint32_t(pos), end, 1} : TrcSearchSpan{uint32_t(pos), start, 0};
    } else {
        // The mirror case: above the range, up begins at its end and down has nothing left.
        if (down) return TRC_SPAN_NOTHING;
        *span = TrcSearchSpan{end, start, 0};
    }
    return TRC_SPAN_SEARCH;
}

// ---- The run ----

bool trcSearchIsRunning() {
    return g_running;
}

// Nonzero disables. trcSearchRun calls this in a pair around the find, so a return added between
// the two calls would leave the buttons off.
void trcSearchEnableButtons(HWND pane, int disable) {
    if (const HWND p = paneOf(pane))
        for (int id : {IDC_TRC_SEARCH, IDC_TRC_SEARCHUP, IDC_TRC_SEARCHDOWN, IDC_TRC_REFRESH})
            enable(p, id, !disable);
    if (g_dlg && g_dlg->m_hWnd)
        for (int id : {IDOK, IDC_TRSR_SETFIND, IDCANCEL, 9})
            enable(g_dlg->m_hWnd, id, !disable);
    // Enabled again: the pane's own rules decide its buttons.
    if (!disable)
        if (CTrView* v = paneView(pane)) v->OnFrAfterStop();
}

// Runs the stored condition once, so callers must put their changes into the store first. 0 means
// that a match was found and shown; 1 follows a message or the reopened dialog.
int trcSearchRun(HWND pane) {
    CTrView* view = paneView(pane);
    const HWND owner = g_dlg && g_dlg->m_hWnd ? g_dlg->m_hWnd : appMainWnd();
    if (!view) {
        reportNotFound(owner);
        return 1;
    }
    TrcSearchCond c{};
    trcSearchCondGet(view->m_hWnd, &c);
    const uint16_t mode = modeWord(view->m_hWnd);
    TrcSearchSpan span;
    const int decided = trcSearchSpan(c, mode, &span);
    // No usable range has been entered yet: the dialog comes up in place of a message.
    if (decided == TRC_SPAN_REOPEN) {
        trcSearchOpen(view->m_hWnd);
        return 1;
    }
    if (decided == TRC_SPAN_NOTHING) {
        reportNotFound(owner);
        return 1;
    }
    trcSearchEnableButtons(view->m_hWnd, 1);
    g_running = true;
    // Both positions begin at the same frame, one reading down and one up, and the last field
    // picks the direction.
    TrcFindRec find{{DBTRC_ORG_FRAME, 0, DBTRC_DIR_DOWN, span.from},
                    {DBTRC_ORG_FRAME, 0, DBTRC_DIR_UP, span.from},
                    uint16_t(span.down ? DBTRC_DIR_DOWN : DBTRC_DIR_UP)};
    TrcPosition at{};
    const int rc = dbTrcDatFind(mode, &find, view->m_hWnd, &at);
    // The find is not told where the span ends, so the limit is applied here: with a span of
    // 251..900 a hit at 950 counts as not found. The codes for the top or bottom end can still
    // come with a valid hit.
    const bool found = (rc == 0 || rc == TRC_END_TOP || rc == TRC_END_BOTTOM) &&
                       at.origin == DBTRC_ORG_FRAME &&
                       (span.down ? at.frame >= span.from && at.frame <= span.to
                                  : at.frame <= span.from && at.frame >= span.to);
    if (found) {
        // Positioning the pane notes its caret's frame: the hit is put after it.
        view->ShowFound(at.frame);
        // Read again because ShowFound changes the stored condition; putting back the copy from
        // before the search would undo that.
        trcSearchCondGet(view->m_hWnd, &c);
        c.lastMatch = at.frame;
        c.pane = uint32_t(view->m_hWnd.v);
        trcSearchCondPut(view->m_hWnd, &c);
    }
    // Cleared before the buttons come back, so handlers reached from there see the search as
    // finished.
    g_running = false;
    trcSearchEnableButtons(view->m_hWnd, 0);
    if (!found) {
        // Reaching an end, or -1, is an ordinary miss; other codes are real errors and are
        // reported as themselves.
        if (rc != 0 && rc != TRC_END_TOP && rc != TRC_END_BOTTOM && rc != TRC_END_BOTH && rc != -1)
            msgReportEx(owner, rc, kWhat, nullptr, 0);
        else
            reportNotFound(owner);
        return 1;
    }
    return 0;
}

// The pane's search buttons: the stored condition is borrowed with the button's direction, then
// gets its own direction back. Button ids other than IDC_TRC_SEARCHUP search down.
int trcSearchNext(HWND pane, int buttonId) {
    const HWND p = paneOf(pane);
    TrcSearchCond c{};
    trcSearchCondGet(p, &c);
    const uint8_t kept = c.direction;
    c.direction = buttonId == IDC_TRC_SEARCHUP ? 0 : 1;
    trcSearchCondPut(p, &c);
    const int rc = trcSearchRun(p);
    // A fresh copy, since the run has stored the new last match; writing back the older one would
    // make the next search find the same frame again.
    trcSearchCondGet(p, &c);
    c.direction = kept;
    // The whole region holds for one search; the following ones continue from the match. The open
    // dialog's check box is cleared to agree.
    c.wholeRegion = 0;
    trcSearchCondPut(p, &c);
    if (g_dlg && g_dlg->m_hWnd) ::CheckDlgButton(g_dlg->m_hWnd, IDC_TRSR_WHOLE, BST_UNCHECKED);
    return rc;
}

// ---- The dialog ----

CTraceSearchDlg* trcSearchGetDlg() {
    return g_dlg;
}

HWND trcSearchOpen(HWND pane) {
    // There is one dialog at a time. An open one is raised after SetMode(0) has fetched the stored
    // mode, and the text typed into its fields stays.
    if (g_dlg && g_dlg->m_hWnd) {
        g_dlg->SetMode(0);
        return evdlgRaise(g_dlg->m_hWnd);
    }
    auto* d = new CTraceSearchDlg;
    g_dlg = d;
    const HWND main = appMainWnd();
    if (!d->Create(UINT(CTraceSearchDlg::IDD), main ? CWnd::FromHandle(main) : nullptr)) {
        g_dlg = nullptr;
        delete d;
        return HWND();
    }
    TrcSearchCond c{};
    trcSearchCondGet(pane, &c);
    // OnOK later takes the pane to search from this field. If no pane can be found, the earlier
    // value stays.
    if (const HWND p = paneOf(pane)) c.pane = uint32_t(p.v);
    trcSearchCondPut(pane, &c);
    return evdlgRaise(d->m_hWnd);
}

// Start and end share a handler because the address-mask rule depends on both. WM_FR_AFTERSTOP is
// handled like the end of tracing.
BEGIN_MESSAGE_MAP(CTraceSearchDlg, CModelessDlgBase)
ON_BN_CLICKED(IDC_TRSR_SETFIND, OnSetFind)
ON_CBN_EDITCHANGE(IDC_TRSR_STATUS, OnStatusEdit)
ON_CBN_SELCHANGE(IDC_TRSR_STATUS, OnStatusPick)
ON_CBN_EDITCHANGE(IDC_TRSR_SIZE, OnSizeEdit)
ON_CBN_SELCHANGE(IDC_TRSR_SIZE, OnSizeEdit)
ON_EN_CHANGE(IDC_TRSR_END, OnEndEdit)
ON_EN_CHANGE(IDC_TRSR_START, OnEndEdit)
ON_MESSAGE(WM_FR_TRACEON, OnTraceOnMsg)
ON_MESSAGE(WM_FR_TRACEOFF, OnTraceOffMsg)
ON_MESSAGE(WM_FR_AFTERSTOP, OnTraceOffMsg)
END_MESSAGE_MAP()

CTraceSearchDlg::CTraceSearchDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = TRSR_HELP_CONTEXT;
    m_dlgNumber = TRSR_DLG_NUMBER;
}

BOOL CTraceSearchDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    ::SendDlgItemMessageA(d, IDC_TRSR_STATUS, CB_LIMITTEXT, 31, 0);
    for (int id : {IDC_TRSR_START, IDC_TRSR_END, IDC_TRSR_DATA})
        ::SendDlgItemMessageA(d, id, EM_LIMITTEXT, 2049, 0);
    for (int id : {IDC_TRSR_ADDRMASK, IDC_TRSR_DATAMASK})
        ::SendDlgItemMessageA(d, id, EM_LIMITTEXT, 63, 0);
    for (int id : {IDC_TRSR_FRSTART, IDC_TRSR_FREND})
        ::SendDlgItemMessageA(d, id, EM_LIMITTEXT, 8, 0);
    const HWND status = ::GetDlgItem(d, IDC_TRSR_STATUS);
    for (int i = 0; i < 5; ++i) {
        // The code is attached at the index the list returns. Fill selects by statusIndexOf, so
        // the list must also keep the order of adding, which a sorted list would not.
        const LRESULT at = ::SendMessageA(status, CB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(resText(1620 + i).c_str()));
        ::SendMessageA(status, CB_SETITEMDATA, WPARAM(at), kStatusCodes[i]);
    }
    show(d, IDC_TRSR_STOP, false);
    enable(d, IDC_TRSR_STOP, false);
    TrcSearchCond c{};
    trcSearchCondGet(HWND(), &c);
    // The mode must be known before Fill and Layout, as ApplySize and Layout branch on it. A
    // stored 0 means that no mode was chosen and becomes a search.
    m_mode = c.mode ? int(c.mode) : int(TRC_SEARCH_FIND);
    Fill(c);
    Layout();
    // Layout heeds a running trace for IDC_TRSR_SETFIND but does not touch the state of IDOK, so
    // both are turned off here.
    if (cpuIsTraceOn()) EnableCommands(false);
    return TRUE;
}

void CTraceSearchDlg::PostNcDestroy() {
    // Compared with this, so that a dialog going away cannot clear the pointer to another one.
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void CTraceSearchDlg::OnCancel() {
    // A modeless dialog has to destroy its window; the MFC default calls EndDialog, which would
    // merely hide it. What was typed is dropped, as nothing is stored here.
    DestroyWindow();
}

void CTraceSearchDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &m_focus);
}

int32_t CTraceSearchDlg::OnMdiChildActivate(CMDIChildWnd* child) {
    auto* w = dynamic_cast<CMdiWndBase*>(child);
    // A null child, another kind of window or a trace window on hold turns IDOK off.
    const bool trace = w && w->GetKind() == MDI_KIND_TRACE && w->GetMode() != MDI_MODE_HOLD;
    if (!g_running) enable(m_hWnd, IDOK, trace && !cpuIsTraceOn());
    return 1;
}

void CTraceSearchDlg::EnableCommands(bool on) {
    enable(m_hWnd, IDOK, on);
    enable(m_hWnd, IDC_TRSR_SETFIND, on && m_mode == TRC_SEARCH_FIND);
}

LRESULT CTraceSearchDlg::OnTraceOnMsg(WPARAM, LPARAM) {
    EnableCommands(false);
    return 0;
}

LRESULT CTraceSearchDlg::OnTraceOffMsg(WPARAM, LPARAM) {
    // During a search the buttons stay as they are; trcSearchRun enables them at its end.
    if (!g_running) EnableCommands(true);
    return 0;
}

// The buttons and fields of the mode (0: the stored condition's).
void CTraceSearchDlg::SetMode(int mode) {
    if (!mode) {
        TrcSearchCond c{};
        trcSearchCondGet(HWND(), &c);
        mode = c.mode ? int(c.mode) : int(TRC_SEARCH_FIND);
    } else {
        TrcSearchCond c{};
        trcSearchCondGet(HWND(), &c);
        // A mode passed in is also stored, so a later SetMode(0) from trcSearchOpen comes back to
        // it.
        c.mode = uint8_t(mode);
        trcSearchCondPut(HWND(), &c);
    }
    m_mode = mode;
    Layout();
}

void CTraceSearchDlg::Layout() {
    const HWND d = m_hWnd;
    const bool find = m_mode == TRC_SEARCH_FIND;
    ::SetDlgItemTextA(d, IDOK, resText(find ? 1680 : 1681).c_str());
    show(d, IDC_TRSR_SETFIND, find);
    enable(d, IDC_TRSR_SETFIND, find && !cpuIsTraceOn());
    // Snap mode uses none of the fields. The frame range and the direction are for the search mode
    // alone.
    const bool fields = m_mode != TRC_SEARCH_SNAP;
    for (int id :
         {IDC_TRSR_STATUS, IDC_TRSR_STATUSCAP, IDC_TRSR_SIZE, IDC_TRSR_SIZECAP, IDC_TRSR_START,
          IDC_TRSR_ADDRCAP, IDC_TRSR_END, IDC_TRSR_DASH, IDC_TRSR_ADDRMASK, IDC_TRSR_AMASKCAP,
          IDC_TRSR_DATA, IDC_TRSR_DATACAP, IDC_TRSR_DATAMASK, IDC_TRSR_DMASKCAP})
        enable(d, id, fields);
    for (int id : {IDC_TRSR_FRSTART, IDC_TRSR_FREND, IDC_TRSR_FRAMECAP, IDC_TRSR_FRDASH,
                   IDC_TRSR_WHOLE, IDC_TRSR_UP, IDC_TRSR_DOWN, IDC_TRSR_DIRGROUP})
        enable(d, id, fields && find);
    // The loops above enable fields in bulk, and ApplySize then turns off those that the access
    // size excludes. In the opposite order that restriction would be lost.
    if (fields) ApplySize();
}

void CTraceSearchDlg::Fill(const TrcSearchCond& c) {
    // Setting a text sends a change notice at once. The flag keeps the edit handlers from judging
    // half-filled fields, where ApplyMaskRule could empty the address mask.
    m_filling = true;
    const HWND d = m_hWnd;
    ::SendDlgItemMessageA(d, IDC_TRSR_STATUS, CB_SETCURSEL, WPARAM(statusIndexOf(c.status)), 0);
    // Must precede the size selection, since ApplyStatus fills the size list and adds or removes
    // its third item.
    ApplyStatus(resText(1620 + statusIndexOf(c.status)).c_str());
    if (isFetchStatus(c.status)) ApplyStatus(resText(1621).c_str());
    const int size = c.size == TRC_SZ_NONE ? 1 : c.size == TRC_SZ_BIT ? 2 : 0;
    // If the wanted item is not in the list, the first one is taken: a stored bit size has index
    // 2, and a list of two items then selects 0.
    const LRESULT n = ::SendDlgItemMessageA(d, IDC_TRSR_SIZE, CB_GETCOUNT, 0, 0);
    ::SendDlgItemMessageA(d, IDC_TRSR_SIZE, CB_SETCURSEL, WPARAM(size < n ? size : 0), 0);
    ::SetDlgItemTextA(d, IDC_TRSR_START, c.startText);
    ::SetDlgItemTextA(d, IDC_TRSR_END, c.endText);
    ::SetDlgItemTextA(d, IDC_TRSR_ADDRMASK, c.addrMaskText);
    ::SetDlgItemTextA(d, IDC_TRSR_DATA, c.dataText);
    ::SetDlgItemTextA(d, IDC_TRSR_DATAMASK, c.dataMaskText);
    ::SetDlgItemTextA(d, IDC_TRSR_FRSTART, c.startFrame);
    ::SetDlgItemTextA(d, IDC_TRSR_FREND, c.endFrame);
    ::CheckDlgButton(d, IDC_TRSR_WHOLE, c.wholeRegion ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(d, IDC_TRSR_UP, IDC_TRSR_DOWN, c.direction ? IDC_TRSR_DOWN : IDC_TRSR_UP);
    m_filling = false;
}

// The size list for a status text: without "Bit" for the fetch statuses.
void CTraceSearchDlg::ApplyStatus(const char* text) {
    const HWND size = ::GetDlgItem(m_hWnd, IDC_TRSR_SIZE);
    const std::string t = trimmed(text);
    const bool fetch = strcasecmp(t.c_str(), resText(1621).c_str()) == 0 ||
                       strcasecmp(t.c_str(), resText(1641).c_str()) == 0;
    // Count, selection and text are taken before the list changes, so they can be put back
    // afterwards.
    const LRESULT count = ::SendMessageA(size, CB_GETCOUNT, 0, 0);
    const LRESULT sel = ::SendMessageA(size, CB_GETCURSEL, 0, 0);
    char typed[64] = "";
    ::GetWindowTextA(size, typed, sizeof typed);
    // The first call adds the two sizes common to every status; the branch further down adds the
    // bit size where it applies.
    if (count == 0) {
        for (int i = 0; i < 2; ++i) {
            const LRESULT at = ::SendMessageA(size, CB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(resText(1660 + i).c_str()));
            ::SendMessageA(size, CB_SETITEMDATA, WPARAM(at), kSizeCodes[i]);
        }
    }
    const LRESULT now = ::SendMessageA(size, CB_GETCOUNT, 0, 0);
    if (fetch && now == 3) {
        ::SendMessageA(size, CB_DELETESTRING, 2, 0);
        // The deleted item was the selected one. CB_SETCURSEL sends no selection notice, so
        // ApplySize has to be called by hand.
        if (sel == 2) {
            ::SendMessageA(size, CB_SETCURSEL, 0, 0);
            ApplySize();
        }
    } else if (!fetch && now == 2) {
        // Inserted at index 2 to keep the order of kSizeCodes. Afterwards the old selection is set
        // again or, without one, the typed text.
        const LRESULT at = ::SendMessageA(size, CB_INSERTSTRING, 2,
                                          reinterpret_cast<LPARAM>(resText(1662).c_str()));
        ::SendMessageA(size, CB_SETITEMDATA, WPARAM(at), TRC_SZ_BIT);
        if (sel >= 0)
            ::SendMessageA(size, CB_SETCURSEL, WPARAM(sel), 0);
        else
            ::SetWindowTextA(size, typed);
    }
}

// The fields by the access size, then the address-mask rule.
void CTraceSearchDlg::ApplySize() {
    const HWND d = m_hWnd;
    if (m_mode == TRC_SEARCH_SNAP) return;
    std::string typed;
    int size = comboChoice(::GetDlgItem(d, IDC_TRSR_SIZE), kSizeCodes, 3, &typed);
    // An unknown size stays -1, which is neither none nor bit, so the data fields and both masks
    // stay available while the user is still typing.
    if (size < 0) size = sizeFromText(typed);
    const bool none = size == TRC_SZ_NONE, bit = size == TRC_SZ_BIT;
    for (int id : {IDC_TRSR_START, IDC_TRSR_ADDRCAP, IDC_TRSR_DATA, IDC_TRSR_DATACAP})
        enable(d, id, !none || (id != IDC_TRSR_DATA && id != IDC_TRSR_DATACAP));
    // A bit access has a single address, hence no end and no address mask.
    for (int id : {IDC_TRSR_END, IDC_TRSR_DASH})
        enable(d, id, !bit);
    for (int id : {IDC_TRSR_DATAMASK, IDC_TRSR_DMASKCAP})
        enable(d, id, !none && !bit);
    for (int id : {IDC_TRSR_ADDRMASK, IDC_TRSR_AMASKCAP})
        enable(d, id, !bit);
    // Comes last because the loop above enables the address mask without looking for a range; this
    // call turns it off again for one.
    ApplyMaskRule();
}

// The address mask only for a single address.
void CTraceSearchDlg::ApplyMaskRule() {
    const HWND d = m_hWnd;
    if (m_mode == TRC_SEARCH_SNAP) return;
    const std::string a = trimmed(itemText(d, IDC_TRSR_START).c_str());
    const std::string b = trimmed(itemText(d, IDC_TRSR_END).c_str());
    std::string typed;
    int size = comboChoice(::GetDlgItem(d, IDC_TRSR_SIZE), kSizeCodes, 3, &typed);
    if (size < 0) size = sizeFromText(typed);
    // Texts are compared, not values: two different texts or an end alone make a range, while
    // "10ff" and "10FF" are one address.
    const bool range = (!a.empty() && !b.empty() && strcasecmp(a.c_str(), b.c_str()) != 0) ||
                       (a.empty() && !b.empty());
    // The mask is emptied as well as disabled, so it does not return when the range becomes a
    // single address again.
    if (range && !itemText(d, IDC_TRSR_ADDRMASK).empty())
        ::SetDlgItemTextA(d, IDC_TRSR_ADDRMASK, "");
    const bool on = !range && size != TRC_SZ_BIT;
    for (int id : {IDC_TRSR_ADDRMASK, IDC_TRSR_AMASKCAP})
        enable(d, id, on);
}

void CTraceSearchDlg::OnStatusEdit() {
    if (m_filling) return;
    ApplyStatus(itemText(m_hWnd, IDC_TRSR_STATUS).c_str());
}

void CTraceSearchDlg::OnStatusPick() {
    if (m_filling) return;
    const HWND status = ::GetDlgItem(m_hWnd, IDC_TRSR_STATUS);
    // When the selection notice arrives the edit part still shows the old text, so the new one is
    // taken from the list.
    const LRESULT sel = ::SendMessageA(status, CB_GETCURSEL, 0, 0);
    char t[64] = "";
    if (sel >= 0) ::SendMessageA(status, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(t));
    ApplyStatus(t);
}

void CTraceSearchDlg::OnSizeEdit() {
    if (!m_filling) ApplySize();
}

void CTraceSearchDlg::OnEndEdit() {
    if (!m_filling) ApplyMaskRule();
}

// Reports the error and puts the focus on the field at fault with its text selected. The code is
// returned so that Validate can report and leave in one statement.
int CTraceSearchDlg::Fail(int code, int id, const char* insert) {
    ::MessageBeep(0);
    msgReportEx(m_hWnd, code, insert, nullptr, 0);
    if (const HWND h = ::GetDlgItem(m_hWnd, id)) {
        ::SetFocus(h);
        ::SendMessageA(h, EM_SETSEL, 0, -1);
    }
    return code;
}

// Checks the fields in a fixed order and writes them into the condition as it goes. After a
// failure the condition is therefore partly changed; callers pass a copy and store it only when 0
// comes back.
int CTraceSearchDlg::Validate(TrcSearchCond* c) {
    const HWND d = m_hWnd;
    // 1. Status.
    std::string typed;
    int status = comboChoice(::GetDlgItem(d, IDC_TRSR_STATUS), kStatusCodes, 5, &typed);
    if (status < 0) status = typed.empty() ? TRC_ST_ALL : statusFromText(typed);
    if (status < 0) return Fail(kIllegalCond, IDC_TRSR_STATUS);
    c->status = uint16_t(status);
    // 2. Size.
    int size = TRC_SZ_NONE;
    // A disabled size field means no particular size.
    if (enabled(d, IDC_TRSR_SIZE)) {
        size = comboChoice(::GetDlgItem(d, IDC_TRSR_SIZE), kSizeCodes, 3, &typed);
        // An empty size is derived from the other fields: a start address with a bit number gives
        // bit, a data value up to 255 gives byte, and 256 or no data gives none.
        if (size < 0 && typed.empty()) {
            std::string a = trimmed(itemText(d, IDC_TRSR_START).c_str());
            uint32_t v = 0;
            char data[ADR_TEXTMAX + 1] = "";
            std::snprintf(data, sizeof data, "%s",
                          trimmed(itemText(d, IDC_TRSR_DATA).c_str()).c_str());
            if (splitBit(&a) >= 0)
                size = TRC_SZ_BIT;
            else if (data[0] && adrParseExpr(data, &v, 0) >= 0 && v <= 255)
                size = TRC_SZ_BYTE;
            else
                size = TRC_SZ_NONE;
            const int index = size == TRC_SZ_BYTE ? 0 : size == TRC_SZ_NONE ? 1 : 2;
            ::SetDlgItemTextA(d, IDC_TRSR_SIZE, resText(1660 + index).c_str());
            // Needed before the next steps, which use only the enabled fields: the derived size
            // decides which ones those are.
            ApplySize();
        } else if (size < 0) {
            size = sizeFromText(typed);
        }
        if (size < 0) return Fail(kIllegalCond, IDC_TRSR_SIZE);
    }
    c->size = uint16_t(size);
    const bool bit = size == TRC_SZ_BIT;
    // 3. Address.
    std::string a = enabled(d, IDC_TRSR_START) ? trimmed(itemText(d, IDC_TRSR_START).c_str()) : "";
    // With the end disabled, as for a bit, the start serves as both ends.
    std::string b = enabled(d, IDC_TRSR_END) ? trimmed(itemText(d, IDC_TRSR_END).c_str()) : a;
    int bitNo = -1;
    if (a.empty() && b.empty()) {
        c->addrKind = 0;
        c->startText[0] = c->endText[0] = 0;
        c->start = c->end = 0;
        c->addrMaskGiven = 0;
        c->addrMaskText[0] = 0;
        c->addrMask = CAdrValue::GetAddrMask();
    } else {
        AdrEntry pair[2]{};
        if (const ErrCode rc = adrValidateRange(d, IDC_TRSR_START, IDC_TRSR_END, pair, bit ? 1 : 0))
            return Fail(rc, ::GetFocus() == ::GetDlgItem(d, IDC_TRSR_END) ? IDC_TRSR_END
                                                                          : IDC_TRSR_START);
        // Read again, since the check worked on the controls themselves and may have changed their
        // texts.
        a = trimmed(itemText(d, IDC_TRSR_START).c_str());
        b = enabled(d, IDC_TRSR_END) ? trimmed(itemText(d, IDC_TRSR_END).c_str()) : a;
        if (b.empty()) b = a;
        // The bit numbers are cut from copies, so the texts stored below keep what the user
        // entered.
        std::string ea = a, eb = b;
        bitNo = splitBit(&ea);
        const int bitEnd = splitBit(&eb);
        if (bit && bitNo < 0) return Fail(kIllegalAddr, IDC_TRSR_START);
        if (bit && bitEnd < 0 && enabled(d, IDC_TRSR_END)) return Fail(kIllegalAddr, IDC_TRSR_END);
        uint32_t va = 0, vb = 0;
        if (const ErrCode rc = CmnChgAdr(ea.c_str(), &va)) return Fail(rc, IDC_TRSR_START);
        if (const ErrCode rc = CmnChgAdr(eb.c_str(), &vb)) return Fail(rc, IDC_TRSR_END);
        // Decided by value this time: different texts that name the same address are a single
        // address, which may have a mask.
        if (va == vb) {
            if (!inAddressRange(va)) return Fail(TRSR_E_BAD_EXPR, IDC_TRSR_START);
            std::snprintf(c->startText, sizeof c->startText, "%s", a.c_str());
            std::snprintf(c->endText, sizeof c->endText, "%s", b.c_str());
            c->start = c->end = va;
            c->addrKind = bit ? 2 : 1;
            if (bit) {
                char data[ADR_TEXTMAX + 1] = "";
                std::snprintf(data, sizeof data, "%s",
                              trimmed(itemText(d, IDC_TRSR_DATA).c_str()).c_str());
                uint32_t v = 0;
                if (!data[0] || adrParseExpr(data, &v, 0) < 0 || v > 1) {
                    // Marks a bit value that is missing or above 1. Step 4 turns the mark into an
                    // error if a data text was given; with no data text it stays and the bit
                    // address is searched without a value.
                    c->data = c->dataMask = 0xFFFFFFFFu;
                } else {
                    // The mask compares bit N alone, so a bit value of 0 is compared too.
                    c->data = v << bitNo;
                    // For bit 3 and value 1 the data is 0x08 and the mask 0xF7; for value 0 the
                    // data is 0 and the mask is the same.
                    c->dataMask = 0xFFu & ~(1u << bitNo);
                }
            }
            const std::string m = enabled(d, IDC_TRSR_ADDRMASK)
                                      ? trimmed(itemText(d, IDC_TRSR_ADDRMASK).c_str())
                                      : "";
            if (!m.empty()) {
                uint32_t mv = 0;
                if (!parseMask(m, &mv)) return Fail(TRSR_E_MISSING, IDC_TRSR_ADDRMASK);
                if (mv > bnkGetMaxAddr()) return Fail(TRSR_E_BAD_EXPR, IDC_TRSR_ADDRMASK);
                std::snprintf(c->addrMaskText, sizeof c->addrMaskText, "%s", m.c_str());
                c->addrMaskGiven = 1;
                c->addrMask = mv;
            } else {
                c->addrMaskText[0] = 0;
                c->addrMaskGiven = 0;
                c->addrMask = 0;
            }
        } else {
            if (!inAddressRange(va)) return Fail(TRSR_E_BAD_EXPR, IDC_TRSR_START);
            if (!inAddressRange(vb)) return Fail(TRSR_E_BAD_EXPR, IDC_TRSR_END);
            // A range has to ascend and stay within one bank, after each end has passed the
            // address check on its own.
            if (vb < va) return Fail(TRSR_E_START_BIGGER, IDC_TRSR_START);
            if (!bnkIsSameBankRange(va, vb)) return Fail(kMemBadBoth, IDC_TRSR_START);
            std::snprintf(c->startText, sizeof c->startText, "%s", a.c_str());
            std::snprintf(c->endText, sizeof c->endText, "%s", b.c_str());
            c->start = va;
            c->end = vb;
            c->addrKind = 1;
            c->addrMaskText[0] = 0;
            c->addrMaskGiven = 0;
            c->addrMask = CAdrValue::GetAddrMask();
        }
    }
    // 4. Data.
    const std::string data =
        enabled(d, IDC_TRSR_DATA) ? trimmed(itemText(d, IDC_TRSR_DATA).c_str()) : "";
    const std::string dmask =
        enabled(d, IDC_TRSR_DATAMASK) ? trimmed(itemText(d, IDC_TRSR_DATAMASK).c_str()) : "";
    if (data.empty()) {
        c->dataKind = 0;
        c->dataText[0] = c->dataMaskText[0] = 0;
        // A bit address has already set its data and mask in step 3; resetting them here would
        // lose the mark.
        if (!(bit && c->addrKind == 2)) {
            c->data = 0;
            c->dataMask = 0xFFFF;
        }
    } else {
        uint32_t mv = 0;
        // An empty mask is allowed and leaves mv at 0.
        if (!dmask.empty() && !parseMask(dmask, &mv))
            return Fail(TRSR_E_MISSING, IDC_TRSR_DATAMASK);
        std::snprintf(c->dataMaskText, sizeof c->dataMaskText, "%s", dmask.c_str());
        char t[ADR_TEXTMAX + 1] = "";
        std::snprintf(t, sizeof t, "%s", data.c_str());
        uint32_t v = 0;
        const int kind = adrParseExpr(t, &v, 0);
        if (kind < 0)
            return Fail(kind == ADR_BAD ? TRSR_E_BAD_EXPR : TRSR_E_MISSING, IDC_TRSR_DATA);
        std::snprintf(c->dataText, sizeof c->dataText, "%s", data.c_str());
        c->dataMaskGiven = 0;
        if (bit) {
            if (c->data == 0xFFFFFFFFu) return Fail(TRSR_E_BAD_EXPR, IDC_TRSR_DATA);
            if (!dmask.empty()) return Fail(TRSR_E_BAD_EXPR, IDC_TRSR_DATAMASK);
        } else {
            c->data = v;
            c->dataMask = mv;
            c->dataKind = 0;
            // For a byte access both the value and the mask must fit into 8 bits: 255 passes, 256
            // fails.
            if (size == TRC_SZ_BYTE) {
                if (v >= 256) return Fail(TRSR_E_BAD_EXPR, IDC_TRSR_DATA);
                if (mv >= 256) return Fail(TRSR_E_BAD_EXPR, IDC_TRSR_DATAMASK);
                c->dataKind = 2;
            }
        }
    }
    // 5. Frame range.
    if (enabled(d, IDC_TRSR_FRSTART) || enabled(d, IDC_TRSR_FREND)) {
        c->wholeRegion = ::IsDlgButtonChecked(d, IDC_TRSR_WHOLE) == BST_CHECKED ? 1 : 0;
        const std::string fs = trimmed(itemText(d, IDC_TRSR_FRSTART).c_str());
        const std::string fe = trimmed(itemText(d, IDC_TRSR_FREND).c_str());
        const uint8_t ks = trcSearchFrameKind(fs.c_str()), ke = trcSearchFrameKind(fe.c_str());
        if (ks == TRC_FK_NONE) return Fail(TRSR_E_MISSING, IDC_TRSR_FRSTART);
        if (ke == TRC_FK_NONE) return Fail(TRSR_E_MISSING, IDC_TRSR_FREND);
        uint32_t highest = 0, first = 0, last = 0;
        optGetTraceRange(&highest, nullptr);
        dbTrcDllGetRange(modeWord(paneOf(HWND())), &first, &last);
        // The limit is the larger of the option's trace range and the last recorded frame, so a
        // range can be entered before that many frames exist.
        highest = std::max(highest, last);
        uint32_t s = 0, e = highest;
        // Resolved against 0..highest for checking only. The condition keeps kinds and texts, and
        // trcSearchSpan resolves them again for each search, so "trigger" follows a new recording.
        // With highest at 999, an empty end gives 999 and "1200" fails.
        trcSearchResolveEnd(ks, fs.c_str(), false, 0, 0, highest, &s);
        trcSearchResolveEnd(ke, fe.c_str(), true, 0, 0, highest, &e);
        if (s > highest) return Fail(TRSR_E_MISSING, IDC_TRSR_FRSTART);
        if (e > highest) return Fail(TRSR_E_MISSING, IDC_TRSR_FREND);
        if (e < s) return Fail(TRSR_E_START_BIGGER, IDC_TRSR_FRSTART);
        c->startKind = ks;
        c->endKind = ke;
        std::snprintf(c->startFrame, sizeof c->startFrame, "%s", fs.c_str());
        std::snprintf(c->endFrame, sizeof c->endFrame, "%s", fe.c_str());
        // 6. Direction.
        c->direction = ::IsDlgButtonChecked(d, IDC_TRSR_UP) == BST_CHECKED ? 0 : 1;
    }
    // 7. Bit with a fetch status.
    if (isFetchStatus(c->status) && bit) return Fail(kIllegalCond, IDC_TRSR_SIZE);
    return 0;
}

// The base class is not called, as the dialog stays open after a search.
void CTraceSearchDlg::OnOK() {
    TrcSearchCond c{};
    trcSearchCondGet(HWND(), &c);
    if (Validate(&c) != 0) return;
    const HWND pane = paneOf(HWND(uint32_t(c.pane)));
    // The kernel pattern is read straight out of the condition, beginning at status: two 16-bit
    // codes and five 32-bit values, 24 bytes. These fields must stay together in this order. A
    // refused pattern leaves the stored condition unchanged.
    if (const int rc = dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status))) {
        msgReportEx(m_hWnd, rc, kWhat, nullptr, 0);
        return;
    }
    // The other modes do not search: the condition is stored and the pane is told by message.
    if (m_mode != TRC_SEARCH_FIND) {
        trcSearchCondPut(pane, &c);
        if (pane) ::SendMessageA(pane, WM_FR_TRACEOFF, 0, 0);
        return;
    }
    CTrView* view = paneView(pane);
    if (!c.wholeRegion && view && c.startKind == TRC_FK_NUMBER) {
        // The caret's frame beyond the range in the search direction: nothing is searched.
        const uint16_t mode = modeWord(view->m_hWnd);
        uint32_t first = 0, last = 0;
        dbTrcDllGetRange(mode, &first, &last);
        uint32_t s = first, e = last;
        trcSearchResolveEnd(c.startKind, c.startFrame, false, mode, first, last, &s);
        trcSearchResolveEnd(c.endKind, c.endFrame, true, mode, first, last, &e);
        uint32_t frame = 0;
        if (view->CaretFrame(c.direction == 1, &frame) &&
            (c.direction == 1 ? frame > e : frame < s)) {
            // With the range 100..900, searching down from a caret at 950 puts the focus on the
            // end field, and searching up from 50 on the start field.
            msgReportEx(m_hWnd, TRSR_E_EXCEEDED, nullptr, nullptr, 0);
            const int id = c.direction == 1 ? IDC_TRSR_FREND : IDC_TRSR_FRSTART;
            ::SetFocus(::GetDlgItem(m_hWnd, id));
            ::SendDlgItemMessageA(m_hWnd, id, EM_SETSEL, 0, -1);
            return;
        }
    }
    // Must come before the run, which takes its condition from the store.
    trcSearchCondPut(pane, &c);
    const int rc = trcSearchRun(pane);
    if (!m_hWnd || !::IsWindow(m_hWnd)) return;
    ::SetFocus(::GetDlgItem(m_hWnd, rc == 0 ? IDOK : IDC_TRSR_STATUS));
    // Fetched again to keep the last match stored by the run; only the whole-region mark is
    // cleared, so the next search continues from there.
    trcSearchCondGet(pane, &c);
    c.wholeRegion = 0;
    trcSearchCondPut(pane, &c);
    ::CheckDlgButton(m_hWnd, IDC_TRSR_WHOLE, BST_UNCHECKED);
}

// Checks and stores the condition and closes the dialog without searching; trcSearchNext can then
// use it from the pane's buttons. On an error the dialog stays open.
void CTraceSearchDlg::OnSetFind() {
    TrcSearchCond c{};
    trcSearchCondGet(HWND(), &c);
    if (Validate(&c) != 0) return;
    if (const int rc = dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status))) {
        msgReportEx(m_hWnd, rc, kWhat, nullptr, 0);
        return;
    }
    trcSearchCondPut(HWND(), &c);
    DestroyWindow();
}
