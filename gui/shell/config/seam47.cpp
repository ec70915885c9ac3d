/*
 * Wraps the local-memory calls with a count of live blocks and a one-shot failure:
 * seam47FailAllocAfter(2) lets two allocations through, fails the third, then disarms itself.
 */
#include "seam47.h"

#include <windows.h>

namespace {

int failAfter = -1;
int live = 0;

} // namespace

LMEMH guiLocalAlloc(uint32_t bytes) {
    if (failAfter == 0) {
        failAfter = -1;
        return 0;
    }
    if (failAfter > 0) --failAfter;
    HLOCAL mem = LocalAlloc(LHND, bytes);
    if (mem) ++live;
    return mem.v;
}

void* guiLocalLock(LMEMH h) { return h ? LocalLock(HLOCAL(h)) : nullptr; }

void guiLocalUnlock(LMEMH h) {
    if (h) LocalUnlock(HLOCAL(h));
}

int guiLocalFree(LMEMH h) {
    if (!h || LocalFree(HLOCAL(h))) return 1;
    --live;
    return 0;
}

int guiLocalCount() { return live; }

void seam47FailAllocAfter(int n) { failAfter = n; }
