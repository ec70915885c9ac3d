// The Event Link dialog.
#include "evdlg_button.h"
#include "evdlg_choosers.h"
#include "evdlg_frame.h"
#include "evdlg_layout.h"
#include "evdlg_modeless.h"
#include "evdlg_pane.h"
#include "evl_dragdrop.h"
#include "evl_listbox.h"
#include "evm_window.h"
#include "evt_addmode.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "lnk_events.h"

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

using namespace evdlglay;

namespace {

// Runs the single Event Link dialog, in which the user fills four phase lists, a disable list and
// a pass count under a link name. Edits reach OnCommand, where TrackEdit turns them into state
// flags; Apply reads and checks the fields, stores the link through dbLnkCreate and reloads it
// through SyncName. The window pointer, state flags, last link and pane settings live in one
// file-wide holder, so settings outlast the window. Saving, message boxes and opened events can
// end the dialog, which is why dlgHwnd is asked again after such steps.
enum : int {
    ID_NAMELABEL = 100,
    ID_PHASE1 = 201, // 201, 203, 205, 207 the phases, 209 the disable list
    ID_DISABLE = 209,
    ID_PASSLABEL = 300,
    ID_PASS = 301,
    ID_PASSSPIN = 302,
    ID_HELPBTN = 9,
    IDB_ARROW = 8001,
    HELP_ID = 17,
};
constexpr uint16_t kListFlags = EVL_F_CONDLIST | EVL_F_GROUP | EVL_F_SCROLL | EVL_F_BORDER;
constexpr int kListMax = 20;

// The references below are short names for members of this one object; changing g_state or g_last
// changes what its Open, Send and Refresh work with.
evdlgSingle<CEventLinkDlg> g_one;
CEventLinkDlg*& g_dlg = g_one.dlg;
evdlgModState& g_mod = g_one.mod;
uint16_t& g_state = g_mod.state;
uint16_t& g_last = g_mod.last;
int& g_pane = g_mod.pane;
int& g_detail = g_mod.detail;
int& g_sort = g_mod.sort;
// The id of the list that lost the focus to the Open or Remove button, or 0. Clicking the button
// moves the focus, so the handler could not otherwise tell which list was meant.
int g_listMemory = 0;

HWND dlgHwnd() {
    return g_one.Hwnd();
}

// Lists 0 to 4 give ids 201, 203, 205, 207 and 209. The even id just below each one is its label.
int listId(int l) {
    return ID_PHASE1 + 2 * l;
}

// The odd test leaves out the labels between the lists: 205 is phase 3, while 204 is only its
// label.
bool isLinkList(int id) {
    return id >= ID_PHASE1 && id <= ID_DISABLE && (id & 1);
}

int isOwnList(HWND dlg, HWND wnd) {
    // Must come first: GetDlgItem gives null for an absent control, which a null WND would match.
    if (!wnd) return 0;
    for (int l = 0; l < LNK_LISTS; ++l)
        if (wnd == ::GetDlgItem(dlg, listId(l))) return 1;
    return wnd == ::GetDlgItem(dlg, EVDLG_ID_PANELIST);
}

std::string trimmed(HWND dlg, int id, int max) {
    char text[256] = "";
    ::GetDlgItemTextA(dlg, id, text, sizeof text);
    // The cut at MAX characters comes before the trimming, so leading blanks count towards MAX.
    text[std::min<int>(max, int(sizeof text) - 1)] = 0;
    char* start = text;
    utlTrim(text, &start);
    return start;
}

std::string nameField(HWND dlg) {
    return trimmed(dlg, EVDLG_NAME_ID, 255);
}

int count(HWND dlg, int id) {
    const HWND l = ::GetDlgItem(dlg, id);
    return l ? int(::SendMessageA(l, LB_GETCOUNT, 0, 0)) : 0;
}

void tellFrame(UINT msg) {
    if (const HWND m = appMainWnd()) ::SendMessageA(m, msg, 0, 0);
}

// ---- probe values for the acceptance tests

std::string shownLists() {
    // A slash opens each list and a bar separates its items: A and B in phase 1, C in phase 2 and
    // nothing else gives "/A|B/C///".
    const HWND d = dlgHwnd();
    std::string out;
    for (int l = 0; d && l < LNK_LISTS; ++l) {
        const HWND list = ::GetDlgItem(d, listId(l));
        if (l) out += "/";
        for (int i = 0, n = count(d, listId(l)); i < n; ++i) {
            char t[32] = "";
            ::SendMessageA(list, LB_GETTEXT, i, LPARAM(t));
            out += std::string(i ? "|" : "") + t;
        }
    }
    return out;
}

std::string shownTitle() {
    char t[128] = "";
    if (const HWND d = dlgHwnd()) ::GetWindowTextA(d, t, sizeof t);
    return t;
}

void addProbes() {
    mvxProbeValue("lnklists", shownLists);
    mvxProbeValue("lnktitle", shownTitle);
}

} // namespace

