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

enum : int { ID_LIST = 201, ID_NAMELABEL = 100, ID_LISTLABEL = 200, ID_FRAME = 65535 };

evdlgSingle<CBreakDlg> g_one;
CBreakDlg*& g_dlg = g_one.dlg;
evdlgModState& g_mod = g_one.mod;
uint16_t& g_state = g_mod.state;
uint16_t& g_last = g_mod.last;
int& g_pane = g_mod.pane;
int& g_detail = g_mod.detail;
int& g_sort = g_mod.sort;
int g_listMemory = 0;

HWND dlgHwnd() {
    return g_one.Hwnd();
}

int isOwnList(HWND dlg, HWND wnd) {
    return wnd &&
           (wnd == ::GetDlgItem(dlg, ID_LIST) || wnd == ::GetDlgItem(dlg, EVDLG_ID_PANELIST));
}

std::string trimmedField(HWND dlg) {
    char text[256] = "";
    ::GetDlgItemTextA(dlg, EVDLG_NAME_ID, text, sizeof text);
    char* start = text;
    utlTrim(text, &start);
    return start;
}

void tellFrame(UINT msg) {
    if (const HWND m = appMainWnd()) ::SendMessageA(m, msg, 0, 0);
}

RECT rectIn(HWND dlg, int id) {
    RECT r{};
    const HWND c = ::GetDlgItem(dlg, id);
    if (!c) return r;
    ::GetWindowRect(c, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ::ScreenToClient(dlg, &tl);
    ::ScreenToClient(dlg, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

void place(HWND dlg, int id, int x, int y, int w, int h) {
    if (const HWND c = ::GetDlgItem(dlg, id)) ::MoveWindow(c, x, y, w, h, TRUE);
}

// ---- probe values for the acceptance tests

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
    std::snprintf(out, sizeof out, "%s. %02x%02x%02x", label, unsigned(GetRValue(c)),
                  unsigned(GetGValue(c)), unsigned(GetBValue(c)));
    return out;
}

std::string shownState() {
    char out[16];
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

CBreakDlg::CBreakDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = BRK_HELP_ID;
    m_dlgNumber = BRK_DLG_NUMBER;
}

CBreakDlg::~CBreakDlg() {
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
    evdlgApplySettings(dlgHwnd(), &g_mod, EVT_K_BREAK, EVDLG_ID_PANEOTHER, last, pane, detail,
                       sort);
}

// ---- the dialog

BOOL CBreakDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    g_state = 0;
    g_listMemory = 0;
    const HWND name = ::GetDlgItem(d, EVDLG_NAME_ID);
    wndComboLimitText(name, EVT_NAME_MAX);
    evdlgCreateEventList(d, ID_LIST, EVL_F_CONDLIST | 14, EVT_BRK_MAX);
    evdlgCreateEventList(d, EVDLG_ID_PANELIST, 14, 0);
    evdlgCreateEventList(d, EVDLG_ID_PANETWIN, 13, 0);
    Layout();
    // Centred again at its own size unless it has a place of its own.
    if (const RECT r = dlgGetLastRect(BRK_DLG_NUMBER); r.right <= r.left) guiCenterWindow(d, 0);
    evdlgCreateImageButton(HINSTANCE(), d, EVDLG_ID_IMAGE, name, EVT_K_BREAK);
    evdlgFillNames(d, EVDLG_NAME_ID, EVT_K_BREAK);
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
    // Set shows in Enable's place, Restore in Clear's.
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_ENABLE), SW_HIDE);
    ::ShowWindow(::GetDlgItem(d, EVDLG_ID_RESTORE), SW_HIDE);
    ::SendMessageA(d, WM_FR_EVTLISTCHANGED, 0, 0);
    return TRUE;
}

