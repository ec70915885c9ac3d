// The Break dialog.
#include "brk_dialog.h"

#include "brk_dialogs.h"
#include "brk_list.h"
#include "evdlg_button.h"
#include "evdlg_frame.h"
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
#include "util/dragrec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Runs the one Break dialog: it shows a break event's conditions as rows of a list box and writes
// them back as an event record. The static methods reach the window through g_one, whose g_mod
// part holds the state shared with the base class and outlives each window. LoadEvent fills the
// list from the event database; SetEvent reads name and rows back through ReadFields and hands the
// storing steps to the event dialogs' common replace routine. Layout computes each position from
// the controls' current sizes.
enum : int { ID_LIST = 201, ID_NAMELABEL = 100, ID_LISTLABEL = 200, ID_FRAME = 65535 };

// The names below are references into this one object, so a change made through g_mod by the base
// class or the evdlg helpers shows at once in g_state, g_last and the others.
evdlgSingle<CBreakDlg> g_one;
CBreakDlg*& g_dlg = g_one.dlg;
evdlgModState& g_mod = g_one.mod;
uint16_t& g_state = g_mod.state;
uint16_t& g_last = g_mod.last;
int& g_pane = g_mod.pane;
int& g_detail = g_mod.detail;
int& g_sort = g_mod.sort;

HWND dlgHwnd() {
    return g_one.Hwnd();
}

constexpr auto rectIn = evdlgItemRect;
constexpr auto place = evdlgPlaceItem;

// ---- probe values for the acceptance tests

std::string shownList() {
    const HWND list = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), ID_LIST) : HWND();
    std::string out;
    // Without a window or list the count is 0 and the result is an empty string.
    for (int i = 0, n = list ? int(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0; i < n; ++i) {
        char t[32] = "";
        ::SendMessageA(list, LB_GETTEXT, i, LPARAM(t));
        out += std::string(i ? "|" : "") + t;
    }
    return out;
}

std::string shownImage() {
    const HWND b = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), EVDLG_ID_IMAGE) : HWND();
    if (!b) return "";
    uint16_t kind = 0;
    uint8_t state = 0;
    evdlgImageButtonLook(b, &kind, &state);
    char label[16] = "";
    if (kind == EVT_K_BREAK) resLoadString(701, label, sizeof label - 1);
    const COLORREF c = evlStateColour(state);
    char out[64];
    // Red, green, blue order, not the byte order of a COLORREF value: RGB(255, 128, 0) prints as
    // ff8000. For a kind other than break the label before the dot stays empty.
    std::snprintf(out, sizeof out, "%s. %02x%02x%02x", label, unsigned(GetRValue(c)),
                  unsigned(GetGValue(c)), unsigned(GetBValue(c)));
    return out;
}

std::string shownState() {
    char out[16];
    // Prints 0000 while no dialog is open, whereas GetState returns the stored word even then.
    std::snprintf(out, sizeof out, "%04x", unsigned(dlgHwnd() ? g_state : 0));
    return out;
}

void addProbes() {
    mvxProbeValue("brklist", shownList);
    mvxProbeValue("brkimage", shownImage);
    mvxProbeValue("brkstate", shownState);
}

} // namespace

const evdlgKindOps kBrkDlgOps = evdlgOpsOf<CBreakDlg>::ops;

CBreakDlg::CBreakDlg()
    : CEvtKindDlgBase(UINT(IDD), {EVT_K_BREAK, BRK_PLACEMENT, WM_EV_LOADBREAK, WM_EV_BREAKNAMESEL},
                      &g_mod) {
    m_helpId = BRK_HELP_ID;
    m_dlgNumber = BRK_DLG_NUMBER;
}

CBreakDlg::~CBreakDlg() {
    // The comparison keeps an object that is not the current dialog from clearing the pointer to
    // the one that is.
    if (g_dlg == this) g_dlg = nullptr;
}

HWND CBreakDlg::Open() {
    return g_one.Open(BRK_PLACEMENT, addProbes);
}

HWND CBreakDlg::GetOpenHwnd() {
    return dlgHwnd();
}

LRESULT CBreakDlg::Send(UINT msg, WPARAM wp, LPARAM lp) {
    return g_one.Send(msg, wp, lp);
}

uint16_t CBreakDlg::GetState() {
    return g_state;
}

int CBreakDlg::Refresh(int mode, int flag) {
    return g_one.Refresh(EVT_K_BREAK, mode, flag, {int(ID_LIST), int(EVDLG_ID_PANELIST)});
}

void CBreakDlg::GetSettings(uint16_t* last, int* pane, int* detail, int* sort) {
    evdlgGetSettings(g_mod, last, pane, detail, sort);
}