const evdlgKindOps kLnkDlgOps = evdlgOpsOf<CEventLinkDlg>::ops;

CEventLinkDlg::CEventLinkDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = HELP_ID;
    m_dlgNumber = LNK_DLG_NUMBER;
}

CEventLinkDlg::~CEventLinkDlg() {
    // The test keeps a dialog that is going away from clearing the pointer to another one.
    if (g_dlg == this) g_dlg = nullptr;
}

HWND CEventLinkDlg::Open() {
    return g_one.Open(LNK_PLACEMENT, addProbes);
}

HWND CEventLinkDlg::GetOpenHwnd() {
    return dlgHwnd();
}

LRESULT CEventLinkDlg::Send(UINT msg, WPARAM wp, LPARAM lp) {
    return g_one.Send(msg, wp, lp);
}

uint16_t CEventLinkDlg::GetState() {
    return g_state;
}

int CEventLinkDlg::Refresh(int mode, int flag) {
    return g_one.Refresh(EVT_K_LINK, mode, flag,
                         {ID_PHASE1, ID_PHASE1 + 2, ID_PHASE1 + 4, ID_PHASE1 + 6, ID_DISABLE,
                          int(EVDLG_ID_PANELIST)});
}

void CEventLinkDlg::GetSettings(uint16_t* last, int* pane, int* detail, int* sort) {
    evdlgGetSettings(g_mod, last, pane, detail, sort);
}

void CEventLinkDlg::ApplySettings(uint16_t last, int pane, int detail, int sort) {
    evdlgApplySettings(dlgHwnd(), &g_mod, EVT_K_LINK, EVDLG_ID_PANEOTHER, last, pane, detail, sort);
}

int CEventLinkDlg::SetAddMode(uint16_t kinds) {
    const HWND d = dlgHwnd();
    if (!d) return 0;
    if (kinds) {
        // Only a call with a kind asks about pending changes; a call with 0 just sets the
        // captions. Cancel stops before any caption changes.
        const int answer = evdlgAskSave(d, &g_state);
        if (answer == IDCANCEL) return 0;
        if (answer == IDYES) ::SendMessageA(d, WM_COMMAND, EVDLG_ID_SET, 0);
        // Set may have failed or closed the window. New runs only if the dialog is still there
        // with no name or contents change pending, so fields that could not be saved are not
        // wiped.
        if (dlgHwnd() && !(g_state & (EVDLG_S_NAME | EVDLG_S_CONTENTS)))
            ::SendMessageA(d, WM_COMMAND, EVDLG_ID_NEW, 0);
    }
    if (!dlgHwnd()) return 0;
    evdlgSetTitle(d, EVT_K_LINK, kinds);
    evdlgSetCancelText(d, EVT_K_LINK, 0);
    return 1;
}

// ---- the dialog

