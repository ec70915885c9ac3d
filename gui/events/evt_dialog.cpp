// The Event dialog.
#include "evt_dialog.h"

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

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "session/connect.h"
#include "util/dragrec.h"
#include "util/hmem.h"
#include "util/nodelist.h"

#include <mvxerr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <tuple>
#include <string>
#include <vector>

namespace {

// Child ids, grouped by row. A label and its field are separate children, so UpdateEnables has to
// switch both, and Layout places both.
enum : int {
    ID_NAMELABEL = 100,
    ID_STSLABEL = 200,
    ID_STATUS = 201,
    ID_SIZELABEL = 202,
    ID_SIZE = 203,
    ID_ADRLABEL = 204,
    ID_ADRA = 205,
    ID_ADRB = 207,
    ID_DATALABEL = 214,
    ID_DATAA = 215,
    ID_MASKLABEL = 216,
    ID_MASK = 217,
    ID_PASSLABEL = 222,
    ID_PASS = 223,
    ID_PASSSPIN = 224,
    ID_ADRCMP = 233,
    ID_ADRALABEL = 234,
    ID_ADRBLABEL = 235,
    ID_DATACMP = 236,
    ID_DATAALABEL = 237,
    ID_DATABLABEL = 238,
    ID_DATAB = 239,
    ID_LINK = 301,
    ID_BREAK = 302,
    ID_TRACE = 303,
    ID_SNAP = 304,
    ID_STUB = 305,
    ID_TIMER = 306,
    ID_MANAGER = 307,
    ID_DMM = 308,
    ID_PANEOPEN = 802,
    ID_PANEREMOVE = 803,
    ID_PANEINFO = 804,
    ID_HELPBTN = 9,
    ID_FRAME = 7,
};

// Comparison item data: the string id minus 386.
enum : int {
    // The values are used in three ways and must keep their order. 386 plus the value is the
    // string id, the value indexes kData in ReadFields, and 3 to 6 are stored unchanged as the
    // address code in MatchMode. Tests such as idx >= CMP_LE also rely on LE, IN and OUT being the
    // ones that use field B.
    CMP_NONE = 0,
    CMP_NE = 1,
    CMP_EQ = 2,
    CMP_GE = 3,
    CMP_LE = 4,
    CMP_IN = 5,
    CMP_OUT = 6
};
// SIZE_BIT is the size code of a bit condition in the dialog; the record itself gets 8. SIZE_OPEN
// marks a size left blank and has the same value that evtSizeFromText gives for a text it does not
// know, so ReadFields tests for an empty field before it converts.
enum : uint16_t { SIZE_BIT = 0x8000, SIZE_OPEN = 0xFFFF };
// Posted by TrackChange when a name is picked from the list. SyncName then runs after the combo
// box has finished the selection, because during CBN_SELCHANGE the edit part can still hold the
// old name.
enum : UINT { WM_EV_EVENTNAMESEL = 1799 };

// The dialog pointer and its settings live here, outside the dialog object, so the pane, detail
// and sort settings outlast a closed window. The references below are short names for the members
// of this one object.
evdlgSingle<CEventDlg> g_one;
CEventDlg*& g_dlg = g_one.dlg;
evdlgModState& g_mod = g_one.mod;
uint16_t& g_state = g_mod.state;
uint16_t& g_last = g_mod.last;
int& g_pane = g_mod.pane;
int& g_detail = g_mod.detail;
int& g_sort = g_mod.sort;

// Null while no dialog is open. Code that sends messages or shows a message box asks again
// afterwards, since the dialog may have been closed in the meantime.
HWND dlgHwnd() {
    return g_one.Hwnd();
}

// With this board flag set the dialog offers less: equality as the address comparison, none or
// equality for data, one access size fewer, and no pass count.
bool adapter() {
    return (appBoardInfo().flags & 4) != 0;
}

// Entry 0 of the resource list ID. The buffer starts out empty, so a lookup that writes nothing
// gives an empty string.
std::string item0(UINT id) {
    char t[128] = "";
    resGetListItem(id, t, sizeof t - 1, 0);
    return t;
}

// A field's trimmed text; a disabled field counts as empty.
std::string field(HWND dlg, int id, bool always = false) {
    // ReadFields mostly takes the default, so text left in a greyed field does not get into the
    // record. The code that judges what is on display passes true, because a disabled field still
    // shows its text.
    const HWND c = ::GetDlgItem(dlg, id);
    if (!c || (!always && !::IsWindowEnabled(c))) return "";
    char text[600] = "";
    ::GetWindowTextA(c, text, sizeof text);
    char* start = text;
    utlTrim(text, &start);
    return start;
}

// TEXT into a buffer of N characters, cut to fit.
void copyTo(char* out, size_t n, const char* text) {
    // N must be at least 1, since n - 1 would wrap around at zero. With n = 4, "abcdef" becomes
    // "abc" and the terminator.
    const size_t len = std::min(std::strlen(text), n - 1);
    std::memcpy(out, text, len);
    out[len] = 0;
}

bool enabled(HWND dlg, int id) {
    const HWND c = ::GetDlgItem(dlg, id);
    return c && ::IsWindowEnabled(c);
}

void enable(HWND dlg, int id, bool on) {
    evdlgEnableItem(dlg, id, EVDLG_NAME_ID, on);
}

// The item data of a comparison box's selection, -1 without one.
int cmpIndex(HWND dlg, int id) {
    // The item data is used rather than the list position because the lists differ by board. In
    // the adapter's data list CMP_EQ is the second string added, yet its data is 2.
    const HWND c = ::GetDlgItem(dlg, id);
    const LRESULT at = c ? ::SendMessageA(c, CB_GETCURSEL, 0, 0) : -1;
    return at < 0 ? -1 : int(::SendMessageA(c, CB_GETITEMDATA, WPARAM(at), 0));
}

// With a negative DATA, or a value that no entry carries, the index stays -1 and CB_SETCURSEL
// clears the selection. A range comparison read from a record therefore shows as blank on an
// adapter.
void selectCmp(HWND dlg, int id, int data) {
    const HWND c = ::GetDlgItem(dlg, id);
    if (!c) return;
    int at = -1;
    for (int i = 0, n = int(wndComboGetCount(c)); i < n && data >= 0; ++i)
        if (::SendMessageA(c, CB_GETITEMDATA, WPARAM(i), 0) == data) at = i;
    ::SendMessageA(c, CB_SETCURSEL, WPARAM(at), 0);
}

// The string id follows from the value, so CMP_EQ (2) loads string 388. The value is attached to
// the entry for cmpIndex and selectCmp.
void addCmp(HWND combo, int data) {
    const LRESULT at = wndComboAddString(combo, item0(UINT(386 + data)).c_str());
    if (at >= 0) ::SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(data));
}

uint16_t statusShown(HWND dlg) {
    return evtStatusFromText(field(dlg, ID_STATUS, true).c_str());
}

// Turns the "unknown" code into -1, so that it matches no status or size number. SIZE_BIT stays
// 32768 and can still be compared as an int.
int asInt(uint16_t v) {
    return v == 0xFFFF ? -1 : int(v);
}

// An expression's value; false when it does not evaluate.
bool evaluate(const std::string& text, uint32_t* value) {
    // adrParseExpr takes a writable buffer, so it gets a zero-filled copy. The length is the
    // larger of the text with its terminator and twice ADR_TEXTMAX plus 2, which keeps an overlong
    // text terminated as well.
    std::vector<char> buf(std::max<size_t>(text.size() + 1, 2 * ADR_TEXTMAX + 2), 0);
    std::memcpy(buf.data(), text.data(), text.size());
    return adrParseExpr(buf.data(), value, 0) >= 0;
}