void CBreakDlg::ApplySettings(uint16_t last, int pane, int detail, int sort) {
    // The settings live in g_mod, not in the dialog object, and the window handle passed here may
    // be null when no dialog is open.
    evdlgApplySettings(dlgHwnd(), &g_mod, EVT_K_BREAK, EVDLG_ID_PANEOTHER, last, pane, detail,
                       sort);
}

// ---- the dialog

BOOL CBreakDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    // Comes before InitFrame and the list-changed message, so that the list is there for whatever
    // looks up ID_LIST from then on.
    evdlgCreateEventList(d, ID_LIST, EVL_F_CONDLIST | 14, EVT_BRK_MAX);
    InitFrame();
    // Set shows in Enable's place, Restore in Clear's.
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_ENABLE), SW_HIDE);
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_RESTORE), SW_HIDE);
    ::SendMessageA(d, WM_FR_EVTLISTCHANGED, 0, 0);
    return TRUE;
}

// The rows: name, the break's list with its buttons in a frame, the command
// buttons in a column at the right, the Event Manager pane at the bottom.
void CBreakDlg::Layout() {
    // Works from top to bottom, each block starting from the edges of the one before; the window
    // size comes last, once the pane's bottom is known. Widths and heights have lower limits, so a
    // tiny or empty control still gets usable room.
    const HWND d = m_hWnd;
    const int m = 10, g = 6;
    const RECT lbl = rectIn(d, ID_NAMELABEL), fld = rectIn(d, EVDLG_NAME_ID), ok = rectIn(d, IDOK);
    const int lh = std::max<int>(lbl.bottom - lbl.top, 16),
              fh = std::max<int>(fld.bottom - fld.top, 20);
    const int bh = std::max<int>(ok.bottom - ok.top, 22);
    const auto width = [&](int id) {
        const RECT r = rectIn(d, id);
        return std::max<int>(r.right - r.left, 80);
    };
    int colW = 0;
    for (int id :
         {int(IDOK), int(EVDLG_ID_NEW), int(EVDLG_ID_SET), int(EVDLG_ID_ENABLE),
          int(EVDLG_ID_CLEAR), int(EVDLG_ID_RESTORE), int(IDCANCEL), 9, int(EVDLG_ID_EXPAND),
          int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)})
        colW = std::max(colW, width(id));
    const int lw = std::max<int>(lbl.right - lbl.left, 40);
    // Centres the label on the name field: with heights 16 and 20 it starts 2 pixels lower.
    place(d, ID_NAMELABEL, m, m + (fh - lh) / 2, lw, lh);
    const int fx = m + lw + 8 + 18;
    place(d, EVDLG_NAME_ID, fx, m, 120, fh);
    // The frame with the list and its row of buttons.
    const int gy = m + fh + g, in = 10;
    int rowW = 0;
    for (int id :
         {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_ADDLINK), int(EVDLG_ID_OPEN), int(EVDLG_ID_REMOVE)})
        rowW += width(id) + (rowW ? g : 0);
    // The frame is wide enough for the button row or for the name row above, whichever reaches
    // further, plus the inner margin on both sides.
    const int gw = std::max(rowW, fx + 120 - m) + 2 * in;
    place(d, ID_LISTLABEL, m + in, gy + in, gw - 2 * in, lh);
    const int listTop = gy + in + lh + 2, listH = 5 * EVL_ITEM_H + 4;
    if (const HWND l = ::GetDlgItem(d, ID_LIST))
        evlMove(l, m + in, listTop, gw - 2 * in, listH, TRUE);
    int x = m + in;
    const int rowY = listTop + listH + g;
    for (int id : {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_ADDLINK), int(EVDLG_ID_OPEN),
                   int(EVDLG_ID_REMOVE)}) {
        const int w = width(id);
        place(d, id, x, rowY, w, bh);
        x += w + g;
    }
    const int gBottom = rowY + bh + in;
    place(d, ID_FRAME, m, gy, gw, gBottom - gy);
    // The command column; Set and Enable share a place, Clear and Restore too.
    const int cx = m + gw + m;
    int y = PlaceCommandColumn(cx, m, colW, bh);
    // Lines Expand up with the frame's bottom edge, unless the command column already reaches
    // lower: with gBottom 200 and bh 22 it sits at 178, but at 190 if the column ends there.
    const int expandY = std::max(y, gBottom - bh);
    place(d, EVDLG_ID_EXPAND, cx, expandY, colW, bh);
    // The pane.
    const int py = std::max(gBottom, expandY + bh) + g + 4;
    const int W = cx + colW + m;
    place(d, EVDLG_ID_PANELABEL, m, py, gw, lh);
    // High enough for the three pane buttons beside it as well as for five rows.
    const int plTop = py + lh + 2, plH = std::max(3 * (bh + g), 5 * EVL_ITEM_H + 4);
    // Both pane lists get the same rectangle, so only one of them can be seen at a time.
    for (int id : {int(EVDLG_ID_PANELIST), int(EVDLG_ID_PANETWIN)})
        if (const HWND l = ::GetDlgItem(d, id)) evlMove(l, m, plTop, gw, plH, TRUE);
    y = plTop;
    for (int id : {int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)}) {
        place(d, id, cx, y, colW, bh);
        y += bh + g;
    }
    RECT wr{}, cr{};
    ::GetWindowRect(d, &wr);
    ::GetClientRect(d, &cr);
    // SetWindowPos takes the outer size, so the borders and caption, window size less client size,
    // are added to the computed client area.
    const int fw = (wr.right - wr.left) - cr.right, fhgt = (wr.bottom - wr.top) - cr.bottom;
    ::SetWindowPos(d, HWND(), 0, 0, W + fw, plTop + plH + m + fhgt, SWP_NOMOVE | SWP_NOZORDER);
}

