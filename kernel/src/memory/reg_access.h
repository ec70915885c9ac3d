// Register access and the register cache: what the rest of the kernel calls.
#pragma once
#include <cstdint>

// RegGetData and RegSetData (the exports, without a second call-log line).
uint32_t regGetData(int16_t mode, uint16_t count, const uint16_t* ids, uint32_t* values);
uint32_t regSetData(int16_t mode, uint16_t count, const uint16_t* ids, const uint32_t* values);
// Whether the chip's register table has the register number of an id.
bool regKnown(uint16_t id);
// Marks the register-cache entries of a validity mask invalid (0x02 PC,
// 0x04 SP, 0x10 register 259, 0x20 status word, 0x40 BANK; 0x76 all).
void regInvalidate(uint32_t mask);
// Bit 16 clear: regInvalidate; bit 16 set: marks the entries valid.
void regCacheMark(uint32_t bits);
// Stores a value in the cache and marks it valid (ids 512, 513, 514, 1024
// and 259 of the status word's bank; others are ignored).
void RegSetCache(uint16_t id, uint32_t value);
inline void regSetCache(uint16_t id, uint32_t value) {
    RegSetCache(id, value);
}
// 0 and the cached value, or -1 when the cache holds none for the id.
int RegGetCache(uint16_t id, uint32_t* value);
// The driver read with the run-state rules (ex_regread).
uint32_t regReadTarget(uint16_t mode, uint16_t count, const uint16_t* ids, uint32_t* values);