// The largest data value or mask that ReadFields accepts for a size. While the size is still
// blank, the full 32 bits are allowed.
uint32_t valueMask(uint16_t size) {
    return size == uint16_t(SIZE_OPEN) ? 0xFFFFFFFFu : evtSizeMask(size);
}

// Windows class names do not depend on case, hence strcasecmp. FocusError asks this because
// EM_SETSEL is an edit control message that a combo box does not take.
bool isEdit(HWND c) {
    char cls[32] = "";
    return c && ::GetClassNameA(c, cls, sizeof cls) && strcasecmp(cls, "Edit") == 0;
}

// The test handed to the shared list helpers to tell this dialog's pane list from other windows. A
// null WND is ruled out first, or it would equal the null that GetDlgItem returns for a missing
// list.
int isPaneList(HWND dlg, HWND wnd) {
    return wnd && wnd == ::GetDlgItem(dlg, EVDLG_ID_PANELIST);
}

// Without a height the control keeps its present one, but at least 20 pixels. An id without a
// control is skipped, so Layout needs no checks of its own.
void place(HWND dlg, int id, int x, int y, int w, int h = 0) {
    const HWND c = ::GetDlgItem(dlg, id);
    if (!c) return;
    if (h <= 0) {
        RECT r{};
        ::GetWindowRect(c, &r);
        h = std::max<int>(r.bottom - r.top, 20);
    }
    ::MoveWindow(c, x, y, w, h, TRUE);
}

// ---- probe values for the acceptance tests

std::string shownState() {
    // Four hex digits of the state bits. Without a window it reports 0000, since g_state may still
    // hold the bits of the dialog closed last.
    char out[16];
    std::snprintf(out, sizeof out, "%04x", unsigned(dlgHwnd() ? g_state : 0));
    return out;
}

std::string shownTitle() {
    char t[128] = "";
    if (const HWND d = dlgHwnd()) ::GetWindowTextA(d, t, sizeof t);
    return t;
}

void addProbes() {
    mvxProbeValue("evtstate", shownState);
    mvxProbeValue("evttitle", shownTitle);
}

} // namespace

const evdlgKindOps kEvtDlgOps = evdlgOpsOf<CEventDlg>::ops;

CEventDlg::CEventDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = EVT_HELP_ID;
    m_dlgNumber = EVT_DLG_NUMBER;
}

CEventDlg::~CEventDlg() {
    // Cleared only when it still points to this object, so that a late destructor cannot drop the
    // pointer to a newer dialog.
    if (g_dlg == this) g_dlg = nullptr;
}

HWND CEventDlg::Open() {
    return g_one.Open(EVT_PLACEMENT, addProbes);
}

HWND CEventDlg::GetOpenHwnd() {
    return dlgHwnd();
}

LRESULT CEventDlg::Send(UINT msg, WPARAM wp, LPARAM lp) {
    return g_one.Send(msg, wp, lp);
}

uint16_t CEventDlg::GetState() {
    return g_state;
}

int CEventDlg::Refresh(int mode, int flag) {
    return g_one.Refresh(EVT_K_COND, mode, flag, {int(EVDLG_ID_PANELIST)});
}

void CEventDlg::GetSettings(uint16_t* last, int* pane, int* detail, int* sort) {
    // Reads g_mod and not the window, so it does not depend on an open dialog.
    evdlgGetSettings(g_mod, last, pane, detail, sort);
}

void CEventDlg::ApplySettings(uint16_t last, int pane, int detail, int sort) {
    evdlgApplySettings(dlgHwnd(), &g_mod, EVT_K_COND, ID_PANEINFO, last, pane, detail, sort);
}

// Nonzero KINDS starts add mode, after pending input has been settled with the user. Zero skips
// that question and just sets the title and the cancel text. The result is 0 when no dialog is
// open or the user cancels, else 1.
int CEventDlg::SetAddMode(uint16_t kinds) {
    const HWND d = dlgHwnd();
    if (!d) return 0;
    if (kinds) {
        const int answer = evdlgAskSave(d, &g_state);
        if (answer == IDCANCEL) return 0;
        if (answer == IDYES) ::SendMessageA(d, WM_COMMAND, EVDLG_ID_SET, 0);
        // The Set command runs to its end inside SendMessageA and may have closed the dialog, so
        // the handle is checked before it is used further.
        if (!dlgHwnd()) return 0;
        // If the Set failed, Apply returned before SyncName and the pending bits can still be set.
        // New is left out then, because it would overwrite the input that the user has yet to
        // correct.
        if (!(g_state & (EVDLG_S_NAME | EVDLG_S_CONTENTS)))
            ::SendMessageA(d, WM_COMMAND, EVDLG_ID_NEW, 0);
    }
    evdlgSetTitle(d, EVT_K_COND, kinds);
    evdlgSetCancelText(d, EVT_K_COND, 0);
    return 1;
}

void CEventDlg::Close(HWND dlg) {
    // Add mode is ended even when DLG turns out to be no window. The placement has to be saved
    // before DestroyWindow, while there is still a rectangle to read.
    if (evdlgInAddMode(EVT_K_COND)) evdlgCloseAddMode(EVT_K_COND);
    if (!dlg || !::IsWindow(dlg)) return;
    guiSaveDlgPlacement(dlg, EVT_PLACEMENT);
    ::DestroyWindow(dlg);
}

// ---- the dialog

