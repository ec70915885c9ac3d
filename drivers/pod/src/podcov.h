// The emulator driver's coverage as the run part and the exports use it.
#pragma once
#include <cstdint>

struct FrameCall;

// The operation behind the coverage export codes (42-44, 46, 47), or null.
int32_t (*pod_cov_op(uint8_t code))(const FrameCall& c);
// The coverage switch (on after ex_initexec).
bool cov_switch_on();
// The coverage-running flag: 0x40000 while coverage records.
void cov_set_running(bool on);
uint32_t cov_running();
void cov_clear_running();
// The RAM-written marks of [FIRST, LAST] cleared (target reset).
void cov_unmark_ram(uint32_t first, uint32_t last);
// ex_initexec: switch on, host copy and cells cleared, 0xFEE0-0xFEFF marked.
void cov_init();
// The switch, running word and host marks as at load, the board left alone.
void cov_reset_state();
