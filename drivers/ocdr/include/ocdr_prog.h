// The chip's own flash-programming firmware reached through the adapter's
// programming mode: the signature, erases, the monitor's installation and
// the probes of the flash contents. Each answers 1 for success, 0 else.
#pragma once
#include <cstdint>

namespace ocdr {
int prog_enter();
void prog_leave();
void prog_restore();
int prog_erasechip();
int prog_eraseblocks();
int prog_erase();
int prog_writemonitor();
// *status: 0x10 blank at 0, else the second status of the compare (0x06
// the four bytes stand at 0-3); left as it was for other answers.
int prog_probe(const uint8_t four[4], uint8_t* status);
int prog_fwversion(uint16_t* version);
// Each inside the programming frame (modes 0/1, enter, leave, 0/4, restore).
int prog_framed_erase();
int prog_framed_writemonitor();
int prog_framed_probe(const uint8_t four[4], uint8_t* status);
int prog_framed_enter(); // only the signature (the programming-mode status)
// 100 or 330 from the signature; 100 while hot attach is set.
uint16_t chip_type();
void chip_settype(uint16_t type);
const char* prog_devname();
uint16_t prog_chipversion(); // 0 until read
} // namespace ocdr
// The signature and the programming version forgotten (session open, tests).
void ocdr_reset_prog();
