// The Timer dialog.
#include "tmr_dialog.h"

#include "evdlg_button.h"
#include "evdlg_choosers.h"
#include "evdlg_frame.h"
#include "evdlg_kinddlg.h"
#include "evdlg_modeless.h"
#include "evdlg_pane.h"
#include "evl_dragdrop.h"
#include "evl_listbox.h"
#include "evm_window.h"
#include "evt_addmode.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "tmr_events.h"
#include "tmr_results.h"
#include "tmr_window.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "util/dragrec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Control ids, with string ids under S_. Loops in this dialog rely on unbroken runs: the six time
// fields 1006 to 1011, directly followed by their six labels 1012 to 1017. An id put between them
// would be treated as one of them.
enum : int {
    ID_NAMELABEL = 100,
    ID_STARTLABEL = 200,
    ID_START = 201,
    ID_ENDLABEL = 202,
    ID_END = 203,
    ID_UNITLABEL = 207,
    ID_UNIT = 208,
    ID_BREAKGROUP = 1001,
    ID_RATELABEL = 1002,
    ID_RATE = 1004,
    ID_HOUR = 1006,
    ID_NSEC = 1011,
    ID_FIRSTLABEL = 1012,
    ID_LASTLABEL = 1017,
    ID_ON = 1018,
    ID_OFF = 1019,
    ID_OVERFLOW = 1104,
    ID_FRAME = 65535,
    S_RUNBREAK = 376,
    S_UNITS = 377,
    S_RATES = 349,
};
// The result fields attached to m_fields, which the colour handling in WindowProc looks through.
constexpr int kFieldIds[4] = {TMR_ID_PASS, TMR_ID_TOTAL, TMR_ID_AVERAGE, TMR_ID_MAX};
// The mode bit behind the Overflow button of the Run-Break timer: ShowTimeOut reads it and Apply
// writes it.
constexpr uint16_t kFlagRunBreakFlags = 0x20;

// The Run-Break timer's unit, kept here and not in a timer record, so that it outlives the dialog
// window. OnUnitChange sets it.
uint32_t g_rbUnit = 0;
std::string g_loadedName; // the name field's text when a timer was last loaded
tmrMark g_mark;           // the dialog's overflow flags

HWND dlgHwnd() {
    return CTimerDlg::GetOpenHwnd();
}

int countOf(HWND dlg, int id) {
    const HWND l = ::GetDlgItem(dlg, id);
    return l ? int(::SendMessageA(l, LB_GETCOUNT, 0, 0)) : 0;
}

bool checked(HWND dlg, int id) {
    return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

// One of ON, OFF and Overflow checked.
void choose(HWND dlg, int id) {
    // All three buttons are written on each call, so a second one can never stay checked; an id
    // that is none of the three would clear them all.
    for (int c : {int(ID_ON), int(ID_OFF), int(ID_OVERFLOW)})
        ::CheckDlgButton(dlg, c, c == id ? BST_CHECKED : BST_UNCHECKED);
}

void enableTimeFields(HWND dlg, bool on) {
    // Takes fields and labels in a single run, ID_HOUR (1006) to ID_LASTLABEL (1017).
    for (int id = ID_HOUR; id <= ID_LASTLABEL; ++id)
        ::EnableWindow(::GetDlgItem(dlg, id), on);
}

// A time field's value; -1 when it is not a number within LIMIT.
long timeField(HWND dlg, int id, long limit) {
    char text[16] = "";
    ::GetDlgItemTextA(dlg, id, text, sizeof text);
    char* start = text;
    utlTrim(text, &start);
    // An empty or blank field counts as 0, so the user need not fill in all six.
    if (!*start) return 0;
    // Digits alone are accepted, so a sign, a point or a blank inside makes the field invalid.
    for (const char* p = start; *p; ++p)
        if (*p < '0' || *p > '9') return -1;
    const long v = std::strtol(start, nullptr, 10);
    // The limit itself is allowed: with a limit of 1000, "1000" is taken and "1001" gives -1. A
    // number too long for strtol comes back as the largest long and fails here too.
    return v > limit ? -1 : v;
}

// ---- probe values for the acceptance tests

std::string probeState() {
    char out[16];
    std::snprintf(out, sizeof out, "%04x", unsigned(dlgHwnd() ? CTimerDlg::GetState() : 0));
    return out;
}

std::string fieldsOf(HWND w) {
    std::string out;
    // Steps by two, since labels and values alternate in the ids. Without a window the loop does
    // not start and the text is empty.
    for (int id = TMR_ID_PASS; w && id <= TMR_ID_MIN; id += 2) {
        char t[64] = "";
        ::GetDlgItemTextA(w, id, t, sizeof t);
        out += std::string(id == TMR_ID_PASS ? "" : "|") + t;
    }
    return out;
}

std::string probeResults() {
    return fieldsOf(dlgHwnd());
}

std::string probeLists() {
    std::string out;
    for (int id : {int(ID_START), int(ID_END)}) {
        const HWND l = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), id) : HWND();
        // A semicolon parts the two lists and commas part the names: a and b in Start with c in
        // End give "a,b;c". With the dialog closed the result is ";".
        out += id == ID_END ? ";" : "";
        for (int i = 0, n = l ? int(::SendMessageA(l, LB_GETCOUNT, 0, 0)) : 0; i < n; ++i) {
            char name[EVT_NAME_MAX + 1] = "";
            if (const HLST node = evlGetItemNode(l, i)) dbEvtGetName(node, name);
            out += std::string(i ? "," : "") + name;
        }
    }
    return out;
}

// Each open result window: its caption, then its fields.
std::string probeWindows() {
    std::string out;
    for (HLST h = *dbTmrGetListHead(); h; h = hlstNext(h)) {
        const HWND w = dbTmrGetWindow(uint16_t(hlstGetKey(h)));
        // A timer may have no result window, or one that has been destroyed since; both are passed
        // over.
        if (!w || !::IsWindow(w)) continue;
        char caption[64] = "";
        ::GetWindowTextA(w, caption, sizeof caption);
        out += std::string(caption) + "=" + fieldsOf(w) + "\n";
    }
    return out;
}

