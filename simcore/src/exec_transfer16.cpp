// Kinds 117 to 173: 16-bit data transfer.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_transfer16(Kind_Registry&) {}

} // namespace zjqsim
