// Target settings: what the rest of the kernel calls.
#pragma once
#include <cstdint>

#include "mvxcore.h"

// ---- Target settings ----
uint32_t cfgInitFlselfEmu();
// The SoC unit items live in the driver; nothing is loaded (always 0).
uint32_t cfgLoadSocUnits();
// Tell the BPC and DFLCTL register emulations of an event (only while
// they are emulated, which they never are).
void cfgBpcEvent(uint16_t event);
void cfgDflctlEvent(uint16_t event);
// Internal-memory size settings back to the device defaults.
void cfgImemResetDefaults();
// Flash self-programming emulation state back to off.
void cfgFlselfReset();
void CfgGetFlselfArea(uint32_t* first, uint32_t* last, uint32_t* third);
int CfgIsFlselfEmu();
int CfgIsSelfPrgFlash();
int CfgIsBpcEmu();
int CfgIsDflctlEmu();
uint32_t CfgBpcEmuNotify(uint16_t event, uint32_t arg);
uint32_t CfgDflctlEmuNotify(uint16_t event, uint32_t arg);
uint16_t CfgBpcEmuValue(uint32_t* out, const uint32_t* in);
uint16_t CfgDflctlEmuValue(uint8_t* out, const uint8_t* in);
void CfgBpcEmuReset();
int CfgGetIorOffset(uint32_t* offset);
// A driver answer as the map and target settings return it: kDrvRunning as
// kMapRunning, kDrvNoPower as kMapNoPower, any other as it is.
ErrCode cfgDriverCode(int32_t rc);
