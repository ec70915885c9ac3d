/*
 * Moves bytes and words on the emulated stack, maps register ids to bank addresses and paces the
 * run thread. The stack functions go through the emulator's access object, and the stack pointer
 * wraps at 16 bits. runSlices works under a lock its caller already holds and itself releases it
 * only while waiting.
 */
#include "core0ops.h"

#include <zjq0emu.h>

#include <algorithm>
#include <chrono>

namespace hwsim {

void stackPushByte(zjq0emu::Access& a, uint8_t v) {
    uint16_t sp;
    a.stackPointer(sp);
    sp = uint16_t(sp - 1);
    a.moveStack(sp);
    a.writeByte(sp, v, zjq0emu::kSpaceData);
}

void stackPushWord(zjq0emu::Access& a, uint16_t v) {
    uint16_t sp;
    a.stackPointer(sp);
    sp = uint16_t(sp - 2);
    a.moveStack(sp);
    a.writeWord(sp, v, zjq0emu::kSpaceData);
}

uint8_t stackPopByte(zjq0emu::Access& a) {
    uint16_t sp;
    uint8_t v;
    a.stackPointer(sp);
    a.readByte(sp, v, zjq0emu::kSpaceData);
    a.moveStack(uint16_t(sp + 1));
    return v;
}

uint16_t stackPopWord(zjq0emu::Access& a) {
    uint16_t sp, v;
    a.stackPointer(sp);
    a.readWord(sp, v, zjq0emu::kSpaceData);
    a.moveStack(uint16_t(sp + 2));
    return v;
}

uint16_t bankRegisterAddr(uint16_t id, uint8_t psw) {
    unsigned bank = id >> 11;
    // Bank 31 takes its bit 0 from PSW bit 3 and its bit 1 from PSW bit 5. With id 0xF902 and psw
    // 0x28 the bank is 3, r is 0x102, the offset 4 and the address 0xFEE4.
    if (bank == 31) bank = ((psw >> 3) & 1) | ((psw >> 4) & 2);
    const unsigned r = id & 0x7FF;
    const unsigned offset = r < 8 ? r : 2 * ((r - 256) & 3);
    return uint16_t(0xFEF8 - 8 * (bank & 3) + offset);
}

void runSlices(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, const bool& quit,
               const unsigned& slice, const std::function<bool()>& running,
               const std::function<bool()>& step) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    while (!quit) {
        if (!running()) {
            cv.wait(lk);
            next = Clock::now();
            continue;
        }
        for (unsigned i = 0; i < slice && step(); ++i) {
        }
        // A slice that overran restarts the pace from now, so no backlog of slices builds up.
        next = std::max(next + std::chrono::milliseconds(1), Clock::now());
        cv.wait_until(lk, next, [&] { return quit || !running(); });
    }
}

} // namespace hwsim
