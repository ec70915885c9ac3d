// The Stub dialog.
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
#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "stb_events.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "util/dragrec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace evdlglay;

namespace {

// Runs the single modeless dialog in which a stub's name, event list and go-to address are edited.
// Commands reach OnCommand, where TrackChanges first turns edits into state bits; Apply reads
// those bits to decide whether SetStub has anything to store. Loading goes the other way: SyncName
// looks up the name in the field and sends WM_EV_LOADSTUB, and LoadStub refills the controls. The
// state, the last stub and the pane settings sit in file-level variables that outlast the window.
// Apply and the Open and Remove commands test dlgHwnd again after work that may have closed the
// dialog.
enum : int {
    ID_NAMELABEL = 100,
    ID_LISTLABEL = 200,
    ID_LIST = 201,
    ID_GOTOLABEL = 300,
    ID_GOTO = 301,
    ID_HELPBTN = 9,
    HELP_ID = 35,
};

evdlgSingle<CStubDlg> g_one;
// The names below are references into g_one, so a change through g_state or g_last is at once seen
// by the shared helpers that are given g_mod or g_one.
CStubDlg*& g_dlg = g_one.dlg;
evdlgModState& g_mod = g_one.mod;
uint16_t& g_state = g_mod.state;
uint16_t& g_last = g_mod.last;
int& g_pane = g_mod.pane;
int& g_detail = g_mod.detail;
int& g_sort = g_mod.sort;
// Control id of the list that lost the focus to the Open or Remove button, or 0. The click itself
// takes the focus away, so the button handler could not tell otherwise which list was meant.
int g_listMemory = 0;

HWND dlgHwnd() {
    return g_one.Hwnd();
}

int isOwnList(HWND dlg, HWND wnd) {
    // The null test comes first because GetDlgItem returns null for a control that does not exist,
    // and a null WND would then compare equal to it.
    return wnd &&
           (wnd == ::GetDlgItem(dlg, ID_LIST) || wnd == ::GetDlgItem(dlg, EVDLG_ID_PANELIST));
}

// Reads at most 513 characters plus the terminator. The result is built from the C string at
// start, so the unused rest of the buffer does not become part of it.
std::string trimmed(HWND dlg, int id) {
    std::string text(STB_GOTO_MAX + 2, '\0');
    ::GetDlgItemTextA(dlg, id, text.data(), int(text.size()));
    char* start = text.data();
    utlTrim(text.data(), &start);
    return start;
}

void tellFrame(UINT msg) {
    if (const HWND m = appMainWnd()) ::SendMessageA(m, msg, 0, 0);
}

LPARAM keyOf(uint16_t number) {
    // Number in the low word, kind in the high word: with kind 32, stub 5 gives 0x200005.
    // WindowProc gets the number back by cutting the value to 16 bits.
    return LPARAM(uint32_t(number) | uint32_t(EVT_K_STUB) << 16);
}

// Joins the texts of the event list with "|", so the two items A and B read "A|B". The result is
// empty when the dialog is closed or the list has no items.
std::string shownList() {
    const HWND list = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), ID_LIST) : HWND();
    std::string out;
    for (int i = 0, n = list ? int(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0; i < n; ++i) {
        char t[32] = "";
        ::SendMessageA(list, LB_GETTEXT, i, LPARAM(t));
        out += std::string(i ? "|" : "") + t;
    }
    return out;
}

void addProbes() {
    mvxProbeValue("stblist", shownList);
}

} // namespace

const evdlgKindOps kStbDlgOps = evdlgOpsOf<CStubDlg>::ops;

CStubDlg::CStubDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = HELP_ID;
    m_dlgNumber = STB_DLG_NUMBER;
}

CStubDlg::~CStubDlg() {
    // The pointer is cleared here as well as in PostNcDestroy, for an object destroyed without
    // passing through there. The comparison keeps the pointer of another instance intact.
    if (g_dlg == this) g_dlg = nullptr;
}

