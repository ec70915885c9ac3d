// Clock changes of the second-core target: the CPU clock of a clock-control
// value, the monitor's debug-line settings that suit it, the small target
// routines that change the clock and the line together, and the
// clock-switch suppression while the program is stopped.
#pragma once
#include <cstdint>

namespace ocdr {
struct LineSetting {
    uint16_t reload = 0;   // the monitor's line reload value
    uint8_t prescaler = 0; // the adapter's
    uint8_t divisor = 0;
    uint32_t rate = 0; // the monitor's line rate
};
// The monitor-rate setting for CPU clock f; false when none exists.
bool clk_linesetting(uint32_t f, LineSetting* s);
// The fixed-ratio setting: factor p, reload 2p - 1, rate f / 4p.
void clk_fixedsetting(uint32_t f, bool serialAdapter, LineSetting* s);
uint32_t clk_cpu(uint8_t ckc);
// Each 1 on success, 0 on failure (callers make 0 into 416).
int clk_change(int mode, uint8_t ckc);
int clk_change_f6(uint8_t value);
int clk_change_f7(uint8_t value);
int clk_reapply();
int clk_prepare_run();
int32_t clk_suppress();
int32_t clk_restore();
// Suppression (on at session open); the remembered FFFA4 and FFFA1 are
// the SFR access's.
bool clk_suppressing();
void clk_setsuppressing(bool on);
// The chip option copy (code-flash byte C1), the clock-source flag and the
// alternative oscillator frequency (1000000 Hz when unset).
void clk_setoption(uint8_t c1);
void clk_setsource(uint8_t flag, uint32_t altHz);
// Units 272 (8 bytes) and 274 (2 bytes): the monitor's stored line
// parameters checked and rewritten when they differ. 0 or an error.
int32_t clk_checkparams(int unit);
} // namespace ocdr
// The clock state back to its session-open values; installs clk_cpu and
// clk_change for flash programming and clk_suppress for the status model.
void ocdr_reset_clock();
