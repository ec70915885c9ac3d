// Kinds 336 to 374: increment, decrement, shifts and rotates.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_incdec(Kind_Registry&) {}

} // namespace zjqsim