BOOL CEventLinkDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    // The state is file-wide and still holds the flags of the previous window, so each new window
    // starts from 0.
    g_state = 0;
    g_listMemory = 0;
    const HWND name = ::GetDlgItem(d, EVDLG_NAME_ID);
    wndComboLimitText(name, EVT_NAME_MAX);
    for (int l = 0; l < LNK_LISTS; ++l) {
        const HWND list = evdlgCreateEventList(d, listId(l), kListFlags, kListMax);
        // Conditions only: a link cannot hold a link.
        evlProp p;
        if (list && evlGetProp(list, &p)) {
            p.accept = EVT_K_COND;
            evlSetProp(list, &p);
        }
    }
    evdlgCreateEventList(d, EVDLG_ID_PANELIST, 14, 0);
    evdlgCreateEventList(d, EVDLG_ID_PANETWIN, 13, 0);
    // Places the controls only after the event lists exist, since the lists are made here and not
    // by the template alone.
    Layout();
    if (const RECT r = dlgGetLastRect(LNK_DLG_NUMBER); r.right <= r.left) guiCenterWindow(d, 0);
    evdlgCreateImageButton(HINSTANCE(), d, EVDLG_ID_IMAGE, name, EVT_K_LINK);
    evdlgFillNames(d, EVDLG_NAME_ID, EVT_K_LINK);
    evlActivateInGroup(d, ID_PHASE1, ID_PHASE1, ID_DISABLE);
    ::SendDlgItemMessageA(d, ID_PASS, EM_LIMITTEXT, 7, 0);
    const HWND spin = ::GetDlgItem(d, ID_PASSSPIN);
    ::SendMessageA(spin, UDM_SETBUDDY, WPARAM(::GetDlgItem(d, ID_PASS).v), 0);
    ::SendMessageA(spin, UDM_SETRANGE32, 1, 255);
    ::SendMessageA(spin, UDM_SETBASE, 10, 0);
    // Pairs of seconds held and step: 1 at first, 50 after 2 seconds, 500 after 10. The last step
    // exceeds the range of 1 to 255 and so runs straight to its end.
    static const UDACCEL kSteps[] = {{0, 1}, {2, 50}, {10, 500}};
    ::SendMessageA(spin, UDM_SETACCEL, 3, reinterpret_cast<LPARAM>(kSteps));
    ::SendMessageA(spin, UDM_SETPOS32, 0, 1);
    // Starts blank, which ReadFields takes as a count of 1. The quiet call keeps the change from
    // reaching TrackEdit as a user edit.
    wndSetDlgItemTextQuiet(d, ID_PASS, "");
    // The two pane lists stand for the two detail settings; just one of them is to be visible,
    // following the setting kept from the last window.
    if (g_detail == 1)
        evdlgSwapMgrList(d, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN);
    else
        evlShow(::GetDlgItem(d, EVDLG_ID_PANETWIN), 0);
    if (const HWND l = ::GetDlgItem(d, EVDLG_ID_PANELIST)) evlSetSort(l, g_sort);
    evdlgExpand(d, EVDLG_ID_PANELABEL, EVDLG_ID_PANEOTHER, EVDLG_ID_EXPAND, g_pane);
    // Nothing is selected yet, so the buttons that act on a selection start disabled; OnListNote
    // has them updated later.
    for (int id : {int(EVDLG_ID_OPEN), int(EVDLG_ID_REMOVE), int(EVDLG_ID_PANEADD)})
        ::EnableWindow(::GetDlgItem(d, id), FALSE);
    ::EnableWindow(::GetDlgItem(d, EVDLG_ID_ADDEVENT), !evdlgAddModeOf(EVT_K_COND));
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_RESTORE), SW_HIDE);
    ::SendMessageA(d, WM_FR_EVTLISTCHANGED, 0, 0);
    return TRUE;
}

