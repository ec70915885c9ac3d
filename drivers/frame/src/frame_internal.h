// What the frame's sources share among themselves.
#pragma once
#include <cstdint>

// The driver's start-up check, 0 when it has none.
int32_t frame_startup_check();
// The tick clock of the lock (GetTickCount unless a test replaced it).
uint32_t frame_ticks();
