// RAM-monitor areas and the bus-size table: what the rest of the kernel
// calls.
#pragma once
#include <cstdint>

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