// The name row; the four phases side by side under their labels with the
// arrows above their boundaries; the disable list and the pass count; the
// list buttons; the command column; the pane.
void CEventLinkDlg::Layout() {
    const HWND d = m_hWnd;
    const int m = 10, g = 6, lh = 16, fh = 22, bh = 24, lw = 90, listW = 96;
    // Room for five items plus 4 for the border.
    const int listH = 5 * EVL_ITEM_H + 4;
    int colW = 0;
    for (int id : {int(IDOK), int(EVDLG_ID_NEW), int(EVDLG_ID_SET), int(EVDLG_ID_CLEAR),
                   int(EVDLG_ID_RESTORE), int(IDCANCEL), int(ID_HELPBTN), int(EVDLG_ID_EXPAND),
                   int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)})
        colW = std::max(colW, widthOf(d, id));
    place(d, ID_NAMELABEL, m, m + 3, lw, lh);
    place(d, EVDLG_NAME_ID, m + lw + 22, m, 120, fh);
    int y = m + fh + g;
    for (int l = 0; l < LNK_PHASES; ++l)
        place(d, listId(l) - 1, m + l * listW + 2, y, listW - 4, lh);
    // PaintArrows draws into these 18 units between labels and lists; a taller arrow bitmap needs
    // more room here.
    y += lh + 18; // room for the arrows
    for (int l = 0; l < LNK_PHASES; ++l)
        place(d, listId(l), m + l * listW, y, listW, listH);
    y += listH + g;
    place(d, ID_DISABLE - 1, m, y, listW, lh);
    place(d, ID_PASSLABEL, m + 2 * listW, y, listW, lh);
    y += lh + 2;
    place(d, ID_DISABLE, m, y, 2 * listW - g, listH);
    place(d, ID_PASS, m + 2 * listW, y, 60, fh);
    place(d, ID_PASSSPIN, m + 2 * listW + 60, y, 16, fh);
    y += listH + g;
    int x = m;
    for (int id : {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_OPEN), int(EVDLG_ID_REMOVE)}) {
        const int w = widthOf(d, id);
        place(d, id, x, y, w, bh);
        x += w + g;
    }
    y += bh + g;
    const int leftW = LNK_PHASES * listW, cx = m + leftW + m;
    const int colBottom = commandColumn(d, cx, m, colW, bh);
    // Subtracting bh and g goes back to the row of list buttons, so Expand lines up with it unless
    // the command column reaches further down.
    const int expandY = std::max(colBottom, y - bh - g);
    place(d, EVDLG_ID_EXPAND, cx, expandY, colW, bh);
    paneAndSize(d, std::max(y, expandY + bh + g) + 4, leftW, cx, colW, bh,
                {int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)});
}

void CEventLinkDlg::PaintArrows() {
    PAINTSTRUCT ps;
    const HDC dc = ::BeginPaint(m_hWnd, &ps);
    const HBITMAP bmp = LoadBitmapA(HINSTANCE(), MAKEINTRESOURCEA(IDB_ARROW));
    const RECT r = rectIn(m_hWnd, ID_PHASE1);
    BITMAP bm{};
    // Three arrows for four phases. The first ends at the right edge of phase 1 and each next one
    // lies a list width further: with lists 96 wide the offsets are 0, 96 and 192. This relies on
    // Layout setting the phases side by side with equal widths and no gaps.
    if (bmp && GetObjectA(HGDIOBJ(bmp.v), sizeof bm, &bm))
        for (int i = 0; i < LNK_PHASES - 1; ++i)
            wndDrawTransparentBitmap(dc, bmp, r.right - bm.bmWidth + i * (r.right - r.left),
                                     r.top - 2 - bm.bmHeight, RGB(255, 255, 255));
    if (bmp) DeleteObject(HGDIOBJ(bmp.v));
    ::EndPaint(m_hWnd, &ps);
}

void CEventLinkDlg::LoadLink(uint16_t number) {
    const HWND d = m_hWnd;
    lnkRec rec{};
    rec.link_no = number;
    // A link that cannot be read is shown like number 0: the cleared record leaves all lists and
    // the pass count empty.
    if (number && BrkGetELink(1, &rec) != 0) std::memset(&rec, 0, sizeof rec);
    for (int l = 0; l < LNK_LISTS; ++l) {
        const HWND list = ::GetDlgItem(d, listId(l));
        if (!list) continue;
        ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
        if (number) evlAddCondNumbers(list, rec.phase[l]);
        ::InvalidateRect(list, nullptr, TRUE);
    }
    char pass[16] = "";
    // A count of 1 is shown as a blank field, and ReadFields turns the blank back into 1.
    if (number && rec.pass_count > 1) std::snprintf(pass, sizeof pass, "%u", rec.pass_count);
    wndSetDlgItemTextQuiet(d, ID_PASS, pass);
}

void CEventLinkDlg::SyncName() {
    uint16_t request = 0;
    // Looks up the typed name, loads that link and only then sets the state, because filling the
    // lists can send notes that reach TrackEdit. The message carries the number in the low word
    // and the kind in the high word.
    const uint16_t number = evdlgNameState(m_hWnd, EVT_K_LINK, &request);
    ::SendMessageA(m_hWnd, WM_EV_LOADLINK, 0,
                   LPARAM(uint32_t(number) | uint32_t(EVT_K_LINK) << 16));
    evdlgSetState(m_hWnd, &g_state, request);
    // A name without a link leaves g_last alone, so the last real link can still be selected again
    // after the event list changes.
    if (number) g_last = number;
}