std::string probeClipboard() {
    std::string out;
    if (!::OpenClipboard(HWND())) return out;
    if (HGLOBAL mem = ::GetClipboardData(CF_TEXT))
        if (const auto* p = static_cast<const char*>(::GlobalLock(mem))) {
            // The length is bounded by the size of the memory block, in case the text in it has no
            // terminating zero.
            out.assign(p, strnlen(p, ::GlobalSize(mem)));
            ::GlobalUnlock(mem);
        }
    ::CloseClipboard();
    return out;
}

} // namespace

void CTimerDlg::AddProbes() {
    mvxProbeValue("tmrstate", probeState);
    mvxProbeValue("tmrresults", probeResults);
    mvxProbeValue("tmrlists", probeLists);
    mvxProbeValue("tmrwindows", probeWindows);
    mvxProbeValue("clipboard", probeClipboard);
}

const evdlgKindOps kTmrDlgOps = evdlgOpsOf<CTimerDlg>::ops;

// This text is more than a label: the dialog recognises the Run-Break timer by comparing names
// with it. The built-in word steps in when the resource gives nothing, so the name is never empty.
std::string tmrRunBreakName() {
    char text[16] = "";
    resLoadString(S_RUNBREAK, text, sizeof text);
    return text[0] ? text : "Run-Break";
}

// Finds out which timer a name means. A result of 0 with number 0 has two meanings: the Run-Break
// timer if runBreak is 1, otherwise a usable name that no timer has yet. Callers must therefore
// look at runBreak before they use the number.
int tmrCheckName(const char* name, uint16_t* number, int* runBreak) {
    *number = 0;
    *runBreak = 0;
    // Works on a copy, as trimming needs a writable buffer; a null name is treated as an empty
    // one.
    std::string text = name ? name : "";
    char* start = text.data();
    utlTrim(text.data(), &start);
    // Compared before the general name check, so the reserved name never gets as far as a search
    // among the timers.
    if (*start && start == tmrRunBreakName()) {
        *runBreak = 1;
        return 0;
    }
    return evdlgCheckName(start, EVT_K_TIMER, number);
}

CTimerDlg::CTimerDlg() : CEvtKindDlgOf(WM_EV_LOADTIMER, WM_EV_TIMERNAMESEL) {
    m_helpId = TMR_HELP_ID;
    m_dlgNumber = TMR_DLG_NUMBER;
}

void CTimerDlg::Close() {
    const HWND d = dlgHwnd();
    if (!d) return;
    // Add mode is ended and the placement saved while the window still exists; after DestroyWindow
    // there would be no position to read.
    evdlgCloseAddMode(EVT_K_TIMER);
    guiSaveDlgPlacement(d, TMR_PLACEMENT);
    ::DestroyWindow(d);
}

int CTimerDlg::Refresh(int mode, int flag) {
    return single().Refresh(EVT_K_TIMER, mode, flag,
                            {int(ID_START), int(ID_END), int(EVDLG_ID_PANELIST)});
}

// Has two uses. With TMR_NONE just the pane's modes are applied, or merely stored for the next
// opening if the dialog is closed. With any other number the base class restores that timer, and
// the Run-Break timer then needs its name put in by hand.
void CTimerDlg::ApplySettings(uint16_t last, int pane, int detail, int sort) {
    evdlgModState& mod = single().mod;
    if (last == TMR_NONE) {
        mod.pane = pane;
        const HWND d = dlgHwnd();
        if (!d) {
            mod.detail = detail;
            mod.sort = sort;
            return;
        }
        evdlgApplyMgrModes(d, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN, detail, sort, &mod.detail,
                           &mod.sort);
        evdlgExpand(d, EVDLG_ID_PANELABEL, EVDLG_ID_PANEOTHER, EVDLG_ID_EXPAND, mod.pane);
        return;
    }
    const HWND d = dlgHwnd();
    const uint16_t shown = last;
    CEvtKindDlgOf::ApplySettings(last, pane, detail, sort);
    if (d && shown == TMR_RUNBREAK_NO) {
        ::SetDlgItemTextA(d, EVDLG_NAME_ID, tmrRunBreakName().c_str());
        // Setting the text alone loads nothing; SyncName brings the controls and the state in line
        // with the new name.
        single().dlg->SyncName();
    }
}

uint32_t CTimerDlg::RunBreakUnit() {
    return g_rbUnit;
}

void CTimerDlg::MarkResults(uint16_t number, uint16_t overflow) {
    CTimerDlg* const dlg = single().dlg;
    // The flags are taken only while the dialog still shows the name it last loaded. Otherwise the
    // marks of one timer would colour the fields of another.
    if (!dlg || dlg->ReadName() != g_loadedName) return;
    g_mark.number = number;
    // One flag for each of the lowest three bits: an overflow value of 5 (binary 101) sets flag[0]
    // and flag[2] and clears flag[1].
    for (int i = 0; i < 3; ++i)
        g_mark.flag[i] = uint8_t((overflow >> i) & 1);
}

// ---- the dialog

void CTimerDlg::DoDataExchange(CDataExchange* dx) {
    CModelessDlgBase::DoDataExchange(dx);
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, kFieldIds[i], m_fields[i]);
}

