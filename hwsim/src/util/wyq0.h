// The 32-bit WYQ0 chip behind a TAPSTICK2 or an LT/PX-1 (core=w): a
// scripted personality, not a core. 8 KB of flash reached through the
// chip's programming interface (firmware 1); the 32-bit adapter commands
// and the debug monitor held in that flash (firmware 5).
#pragma once
#include "../link/board.h"

namespace hwsim {

std::unique_ptr<Board> makeWyq0Taps(const BoardSpec& spec);
std::unique_ptr<Board> makeWyq0Ltpx(const BoardSpec& spec);

} // namespace hwsim