HWND CStubDlg::Open() {
    return g_one.Open(STB_PLACEMENT, addProbes);
}

HWND CStubDlg::GetOpenHwnd() {
    return dlgHwnd();
}

LRESULT CStubDlg::Send(UINT msg, WPARAM wp, LPARAM lp) {
    return g_one.Send(msg, wp, lp);
}

uint16_t CStubDlg::GetState() {
    return g_state;
}

int CStubDlg::Refresh(int mode, int flag) {
    return g_one.Refresh(EVT_K_STUB, mode, flag, {int(ID_LIST), int(EVDLG_ID_PANELIST)});
}

void CStubDlg::Close() {
    const HWND d = dlgHwnd();
    if (!d) return;
    // Add mode ends and the placement is saved while the window still exists; after DestroyWindow
    // there would be no rectangle left to read.
    evdlgCloseAddMode(EVT_K_STUB);
    guiSaveDlgPlacement(d, STB_PLACEMENT);
    ::DestroyWindow(d);
}

void CStubDlg::GetSettings(uint16_t* last, int* pane, int* detail, int* sort) {
    evdlgGetSettings(g_mod, last, pane, detail, sort);
}

void CStubDlg::ApplySettings(uint16_t last, int pane, int detail, int sort) {
    evdlgApplySettings(dlgHwnd(), &g_mod, EVT_K_STUB, EVDLG_ID_PANEOTHER, last, pane, detail, sort);
}

// ---- the dialog

BOOL CStubDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    // Starts without any state bits. The list-changed message sent at the end of this method then
    // selects the last stub and sets the real state through SyncName, which is why the lists and
    // names must be in place by then.
    g_state = 0;
    g_listMemory = 0;
    const HWND name = ::GetDlgItem(d, EVDLG_NAME_ID);
    wndComboLimitText(name, EVT_NAME_MAX);
    ::SendDlgItemMessageA(d, ID_GOTO, EM_LIMITTEXT, STB_GOTO_MAX, 0);
    evdlgCreateEventList(d, ID_LIST, EVL_F_CONDLIST | EVL_F_BORDER, STB_LIST_MAX);
    evdlgCreateEventList(d, EVDLG_ID_PANELIST, 14, 0);
    evdlgCreateEventList(d, EVDLG_ID_PANETWIN, 13, 0);
    Layout();
    // Centred only when no earlier rectangle is stored, recognised by a width of zero or less.
    if (const RECT r = dlgGetLastRect(STB_DLG_NUMBER); r.right <= r.left) guiCenterWindow(d, 0);
    evdlgCreateImageButton(HINSTANCE(), d, EVDLG_ID_IMAGE, name, EVT_K_STUB);
    evdlgFillNames(d, EVDLG_NAME_ID, EVT_K_STUB);
    // The pane has two list controls for one purpose. With detail 1 they are swapped, otherwise
    // the twin is hidden, so the sort order below goes to whichever control now answers to
    // EVDLG_ID_PANELIST.
    if (g_detail == 1)
        evdlgSwapMgrList(d, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN);
    else
        evlShow(::GetDlgItem(d, EVDLG_ID_PANETWIN), 0);
    if (const HWND l = ::GetDlgItem(d, EVDLG_ID_PANELIST)) evlSetSort(l, g_sort);
    evdlgExpand(d, EVDLG_ID_PANELABEL, EVDLG_ID_PANEOTHER, EVDLG_ID_EXPAND, g_pane);
    for (int id : {int(EVDLG_ID_OPEN), int(EVDLG_ID_REMOVE), int(EVDLG_ID_PANEADD)})
        ::EnableWindow(::GetDlgItem(d, id), FALSE);
    ::EnableWindow(::GetDlgItem(d, EVDLG_ID_ADDLINK),
                   dbEvtCanLink() && !evdlgAddModeOf(EVT_K_LINK));
    ::EnableWindow(::GetDlgItem(d, EVDLG_ID_ADDEVENT), !evdlgAddModeOf(EVT_K_COND));
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_ENABLE), SW_HIDE);
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_RESTORE), SW_HIDE);
    ::SendMessageA(d, WM_FR_EVTLISTCHANGED, 0, 0);
    // TRUE leaves the initial focus to the dialog manager.
    return TRUE;
}

