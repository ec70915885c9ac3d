// The GUI's wrappers of movable global and local memory.
#pragma once
#include <windows.h>

#include <cstdint>

HGLOBAL hmemAlloc(uint32_t flags, uint32_t bytes);
// A null handle gives the value 1 and reallocates nothing.
HGLOBAL hmemReAlloc(HGLOBAL mem, uint32_t flags, uint32_t bytes);
// 0 when the block was freed, 1 when that failed or the handle was null.
int hmemFree(HGLOBAL mem);
// Null for a null handle.
void* hmemLock(HGLOBAL mem);
// 1 for a null handle.
BOOL hmemUnlock(HGLOBAL mem);
// A held block unlocked as often as it is locked, freed, and the variable
// cleared.
void hmemRelease(HGLOBAL* mem);
void lmemRelease(HLOCAL* mem);
