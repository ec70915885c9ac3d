// The instruction families: each installs the classes of its kinds.
#pragma once
#include "core.h"

namespace zjqsim {

void install_transfer8(Kind_Registry& r);  // kinds 0-116
void install_transfer16(Kind_Registry& r); // kinds 117-173
void install_arith8(Kind_Registry& r);     // kinds 174-233
void install_logic8(Kind_Registry& r);     // kinds 234-295
void install_arith16(Kind_Registry& r);    // kinds 296-335
void install_incdec(Kind_Registry& r);     // kinds 336-374
void install_bits(Kind_Registry& r);       // kinds 375-423
void install_stack(Kind_Registry& r);      // kinds 424-436
void install_branch(Kind_Registry& r);     // kinds 437-471
void install_control(Kind_Registry& r);    // kinds 472-478

} // namespace zjqsim
