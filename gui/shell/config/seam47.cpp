#include "seam47.h"

#include <mvxmfc.h>

#include <vector>

namespace {

std::vector<HGLOBAL>& table() {
    static std::vector<HGLOBAL> t;
    return t;
}
int failAfter = -1;

HGLOBAL blockOf(LMEMH h) {
    auto& t = table();
    return h && h <= t.size() ? t[h - 1] : nullptr;
}

} // namespace

LMEMH guiLocalAlloc(uint32_t bytes) {
    if (failAfter == 0) {
        failAfter = -1;
        return 0;
    }
    if (failAfter > 0) --failAfter;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!mem) return 0;
    auto& t = table();
    for (size_t i = 0; i < t.size(); ++i)
        if (!t[i]) {
            t[i] = mem;
            return LMEMH(i + 1);
        }
    t.push_back(mem);
    return LMEMH(t.size());
}

void* guiLocalLock(LMEMH h) {
    HGLOBAL mem = blockOf(h);
    return mem ? GlobalLock(mem) : nullptr;
}

void guiLocalUnlock(LMEMH h) {
    if (HGLOBAL mem = blockOf(h)) GlobalUnlock(mem);
}

int guiLocalFree(LMEMH h) {
    HGLOBAL mem = blockOf(h);
    if (!mem) return 1;
    GlobalFree(mem);
    table()[h - 1] = nullptr;
    return 0;
}

int guiLocalCount() {
    int n = 0;
    for (HGLOBAL m : table())
        n += m != nullptr;
    return n;
}

void seam47FailAllocAfter(int n) { failAfter = n; }