void CEventLinkDlg::OnListChangedMsg() {
    // The selection must be restored first, since SyncName loads whatever name the field then
    // shows.
    evdlgSelectLast(m_hWnd, EVT_K_LINK, g_last);
    SyncName();
}

int CEventLinkDlg::ReadFields(lnkRec* rec, std::string* name) {
    const HWND d = m_hWnd;
    *name = nameField(d);
    // The checks stop at the first failure, so their order decides which error the user sees; the
    // name comes before the lists and the pass count last.
    if (name->empty()) return EVT_E_NONAME;
    if (name->size() > EVT_NAME_MAX) return EVT_E_NAMELONG;
    std::memset(rec, 0, sizeof *rec);
    uint16_t number = 0, kind = 0;
    // An existing link passes its number on, which makes dbLnkCreate replace it. A name owned by
    // another kind of event is refused, and an unknown name leaves link_no 0 for a new link.
    if (dbEvtGetKeyByName(dbEvtList(), name->c_str(), &number, &kind) == 0) {
        if (kind != EVT_K_LINK) return EVT_E_OTHERKIND;
        rec->link_no = number;
    }
    for (int l = 0; l < LNK_LISTS; ++l)
        if (const HWND list = ::GetDlgItem(d, listId(l)))
            evlGetCondNumbers(list, rec->phase[l], LNK_SLOTS);
    const auto filled = [rec](int l) { return rec->phase[l][0] != 0; };
    // Filled phases must run from phase 1 without a gap: 1 and 3 without 2 is an order error, and
    // so is 2 without 1. Only when all four are empty does the next check report a missing event.
    if ((!filled(0) && (filled(1) || filled(2) || filled(3))) ||
        (!filled(1) && (filled(2) || filled(3))) || (!filled(2) && filled(3)))
        return LNK_E_ORDER;
    if (!filled(0)) return LNK_E_NOEVENT;
    // List 4 is the disable list; none of its conditions may also stand in a phase. Both lists end
    // at their first 0.
    for (int k = 0; k < LNK_SLOTS && rec->phase[4][k]; ++k)
        for (int l = 0; l < LNK_PHASES; ++l)
            for (int j = 0; j < LNK_SLOTS && rec->phase[l][j]; ++j)
                if (rec->phase[l][j] == rec->phase[4][k]) return LNK_E_OVERLAP;
    const std::string pass = trimmed(d, ID_PASS, 8);
    rec->pass_count = 1;
    if (!pass.empty()) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(pass.c_str(), &end, 10);
        // Anything left after the digits fails, as in "12x", and so do 0 and 256. "-5" fails too,
        // as strtoul wraps it to a huge value.
        if (*end || v < 1 || v > 255) return EVT_E_BADPASS;
        rec->pass_count = uint16_t(v);
    }
    return 0;
}

int CEventLinkDlg::SetLink() {
    lnkRec rec{};
    std::string name;
    if (const int rc = ReadFields(&rec, &name)) return rc;
    // A nonzero number means the name already belongs to a link. Declining gives EVT_E_REPLACE,
    // which Apply takes as a quiet stop and not as an error to show.
    if (rec.link_no &&
        msgReportEx(m_hWnd, EVT_E_REPLACE, name.c_str(), nullptr, MB_OKCANCEL) != IDOK)
        return EVT_E_REPLACE;
    return dbLnkCreate(&rec, name.c_str());
}

void CEventLinkDlg::FocusError(int rc) {
    int to = EVDLG_NAME_ID;
    switch (rc) {
    case 1026:
    case 1027:
    case 1028:
    case LNK_E_NOEVENT:
        to = ID_PHASE1;
        break;
    case EVT_E_BADPASS:
        to = ID_PASS;
        break;
    // Goes to the first empty phase, which is the gap itself: with phases 1 and 3 filled the focus
    // lands on phase 2.
    case LNK_E_ORDER:
        to = listId(3);
        for (int l = 0; l < 3; ++l)
            if (count(m_hWnd, listId(l)) == 0) {
                to = listId(l);
                break;
            }
        break;
    case LNK_E_OVERLAP:
        to = ID_DISABLE;
        break;
    default:
        break;
    }
    const HWND c = ::GetDlgItem(m_hWnd, to);
    ::SetFocus(c);
    // Selects the whole count so that typing replaces it.
    if (to == ID_PASS) ::SendMessageA(c, EM_SETSEL, 0, -1);
}

