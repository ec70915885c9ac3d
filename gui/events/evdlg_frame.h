// The frame every event dialog stands on: the name field and its state
// word, the New/Set/Enable/Clear/Restore buttons, the Cancel caption, the
// refresh after event-list changes, the dialog's own event lists with Open
// and Remove, the add-mode caption and the pane keys of its section.
#pragma once
#include "evdlg_kinds.h"

#include <mvxmfc.h>

#include <cstdint>

struct prjKeyCtx;

// The state word's other bits (see evdlg_kinds.h for 1, 2 and 0x20).
constexpr uint16_t EVDLG_S_NONAME = 0x0010;
constexpr uint16_t EVDLG_S_FIXED = 0x0100;
constexpr uint16_t EVDLG_S_ENABLED = 0x2000;
constexpr uint16_t EVDLG_S_INVALID = 0x4000;
constexpr uint16_t EVDLG_S_EXISTS = 0x8000;

// Control ids the event dialogs share.
enum : int {
    EVDLG_ID_IMAGE = 101,
    EVDLG_ID_OPEN = 700,
    EVDLG_ID_ADDEVENT = 701,
    EVDLG_ID_ADDLINK = 702,
    EVDLG_ID_REMOVE = 703,
    EVDLG_ID_PANELABEL = 800,
    EVDLG_ID_PANELIST = 801,
    EVDLG_ID_PANEADD = 802,
    EVDLG_ID_PANEINFO = 803,
    EVDLG_ID_PANEOTHER = 804,
    EVDLG_ID_PANETWIN = 899,
    EVDLG_ID_NEW = 900,
    EVDLG_ID_SET = 901,
    EVDLG_ID_ENABLE = 902,
    EVDLG_ID_CLEAR = 903,
    EVDLG_ID_RESTORE = 904,
    EVDLG_ID_EXPAND = 906,
};

// Messages of the event dialogs.
enum : UINT { WM_EV_ADDMODE = 1734, WM_EV_LOADBREAK = 1795, WM_EV_BREAKNAMESEL = 1801 };

// The default name of KIND into field 102.
void dbEvtSetDefaultName(HWND dlg, uint16_t kind);
// The combo box emptied and filled with the names of KIND's events.
void evdlgFillNames(HWND dlg, int comboId, uint16_t kind);
// The number of KIND's event named NAME (trimmed, 1-8 characters) and its
// status byte; 0 when there is none.
uint16_t evdlgFindName(const char* name, uint16_t kind, uint8_t* status);
// Field 102 read as a request (0x8000 with 0x4000/0x2000 for an event,
// 0x21 for a new name, 0x30 when empty); the named event's number.
uint16_t evdlgNameState(HWND dlg, uint16_t kind, uint16_t* request);
// The same while the name is typed; *REQUEST holds the present state word
// on entry.
uint16_t evdlgNameEditState(HWND dlg, uint16_t kind, uint16_t* request);
// Applies REQUEST to *STATE and updates the buttons.
void evdlgSetState(HWND dlg, uint16_t* state, uint16_t request);
// Button 2: "Abort" while the Event or Event Link dialog adds for another
// dialog, else "Close"; with KEEP a "Cancel" stays.
void evdlgSetCancelText(HWND dlg, uint16_t kind, int keepCancel);
// The Enable/Disable button.
void evdlgToggleEnable(HWND dlg, uint16_t kind);
// Names and state re-read after an event-list change (MODE 1 keeps the
// shown name; FLAG 1 drops a typed name that is no event any more).
void evdlgRefresh(HWND dlg, uint16_t kind, uint16_t* state, int mode, int flag);
void evdlgSetName(HWND dlg, uint16_t number, uint16_t kind);
// Enables or disables a control; a control losing the focus that way
// passes it to FOCUSID first.
void evdlgEnableItem(HWND dlg, int id, int focusId, int enable);

// The dialog's own event lists: LISTTEST answers whether a window is one.
using evdlgListTest = int (*)(HWND dlg, HWND wnd);
void evdlgUpdateListButtons(HWND dlg, evdlgListTest isList, int openId, int removeId);
// Open (OPEN 1) or Remove on the focused list, else on the one whose id is
// LASTLIST; Remove's code, else 0.
int evdlgOpenOrRemove(HWND dlg, evdlgListTest isList, int lastList, int open);

// The Event (1) or Event Link (2) dialog's caption while it adds for the
// dialog of REQUESTING (0: the plain title).
void evdlgSetTitle(HWND dlg, int ownKind, int requesting);
// Which dialog the Event (1) or Event Link (2) dialog adds for (0 none);
// those dialogs set it while they add.
uint16_t evdlgAddModeOf(uint16_t kind);
void evdlgSetAddMode(uint16_t kind, uint16_t forKind);

// Pane keys of an event section: Manager, Sort by, Detail, Last Name.
int evdlgSaveKeys(prjKeyCtx* ctx, uint16_t kind, uint16_t number, int pane, int detail, int sort);
int evdlgLoadKeys(prjKeyCtx* ctx, uint16_t* number, int* pane, int* detail, int* sort);