// The rows: name, the break's list with its buttons in a frame, the command
// buttons in a column at the right, the Event Manager pane at the bottom.
void CBreakDlg::Layout() {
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
    place(d, ID_NAMELABEL, m, m + (fh - lh) / 2, lw, lh);
    const int fx = m + lw + 8 + 18;
    place(d, EVDLG_NAME_ID, fx, m, 120, fh);
    // The frame with the list and its row of buttons.
    const int gy = m + fh + g, in = 10;
    int rowW = 0;
    for (int id :
         {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_ADDLINK), int(EVDLG_ID_OPEN), int(EVDLG_ID_REMOVE)})
        rowW += width(id) + (rowW ? g : 0);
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
    int y = m;
    for (std::vector<int> ids : std::vector<std::vector<int>>{{IDOK},
                                                              {EVDLG_ID_NEW},
                                                              {EVDLG_ID_SET, EVDLG_ID_ENABLE},
                                                              {EVDLG_ID_CLEAR, EVDLG_ID_RESTORE},
                                                              {IDCANCEL},
                                                              {9}}) {
        for (int id : ids)
            place(d, id, cx, y, colW, bh);
        y += bh + g;
    }
    const int expandY = std::max(y, gBottom - bh);
    place(d, EVDLG_ID_EXPAND, cx, expandY, colW, bh);
    // The pane.
    const int py = std::max(gBottom, expandY + bh) + g + 4;
    const int W = cx + colW + m;
    place(d, EVDLG_ID_PANELABEL, m, py, gw, lh);
    const int plTop = py + lh + 2, plH = std::max(3 * (bh + g), 5 * EVL_ITEM_H + 4);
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
    const int fw = (wr.right - wr.left) - cr.right, fhgt = (wr.bottom - wr.top) - cr.bottom;
    ::SetWindowPos(d, HWND(), 0, 0, W + fw, plTop + plH + m + fhgt, SWP_NOMOVE | SWP_NOZORDER);
}

void CBreakDlg::LoadBreak(uint16_t number) {
    const HWND list = ::GetDlgItem(m_hWnd, ID_LIST);
    if (!list) return;
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (number) {
        evtBrkRec rec{};
        rec.number = number;
        dbBrkGetEvents(&rec);
        evlAddCondNumbers(list, rec.events);
    }
    ::InvalidateRect(list, nullptr, TRUE);
}

void CBreakDlg::SyncName() {
    uint16_t request = 0;
    const uint16_t number = evdlgNameState(m_hWnd, EVT_K_BREAK, &request);
    ::SendMessageA(m_hWnd, WM_EV_LOADBREAK, 0,
                   LPARAM(uint32_t(number) | uint32_t(EVT_K_BREAK) << 16));
    evdlgSetState(m_hWnd, &g_state, request);
    if (number) g_last = number;
}

void CBreakDlg::OnListChangedMsg() {
    evdlgSelectLast(m_hWnd, EVT_K_BREAK, g_last);
    SyncName();
}

int CBreakDlg::ReadFields(evtBrkRec* rec, std::string* name) {
    *name = trimmedField(m_hWnd);
    if (name->empty()) return EVT_E_NONAME;
    if (name->size() > EVT_NAME_MAX) return EVT_E_NAMELONG;
    rec->number = 0;
    uint16_t number = 0, kind = 0;
    if (dbEvtGetKeyByName(dbEvtList(), name->c_str(), &number, &kind) == 0) {
        if (kind != EVT_K_BREAK) return EVT_E_OTHERKIND;
        rec->number = number;
    }
    std::fill(std::begin(rec->events), std::end(rec->events), uint16_t(0));
    if (const HWND list = ::GetDlgItem(m_hWnd, ID_LIST))
        evlGetCondNumbers(list, rec->events, EVT_BRK_MAX + 1);
    return 0;
}

int CBreakDlg::SetBreak() {
    evtBrkRec rec{};
    std::string name;
    if (const int rc = ReadFields(&rec, &name)) return rc;
    bool enable = true, replacing = false;
    evtBrkRec kept{};
    if (rec.number) {
        if (msgReportEx(m_hWnd, EVT_E_REPLACE, name.c_str(), nullptr, MB_OKCANCEL) != IDOK)
            return EVT_E_REPLACE;
        kept.number = rec.number;
        dbBrkGetEvents(&kept);
        enable = dbBrkIsEnabled(rec.number) != 0;
        dbEvtDelete(rec.number, EVT_K_BREAK, 0);
        replacing = true;
    }
    int rc = dbEvtAddBreak(&rec, name.c_str());
    uint16_t number = rec.number;
    if (rc == 0) {
        tellFrame(WM_FR_EVTCHANGED);
    } else if (replacing) {
        kept.number = 0;
        number = dbEvtAddBreak(&kept, name.c_str()) == 0 ? kept.number : 0;
        tellFrame(WM_FR_EVTCHANGED2);
    } else {
        number = 0;
    }
    if (enable && number) {
        const int e = dbEvtEnable(number, EVT_K_BREAK);
        if (e == 0)
            tellFrame(WM_FR_EVTCHANGED);
        else if (rc == 0)
            rc = e;
    }
    return rc;
}

