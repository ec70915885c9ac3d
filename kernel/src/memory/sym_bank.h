// Memory banks: what the scope search and the stack walk call.
#pragma once
#include <cstdint>

// The current program counter as a banked linear address; errors are ORed
// with the user-interrupt flag.
uint32_t SymGetBankedPc(uint32_t* pc);
