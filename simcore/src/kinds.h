// The instruction families: each installs the classes of its kinds.
#pragma once
#include "core.h"

namespace zjqsim {

void installTransfer8(Kind_Registry& r);  // kinds 0-116
void installTransfer16(Kind_Registry& r); // kinds 117-173
void installArith8(Kind_Registry& r);     // kinds 174-233
void installLogic8(Kind_Registry& r);     // kinds 234-295
void installArith16(Kind_Registry& r);    // kinds 296-335
void installIncdec(Kind_Registry& r);     // kinds 336-374
void installBits(Kind_Registry& r);       // kinds 375-423
void installStack(Kind_Registry& r);      // kinds 424-436
void installBranch(Kind_Registry& r);     // kinds 437-471
void installControl(Kind_Registry& r);    // kinds 472-478

} // namespace zjqsim
