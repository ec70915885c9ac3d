// Condition tables: what the session calls.
#pragma once
#include <cstdint>

// The remembered break mode of BrkModeSW.
void brkSetRememberedMode(uint16_t mode);
uint32_t brkTblReset();
void brkSetExtMode(uint16_t mode);
void brkResetEvnMax();
void brkGetEvnMax();
// Switches software breaks: 0 or a driver code.
uint32_t brkSwBrkSW(uint16_t mode);
