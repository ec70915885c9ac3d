// The loaded programs.
#include "programs.h"

#include <mvxcore.h>

namespace {
// Walks the kernel's program numbers upward and stops at the first one without a name, so a gap
// hides later programs. Counting is the same walk with a callback that always returns 1.
constexpr uint32_t kMaxPrograms = 20;
} // namespace

int utlForEachLoadModule(utlLoadModuleProc proc, void* data) {
    int last = 1;
    char name[2048];
    for (uint32_t n = 1; n <= kMaxPrograms; ++n) {
        name[0] = 0;
        if (FioPno2Pname(n, name) != 0 || !name[0]) break;
        last = proc(n, name, data);
        if (last == 0) break;
    }
    return last;
}

int utlCountLoadModules() {
    int count = 0;
    utlForEachLoadModule(
        [](uint32_t, const char*, void* c) {
            ++*static_cast<int*>(c);
            return 1;
        },
        &count);
    return count;
}
