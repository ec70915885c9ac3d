// A stand-in for the kernel functions that mvxdasm calls, driven by the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct Sfr {
    uint32_t address;
    uint16_t kind; // size code: 1 bit, 2 nibble, 4 byte, 8 word, 16 double word
    std::string name;
    uint8_t bit = 0;
    uint16_t acctype = 0; // SfrGetAccType bits
};

struct Call {
    std::string fn;
    uint32_t a = 0, b = 0;
};

void reset();
// type: the symbol's type word (0x40 a bit symbol, whose bit stands above bit 16).
void add_symbol(uint32_t address, const std::string& name, bool label = false, uint32_t type = 0);
void add_bit_symbol(uint32_t address, unsigned bit, const std::string& name);
void add_sfr(const Sfr& sfr);
// Bank window [first, last] of the low 16 bits, banks 0..last_bank.
void set_banks(uint16_t first, uint16_t last, unsigned last_bank);
void set_current_bank(uint16_t bank, bool readable = true);
void set_current(uint32_t prog, uint32_t address);
// With no position set, CrnGetCrnt fails as the kernel does when the PC
// cannot be read (0x8002).
void set_pc_unreadable();
uint32_t current_prog();
uint32_t current_address();
// Every call of CrnSetCrnt, in order.
const std::vector<Call>& position_calls();
// True while a SymGetAdvinfo waits for its SymRetAdvinfo.
bool advinfo_pending();

} // namespace fake