void CBreakDlg::PlaceControls() {
    Layout();
}

std::vector<int> CBreakDlg::OwnLists() const {
    return {ID_LIST};
}

int CBreakDlg::TargetList() const {
    return ID_LIST;
}

// Replaces the rows rather than adding to them; number 0 just leaves the list empty.
void CBreakDlg::LoadEvent(uint16_t number) {
    const HWND list = ::GetDlgItem(m_hWnd, ID_LIST);
    if (!list) return;
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (number) {
        evtBrkRec rec{};
        // The number is the key that dbBrkGetEvents reads from the record it fills.
        rec.number = number;
        dbBrkGetEvents(&rec);
        evlAddCondNumbers(list, rec.events);
    }
    ::InvalidateRect(list, nullptr, TRUE);
}

void CBreakDlg::ClearContents() {
    ::SendMessageA(::GetDlgItem(m_hWnd, ID_LIST), LB_RESETCONTENT, 0, 0);
}

bool CBreakDlg::ContentsEmpty() const {
    const HWND list = ::GetDlgItem(m_hWnd, ID_LIST);
    // A missing list counts as empty.
    return !list || ::SendMessageA(list, LB_GETCOUNT, 0, 0) == 0;
}

// Returns 0 with the name and record filled, or the name check's code, in which case the events
// are left untouched. The check also gets the record's number to fill, which SetEvent passes on.
int CBreakDlg::ReadFields(evtBrkRec* rec, std::string* name) {
    *name = NameField();
    if (const int rc = evdlgCheckName(*name, EVT_K_BREAK, &rec->number)) return rc;
    // Clears the slots first, so those beyond the last row hold 0 and a missing list yields no
    // conditions.
    std::fill(std::begin(rec->events), std::end(rec->events), uint16_t(0));
    if (const HWND list = ::GetDlgItem(m_hWnd, ID_LIST))
        evlGetCondNumbers(list, rec->events, EVT_BRK_MAX + 1);
    return 0;
}

int CBreakDlg::SetEvent() {
    evtBrkRec rec{};
    std::string name;
    if (const int rc = ReadFields(&rec, &name)) return rc;
    // Shared by the keep and addKept steps: keep must run first, or addKept would store an empty
    // record. The steps capture these locals by reference, so they are valid only until SetEvent
    // returns.
    evtBrkRec kept{};
    evdlgSetSteps steps;
    // Saves the conditions of the existing event and reports whether it was enabled.
    steps.keep = [&](uint16_t number) {
        kept.number = number;
        dbBrkGetEvents(&kept);
        return dbBrkIsEnabled(number) != 0;
    };
    steps.add = [&](uint16_t* number) {
        const int rc = dbEvtAddBreak(&rec, name.c_str());
        *number = rec.number;
        return rc;
    };
    // Stores the saved conditions again under the name from the field, as a way back to the former
    // event.
    steps.addKept = [&](uint16_t* number) {
        // Drops the old number left by keep; the caller gets the one in the record after the add.
        kept.number = 0;
        const int rc = dbEvtAddBreak(&kept, name.c_str());
        *number = kept.number;
        return rc;
    };
    return evdlgSetWithReplace(m_hWnd, EVT_K_BREAK, name.c_str(), rec.number, steps);
}

void CBreakDlg::PostNcDestroy() {
    // Clears the pointer before the base class finishes with the object, so g_dlg does not point
    // to a dialog whose window is gone.
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}
