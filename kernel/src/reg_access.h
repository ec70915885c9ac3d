// Register access: what the session, the run control and the current
// position call.
#pragma once
#include <cstdint>

uint32_t regGetData(int16_t mode, uint16_t count, const uint16_t* ids, uint32_t* values);
uint32_t regSetData(int16_t mode, uint16_t count, const uint16_t* ids, const uint32_t* values);
// Marks the register-cache entries of a validity mask invalid.
void regInvalidate(uint32_t mask);
void regSetCache(uint16_t id, uint32_t value);