BOOL CEventDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    // The buttons of the other dialogs are enabled by what the dbEvtCan calls report. Break and
    // the Event Manager have no such test and stay as they are.
    for (auto [id, can] : {std::pair{int(ID_DMM), dbEvtCanDmm()},
                           {int(ID_SNAP), dbEvtCanSnap()},
                           {int(ID_TRACE), dbEvtCanTrace()},
                           {int(ID_TIMER), dbEvtCanTimer()},
                           {int(ID_STUB), dbEvtCanStub()},
                           {int(ID_LINK), dbEvtCanLink()}})
        ::EnableWindow(::GetDlgItem(d, id), can != 0);
    // g_state outlives the window, so bits from the previous dialog must go before the first
    // SyncName.
    g_state = 0;
    const HWND name = ::GetDlgItem(d, EVDLG_NAME_ID);
    // Both lists must exist before Layout, which moves them along with the other controls.
    evdlgCreateEventList(d, EVDLG_ID_PANELIST, 14, 0);
    evdlgCreateEventList(d, EVDLG_ID_PANETWIN, 13, 0);
    Layout();
    // An empty remembered rectangle means that no earlier position is known, and the dialog is
    // centred. This comes after Layout, since centring needs the final size.
    if (const RECT r = dlgGetLastRect(EVT_DLG_NUMBER); r.right <= r.left) guiCenterWindow(d, 0);
    // Layout has sized the window with the pane included; the kept g_pane setting is then applied
    // to it.
    evdlgExpand(d, EVDLG_ID_PANELABEL, ID_PANEINFO, EVDLG_ID_EXPAND, g_pane);
    evdlgCreateImageButton(HINSTANCE(), d, EVDLG_ID_IMAGE, name, EVT_K_COND);
    wndComboLimitText(name, EVT_NAME_MAX);
    evdlgFillNames(d, EVDLG_NAME_ID, EVT_K_COND);

    const HWND sts = ::GetDlgItem(d, ID_STATUS);
    wndComboLimitText(sts, 31);
    // A text is offered only if evtStatusFromText recognises it, so that ReadFields can turn every
    // listed status back into its code.
    for (UINT id : {320u, 321u, 323u, 324u, 325u})
        if (const std::string t = item0(id); evtStatusFromText(t.c_str()) != 0xFFFF)
            wndComboAddString(sts, t.c_str());
    wndComboLimitText(::GetDlgItem(d, ID_SIZE), 15);
    FillSizes(true);
    const HWND adr = ::GetDlgItem(d, ID_ADRCMP);
    // The address list has no CMP_NONE entry, unlike the data list below. The other boards get the
    // five values from CMP_EQ to CMP_OUT.
    if (adapter())
        addCmp(adr, CMP_EQ);
    else
        for (int c = CMP_EQ; c <= CMP_OUT; ++c)
            addCmp(adr, c);
    // 512 characters and the terminator just fit the 513-byte address texts of evtCondExt.
    for (int id : {int(ID_ADRA), int(ID_ADRB), int(ID_DATAA)})
        ::SendDlgItemMessageA(d, id, EM_LIMITTEXT, 512, 0);
    const HWND data = ::GetDlgItem(d, ID_DATACMP);
    if (adapter()) {
        addCmp(data, CMP_NONE);
        addCmp(data, CMP_EQ);
    } else {
        for (int c = CMP_NONE; c <= CMP_OUT; ++c)
            addCmp(data, c);
    }
    ::SendDlgItemMessageA(d, ID_MASK, EM_LIMITTEXT, 63, 0);
    const HWND spin = ::GetDlgItem(d, ID_PASSSPIN);
    ::SendMessageA(spin, UDM_SETBUDDY, WPARAM(::GetDlgItem(d, ID_PASS).v), 0);
    ::SendMessageA(spin, UDM_SETRANGE32, 1, 255);
    ::SendMessageA(spin, UDM_SETBASE, 10, 0);
    // Pairs of seconds held and step. The step is 1 at first, 50 after two seconds and 500 after
    // ten; as the range is 1 to 255, the last step runs straight to the limit.
    static const UDACCEL kSteps[] = {{0, 1}, {2, 50}, {10, 500}};
    ::SendMessageA(spin, UDM_SETACCEL, 3, reinterpret_cast<LPARAM>(kSteps));
    ::SendMessageA(spin, UDM_SETPOS32, 0, 1);
    // Setting the spin position can write "1" into its buddy field. A blank field stands for a
    // pass count of 1, and a leftover "1" would make TrackChange take the dialog for filled.
    wndSetDlgItemTextQuiet(d, ID_PASS, "");
    if (adapter())
        for (int id : {int(ID_PASSLABEL), int(ID_PASS), int(ID_PASSSPIN)})
            ::EnableWindow(::GetDlgItem(d, id), FALSE);

    // The kept detail setting decides which of the two lists is used. They occupy the same
    // rectangle, so the twin has to be hidden in the other case.
    if (g_detail == 1)
        evdlgSwapMgrList(d, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN);
    else
        evlShow(::GetDlgItem(d, EVDLG_ID_PANETWIN), 0);
    if (const HWND l = ::GetDlgItem(d, EVDLG_ID_PANELIST)) evlSetSort(l, g_sort);
    evdlgUpdateListButtons(d, isPaneList, ID_PANEOPEN, ID_PANEREMOVE);
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_RESTORE), SW_HIDE);
    ::SendMessageA(d, WM_FR_EVTLISTCHANGED, 0, 0);
    // The message sent just above is handled at once by WindowProc, so the last event is selected
    // and the fields are filled by now. TRUE leaves the initial focus to the dialog manager.
    return TRUE;
}

// The size list, with "Bit" or without it (the box sorts its entries).
void CEventDlg::FillSizes(bool withBit) {
    // Can be called again and again: the first call, on an empty box, adds the fixed sizes, and
    // later calls only add or remove "Bit". UpdateEnables relies on this, as it calls here
    // whenever the status allows a size.
    const HWND c = ::GetDlgItem(m_hWnd, ID_SIZE);
    if (!c) return;
    const std::string bit = item0(357);
    const LRESULT at = ::SendMessageA(c, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(bit.c_str()));
    if (wndComboGetCount(c) == 0) {
        wndComboAddString(c, item0(354).c_str());
        if (!adapter()) wndComboAddString(c, item0(355).c_str());
        if (withBit) wndComboAddString(c, bit.c_str());
        return;
    }
    if (withBit && at < 0) wndComboAddString(c, bit.c_str());
    if (!withBit && at >= 0) {
        // The shown text is cleared before the entry goes, or the field would keep a size that is
        // no longer in the list.
        if (field(m_hWnd, ID_SIZE, true) == bit) wndSetDlgItemTextQuiet(m_hWnd, ID_SIZE, "");
        ::SendMessageA(c, CB_DELETESTRING, WPARAM(at), 0);
    }
}

// Rows of labels and fields at the left, the command column at the right,
// the buttons of the other dialogs below, the Event Manager pane at the bottom.
void CEventDlg::Layout() {
    // Works downwards with y for the left part and cy for the command column, then joins the two
    // for the pane. Because the window size comes from the same sums, a new row moves everything
    // below it and enlarges the window.
    const HWND d = m_hWnd;
    const int m = 10, g = 6, rowH = 28, lw = 96, bw = 90, bh = 24;
    int y = m;
    place(d, ID_NAMELABEL, m, y + 3, lw);
    place(d, EVDLG_NAME_ID, m + lw + 22, y, 120);
    y += rowH;
    place(d, ID_STSLABEL, m, y + 3, lw);
    place(d, ID_STATUS, m + lw, y, 160);
    y += rowH;
    place(d, ID_SIZELABEL, m, y + 3, lw);
    place(d, ID_SIZE, m + lw, y, 100);
    y += rowH;
    // fx is where the A and B fields begin: 10 + 96 + 130 + 6 = 242. Address and data rows share
    // one loop, so their columns line up.
    const int cmpW = 130, fx = m + lw + cmpW + g, ew = 120;
    for (auto [label, cmp, al, a, bl, b] :
         {std::tuple{int(ID_ADRLABEL), int(ID_ADRCMP), int(ID_ADRALABEL), int(ID_ADRA),
                     int(ID_ADRBLABEL), int(ID_ADRB)},
          std::tuple{int(ID_DATALABEL), int(ID_DATACMP), int(ID_DATAALABEL), int(ID_DATAA),
                     int(ID_DATABLABEL), int(ID_DATAB)}}) {
        place(d, label, m, y + 3, lw);
        place(d, cmp, m + lw, y, cmpW);
        place(d, al, fx, y + 3, 18);
        place(d, a, fx + 20, y, ew);
        place(d, bl, fx + 20 + ew + g, y + 3, 18);
        place(d, b, fx + 40 + ew + g, y, ew);
        y += rowH;
    }
    place(d, ID_MASKLABEL, m, y + 3, lw);
    place(d, ID_MASK, m + lw, y, 100);
    y += rowH;
    place(d, ID_PASSLABEL, m, y + 3, lw);
    place(d, ID_PASS, m + lw, y, 60);
    place(d, ID_PASSSPIN, m + lw + 60, y, 16);
    y += rowH + g;
    // The width from the margin to the right edge of field B: 242 + 40 + 240 + 6 - 10 = 518. Four
    // buttons with three gaps then get (518 - 18) / 4 = 125 pixels each.
    const int leftW = fx + 40 + 2 * ew + g - m;
    // The other dialogs' buttons, two rows of four.
    const int ow = (leftW - 3 * g) / 4;
    int i = 0;
    for (int id : {int(ID_LINK), int(ID_BREAK), int(ID_TRACE), int(ID_SNAP), int(ID_TIMER),
                   int(ID_DMM), int(ID_STUB), int(ID_MANAGER)}) {
        // i % 4 is the column and i / 4 the row, so the fifth button, Timer, starts the second
        // row.
        place(d, id, m + (i % 4) * (ow + g), y + (i / 4) * (bh + g), ow, bh);
        ++i;
    }
    y += 2 * (bh + g);
    const int cx = m + leftW + m;
    int cy = m;
    // An inner list holds the buttons that share one slot. Clear and Restore lie on top of each
    // other, and OnInitDialog starts with Restore hidden.
    for (std::vector<int> ids : std::vector<std::vector<int>>{{IDOK},
                                                              {EVDLG_ID_NEW},
                                                              {EVDLG_ID_SET},
                                                              {EVDLG_ID_CLEAR, EVDLG_ID_RESTORE},
                                                              {IDCANCEL},
                                                              {ID_HELPBTN}}) {
        for (int id : ids)
            place(d, id, cx, cy, bw, bh);
        cy += bh + g;
    }
    // Lines up with the lower row of dialog buttons unless the command column reaches further
    // down. With the present sizes that is max(190, 272 - 30) = 242.
    const int expandY = std::max(cy, y - bh - g);
    place(d, EVDLG_ID_EXPAND, cx, expandY, bw, bh);
    const int py = std::max(y, expandY + bh + g) + 4;
    place(d, EVDLG_ID_PANELABEL, m, py, leftW);
    // At least as high as the three pane buttons beside the list (3 * 30 = 90), or five list rows
    // if that is more.
    const int plTop = py + 22, plH = std::max(3 * (bh + g), 5 * EVL_ITEM_H + 4);
    for (int id : {int(EVDLG_ID_PANELIST), int(EVDLG_ID_PANETWIN)})
        if (const HWND l = ::GetDlgItem(d, id)) evlMove(l, m, plTop, leftW, plH, TRUE);
    cy = plTop;
    for (int id : {int(ID_PANEOPEN), int(ID_PANEREMOVE), int(ID_PANEINFO)}) {
        place(d, id, cx, cy, bw, bh);
        cy += bh + g;
    }
    RECT wr{}, cr{};
    ::GetWindowRect(d, &wr);
    ::GetClientRect(d, &cr);
    // SetWindowPos takes the outer size while the sums above are client coordinates, so the frame,
    // the difference between window and client rectangle, is added.
    const int fw = (wr.right - wr.left) - cr.right, fh = (wr.bottom - wr.top) - cr.bottom;
    ::SetWindowPos(d, HWND(), 0, 0, cx + bw + m + fw, plTop + plH + m + fh,
                   SWP_NOMOVE | SWP_NOZORDER);
}

