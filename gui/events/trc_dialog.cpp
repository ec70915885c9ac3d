// The Trace dialog.
#include "trc_dialog.h"

#include "evdlg_frame.h"
#include "evdlg_modeless.h"
#include "evl_listbox.h"
#include "evt_list.h"
#include "trc_events.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// The list of each role, in trc_events.h's role order.
constexpr int kRoleList[TRC_ROLES] = {403, 405, 409, 411, 413, 415, 417, 419, 407, 401};
// Bounds of the id range given to the evl group functions; the ten list ids are the odd numbers
// from 401 to 419.
constexpr int kFirstList = 401, kLastList = 419;

HWND dlgHwnd() {
    return CTraceEventDlg::GetOpenHwnd();
}

// ---- probe values for the acceptance tests

std::string listText(int id) {
    // Without an open dialog, or without the list box, the count is 0 and the answer is empty;
    // otherwise the row texts are joined with commas.
    const HWND list = dlgHwnd() ? ::GetDlgItem(dlgHwnd(), id) : HWND();
    std::string out;
    for (int i = 0, n = list ? int(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0; i < n; ++i) {
        char t[32] = "";
        ::SendMessageA(list, LB_GETTEXT, i, LPARAM(t));
        out += std::string(i ? "," : "") + t;
    }
    return out;
}

// The ten lists in role order, "|" between them.
std::string shownLists() {
    std::string out;
    for (int r = 0; r < TRC_ROLES; ++r)
        out += (r ? "|" : "") + listText(kRoleList[r]);
    return out;
}

std::string shownState() {
    char out[16];
    // Four hex digits, "0000" while the dialog is closed.
    std::snprintf(out, sizeof out, "%04x", unsigned(dlgHwnd() ? CTraceEventDlg::GetState() : 0));
    return out;
}

} // namespace

const evdlgKindOps kTrcDlgOps = evdlgOpsOf<CTraceEventDlg>::ops;

CTraceEventDlg::CTraceEventDlg() : CEvtKindDlgOf(WM_EV_LOADTRACE, WM_EV_TRACENAMESEL) {
    m_helpId = TRC_HELP_ID;
    m_dlgNumber = TRC_DLG_NUMBER;
}

void CTraceEventDlg::AddProbes() {
    mvxProbeValue("trclists", shownLists);
    mvxProbeValue("trcstate", shownState);
    mvxProbeValue("trccond", [] { return std::to_string(guiGetCondTrace()); });
}

int CTraceEventDlg::Refresh(int mode, int flag) {
    return single().Refresh(EVT_K_TRACE, mode, flag,
                            {403, 405, 409, 411, 413, 415, 417, 419, 407, 401, EVDLG_ID_PANELIST});
}

int CTraceEventDlg::ListOfRole(int role) {
    // A role outside 0 to TRC_ROLES - 1 gives 0, which is no list id.
    return role >= 0 && role < TRC_ROLES ? kRoleList[role] : 0;
}

void trcDlgGetSettings(uint16_t* last, int* pane, int* detail, int* sort) {
    CTraceEventDlg::GetSettings(last, pane, detail, sort);
}

void trcDlgSetSettings(uint16_t last, int pane, int detail, int sort) {
    CTraceEventDlg::ApplySettings(last, pane, detail, sort);
}

// ---- the dialog

BOOL CTraceEventDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    // The list boxes are created in code, so they have to exist before the qualify list is made
    // the active one of the group and before the window is told that its event list changed.
    for (int id : kRoleList)
        evdlgCreateEventList(m_hWnd, id, EVL_F_CONDLIST | EVL_F_GROUP | EVL_F_BORDER, TRC_LIST_MAX);
    InitFrame();
    evlActivateInGroup(m_hWnd, TRCDLG_QUALIFY, kFirstList, kLastList);
    ::SendMessageA(m_hWnd, WM_FR_EVTLISTCHANGED, 0, 0);
    return TRUE;
}

