// Memory map list: what the session, the run control and the current
// position call.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct MapEntry {
    uint32_t first;
    uint32_t last;
    uint16_t memType;
    uint16_t memClass;
    uint16_t chipSel;
    uint16_t mapFlags;
    uint16_t accSize;
    uint16_t subAttr;
};
static_assert(sizeof(MapEntry) == 20);
#pragma pack(pop)

uint32_t cfgInitMapList();
void cfgExitMapList();
bool cfgMapBuilt();
// The entry that holds an address; false when none does.
bool cfgMapFind(uint32_t addr, MapEntry* out);
// Lays an entry into the built map.
void cfgMapPut(const MapEntry& e);
