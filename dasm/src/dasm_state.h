// State shared by the disassembler and the line assembler.
#pragma once
#include <cstdint>

struct DasmState {
    uint16_t message;     // message code of the last objana/asmana
    uint16_t branchLimit; // branch targets at or above it are refused
};
extern DasmState g_dasm;
