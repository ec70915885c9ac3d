// Exports of the assembler/disassembler library mvxdasm.
#pragma once
#include <cstdint>

#define MVXDASM_API extern "C" __attribute__((visibility("default")))

// Writes "ZJQ0 Asm/Disasm " and this library's Comments text into buf
// (at least 48 bytes); returns buf.
MVXDASM_API char* asmver(char* buf);
// 1 when the first byte begins a call instruction of the first core.
MVXDASM_API int DisIsCall(const unsigned char* code);
