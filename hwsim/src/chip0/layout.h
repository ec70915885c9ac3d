// The first-core chip laid out from its device file (the board key chip=):
// flash blocks and ROM, which plain writes leave alone; high-speed,
// expansion and extended RAM; the SFR page; 0xF800-0xFAFF (debug registers
// and extended SFRs); banks in 0x8000-0xBFFF chosen by BANK (0xFFF3).
// hwsim reads the file itself, apart from the drivers' readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

struct Chip0;

struct ChipLayout {
    struct Range {
        uint32_t first, last;
        bool has(uint32_t a) const { return a >= first && a <= last; }
    };
    std::string name;             // the chip name of the header
    std::vector<Range> flash;     // FL blocks, or the ROM area without them
    std::vector<Range> ram;       // RAM areas, the SFR page, 0xF800-0xFAFF
    uint32_t banks = 0;           // banks of the window (0: none)
    std::vector<uint8_t> bankMem; // banks x 16 KB
    std::vector<uint8_t> extMem;  // memory above 64 KB, from extBase
    uint32_t extBase = 0x10000;
    // The debug unit (OD 14) of the second monitor family: none, 0x0101xxxx
    // or 0x0201xxxx. The first family's flash service is of version 300 at
    // least, whatever the monitor's identification.
    bool secondFamily = true;
};

// Reads PATH into a layout; false and ERR when it cannot be read or is
// malformed.
bool chip0_load(const std::string& path, ChipLayout& out, std::string& err);
// Lays the chip out (memory erased to 0xFF, RAM and SFRs 0) and resets it.
void chip0_apply(Chip0& chip, ChipLayout layout);
// The register values after a reset: IMS 0xCF, IXS 0x0C, BANK 0.
void chip0_reset(Chip0& chip);
// A write that reaches flash and ROM as well (flash programming, tests).
void chip0_program(Chip0& chip, uint32_t addr, uint8_t v);
// "NAME flash N banks B", or "flat".
std::string chip0_describe(const Chip0& chip);

// Board commands: "layout" (ok and chip0_describe) and "program ADDR HEX"
// (numbers in hex); false for any other command.
bool chip0_control(Chip0& chip, const std::vector<std::string>& a, std::string& reply);
// Lays the chip out from the board's chip= file; a file that cannot be
// read leaves the flat memory and says why on stderr.
void chip0_from_spec(Chip0& chip, const std::string& path);

uint8_t chip0_read(const Chip0& chip, uint32_t addr);
void chip0_write(Chip0& chip, uint32_t addr, uint8_t v);

} // namespace hwsim
