// The second core's debugging session: the communication modes, the
// connection to the chip (reset, clock measurement, the monitor check and
// the attach) and the reconnection after a reset or a power-on.
#pragma once
#include <cstdint>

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
} // namespace ocdr

// What later parts of the driver do for the connection; tests may replace
// them. Results are 0 or an error code.
struct OcdrSessionSeams {
    OcdrSessionSeams();
    int32_t (*identify)();        // the chip through the programming mode
    int32_t (*probe)(int* state); // 0 blank, 1 mode 1, 2 mode 2, 3 none; or 416
    int32_t (*install)();         // the monitor through the programming mode
    int32_t (*progstatus)();      // the programming-mode status (status 3)
    int32_t (*attach)();          // attach to the monitor
};
OcdrSessionSeams& ocdr_session_seams();
// The session's state back to its values at load (tests).
void ocdr_reset_session();
