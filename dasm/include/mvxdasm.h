// Exports of the assembler/disassembler library mvxdasm. The library keeps
// its state in module-level data shared by all callers of the process; the
// exports are not re-entrant and return pointers into that data.
#pragma once
#include <cstdint>

#define MVXDASM_API extern "C" __attribute__((visibility("default")))

// Decodes the instruction at address (bits 16-19 the bank) from code (at
// least four bytes) for genmne; returns its length, 1 when undefined.
MVXDASM_API uint16_t objana(uint32_t address, const unsigned char* code);
// Formats the instruction last decoded by objana into the library's line
// buffer (2048 columns: address 0, bytes 5, mnemonic 20, operands 26) and
// stores its address in *text; returns the message code (0).
MVXDASM_API int32_t genmne(char** text);
// Operation 1 sets the display options from *mask (at most 127), operation 0
// reads them into *mask; 0, or -1 for a refused mask or operation.
MVXDASM_API int32_t objsetmode(uint8_t operation, uint32_t* mask);
// Resets the library's working pointers and tables.
MVXDASM_API void sxadinit(void);

// Assembles one line of text (at most 2047 characters) for address; *bytes
// receives the library's output buffer (valid until the next call),
// *bytecount its length, *code the message code. Returns 0 for an
// instruction, 1 for ORG/DB/DW, 2 for END, -1 for an error, or the SFR
// access refusal 7201/7202/7203.
MVXDASM_API int16_t asmana(uint32_t address, const char* text, unsigned char** bytes,
                           uint32_t* bytecount, uint16_t* code);

// Writes "ZJQ0 Asm/Disasm " and this library's Comments text into text
// (at most 47 characters and a NUL); returns text.
MVXDASM_API char* asmver(char* text);
// 1 when the first byte begins a call-like instruction of the first core.
MVXDASM_API int32_t DisIsCall(const unsigned char* code);