BOOL CTimerDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    // Without event timers the dialog still opens, but serves the Run-Break timer alone.
    const bool timers = dbEvtCanTimer() != 0;
    const uint16_t listFlags = EVL_F_CONDLIST | EVL_F_REPLACE | EVL_F_GROUP | EVL_F_BORDER;
    // The two event lists are created here, before InitFrame and before anything addresses them by
    // id.
    evdlgCreateEventList(d, ID_START, listFlags, TMR_LIST_MAX);
    evdlgCreateEventList(d, ID_END, listFlags, TMR_LIST_MAX);
    InitFrame();
    // Room for "Run-Break"; without timers no names but it.
    const HWND name = ::GetDlgItem(d, EVDLG_NAME_ID);
    wndComboLimitText(name, EVT_NAME_MAX + 1);
    if (!timers) wndComboResetContent(name);
    evlActivateInGroup(d, ID_START, ID_START, ID_END);
    const HWND unit = ::GetDlgItem(d, ID_UNIT);
    for (int i = 0; i < 5; ++i) {
        char text[16] = "";
        resGetListItem(S_UNITS, text, sizeof text, i);
        // The unit's number is stored as item data, because the place of an entry in the combo box
        // need not equal it. GetUnit and ShowTimer go by this data and not by the position.
        const LRESULT at = wndComboAddString(unit, text);
        ::SendMessageA(unit, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    if (!timers) {
        ::SendMessageA(unit, CB_SETCURSEL, WPARAM(g_rbUnit), 0);
        ::EnableWindow(name, FALSE);
    }
    ::EnableWindow(::GetDlgItem(d, EVDLG_ID_ADDLINK),
                   guiIsFeatureOn(2048) && guiIsFeatureOn(-14) && !evdlgAddModeOf(EVT_K_LINK));
    const HWND rate = ::GetDlgItem(d, ID_RATE);
    // Here the position itself is the rate index, which SelectedRate passes to tmrIndexToRate, so
    // the texts must go in by index and stay in that order. TMR_RATE_MAX is included.
    for (int i = 0; i <= TMR_RATE_MAX; ++i) {
        char text[16] = "";
        resGetListItem(S_RATES, text, sizeof text, i);
        wndComboAddString(rate, text);
    }
    ::SendMessageA(rate, CB_SETCURSEL, 0, 0);
    // Without this feature no time can be entered, but Overflow stays available.
    if (!guiIsFeatureOn(-2))
        for (int id : {int(ID_BREAKGROUP), int(ID_ON), int(ID_OFF)})
            ::EnableWindow(::GetDlgItem(d, id), FALSE);
    choose(d, ID_OFF);
    enableTimeFields(d, false);
    // Four characters are enough for 1000, the largest value ReadFields accepts in any of the
    // fields.
    for (int id = ID_HOUR; id <= ID_NSEC; ++id) {
        ::SendDlgItemMessageA(d, id, EM_LIMITTEXT, 4, 0);
        wndSetDlgItemTextQuiet(d, id, "0");
    }
    ::EnableWindow(::GetDlgItem(d, EVDLG_ID_ADDEVENT), timers && !evdlgAddModeOf(EVT_K_COND));
    // Set shows in Enable's place, Restore in Clear's.
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_ENABLE), SW_HIDE);
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_RESTORE), SW_HIDE);
    // Both ways end in SyncName: with timers through the handling of the list message, without
    // them by the direct call.
    if (timers) {
        ::SendMessageA(d, WM_FR_EVTLISTCHANGED, 0, 0);
    } else {
        ::SetDlgItemTextA(d, EVDLG_NAME_ID, tmrRunBreakName().c_str());
        SyncName();
    }
    return TRUE;
}

// The name and the two lists at the left, the results, unit, rate and
// time-out in the middle, the command column at the right, the Event
// Manager pane at the bottom.
void CTimerDlg::Layout() {
    // Margin, gap, height of a text line and height of a field, from which the places below are
    // worked out.
    const int m = 10, g = 6, lh = 16, fh = 22;
    const int bh = SizeOf(IDOK, SIZE{0, 22}).cy;
    const auto width = [&](int id, int least) { return int(SizeOf(id, SIZE{least, 0}).cx); };
    // Left: the name, the lists and their buttons in a frame.
    const int lw = width(ID_NAMELABEL, 80);
    Place(ID_NAMELABEL, m, m + (fh - lh) / 2, lw, lh);
    const int fx = m + lw + 8 + 18;
    Place(EVDLG_NAME_ID, fx, m, 120, fh);
    const int bw = std::max(width(EVDLG_ID_ADDEVENT, 90), width(EVDLG_ID_ADDLINK, 90));
    // A column must be wide enough for its button, and both together must reach the right edge of
    // the name field. With lw 80, bw 90 and g 6, fx is 116, the larger term is 116 + 120 - 10 - 20
    // = 206, and colW is 103 - 3 = 100. The frame is then 226 wide and ends at 236, just like the
    // name field.
    const int in = 10, colW = std::max(2 * bw + g, fx + 120 - m - 2 * in) / 2 - g / 2;
    // Six rows of list items and 4 more pixels.
    const int gy = m + fh + g, listTop = gy + in + lh + 2, listH = 6 * EVL_ITEM_H + 4;
    const int gw = 2 * colW + g + 2 * in;
    Place(ID_STARTLABEL, m + in, gy + in, colW, lh);
    Place(ID_ENDLABEL, m + in + colW + g, gy + in, colW, lh);
    Place(ID_START, m + in, listTop, colW, listH);
    Place(ID_END, m + in + colW + g, listTop, colW, listH);
    int y = listTop + listH + g;
    Place(EVDLG_ID_ADDEVENT, m + in, y, colW, bh);
    Place(EVDLG_ID_ADDLINK, m + in + colW + g, y, colW, bh);
    y += bh + g;
    Place(EVDLG_ID_OPEN, m + in, y, colW, bh);
    Place(EVDLG_ID_REMOVE, m + in + colW + g, y, colW, bh);
    const int leftBottom = y + bh + in;
    Place(ID_FRAME, m, gy, gw, leftBottom - gy);

    // Middle: the result group, unit and rate, the time-out group.
    const int mx = m + gw + m, mw = 300;
    const int rl = 60, rv = mw - 2 * in - rl - g;
    y = m + in + 4;
    // Labels have the odd ids 301 to 309, and each value has the id after its label.
    for (int id = 301; id <= 309; id += 2) {
        Place(id, mx + in, y, rl, lh);
        Place(id + 1, mx + in + rl + g, y, rv, lh);
        y += lh + 4;
    }
    const int rbw = (mw - 2 * in - 2 * g) / 3;
    int x = mx + in;
    for (int id : {int(TMR_ID_INIT), int(TMR_ID_COPY), int(TMR_ID_VIEW)}) {
        Place(id, x, y, rbw, bh);
        x += rbw + g;
    }
    y += bh + in;
    // The group box is placed after its contents, since its height is known only then. The
    // time-out group below works the same way, from the top remembered in by.
    Place(TMR_ID_GROUP, mx, m, mw, y - m);
    y += g;
    const int half = (mw - g) / 2, cl = 70;
    Place(ID_UNITLABEL, mx, y + (fh - lh) / 2, cl, lh);
    Place(ID_UNIT, mx + cl, y, half - cl, fh);
    Place(ID_RATELABEL, mx + half + g, y + (fh - lh) / 2, cl + 10, lh);
    Place(ID_RATE, mx + half + g + cl + 10, y, half - cl - 10, fh);
    y += fh + g;
    const int by = y;
    y += lh + 4;
    x = mx + in;
    for (int id : {int(ID_ON), int(ID_OFF), int(ID_OVERFLOW)}) {
        Place(id, x, y, 80, lh + 2);
        x += 80 + g;
    }
    y += lh + 2 + g;
    const int tw = 44, tl = 38, step = (mw - 2 * in) / 3;
    for (int i = 0; i < 6; ++i) {
        // Three fields to a row: index 4 comes to column 1 of row 1. Field and label share the
        // index, so both id runs must have the same order.
        const int cx = mx + in + (i % 3) * step, cy = y + (i / 3) * (fh + 4);
        Place(ID_HOUR + i, cx, cy, tw, fh);
        Place(ID_FIRSTLABEL + i, cx + tw + 4, cy + (fh - lh) / 2, tl, lh);
    }
    y += 2 * (fh + 4) + in - 4;
    Place(ID_BREAKGROUP, mx, by, mw, y - by);
    const int midBottom = y;

    // Right: the command column; Set and Enable share a place, Clear and Restore too.
    const int cx = mx + mw + m;
    // All buttons of the column get the width of the widest, including those hidden at the moment,
    // so that a swap of two buttons moves nothing.
    int cw = 0;
    for (int id :
         {int(IDOK), int(EVDLG_ID_NEW), int(EVDLG_ID_SET), int(EVDLG_ID_ENABLE),
          int(EVDLG_ID_CLEAR), int(EVDLG_ID_RESTORE), int(IDCANCEL), 9, int(EVDLG_ID_EXPAND),
          int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)})
        cw = std::max(cw, width(id, 80));
    y = PlaceCommandColumn(cx, m, cw, bh);
    const int bottom = std::max(leftBottom, midBottom);
    // Level with the bottom of the groups, unless the command column reaches further down.
    const int expandY = std::max(y, bottom - bh);
    Place(EVDLG_ID_EXPAND, cx, expandY, cw, bh);

    // The pane.
    const int py = std::max(bottom, expandY + bh) + g + 4;
    // The window is fitted last, when the right edge of the column and the end of the pane are
    // known.
    FitClient(cx + cw + m, PlacePane(py, cx - m - m, cx, cw, bh));
}

