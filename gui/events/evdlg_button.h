// The image button left of an event dialog's name field: the kind's icon in
// the named event's state; a click toggles the event.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// Extra window bytes: word 0 the kind, long 2 the named event's node, long 6
// the pressed look, long 10 the Timer dialog's "Run-Break".
enum {
    EVDLG_BTN_KIND = 0,
    EVDLG_BTN_NODE = 2,
    EVDLG_BTN_PRESSED = 6,
    EVDLG_BTN_RUNBREAK = 10,
    EVDLG_BTN_EXTRA = 14
};

HWND evdlgCreateImageButton(HINSTANCE inst, HWND dlg, int id, HWND nameField, uint16_t kind);
// Points the button at the event NAME (null: as it was) and repaints it.
void evdlgUpdateImageButton(HWND button, const char* name);
LRESULT CALLBACK evdlgImageButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// The press loop under the mouse capture; 1 when released over the button.
int evdlgTrackButton(HWND button);
// The kind and state the button draws.
void evdlgImageButtonLook(HWND button, uint16_t* kind, uint8_t* state);
