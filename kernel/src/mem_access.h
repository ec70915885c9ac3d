// Target memory access: what the run control calls.
#pragma once
#include <cstdint>

// Reads count bytes at addr while the target is stopped.
uint32_t memGetValue(uint32_t addr, uint32_t count, uint8_t* out);
// The mirrored form of an address in the upper mirror of the address space.
uint32_t memMirrorAdr(uint32_t addr);
