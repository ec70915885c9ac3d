// What the chip's CPU and the pod's emulation CPU both do for the first
// core beside the shared emulator: the stack moves of RETI, RETB, BRK and
// CALLT, the register banks' addresses, and the run thread's loop.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zjq0emu {
class Access;
}

namespace hwsim {

// A byte or a word pushed below the stack pointer, or popped from it,
// through the emulator's access A.
void stackPushByte(zjq0emu::Access& a, uint8_t v);
void stackPushWord(zjq0emu::Access& a, uint16_t v);
uint8_t stackPopByte(zjq0emu::Access& a);
uint16_t stackPopWord(zjq0emu::Access& a);

// The address of the emulator's register ID: bank n's X ... H lie at
// 0xFEF8 - 8n ... 0xFEFF - 8n; bank 31 stands for the one PSW selects.
uint16_t bankRegisterAddr(uint16_t id, uint8_t psw);

// The run thread's body, with LK held: while RUNNING(), slices of at most
// SLICE calls of STEP (a slice ends where STEP returns false), one slice a
// millisecond with LK free between; otherwise it waits on CV. Ends once
// QUIT is set.
void runSlices(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, const bool& quit,
               const unsigned& slice, const std::function<bool()>& running,
               const std::function<bool()>& step);

} // namespace hwsim
