// Kinds 375 to 423: bit manipulation.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_bits(Kind_Registry&) {}

} // namespace zjqsim