void CTimerDlg::PlaceControls() {
    Layout();
}

// Gives the trimmed name, but may also write: without event timers any other text in the field is
// replaced by the Run-Break name, and that name is returned.
std::string CTimerDlg::ReadName() {
    char text[64] = "";
    ::GetDlgItemTextA(m_hWnd, EVDLG_NAME_ID, text, EVT_NAME_MAX + 2);
    if (!dbEvtCanTimer() && text != tmrRunBreakName()) {
        ::SetDlgItemTextA(m_hWnd, EVDLG_NAME_ID, tmrRunBreakName().c_str());
        ::GetDlgItemTextA(m_hWnd, EVDLG_NAME_ID, text, EVT_NAME_MAX + 2);
    }
    char* start = text;
    utlTrim(text, &start);
    return start;
}

uint32_t CTimerDlg::GetUnit() const {
    const HWND unit = ::GetDlgItem(m_hWnd, ID_UNIT);
    const LRESULT at = unit ? ::SendMessageA(unit, CB_GETCURSEL, 0, 0) : -1;
    // No selection gives 0, which is a real unit too. To learn whether a unit is chosen at all,
    // look at the field's text as ContentsEmpty does.
    if (at < 0) return 0;
    const LRESULT v = ::SendMessageA(unit, CB_GETITEMDATA, WPARAM(at), 0);
    return v >= 0 && v <= 4 ? uint32_t(v) : 0;
}

uint32_t CTimerDlg::SelectedRate() const {
    const LRESULT at = ::SendDlgItemMessageA(m_hWnd, ID_RATE, CB_GETCURSEL, 0, 0);
    return tmrIndexToRate(at < 0 ? 0 : uint32_t(at));
}

// Empties the controls but changes neither the name nor the state; callers that need a new state
// set it themselves.
void CTimerDlg::ClearContents() {
    const HWND d = m_hWnd;
    for (int id : {int(ID_START), int(ID_END)})
        if (const HWND l = ::GetDlgItem(d, id)) {
            ::SendMessageA(l, LB_RESETCONTENT, 0, 0);
            ::InvalidateRect(l, nullptr, TRUE);
        }
    // With timers the unit becomes blank, which ContentsEmpty takes as part of being empty.
    // Without them the Run-Break timer's unit stays selected.
    if (dbEvtCanTimer()) ::SendDlgItemMessageA(d, ID_UNIT, CB_SETCURSEL, WPARAM(-1), 0);
    choose(d, ID_OFF);
    enableTimeFields(d, false);
    for (int id = ID_HOUR; id <= ID_NSEC; ++id)
        wndSetDlgItemTextQuiet(d, id, "0");
    ::SendDlgItemMessageA(d, ID_RATE, CB_SETCURSEL, 0, 0);
}

// The time-out choice of timer NUMBER (0 the Run-Break timer) from the kernel.
void CTimerDlg::ShowTimeOut(uint16_t number) {
    const HWND d = m_hWnd;
    int which = ID_OFF;
    uint64_t count = 0;
    if (number == TMR_RUNBREAK_NO) {
        uint16_t flags = 0, index = 0;
        // The Run-Break timer has no time-out value, so it is either Overflow or OFF.
        if (tmrGetMode(0, &flags, &index) == 0 && (flags & kFlagRunBreakFlags)) which = ID_OVERFLOW;
    } else {
        tmrEvtRec rec{};
        rec.number = number;
        if (dbTmrToRecord(&rec) == 0 && (rec.mode & 2)) {
            // Mode bit 2 says that there is a time-out, and a value of 0 then means Overflow.
            // ReadFields writes the same coding, so the two must change together.
            which = rec.timeout ? ID_ON : ID_OVERFLOW;
            count = rec.timeout;
        }
    }
    choose(d, which);
    enableTimeFields(d, which == ID_ON && guiIsFeatureOn(-2));
    // The count is split by the rate selected in the combo box, not by one from the record.
    // Callers therefore set the rate first, as ShowTimer and SyncName do.
    const tmrTime t = tmrSplitTime(count, SelectedRate());
    const unsigned long v[6] = {(unsigned long)t.h, t.m, t.s, t.ms, t.us, t.ns};
    for (int i = 0; i < 6; ++i) {
        char text[24];
        std::snprintf(text, sizeof text, "%lu", v[i]);
        wndSetDlgItemTextQuiet(d, ID_HOUR + i, text);
    }
}

