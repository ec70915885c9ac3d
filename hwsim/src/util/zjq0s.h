// The ZJQ0S chip behind a TAPSTICK2 or an LT/PX-1 (core=s): a scripted
// personality, not a core. Flash blocks 0-2 of 256 bytes reached through
// the programming channel (firmware 1), the ZJQ0S adapter commands and the
// debug unit's state (firmware 3).
#pragma once
#include "../link/board.h"

namespace hwsim {

std::unique_ptr<Board> makeZjq0sTaps(const BoardSpec& spec);
std::unique_ptr<Board> makeZjq0sLtpx(const BoardSpec& spec);

} // namespace hwsim
