// The debug monitor's entry and exit on the first-core chip.
#pragma once
#include "chip0.h"

#include <cstddef>
#include <cstdint>

namespace hwsim {

// Entering the monitor (reset, BREAK, any stop): PSW, PC high, PC low, A and
// X go below SP as an interrupt and PUSH AX would put them, register 0 (and
// SP) becomes that frame's base, and H, L, B and the byte of 0xFEDF go into
// the context.
void monitor_enter(Chip0& chip);
// RESUME: the frame at register 0 is popped (X, A, PC, PSW), SP becomes
// register 0 + 5, and the operands (H, L, B, 0xFEDF) are restored.
void monitor_resume(Chip0& chip, const uint8_t* operands, size_t n);

} // namespace hwsim
