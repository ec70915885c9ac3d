// Not yet built: no SoC unit table, no register emulation is active.
#include "cfg_target.h"

uint32_t cfgInitFlselfEmu() {
    return 0;
}
uint32_t cfgLoadSocUnits() {
    return 0;
}
void cfgBpcEvent(uint16_t) {}
void cfgDflctlEvent(uint16_t) {}