void CTimerDlg::ShowTimer(const tmrEvtRec& rec) {
    const HWND d = m_hWnd;
    // Emptied first, because the condition numbers are added to the lists.
    ClearContents();
    evlAddCondNumbers(::GetDlgItem(d, ID_START), rec.start);
    evlAddCondNumbers(::GetDlgItem(d, ID_END), rec.end);
    const HWND unit = ::GetDlgItem(d, ID_UNIT);
    for (int i = 0, n = int(wndComboGetCount(unit)); i < n; ++i)
        if (::SendMessageA(unit, CB_GETITEMDATA, WPARAM(i), 0) == LRESULT(rec.unit))
            ::SendMessageA(unit, CB_SETCURSEL, WPARAM(i), 0);
    tmrShowResults(d, rec.number, rec.unit);
    // An open result window of this timer is told to read again in the same unit, which travels in
    // the upper half of wParam.
    dbTmrSendToWindow(rec.number, WM_COMMAND, MAKEWPARAM(TMR_CMD_READ, rec.unit), 0);
    ::SendDlgItemMessageA(d, ID_RATE, CB_SETCURSEL, WPARAM(tmrRateToIndex(rec.rate)), 0);
    // Comes after the rate has been selected, since the time fields are worked out from it.
    ShowTimeOut(rec.number);
}

// FIXED is the Run-Break timer, which has no start or end events and no time value. OFF and
// Overflow are not touched, because Apply still reads Overflow for that timer.
void CTimerDlg::EnableEventControls(bool fixed) {
    const HWND d = m_hWnd;
    for (int id : {int(ID_STARTLABEL), int(ID_START), int(ID_ENDLABEL), int(ID_END)}) {
        // The event lists have an enabling function of their own; the labels go the general way.
        if (id == ID_START || id == ID_END)
            evlEnable(::GetDlgItem(d, id), !fixed);
        else
            evdlgEnableItem(d, id, EVDLG_NAME_ID, !fixed);
    }
    evdlgEnableItem(d, TMR_ID_INIT, EVDLG_NAME_ID, !fixed);
    evdlgEnableItem(d, EVDLG_ID_ADDEVENT, EVDLG_NAME_ID,
                    !fixed && dbEvtCanTimer() && !evdlgAddModeOf(EVT_K_COND));
    evdlgEnableItem(d, ID_ON, EVDLG_NAME_ID, !fixed && guiIsFeatureOn(-2));
    if (fixed)
        evdlgEnableItem(d, EVDLG_ID_PANEADD, EVDLG_NAME_ID, 0);
    else
        evdlgEnableAddButton(d, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, 3, 0);
}

// The timer NAME names as the name field's request found it (NUMBER): the
// Run-Break timer (0) in fixed mode, TMR_NONE when it names no timer.
uint16_t CTimerDlg::NamedTimer(const std::string& name, uint16_t number, uint16_t* request) {
    // The request is overwritten and not added to, so whatever the name check found is dropped.
    // Without event timers this holds for any name.
    if (name == tmrRunBreakName() || !dbEvtCanTimer()) {
        *request = EVDLG_S_FIXED;
        return TMR_RUNBREAK_NO;
    }
    return (*request & EVDLG_S_EXISTS) ? number : uint16_t(TMR_NONE);
}

// The request applied after the name was read or typed; NUMBER is 0 for the
// Run-Break timer and TMR_NONE for no timer.
void CTimerDlg::AfterName(uint16_t number, uint16_t request, const std::string& name) {
    const HWND d = m_hWnd;
    const bool fixed = (request & EVDLG_S_FIXED) != 0;
    bool loadedRunBreak = false;
    if (request & (EVDLG_S_EXISTS | EVDLG_S_FIXED | EVDLG_S_CLEARED)) {
        g_loadedName = name;
        ::SendMessageA(d, WM_EV_LOADTIMER, 0,
                       LPARAM(uint32_t(number) | uint32_t(EVT_K_TIMER) << 16));
        // Loading the Run-Break timer already shows its results, so the step below must not do it
        // a second time.
        loadedRunBreak = number == TMR_RUNBREAK_NO;
    }
    // Compares with the timer shown before, so callers must change mod_->last after this call and
    // not before it.
    if (number != mod_->last && !loadedRunBreak)
        tmrShowResults(d, number, number == TMR_RUNBREAK_NO ? g_rbUnit : GetUnit());
    EnableEventControls(fixed);
    // The fixed bit is dropped before the new state is set, or it would stay on after a change
    // from the Run-Break timer to another one.
    if (!fixed) mod_->state = uint16_t(mod_->state & ~EVDLG_S_FIXED);
    evdlgSetState(d, &mod_->state, request);
}

// Brings the whole dialog in line with the text in the name field: finds the timer, loads it, sets
// the state and remembers the number. Restore uses it as well, because loading again throws the
// edits away.
void CTimerDlg::SyncName() {
    const HWND d = m_hWnd;
    mod_->state = uint16_t(mod_->state & ~EVDLG_S_FIXED);
    uint16_t request = 0;
    const std::string name = ReadName();
    // The inner call fills in the request before NamedTimer runs, which then reads it or replaces
    // it.
    const uint16_t number = NamedTimer(name, evdlgNameState(d, EVT_K_TIMER, &request), &request);
    AfterName(number, request, name);
    // Unlike typing in the field, this also stores TMR_NONE, so a name without a timer forgets the
    // previous one.
    mod_->last = number;
    g_loadedName = name;
    if (number != TMR_NONE) {
        uint16_t flags = 0, index = 0;
        tmrGetMode(number, &flags, &index);
        // A timer's own rate: the kernel's mode takes it only when it is set.
        tmrEvtRec rec{};
        rec.number = number;
        // The record's rate takes the place of the index read from the kernel; if the record
        // cannot be read, the kernel's index stays.
        if (number != TMR_RUNBREAK_NO && dbTmrToRecord(&rec) == 0)
            index = uint16_t(tmrRateToIndex(rec.rate));
        ::SendDlgItemMessageA(d, ID_RATE, CB_SETCURSEL, WPARAM(index), 0);
        // Repeated after the rate is selected, as the split into hours to nanoseconds depends on
        // it.
        ShowTimeOut(number);
    }
    if (const HWND b = ::GetDlgItem(d, EVDLG_ID_IMAGE)) evdlgUpdateImageButton(b, name.c_str());
}

