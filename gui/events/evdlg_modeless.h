// What every event dialog does as a modeless window: opened once at its
// saved place, the focus kept across deactivation, and the module settings
// of its Event Manager pane with their project round trip.
#pragma once
#include "evdlg_frame.h"
#include "evdlg_kinds.h"
#include "evl_listbox.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <initializer_list>

// The dialog's settings that outlive it, and its state word.
struct evdlgModState {
    uint16_t state = 0;
    uint16_t last = 0; // the event last shown
    int pane = 1;
    int detail = 0;
    int sort = 0;
};

// A shown dialog raised; its window.
HWND evdlgRaise(HWND dlg);
// D created with the main frame as parent at the saved place of PLACEMENT
// and raised; false when it could not be.
bool evdlgCreateAt(CModelessDlgBase* d, UINT idd, int placement);
// On deactivation the focused control is remembered in *MEMORY, on
// activation it gets the focus back.
void evdlgKeepFocus(HWND dlg, UINT state, HWND* memory);
void evdlgGetSettings(const evdlgModState& s, uint16_t* last, int* pane, int* detail, int* sort);
// The settings stored; an open DLG (its pane controls 800 to LASTPANE)
// takes them and shows event LAST of KIND.
void evdlgApplySettings(HWND dlg, evdlgModState* s, uint16_t kind, int lastPane, uint16_t last,
                        int pane, int detail, int sort);

// The name field shows event LAST of KIND, or the first name when that is
// gone.
void evdlgSelectLast(HWND dlg, uint16_t kind, uint16_t last);

// The one instance of dialog class D (template D::IDD) and its settings,
// kept by its module.
template <class D> struct evdlgSingle {
    D* dlg = nullptr;
    evdlgModState mod;
    bool probed = false;

    HWND Hwnd() const { return dlg ? dlg->m_hWnd : HWND(); }
    // D going away: no longer the instance.
    void Forget(const D* d) {
        if (dlg == d) dlg = nullptr;
    }
    // PROBES registered on the first call; the open dialog raised, else one
    // created at PLACEMENT; its window.
    HWND Open(int placement, void (*probes)()) {
        if (!probed) {
            probes();
            probed = true;
        }
        if (dlg && dlg->m_hWnd) return evdlgRaise(dlg->m_hWnd);
        auto* d = new D;
        dlg = d;
        if (!evdlgCreateAt(d, UINT(D::IDD), placement)) {
            dlg = nullptr;
            delete d;
            return HWND();
        }
        return d->m_hWnd;
    }
    LRESULT Send(UINT msg, WPARAM wp, LPARAM lp) const {
        if (const HWND d = Hwnd()) ::SendMessageA(d, msg, wp, lp);
        return 0;
    }
    // The open dialog refreshed as event KIND and its list boxes LISTS
    // redrawn; 0.
    int Refresh(uint16_t kind, int mode, int flag, std::initializer_list<int> lists) {
        const HWND d = Hwnd();
        if (!d) return 0;
        uint16_t copy = mod.state;
        evdlgRefresh(d, kind, &copy, mode, flag);
        if (!Hwnd()) return 0;
        evdlgSetState(d, &mod.state, copy);
        for (int id : lists)
            if (const HWND l = ::GetDlgItem(d, id)) evlRefresh(l);
        return 0;
    }
};

// The per-kind table's record of dialog class D, through its static members.
template <class D> struct evdlgOpsOf {
    static HWND open() { return D::Open(); }
    static void refresh(int mode, int flag) { D::Refresh(mode, flag); }
    static constexpr evdlgKindOps ops = {open, D::GetOpenHwnd, D::GetState, D::Send, refresh};
};

// The messages every dialog with a condition list answers alike: the add
// mode's buttons, the placement, and LIST and the pane list as drop
// targets. True when MSG was one of them, with its answer in *RESULT.
bool evdlgCommonMessage(HWND dlg, int list, int placement, UINT msg, WPARAM wp, LPARAM lp,
                        LRESULT* result);
// A notice CODE of the dialog's list ID: the list remembered while Open or
// Remove takes the focus, their buttons, and the pane's Add button (at
// most MAXADD selected).
void evdlgListNotice(HWND dlg, int id, UINT code, evdlgListTest isList, int* memory, int maxAdd);
// The pane's buttons of a kind's dialog: Shrink/Expand (Add enabled for at
// most ADDMAX entries, 0 any), Info... and Other...; false for another ID.
bool evdlgPaneCommand(HWND dlg, int id, uint16_t kind, evdlgModState* mod, int addMax);