void CBreakDlg::Apply(int how) {
    int rc = 0;
    if (g_state & (EVDLG_S_NAME | EVDLG_S_CONTENTS | EVDLG_S_INVALID)) {
        rc = SetBreak();
        if (!dlgHwnd()) return;
        if (rc == 0) {
            evdlgSetCancelText(m_hWnd, EVT_K_BREAK, 0);
            SyncName();
        } else if (rc != EVT_E_REPLACE) {
            msgReportEx(m_hWnd, rc, trimmedField(m_hWnd).c_str(), nullptr, MB_OK);
        }
    }
    if (const HWND f = ::GetDlgItem(m_hWnd, EVDLG_NAME_ID)) ::SetFocus(f);
    if (rc == 0 && how != EVDLG_ID_SET) Close();
}

void CBreakDlg::OnOK() {
    Apply(IDOK);
}

void CBreakDlg::OnCancel() {
    const int answer = evdlgAskSave(m_hWnd, &g_state);
    if (answer == IDCANCEL) return;
    if (answer == IDYES)
        Apply(IDCANCEL);
    else
        Close();
}

void CBreakDlg::Close() {
    evdlgCloseAddMode(EVT_K_BREAK);
    guiSaveDlgPlacement(m_hWnd, BRK_PLACEMENT);
    DestroyWindow();
}

void CBreakDlg::PostNcDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void CBreakDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &m_focus);
}

void CBreakDlg::UpdateListButtons() {
    evdlgUpdateListButtons(m_hWnd, isOwnList, EVDLG_ID_OPEN, EVDLG_ID_REMOVE);
}

// Entries of 201 added or removed.
void CBreakDlg::ListChanged() {
    const HWND list = ::GetDlgItem(m_hWnd, ID_LIST);
    uint16_t request = EVDLG_S_CONTENTS;
    if (!list || ::SendMessageA(list, LB_GETCOUNT, 0, 0) == 0) {
        request = EVDLG_S_CLEARED;
    } else if (trimmedField(m_hWnd).empty() && !g_last) {
        dbEvtSetDefaultName(m_hWnd, EVT_K_BREAK);
        request = EVDLG_S_NAME | EVDLG_S_CONTENTS;
    }
    evdlgSetState(m_hWnd, &g_state, request);
}

void CBreakDlg::OnListNote(int id, UINT code) {
    switch (code) {
    case LBN_KILLFOCUS: {
        const HWND f = ::GetFocus();
        const bool toButton = f && (f == ::GetDlgItem(m_hWnd, EVDLG_ID_OPEN) ||
                                    f == ::GetDlgItem(m_hWnd, EVDLG_ID_REMOVE));
        g_listMemory = toButton ? id : 0;
        UpdateListButtons();
        break;
    }
    case LBN_SETFOCUS:
        UpdateListButtons();
        break;
    case LBN_SELCHANGE:
    case LBN_SELCANCEL:
        g_listMemory = 0;
        if (id == EVDLG_ID_PANELIST)
            evdlgEnableAddButton(m_hWnd, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, 3, 0);
        UpdateListButtons();
        break;
    case EVL_ITEMREMOVED:
        if (id == EVDLG_ID_PANELIST)
            if (const HWND f = ::GetDlgItem(m_hWnd, EVDLG_NAME_ID)) ::SetFocus(f);
        break;
    default:
        break;
    }
}