// The name row, the event list with its buttons, the go-to field, the
// command column and the pane.
void CStubDlg::Layout() {
    const HWND d = m_hWnd;
    const int m = 10, g = 6, lh = 16, fh = 22, bh = 24, lw = 90;
    int colW = 0;
    // The command column is as wide as its widest button, and all of its buttons get that width.
    for (int id : {int(IDOK), int(EVDLG_ID_NEW), int(EVDLG_ID_SET), int(EVDLG_ID_ENABLE),
                   int(EVDLG_ID_CLEAR), int(EVDLG_ID_RESTORE), int(IDCANCEL), int(ID_HELPBTN),
                   int(EVDLG_ID_EXPAND), int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO),
                   int(EVDLG_ID_PANEOTHER)})
        colW = std::max(colW, widthOf(d, id));
    // The gap is added before each button except the first: four buttons of 60 need 4 * 60 + 3 * 6
    // = 258. The left part is never narrower than the name row, 90 + 22 + 120 = 232.
    int rowW = 0;
    for (int id :
         {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_ADDLINK), int(EVDLG_ID_OPEN), int(EVDLG_ID_REMOVE)})
        rowW += widthOf(d, id) + (rowW ? g : 0);
    const int leftW = std::max(rowW, lw + 22 + 120);
    place(d, ID_NAMELABEL, m, m + 3, lw, lh);
    place(d, EVDLG_NAME_ID, m + lw + 22, m, 120, fh);
    int y = m + fh + g;
    place(d, ID_LISTLABEL, m, y, leftW, lh);
    y += lh + 2;
    // Room for five items, with 4 extra for the border.
    const int listH = 5 * EVL_ITEM_H + 4;
    place(d, ID_LIST, m, y, leftW, listH);
    y += listH + g;
    int x = m;
    for (int id : {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_ADDLINK), int(EVDLG_ID_OPEN),
                   int(EVDLG_ID_REMOVE)}) {
        const int w = widthOf(d, id);
        place(d, id, x, y, w, bh);
        x += w + g;
    }
    y += bh + g;
    place(d, ID_GOTOLABEL, m, y + 3, lw, lh);
    place(d, ID_GOTO, m + lw, y, leftW - lw, fh);
    y += fh + g;
    const int cx = m + leftW + m;
    const int colBottom = commandColumn(d, cx, m, colW, bh);
    // At this point y is 28 below the top of the go-to field. The button top y - 30 plus its
    // height 24 gives y - 6, the bottom edge of that field, so the two line up unless the command
    // column reaches further down.
    const int expandY = std::max(colBottom, y - bh - g);
    place(d, EVDLG_ID_EXPAND, cx, expandY, colW, bh);
    paneAndSize(d, std::max(y, expandY + bh + g) + 4, leftW, cx, colW, bh,
                {int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)});
}

void CStubDlg::LoadStub(uint16_t number) {
    const HWND d = m_hWnd;
    const HWND list = ::GetDlgItem(d, ID_LIST);
    // Both controls are emptied before the lookup, so number 0 or an unknown stub leaves an empty
    // form. The go-to text is set with the quiet call because a load is not an edit by the user.
    if (!list) return;
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    wndSetDlgItemTextQuiet(d, ID_GOTO, "");
    auto rec = std::make_unique<stbRecord>();
    rec->number = number;
    if (number && dbStbToRecord(rec.get()) != STB_E_NOCOND) {
        // All four condition lists go one after the other into the one list control. The local
        // array has one element more than a list, so even a full list of 20 numbers is followed by
        // a 0.
        for (const auto& l : rec->lists) {
            uint16_t events[STB_LIST_MAX + 1] = {};
            std::memcpy(events, l, sizeof l);
            evlAddCondNumbers(list, events);
        }
        wndSetDlgItemTextQuiet(d, ID_GOTO, rec->gotoText);
    }
    ::InvalidateRect(list, nullptr, TRUE);
}

