// The search buttons of the code views and the Assemble Search.
#include "das_search.h"

#include "das_view.h"
#include "src_search.h"

#include "res/code_ids.h"

#include "app/frame.h"
#include "app/mdiwnd.h"
#include "app/wndhelp.h"
#include "res/shell_ids.h"
#include "app/app.h"
#include "app/globals.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "util/envstore.h"

#include <bnk_rules.h>
#include <mvxcore.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void dasSetSearchButtons(HWND view, int idle, int forward) {
    if (!view) return;
    const int five[] = {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD, IDC_SRC_WATCH,
                        IDC_SRC_QUICK};
    for (int id : five)
        ctlEnable(view, id, idle ? TRUE : FALSE);
    ctlEnable(view, IDC_SRC_STOPFORWARD, idle ? FALSE : TRUE);
    ctlEnable(view, IDC_SRC_STOPBACK, idle ? FALSE : TRUE);
    auto show = [&](int id, bool on) {
        if (HWND h = ::GetDlgItem(view, id)) ::ShowWindow(h, on ? SW_SHOW : SW_HIDE);
    };
    // Each direction has two buttons in one place, so the tests are exact opposites. With idle 0
    // and forward 1, "<<" and the forward Stop are shown while ">>" and the backward Stop are
    // hidden.
    show(IDC_SRC_FORWARD, idle || !forward);
    show(IDC_SRC_BACK, idle || forward);
    show(IDC_SRC_STOPFORWARD, !idle && forward);
    show(IDC_SRC_STOPBACK, !idle && !forward);
    int mode = 0;
    CMvFrmCore* core = frmCore();
    const bool active = core && core->GetActiveChild(nullptr, &mode);
    const UINT last = runGetRepeatCommand();
    const bool busy =
        active && mode == MDI_MODE_ACTIVE && (last == ID_RUN_GOGO || last == ID_RUN_SLOWMOTION);
    for (int id :
         {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD, IDC_SRC_STOPFORWARD, IDC_SRC_STOPBACK})
        ctlEnable(view, id, busy ? FALSE : TRUE);
}

namespace {
// Doubles as the cancel signal. dasSearch sets it, then tests it again after pumping messages, so
// clearing it from a Stop button, the dialog's Cancel or the view's close handler makes the loop
// end with RESULT_STOPPED.
int g_searching = 0;
} // namespace

void dasSetSearching(int on) {
    g_searching = on ? 1 : 0;
}

int dasIsSearching() {
    return g_searching;
}

// Places the buttons from left to right. The first is at x 2 and 72 wide, so the next starts at 2
// + 72 + 2 = 76. The result is 2 + 22 + 2 = 26, which the view uses as the top edge of its grids.
// A control the dialog lacks still takes up its width.
int dasLayoutButtonRow(HWND view) {
    enum { kTop = 2, kHeight = 22, kLeft = 2 };
    const struct {
        int id;
        int width;
        int stop; // the "Stop" button in its place, 0 none
    } buttons[] = {{IDC_SRC_SEARCH, 72, 0},
                   {IDC_SRC_BACK, 32, IDC_SRC_STOPBACK},
                   {IDC_SRC_FORWARD, 32, IDC_SRC_STOPFORWARD},
                   {IDC_SRC_WATCH, 56, 0},
                   {IDC_SRC_QUICK, 64, 0},
                   {IDC_SRC_REFRESH, 64, 0},
                   {IDC_VIEW_CLOSE, 56, 0}};
    int x = kLeft;
    for (const auto& b : buttons) {
        // A Stop button gets the same rectangle as the button it replaces, so dasSetSearchButtons
        // can swap them by visibility alone. Id 0 means there is no partner.
        for (int id : {b.id, b.stop})
            if (HWND h = id ? ::GetDlgItem(view, id) : HWND())
                ::MoveWindow(h, x, kTop, b.width, kHeight, FALSE);
        x += b.width + 2;
    }
    return kTop + kHeight + 2;
}

// ---- The Assemble Search ----

