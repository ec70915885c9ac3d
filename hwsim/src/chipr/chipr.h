// The second-core chip behind an on-chip-debug adapter: 1 MB of 20-bit
// addresses, the user's stack pointer, whether the user program runs, and
// its power and reset lines as the adapter sees them. Laid out from a
// device file, code flash and data flash ignore plain writes and the
// mirror window shows code flash.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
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
    // The layout (all empty while the chip is plain).
    bool laidOut = false;
    uint32_t romEnd = 0;             // code flash 0..romEnd when laid out
    uint32_t dfFirst = 1, dfLast = 0; // data flash
    uint32_t ramFirst = 0xFEF00, ramLast = 0xFFEFF;
    uint32_t mirT = 1, mirU = 0, mirS = 0; // window T..U shows S..
    // Code-flash blocks (first, last) from the FL items; empty: none given.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    uint16_t flashType = 0; // F of the OD flash-type item: how block numbers are passed

    uint8_t read(uint32_t addr) const {
        addr &= 0xFFFFF;
        if (addr >= mirT && addr <= mirU) addr = mirS + (addr - mirT);
        return mem[addr];
    }
    bool isFlash(uint32_t addr) const {
        return laidOut && (addr <= romEnd || (addr >= dfFirst && addr <= dfLast));
    }
    // A plain write: flash keeps its bytes; on a laid-out chip CS and ES
    // hold 4 bits, the stack pointer is even, and the clock-control
    // register's status bits follow its selections (bit 5 shows bit 4, the
    // main clock; bit 7 shows bit 6, the sub clock).
    void write(uint32_t addr, uint8_t v) {
        addr &= 0xFFFFF;
        if (isFlash(addr)) return;
        if (laidOut && (addr == 0xFFFFC || addr == 0xFFFFD)) v &= 0x0F;
        if (laidOut && addr == 0xFFFF8) v &= 0xFE;
        if (laidOut && addr == 0xFFFA4) v = uint8_t((v & 0x5F) | (v & 0x50) << 1);
        mem[addr] = v;
    }
    void program(uint32_t addr, uint8_t v) { mem[addr & 0xFFFFF] = v; }
    // A reset pulse (or power coming back): the program stops in reset.
    void reset() {
        running = false;
        resetSeen = true;
        if (!everReset) firstReset = true;
        everReset = true;
    }
    // Lays the chip out from a device file's MI, FL and OD sections;
    // false and why.
    bool layout(const std::string& path, std::string& why);
    void items(const std::vector<uint8_t>& b, uint32_t off, uint32_t count, bool fl,
               std::vector<uint32_t>& lasts);
    size_t flCount = 0;
    // The monitor's stop context: bank 0 at F07E0, PC low at F07E8, PC
    // bits 16-19 and PSW on the user stack below userSp.
    void stopContext(uint32_t pc, uint8_t psw, uint16_t userSp);
};

} // namespace hwsim