BOOL CBreakDlg::OnCommand(WPARAM wp, LPARAM) {
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    const HWND d = m_hWnd;
    const auto focus = [d](int to) {
        if (const HWND c = ::GetDlgItem(d, to)) ::SetFocus(c);
    };
    const auto report = [d](int rc) {
        if (rc) msgError(d, rc, MB_OK);
    };
    if (id == ID_LIST && (code == EVL_ITEMADDED || code == EVL_ITEMREMOVED)) ListChanged();
    if (id == ID_LIST || id == EVDLG_ID_PANELIST) {
        OnListNote(id, code);
        return TRUE;
    }
    if (id == EVDLG_NAME_ID) {
        if (code == CBN_EDITCHANGE) {
            uint16_t request = g_state;
            const uint16_t number = evdlgNameEditState(d, EVT_K_BREAK, &request);
            if (request & (EVDLG_S_EXISTS | EVDLG_S_CLEARED)) {
                ::SendMessageA(d, WM_EV_LOADBREAK, 0,
                               LPARAM(uint32_t(number) | uint32_t(EVT_K_BREAK) << 16));
                if (number) g_last = number;
            }
            evdlgSetState(d, &g_state, request);
        } else if (code == CBN_SELCHANGE) {
            ::PostMessageA(d, WM_EV_BREAKNAMESEL, 0, 0);
        }
        return TRUE;
    }
    if (code != BN_CLICKED) return TRUE;
    switch (id) {
    case EVDLG_ID_NEW:
        dbEvtSetDefaultName(d, EVT_K_BREAK);
        SyncName();
        focus(ID_LIST);
        break;
    case EVDLG_ID_SET:
        Apply(EVDLG_ID_SET);
        break;
    case EVDLG_ID_ENABLE:
        evdlgToggleEnable(d, EVT_K_BREAK);
        break;
    case EVDLG_ID_CLEAR:
        ::SendMessageA(::GetDlgItem(d, ID_LIST), LB_RESETCONTENT, 0, 0);
        evdlgSetState(d, &g_state, EVDLG_S_CLEARED);
        focus(ID_LIST);
        break;
    case EVDLG_ID_RESTORE:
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
        report(evdlgOpenOrRemove(d, isOwnList, g_listMemory, 1));
        if (dlgHwnd()) UpdateListButtons();
        break;
    case EVDLG_ID_REMOVE:
        report(evdlgOpenOrRemove(d, isOwnList, g_listMemory, 0));
        UpdateListButtons();
        g_listMemory = 0;
        focus(EVDLG_NAME_ID);
        break;
    case EVDLG_ID_ADDEVENT:
        evdlgBeginAddMode(EVT_K_COND, EVT_K_BREAK, d);
        break;
    case EVDLG_ID_ADDLINK:
        focus(ID_LIST);
        evdlgBeginAddMode(EVT_K_LINK, EVT_K_BREAK, d);
        break;
    case EVDLG_ID_PANEADD:
        evdlgPaneAdd(d, EVDLG_ID_PANELIST, ::GetDlgItem(d, ID_LIST));
        break;
    default:
        // Info... and Other... come with the Event Info and Set Other dialogs.
        break;
    }
    return TRUE;
}

LRESULT CBreakDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (m_hWnd)
        for (int id : {int(ID_LIST), int(EVDLG_ID_PANELIST), int(EVDLG_ID_PANETWIN)})
            if (const LRESULT r = evlRelayMessage(m_hWnd, id, msg, wp, lp)) return r;
    switch (msg) {
    case WM_EV_LOADBREAK:
        LoadBreak(uint16_t(lp));
        return 0;
    case WM_EV_BREAKNAMESEL:
        SyncName();
        return 0;
    case WM_EV_ADDMODE: {
        // Both buttons: the Event dialog's add mode may end before the link's.
        const bool busy = evdlgAddModeOf(EVT_K_COND) || evdlgAddModeOf(EVT_K_LINK);
        ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDEVENT), !busy);
        ::EnableWindow(::GetDlgItem(m_hWnd, EVDLG_ID_ADDLINK), !busy && dbEvtCanLink());
        return 0;
    }
    case WM_FR_SAVEPLACEMENT:
        guiSaveDlgPlacement(m_hWnd, BRK_PLACEMENT);
        return 0;
    case WM_FR_PRJLOADED:
        if (wp) Refresh(1, 0);
        return 0;
    case WM_EV_CANDROP:
        if (lp) {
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