namespace {

enum : int {
    E_NOT_FOUND = 0xF001,
    E_EXCEEDED = 0xF003,
    E_START_AFTER_END = 0xF007,
    E_BAD_EXPR = 0xF008,
    K_NOT_MAPPED = 0x3000,
};
enum { DAS_PUMP_MS = 15 };
enum { RESULT_FOUND = 0, RESULT_GO_ON = 1, RESULT_STOPPED = 2, RESULT_NOT_FOUND = 3 };

// Shared by the dialog and the views' "<<" and ">>" buttons. The dialog edits its own copy,
// m_data, and the fields come back here through dasReadSearchDlg once they have passed its checks.
// An empty start or end means no limit on that side.
dasSearchSettings g_settings = {"", 1, 1, HWND(), 0, "", ""};
// The one modeless dialog, or null. It is cleared when the dialog goes away, so dasOpenSearchDlg
// knows whether to create one or raise the existing one.
CAsmSearchDlg* g_dlg = nullptr;
// Counts the search requests. It returns to 0 when the dialog opens and travels as wParam of the
// search messages.
uint16_t g_count = 0;

// Answers null when the active MDI child is of another kind. The mode is written only when a
// disassembly window is returned.
CMdiWndBase* activeDisasm(int* mode = nullptr) {
    CMvFrmCore* core = frmCore();
    if (!core) return nullptr;
    int kind = 0, m = 0;
    CMdiWndBase* child = core->GetActiveChild(&kind, &m);
    if (!child || kind != MDI_KIND_DISASM) return nullptr;
    if (mode) *mode = m;
    return child;
}

// Every live disassembly view's buttons: searching (FORWARD) or idle.
void notifyViews(int idle, int forward) {
    CMvFrmCore* core = frmCore();
    if (!core) return;
    CPtrArray all;
    const int n = core->CollectKind(MDI_KIND_DISASM, all);
    for (int i = 0; i < n; ++i) {
        auto* f = static_cast<CMdiWndBase*>(all.GetAt(i));
        const HWND view = f ? f->GetViewHwnd() : HWND();
        if (!view) continue;
        // The frame's mode counts unless it is negative; then the view's own is asked. Views whose
        // mode is not 0 keep their buttons as they are.
        const int mode = propGetMode(f->m_hWnd) >= 0 ? propGetMode(f->m_hWnd) : propGetMode(view);
        if (mode == 0) dasSetSearchButtons(view, idle, forward);
    }
}

// Rounds the highest address down to a multiple of 16: 0xFFFF gives 0xFFF0.
uint32_t topOf() {
    return bnkGetMaxAddr() & ~0xFu;
}

// Base 16 also accepts the "0x" prefix that dasReadSearchDlg writes, and an empty text gives 0.
uint32_t hexOf(const char* text) {
    return uint32_t(std::strtoul(text, nullptr, 16));
}

// Puts the user back on the field that was refused, with its text selected for retyping.
void selectAll(HWND dlg, int id) {
    const HWND h = ::GetDlgItem(dlg, id);
    if (!h) return;
    ::SetFocus(h);
    char cls[32] = "";
    ::GetClassNameA(h, cls, sizeof cls);
    // A combo box wants both selection ends packed into lParam, an edit control takes them as two
    // parameters; -1 as the end selects everything.
    if (std::strcmp(cls, "ComboBox") == 0) ::SendMessageA(h, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    else ::SendMessageA(h, EM_SETSEL, 0, -1);
}

} // namespace

dasSearchSettings* dasGetSearchSettings() {
    return &g_settings;
}

void dasResetSearchSettings() {
    g_settings = dasSearchSettings{"", 1, 1, HWND(), 0, "", ""};
}

CInputHistory& dasFindHistory() {
    static CInputHistory h(HIST_TEXTS);
    return h;
}

// For the view's buttons (any type but 1) the stored settings stay valid and only the owner
// changes. For the dialog the fields are checked one after the other, and the first bad one is
// reported and its control id returned.
int dasReadSearchDlg(HWND wnd, int type) {
    if (type != 1) {
        g_settings.owner = wnd;
        return 0;
    }
    // Works on a copy that is stored at the very end, so a refused field leaves the settings of
    // the last good search untouched.
    dasSearchSettings s = g_settings;
    ::GetDlgItemTextA(wnd, IDC_SRCH_TEXT, s.text, sizeof s.text);
    s.matchCase = ::IsDlgButtonChecked(wnd, IDC_SRCH_CASE) == BST_CHECKED;
    s.down = ::IsDlgButtonChecked(wnd, IDC_SRCH_DOWN) == BST_CHECKED;
    // The property set in OnInitDialog, cut to 32 bits because that is what HWND is built from
    // here.
    s.owner = HWND(uint32_t(reinterpret_cast<uintptr_t>(::GetPropA(wnd, "FindParent"))));
    s.scan = ::IsDlgButtonChecked(wnd, IDC_ASRCH_SCAN) == BST_CHECKED;
    char text[ADR_TEXTMAX + 1] = "";
    uint32_t start = 0, end = 0;
    bool haveStart = false;
    ::GetDlgItemTextA(wnd, IDC_ASRCH_START, text, sizeof text);
    s.start[0] = 0;
    if (text[0]) {
        if (adrParseExpr(text, &start, 0) < 0) {
            msgError(wnd, E_BAD_EXPR, 0);
            return IDC_ASRCH_START;
        }
        // The evaluated number is kept, not the typed expression, so a later search does not
        // depend on evaluating it again. A result of 0x1F0 is stored as "0x1F0"; the longest
        // 32-bit value needs 11 bytes with its terminator.
        std::snprintf(s.start, sizeof s.start, "0x%lX", static_cast<unsigned long>(start));
        haveStart = true;
    }
    ::GetDlgItemTextA(wnd, IDC_ASRCH_END, text, sizeof text);
    s.end[0] = 0;
    if (text[0]) {
        if (adrParseExpr(text, &end, 0) < 0) {
            msgError(wnd, E_BAD_EXPR, 0);
            return IDC_ASRCH_END;
        }
        if (end > bnkGetMaxAddr()) {
            msgError(wnd, K_NOT_MAPPED, 0);
            return IDC_ASRCH_END;
        }
        // Equal limits pass and describe a region of one address. The start field gets the focus,
        // although the conflict only shows once the end is known.
        if (haveStart && end < start) {
            msgError(wnd, E_START_AFTER_END, 0);
            return IDC_ASRCH_START;
        }
        std::snprintf(s.end, sizeof s.end, "0x%lX", static_cast<unsigned long>(end));
    }
    g_settings = s;
    return 0;
}

// Picks where a search starts. In the begin phase it combines the caret, the direction and the
// region limits, and hands the start back in the record; -1 means that the caret lies beyond the
// region in the search direction.
LRESULT dasSearchBegin(CDaView* view, VcSearch* find) {
    if (!view || !find) return 0;
    const HWND grid = view->Grid(IDC_DAS_TEXT);
    switch (find->phase) {
    case VCSP_BEGIN: {
        const uint32_t top = topOf();
        const bool hasStart = g_settings.start[0] != 0, hasEnd = g_settings.end[0] != 0;
        const uint32_t start = hasStart ? hexOf(g_settings.start) : 0;
        const uint32_t end = hasEnd ? std::min(hexOf(g_settings.end), top) : 0;
        VcCaretCell c{-1, 0, 0};
        uint32_t a = 0;
        int32_t col = 0;
        // The caret counts only when its row is in the line cache. Otherwise the search starts at
        // the top visible row, column 0.
        if (::SendMessageA(grid, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 &&
            c.row >= 0 && view->LineOfRow(c.row) >= 0) {
            a = view->RowToAddress(c.row);
            col = c.selStart;
        } else {
            a = view->RowToAddress(int32_t(::SendMessageA(grid, VCM_GETTOPROW, 0, 0)));
        }
        const bool down = find->forward != 0;
        // With a selection, normally the last hit, a downward search starts one column after the
        // selection's start. A hit at column 20 is followed by a search from 21, so the same hit
        // is not found again.
        const int32_t colDown = col + (c.selEnd != c.selStart ? 1 : 0);
        bool none = false;
        uint32_t at = 0;
        int32_t column = 0;
        auto pick = [&](uint32_t address, int32_t column0) {
            at = address;
            column = column0;
        };
        // Scan Whole Region ignores the caret: down starts at the region's start or 0, up at its
        // end or just below topOf.
        if (g_settings.scan) {
            if (down) pick(hasStart ? start : 0, 0);
            else pick(hasEnd ? end : top - 1, VC_FROMEND);
        } else if (!hasStart && !hasEnd) {
            pick(a, down ? colDown : col);
        } else if (hasStart && hasEnd) {
            // With the region 0x100 to 0x1FF, going down from 0x80 starts at 0x100, from 0x150 at
            // the caret, and from 0x200 there is nothing left. Going up from 0x80 there is
            // nothing, from 0x150 the caret is used, and from 0x200 the search starts at the end
            // of the row at 0x1FF.
            if (down) {
                if (a < start) pick(start, 0);
                else if (a <= end) pick(a, colDown);
                else none = true;
            } else {
                if (a < start) none = true;
                else if (a < end) pick(a, col);
                else pick(end, VC_FROMEND);
            }
        } else if (hasEnd) {
            // Without a start limit the downward search can fail only when the caret is past the
            // end; upwards there is always a place to begin.
            if (down) {
                if (a <= end) pick(a, colDown);
                else none = true;
            } else {
                if (a < end) pick(a, col);
                else pick(end, VC_FROMEND);
            }
        } else {
            // The mirror case: only an upward search from below the start has nothing to look at.
            if (down) {
                if (a <= start) pick(start, 0);
                else pick(a, colDown);
            } else {
                if (a < start) none = true;
                else pick(a, col);
            }
        }
        // The message is shown here. The dialog field tells dasSearch to return at once, so that
        // no second "not found" message follows.
        if (none) {
            find->phase = VCSP_END;
            find->stepResult = RESULT_NOT_FOUND;
            find->dialog = 1; // the stop byte
            msgError(view->m_hWnd, E_EXCEEDED, 0);
            return -1;
        }
        // The row field carries an address here, not a row number; dasSearch casts it back to
        // unsigned before using it.
        find->row = int32_t(at);
        find->column = column;
        // One row per step, since dasSearch moves on to the next address itself.
        find->rowsPerStep = 1;
        return 0;
    }
    case VCSP_END:
        if (find->stepResult == RESULT_FOUND)
            ::SendMessageA(grid, VCM_SHOWRANGE, 0, reinterpret_cast<LPARAM>(find));
        return 0;
    case 3: find->stepResult = 0; return 0;
    default: return 0;
    }
}

// Runs one whole search. The view chooses the start, then the loop hands the text grid one line at
// a time, following the lines by address because row numbers change when the cache is loaded
// again. At the end the hit is shown or the old position restored.
int dasSearch(HWND wnd, int count, int type) {
    (void)count;
    CDaView* view = nullptr;
    if (type == 1) {
        CMdiWndBase* f = activeDisasm();
        view = f ? dasViewOf(f->m_hWnd) : nullptr;
    } else {
        view = dasViewOf(wnd);
    }
    // The loop below pumps messages, so another search request can arrive in the middle of it;
    // this test turns it away.
    if (!view || dasIsSearching()) return -1;
    const HWND viewWnd = view->m_hWnd;
    const HWND grid = view->Grid(IDC_DAS_TEXT);
    const bool down = type == 1 ? g_settings.down != 0 : type == 2;
    char text[DAS_FIND_TEXT] = "";
    // A private copy, because the record points at this text and the settings may be rewritten
    // while messages are pumped.
    std::snprintf(text, sizeof text, "%s", g_settings.text);
    // A limit that is empty or cannot be converted falls back to the whole range, 0 to the highest
    // address.
    uint32_t lower = 0, upper = bnkGetMaxAddr(), v = 0;
    if (g_settings.start[0] && CmnChgAdr(g_settings.start, &v) == 0) lower = v;
    if (g_settings.end[0] && CmnChgAdr(g_settings.end, &v) == 0) upper = v;
    const uint32_t remembered =
        view->RowToAddress(int32_t(::SendMessageA(grid, VCM_GETTOPROW, 0, 0)));
    VcSearch s{};
    s.pattern = text;
    s.forward = down ? 1 : 0;
    s.matchCase = g_settings.matchCase;
    s.phase = VCSP_BEGIN;
    // Drops edits that were not written in, so the search runs over the lines as loaded and not
    // over pending changes.
    view->OnRestore();
    ::SendMessageA(viewWnd, WM_FIND_BEGIN, WPARAM(g_count), reinterpret_cast<LPARAM>(&s));
    int result = RESULT_NOT_FOUND;
    // dasSearchBegin has already reported the reason. The scan option is used up even so.
    if (s.dialog) {
        g_settings.scan = 0;
        if (type == 1 && g_dlg) ::CheckDlgButton(g_dlg->m_hWnd, IDC_ASRCH_SCAN, BST_UNCHECKED);
        return result;
    }
    uint32_t address = uint32_t(s.row);
    int32_t column = s.column;
    s.phase = VCSP_BEGIN;
    ::SendMessageA(grid, VCM_FINDTEXT, 0, reinterpret_cast<LPARAM>(&s));
    if (type == 1 && g_dlg) dasSetSearchDlgState(g_dlg, 0);
    else dasSetSearchButtons(viewWnd, 0, down ? 1 : 0);
    dasSetSearching(1);
    notifyViews(0, down ? 1 : 0);
    const uint32_t max = bnkGetMaxAddr();
    bool gone = false;
    // Messages are pumped between steps, at most every few milliseconds.
    auto pumped = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    for (;;) {
        // The start time was set one second back, so the first pass pumps at once. After that rows
        // are searched for at least 15 ms between two pumps, which keeps the Stop button working
        // without slowing the search much.
        if (const auto now = std::chrono::steady_clock::now();
            now - pumped >= std::chrono::milliseconds(DAS_PUMP_MS)) {
            appPumpMessages(HWND(), HWND());
            pumped = now;
        }
        // A pumped message may have destroyed the view. The handle must still lead to the same
        // object before the pointer is used again, and "gone" keeps the clean-up below away from
        // it.
        if (!::IsWindow(viewWnd) || dasViewOf(viewWnd) != view) {
            gone = true;
            break;
        }
        if (!dasIsSearching()) {
            result = RESULT_STOPPED;
            break;
        }
        bool loaded = false;
        // Asked anew for each line, because AddressToRow may load the cache again and renumber the
        // rows.
        const int32_t row = view->AddressToRow(address, &loaded);
        const int i = view->LineOfRow(row);
        if (i < 0) break;
        // A copy, since the AddressToRow call further down can replace the cache while this line's
        // address is still needed.
        const daLine line = view->Cache().Line(i);
        // Upwards, a line that starts before the lower limit is still searched when the limit
        // itself was asked for: with lower 0x101 inside a line at 0x100, address equals lower and
        // the line counts.
        if (down ? line.address > upper : line.address < lower && address != lower) break;
        s.row = row;
        s.column = column;
        s.phase = VCSP_STEP;
        s.lowerLimit = s.upperLimit = 0;
        ::SendMessageA(grid, VCM_FINDTEXT, 0, reinterpret_cast<LPARAM>(&s));
        if (s.stepResult == VCR_FOUND) {
            result = RESULT_FOUND;
            break;
        }
        if (down) {
            // A line of length 0 counts as one byte, so the loop always moves on; 64 bits keep the
            // sum from wrapping at the top address. A 3-byte line at 0x100 leads to 0x103.
            const uint64_t next = uint64_t(line.address) + (line.length ? line.length : 1);
            if (next > max || next > upper) break;
            address = uint32_t(next);
            column = 0;
        } else {
            // The test for 0 keeps the subtraction below from wrapping.
            if (line.address <= lower || line.address == 0) break;
            // The byte before this line belongs to the previous one, whose start is the next
            // address. From a line at 0x103, address 0x102 leads to the line at 0x100.
            const int32_t prevRow = view->AddressToRow(line.address - 1, &loaded);
            const int k = view->LineOfRow(prevRow);
            if (k < 0) break;
            const uint32_t prev = view->Cache().Line(k).address;
            // Without real progress upwards the loop would never end.
            if (prev >= line.address) break;
            address = prev;
            column = VC_FROMEND;
        }
    }
    if (!gone) {
        appPumpWhileCaptured(HWND(), HWND());
        s.phase = VCSP_END;
        // The grid gets its end phase first and may change the record. The copy gives the view the
        // row, column and result of the last step.
        const VcSearch found = s;
        ::SendMessageA(grid, VCM_FINDTEXT, 0, reinterpret_cast<LPARAM>(&s));
        s = found;
        if (result == RESULT_FOUND) {
            ::SendMessageA(viewWnd, WM_FIND_BEGIN, WPARAM(g_count), reinterpret_cast<LPARAM>(&s));
        } else if (result == RESULT_STOPPED) {
            view->ShowAddress(remembered, true);
        } else {
            char quoted[DAS_FIND_TEXT + 2] = "";
            std::snprintf(quoted, sizeof quoted, "\"%s\"", text);
            // The window is tested again because it may have gone while the message was up.
            if (msgReportEx(viewWnd, E_NOT_FOUND, quoted, nullptr, 0) != 0 && ::IsWindow(viewWnd))
                view->ShowAddress(remembered, true);
        }
    }
    g_settings.scan = 0;
    // Also done when the view is gone; otherwise dasSearch would refuse all later searches.
    dasSetSearching(0);
    if (type == 1 && g_dlg) {
        dasSetSearchDlgState(g_dlg, 1);
        ::CheckDlgButton(g_dlg->m_hWnd, IDC_ASRCH_SCAN, BST_UNCHECKED);
        // After a hit the focus goes to Find Next for a quick repeat, otherwise to the text so it
        // can be changed.
        if (HWND f = ::GetDlgItem(g_dlg->m_hWnd, result == RESULT_FOUND ? IDOK : IDC_SRCH_TEXT))
            ::SetFocus(f);
    } else if (!gone) {
        dasSetSearchButtons(viewWnd, 1, 0);
    }
    notifyViews(1, 0);
    return result;
}

// Offers the grid's selected text in the dialog. The stored settings stay as they are until the
// dialog's fields are accepted, and a dialog that is already open keeps its own text.
void dasSearchCommand(CDaView* view) {
    dasSearchSettings s = g_settings;
    s.text[0] = 0;
    if (HWND grid = view->Grid(IDC_DAS_TEXT))
        if (::SendMessageA(grid, VCM_GETSELTEXT, sizeof s.text, reinterpret_cast<LPARAM>(s.text)) < 0)
            s.text[0] = 0;
    dasOpenSearchDlg(view->m_hWnd, &s);
}

// Without a stored text there is nothing to repeat, so the dialog opens instead.
void dasSearchButton(CDaView* view, int forward) {
    if (!g_settings.text[0]) return dasSearchCommand(view);
    dasReadSearchDlg(view->m_hWnd, forward ? 2 : 3);
    ++g_count;
    dasSearch(view->m_hWnd, g_count, forward ? 2 : 3);
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CAsmSearchDlg, CCodeDlgBase)
ON_BN_CLICKED(IDC_SRCH_SETFIND, OnSetFind)
ON_BN_CLICKED(IDC_SRCH_STOP, OnStop)
ON_CBN_EDITCHANGE(IDC_SRCH_TEXT, OnTextEdited)
ON_CBN_SELCHANGE(IDC_SRCH_TEXT, OnTextChosen)
ON_MESSAGE(WM_FR_BEFORERUN, OnRunNote)
ON_MESSAGE(WM_FR_AFTERSTOP, OnRunNote)
ON_MESSAGE(WM_FIND_RUN, OnFindRun)
END_MESSAGE_MAP()

CAsmSearchDlg::CAsmSearchDlg() {
    m_dlgNumber = ASRCH_DLG_NUMBER;
    m_helpId = ASRCH_HELP_CONTEXT;
}

CAsmSearchDlg::~CAsmSearchDlg() {
    if (g_dlg == this) g_dlg = nullptr;
}

BOOL CAsmSearchDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND w = m_hWnd;
    ::SendDlgItemMessageA(w, IDC_SRCH_TEXT, CB_LIMITTEXT, DAS_FIND_TYPED, 0);
    dasFindHistory().FillComboItem(w, IDC_SRCH_TEXT);
    // Set after the list is filled, so that this text is what ends up in the edit field.
    if (m_data.text[0]) ::SetDlgItemTextA(w, IDC_SRCH_TEXT, m_data.text);
    ::CheckDlgButton(w, IDC_SRCH_CASE, m_data.matchCase ? BST_CHECKED : BST_UNCHECKED);
    dlgEnableItem(this, IDC_ASRCH_SCAN, 1);
    ::CheckDlgButton(w, IDC_ASRCH_SCAN, m_data.scan ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(w, IDC_SRCH_UP, IDC_SRCH_DOWN, m_data.down ? IDC_SRCH_DOWN : IDC_SRCH_UP);
    dasSetSearchDlgState(this, 1);
    ::SetPropA(w, "FindParent", reinterpret_cast<HANDLE>(uintptr_t(m_data.owner.v)));
    // Must follow dasSetSearchDlgState, which enables both buttons whatever the text.
    const BOOL any = ::GetWindowTextLengthA(::GetDlgItem(w, IDC_SRCH_TEXT)) > 0;
    dlgEnableItem(this, IDOK, any);
    dlgEnableItem(this, IDC_SRCH_SETFIND, any);
    for (int id : {IDC_ASRCH_START, IDC_ASRCH_END})
        ::SendDlgItemMessageA(w, id, EM_LIMITTEXT, 2048, 0);
    ::SetDlgItemTextA(w, IDC_ASRCH_START, m_data.start);
    ::SetDlgItemTextA(w, IDC_ASRCH_END, m_data.end);
    // Also stops a search that a view's button still has running when the dialog opens.
    dasSetSearching(0);
    g_count = 0;
    dlgFocusCombo(this, IDC_SRCH_TEXT);
    // FALSE keeps the dialog manager from moving the focus that was just set.
    return FALSE;
}

void CAsmSearchDlg::OnOK() {
    char text[ENV_VALUE_MAX + 1] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_SRCH_TEXT, text, sizeof text);
    // Repeating the last search does not touch the history. A new text goes in first, and the edit
    // field is set again after the list is refilled.
    if (std::strcmp(text, g_settings.text) != 0) {
        dasFindHistory().AddHead(text);
        dasFindHistory().FillComboItem(m_hWnd, IDC_SRCH_TEXT);
        ::SetDlgItemTextA(m_hWnd, IDC_SRCH_TEXT, text);
    }
    ++g_count;
    // Nonzero is the id of the refused control; the search is then not started. Otherwise it is
    // posted, so the button's click is finished before the long loop begins.
    if (const int bad = dasReadSearchDlg(m_hWnd, 1)) {
        selectAll(m_hWnd, bad);
        return;
    }
    ::PostMessageA(m_hWnd, WM_FIND_RUN, WPARAM(g_count), 0);
}

LRESULT CAsmSearchDlg::OnFindRun(WPARAM, LPARAM) {
    dasSearch(m_hWnd, g_count, 1);
    return 0;
}

// Stores the fields without searching, for later use by the views' "<<" and ">>" buttons. The
// window property has to be removed before the window is destroyed.
void CAsmSearchDlg::OnSetFind() {
    char text[ENV_VALUE_MAX + 1] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_SRCH_TEXT, text, sizeof text);
    dasFindHistory().AddHead(text);
    if (const int bad = dasReadSearchDlg(m_hWnd, 1)) {
        selectAll(m_hWnd, bad);
        return;
    }
    ::RemovePropA(m_hWnd, "FindParent");
    CloseDialog();
}