// The name row; the qualify and delay-trigger lists; the sections two by
// two; the list buttons; the command column at the right; the pane below.
void CTraceEventDlg::PlaceControls() {
    const int m = 10, g = 6, in = 10, lh = 16, fh = 22;
    const int bh = SizeOf(IDOK, {0, 24}).cy, listW = 130, listH = 3 * EVL_ITEM_H + 4;
    int colW = 0;
    for (int id :
         {int(IDOK), int(EVDLG_ID_NEW), int(EVDLG_ID_SET), int(EVDLG_ID_ENABLE),
          int(EVDLG_ID_CLEAR), int(EVDLG_ID_RESTORE), int(IDCANCEL), 9, int(EVDLG_ID_EXPAND),
          int(EVDLG_ID_PANEADD), int(EVDLG_ID_PANEINFO), int(EVDLG_ID_PANEOTHER)})
        colW = std::max<int>(colW, SizeOf(id, {80, 0}).cx);
    // A section holds two lists side by side with three insets: 2 * 130 + 3 * 10 = 290. The
    // qualify and delay lists get the same width, so the two columns line up at x 10 and 306.
    const int gw = 2 * listW + 3 * in, lw = 90;
    Place(100, m, m + 3, lw, lh);
    Place(EVDLG_NAME_ID, m + lw + 8 + 18, m, 120, fh);
    int y = m + fh + g + 4;
    Place(406, m, y, gw, lh);
    Place(TRCDLG_QUALIFY, m, y + lh + 2, gw, listH);
    Place(400, m + gw + g, y, gw, lh);
    Place(TRCDLG_DELAY, m + gw + g, y + lh + 2, gw, listH);
    y += lh + 2 + listH + g;
    const int gh = lh + 4 + lh + 2 + listH + in;
    for (int s = 0; s < 4; ++s) {
        // Sections fill row by row: s = 2 gives column 0 and row 1, with start list 413 and end
        // list 415. The label of a list has the list's id minus 1.
        const int gx = m + (s % 2) * (gw + g), gy = y + (s / 2) * (gh + g);
        const int start = kRoleList[2 * s], end = kRoleList[2 * s + 1];
        Place(430 + s, gx, gy, gw, gh);
        Place(start - 1, gx + in, gy + lh + 4, listW, lh);
        Place(start, gx + in, gy + 2 * lh + 6, listW, listH);
        Place(end - 1, gx + 2 * in + listW, gy + lh + 4, listW, lh);
        Place(end, gx + 2 * in + listW, gy + 2 * lh + 6, listW, listH);
    }
    y += 2 * gh + 2 * g;
    int x = m;
    for (int id : {int(EVDLG_ID_ADDEVENT), int(EVDLG_ID_ADDLINK), int(EVDLG_ID_OPEN),
                   int(EVDLG_ID_REMOVE)}) {
        const int w = SizeOf(id, {90, 0}).cx;
        Place(id, x, y, w, bh);
        x += w + g;
    }
    const int bottom = y + bh;
    const int cx = m + 2 * gw + g + m;
    const int colEnd = PlaceCommandColumn(cx, m, colW, bh);
    // Lines up with the list buttons, or goes below the command column when that reaches further
    // down.
    const int expandY = std::max(colEnd, bottom - bh);
    Place(EVDLG_ID_EXPAND, cx, expandY, colW, bh);
    const int paneTop = std::max(bottom, expandY + bh) + g + 4;
    FitClient(cx + colW + m, PlacePane(paneTop, 2 * gw + g, cx, colW, bh));
}

std::vector<int> CTraceEventDlg::OwnLists() const {
    return {std::begin(kRoleList), std::end(kRoleList)};
}

int CTraceEventDlg::TargetList() const {
    // With no active list in the group, the qualify list is the target.
    const int active = evlGetActiveInGroup(m_hWnd, kFirstList, kLastList);
    return active > 0 ? active : TRCDLG_QUALIFY;
}

void CTraceEventDlg::OnListFocus(int id) {
    evlActivateInGroup(m_hWnd, id, kFirstList, kLastList);
}

