// Local-memory blocks of the GUI lists: the platform's movable local memory
// behind its 32-bit handle values, with a count of live blocks and a
// failure switch for tests.
#pragma once
#include <cstdint>

typedef uint32_t LMEMH;

// A zeroed block of BYTES; 0 when it cannot be made.
LMEMH guiLocalAlloc(uint32_t bytes);
// The block's bytes (null for an unknown handle); counted.
void* guiLocalLock(LMEMH h);
void guiLocalUnlock(LMEMH h);
// 0 when freed, 1 for an unknown handle.
int guiLocalFree(LMEMH h);
// Blocks alive now.
int guiLocalCount();
// Tests: the allocation after N more succeeds fails (-1 switches off).
void lmemFailAllocAfter(int n);
