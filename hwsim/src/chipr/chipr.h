// The second-core chip behind an on-chip-debug adapter: for now a plain
// 1 MB memory of 20-bit addresses, the user's stack pointer and whether the
// user program runs.
#pragma once
#include <cstdint>
#include <vector>

namespace hwsim {

struct ChipR {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x100000, 0);
    uint16_t sp = 0;
    bool running = false;

    uint8_t read(uint32_t addr) const { return mem[addr & 0xFFFFF]; }
    void write(uint32_t addr, uint8_t v) { mem[addr & 0xFFFFF] = v; }
};

} // namespace hwsim