// Brings the fields in line with the name on display: a known condition is read from the kernel
// and shown, another name gives empty fields. New, Restore, a picked name, a changed event list
// and a successful Apply all end up here, so what the user typed in the fields is replaced.
void CEventDlg::SyncName() {
    uint16_t request = 0;
    uint16_t number = evdlgNameState(m_hWnd, EVT_K_COND, &request);
    auto rec = std::make_unique<evtCond>();
    std::memset(rec.get(), 0, sizeof *rec);
    evtCondInit(rec.get());
    // 0xFFFF in both members means "nothing chosen". ShowCond then leaves status, size and
    // addresses blank.
    rec->BusSts = 0xFFFF;
    rec->DataSize = 0xFFFF;
    if (number) {
        rec->event_no = number;
        // A failed read may have left the record partly filled, so it is set up again. Zeroing the
        // number makes the name count as unknown, which shows empty fields and leaves g_last
        // alone.
        if (BrkGetEvent(1, rec.get()) != 0) {
            number = 0;
            evtCondInit(rec.get());
            rec->BusSts = 0xFFFF;
            rec->DataSize = 0xFFFF;
        }
    }
    if (number)
        ShowCond(*rec);
    else
        ShowEmpty();
    evdlgSetState(m_hWnd, &g_state, request);
    // Remembered only for a condition that could be read. WM_FR_EVTLISTCHANGED uses it to choose
    // the event to show.
    if (number) g_last = number;
}

void CEventDlg::ShowEmpty() {
    auto rec = std::make_unique<evtCond>();
    std::memset(rec.get(), 0, sizeof *rec);
    evtCondInit(rec.get());
    rec->BusSts = 0xFFFF;
    rec->DataSize = 0xFFFF;
    ShowCond(*rec);
}

// Turns a record into field texts, the counterpart of ReadFields: a change to how one of them
// codes a value has to be made in the other too. UpdateEnables must come last because it reads the
// boxes filled here.
void CEventDlg::ShowCond(const evtCond& c) {
    const HWND d = m_hWnd;
    // 1. The bit number of a bit condition.
    const int bit = evtCondBitNumber(c.event_no, c.DataMask);
    // Selects an entry by the text of its string. If the string id is 0 or the text is not in the
    // list, both selection and text are cleared, so no value of an earlier record stays behind.
    const auto comboShow = [d](int id, UINT strId) {
        const std::string t = strId ? item0(strId) : "";
        const HWND cb = ::GetDlgItem(d, id);
        const LRESULT at =
            t.empty() ? -1 : ::SendMessageA(cb, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(t.c_str()));
        ::SendMessageA(cb, CB_SETCURSEL, WPARAM(at), 0);
        wndSetDlgItemTextQuiet(d, id, at >= 0 ? t.c_str() : "");
    };
    // 2. Status.
    comboShow(ID_STATUS, evtStatusStrId(c.BusSts));
    // 3. Address.
    if (c.BusSts != 17 && c.BusSts != 19) {
        const unsigned a = c.MatchMode & 0xF;
        // The low four bits hold the address comparison. ReadFields writes 1 for equality and 3 to
        // 6 unchanged, so MatchMode 0x45 shows CMP_IN here and CMP_LE for the data.
        const int shown = a == 0 || a == 1 ? CMP_EQ : a >= 3 && a <= 6 ? int(a) : -1;
        selectCmp(d, ID_ADRCMP, shown);
        std::vector<char> s(sizeof c.StartAdr.szPointAdr + 600), e(s.size());
        evtCondPosText(&c, 0, s.data());
        evtCondPosText(&c, 1, e.data());
        std::string A = s.data(), B = e.data();
        // The record stores the address without its bit suffix, so it is put back: bit 3 of 0x1000
        // reads "0x1000.3" again.
        if (bit >= 0) {
            A += "." + std::to_string(bit);
            B += "." + std::to_string(bit);
        }
        // A full address mask with both positions at "0" means that no address was given, and it
        // shows as blank rather than as address 0.
        if (c.AdresMask == 0xFFFFFFFFu && A == "0" && B == "0") A = B = "";
        // For one-sided comparisons ReadFields stores the same position at both ends. Just the
        // field that the comparison uses gets the text, the other is blanked.
        if (shown == CMP_EQ || shown == CMP_GE)
            B.clear();
        else if (shown == CMP_LE)
            A.clear();
        else if (shown == CMP_NONE)
            A = B = "";
        if (c.BusSts == 0xFFFF) A = B = "";
        wndSetDlgItemTextQuiet(d, ID_ADRA, A.c_str());
        wndSetDlgItemTextQuiet(d, ID_ADRB, B.c_str());
    }
    // 4. Data comparison.
    int dc = CMP_EQ;
    // The high four bits hold the data comparison, in the codes of the kData table in ReadFields.
    // Equality, 0x10, has no case of its own and comes from the preset value, as does an unlisted
    // code.
    switch (c.MatchMode & 0xF0) {
    case 0x20:
        dc = CMP_NE;
        break;
    case 0x30:
        dc = CMP_GE;
        break;
    case 0x40:
        dc = CMP_LE;
        break;
    case 0x50:
        dc = CMP_IN;
        break;
    case 0x60:
        dc = CMP_OUT;
        break;
    case 0x70:
        dc = CMP_NONE;
        break;
    default:
        break;
    }
    // An empty record shows equality, which is also what TrackChange expects of an empty dialog.
    if (c.BusSts == 0xFFFF) dc = CMP_EQ;
    selectCmp(d, ID_DATACMP, dc);
    // 5. Data A and B.
    std::string A, B;
    // A set mask bit means that the data bit is ignored. A mask that covers the whole size
    // therefore says that no data is compared, and the stored values are not shown.
    if (c.DataMask != 0xFFFFFFFFu && c.DataMask != evtSizeMask(c.DataSize)) {
        char t[16];
        std::snprintf(t, sizeof t, "%#lx", static_cast<unsigned long>(c.DataStart));
        A = t;
        std::snprintf(t, sizeof t, "%#lx", static_cast<unsigned long>(c.DataEnd));
        B = t;
        if (dc == CMP_NONE)
            A = B = "";
        else if (dc == CMP_NE || dc == CMP_EQ || dc == CMP_GE)
            B.clear();
        else if (dc == CMP_LE)
            A.clear();
    }
    wndSetDlgItemTextQuiet(d, ID_DATAA, A.c_str());
    wndSetDlgItemTextQuiet(d, ID_DATAB, B.c_str());
    // 6. Mask.
    std::string mask;
    // The mask is shown only when it hides part of the value. Zero compares every bit and stays
    // blank, and the mask of a bit condition already follows from the address suffix.
    if (c.DataMask != 0 && c.DataMask != 0xFFFFFFFFu && c.DataMask != evtSizeMask(c.DataSize) &&
        bit < 0) {
        char t[16];
        std::snprintf(t, sizeof t, c.DataSize == 16 ? "0x%04X" : "0x%02X",
                      unsigned(c.DataMask & (c.DataSize == 16 ? 0xFFFF : 0xFF)));
        mask = t;
    }
    wndSetDlgItemTextQuiet(d, ID_MASK, mask.c_str());
    ::SendDlgItemMessageA(d, ID_MASK, EM_SETSEL, 0, -1);
    // 7. Size; a bit condition shows Bit.
    const uint16_t size = bit >= 0 ? uint16_t(SIZE_BIT) : c.DataSize;
    // An earlier status may have taken "Bit" out of the list. It has to be back before comboShow
    // searches for it, or the size would come out blank.
    if (size == SIZE_BIT && c.BusSts != 3 && c.BusSts != 18) FillSizes(true);
    comboShow(ID_SIZE, size == 0xFFFF ? 0 : evtSizeStrId(size));
    // 8. Pass count.
    wndSetDlgItemTextQuiet(d, ID_PASS, c.PassCnt == 1 ? "" : std::to_string(c.PassCnt).c_str());
    // 9.
    UpdateEnables();
}

