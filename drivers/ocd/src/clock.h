// The target clock setting and the clock exports (ex_clock, ex_sysclk).
#pragma once
#include <drvframe.h>

#include <cstdint>

// Mode 3 the target's own clock, mode 0 a clock that the adapter supplies
// (kHz, 0 when unknown).
struct ClkSetting {
    uint8_t mode = 3;
    uint32_t khz = 0;
};
const ClkSetting& clk_setting();
void clk_set_setting(uint8_t mode, uint32_t khz);
// The setting that ex_boardinfo's clock detection without a session found,
// from its flags (bit 10 a target clock, bit 11 an adapter clock).
void clk_setting_from_board(uint32_t flags);

// ex_boardinfo's clock flags during a session, by the setting: bit 10 a
// clock of the target, bit 11 the adapter's clock.
uint32_t clk_session_flags();

int32_t clk_op_clock(const FrameCall& c);
int32_t clk_op_sysclk(const FrameCall& c);
