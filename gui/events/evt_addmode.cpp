#include "evt_addmode.h"

#include "evdlg_frame.h"
#include "evdlg_kinds.h"
#include "evl_dragdrop.h"
#include "evl_listbox.h"
#include "evt_dialog.h"
#include "evt_list.h"
#include "lnk_events.h"

#include "util/hlst.h"

#include <string>
#include <vector>

namespace {

// The requesting window and whether the dialog was open before, for the
// Event (0) and Event Link (1) dialogs; the requesting kind is the frame's.
struct Record {
    HWND wnd{};
    bool wasOpen = false;
    int list = 201;
};
Record g_rec[2];

int slot(uint16_t kind) {
    return kind == EVT_K_COND ? 0 : kind == EVT_K_LINK ? 1 : -1;
}

void raise(HWND w) {
    if (w && IsWindow(w)) SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

std::string trimmed(const char* text) {
    std::string t = text ? text : "";
    const size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(" \t") - a + 1);
}

} // namespace

bool evdlgInAddMode(uint16_t kind) {
    return slot(kind) >= 0 && evdlgAddModeOf(kind) != 0;
}

void evdlgBeginAddMode(uint16_t kind, uint16_t requesting, HWND wnd, int listId) {
    const int s = slot(kind);
    if (s < 0) return;
    const evdlgKindOps* ops = evdlgGetKindOps(kind);
    if (!ops || !ops->open) return;
    g_rec[s].wasOpen = evdlgGetOpenHwnd(kind) != HWND();
    const HWND dlg = ops->open();
    if (!dlg) return;
    uint16_t kinds = requesting;
    if (requesting == EVT_K_LINK) kinds = uint16_t(EVT_K_LINK | evdlgAddModeOf(EVT_K_LINK));
    g_rec[s].wnd = wnd;
    g_rec[s].list = listId;
    evdlgSetAddMode(kind, kinds);
    const int entered =
        kind == EVT_K_COND ? CEventDlg::SetAddMode(kinds) : CEventLinkDlg::SetAddMode(kinds);
    if (entered) {
        evdlgBroadcastAddMode(kind, 1);
        return;
    }
    // A cancelled save question: the request is forgotten.
    evdlgSetAddMode(kind, 0);
    g_rec[s] = Record{};
    raise(wnd);
}

HWND evdlgEndAddMode(uint16_t kind) {
    HWND toClose{};
    uint16_t former = 0;
    uint16_t k = kind;
    const uint16_t linkFor = evdlgAddModeOf(EVT_K_LINK);
    if (k == EVT_K_LINK || (linkFor && linkFor == k)) {
        former = linkFor;
        const Record r = g_rec[1];
        g_rec[1] = Record{};
        evdlgSetAddMode(EVT_K_LINK, 0);
        const HWND dlg = evdlgGetOpenHwnd(EVT_K_LINK);
        if (dlg && !r.wasOpen)
            toClose = dlg;
        else if (dlg)
            CEventLinkDlg::SetAddMode(0);
        if (evdlgAddModeOf(EVT_K_COND) & EVT_K_LINK) {
            evdlgSetAddMode(EVT_K_COND, uint16_t(former));
            g_rec[0].wnd = r.wnd;
            g_rec[0].list = r.list;
            k = EVT_K_COND;
        }
        evdlgBroadcastAddMode(EVT_K_LINK, 0);
    }
    const uint16_t condFor = evdlgAddModeOf(EVT_K_COND);
    if (k == EVT_K_COND || (condFor && condFor == k)) {
        if (k == EVT_K_COND && kind == EVT_K_COND) former = condFor;
        const Record r = g_rec[0];
        g_rec[0] = Record{};
        evdlgSetAddMode(EVT_K_COND, 0);
        const HWND dlg = CEventDlg::GetOpenHwnd();
        if (dlg && !r.wasOpen) {
            // Both were opened for the add mode: the Link dialog goes as well.
            if (toClose) PostMessageA(toClose, WM_CLOSE, 0, 0);
            toClose = dlg;
        } else if (dlg) {
            CEventDlg::SetAddMode(0);
        }
        evdlgBroadcastAddMode(EVT_K_COND, 0);
    }
    if (kind == EVT_K_COND || kind == EVT_K_LINK) {
        // The nearest requester: the Event Link dialog before the one it adds for.
        for (uint16_t bit = 2; bit <= 128 && former; bit = uint16_t(bit << 1))
            if (former & bit) {
                raise(evdlgGetOpenHwnd(bit));
                break;
            }
    }
    return toClose;
}

int evdlgAddToRequester(uint16_t kind, const char* name) {
    const int s = slot(kind);
    if (s < 0 || !evdlgAddModeOf(kind)) return 0;
    const HWND wnd = g_rec[s].wnd;
    if (!wnd || !IsWindow(wnd)) return 0;
    const std::string t = trimmed(name);
    uint16_t number = 0, k = 0;
    if (t.empty() || dbEvtGetKeyByName(dbEvtList(), t.c_str(), &number, &k) != 0 || k != kind)
        return 0;
    // The requester's list: an event list itself (a link's phase), else its
    // list LISTID; for list 201 the active list of its group (the Timer
    // dialog's start or end list, the Trace dialog's role lists).
    evlProp p;
    int id = g_rec[s].list;
    if (id == 201) {
        const int active = evlGetActiveInGroup(wnd, 201, 419);
        if (active > 0) id = active;
    }
    const HWND list = evlGetProp(wnd, &p) ? wnd : GetDlgItem(wnd, id);
    if (!list) return 0;
    std::vector<HLST> nodes{dbEvtFindByKey(dbEvtList(), number, kind)};
    return evlAddEvents(list, &nodes);
}

void evdlgCloseAddMode(uint16_t kind) {
    if (const HWND d = evdlgEndAddMode(kind)) PostMessageA(d, WM_CLOSE, 0, 0);
}

void evdlgBroadcastAddMode(uint16_t kind, int on) {
    for (uint16_t k :
         {EVT_K_COND, EVT_K_LINK, EVT_K_BREAK, EVT_K_TRACE, EVT_K_SNAP, EVT_K_STUB, EVT_K_TIMER,
          EVT_K_DMM})
        if (const HWND d = evdlgGetOpenHwnd(k)) SendMessageA(d, WM_EV_ADDMODE, kind, on);
}