// Brings contents and state in line with the name field. The state is set after the load, so that
// it has the last word should filling the controls have reported changes. A name without a stub
// yields number 0 and leaves g_last alone, which keeps the earlier stub as the one to select next
// time.
void CStubDlg::SyncName() {
    uint16_t request = 0;
    const uint16_t number = evdlgNameState(m_hWnd, EVT_K_STUB, &request);
    ::SendMessageA(m_hWnd, WM_EV_LOADSTUB, 0, keyOf(number));
    evdlgSetState(m_hWnd, &g_state, request);
    if (number) g_last = number;
}

void CStubDlg::OnListChangedMsg() {
    evdlgSelectLast(m_hWnd, EVT_K_STUB, g_last);
    SyncName();
}

// Checks the fields in order and returns the first error, or 0 with the record filled. rec->number
// stays 0 for a new name and is set when a stub of that name exists; SetStub takes this as the
// sign that it is replacing.
int CStubDlg::ReadFields(stbRecord* rec, std::string* name) {
    const HWND d = m_hWnd;
    *rec = stbRecord{};
    *name = trimmed(d, EVDLG_NAME_ID);
    if (name->empty()) return EVT_E_NONAME;
    if (name->size() > EVT_NAME_MAX) return EVT_E_NAMELONG;
    uint16_t number = 0, kind = 0;
    if (dbEvtGetKeyByName(dbEvtList(), name->c_str(), &number, &kind) == 0) {
        // Names are shared by all event kinds, so a name held by another kind is refused rather
        // than replaced.
        if (kind != EVT_K_STUB) return EVT_E_OTHERKIND;
        rec->number = number;
    }
    uint16_t events[STB_LIST_MAX + 1] = {};
    if (const HWND list = ::GetDlgItem(d, ID_LIST))
        evlGetCondNumbers(list, events, STB_LIST_MAX + 1);
    // The dialog has one list, so its events go into the first condition list and the other three
    // stay zero. The 21st element of the buffer is not copied.
    std::memcpy(rec->lists[0], events, sizeof rec->lists[0]);
    const std::string go = trimmed(d, ID_GOTO);
    const uint32_t a = go.empty() ? EVT_NO_ADDR : evtParseAddr(go.c_str());
    // The go-to address is required and must fit 16 bits: an empty field is refused like an
    // unreadable one, 0xFFFF is accepted and 0x10000 is not.
    if (a == EVT_NO_ADDR || a > 0xFFFF) return STB_E_BADADDR;
    std::snprintf(rec->gotoText, sizeof rec->gotoText, "%s", go.c_str());
    rec->gotoAddr = a;
    return 0;
}

// Stores the fields as a new stub or in place of the one with the same name. Replacing means
// deleting first and adding afterwards, so the old record is copied beforehand and added again if
// the new one is refused.
int CStubDlg::SetStub() {
    auto rec = std::make_unique<stbRecord>();
    std::string name;
    if (const int rc = ReadFields(rec.get(), &name)) return rc;
    bool set = true, replacing = false;
    auto kept = std::make_unique<stbRecord>();
    if (rec->number) {
        if (msgReportEx(m_hWnd, EVT_E_REPLACE, name.c_str(), nullptr, MB_OKCANCEL) != IDOK)
            return EVT_E_REPLACE;
        // A replaced stub keeps its set or disabled condition; a new one is always to be enabled.
        set = dbStbIsSet(rec->number) != 0;
        kept->number = rec->number;
        dbStbToRecord(kept.get());
        dbEvtDelete(rec->number, EVT_K_STUB, 0);
        replacing = true;
    }
    int rc = dbStbAdd(rec.get(), name.c_str());
    // Read after the add, since a new stub enters with number 0 and the enable step below needs
    // the number that dbStbAdd leaves in the record.
    uint16_t number = rec->number;
    if (rc == 0) {
        tellFrame(WM_FR_EVTCHANGED);
    } else if (replacing) {
        // The old stub comes back.
        number = dbStbAdd(kept.get(), name.c_str()) == 0 ? kept->number : 0;
        tellFrame(WM_FR_EVTCHANGED2);
    } else {
        number = 0;
    }
    if (set && number) {
        // Also reached for an old stub that came back. An enable error is reported only when the
        // add succeeded, so it does not hide the reason why the new stub was refused.
        const int e = dbEvtEnable(number, EVT_K_STUB);
        if (e == 0)
            tellFrame(WM_FR_EVTCHANGED);
        else if (rc == 0)
            rc = e;
    }
    return rc;
}

