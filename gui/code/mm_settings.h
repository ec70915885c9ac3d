// The memory view's settings record: one global record for the Active
// window and the defaults of new windows, a private copy in each Static or
// Hold window; the view's "propinfo" data.
#pragma once
#include "app/globals.h"

#include <windows.h>

#include <cstdint>

#pragma pack(push, 1)
struct mmSettings {
    guiViewChecks checks; // Active, Static, Hold (8 checked)
    uint16_t writeInOff;  // 1 grayed
    uint16_t restoreOff;
    uint16_t live;
    uint16_t searching;
    uint16_t radixCmd; // 12360-12363
    uint16_t unitCmd;  // 12366-12369
    uint16_t viewFlags; // MMV_ASCII: the ASCII column shown
    uint16_t accumulative; // 8 checked
    uint8_t spare[PROP_MENU_STATES - 2 * 11];
};
#pragma pack(pop)
static_assert(sizeof(mmSettings) == PROP_MENU_STATES, "a propinfo record");

enum : uint16_t { MMV_ASCII = 0x8 };

// The global record (defaults at start-up: Hex, Byte, ASCII hidden,
// accumulative checked).
mmSettings& mmGlobalSettings();
// The defaults back in the global record.
void mmResetGlobalSettings();
// VIEW's record: its "propinfo" data, the global record without one.
mmSettings& mmSettingsOf(HWND view);
// In mode 0, a private copy of SETTINGS becomes VIEW's data (the shared
// record is left alone): 0, else -1.
int mmMakePrivateSettings(HWND view, const mmSettings& settings);
