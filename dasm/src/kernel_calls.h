// The kernel functions that mvxdasm calls back. They are resolved at load
// time from the mvxcore of the process (mvxdasm does not link it). The
// references are weak: a kernel that lacks one (or no kernel at all) makes
// the query answer "not found" through the kc* wrappers below, never a crash.
#pragma once
#include <cstdint>

extern "C" {
// SFR tables of the device.
uint16_t SfrGetSym(uint32_t address, uint8_t bit, uint16_t kind, char* name) __attribute__((weak));
uint16_t SfrGetAdr(const char* name, uint32_t* address, uint8_t* bitinfo) __attribute__((weak));
uint16_t SfrGetSize(const char* name, uint16_t* size) __attribute__((weak));
uint16_t SfrGetAccType(const char* name, uint16_t* acctype) __attribute__((weak));
// Current position.
uint16_t CrnGetCrnt(uint32_t* prog, char* module, char* function, uint16_t* line, uint32_t* address)
    __attribute__((weak));
uint16_t CrnSetCrnt(uint32_t prog, uint32_t address) __attribute__((weak));
// Program symbols.
uint32_t SymGetOffset(uint32_t prog, uint32_t address, char* name, uint32_t* offset)
    __attribute__((weak));
uint32_t SymGetBitSymbol(uint32_t prog, uint32_t address, uint32_t bit, char* name)
    __attribute__((weak));
int32_t SymIsInBkArea(uint32_t address) __attribute__((weak));
uint16_t SymGetBkNo(uint16_t* bank) __attribute__((weak));
uint32_t SymGetType(uint32_t prog, const char* module, const char* function, const char* name,
                    uint16_t flags, uint32_t* type, uint8_t* attr, uint32_t* size, char* typename_)
    __attribute__((weak));
uint32_t SymGetAdvinfo(uint32_t prog, const char* module, const char* function, const char* name,
                       uint16_t flags) __attribute__((weak));
uint32_t SymRetAdvinfo(char* name, uint32_t* address, uint32_t* type, uint8_t* attr, uint32_t* size,
                       uint32_t* extra, uint16_t* dims) __attribute__((weak));
}

// SfrGetSym kinds.
constexpr uint16_t kSfrBit = 1, kSfrByte = 4, kSfrWord = 8;

// Size of every name buffer handed to the kernel.
constexpr int kNameMax = 4096;

// Calls that answer as a missing kernel function would when the kernel
// lacks it: 0xFFFF, and "not in the bank area" for SymIsInBkArea.
inline uint16_t kcSfrGetSym(uint32_t address, uint8_t bit, uint16_t kind, char* name) {
    return SfrGetSym ? SfrGetSym(address, bit, kind, name) : 0xFFFF;
}
inline uint16_t kcSfrGetAdr(const char* name, uint32_t* address, uint8_t* bitinfo) {
    return SfrGetAdr ? SfrGetAdr(name, address, bitinfo) : 0xFFFF;
}
inline uint16_t kcSfrGetSize(const char* name, uint16_t* size) {
    return SfrGetSize ? SfrGetSize(name, size) : 0xFFFF;
}
inline uint16_t kcSfrGetAccType(const char* name, uint16_t* acctype) {
    return SfrGetAccType ? SfrGetAccType(name, acctype) : 0xFFFF;
}
inline uint16_t kcCrnGetCrnt(uint32_t* prog, char* module, char* function, uint16_t* line,
                             uint32_t* address) {
    return CrnGetCrnt ? CrnGetCrnt(prog, module, function, line, address) : 0xFFFF;
}
inline uint16_t kcCrnSetCrnt(uint32_t prog, uint32_t address) {
    return CrnSetCrnt ? CrnSetCrnt(prog, address) : 0xFFFF;
}
inline uint32_t kcSymGetOffset(uint32_t prog, uint32_t address, char* name, uint32_t* offset) {
    return SymGetOffset ? SymGetOffset(prog, address, name, offset) : 0xFFFF;
}
inline uint32_t kcSymGetBitSymbol(uint32_t prog, uint32_t address, uint32_t bit, char* name) {
    return SymGetBitSymbol ? SymGetBitSymbol(prog, address, bit, name) : 0xFFFF;
}
inline int32_t kcSymIsInBkArea(uint32_t address) {
    return SymIsInBkArea ? SymIsInBkArea(address) : 1;
}
inline uint16_t kcSymGetBkNo(uint16_t* bank) {
    return SymGetBkNo ? SymGetBkNo(bank) : 0xFFFF;
}
inline uint32_t kcSymGetType(uint32_t prog, const char* module, const char* function,
                             const char* name, uint16_t flags, uint32_t* type, uint8_t* attr,
                             uint32_t* size, char* typename_) {
    return SymGetType ? SymGetType(prog, module, function, name, flags, type, attr, size, typename_)
                      : 0xFFFF;
}
inline uint32_t kcSymGetAdvinfo(uint32_t prog, const char* module, const char* function,
                                const char* name, uint16_t flags) {
    return SymGetAdvinfo ? SymGetAdvinfo(prog, module, function, name, flags) : 0xFFFF;
}
inline uint32_t kcSymRetAdvinfo(char* name, uint32_t* address, uint32_t* type, uint8_t* attr,
                                uint32_t* size, uint32_t* extra, uint16_t* dims) {
    return SymRetAdvinfo ? SymRetAdvinfo(name, address, type, attr, size, extra, dims) : 0xFFFF;
}
