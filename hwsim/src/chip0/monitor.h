// The debug monitor's entry and exit as the chip sees them.
#pragma once
#include "chip0.h"

#include <cstddef>
#include <cstdint>

namespace hwsim {

// Enters the monitor (on a reset or a stop): PSW, PCh, PCl, A and X go below
// SP as an interrupt followed by PUSH AX puts them, register 0 becomes the
// frame's base, and H, L, B and the byte at 0xFEDF go into the context.
void monitor_enter(Chip0& chip);
// RESUME: pops the frame at register 0, sets SP to register 0 + 5 and takes
// H, L, B and 0xFEDF from the four OPERANDS.
void monitor_resume(Chip0& chip, const uint8_t* operands, size_t n);

} // namespace hwsim
