// What the frame's sources share among themselves.
#pragma once
#include <cstdint>

// The tick clock of the lock (GetTickCount unless a test replaced it).
uint32_t frame_ticks();
