// The fake driver's small execution model: one program counter (register
// 512, the status record's pc), the stack pointer (register 513) and a few
// first-core instructions in the fake's memory. Runs synchronously.
#pragma once
#include <cstdint>

// Back to no event address, no held stops, no forced failures.
void fakeExecReset();
// The answer forced on this ex_step or ex_run (the n-th one of the switch),
// or 0 to go on.
int32_t fakeExecForced();
// ex_step of kind 0 (count instructions), 2 and 12 (while the pc stays
// within first..last, at most count): the break cause of the stop, 0 for a
// plain stop, 0x08 at the event address.
uint32_t fakeExecStep(uint8_t* mem, uint32_t* regs, uint32_t kind, uint32_t count, uint32_t first,
                      uint32_t last);
// ex_run: for kind 8 runs (bounded) until the break address; true when the
// target stopped, with the cause (0x0C there, 0x08 at the event address).
bool fakeExecRun(uint8_t* mem, uint32_t* regs, uint32_t kind, uint32_t second, uint32_t* cause);
// True when this stop notification is held back (uses up one hold).
bool fakeExecHoldStop();