void CEventLinkDlg::Apply(int how) {
    const HWND d = m_hWnd;
    // With no flag pending nothing is stored, and OK goes straight on to the add mode and closing.
    if (g_state & (EVDLG_S_NAME | EVDLG_S_CONTENTS | EVDLG_S_INVALID)) {
        const int rc = SetLink();
        // The replace question lets other messages run, so the window may be gone; D and the
        // members must not be used then.
        if (!dlgHwnd()) return;
        if (rc == EVT_E_REPLACE) return;
        if (rc) {
            msgReportEx(d, rc, nameField(d).c_str(), nullptr, MB_OK);
            FocusError(rc);
            return;
        }
        // The frame hears of the change first; SyncName then reloads the stored link and brings
        // the state flags in line with it.
        tellFrame(WM_FR_EVTCHANGED);
        evdlgSetCancelText(d, EVT_K_LINK, 0);
        SyncName();
    }
    if (const HWND f = ::GetDlgItem(d, EVDLG_NAME_ID)) ::SetFocus(f);
    if (evdlgInAddMode(EVT_K_LINK)) {
        // Only OK hands the link to the dialog that asked for it, and a failed handover keeps this
        // one open. Set stays open as well, while Yes from the save question ends the add mode
        // without handing anything over.
        if (how == IDOK && !evdlgAddToRequester(EVT_K_LINK, nameField(d).c_str())) return;
        if (how == EVDLG_ID_SET) return;
        // A dialog that was open before the add mode stays open.
        if (!evdlgEndAddMode(EVT_K_LINK)) return;
    }
    if (how != EVDLG_ID_SET) Close();
}

void CEventLinkDlg::OnOK() {
    Apply(IDOK);
}

void CEventLinkDlg::OnCancel() {
    const int answer = evdlgAskSave(m_hWnd, &g_state);
    if (answer == IDCANCEL) return;
    // Yes goes through Apply, so a link that fails its checks keeps the dialog open instead of
    // losing the input.
    if (answer == IDYES)
        Apply(IDYES);
    else
        Close();
}

void CEventLinkDlg::Close() {
    evdlgCloseAddMode(EVT_K_LINK);
    // Needs a living window, so it comes before DestroyWindow.
    guiSaveDlgPlacement(m_hWnd, LNK_PLACEMENT);
    DestroyWindow();
}

void CEventLinkDlg::PostNcDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void CEventLinkDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &m_focus);
}

// An edit of the lists or the pass count.
void CEventLinkDlg::TrackEdit(int id, UINT code) {
    const HWND d = m_hWnd;
    // Counts only items added or removed, not focus or selection notes. The pass field counts on
    // EN_UPDATE, and every other command is ignored.
    const bool listEdit = isLinkList(id) && (code == EVL_ITEMADDED || code == EVL_ITEMREMOVED);
    if (!listEdit && !(id == ID_PASS && code == EN_UPDATE)) return;
    // One filled field is enough for contents; with the count blank and all five lists empty the
    // request becomes "cleared".
    bool any = !trimmed(d, ID_PASS, 255).empty();
    for (int l = 0; l < LNK_LISTS && !any; ++l)
        any = count(d, listId(l)) > 0;
    uint16_t request = EVDLG_S_CLEARED;
    if (any) {
        request = EVDLG_S_CONTENTS;
        // The first input into a nameless dialog gets a default name, but only if no link was
        // loaded before; the name flag is then pending as well.
        if (nameField(d).empty() && !g_last) {
            dbEvtSetDefaultName(d, EVT_K_LINK);
            request = EVDLG_S_NAME | EVDLG_S_CONTENTS;
        }
    }
    evdlgSetState(d, &g_state, request);
}

