// The root block: one movable global block per process with three typed
// slots (1 window registry, 2 spare, 3 input histories) and 32 numbered
// slots for other modules' global blocks.
#pragma once
#include <windows.h>

#include <cstdint>

enum { ROOT_SLOTS = 32, ROOT_TYPE_WREG = 1, ROOT_TYPE_SPARE = 2, ROOT_TYPE_HIST = 3 };

// Makes the root block (its handle noted in a temporary file "GUI....TMP")
// and the window registry; 0, or -1 when the block cannot be made.
int rootInit();
// Frees the slots' blocks, the registry and the histories, checks and
// deletes the temporary file, releases the root block.
void rootExit();
// Slot N's block; null for N outside 0-31.
HGLOBAL rootGetSlot(int32_t n);
// Puts a block into slot N (a new zeroed one of SIZE bytes when SIZE is
// nonzero): 0; 1 when the old block could not be freed (the slot keeps it);
// -1 for N outside 0-31 or a failed allocation.
int rootSetSlot(int32_t n, uint32_t size, HGLOBAL mem);
HGLOBAL rootGetTyped(int type);
int rootSetTyped(int type, HGLOBAL mem);
// The blocks of the 32 numbered slots freed (the views' blocks).
void rootFreeSlots();
// The root block's handle (null before rootInit).
HGLOBAL rootHandle();
