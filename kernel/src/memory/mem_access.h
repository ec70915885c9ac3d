// Target memory access: what the rest of the kernel calls.
#pragma once
#include <cstdint>

#include "mvxcore.h"

struct ExMemReq;

// Reads count bytes at addr (MemGetValue over addr .. addr + count - 1).
uint32_t memGetValue(uint32_t addr, uint32_t count, uint8_t* out);
// The mirrored form of an address in the upper mirror of the address space.
uint32_t memMirrorAdr(uint32_t addr);
// Range check against the address space: 0, 0x3005 (inverted) or 0x3000
// (the failing end is left as error address).
ErrCode memChkRange(uint32_t first, uint32_t last);
// memFindArea's answer when no map entry holds the address.
constexpr uint16_t kNoArea = 0xFFFF;
// The 1-based index of the map entry that holds addr, the entry copied out;
// kNoArea when none does.
uint16_t memFindArea(uint32_t addr, MapEntry* out);
// The map-information code of an entry (MemGetMapInfo).
uint8_t memAreaInfoCode(const MapEntry& e);
// Pumps the waiting messages: 1 when the user interrupt is raised or a quit
// message came (posted again), else 0.
int memPollInterrupt();
// How an area is reached now: 0 not at all, 1 the driver, 2 the RAM monitor
// (reads), 4 a write refused while the target runs.
int memAccessKind(const MapEntry& e, bool write);
// One read or write request to the driver with the run-state rules; unit is
// the byte count of the request's width.
int32_t memReadReq(ExMemReq* r, uint32_t unit);
int32_t memWriteReq(ExMemReq* r, uint32_t unit);
// Writes len bytes at r->addr from r->data with the request's width, merging
// unaligned heads and tails into whole units.
int32_t memUnitWrite(ExMemReq* r, uint32_t len);
// Bank selection before a compare or an access query: reduces the range to
// 16 bits and selects its bank; second (may be null) is the second address
// of a compare. False on failure.
bool memSelectBank(uint32_t* first, uint32_t* last, uint32_t* second);
// The access unit in bytes of a width code (0: 1, 1: 2, 2: 4, 4: 8; else 4).
uint32_t memUnitOf(uint16_t accSize);
