// Search and compare over target memory through a reader, shared by both
// cores' drivers: a 256-byte window that slides with 64 bytes of overlap,
// and a compare in 4096-byte pieces that fills a difference list.
#pragma once
#include <cstdint>

// Reads N bytes at ADDR into BUF: 0 or an error.
using MemScanRead = int32_t (*)(uint32_t addr, uint32_t n, uint8_t* buf);

struct MemSearch {
    uint32_t addr, number;
    uint32_t unit;          // 1, 2 or 4
    const uint8_t* pattern; // count units, little-endian
    uint32_t count;
    bool down;
    // Out: found, and the found address or the position after the last tried.
    bool found;
    uint32_t addr2;
};
int32_t memscan_search(MemSearch& s, MemScanRead read);

struct MemCompare {
    uint32_t addr, addr2, number;
    uint32_t unit;  // 1, 2 or 4
    uint8_t* diffs; // room records of 12 bytes (units 1, 2) or 16 (unit 4)
    uint32_t room;
    // Out: records stored, 0 equal, 1 different, 3 stopped for lack of room
    // with *compared the bytes compared before the unit that did not fit.
    uint32_t stored;
    uint8_t result;
    uint32_t compared;
};
// 0, 0x0600 without a work buffer, or the reader's error.
int32_t memscan_compare(MemCompare& c, MemScanRead read);
