/*
 * Routes calls made by event kind to the dialog of that kind: the kind bit becomes an index into
 * one shared table of function pointers, and window, state and refresh calls go through the entry
 * found there. A null entry or a null pointer in it reads as no window, state 0 or nothing to
 * refresh. Before another event is shown or one being edited is toggled, the user is asked about
 * the unsaved changes; Yes sends the dialog its Set command, after which its state or the event's
 * key is read again.
 */
#include "evdlg_kinds.h"

#include "brk_dialog.h"
#include "dmm_dialog.h"
#include "evt_dialog.h"
#include "snp_dialog.h"
#include "trc_dialog.h"
#include "tmr_dialog.h"
#include "evl_listbox.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "lnk_events.h"
#include "stb_events.h"

#include "app/app.h"
#include "msg/msgreport.h"

#include <cstring>

namespace {

// The dialogs built so far; the others' rows come with them.
const evdlgKindOps* g_ops[8] = {&kEvtDlgOps, &kLnkDlgOps, &kBrkDlgOps, &kTrcDlgOps,
                                 &kSnpDlgOps, &kStbDlgOps, &kTmrDlgOps, &kDmmDlgOps};

// A kind must be exactly one bit: 8 gives slot 3, while 0 or a mix such as 3 gives -1, which the
// callers test before indexing.
int slotOf(uint16_t kind) {
    for (int i = 0; i < 8; ++i)
        if (kind == (1u << i)) return i;
    return -1;
}

void nameOf(uint16_t number, uint16_t kind, char* name) {
    name[0] = 0;
    dbEvtGetNameByKey(dbEvtList(), number, kind, name);
}

// The trimmed text of the dialog's name field.
void nameField(HWND dlg, char* out, int size) {
    out[0] = 0;
    GetDlgItemTextA(dlg, EVDLG_NAME_ID, out, size);
    char* start = out;
    // The trimmed text may start inside the same buffer, so the ranges can overlap and memmove is
    // needed; n + 1 takes the terminator along.
    const int n = utlTrim(out, &start);
    std::memmove(out, start, size_t(n) + 1);
}

} // namespace

void evdlgSetKindOps(uint16_t kind, const evdlgKindOps* ops) {
    if (const int i = slotOf(kind); i >= 0) g_ops[i] = ops;
}

const evdlgKindOps* evdlgGetKindOps(uint16_t kind) {
    const int i = slotOf(kind);
    return i >= 0 ? g_ops[i] : nullptr;
}

HWND evdlgGetOpenHwnd(uint16_t kind) {
    const evdlgKindOps* o = evdlgGetKindOps(kind);
    return o && o->getOpenHwnd ? o->getOpenHwnd() : HWND();
}

uint16_t evdlgGetState(uint16_t kind) {
    const evdlgKindOps* o = evdlgGetKindOps(kind);
    return o && o->getState && evdlgGetOpenHwnd(kind) ? o->getState() : 0;
}

HWND evdlgFindEditing(uint16_t number, uint16_t kind) {
    const HWND dlg = evdlgGetOpenHwnd(kind);
    // An open dialog without name or contents changes does not count as editing.
    if (!dlg || !(evdlgGetState(kind) & (EVDLG_S_NAME | EVDLG_S_CONTENTS))) return HWND();
    char name[64];
    nameField(dlg, name, sizeof name);
    uint16_t n = 0, k = 0;
    if (!name[0] || dbEvtGetKeyByName(dbEvtList(), name, &n, &k) != 0) return HWND();
    // The name found may belong to an event of another kind, so both parts of the key must match.
    return n == number && k == kind ? dlg : HWND();
}

int evdlgAskSave(HWND dlg, uint16_t* state) {
    if (!(*state & (EVDLG_S_NAME | EVDLG_S_CONTENTS)) || (*state & EVDLG_S_CLEARED)) return IDNO;
    char name[64];
    nameField(dlg, name, sizeof name);
    const int answer = msgReportEx(dlg, 62208, name, nullptr, MB_YESNOCANCEL);
    if (answer == IDNO) *state = 0;
    return answer;
}

// Returns 0 only when the user cancels; 1 also covers the cases where nothing was shown.
int evdlgShowEvent(HWND dlg, uint16_t number, uint16_t kind) {
    if (!number || !dlg) return 1;
    char name[EVT_NAME_MAX + 1];
    nameOf(number, kind, name);
    if (!name[0]) {
        MessageBeep(MB_OK);
        return 1;
    }
    uint16_t state = evdlgGetState(kind);
    if (state & (EVDLG_S_NAME | EVDLG_S_CONTENTS)) {
        const int answer = evdlgAskSave(dlg, &state);
        if (answer == IDCANCEL) return 0;
        if (answer == IDYES) {
            SendMessageA(dlg, WM_COMMAND, EVDLG_CMD_SET, 0);
            // SendMessage returns after Set has been handled, so change bits still present here
            // mean the edit was not stored, and the dialog keeps it.
            state = evdlgGetState(kind);
        } else {
            state = 0;
        }
        if (state & (EVDLG_S_NAME | EVDLG_S_CONTENTS)) return 1;
    }
    const HWND combo = GetDlgItem(dlg, EVDLG_NAME_ID);
    if (!combo) return 1;
    wndComboSelectString(combo, -1, name);
    // Windows sends no CBN_SELCHANGE for a selection made by program, so the dialog is notified by
    // hand.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(EVDLG_NAME_ID, CBN_SELCHANGE), LPARAM(combo.v));
    return 1;
}

void evdlgRefreshAll(int flag) {
    evmRefresh();
    for (uint16_t kind : {EVT_K_COND, EVT_K_LINK, EVT_K_BREAK, EVT_K_TRACE, EVT_K_SNAP,
                          EVT_K_STUB, EVT_K_TIMER, EVT_K_DMM})
        if (const evdlgKindOps* o = evdlgGetKindOps(kind); o && o->refresh) o->refresh(1, flag);
}

int dbEvtToggle(uint16_t number, uint16_t kind) {
    if (dbEvtGetStatus(0, number, kind) & EVT_S_INVALID) return 0;
    if (kind == EVT_K_COND || kind == EVT_K_LINK) return 0;
    if (const HWND dlg = evdlgFindEditing(number, kind)) {
        char name[EVT_NAME_MAX + 1];
        nameOf(number, kind, name);
        const int answer = msgReportEx(dlg, EVT_E_EDITED, name, name, MB_YESNOCANCEL);
        if (answer == IDCANCEL) return 0;
        if (answer == IDYES) {
            SendMessageA(dlg, WM_COMMAND, EVDLG_CMD_SET, 0);
            uint16_t k = 0;
            // Set may have stored the event under another number, so number is looked up again by
            // name before the toggle uses it.
            if (dbEvtGetKeyByName(dbEvtList(), name, &number, &k) != 0 || k != kind) return 0;
        }
    }
    const evtKindOps* ops = dbEvtKindOps(kind);
    if (!ops) return 0;
    const bool on = ops->isEnabled && ops->isEnabled(number);
    if (on) return ops->disable ? ops->disable(number) : 0;
    // The limit matters just for switching on, hence after the disable branch; breakpoints skip
    // it.
    if (kind != EVT_K_BREAK && !dbEvtCheckEnableLimit(number, kind)) return 0;
    return ops->enable ? ops->enable(number) : 0;
}
