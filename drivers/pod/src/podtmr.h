// The emulator driver's timers as the run part and the exports use them.
#pragma once
#include <cstdint>

struct FrameCall;

// The operation behind the timer export codes (48-52, 80, 107), or null.
int32_t (*pod_tmr_op(uint8_t code))(const FrameCall& c);
// Run or step start: both channels asked to start, the run-to-break timer
// running; the timer usage bits some event carries (for the reprogramming).
uint32_t tmr_start_at_run();
// A stop: measuring channels stopped, the run-to-break timer too.
void tmr_stop_at_break();
// 0x100 << i for each measuring channel.
uint32_t tmr_running_bits();
// 0x30D when a usage bit of M0 belongs to a measuring channel, else 0.
int32_t tmr_busy_check(uint32_t m0);
// ex_initexec: entries, settings and the timer unit's registers reset.
void tmr_init();
// Entries and settings as at load, the board left alone.
void tmr_reset_state();
