// Exports of the core simulator plug-in ocddrvr.utl, bound by name.
#pragma once
#include <stdint.h>
#include "bcu_callbacks.h"

namespace zjqsim {
// Only declared, so users of these exports handle it as an opaque pointer.
struct Device;
}

extern "C" {
typedef zjqsim::Device* (*Make_Device_Fn)(void);
// Same order as the members of BcuCallbacks; many arguments share a type, so the compiler accepts
// swapped ones.
typedef int (*Connect_Bcu_Fn)(Bcu_Write write8, Bcu_Write write16, Bcu_Write write32,
                              Bcu_Read read8, Bcu_Read read16, Bcu_Read read32, Bcu_Read fetch8,
                              Bcu_Read fetch16, Bcu_Read fetch32);
typedef int (*Set_Mapping_Fn)(unsigned kind, unsigned first, unsigned last);
typedef int (*Do_One_Step_Fn)(uint32_t* pc, uint8_t* psw);
}
