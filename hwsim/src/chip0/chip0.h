// The first-core chip behind an on-chip-debug adapter: a 64 KB memory (the
// register banks at 0xFEE0-0xFEFF, SP at 0xFF1C, PSW at 0xFF1E), laid out
// from the device file when the board names one (layout.h), the CPU's
// program counter, the monitor's register 0 (the user's stack pointer) and
// context bytes, and whether the user program runs.
#pragma once
#include <cstdint>
#include <memory>

namespace hwsim {

struct ChipLayout;
uint8_t chip0_read(const struct Chip0& chip, uint32_t addr);
void chip0_write(struct Chip0& chip, uint32_t addr, uint8_t v);

struct Chip0 {
    uint8_t mem[0x10000] = {};
    uint16_t reg0 = 0;
    uint16_t pc = 0;
    uint8_t ctx[4] = {}; // what GETCTX answers: H, L, B and the user's 0xFEDF
    bool running = false;
    std::shared_ptr<ChipLayout> layout; // null: a flat 64 KB

    uint8_t read(uint32_t addr) const {
        return layout ? chip0_read(*this, addr) : mem[addr & 0xFFFF];
    }
    void write(uint32_t addr, uint8_t v) {
        if (layout)
            chip0_write(*this, addr, v);
        else
            mem[addr & 0xFFFF] = v;
    }
};

} // namespace hwsim
