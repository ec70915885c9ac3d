/*
 * Runs an event dialog as a long-lived window: it is created at its stored place, gets its focus
 * back on activation, and has its settings in an evdlgModState that exists with or without the
 * window. Settings for a closed dialog are just stored, while an open one has its pane and name
 * changed as well. The message and pane command handlers return false for what they do not know,
 * so a dialog can go on with its own handling.
 */
#include "evdlg_modeless.h"

#include "evdlg_choosers.h"
#include "evdlg_frame.h"
#include "evdlg_pane.h"
#include "evl_dragdrop.h"
#include "evm_window.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "util/dragrec.h"

HWND evdlgRaise(HWND dlg) {
    ::ShowWindow(dlg, SW_SHOWNORMAL);
    ::SetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return dlg;
}

bool evdlgCreateAt(CModelessDlgBase* d, UINT idd, int placement) {
    const HWND main = appMainWnd();
    if (!d->Create(idd, main ? CWnd::FromHandle(main) : nullptr)) return false;
    guiRestoreDlgPos(d->m_hWnd, placement);
    ::SetWindowPos(d->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return true;
}

void evdlgKeepFocus(HWND dlg, UINT state, HWND* memory) {
    if (state != WA_INACTIVE) {
        // The remembered control may have been destroyed since, so it must still be a window and a
        // direct child of this dialog.
        if (*memory && ::IsWindow(*memory) && ::GetParent(*memory) == dlg) ::SetFocus(*memory);
    } else {
        const HWND f = ::GetFocus();
        *memory = f && ::GetParent(f) == dlg ? f : HWND();
    }
}

void evdlgGetSettings(const evdlgModState& s, uint16_t* last, int* pane, int* detail, int* sort) {
    *last = s.last;
    *pane = s.pane;
    *detail = s.detail;
    *sort = s.sort;
}

void evdlgApplySettings(HWND dlg, evdlgModState* s, uint16_t kind, int lastPane, uint16_t last,
                        int pane, int detail, int sort) {
    s->last = last;
    s->pane = pane;
    // Without a window the modes are just stored; the pane lists cannot be changed yet.
    if (!dlg) {
        s->detail = detail;
        s->sort = sort;
        return;
    }
    // s->detail and s->sort must still hold the old values here, because evdlgApplyMgrModes
    // compares the new detail with the old one before it swaps the lists.
    evdlgApplyMgrModes(dlg, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN, detail, sort, &s->detail,
                       &s->sort);
    evdlgExpand(dlg, EVDLG_ID_PANELABEL, lastPane, EVDLG_ID_EXPAND, s->pane);
    // The change bits are dropped before the new name goes in.
    s->state = 0;
    evdlgSetName(dlg, last, kind);
}

bool evdlgCommonMessage(HWND dlg, int list, int placement, UINT msg, WPARAM, LPARAM lp,
                        LRESULT* result) {
    switch (msg) {
    case WM_EV_ADDMODE: {
        // Both buttons: the Event dialog's add mode may end before the link's.
        const bool busy = evdlgAddModeOf(EVT_K_COND) || evdlgAddModeOf(EVT_K_LINK);
        ::EnableWindow(::GetDlgItem(dlg, EVDLG_ID_ADDEVENT), !busy);
        ::EnableWindow(::GetDlgItem(dlg, EVDLG_ID_ADDLINK), !busy && dbEvtCanLink());
        *result = 0;
        return true;
    }
    case WM_FR_SAVEPLACEMENT:
        guiSaveDlgPlacement(dlg, uint16_t(placement));
        *result = 0;
        return true;
    case WM_EV_CANDROP:
        if (lp) {
            // lp points to an array of 32-bit values: q[0] holds the window under test and q[3]
            // receives the answer. The result 1 says only that the message was handled.
            auto* q = reinterpret_cast<uint32_t*>(lp);
            const HWND target(q[0]);
            q[3] = evddIsListTarget(target, ::GetDlgItem(dlg, list)) ||
                   evddIsListTarget(target, ::GetDlgItem(dlg, EVDLG_ID_PANELIST));
        }
        *result = 1;
        return true;
    case WM_EV_DROPPOS:
        if (lp) evddDropPosition(dlg, reinterpret_cast<const VcDragRecord*>(lp));
        *result = 1;
        return true;
    default:
        return false;
    }
}

void evdlgListNotice(HWND dlg, int id, UINT code, evdlgListTest isList, int* memory, int maxAdd) {
    switch (code) {
    case LBN_KILLFOCUS: {
        const HWND f = ::GetFocus();
        // Open and Remove act on a list that has just lost the focus to them, so its id is kept
        // for that case alone; any other focus change sets the memory to 0.
        const bool toButton =
            f && (f == ::GetDlgItem(dlg, EVDLG_ID_OPEN) || f == ::GetDlgItem(dlg, EVDLG_ID_REMOVE));
        *memory = toButton ? id : 0;
        break;
    }
    case LBN_SELCHANGE:
    case LBN_SELCANCEL:
        *memory = 0;
        if (id == EVDLG_ID_PANELIST)
            evdlgEnableAddButton(dlg, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, 3, maxAdd);
        break;
    case EVL_ITEMREMOVED:
        // With an entry gone from the pane list the focus moves to the name field, and the button
        // update below is skipped.
        if (id == EVDLG_ID_PANELIST)
            if (const HWND f = ::GetDlgItem(dlg, EVDLG_NAME_ID)) ::SetFocus(f);
        return;
    case LBN_SETFOCUS:
        break;
    default:
        return;
    }
    evdlgUpdateListButtons(dlg, isList, EVDLG_ID_OPEN, EVDLG_ID_REMOVE);
}

void evdlgSelectLast(HWND dlg, uint16_t kind, uint16_t last) {
    const HWND combo = ::GetDlgItem(dlg, EVDLG_NAME_ID);
    char name[EVT_NAME_MAX + 1] = "";
    // Number 0 means no last event; it and a failed name lookup lead to the first combo entry.
    if (last && dbEvtGetNameByKey(dbEvtList(), last, kind, name) == 0 && name[0]) {
        // Start index -1 searches the whole combo. A negative result means the name is not listed,
        // and it is then written as plain text.
        const LRESULT at = ::SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
        if (at >= 0)
            ::SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
        else
            ::SetWindowTextA(combo, name);
    } else if (wndComboGetCount(combo) > 0) {
        ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
}

bool evdlgPaneCommand(HWND dlg, int id, uint16_t kind, evdlgModState* mod, int addMax) {
    switch (id) {
    case EVDLG_ID_EXPAND:
        mod->pane = !mod->pane;
        evdlgExpand(dlg, EVDLG_ID_PANELABEL, EVDLG_ID_PANEOTHER, EVDLG_ID_EXPAND, mod->pane);
        // Expanding enables the plain controls it shows, whatever is selected, so the Add button
        // has to be set again from the selection.
        if (mod->pane) evdlgEnableAddButton(dlg, EVDLG_ID_PANELIST, EVDLG_ID_PANEADD, 3, addMax);
        return true;
    case EVDLG_ID_PANEINFO:
        evdlgMgrInfo(dlg, EVDLG_ID_PANELIST, EVDLG_ID_PANETWIN, &mod->detail, &mod->sort);
        return true;
    case EVDLG_ID_PANEOTHER:
        evdlgRunSetOther(dlg, kind);
        return true;
    default:
        return false;
    }
}