void CEventLinkDlg::OnListNote(int id, UINT code) {
    const HWND d = m_hWnd;
    // The memory is emptied for the notes handled below and put back in the default branch for
    // codes that have no bearing on it. Adding or removing an item leaves it empty.
    const int keep = g_listMemory;
    g_listMemory = 0;
    switch (code) {
    case LBN_SETFOCUS:
        if (isLinkList(id)) evlActivateInGroup(d, id, ID_PHASE1, ID_DISABLE);
        break;
    case LBN_SELCHANGE:
    case LBN_SELCANCEL:
        if (id == EVDLG_ID_PANELIST)
            evdlgEnableAddButton(d, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, EVT_K_COND, 0);
        break;
    // The focus has already moved on, so GetFocus shows where it went. Only Open and Remove need
    // the list remembered.
    case LBN_KILLFOCUS: {
        const HWND f = ::GetFocus();
        g_listMemory =
            f && (f == ::GetDlgItem(d, EVDLG_ID_OPEN) || f == ::GetDlgItem(d, EVDLG_ID_REMOVE)) ? id
                                                                                                : 0;
        break;
    }
    case EVL_ITEMREMOVED:
        if (id == EVDLG_ID_PANELIST) {
            evdlgSetCancelText(d, EVT_K_LINK, 0);
            if (const HWND f = ::GetDlgItem(d, EVDLG_NAME_ID)) ::SetFocus(f);
        }
        break;
    default:
        if (code != EVL_ITEMADDED) g_listMemory = keep;
        break;
    }
    evdlgUpdateListButtons(d, isOwnList, EVDLG_ID_OPEN, EVDLG_ID_REMOVE);
}

BOOL CEventLinkDlg::OnCommand(WPARAM wp, LPARAM) {
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    const HWND d = m_hWnd;
    const auto focus = [d](int to) {
        if (const HWND c = ::GetDlgItem(d, to)) ::SetFocus(c);
    };
    // Comes before the branches below because they return early, and list edits would otherwise
    // never reach the state flags.
    TrackEdit(id, code);
    if (isLinkList(id) || id == EVDLG_ID_PANELIST) {
        OnListNote(id, code);
        return TRUE;
    }
    if (id == EVDLG_NAME_ID) {
        if (code == CBN_EDITCHANGE) {
            uint16_t request = g_state;
            const uint16_t number = evdlgNameEditState(d, EVT_K_LINK, &request);
            // While a name is being typed the fields are reloaded only when it matches a link or
            // the state is cleared; otherwise the lists being composed under a new name stay as
            // they are.
            if (request & (EVDLG_S_EXISTS | EVDLG_S_CLEARED)) {
                ::SendMessageA(d, WM_EV_LOADLINK, 0,
                               LPARAM(uint32_t(number) | uint32_t(EVT_K_LINK) << 16));
                if (number) g_last = number;
            }
            evdlgSetState(d, &g_state, request);
        } else if (code == CBN_SELCHANGE) {
            ::PostMessageA(d, WM_EV_LINKNAMESEL, 0, 0);
        }
        return TRUE;
    }
    if (code != BN_CLICKED) return TRUE;
    // The list of the group that was last made active receives new conditions, even though the
    // clicked button now has the focus.
    const int active = evlGetActiveInGroup(d, ID_PHASE1, ID_DISABLE);
    switch (id) {
    case EVDLG_ID_NEW:
        dbEvtSetDefaultName(d, EVT_K_LINK);
        SyncName();
        focus(EVDLG_NAME_ID);
        break;
    case EVDLG_ID_SET:
        Apply(EVDLG_ID_SET);
        break;
    // Empties the fields but keeps the name. The state is set afterwards so that "cleared" is the
    // last request.
    case EVDLG_ID_CLEAR:
        for (int l = 0; l < LNK_LISTS; ++l)
            ::SendMessageA(::GetDlgItem(d, listId(l)), LB_RESETCONTENT, 0, 0);
        wndSetDlgItemTextQuiet(d, ID_PASS, "");
        evdlgSetState(d, &g_state, EVDLG_S_CLEARED);
        evlActivateInGroup(d, ID_PHASE1, ID_PHASE1, ID_DISABLE);
        break;
    // Takes the same path as choosing a name: SyncName loads the stored link over the edits.
    case EVDLG_ID_RESTORE:
        ::SendMessageA(d, WM_EV_LINKNAMESEL, 0, 0);
        break;
    case EVDLG_ID_EXPAND:
        g_pane = !g_pane;
        evdlgExpand(d, EVDLG_ID_PANELABEL, EVDLG_ID_PANEOTHER, EVDLG_ID_EXPAND, g_pane);
        if (g_pane) evdlgEnableAddButton(d, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, EVT_K_COND, 0);
        break;
    case IDOK:
        OnOK();
        break;
    case IDCANCEL:
        OnCancel();
        break;
    case EVDLG_ID_OPEN:
    case EVDLG_ID_REMOVE: {
        const bool open = id == EVDLG_ID_OPEN;
        if (const int rc = evdlgOpenOrRemove(d, isOwnList, g_listMemory, open ? 1 : 0))
            msgError(d, rc, MB_OK);
        else if (!open)
            evdlgSetCancelText(d, EVT_K_LINK, 0);
        // Opening an event can end this dialog, so its controls are touched only after asking
        // again.
        if (!dlgHwnd()) break;
        evdlgUpdateListButtons(d, isOwnList, EVDLG_ID_OPEN, EVDLG_ID_REMOVE);
        // The remembered list has served this click; keeping it would aim a later one at the wrong
        // list.
        g_listMemory = 0;
        if (!open) focus(EVDLG_NAME_ID);
        break;
    }
    case EVDLG_ID_ADDEVENT:
        if (active) {
            // The focus goes to the receiving list before the add mode starts with that list as
            // its target.
            focus(active);
            evdlgBeginAddMode(EVT_K_COND, EVT_K_LINK, ::GetDlgItem(d, active));
        }
        break;
    case EVDLG_ID_PANEADD:
        if (active) evdlgPaneAdd(d, EVDLG_ID_PANELIST, ::GetDlgItem(d, active));
        break;
    case EVDLG_ID_PANEINFO:
        evdlgMgrInfo(d, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN, &g_detail, &g_sort);
        break;
    case EVDLG_ID_PANEOTHER:
        evdlgRunSetOther(d, EVT_K_LINK);
        break;
    default:
        break;
    }
    return TRUE;
}