// Puts the focus on the field that the error concerns. For a bad address the whole text is
// selected so that typing replaces it; codes not listed go to the name field.
void CStubDlg::FocusOnError(int rc) {
    const HWND d = m_hWnd;
    switch (rc) {
    case 1026:
    case 1027:
    case 1028:
    case 1030:
    case 16395:
    case STB_E_NOCOND:
        ::SetFocus(::GetDlgItem(d, ID_LIST));
        break;
    case STB_E_BADADDR:
        ::SetFocus(::GetDlgItem(d, ID_GOTO));
        ::SendDlgItemMessageA(d, ID_GOTO, EM_SETSEL, 0, -1);
        break;
    default:
        ::SetFocus(::GetDlgItem(d, EVDLG_NAME_ID));
        break;
    }
}

// Stores pending changes and then closes the dialog, except for the Set button. With none of the
// three state bits there is nothing to store, and OK merely closes. Any error leaves the dialog
// open with the entries as they are.
void CStubDlg::Apply(int how) {
    const HWND d = m_hWnd;
    if (g_state & (EVDLG_S_NAME | EVDLG_S_CONTENTS | EVDLG_S_INVALID)) {
        const int rc = SetStub();
        // EVT_E_REPLACE here means that the user declined the replace question, so no message
        // follows.
        if (!dlgHwnd() || rc == EVT_E_REPLACE) return;
        if (rc) {
            msgReportEx(d, rc, trimmed(d, EVDLG_NAME_ID).c_str(), nullptr, MB_OK);
            FocusOnError(rc);
            return;
        }
        evdlgSetCancelText(d, EVT_K_STUB, 0);
        SyncName();
        ::SetFocus(::GetDlgItem(d, EVDLG_NAME_ID));
    }
    if (how != EVDLG_ID_SET) Close();
}

void CStubDlg::OnOK() {
    Apply(IDOK);
}

void CStubDlg::OnCancel() {
    const int answer = evdlgAskSave(m_hWnd, &g_state);
    if (answer == IDCANCEL) return;
    if (answer == IDYES)
        Apply(IDYES);
    else
        Close();
}

void CStubDlg::PostNcDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void CStubDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &m_focus);
}

// Turns edits of the list or the go-to field into a state request. The form counts as cleared only
// when both are empty; a go-to text of blanks is empty too, as it is trimmed.
void CStubDlg::TrackChanges(int id, UINT code) {
    const HWND d = m_hWnd;
    const bool edit = (id == ID_LIST && (code == EVL_ITEMADDED || code == EVL_ITEMREMOVED)) ||
                      (id == ID_GOTO && code == EN_UPDATE);
    if (!edit) return;
    const HWND list = ::GetDlgItem(d, ID_LIST);
    const bool empty =
        (!list || ::SendMessageA(list, LB_GETCOUNT, 0, 0) == 0) && trimmed(d, ID_GOTO).empty();
    uint16_t request = empty ? EVDLG_S_CLEARED : EVDLG_S_CONTENTS;
    // Contents entered without a name get a default one. The field is read as well as the state
    // bit, so a name already typed is not overwritten.
    if (!empty && (g_state & EVDLG_S_NONAME) && trimmed(d, EVDLG_NAME_ID).empty()) {
        dbEvtSetDefaultName(d, EVT_K_STUB);
        request = EVDLG_S_NAME | EVDLG_S_CONTENTS;
    }
    evdlgSetState(d, &g_state, request);
}

