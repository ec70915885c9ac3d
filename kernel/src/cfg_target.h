// Target settings: what the session and the run control call.
#pragma once
#include <cstdint>

uint32_t cfgInitFlselfEmu();
// Loads the SoC unit tables of the connected chip.
uint32_t cfgLoadSocUnits();
// Tell the BPC and DFLCTL register emulations of an event.
void cfgBpcEvent(uint16_t event);
void cfgDflctlEvent(uint16_t event);
