// The bank and RAM-monitor queries that memory and register access use.
// The bank family defines them; mem_bank.cpp holds weak stand-ins that its
// definitions replace, so that the kernel links without it.
#pragma once
#include <cstdint>

#include "mvxcore.h"

// 0 when addr is a banked address of the target, else -1.
MVX_API int32_t SymIsInBkArea(uint32_t addr);
MVX_API ErrCode SymGetBkNo(uint16_t* bank);
MVX_API ErrCode SymGetBkNoFromIE(uint16_t* bank);
MVX_API ErrCode SymSetBkNo(int16_t bank);
// 1 while a register or memory read is bracketed as a RAM-monitor read.
int32_t SymIsRamMonRun();
