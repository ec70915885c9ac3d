// The TAPSTICK+ of the ZJQ0S family (tapstick:core=s).
#pragma once
#include "../link/board.h"

namespace hwsim {

// With a chip: the adapter and monitor of the first core's TAPSTICK, plus
// adapter command 0F (the target's power-on detection); without one the
// utilities' board.
std::unique_ptr<Board> makeTapsPlusAny(const BoardSpec& spec);

} // namespace hwsim
