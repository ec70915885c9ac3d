// Run control of the second core: single steps in the core simulator
// against the live target (ex_step), with the flash-service call run on the
// target.
#pragma once
#include <cstdint>

namespace ocdr {
// The call depth change of the instruction at pc: 1 a call (also the break
// instruction), -1 a return, 0 anything else; *rc the read's error or 0.
int step_classify(uint32_t pc, int32_t* rc);
// One simulated instruction from *pc; *stopped when the step ended as a
// stop (still in the flash-service area: 3109).
int32_t step_one(uint32_t* pc, bool* stopped);
// The monitor context into the target before a run and back after a stop
// (the status reading's save_context): 0 or 416.
int32_t ctx_restore();
int32_t ctx_save();
// The context restored and the resume command sent.
int32_t run_go();
int32_t run_start(bool resuming, uint8_t kind, uint32_t target);
// The bodies of ex_run and ex_stop (attempts 5).
int32_t run_exrun(uint8_t kind, uint32_t addr, uint32_t target);
int32_t stop_force(int attempts);
// Around accesses to a running target; 769 from the break means the
// program had stopped by itself (not resumed).
int32_t stop_momentary();
int32_t resume_momentary();
// A flash-service call run on the target to ret (a come-here run), waited
// for, and the temporary break taken out again.
int32_t run_servicecall(uint32_t ret);
// The break-clearing run after a break-register stop: one instruction at
// 1 with FFF89 bit 0; *pc the PC after it unless a break factor of the
// clearing mask ends it first.
int32_t run_breakclear(uint32_t* pc);
// Session open's hot-attach request (the power-mode byte of ExInitInf).
void hot_request(uint8_t mode);
// The body of ex_reset (kinds 0-2) and the last kind it was given.
int32_t reset_run(uint16_t kind);
uint16_t reset_lastkind();
// The body of ex_step.
int32_t step_run(uint8_t kind, uint16_t count, uint32_t addr, uint32_t low, uint32_t high);
} // namespace ocdr
