// Kinds 174 to 233: 8-bit addition and subtraction.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_arith8(Kind_Registry&) {}

} // namespace zjqsim
