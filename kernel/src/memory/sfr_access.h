// SFR access: what the bank code, the SFR lists and the target settings call.
#pragma once
#include <cstdint>

struct ExSfrItem;

// ex_sfrread of count items: mode 1 while the target is stopped, else 2 with
// the RAM monitor on and 0 without. The driver's answer, unmapped.
uint32_t sfrReadTarget(uint16_t reMode, uint16_t count, ExSfrItem* items);
// ex_sfrwrite of one item: mode 0 while stopped, else 2. The driver's answer.
uint32_t sfrWriteTarget(ExSfrItem* item);
// Sets (value not 0) or clears bit 0-7 of an SFR of the SFR table by reading
// it and writing it back.
uint16_t SfrSetBitByName(const char* name, uint8_t bit, uint8_t access, uint8_t value);
// Compares an asked name with a 16-byte record name, case ignored; a name
// longer than 16 characters never matches.
bool sfrNameIs(const char* asked, const char* recName);