// Works out from the two texts and the two comparison boxes which fields make sense. It reads the
// controls and not a record, so it serves both ShowCond and a change by the user.
void CEventDlg::UpdateEnables() {
    const HWND d = m_hWnd;
    const int sts = asInt(statusShown(d));
    int size = asInt(evtSizeFromText(field(d, ID_SIZE, true).c_str()));
    const int ai = cmpIndex(d, ID_ADRCMP), di = cmpIndex(d, ID_DATACMP);
    // 1. Address row.
    const auto row = [&](int al, int a, int bl, int b, int idx) {
        // Without a usable selection the row stays as it was. Field A is on for EQ, GE, IN and
        // OUT, field B for LE, IN and OUT.
        if (idx < 0 || idx > 6 || idx == 1) return;
        const bool onA = idx != CMP_NONE && idx != CMP_LE, onB = idx >= CMP_LE;
        enable(d, al, onA);
        enable(d, a, onA);
        enable(d, bl, onB);
        enable(d, b, onB);
    };
    row(ID_ADRALABEL, ID_ADRA, ID_ADRBLABEL, ID_ADRB, ai);
    // 2. Access size.
    const bool noSize = sts == 0 || sts == 16 || sts == 17 || sts == 19;
    enable(d, ID_SIZELABEL, !noSize);
    enable(d, ID_SIZE, !noSize);
    // The disabled box may still show a size; -1 keeps that text from affecting the data and mask
    // rules below.
    if (noSize) {
        size = -1;
    } else if (sts == 3 || sts == 18) {
        // These two statuses do not go with a bit. FillSizes is about to clear a shown "Bit", so
        // the local copy is reset to match.
        if (size == SIZE_BIT) size = -1;
        FillSizes(false);
    } else {
        FillSizes(true);
    }
    // 3. Data part.
    const bool dataOn = !(sts == 0 || sts == 16 || size == 0);
    if (!dataOn) {
        for (int id : {int(ID_DATALABEL), int(ID_DATACMP), int(ID_DATAALABEL), int(ID_DATAA),
                       int(ID_DATABLABEL), int(ID_DATAB)})
            enable(d, id, false);
    } else {
        enable(d, ID_DATALABEL, true);
        enable(d, ID_DATACMP, true);
        if (di >= 0) {
            const bool onA = di >= CMP_NE && di <= CMP_GE ? true : di >= CMP_IN;
            const bool onB = di >= CMP_LE;
            enable(d, ID_DATAALABEL, onA && di != CMP_NONE);
            enable(d, ID_DATAA, onA && di != CMP_NONE);
            enable(d, ID_DATABLABEL, onB);
            enable(d, ID_DATAB, onB);
        }
    }
    // 4. Mask row.
    if (!dataOn || sts == 18 || sts == 19 || size == 0 || size == SIZE_BIT || di == CMP_NONE) {
        enable(d, ID_MASKLABEL, false);
        enable(d, ID_MASK, false);
    } else if (di >= 1 && di <= 6) {
        enable(d, ID_MASKLABEL, true);
        enable(d, ID_MASK, true);
    }
    // 5. Pass count row.
    const bool pass = sts != 16 && !adapter();
    for (int id : {int(ID_PASSLABEL), int(ID_PASS), int(ID_PASSSPIN)})
        enable(d, id, pass);
}

// OnCommand calls this for almost every command as long as the dialog is open, so the id and the
// notification code have to be sorted out here. Its main result is the state request, which tells
// whether there is input to store.
void CEventDlg::TrackChange(WPARAM wp) {
    const HWND d = m_hWnd;
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    // 1. Without a size the mask follows the data comparison and the bit suffix.
    if (field(d, ID_SIZE).empty()) {
        const int di = cmpIndex(d, ID_DATACMP);
        const int sts = asInt(statusShown(d));
        std::string a = field(d, ID_ADRA, true);
        // evtCondSplitBit cuts the suffix off in place, which is harmless here since a is a local
        // copy.
        const bool bitA = evtCondSplitBit(a.data()) >= 0;
        const bool on = enabled(d, ID_DATACMP) && di != CMP_NONE && sts != 18 && sts != 19 && !bitA;
        enable(d, ID_MASKLABEL, on);
        enable(d, ID_MASK, on);
    }
    // 2.
    if (id == EVDLG_NAME_ID && code == CBN_SELCHANGE) ::PostMessageA(d, WM_EV_EVENTNAMESEL, 0, 0);
    // 3. A change of the contents.
    const bool combo = (id == ID_STATUS || id == ID_SIZE || id == ID_ADRCMP || id == ID_DATACMP) &&
                       (code == CBN_SELCHANGE || code == CBN_EDITCHANGE);
    const bool edit = (id == ID_ADRA || id == ID_ADRB || id == ID_DATAA || id == ID_MASK ||
                       id == ID_PASS || id == ID_DATAB) &&
                      code == EN_UPDATE;
    if (!combo && !edit) return;
    // Empty means both comparisons at equality and eight blank fields, just what ShowEmpty leaves
    // behind. Disabled fields are read too, since their text is still part of the contents.
    bool empty = cmpIndex(d, ID_ADRCMP) == CMP_EQ && cmpIndex(d, ID_DATACMP) == CMP_EQ;
    for (int f : {int(ID_STATUS), int(ID_SIZE), int(ID_ADRA), int(ID_ADRB), int(ID_DATAA),
                  int(ID_MASK), int(ID_DATAB), int(ID_PASS)})
        if (!field(d, f, true).empty()) empty = false;
    uint16_t request = EVDLG_S_CLEARED;
    if (!empty) {
        request = EVDLG_S_CONTENTS;
        // The first content typed without a name brings in a default name. The image button does
        // not follow by itself here and is updated from the text just set.
        if (g_state & EVDLG_S_NONAME) {
            dbEvtSetDefaultName(d, EVT_K_COND);
            if (const HWND b = ::GetDlgItem(d, EVDLG_ID_IMAGE)) {
                char n[EVT_NAME_MAX + 1] = "";
                ::GetDlgItemTextA(d, EVDLG_NAME_ID, n, sizeof n);
                evdlgUpdateImageButton(b, n);
            }
            request |= EVDLG_S_NAME;
        }
    }
    evdlgSetState(d, &g_state, request);
}

