// The start-up-routine test: the kernel's start-up range of a program,
// cached for program 0 and for the last other program.
#include "runstart.h"

#include <mvxcore.h>
#include <windows.h>

#include <cstring>

namespace {

#pragma pack(push, 1)
// Tells whether an address lies in a program's start-up code without asking the kernel each time.
// runIsStartupAddr finds the program, fills the matching slot of a movable memory block on a miss,
// copies it out while the block is locked and compares the range. Failed lookups are cached too,
// until runClearStepCache zeroes the slots.
struct Slot {
    uint8_t valid;
    int32_t rc;
    int32_t program;
    uint32_t start;
    uint32_t end;
};
#pragma pack(pop)

HGLOBAL g_cache;

} // namespace

int runIsStartupAddr(uint32_t pc) {
    if (pc < 3) return 1;
    uint32_t program = 0;
    if (FioGetAddr2Prog(pc, &program) != 0) program = 0;
    // GHND zeroes the block, so both slots start out invalid.
    if (!g_cache) g_cache = GlobalAlloc(GHND, 2 * sizeof(Slot));
    auto* slots = static_cast<Slot*>(GlobalLock(g_cache));
    Slot found{};
    if (slots) {
        Slot& s = slots[program == 0 ? 0 : 1];
        if (!s.valid || s.program != int32_t(program)) {
            s.valid = 1;
            s.program = int32_t(program);
            s.start = s.end = 0;
            s.rc = int32_t(SymGetStartup(program, &s.start, &s.end));
        }
        found = s;
        GlobalUnlock(g_cache);
    } else {
        // Without the block the kernel is asked directly and nothing is kept.
        found.rc = int32_t(SymGetStartup(program, &found.start, &found.end));
    }
    return found.rc == 0 && pc >= found.start && pc < found.end ? 1 : 0;
}

void runClearStepCache() {
    if (auto* p = g_cache ? GlobalLock(g_cache) : nullptr) {
        std::memset(p, 0, 2 * sizeof(Slot));
        GlobalUnlock(g_cache);
    }
}

void runFreeStepCache() {
    if (g_cache) GlobalFree(g_cache);
    g_cache = HGLOBAL();
}