void CTimerDlg::OnListChangedMsg() {
    const HWND combo = ::GetDlgItem(m_hWnd, EVDLG_NAME_ID);
    char name[EVT_NAME_MAX + 1] = "";
    // The dialog follows the timer by number, so a renamed timer stays shown under its new name.
    // The Run-Break timer has no place in the event list and gets its fixed text.
    if (mod_->last == TMR_RUNBREAK_NO) {
        ::SetWindowTextA(combo, tmrRunBreakName().c_str());
    } else if (mod_->last != TMR_NONE &&
               dbEvtGetNameByKey(dbEvtList(), mod_->last, EVT_K_TIMER, name) == 0 && name[0]) {
        const LRESULT at = ::SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
        // A name that the combo box does not hold yet is written as plain text instead.
        if (at >= 0)
            ::SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
        else
            ::SetWindowTextA(combo, name);
    } else if (wndComboGetCount(combo) > 0) {
        char first[64] = "";
        ::SendMessageA(combo, CB_GETLBTEXT, 0, LPARAM(first));
        // Nothing was shown, or that timer is gone: the first entry is taken, or the second if the
        // first is Run-Break. When there is no second, selecting it fails and the field is
        // emptied.
        if (first != tmrRunBreakName())
            ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
        else if (::SendMessageA(combo, CB_SETCURSEL, 1, 0) < 0)
            ::SetWindowTextA(combo, "");
    }
    SyncName();
}

// Turns the controls into a record and returns 0 or the code of the first problem, in the order
// name, events, time. A number of 0 in the record means that a new timer is to be made.
int CTimerDlg::ReadFields(tmrEvtRec* rec, std::string* name) {
    const HWND d = m_hWnd;
    *rec = tmrEvtRec{};
    *name = ReadName();
    uint16_t number = 0;
    int runBreak = 0;
    if (const int rc = tmrCheckName(name->c_str(), &number, &runBreak)) return rc;
    // The Run-Break timer is not made from events, so its name is refused here; Apply handles it
    // on its own path.
    if (runBreak) return EVT_E_OTHERKIND;
    rec->number = number;
    // One place more than the list maximum, for the zero that ends the numbers. A zero in the
    // first place therefore means an empty list.
    evlGetCondNumbers(::GetDlgItem(d, ID_START), rec->start, TMR_LIST_MAX + 1);
    evlGetCondNumbers(::GetDlgItem(d, ID_END), rec->end, TMR_LIST_MAX + 1);
    if (!rec->start[0] || !rec->end[0]) return TMR_E_NOEVENT;
    rec->unit = GetUnit();
    rec->rate = SelectedRate();
    long v[6];
    // The fields are checked even when no time-out is chosen, so a wrong one stops OFF and
    // Overflow too. Hours go up to 24, the others up to 1000.
    for (int i = 0; i < 6; ++i)
        if ((v[i] = timeField(d, ID_HOUR + i, i == 0 ? 24 : 1000)) < 0) return TMR_E_BADTIME;
    const uint64_t count = tmrTimeToCount(rec->rate, uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]),
                                          uint32_t(v[3]), uint32_t(v[4]), uint32_t(v[5]));
    if (checked(d, ID_ON)) {
        // A count of 0 must not be stored with ON, because mode bit 2 with a value of 0 means
        // Overflow. It arises when all fields are 0 or the time is too short for the rate.
        if (count == 0) return TMR_E_INACCURATE;
        // The count must fit in 32 bits: 4294967295 is the largest accepted, 4294967296 is
        // refused.
        if (count >> 32) return TMR_E_BADTIME;
        rec->mode |= 2;
        rec->timeout = count;
    } else if (checked(d, ID_OVERFLOW)) {
        rec->mode |= 2;
        rec->timeout = 0;
    } else {
        rec->mode = uint16_t(rec->mode & ~2);
        rec->timeout = 0;
    }
    return 0;
}

// Makes the timer, or replaces the one of the same name, by giving evdlgSetWithReplace three
// steps: keep remembers the old timer, add makes the new one and addKept makes the old one again.
int CTimerDlg::SetEvent() {
    tmrEvtRec rec{};
    std::string name;
    if (const int rc = ReadFields(&rec, &name)) return rc;
    const uint16_t existing = rec.number;
    tmrEvtRec kept{};
    evdlgSetSteps steps;
    // The replaced timer's result window goes over to the new one.
    steps.keep = [&](uint16_t number) {
        // The whole record is read first, result window included, and only then is the window
        // taken away from the old timer. In the other order the handle would be lost.
        kept.number = number;
        dbTmrToRecord(&kept);
        dbTmrSetWindow(number, HWND());
        return dbTmrIsSet(number) != 0;
    };
    steps.add = [&](uint16_t* number) {
        // The record still holds the number of the timer being replaced; 0 asks for a new one.
        rec.number = 0;
        const int rc = dbTmrAdd(&rec, name.c_str());
        *number = rec.number;
        // Only after a successful add does the window change hands; after a failure kept still
        // holds it for addKept.
        if (rc == 0 && kept.window) dbTmrSetWindow(rec.number, kept.window);
        return rc;
    };
    steps.addKept = [&](uint16_t* number) {
        // The handle is taken out of the record before the add and attached afterwards under the
        // new number. If the old timer cannot be made again, the window has nothing left to show
        // and is closed.
        const HWND window = kept.window;
        kept.number = 0;
        kept.window = HWND();
        const int rc = dbTmrAdd(&kept, name.c_str());
        *number = kept.number;
        if (rc == 0 && window)
            dbTmrSetWindow(kept.number, window);
        else if (window && ::IsWindow(window))
            ::SendMessageA(window, WM_CLOSE, 0, 0);
        return rc;
    };
    return evdlgSetWithReplace(m_hWnd, EVT_K_TIMER, name.c_str(), existing, steps);
}