void CStubDlg::OnListNote(int id, UINT code) {
    const HWND d = m_hWnd;
    switch (code) {
    case LBN_KILLFOCUS: {
        // Focus going to any other window forgets the list, so a later button click does not act
        // on a selection the user has left.
        const HWND f = ::GetFocus();
        const bool toButton =
            f && (f == ::GetDlgItem(d, EVDLG_ID_OPEN) || f == ::GetDlgItem(d, EVDLG_ID_REMOVE));
        g_listMemory = toButton ? id : 0;
        break;
    }
    case LBN_SELCHANGE:
    case LBN_SELCANCEL:
        g_listMemory = 0;
        if (id == EVDLG_ID_PANELIST)
            evdlgEnableAddButton(d, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, 3, 0);
        break;
    case EVL_ITEMREMOVED:
        if (id == EVDLG_ID_PANELIST) ::SetFocus(::GetDlgItem(d, EVDLG_NAME_ID));
        break;
    default:
        break;
    }
    evdlgUpdateListButtons(d, isOwnList, EVDLG_ID_OPEN, EVDLG_ID_REMOVE);
}

BOOL CStubDlg::OnCommand(WPARAM wp, LPARAM) {
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    const HWND d = m_hWnd;
    const auto focus = [d](int to) { ::SetFocus(::GetDlgItem(d, to)); };
    // Comes before the returns below, so that notes from the event list are counted as edits
    // before OnListNote handles them.
    TrackChanges(id, code);
    if (id == ID_LIST || id == EVDLG_ID_PANELIST) {
        OnListNote(id, code);
        return TRUE;
    }
    if (id == EVDLG_NAME_ID) {
        if (code == CBN_EDITCHANGE) {
            // The request starts from the current state and is adjusted by evdlgNameEditState. The
            // form is reloaded only when the result says the name exists or the form is cleared;
            // while a new name is typed, the events and address already entered stay.
            uint16_t request = g_state;
            const uint16_t number = evdlgNameEditState(d, EVT_K_STUB, &request);
            if (request & (EVDLG_S_EXISTS | EVDLG_S_CLEARED)) {
                ::SendMessageA(d, WM_EV_LOADSTUB, 0, keyOf(number));
                if (number) g_last = number;
            }
            evdlgSetState(d, &g_state, request);
        } else if (code == CBN_SELCHANGE) {
            ::PostMessageA(d, WM_EV_STUBNAMESEL, 0, 0);
        }
        return TRUE;
    }
    if (code != BN_CLICKED) return TRUE;
    switch (id) {
    case EVDLG_ID_NEW:
        dbEvtSetDefaultName(d, EVT_K_STUB);
        SyncName();
        focus(ID_LIST);
        break;
    case EVDLG_ID_SET:
        Apply(EVDLG_ID_SET);
        break;
    case EVDLG_ID_ENABLE:
        evdlgToggleEnable(d, EVT_K_STUB);
        break;
    case EVDLG_ID_CLEAR:
        ::SendMessageA(::GetDlgItem(d, ID_LIST), LB_RESETCONTENT, 0, 0);
        wndSetDlgItemTextQuiet(d, ID_GOTO, "");
        // Set by hand because the go-to text was emptied with the quiet call, which is not meant
        // to reach TrackChanges.
        evdlgSetState(d, &g_state, EVDLG_S_CLEARED);
        focus(ID_LIST);
        break;
    case EVDLG_ID_RESTORE:
        // Loads the stub stored under the shown name again, which drops the unsaved edits.
        SyncName();
        break;
    case EVDLG_ID_EXPAND:
        g_pane = !g_pane;
        evdlgExpand(d, EVDLG_ID_PANELABEL, EVDLG_ID_PANEOTHER, EVDLG_ID_EXPAND, g_pane);
        if (g_pane) evdlgEnableAddButton(d, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, 3, 0);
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
        // Opening or removing an item, or the error message, may have ended with the dialog
        // closed; its controls must not be touched then.
        if (!dlgHwnd()) break;
        evdlgUpdateListButtons(d, isOwnList, EVDLG_ID_OPEN, EVDLG_ID_REMOVE);
        g_listMemory = 0;
        if (!open) focus(EVDLG_NAME_ID);
        break;
    }
    case EVDLG_ID_ADDEVENT:
    case EVDLG_ID_ADDLINK:
        // The event list takes the focus before add mode starts, as it is the list that receives
        // the picked events or links.
        focus(ID_LIST);
        evdlgBeginAddMode(id == EVDLG_ID_ADDEVENT ? EVT_K_COND : EVT_K_LINK, EVT_K_STUB, d);
        break;
    case EVDLG_ID_PANEADD:
        evdlgPaneAdd(d, EVDLG_ID_PANELIST, ::GetDlgItem(d, ID_LIST));
        break;
    case EVDLG_ID_PANEINFO:
        evdlgMgrInfo(d, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN, &g_detail, &g_sort);
        break;
    case EVDLG_ID_PANEOTHER:
        evdlgRunSetOther(d, EVT_K_STUB);
        break;
    default:
        break;
    }
    return TRUE;
}

