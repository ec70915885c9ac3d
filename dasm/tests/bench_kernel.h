// The kernel functions that disassembly calls, for the benchmark: symbols
// and SFRs indexed by address, so that the figures are the disassembler's.
// Answers as the tests' fake kernel does for the same tables.
#pragma once
#include <cstdint>
#include <string>

namespace benchkernel {

void addSymbol(uint16_t address, const std::string& name);
// kind: 1 bit (of bit), 4 byte, 8 word; one SFR per address.
void addSfr(uint16_t address, uint16_t kind, const std::string& name, uint8_t bit = 0);

} // namespace benchkernel
