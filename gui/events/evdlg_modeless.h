// What every event dialog does as a modeless window: opened once at its
// saved place, the focus kept across deactivation, and the module settings
// of its Event Manager pane with their project round trip.
#pragma once
#include "app/dlgbase.h"

#include <cstdint>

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
