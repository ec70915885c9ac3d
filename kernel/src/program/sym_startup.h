// Start-up ranges of the programs and the compiler's helper labels.
#pragma once
#include <cstdint>

struct SymProgRec;
struct SymAddrEntry;

// Drops the start-up entry of a program (0: all, with the automatic ranges):
// 0, or 0xB001 when there is none.
uint32_t symDropStartup(uint32_t program);
// Works out a loaded program's own start-up range: the reset vector (the
// word at 0) to the "_@cend" (else "_?C_EXIT") symbol less 1, -1 for an end
// not found; a failed read keeps none.
void symFindAutoStartup(uint32_t program);
// The automatic range of a program dropped (a load without the start-up flag
// keeps none of the program that had the number before).
void symDropAutoStartup(uint32_t program);
// The automatic range of a program: true when one is kept.
bool symAutoStartup(uint32_t program, uint32_t* start, uint32_t* end);
// Classifies an address by the helper labels of a program: 0 inside a block
// (*label: its start label, or its end label at that label's address; *end:
// the end label's address, when asked), a sequence code 0x100-0x10A, or 0xB005.
uint32_t SymChkHelperLabel(const SymProgRec& prog, uint32_t addr, const SymAddrEntry** label,
                           uint32_t* end);
// For the current program: 0 in no helper code, 1 inside a block, 2 at its
// end address, or a sequence code.
uint32_t SymIsHelperCode(uint32_t addr, uint32_t* end);
