// The software breaks, SFR access and environment settings of the
// emulator driver, as the run part and the exports use them.
#pragma once
#include <cstdint>

struct FrameCall;

// The operation behind export codes 6 (ex_setenv), 20, 21 (SFRs) and 58
// (ex_swbrkcond), or null.
int32_t (*pod_brk_op(uint8_t code))(const FrameCall& c);

// The break byte written into every placed software break's address; each
// entry that fails gets status 2. Skipped while a break-in keeps them in.
void pod_swbrk_insert();
// The saved bytes written back, last entry first; skipped while a
// break-in keeps them in or when they are not in memory.
void pod_swbrk_remove();
// Whether an entry holds exactly ADDR.
bool pod_swbrk_at(uint32_t addr);
// Whether the breaks are in memory now.
bool pod_swbrk_in_memory();
// The saved bytes of the placed breaks in [A, A + N) put over OUT while
// the breaks are in memory, so that reads show the program's own bytes.
void pod_swbrk_hide(uint32_t a, uint32_t n, uint8_t* out);
// A write of D over [A, A + N) while the breaks are in memory: the placed
// breaks there take the written bytes as their saved ones and get the break
// byte again, so that the stop puts the written bytes back.
void pod_swbrk_cover(uint32_t a, uint32_t n, const uint8_t* d);
// The break-in of an SFR or software-break operation around its work:
// the breaks stay in memory while it stops and restarts the program.
int32_t pod_swbrk_breakin_stop();
int32_t pod_swbrk_breakin_restart(int32_t rc);
// The table emptied (driver load).
void pod_swbrk_reset();
// The environment's stored values and registers at session reset.
void pod_env_reset();
// The stored values as at load, the board left alone.
void pod_env_reset_state();
// The trace size that the environment last set (131072 at start).
uint32_t pod_env_trace_size();
// Bits ORed into the stored guard word (the stack window sets 9 and 10).
void pod_env_guard_bits(uint16_t bits);
// ex_socunitinfo2's operation, and its settings at session reset.
int32_t (*pod_unit_op())(const FrameCall& c);
void pod_units_reset();
// The settings as at load, the board left alone.
void pod_units_reset_state();
// The stored self-programming control byte written again (target reset).
void pod_units_after_reset();