// Checks the fields and fills REC and EXT without storing anything. It returns 0 or the code of
// the first problem, so the order of the steps decides which error the user sees first. EXT counts
// only when USEEXT comes back true.
int CEventDlg::ReadFields(std::string* name, evtCond* rec, evtCondExt* ext, bool* useExt) {
    const HWND d = m_hWnd;
    // 1.
    evtCondInit(rec);
    std::memset(ext, 0, sizeof *ext);
    *useExt = false;
    // 2. Name.
    *name = field(d, EVDLG_NAME_ID, true);
    if (name->empty()) return EVT_E_NONAME;
    if (name->size() > EVT_NAME_MAX) return EVT_E_NAMELONG;
    uint16_t number = 0, kind = 0;
    // A name may be new or belong to a condition, but not to an event of another kind. For a known
    // condition event_no is set, which SetCond takes as a request to replace it.
    if (dbEvtGetKeyByName(dbEvtList(), name->c_str(), &number, &kind) == 0) {
        if (kind != EVT_K_COND) return EVT_E_OTHERKIND;
        rec->event_no = number;
    }
    // 3. Status.
    const uint16_t sts = evtStatusFromText(field(d, ID_STATUS).c_str());
    if (sts == 0xFFFF) return kEvtBadStatus;
    rec->BusSts = sts;
    // These two statuses need an address and have no data part.
    const bool exec = sts == 0 || sts == 16;
    // 4. Address comparison.
    const int ai = cmpIndex(d, ID_ADRCMP);
    uint16_t cmp = 0;
    // Builds the low four bits of MatchMode. Without a selection the code stays 0, which ShowCond
    // displays as equality.
    switch (ai) {
    case CMP_NONE:
        cmp = 7;
        break;
    case CMP_EQ:
        cmp = 1;
        break;
    case CMP_GE:
    case CMP_LE:
    case CMP_IN:
    case CMP_OUT:
        cmp = uint16_t(ai);
        break;
    default:
        break;
    }
    // 5. Address A.
    std::string a = field(d, ID_ADRA), b = field(d, ID_ADRB);
    bool aDefault = false;
    int bitA = -1;
    const auto setPoint = [](BrkPoint& p, const std::string& t) {
        copyTo(p.szPointAdr, sizeof p.szPointAdr, t.c_str());
    };
    // CMP_LE has no lower address, so A may be blank and bitA stays -1.
    if (ai != CMP_LE) {
        if (a.empty()) {
            // Execution conditions and status 18 cannot do without an address. The others fall
            // back to "0", and aDefault records that the user did not type it.
            if (exec || sts == 18) return EVT_E_NOADDR;
            a = "0";
            aDefault = true;
        } else {
            // The suffix is cut off in the buffer, so the string has to be shortened to match:
            // "0x1000.3" leaves "0x1000" with bitA at 3.
            bitA = evtCondSplitBit(a.data());
            a.resize(std::strlen(a.c_str()));
            if (bitA >= 0 && (exec || sts == 3 || sts == 18)) return kEvtBadStart;
        }
    }
    setPoint(rec->StartAdr, a);
    copyTo(ext->start, sizeof ext->start, a.c_str());
    // 6. Address B.
    if (sts != 18 && !b.empty()) {
        // An upper address is refused when the lower one was merely filled in by default.
        if (aDefault) return kEvtBadStart;
        const int bitB = evtCondSplitBit(b.data());
        b.resize(std::strlen(b.c_str()));
        // Both ends must name the same bit or none. Under CMP_LE bitA is -1, so a suffix on B is
        // refused there.
        if (bitB != bitA) return kEvtBadEnd;
        if (ai == CMP_LE) setPoint(rec->StartAdr, b);
        setPoint(rec->EndAdr, b);
    } else {
        // Without an upper address both ends are the same position.
        std::memcpy(rec->EndAdr.szPointAdr, rec->StartAdr.szPointAdr,
                    sizeof rec->EndAdr.szPointAdr);
    }
    copyTo(ext->end, sizeof ext->end, rec->EndAdr.szPointAdr);
    // 7.
    if (const int rc = evtCondResolvePos(rec, nullptr)) return rc;
    // 8. The data part.
    if (!exec) {
        uint16_t size = SIZE_OPEN;
        if (const std::string s = field(d, ID_SIZE); !s.empty()) {
            size = evtSizeFromText(s.c_str());
            if (size == 0xFFFF) return kEvtBadSize;
        } else if (bitA >= 0) {
            // The suffix alone is enough to make it a bit condition; the size need not be chosen
            // as well.
            size = SIZE_BIT;
        }
        // Suffix and size "Bit" have to occur together, so 0x1000.3 with another size fails, and
        // so does "Bit" with a plain address.
        if ((bitA >= 0 && size != SIZE_BIT) || (size == SIZE_BIT && bitA < 0)) return kEvtBadStart;
        if (sts == 18 && size == 0) return kEvtBadSize;
        const uint32_t top = valueMask(size);
        int di = CMP_NONE;
        if (size != 0) {
            di = enabled(d, ID_DATACMP) ? cmpIndex(d, ID_DATACMP) : CMP_NONE;
            // Indexed by the CMP values. The code is added to the address code, which is at most 7
            // and so cannot carry: CMP_IN for the address (5) with CMP_LE for the data (0x40)
            // gives 0x45.
            static const uint16_t kData[] = {0x70, 0x20, 0x10, 0x30, 0x40, 0x50, 0x60};
            if (di >= 0 && di <= 6) cmp = uint16_t(cmp + kData[di]);
        }
        // Set when a value that the comparison needs is missing. That is no error by itself, it
        // means that data is not compared; a bit condition, however, must have its value.
        bool incomplete = false;
        uint32_t v = 0;
        if (const std::string t = field(d, ID_DATAA); !t.empty()) {
            if (!evaluate(t, &v) || v > top) return kEvtBadData;
            rec->DataStart = v;
            // Comparisons with one value store it at both ends, as field B is not used for them.
            // CMP_LE does the same with B further down.
            if (di == CMP_EQ || di == CMP_NE || di == CMP_GE) rec->DataEnd = v;
        } else if (di != CMP_LE) {
            incomplete = true;
            if (bitA >= 0 && enabled(d, ID_DATAA)) return kEvtBadData;
        }
        if (const std::string t = field(d, ID_DATAB); !t.empty()) {
            if (!evaluate(t, &v) || v > top) return kEvtBadData;
            if (di == CMP_LE) rec->DataStart = v;
            rec->DataEnd = v;
        } else if (di != CMP_EQ && di != CMP_NE && di != CMP_GE) {
            incomplete = true;
            if (bitA >= 0 && enabled(d, ID_DATAB)) return kEvtBadData;
        }
        bool defaulted = false;
        if (sts != 18 && sts != 19 && bitA < 0) {
            if (std::string t = field(d, ID_MASK); !t.empty()) {
                // A mask without data to apply it to is refused.
                if (incomplete) return kEvtBadData;
                uint32_t m = 0;
                if (!utlParseNumber(t.data(), &m, 16) || m > top) return EVT_E_BADMASK;
                rec->DataMask = m;
            } else if (incomplete) {
                // Data was left out, so every bit of the size is masked as ignored. With complete
                // data and no mask, the zero below compares all bits.
                rec->DataMask = top;
                defaulted = true;
            } else {
                rec->DataMask = 0;
            }
        } else if (sts == 18 || sts == 19) {
            rec->DataMask = 0;
        }
        // A blank size is stored as 8. The default mask was made from the 32-bit limit and has to
        // shrink with it, from 0xFFFFFFFF to 0xFF.
        if (size == SIZE_OPEN) {
            size = 8;
            if (defaulted) rec->DataMask &= 0xFF;
        }
        rec->DataSize = size;
    }
    rec->MatchMode = cmp;
    // 9. Pass count.
    if (sts != 18 && sts != 19) {
        if (const std::string t = field(d, ID_PASS); !t.empty()) {
            const bool digits = std::all_of(t.begin(), t.end(),
                                            [](char ch) { return std::isdigit(uint8_t(ch)) != 0; });
            // At most three digits reach strtol, so it cannot overflow. "1000" or "1x" gives 0 and
            // is refused below, while a blank field keeps the count set by evtCondInit.
            const long n = digits && t.size() <= 3 ? std::strtol(t.c_str(), nullptr, 10) : 0;
            if (n < 1 || n > 255) return EVT_E_BADPASS;
            rec->PassCnt = uint16_t(n);
        }
    }
    // 10. A bit condition.
    if (bitA >= 0) {
        // A bit is stored as a byte access with one bit compared. For bit 3 the mask is 0xF7 and
        // Data is "0x8"; evtCondBitNumber finds the number again from the one clear mask bit,
        // provided the block is stored too.
        ext->bit = 1;
        *useExt = true;
        rec->DataSize = 8;
        rec->DataMask = ~(1u << bitA) & 0xFF;
        std::snprintf(rec->Data, sizeof rec->Data, "0x%lX", static_cast<unsigned long>(1u << bitA));
        copyTo(ext->data, sizeof ext->data, rec->Data);
    }
    return 0;
}

