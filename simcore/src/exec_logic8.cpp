// Kinds 234 to 295: 8-bit logic and comparison.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_logic8(Kind_Registry&) {}

} // namespace zjqsim
