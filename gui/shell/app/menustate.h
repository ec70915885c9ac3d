// The main menu's item states: the rules by the program's state, the edit
// items by the focus window, and the text views' default menu-state tables.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// A menu state: 0 enabled, MF_GRAYED, MF_CHECKED; a radio group's entry
// holds the command id of its selected item.
enum { MENU_STATES = 71, MENU_REGISTER_STATES = 14, MENU_WATCH_STATES = 13 };

// The text-view kinds with a default table.
enum menuViewKind {
    MENU_VIEW_SOURCE = 0,
    MENU_VIEW_DISASM,
    MENU_VIEW_MEMORY,
    MENU_VIEW_STACK,
    MENU_VIEW_SFR,
    MENU_VIEW_LOCAL,
    MENU_VIEW_TRACE,
    MENU_VIEW_COVERAGE,
    MENU_VIEW_KINDS
};

// Every table's defaults (start-up).
void menuInitViewDefaults();
// The default table of a view kind (MENU_STATES entries), null for others;
// the register pane's (MENU_REGISTER_STATES) and the watch pane's
// (MENU_WATCH_STATES).
uint16_t* menuViewDefaults(int viewKind);
uint16_t* menuRegisterDefaults();
uint16_t* menuWatchDefaults();

// STATE's grayed bits and its checked bit on the item ID of MENU.
void menuSetItemState(HMENU menu, UINT id, UINT state);
// 1 when cut and paste may go to the focus window FOCUS.
int menuCanEditFocus(HWND focus);
// Cut, Copy and Paste by the focus window (an edit control enables them).
void menuUpdateEditItems(HMENU menu);
// The rules that follow the program state (target, project, features,
// options); MENU is the main menu bar.
void menuUpdate(HMENU menu);
