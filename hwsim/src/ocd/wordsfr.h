// The monitor's word-SFR routines: GETREG and SETREG with a selector of 1
// or more run the routine that the monitor's tables name, on the chip.
#pragma once
#include "../chip0/chip0.h"

#include <cstdint>

namespace hwsim {

// Runs routine SEL of the read table (u16 at 148) or, for SET, of the write
// table (u16 at 146): code at table + 3 SEL, in the monitor's bank, until
// its RET. AX in and out. False when the code does not end in a RET within
// a few instructions or is no instruction.
bool word_routine(Chip0& chip, bool set, uint8_t sel, uint16_t& ax);

} // namespace hwsim
