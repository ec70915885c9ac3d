// Kinds 424 to 436: calls, returns and stack.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_stack(Kind_Registry&) {}

} // namespace zjqsim
