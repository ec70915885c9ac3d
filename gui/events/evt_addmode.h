// Add mode: the Event (kind 1) or Event Link (kind 2) dialog adds what the
// user confirms to the list of the dialog that asked for it.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// Opens the dialog of KIND in add mode for REQUESTING (2 Event Link, 4
// Break, 8 Trace, 16 Snap Shot, 32 Stub, 64 Timer, 128 Event DMM), whose
// window is WND (or the event list of it that takes what is added), adding
// to its list LISTID.
void evdlgBeginAddMode(uint16_t kind, uint16_t requesting, HWND wnd, int listId = 201);
// Ends the add modes of KIND; the dialog to close, or 0.
HWND evdlgEndAddMode(uint16_t kind);
bool evdlgInAddMode(uint16_t kind);
// The event NAME of KIND added to the requesting dialog's list as a drop
// adds it; 0 when it was not.
int evdlgAddToRequester(uint16_t kind, const char* name);
// evdlgEndAddMode, and WM_CLOSE posted to the dialog it returns.
void evdlgCloseAddMode(uint16_t kind);
// WM_EV_ADDMODE (KIND, ON) to the open event dialogs.
void evdlgBroadcastAddMode(uint16_t kind, int on);
