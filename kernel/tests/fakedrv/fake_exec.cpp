// The fake driver's execution model and its test switches.
#include "fake_exec.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kPc = 512, kSp = 513;
constexpr uint32_t kMemMask = 0xFFFFF;
// A go runs at most this many instructions before it stays running.
constexpr uint32_t kRunBound = 0x40000;

uint32_t g_event = 0xFFFFFFFFu;
int g_holds = 0;
int g_failAt = 0; // the n-th next step or run fails; 0 none
int32_t g_failCode = 0;

uint16_t word(const uint8_t* mem, uint32_t a) {
    return uint16_t(mem[a & kMemMask] | mem[(a + 1) & kMemMask] << 8);
}

// Executes the instruction at the pc: NOP 00, CALL !addr16 9A, BR !addr16
// 9B, RET AF; any other byte is a one-byte instruction.
void execute(uint8_t* mem, uint32_t* regs) {
    uint32_t& pc = regs[kPc];
    uint32_t& sp = regs[kSp];
    switch (mem[pc & kMemMask]) {
    case 0x9A: {
        const uint32_t ret = (pc + 3) & 0xFFFF;
        sp = (sp - 2) & 0xFFFF;
        mem[sp] = uint8_t(ret);
        mem[(sp + 1) & 0xFFFF] = uint8_t(ret >> 8);
        pc = word(mem, pc + 1);
        break;
    }
    case 0x9B:
        pc = word(mem, pc + 1);
        break;
    case 0xAF:
        pc = word(mem, sp);
        sp = (sp + 2) & 0xFFFF;
        break;
    default:
        pc = (pc + 1) & 0xFFFF;
    }
}

} // namespace

void fakeExecReset() {
    g_event = 0xFFFFFFFFu;
    g_holds = 0;
    g_failAt = 0;
    g_failCode = 0;
}

int32_t fakeExecForced() {
    if (g_failAt == 0 || --g_failAt != 0) return 0;
    return g_failCode;
}

uint32_t fakeExecStep(uint8_t* mem, uint32_t* regs, uint32_t kind, uint32_t count, uint32_t first,
                      uint32_t last) {
    if (count == 0) count = 1;
    const bool ranged = kind == 2 || kind == 12;
    for (uint32_t i = 0; i < count; ++i) {
        execute(mem, regs);
        if (regs[kPc] == g_event) return 0x08;
        if (ranged && (regs[kPc] < first || regs[kPc] > last)) break;
    }
    return 0;
}

bool fakeExecRun(uint8_t* mem, uint32_t* regs, uint32_t kind, uint32_t second, uint32_t* cause) {
    if (kind != 8) return false;
    for (uint32_t i = 0; i < kRunBound; ++i) {
        execute(mem, regs);
        if (regs[kPc] == (second & 0xFFFF)) {
            *cause = 0x0C;
            return true;
        }
        if (regs[kPc] == g_event) {
            *cause = 0x08;
            return true;
        }
    }
    return false;
}

bool fakeExecHoldStop() {
    if (g_holds == 0) return false;
    --g_holds;
    return true;
}

// ---- Test calls ----
// The address whose reaching stops a step or run with an event break
// (0xFFFFFFFF: none).
FAKE_EXPORT void fake_exec_event(uint32_t addr) {
    g_event = addr;
}
// The next `count` stop notifications of steps and runs are not posted.
FAKE_EXPORT void fake_exec_hold(int count) {
    g_holds = count;
}
// The n-th next ex_step or ex_run (1: the next one) answers code.
FAKE_EXPORT void fake_exec_fail(int n, int32_t code) {
    g_failAt = n;
    g_failCode = code;
}