LRESULT CEventLinkDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (m_hWnd) {
        // The lists see every message first, and a nonzero result ends the handling here. Nothing
        // is relayed before the window exists.
        for (int l = 0; l < LNK_LISTS; ++l)
            if (const LRESULT r = evlRelayMessage(m_hWnd, listId(l), msg, wp, lp)) return r;
        for (int id : {int(EVDLG_ID_PANELIST), int(EVDLG_ID_PANETWIN)})
            if (const LRESULT r = evlRelayMessage(m_hWnd, id, msg, wp, lp)) return r;
    }
    switch (msg) {
    case WM_EV_LOADLINK:
        // Keeps only the low word, the link number; the kind in the high word is dropped.
        LoadLink(uint16_t(lp));
        return 0;
    case WM_EV_LINKNAMESEL:
        SyncName();
        return 0;
    case WM_EV_ADDMODE:
        if (wp == EVT_K_COND)
            ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDEVENT), !evdlgAddModeOf(EVT_K_COND));
        return 0;
    case WM_FR_SAVEPLACEMENT:
        guiSaveDlgPlacement(m_hWnd, LNK_PLACEMENT);
        return 0;
    case WM_FR_PRJLOADED:
        if (wp) Refresh(1, 0);
        return 0;
    case WM_EV_CANDROP:
        if (lp) {
            // The first value is the window under the drag and the fourth takes the answer: 1 for
            // the pane list or one of the five link lists, else 0.
            auto* q = reinterpret_cast<uint32_t*>(lp);
            const HWND target(q[0]);
            bool ok = evddIsListTarget(target, ::GetDlgItem(m_hWnd, EVDLG_ID_PANELIST));
            for (int l = 0; l < LNK_LISTS && !ok; ++l)
                ok = evddIsListTarget(target, ::GetDlgItem(m_hWnd, listId(l)));
            q[3] = ok;
        }
        return 1;
    case WM_EV_DROPPOS:
        if (lp) evddDropPosition(m_hWnd, reinterpret_cast<const VcDragRecord*>(lp));
        return 1;
    case WM_FR_EVTLISTCHANGED:
        OnListChangedMsg();
        return 0;
    // PaintArrows does the whole BeginPaint and EndPaint pair, so the message must not go on to
    // the base class.
    case WM_PAINT:
        PaintArrows();
        return 0;
    default:
        break;
    }
    return CModelessDlgBase::WindowProc(msg, wp, lp);
}
