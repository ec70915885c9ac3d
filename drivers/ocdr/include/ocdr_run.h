// Run control of the second core: the monitor context around a run, the
// resume, the forced and momentary stops and the reset. 0 or an error.
#pragma once
#include <cstdint>

namespace ocdr {
int32_t ctx_restore();
int32_t ctx_save();
int32_t run_go();
int32_t run_start(bool resuming, uint8_t kind, uint32_t target);
int32_t run_resume();
int32_t stop_force(int attempts);
int32_t stop_momentary();
int32_t resume_momentary();
int32_t run_reset(uint16_t kind);
// One simulated instruction; 3109 when it ends in the flash-service area.
int32_t step_one(uint32_t* pc);
} // namespace ocdr
// The run state to its session-open values; installs the context save for
// the status model and the momentary stop for target access.
void ocdr_reset_run();
