// The first-core chip behind an on-chip-debug adapter: for now a flat 64 KB
// memory, the monitor's register 0 (the user's stack pointer) and whether
// the user program runs.
#pragma once
#include <cstdint>

namespace hwsim {

struct Chip0 {
    uint8_t mem[0x10000] = {};
    uint16_t reg0 = 0;
    bool running = false;

    uint8_t read(uint32_t addr) const { return mem[addr & 0xFFFF]; }
    void write(uint32_t addr, uint8_t v) { mem[addr & 0xFFFF] = v; }
};

} // namespace hwsim
