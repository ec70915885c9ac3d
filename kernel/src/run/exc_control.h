// Run control: the state that the stepping machinery shares with it.
#pragma once
#include <cstdint>

// 0 none, 1 go, 2 instruction step, 3 step over calls, 4 line step,
// 5 line step over calls.
int excRunMode();
void excSetRunMode(int mode);
// Stop result and internal re-step count of the stepping machinery.
int excStopResult();
void excSetStopResult(int result);
uint32_t excRestepCount();
void excSetRestepCount(uint32_t count);
// Starts the target: ex_run with the run kind and both addresses.
uint32_t excRun(uint8_t kind, uint32_t first, uint32_t second);
// The stack pointer when it lies in usable memory.
bool excGetSp(uint32_t* sp);
// True when code at addr can run (the memory map, then its mirror).
bool excAddrRunnable(uint32_t addr);
