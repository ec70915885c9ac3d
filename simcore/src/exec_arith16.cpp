// Kinds 296 to 335: compare with zero, compare X with memory, 16-bit arithmetic, MULU.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_arith16(Kind_Registry&) {}

} // namespace zjqsim
