// The kernel functions that mvxdasm calls back. They are resolved at load
// time from the mvxcore of the process (mvxdasm does not link it).
#pragma once
#include <cstdint>

extern "C" {
// SFR tables of the device.
uint16_t SfrGetSym(uint32_t address, uint8_t bit, uint16_t kind, char* name);
uint16_t SfrGetAdr(const char* name, uint32_t* address, uint8_t* bitinfo);
uint16_t SfrGetSize(const char* name, uint16_t* size);
uint16_t SfrGetAccType(const char* name, uint16_t* acctype);
// Current position.
uint16_t CrnGetCrnt(uint32_t* prog, char* module, char* function, uint16_t* line,
                    uint32_t* address);
uint16_t CrnSetCrnt(uint32_t prog, uint32_t address);
// Program symbols.
uint16_t SymGetOffset(uint32_t prog, uint32_t address, char* name, uint32_t* offset);
uint16_t SymGetBitSymbol(uint32_t prog, uint32_t address, uint32_t bit, char* name);
int32_t SymIsInBkArea(uint32_t address);
uint16_t SymGetBkNo(uint16_t* bank);
uint16_t SymGetType(uint32_t prog, const char* module, const char* function, const char* name,
                    uint16_t flags, uint32_t* type, uint8_t* attr, uint32_t* size, char* typename_);
uint16_t SymGetAdvinfo(uint32_t prog, const char* module, const char* function, const char* name,
                       uint16_t flags);
uint16_t SymRetAdvinfo(char* name, uint32_t* address, uint32_t* type, uint8_t* attr, uint32_t* size,
                       uint32_t* extra, uint16_t* dims);
}

// SfrGetSym kinds.
constexpr uint16_t kSfrBit = 1, kSfrByte = 4, kSfrWord = 8;

// Size of every name buffer handed to the kernel.
constexpr int kNameMax = 4096;