void CTimerDlg::FocusOnError(int rc) {
    const HWND d = m_hWnd;
    int to = EVDLG_NAME_ID;
    if (rc == TMR_E_NOCOND)
        to = countOf(d, ID_START) ? ID_END : ID_START;
    else if (rc == 1026 || rc == 1027 || rc == 1028 || rc == TMR_E_INACCURATE)
        to = ID_START;
    if (const HWND c = ::GetDlgItem(d, to)) ::SetFocus(c);
}

// Serves OK and Set in three cases: the Run-Break timer writes just its mode to the kernel, a
// changed timer is stored through SetEvent, and without changes nothing is stored. In the last
// case rc stays 0 and OK simply closes.
void CTimerDlg::Apply(int how) {
    const HWND d = m_hWnd;
    int rc = 0;
    if (mod_->state & EVDLG_S_FIXED) {
        const LRESULT at = ::SendDlgItemMessageA(d, ID_RATE, CB_GETCURSEL, 0, 0);
        rc = tmrSetMode(TMR_RUNBREAK_NO, checked(d, ID_OVERFLOW) ? kFlagRunBreakFlags : 0,
                        uint16_t(at < 0 ? 0 : at));
        if (rc) msgError(d, rc, MB_OK);
    } else if (mod_->state & (EVDLG_S_NAME | EVDLG_S_CONTENTS | EVDLG_S_INVALID)) {
        rc = SetEvent();
        // The dialog may be gone when SetEvent returns, and then none of its members or controls
        // may be touched.
        if (!Alive()) return;
        if (rc == 0) {
            evdlgSetCancelText(d, EVT_K_TIMER, 0);
            // Loads what was stored, so that mod_->last gets the number of the new timer and the
            // state no longer shows changes.
            SyncName();
            Focus(EVDLG_NAME_ID);
        } else if (rc != EVT_E_REPLACE) {
            msgReportEx(d, rc, ReadName().c_str(), nullptr, MB_OK);
            FocusOnError(rc);
        }
    }
    // An error keeps the dialog open so that the input can be corrected, and Set keeps it open in
    // any case.
    if (rc == 0 && how != EVDLG_ID_SET) Close();
}

void CTimerDlg::OnCancel() {
    // Cleared before the base class handles the cancel, so the Run-Break timer brings no changes
    // of its own into it.
    if (ReadName() == tmrRunBreakName()) mod_->state = 0;
    g_mark = tmrMark{};
    CEvtKindDlgOf::OnCancel();
}

std::vector<int> CTimerDlg::OwnLists() const {
    return {ID_START, ID_END};
}

// The list of the group that was active last.
int CTimerDlg::TargetList() const {
    const int active = evlGetActiveInGroup(m_hWnd, ID_START, ID_END);
    // Falls back to the Start list when neither list has been active.
    return active > 0 ? active : int(ID_START);
}

void CTimerDlg::OnListFocus(int id) {
    evlActivateInGroup(m_hWnd, id, ID_START, ID_END);
}

void CTimerDlg::LoadEvent(uint16_t number) {
    if (number == TMR_NONE) {
        ClearContents();
    } else if (number != TMR_RUNBREAK_NO) {
        tmrEvtRec rec{};
        rec.number = number;
        // A timer whose record cannot be read leaves the controls empty rather than showing the
        // previous one.
        if (dbTmrToRecord(&rec) == 0)
            ShowTimer(rec);
        else
            ClearContents();
    } else {
        ClearContents();
        ::SendDlgItemMessageA(m_hWnd, ID_UNIT, CB_SETCURSEL, WPARAM(g_rbUnit), 0);
        tmrShowResults(m_hWnd, TMR_RUNBREAK_NO, g_rbUnit);
    }
}

bool CTimerDlg::ContentsEmpty() const {
    char unit[32] = "";
    ::GetDlgItemTextA(m_hWnd, ID_UNIT, unit, sizeof unit);
    // A chosen unit alone makes the contents count as present. The rate and the time-out do not,
    // as they have a setting even in a cleared dialog.
    return !countOf(m_hWnd, ID_START) && !countOf(m_hWnd, ID_END) && !unit[0];
}

// The state after an edit: "Run-Break" stays fixed, a new timer is named.
void CTimerDlg::ContentsChanged() {
    const HWND d = m_hWnd;
    const bool any = !ContentsEmpty();
    uint16_t request = any ? EVDLG_S_CONTENTS : EVDLG_S_CLEARED;
    std::string name = ReadName();
    // The first edit in a dialog without a name or timer gets a default name, and the name is read
    // again because the request for it has just changed the field.
    if (any && name.empty() && mod_->last == TMR_NONE) {
        dbEvtSetDefaultName(d, EVT_K_TIMER);
        request = EVDLG_S_NAME | EVDLG_S_CONTENTS;
        name = ReadName();
    }
    uint16_t number = 0;
    int runBreak = 0;
    // The fixed bit is added to the request, so that an edit does not turn the Run-Break timer
    // into an ordinary one.
    if (tmrCheckName(name.c_str(), &number, &runBreak) == 0 && runBreak)
        request = uint16_t(request | EVDLG_S_FIXED);
    evdlgSetState(d, &mod_->state, request);
}

// Shows the results in the new unit at once, in the dialog and in an open result window. For an
// event timer nothing is stored yet; ReadFields takes the unit when the timer is set.
void CTimerDlg::OnUnitChange() {
    uint16_t number = 0;
    int runBreak = 0;
    if (tmrCheckName(ReadName().c_str(), &number, &runBreak) != 0) return;
    const uint32_t unit = GetUnit();
    if (runBreak) {
        g_rbUnit = unit;
        number = TMR_RUNBREAK_NO;
    } else if (!number) {
        // The name has no timer yet, so there are no results to convert. This comes after the
        // Run-Break case, whose number is 0 as well.
        return;
    }
    tmrShowResults(m_hWnd, number, unit);
    dbTmrSendToWindow(number, WM_COMMAND, MAKEWPARAM(TMR_CMD_READ, unit), 0);
}

