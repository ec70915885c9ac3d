// The GUI's wrappers of movable global and local memory.
#include "hmem.h"

HGLOBAL hmemAlloc(uint32_t flags, uint32_t bytes) {
    return GlobalAlloc(flags, bytes);
}

// The last two arguments swap places on the way to GlobalReAlloc, which wants the size before the
// flags.
HGLOBAL hmemReAlloc(HGLOBAL mem, uint32_t flags, uint32_t bytes) {
    if (!mem) return HGLOBAL(1);
    return GlobalReAlloc(mem, bytes, flags);
}

int hmemFree(HGLOBAL mem) {
    if (!mem) return 1;
    // GlobalFree gives null on success and the handle back on failure, hence the inverted result.
    return GlobalFree(mem) ? 1 : 0;
}

void* hmemLock(HGLOBAL mem) {
    return mem ? GlobalLock(mem) : nullptr;
}

BOOL hmemUnlock(HGLOBAL mem) {
    return mem ? GlobalUnlock(mem) : TRUE;
}

void hmemRelease(HGLOBAL* mem) {
    if (!mem || !*mem) return;
    // The lock count sits in the low bits of the flags and sets how many unlocks are made.
    const UINT flags = GlobalFlags(*mem);
    if (!(flags & GMEM_INVALID_HANDLE))
        for (UINT n = flags & GMEM_LOCKCOUNT; n > 0; --n)
            GlobalUnlock(*mem);
    GlobalFree(*mem);
    *mem = HGLOBAL();
}

void lmemRelease(HLOCAL* mem) {
    if (!mem || !*mem) return;
    const UINT flags = LocalFlags(*mem);
    if (!(flags & LMEM_INVALID_HANDLE))
        for (UINT n = flags & LMEM_LOCKCOUNT; n > 0; --n)
            LocalUnlock(*mem);
    LocalFree(*mem);
    *mem = HLOCAL();
}
