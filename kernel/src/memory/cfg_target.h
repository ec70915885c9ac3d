// Target settings and RAM-monitor areas: what the rest of the kernel calls.
#pragma once
#include <cstdint>

#include "mvxcore.h"

// ---- Target settings ----
uint32_t cfgInitFlselfEmu();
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
// The driver result of the clock exports: 0x300 0x100B, 0x3A0 0x100F.
ErrCode cfgDriverCode(int32_t rc);

// ---- RAM-monitor areas and bus-size table ----
// Forgets the recorded monitor areas (the map marks stay).
void cfgRrmForget();
// Empties the bus-size table and sends it empty.
void cfgBusSizeReset();
// Frees the bus-size table and zeroes its counts.
void cfgBusSizeFree();
// 1 and the recorded areas ({first, size} pairs, at most 8), or 0 and
// count 0; either output may be null.
int CfgGetRrmAreas(uint32_t* pairs, uint16_t* count);
// ex_rrmread with the request {u16 mode, u32 address, count, data, state}.
struct CfgRrmReq {
    uint16_t mode;
    uint32_t addr;
    uint32_t count;
    uintptr_t data;
    uintptr_t state;
};
int32_t CfgRrmRead(const CfgRrmReq* req);