void CTraceEventDlg::LoadEvent(uint16_t number) {
    // Number 0 stops after the emptying, which is how ClearContents uses it. The lists are emptied
    // before the record is allocated, so a failed allocation does not leave the contents of the
    // previous event on show.
    for (int id : kRoleList)
        if (const HWND l = ::GetDlgItem(m_hWnd, id)) ::SendMessageA(l, LB_RESETCONTENT, 0, 0);
    if (number) {
        std::unique_ptr<evtTrcRec> rec(new (std::nothrow) evtTrcRec);
        if (!rec) return;
        rec->number = number;
        dbTrcEvtToRecord(rec.get());
        for (int r = 0; r < TRC_ROLES; ++r)
            if (const HWND l = ::GetDlgItem(m_hWnd, kRoleList[r]))
                evlAddCondNumbers(l, rec->lists[r]);
    }
    for (int id : kRoleList)
        if (const HWND l = ::GetDlgItem(m_hWnd, id)) ::InvalidateRect(l, nullptr, TRUE);
}

void CTraceEventDlg::ClearContents() {
    LoadEvent(0);
}

bool CTraceEventDlg::ContentsEmpty() const {
    for (int id : kRoleList) {
        const HWND l = ::GetDlgItem(m_hWnd, id);
        if (l && ::SendMessageA(l, LB_GETCOUNT, 0, 0) > 0) return false;
    }
    return true;
}

int CTraceEventDlg::ReadFields(evtTrcRec* rec, std::string* name) {
    *rec = evtTrcRec{};
    *name = NameField();
    // A name error returns before the lists are read, so the record then holds no conditions.
    if (const int rc = evdlgCheckName(*name, EVT_K_TRACE, &rec->number)) return rc;
    for (int r = 0; r < TRC_ROLES; ++r)
        if (const HWND l = ::GetDlgItem(m_hWnd, kRoleList[r]))
            evlGetCondNumbers(l, rec->lists[r], TRC_LIST_MAX + 1);
    return 0;
}

// evdlgSetWithReplace is given three steps: keep reads the old event into a second record, add
// sets the new one, and addKept sets the old one again from that record. The steps capture locals
// by reference, so they must not outlive this call.
int evdlgSetTrcRecord(HWND dlg, evtTrcRec* rec, const std::string& name, uint16_t kind) {
    std::unique_ptr<evtTrcRec> kept(new (std::nothrow) evtTrcRec);
    if (!kept) return EVT_E_NOMEMORY;
    evdlgSetSteps steps;
    // The old event has to be copied while its kernel entries still exist, since dbTrcEvtToRecord
    // reads the conditions back from the kernel. The answer tells whether the event was set.
    steps.keep = [&](uint16_t number) {
        kept->number = number;
        dbTrcEvtToRecord(kept.get());
        return dbTrcEvtIsSet(number) == 1;
    };
    steps.add = [&](uint16_t* number) {
        const int rc = dbTrcEvtAdd(rec, name.c_str(), kind);
        *number = rc ? 0 : rec->number;
        return rc;
    };
    // After a failure the number is 0 and not a stale one; after success it is the number of the
    // newly made event, which can differ from the kept one.
    steps.addKept = [&](uint16_t* number) {
        const int rc = dbTrcEvtAdd(kept.get(), name.c_str(), kind);
        *number = rc ? 0 : kept->number;
        return rc;
    };
    return evdlgSetWithReplace(dlg, kind, name.c_str(), rec->number, steps);
}

int CTraceEventDlg::SetEvent() {
    std::unique_ptr<evtTrcRec> rec(new (std::nothrow) evtTrcRec);
    if (!rec) return EVT_E_NOMEMORY;
    std::string name;
    if (const int rc = ReadFields(rec.get(), &name)) return rc;
    return evdlgSetTrcRecord(m_hWnd, rec.get(), name, EVT_K_TRACE);
}

void CTraceEventDlg::FocusOnError(int rc) {
    // Codes 1026 to 1028 and a missing condition put the focus on the start list of section 1;
    // other errors put it on the name.
    if ((rc >= 1026 && rc <= 1028) || rc == TRC_E_NOCOND)
        Focus(TRCDLG_S1_START);
    else
        Focus(EVDLG_NAME_ID);
}
