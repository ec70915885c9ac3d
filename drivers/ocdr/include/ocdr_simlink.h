// The link to the core simulator ocddrvr.utl: single instructions of the
// second core run in software against the live target through nine bus
// callbacks routed to the driver's registers, SFRs and memory.
#pragma once
#include <exdrv.h>

#include <cstdint>

namespace ocdr {
// Loads and binds the simulator once, then sends the area map: 0 or 3232.
int32_t simlink_open();
bool simlink_loaded();
// One instruction at *pc; the new PC is written to the target and left in
// *pc. 0, 3232 (not loaded) or the first bus error (PC not written).
int32_t simlink_step(uint32_t* pc);
// The SFR accesses behind ex_sfrread/ex_sfrwrite by address, without the
// command gate (the callbacks already run inside an export).
int32_t sfr_access(uint16_t mode, uint16_t n, ExSfrItem* items, bool write);
} // namespace ocdr

// The simulator released and forgotten, as at load (tests that run as one
// process; the driver itself keeps it until the process ends).
void ocdr_reset_simlink();