BOOL CTimerDlg::OnCommand(WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    const HWND d = m_hWnd;
    // Edits of the lists reach ContentsChanged through the frame.
    if (((id == ID_ON || id == ID_OFF || id == ID_OVERFLOW) && code == BN_CLICKED) ||
        (id >= ID_HOUR && id <= ID_NSEC && code == EN_CHANGE) ||
        (id == ID_UNIT && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) ||
        (id == ID_RATE && code == CBN_SELCHANGE))
        ContentsChanged();
    // Typing is handled here to the end and does not reach the base class. The request starts from
    // the present state, whereas SyncName starts from 0.
    if (id == EVDLG_NAME_ID && code == CBN_EDITCHANGE) {
        const std::string name = ReadName();
        uint16_t request = mod_->state;
        const uint16_t number =
            NamedTimer(name, evdlgNameEditState(d, EVT_K_TIMER, &request), &request);
        AfterName(number, request, name);
        // A name that fits no timer leaves the last number alone, so half-typed text does not lose
        // the timer shown before.
        if (number != TMR_NONE) mod_->last = number;
        if (const HWND b = ::GetDlgItem(d, EVDLG_ID_IMAGE)) evdlgUpdateImageButton(b, name.c_str());
        return TRUE;
    }
    // The base class goes first, so that the disabling below has the last word over whatever it
    // does to the pane's Add button.
    const BOOL done = CEvtKindDlgOf::OnCommand(wp, lp);
    // No pane events go into the Run-Break timer.
    if (id == EVDLG_ID_PANELIST && (code == LBN_SELCHANGE || code == LBN_SELCANCEL) &&
        ReadName() == tmrRunBreakName())
        ::EnableWindow(::GetDlgItem(d, EVDLG_ID_PANEADD), FALSE);
    return done;
}

BOOL CTimerDlg::OnOwnCommand(int id, UINT code) {
    const HWND d = m_hWnd;
    if (id == ID_UNIT && code == CBN_SELCHANGE) {
        OnUnitChange();
        return TRUE;
    }
    // WindowProc sends this command to the dialog itself after a stop or on a refresh; the results
    // of the present timer are read again.
    if (id == int(TMR_CMD_READ)) {
        if (mod_->last != TMR_NONE)
            tmrShowResults(d, mod_->last, mod_->last == TMR_RUNBREAK_NO ? g_rbUnit : GetUnit());
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case ID_ON:
    case ID_OFF:
    case ID_OVERFLOW:
        choose(d, id);
        // The fields follow the button at once; their contents stay when they are disabled.
        enableTimeFields(d, id == ID_ON);
        return TRUE;
    case EVDLG_ID_NEW:
        dbEvtSetDefaultName(d, EVT_K_TIMER);
        SyncName();
        Focus(ID_START);
        return TRUE;
    case EVDLG_ID_CLEAR:
        // The name stays, so a Set after new input replaces the timer of that name.
        ClearContents();
        evdlgSetState(d, &mod_->state, EVDLG_S_CLEARED);
        Focus(ID_START);
        return TRUE;
    case EVDLG_ID_RESTORE:
        SyncName();
        return TRUE;
    case TMR_ID_INIT: {
        uint16_t number = 0;
        int runBreak = 0;
        // Number 0 without runBreak is a name that has no timer. As 0 is also the Run-Break
        // timer's number, clearing without this test would reset that timer by mistake.
        if (tmrCheckName(ReadName().c_str(), &number, &runBreak) == 0 && (number || runBreak))
            dbTmrClear(runBreak ? uint16_t(TMR_RUNBREAK_NO) : number);
        return TRUE;
    }
    case TMR_ID_COPY:
        tmrCopyResults(d);
        return TRUE;
    case TMR_ID_VIEW:
        dbTmrShowResult(ReadName().c_str(), ReadName() == tmrRunBreakName() ? g_rbUnit : GetUnit());
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CTimerDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_EV_TIMERNAMESEL:
        // The name is noted before the sync, so that MarkResults compares with the new selection.
        g_loadedName = ReadName();
        SyncName();
        return 0;
    case WM_EV_ADDMODE:
        if (guiIsFeatureOn(2048)) {
            // wParam 1 concerns the Add Event button, any other value Add Link. Each is enabled
            // again only if its add mode is not open, and Add Event also not for the Run-Break
            // timer.
            if (wp == 1)
                ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDEVENT),
                               dbEvtCanTimer() && mod_->last != TMR_RUNBREAK_NO &&
                                   !evdlgAddModeOf(EVT_K_COND));
            else
                ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDLINK),
                               guiIsFeatureOn(-14) && !evdlgAddModeOf(EVT_K_LINK));
        }
        return 0;
    case WM_FR_AFTERSTOP:
    case WM_FR_REFRESH:
        ::SendMessageA(m_hWnd, WM_COMMAND, TMR_CMD_READ, 0);
        return 0;
    case WM_FR_BEFORERUN:
        return 0;
    case WM_EV_CANDROP:
        // Only enabled lists take a drop.
        if (lp) {
            // The sender passes an array of 32-bit words: the window under the pointer in q[0],
            // the answer in q[3]. The answer is zeroed first, since the loop only adds to it.
            auto* q = reinterpret_cast<uint32_t*>(lp);
            const HWND target(q[0]);
            q[3] = 0;
            for (int id : {int(ID_START), int(ID_END), int(EVDLG_ID_PANELIST)})
                if (const HWND l = ::GetDlgItem(m_hWnd, id); l && ::IsWindowEnabled(l))
                    q[3] |= uint32_t(evddIsListTarget(target, l));
        }
        return 1;
    case WM_FR_EVTLISTCHANGED:
        OnListChangedMsg();
        return 0;
    case WM_CTLCOLORSTATIC: {
        // Window and device handles are taken from the lower 32 bits of the message parameters.
        const HWND ctl(static_cast<uint32_t>(lp));
        // Only the attached result fields are coloured. Windows expects a background brush as the
        // answer when the colours were changed; for all other controls the message goes on to the
        // base class.
        for (CTimerResultWnd& f : m_fields)
            if (f.m_hWnd && f.m_hWnd == ctl &&
                tmrColourField(HDC(static_cast<uint32_t>(wp)), ctl, mod_->last, g_mark))
                return LRESULT(GetSysColorBrush(COLOR_BTNFACE).v);
        break;
    }
    default:
        break;
    }
    return CEvtKindDlgOf::WindowProc(msg, wp, lp);
}
