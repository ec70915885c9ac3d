// What memory and register access use of the symbol part: the bank queries
// (exported, in mvxcore.h) and the RAM-monitor read flag.
#pragma once
#include <cstdint>

#include "mvxcore.h"

// 1 while a register or memory read is bracketed as a RAM-monitor read.
int32_t SymIsRamMonRun();
