// The second core's debugging session: the communication modes, the
// connection to the chip (reset, clock measurement, the monitor check and
// the attach) and the reconnection after a reset or a power-on.
#pragma once
#include <cstdint>

struct ExInitInf;

namespace ocdr {
// Supported modes from the device file's item 4 (1, 2 or 3).
void sess_setcommodes(uint32_t request);
uint32_t sess_commodes();
// The mode check: 0 with the mode to use, or 1024.
int32_t sess_checkmode(uint16_t mode, uint16_t* use);
void sess_setcommode(uint16_t mode);
uint16_t sess_commode();
// The clock in Hz from a 1D count (0: the device's clock value).
uint32_t sess_clockof(uint16_t count);
// Kind 1 first connection (the ID has just been sent), 0 reconnection.
// status: 0 connected, 1 monitor needed, 2 refused, 3 programming only,
// 4 no answer yet.
int32_t sess_connect(int optFlag, int kind, uint8_t* status);
// A reconnection that keeps the user's RAM in the monitor's areas.
int32_t sess_resetmon(uint8_t* status);
// Attach again to a target powered up during a run and let it run on.
int32_t sess_reattach();
// The option-byte flag (1 when the debug option byte's bit 2 is clear).
int sess_optflag();
// The post-attach set-up; the clock change only when CLOCK says so.
int32_t sess_postattach(bool clock);
// The session's opening steps and its end (ex_initexec, ex_exit bodies).
int32_t sess_initexec(uint16_t mode, const ExInitInf* inf);
int32_t sess_exit(uint16_t mode);

// ---- On-chip units, real-time RAM monitor, run timer ----
const uint8_t* unit_idcode(); // the ten ID bytes last written
void unit_setidcode(const uint8_t* id);
void unit_setcounter(bool available);
// A run (or a step) starts: the back-off and the snapshot cleared (a step
// sets the snapshot to 0).
void unit_runstarted(bool step);
void unit_stopcounter(uint32_t count); // the counter read at the break
// Real-time access of one or two bytes: 0, or 3129 (status 1, and for 5 s
// after a failure at once).
int32_t rt_read(uint32_t addr, uint8_t* status, uint8_t* buf, uint8_t width);
int32_t rt_write(uint32_t addr, uint8_t* status, const uint8_t* data, uint8_t width);
// The monitor break mode through the debug option byte C3.
int32_t set_breakmode(int on);
// Unit 274's communication-clock settings: the source (0 or 1), the
// divider and the frequency in kHz.
void unit_commclock(uint32_t* source, uint32_t* divider, uint32_t* khz);
// The real-time RAM monitor's windows removed (inside the command gate).
int32_t rrm_end();
} // namespace ocdr

// The session's state back to its values at load (tests).
void ocdr_reset_session();
// Every unit, window and flag to its session-open values.
void ocdr_reset_units();
