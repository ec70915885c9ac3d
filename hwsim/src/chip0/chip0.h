// The first-core chip behind an on-chip-debug adapter: for now a flat 64 KB
// memory, the monitor's register 0, the program counter, the context that
// the monitor saved on entry, and whether the user program runs. The first
// core's registers are memory-mapped: bank registers at 0xFEE0-0xFEFF, SP at
// 0xFF1C, PSW at 0xFF1E.
#pragma once
#include <cstdint>

namespace hwsim {

struct Chip0 {
    uint8_t mem[0x10000] = {};
    uint16_t reg0 = 0;
    uint16_t pc = 0;
    uint8_t ctx[4] = {}; // H, L, B and the byte of 0xFEDF at monitor entry
    bool running = false;

    uint8_t read(uint32_t addr) const { return mem[addr & 0xFFFF]; }
    void write(uint32_t addr, uint8_t v) { mem[addr & 0xFFFF] = v; }
};

} // namespace hwsim
