// Memory map list: an ordered list of disjoint ranges that covers the whole
// address space of the device, each with its attribute words.
#pragma once
#include <cstdint>

#include "mvxcore.h"

// memType bits.
constexpr uint16_t kMapTypeIrom = 0x0001;
constexpr uint16_t kMapTypeIram = 0x0002;
constexpr uint16_t kMapTypeExt = 0x0004;
// memClass bits.
constexpr uint16_t kMapClassIrom = 0x0001;
constexpr uint16_t kMapClassTarget = 0x0010;
constexpr uint16_t kMapClassIram = 0x0100;
constexpr uint16_t kMapClassSfr = 0x0400;
// mapFlags bits.
constexpr uint16_t kMapRrm = 0x01;
constexpr uint16_t kMapStack = 0x02;
constexpr uint16_t kMapProtect = 0x04;
constexpr uint16_t kMapPort = 0x08;
constexpr uint16_t kMapExtSfr = 0x20;

// One range of the map information.
struct CfgMapRange {
    bool present;
    uint32_t first, last;
};
// What the map build recorded of the device's areas.
struct CfgMapInfo {
    CfgMapRange whole, irom, iram, ext, other, sfr, reg, iram2, bram, fram, lram, eeprom, ixram,
        iebus;
    bool iorRelocated; // always false
};

bool cfgMapBuilt();
// The entry that holds an address; false when none does or the map is not
// built.
bool cfgMapFind(uint32_t addr, MapEntry* out);
// Lays an overlay request over its range (update codes in the six words).
// False when memory ran out; the list stays valid.
bool cfgMapOverlay(const MapEntry& req);
// The overlay request {first, last, words...}.
MapEntry cfgMapReq(uint32_t first, uint32_t last, uint16_t memType, uint16_t memClass,
                   uint16_t chipSel, uint16_t mapFlags, uint16_t accSize, uint16_t subAttr);
// Lays an entry with its words as they are over its range (cutting the
// entries under it), for tests that need a map of their own.
void cfgMapPut(const MapEntry& e);
// The map information (all absent while not built).
CfgMapInfo& cfgMapInfo();
// Entry count and the entry at index i (0 the first).
uint32_t cfgMapCount();
bool cfgMapAt(uint32_t i, MapEntry* out);

// Like CfgGetAvailAdr with an error code.
ErrCode CfgGetAvailAdrPlus(uint16_t sel, uint32_t* out);
ErrCode CfgGetMapByAdr(uint32_t addr, MapEntry* out);
// Adds (mode 0) or removes (mode 2) the Port mark over a range.
ErrCode CfgSetPortArea(uint8_t mode, uint32_t first, uint32_t last);
// The user stack area, when one is set.
bool cfgUserStackArea(uint32_t* first, uint32_t* last);
