// The start-up-routine test of run control, with its cache.
#pragma once
#include <cstdint>

// 1 when PC is below 3 or lies in the start-up routine of its program
// (start inclusive, end exclusive).
int runIsStartupAddr(uint32_t pc);
// Forgets the cached start-up ranges (session start, new start-up labels).
void runClearStepCache();
// Frees the cache (exit).
void runFreeStepCache();