// Stores the fields as a condition and returns 0 or an error code. EVT_E_REPLACE means that the
// user declined to replace an existing one, which Apply treats as a quiet stop.
int CEventDlg::SetCond(std::string* name) {
    auto rec = std::make_unique<evtCond>();
    auto ext = std::make_unique<evtCondExt>();
    std::memset(rec.get(), 0, sizeof *rec);
    bool useExt = false;
    if (const int rc = ReadFields(name, rec.get(), ext.get(), &useExt)) return rc;
    int isNew = 1;
    if (rec->event_no) {
        if (msgReportEx(m_hWnd, EVT_E_REPLACE, name->c_str(), nullptr, MB_OKCANCEL) != IDOK)
            return EVT_E_REPLACE;
        isNew = 0;
    }
    if (evtCondIsArray(rec->StartAdr.szPointAdr)) return kEvtBadStart;
    // A position such as "main.c#20" is split into file "main.c" and position "20". This happens
    // after ReadFields, so the texts in EXT keep the unsplit form.
    for (BrkPoint* p : {&rec->StartAdr, &rec->EndAdr})
        if (char* hash = std::strchr(p->szPointAdr, '#')) {
            *hash = 0;
            // The file part must be copied out before the rest moves to the front over it. Source
            // and target overlap, hence memmove, and the extra 1 takes the terminator along.
            copyTo(p->szFile, sizeof p->szFile, p->szPointAdr);
            std::memmove(p->szPointAdr, hash + 1, std::strlen(hash + 1) + 1);
        }
    if (const int rc = dbEvtSetCond(rec.get(), name->c_str(), isNew)) return rc;
    // Stored only after the condition was accepted, so a refused one leaves its block untouched. A
    // null block goes with a condition that is not for a bit.
    evtCondStoreExt(rec->event_no, isNew, useExt ? ext.get() : nullptr);
    return 0;
}

// Leads the user to the field that an error code refers to. Codes without a field of their own
// leave the focus where it is.
void CEventDlg::FocusError(int rc) {
    int id = 0;
    switch (rc) {
    case kEvtBadStart:
    case EVT_E_NOADDR:
    case EVT_E_BADEVTADDR:
        id = ID_ADRA;
        break;
    case kEvtBadEnd:
        id = ID_ADRB;
        break;
    case kEvtBadStatus:
        id = ID_STATUS;
        break;
    case kEvtBadData:
        id = ID_DATAA;
        break;
    case kEvtBadSize:
    case kEvtNoRange:
    case kEvtOddWord:
        id = ID_SIZE;
        break;
    case EVT_E_NAMELONG:
    case EVT_E_OTHERKIND:
    case EVT_E_NONAME:
        id = EVDLG_NAME_ID;
        break;
    case EVT_E_BADMASK:
        id = ID_MASK;
        break;
    case EVT_E_BADPASS:
        id = ID_PASS;
        break;
    default:
        return;
    }
    const HWND c = ::GetDlgItem(m_hWnd, id);
    if (!c) return;
    ::SetFocus(c);
    if (isEdit(c)) ::SendMessageA(c, EM_SETSEL, 0, -1);
}

// HOW is IDOK, EVDLG_ID_SET, or IDCANCEL when the user cancels but wants the input saved. An error
// leaves the dialog open with its input. After success, OK and Cancel close it and Set keeps it
// open.
void CEventDlg::Apply(int how) {
    const HWND d = m_hWnd;
    // With nothing pending the condition is not written again, and OK goes straight on to closing.
    if (g_state & (EVDLG_S_NAME | EVDLG_S_CONTENTS | EVDLG_S_INVALID)) {
        std::string name;
        const int rc = SetCond(&name);
        // SetCond can show a question, and the dialog may be gone when it returns. Members and
        // controls must not be touched then.
        if (!dlgHwnd()) return;
        if (rc == EVT_E_REPLACE) return;
        if (rc) {
            msgReportEx(d, rc, name.c_str(), nullptr, MB_OK);
            FocusError(rc);
            return;
        }
        if (const HWND m = appMainWnd()) ::SendMessageA(m, WM_FR_EVTCHANGED, 0, 0);
        if (!dlgHwnd()) return;
        evdlgSetCancelText(d, EVT_K_COND, 0);
        // Reads the stored condition back, so that the fields show what the kernel holds and the
        // state bits are set afresh.
        SyncName();
    }
    if (const HWND f = ::GetDlgItem(d, EVDLG_NAME_ID)) ::SetFocus(f);
    if (how != IDCANCEL) evlNotifyWatchWnd();
    // In add mode OK first passes the name to the requester. If that fails, or add mode cannot be
    // ended, the dialog stays open.
    if (evdlgInAddMode(EVT_K_COND)) {
        if (how == IDOK) {
            char name[EVT_NAME_MAX + 1] = "";
            ::GetDlgItemTextA(d, EVDLG_NAME_ID, name, sizeof name);
            if (!evdlgAddToRequester(EVT_K_COND, name)) return;
        }
        if (how == EVDLG_ID_SET) return;
        if (!evdlgEndAddMode(EVT_K_COND)) return;
    }
    if (how != EVDLG_ID_SET) Close(d);
}

void CEventDlg::OnOK() {
    Apply(IDOK);
}

// Also reached through WM_CLOSE. Cancel in the question keeps the dialog, Yes stores and closes,
// and the remaining answer closes without storing.
void CEventDlg::OnCancel() {
    const int answer = evdlgAskSave(m_hWnd, &g_state);
    if (answer == IDCANCEL) return;
    if (answer == IDYES)
        Apply(IDCANCEL);
    else
        Close(m_hWnd);
}

