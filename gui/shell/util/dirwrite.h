// The writable-folder check, and the reset of the GUI placements for tests.
#pragma once
#include <mvxmfc.h>

#include "app/globals.h"
#include "nodelist.h"
#include "session/rrm.h"

#include <cstdint>

// 0, or -1 after reporting 45079 (only when FLAGS write): a folder made in
// PATH's folder and removed again.
int utlCheckDirWritable(HWND owner, const char* path, uint32_t flags);

// Tests: every placement empty with show state 0, the Close row shown.
void guiResetPlacements();
