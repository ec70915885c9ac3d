// The nine bus callbacks through which the core simulator reaches the target.
#pragma once
#include <stdint.h>

// Writes return 0 or the bus owner's error code; reads and fetches return the
// value in the low bits of the result.
typedef uint32_t (*Bcu_Write)(uint32_t address, uint32_t value);
typedef uint32_t (*Bcu_Read)(uint32_t address);

// In the order in which connect_bcu takes them.
struct BcuCallbacks {
    Bcu_Write write8;
    Bcu_Write write16;
    Bcu_Write write32;
    Bcu_Read read8;
    Bcu_Read read16;
    Bcu_Read read32;
    Bcu_Read fetch8;
    Bcu_Read fetch16;
    Bcu_Read fetch32;
};
