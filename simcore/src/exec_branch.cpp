// Kinds 437 to 471: branches and skips.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {

void install_branch(Kind_Registry&) {}

} // namespace zjqsim
