// The second-core chip behind an on-chip-debug adapter: a plain 1 MB
// memory of 20-bit addresses, the user's stack pointer, whether the user
// program runs, and its power and reset lines as the adapter sees them.
#pragma once
#include <cstdint>
#include <vector>

namespace hwsim {

struct ChipR {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x100000, 0);
    uint16_t sp = 0;
    bool running = false;
    uint8_t runCode = 1; // what the connection state shows while running: 1 or 4
    bool powered = true;
    bool lost = false;      // the adapter lost the target
    bool resetHeld = false; // the reset line held low
    bool resetSeen = false; // a reset since the last connection-state reply
    bool firstReset = false;
    bool everReset = false;

    uint8_t read(uint32_t addr) const { return mem[addr & 0xFFFFF]; }
    void write(uint32_t addr, uint8_t v) { mem[addr & 0xFFFFF] = v; }
    // A reset pulse (or power coming back): the program stops in reset.
    void reset() {
        running = false;
        resetSeen = true;
        if (!everReset) firstReset = true;
        everReset = true;
    }
};

} // namespace hwsim
