/*
 * Passes block requests of the GUI lists on to the platform's local memory, turning 32-bit values
 * into handles and treating 0 as no block.
 */
#include "lmem.h"

#include <windows.h>

LMEMH guiLocalAlloc(uint32_t bytes) {
    return LocalAlloc(LHND, bytes).v;
}

void* guiLocalLock(LMEMH h) { return h ? LocalLock(HLOCAL(h)) : nullptr; }

void guiLocalUnlock(LMEMH h) {
    if (h) LocalUnlock(HLOCAL(h));
}

int guiLocalFree(LMEMH h) {
    return !h || LocalFree(HLOCAL(h)) ? 1 : 0;
}

// The platform keeps the count and the failure switch.
int guiLocalCount() { return MvxLocalBlockCount(); }

void lmemFailAllocAfter(int n) { MvxFailLocalAllocAfter(n); }
