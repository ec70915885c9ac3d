// Mask and emulation options: what the session and the device data call.
#pragma once
#include "mvxcore.h"

// Fetches both option lists from the driver (once per session): 0, 0x5001
// or 0x5005.
ErrCode cfgMoLoadLists();
// Releases the mask-option list (with the device data).
void cfgMoFreeMask();
