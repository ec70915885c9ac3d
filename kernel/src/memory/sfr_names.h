// User-defined SFR names and the numbered SFR lists: what the session and
// the SFR lookups call.
#pragma once
#include "mvxcore.h"

// A user-defined name: its record in the SFR table's layout (bit-table
// length 0), its road (1 driver SFR functions, 2 memory requests) and its
// full address.
struct SfrUserName {
    DevSecSN rec;
    uint8_t road;
    uint32_t addr;
};

// Empties the list (DbgInit) and frees it (DbgExit).
void sfrUdefInit();
void sfrUdefFree();
// The user-defined name of that name (exact comparison), or null.
const SfrUserName* sfrUdefFind(const char* name);
// The user-defined name at an address that fits a size code as SfrGetSym
// asks it (31: any bit SFR; a bit SFR also by its bit number), or null.
const SfrUserName* sfrUdefAt(uint32_t addr, uint8_t bit, uint16_t size);
