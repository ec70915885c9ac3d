// Software breaks of the second core: ex_swbrkcond's set, list and delete
// over the tables of ocdr.h, and the arm and disarm around runs.
#pragma once
#include <exdrv.h>

#include <cstdint>

namespace ocdr {
// The body of ex_swbrkcond.
int32_t swb_cond(uint16_t kind, uint16_t* n, ExSwBrkItem* items);
// Writes every break into the target (on) or takes them all out: 0 or the
// first flash error; failed entries get status 2.
int32_t swb_arm(bool on);
bool swb_armed();
// The temporary break of a come-here run: its pattern in the target and
// the replaced code queued for the next arm or disarm; 0, 3127/3144 (flash
// cannot be programmed: the caller uses the execution-break register),
// 3232, 512 or a flash error.
int32_t swb_settemp(uint32_t addr);
// Bit 0: a set entry at addr.
int swb_at(uint32_t addr);
// Session open: counts and the armed flag cleared.
void swb_init();
// The set table's capacity (2000; 100 where memory is short).
void swb_setcapacity(uint16_t n);
uint16_t swb_capacity();
} // namespace ocdr