// Nothing else is needed: the loop in dasSearch notices the cleared flag and puts the dialog back
// into its idle state.
void CAsmSearchDlg::OnStop() {
    dasSetSearching(0);
}

void CAsmSearchDlg::OnCancel() {
    // A running search must end first; its loop is still on the stack while this handler runs.
    dasSetSearching(0);
    ::RemovePropA(m_hWnd, "FindParent");
    CloseDialog();
}

void CAsmSearchDlg::OnTextEdited() {
    dasUpdateSearchButtons(this);
}

// During this notification the edit field still holds the old text, so its length says nothing. A
// chosen entry is enough to enable both buttons.
void CAsmSearchDlg::OnTextChosen() {
    if (!activeDisasm()) return;
    dlgEnableItem(this, IDOK, 1);
    dlgEnableItem(this, IDC_SRCH_SETFIND, 1);
}

LRESULT CAsmSearchDlg::OnRunNote(WPARAM wp, LPARAM) {
    // During a search the controls belong to dasSetSearchDlgState, so run notes must not enable or
    // disable them.
    if (!dasIsSearching()) RunNote(wp, MDI_KIND_DISASM, IDC_SRCH_SETFIND);
    return 0;
}

void CAsmSearchDlg::UpdateFindButtons() {
    dasUpdateSearchButtons(this);
}

