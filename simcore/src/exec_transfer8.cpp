// Kinds 0 to 116: 8-bit data transfer.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_transfer8(Kind_Registry&) {}

} // namespace zjqsim