LRESULT CStubDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Each of the three list controls sees the message first, and a nonzero answer ends the
    // handling. Without a window there are no controls to ask.
    if (m_hWnd)
        for (int id : {int(ID_LIST), int(EVDLG_ID_PANELIST), int(EVDLG_ID_PANETWIN)})
            if (const LRESULT r = evlRelayMessage(m_hWnd, id, msg, wp, lp)) return r;
    switch (msg) {
    case WM_EV_LOADSTUB:
        LoadStub(uint16_t(lp));
        return 0;
    // Arrives by PostMessage from CBN_SELCHANGE. During that notification the combo box still
    // shows the old text, so SyncName has to wait until the new name is in the field.
    case WM_EV_STUBNAMESEL:
        SyncName();
        return 0;
    case WM_EV_ADDMODE: {
        // Both Add buttons are off while either add mode runs; links also need dbEvtCanLink.
        const bool busy = evdlgAddModeOf(EVT_K_COND) || evdlgAddModeOf(EVT_K_LINK);
        ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDEVENT), !busy);
        ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDLINK), !busy && dbEvtCanLink());
        return 0;
    }
    case WM_FR_SAVEPLACEMENT:
        guiSaveDlgPlacement(m_hWnd, STB_PLACEMENT);
        return 0;
    case WM_FR_PRJLOADED:
        if (wp) Refresh(1, 0);
        return 0;
    case WM_EV_CANDROP:
        if (lp) {
            // Element 0 holds the window under the drag and element 3 takes the answer: nonzero
            // over the event list or the pane list.
            auto* q = reinterpret_cast<uint32_t*>(lp);
            const HWND target(q[0]);
            q[3] = evddIsListTarget(target, ::GetDlgItem(m_hWnd, ID_LIST)) ||
                   evddIsListTarget(target, ::GetDlgItem(m_hWnd, EVDLG_ID_PANELIST));
        }
        return 1;
    case WM_EV_DROPPOS:
        if (lp) evddDropPosition(m_hWnd, reinterpret_cast<const VcDragRecord*>(lp));
        return 1;
    case WM_FR_EVTLISTCHANGED:
        OnListChangedMsg();
        return 0;
    default:
        break;
    }
    return CModelessDlgBase::WindowProc(msg, wp, lp);
}