int32_t CAsmSearchDlg::OnMdiChildActivate(CMDIChildWnd*) {
    // Find Next depends on which MDI window is active, so a change of window calls for a new
    // check.
    if (!cpuIsRunning()) dasUpdateSearchButtons(this);
    return 1;
}

void CAsmSearchDlg::PostNcDestroy() {
    // Cleared before the base call, after which the object may no longer exist.
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

int dasOpenSearchDlg(HWND view, const dasSearchSettings* settings) {
    if (!g_dlg) {
        auto* dlg = new CAsmSearchDlg();
        // Filled before Create, because OnInitDialog runs inside it and reads these values.
        dlg->m_data = settings ? *settings : g_settings;
        dlg->m_data.owner = view;
        dlg->SetOwnerPtr(&dlg->m_data);
        g_dlg = dlg;
        if (!dlg->Create(CAsmSearchDlg::IDD, nullptr)) {
            g_dlg = nullptr;
            delete dlg;
            return 0;
        }
    }
    g_dlg->ShowWindow(SW_SHOWNORMAL);
    ::SetWindowPos(g_dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return 1;
}

CAsmSearchDlg* dasGetModelessDlg() {
    return g_dlg;
}

void dasUpdateSearchButtons(CAsmSearchDlg* dlg) {
    // Leaves the buttons alone while a search runs, when only Stop is meant to work.
    if (!dlg || !dlg->m_hWnd || dasIsSearching()) return;
    const bool text = ::GetWindowTextLengthA(::GetDlgItem(dlg->m_hWnd, IDC_SRCH_TEXT)) > 0;
    // Find Next needs a disassembly window to search and a stopped CPU; storing the settings needs
    // neither.
    dlgEnableItem(dlg, IDOK, activeDisasm() && !cpuIsRunning() && text);
    dlgEnableItem(dlg, IDC_SRCH_SETFIND, text);
}

void dasSetSearchDlgState(CAsmSearchDlg* dlg, int idle) {
    if (!dlg || !dlg->m_hWnd) return;
    for (int id : {IDC_SRCH_CASE, IDC_SRCH_UP, IDC_SRCH_DOWN, int(IDOK), int(IDCANCEL),
                   IDC_SRCH_TEXT_LABEL, IDC_SRCH_TEXT, IDC_ASRCH_SCAN, IDC_SRCH_DIRECTION,
                   IDC_ASRCH_ADDR_LABEL, IDC_SRCH_SETFIND, int(IDHELP_BUTTON), IDC_ASRCH_START,
                   IDC_ASRCH_END, IDC_ASRCH_DASH})
        dlgEnableItem(dlg, id, idle);
    const HWND w = dlg->m_hWnd;
    // Close and Stop trade places: the one that has no use in the current state is hidden.
    if (HWND close = ::GetDlgItem(w, IDCANCEL)) ::ShowWindow(close, idle ? SW_SHOW : SW_HIDE);
    if (HWND stop = ::GetDlgItem(w, IDC_SRCH_STOP)) {
        ::ShowWindow(stop, idle ? SW_HIDE : SW_SHOW);
        ::EnableWindow(stop, !idle);
        // The control that had the focus has just been disabled, so without this the keyboard
        // would reach nothing. Enter then triggers Stop, and Find Next again once idle.
        if (!idle) ::SetFocus(stop);
    }
    ::SendMessageA(w, DM_SETDEFID, idle ? IDOK : IDC_SRCH_STOP, 0);
}
