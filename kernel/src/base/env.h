// The driver's environment settings (ExEnv), read and written through ex_setenv.
#pragma once
#include <cstdint>

struct ExEnv;

// One ex_setenv call: func 1 (EX_REF) fills the record with the driver's
// current values, func 0 (EX_SET) applies it. The driver's answer.
uint16_t BrkSetEnv(uint16_t func, ExEnv* env);