void CEventDlg::PostNcDestroy() {
    // Cleared before the base class takes over, so that g_dlg does not point to a dialog whose
    // window is gone.
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void CEventDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &m_focus);
}

// Notifications are handled by id first, clicks second, and TrackChange follows. BN_CLICKED is 0,
// so a WM_COMMAND sent with a bare id, as SetAddMode does for Set and New, counts as a click.
BOOL CEventDlg::OnCommand(WPARAM wp, LPARAM) {
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    const HWND d = m_hWnd;
    const auto focus = [d](int to) {
        if (const HWND c = ::GetDlgItem(d, to)) ::SetFocus(c);
    };
    const auto report = [d](int rc) {
        if (rc) msgError(d, rc, MB_OK);
    };
    // Goes through the table of the other kind, and a kind without an open function is ignored.
    // The dialog opened gets a New command, so it starts with a fresh event.
    const auto openOther = [](uint16_t kind) {
        const evdlgKindOps* o = evdlgGetKindOps(kind);
        if (!o || !o->open) return;
        if (const HWND w = o->open()) {
            ::SendMessageA(w, WM_COMMAND, EVDLG_ID_NEW, 0);
            ::SetFocus(w);
        }
    };
    switch (id) {
    case EVDLG_NAME_ID:
        if (code == CBN_EDITCHANGE) {
            uint16_t request = g_state;
            const uint16_t number = evdlgNameEditState(d, EVT_K_COND, &request);
            // As soon as the typed name matches an existing condition, its record is shown. If it
            // cannot be read, the fields stay as they are.
            if (request & EVDLG_S_EXISTS) {
                auto rec = std::make_unique<evtCond>();
                std::memset(rec.get(), 0, sizeof *rec);
                rec->event_no = number;
                if (BrkGetEvent(1, rec.get()) == 0) ShowCond(*rec);
                g_last = number;
            } else if (request & EVDLG_S_CLEARED) {
                // Typing a new name is input in its own right, so the cleared state becomes one
                // with a name pending.
                request = EVDLG_S_NAME;
            }
            evdlgSetState(d, &g_state, request);
        }
        break;
    case ID_STATUS:
    case ID_SIZE:
    case ID_ADRCMP:
    case ID_DATACMP:
        if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) UpdateEnables();
        break;
    case EVDLG_ID_PANELIST:
        if (code == LBN_SELCHANGE || code == LBN_SELCANCEL || code == LBN_KILLFOCUS)
            evdlgUpdateListButtons(d, isPaneList, ID_PANEOPEN, ID_PANEREMOVE);
        if (code == EVL_ITEMREMOVED) {
            evdlgSetCancelText(d, EVT_K_COND, 0);
            focus(EVDLG_NAME_ID);
        }
        break;
    default:
        break;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case EVDLG_ID_NEW:
            // The name has to be set first, since SyncName takes it from the field.
            dbEvtSetDefaultName(d, EVT_K_COND);
            SyncName();
            focus(EVDLG_NAME_ID);
            break;
        case EVDLG_ID_SET:
            Apply(EVDLG_ID_SET);
            break;
        case EVDLG_ID_CLEAR:
            // Empties the contents but leaves the name; Restore gets the stored values back
            // through SyncName.
            ShowEmpty();
            evdlgSetState(d, &g_state, EVDLG_S_CLEARED);
            focus(ID_STATUS);
            break;
        case EVDLG_ID_RESTORE:
            SyncName();
            focus(EVDLG_NAME_ID);
            break;
        case IDOK:
            OnOK();
            // Returns at once because the dialog may have been destroyed; TrackChange below must
            // not run on it. Cancel does the same.
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        case ID_LINK:
            openOther(EVT_K_LINK);
            break;
        case ID_BREAK:
            openOther(EVT_K_BREAK);
            break;
        case ID_TRACE:
            openOther(EVT_K_TRACE);
            break;
        case ID_TIMER:
            openOther(EVT_K_TIMER);
            break;
        case ID_STUB:
            openOther(EVT_K_STUB);
            break;
        case ID_SNAP:
            // Checked again although the button may be disabled, since the command can also arrive
            // as a sent message.
            if (dbEvtCanSnap()) openOther(EVT_K_SNAP);
            break;
        case ID_DMM:
            if (dbEvtCanDmm()) openOther(EVT_K_DMM);
            break;
        case ID_MANAGER:
            CEvMgrWnd::OpenWindow(0);
            if (const HWND m = appMainWnd())
                ::SetWindowPos(m, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            break;
        case EVDLG_ID_EXPAND:
            g_pane = !g_pane;
            evdlgExpand(d, EVDLG_ID_PANELABEL, ID_PANEINFO, EVDLG_ID_EXPAND, g_pane);
            break;
        case ID_PANEOPEN:
            report(evdlgOpenOrRemove(d, isPaneList, 0, 1));
            // Opening an entry can close this dialog, so the buttons are updated only if it still
            // exists.
            if (dlgHwnd()) evdlgUpdateListButtons(d, isPaneList, ID_PANEOPEN, ID_PANEREMOVE);
            break;
        case ID_PANEREMOVE: {
            const int rc = evdlgOpenOrRemove(d, isPaneList, EVDLG_ID_PANELIST, 0);
            if (rc)
                report(rc);
            else
                evdlgSetCancelText(d, EVT_K_COND, 0);
            evdlgUpdateListButtons(d, isPaneList, ID_PANEOPEN, ID_PANEREMOVE);
            focus(EVDLG_NAME_ID);
            evlNotifyWatchWnd();
            break;
        }
        case ID_PANEINFO:
            evdlgMgrInfo(d, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN, &g_detail, &g_sort);
            break;
        default:
            break;
        }
    }
    // Several of the commands above can close the dialog, hence the test before the controls are
    // read.
    if (dlgHwnd()) TrackChange(wp);
    return TRUE;
}

LRESULT CEventDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // The two lists see each message first, and a nonzero result from one of them ends the
    // handling. Without a window there are no lists to ask.
    if (m_hWnd)
        for (int id : {int(EVDLG_ID_PANELIST), int(EVDLG_ID_PANETWIN)})
            if (const LRESULT r = evlRelayMessage(m_hWnd, id, msg, wp, lp)) return r;
    switch (msg) {
    case WM_EV_EVENTNAMESEL:
        SyncName();
        return 0;
    case WM_CLOSE:
        OnCancel();
        return 0;
    case WM_FR_SAVEPLACEMENT:
        guiSaveDlgPlacement(m_hWnd, EVT_PLACEMENT);
        return 0;
    case WM_FR_PRJLOADED:
        if (wp) Refresh(1, 0);
        return 0;
    case WM_EV_CANDROP:
        if (lp) {
            // LP points to an array of 32-bit values: the first holds the window under test, and
            // the answer is written into the fourth.
            auto* q = reinterpret_cast<uint32_t*>(lp);
            q[3] = evddIsListTarget(HWND(q[0]), ::GetDlgItem(m_hWnd, EVDLG_ID_PANELIST));
        }
        return 1;
    case WM_EV_DROPPOS:
        if (lp) {
            const uint16_t n = evddDropPosition(m_hWnd, reinterpret_cast<const VcDragRecord*>(lp));
            if (n) {
                // The names are filled in again before the dropped event is selected, so that its
                // name is in the list by then.
                evdlgFillNames(m_hWnd, EVDLG_NAME_ID, EVT_K_COND);
                evdlgSetName(m_hWnd, n, EVT_K_COND);
            }
        }
        return 1;
    case WM_FR_EVTLISTCHANGED: {
        // The name is chosen first, because SyncName loads whatever the name field shows.
        evdlgSelectLast(m_hWnd, g_last, EVT_K_COND);
        SyncName();
        return 0;
    }
    default:
        break;
    }
    return CModelessDlgBase::WindowProc(msg, wp, lp);
}
