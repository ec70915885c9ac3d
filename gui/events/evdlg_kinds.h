// The event dialogs by kind: each dialog fills its entry (Open, the open
// window, its state word, Send, Refresh); the list boxes, the Event Manager
// and the frame reach the dialogs only through these.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

struct evdlgKindOps {
    HWND (*open)();
    HWND (*getOpenHwnd)();
    uint16_t (*getState)();
    LRESULT (*send)(UINT msg, WPARAM wp, LPARAM lp);
    void (*refresh)(int mode, int flag);
};
// The entry of KIND (1, 2, 4 ... 128); null clears it.
void evdlgSetKindOps(uint16_t kind, const evdlgKindOps* ops);
const evdlgKindOps* evdlgGetKindOps(uint16_t kind);

// State-word bits of the event dialogs.
enum : uint16_t { EVDLG_S_NAME = 1, EVDLG_S_CONTENTS = 2, EVDLG_S_CLEARED = 0x20 };
enum : UINT { EVDLG_CMD_SET = 901, EVDLG_NAME_ID = 102 };

HWND evdlgGetOpenHwnd(uint16_t kind);
uint16_t evdlgGetState(uint16_t kind);
HWND evdlgFindEditing(uint16_t number, uint16_t kind);
// 7 (IDNO) with nothing to save; else the answer to 62208 (No clears *STATE).
int evdlgAskSave(HWND dlg, uint16_t* state);
int evdlgShowEvent(HWND dlg, uint16_t number, uint16_t kind);
void evdlgRefreshAll(int flag);

int dbEvtToggle(uint16_t number, uint16_t kind);
