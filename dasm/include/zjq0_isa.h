// Instruction set of the ZJQ0 first core: mnemonics, instruction forms with
// their encoding templates, and the decoding tables. Constant data shared by
// the disassembler, the line assembler and the instruction emulator.
#pragma once
#include <array>
#include <cstdint>

namespace zjq0 {

// Fixed operand texts (IsaOperand::text).
enum : uint16_t {
    TX_NONE = 0,
    TX_IMM = 2,      // "#"
    TX_REL = 3,      // "$"
    TX_ABS = 4,      // "!"
    TX_A = 7,        // "A"
    TX_PSW = 8,      // "PSW"
    TX_AX = 9,       // "AX"
    TX_CY = 10,      // "CY"
    TX_A_DOT = 11,   // "A."
    TX_PSW_DOT = 13, // "PSW."
    TX_SP = 18,      // "SP"
    TX_DE_IND = 19,  // "[DE]"
    TX_HL_IND = 20,  // "[HL]"
    TX_HL_B = 21,    // "[HL+B]"
    TX_HL_C = 22,    // "[HL+C]"
    TX_X = 23,       // "X"
    TX_C = 24,       // "C"
    TX_A_1 = 25,     // "A,1"
    TX_HL_DOT = 26,  // "[HL]."
};

// Operand kinds (the variable part of an operand); the same numbers serve as
// encoder kinds of the templates.
enum : uint8_t {
    OK_NONE = 0,
    OK_R = 1,          // register code = byte[o] & 7
    OK_B_OR_C = 2,     // "B" when byte[o] odd, "C" when even
    OK_SFR = 4,        // 0xFF00 + byte[o]
    OK_SFRP = 5,       // 0xFF00 + byte[o], 16 bits
    OK_SADDR = 10,     // short direct rule on byte[o]
    OK_SADDRP = 11,    // short direct rule on byte[o], 16 bits
    OK_ADDR16 = 12,    // byte[o] + 256 * byte[o+1]
    OK_ADDR11 = 13,    // 0x800 + ((byte[o] & 0x70) << 4) + byte[o+1]
    OK_ADDR5 = 14,     // (byte[o] & 0x3E) + 0x40
    OK_WORD = 15,      // byte[o] + 256 * byte[o+1]
    OK_BYTE = 16,      // byte[o]
    OK_BIT = 17,       // (byte[o] >> 4) & 7
    OK_RBN = 19,       // ((byte[o] >> 3) & 1) + ((byte[o] >> 4) & 2)
    OK_SADDR_BIT = 20, // bit in byte[o], short direct address in byte[o+1]
    OK_SFR_BIT = 21,   // bit in byte[o], 0xFF00 + byte[o+1]
    OK_RP = 23,        // pair code = (byte[o] >> 1) & 3
    OK_REL = 27,       // relative target from the displacement byte[o]
    OK_HL_BYTE = 30,   // [HL+byte], byte[o+1]
};

// Access flags of an operand slot.
enum : uint8_t {
    AF_READ = 0x80,
    AF_WRITE = 0x40,
    AF_BIT = 0x20,
    AF_BYTE = 0x10,
    AF_WORD = 0x08,
    AF_EVEN = 0x01,
};

// Mnemonic classes.
enum : uint8_t { MC_PLAIN = 1, MC_OPERANDS = 2, MC_DIRECTIVE = 3 };

// Directive codes of class-3 mnemonics.
enum : uint8_t { DIR_ORG = 1, DIR_END = 2, DIR_DB = 3, DIR_DW = 4, DIR_DS = 5, DIR_DBIT = 6 };

// Mnemonic numbers used by name in the code.
enum : uint8_t {
    MN_MOV = 1,
    MN_XCH = 2,
    MN_MOVW = 3,
    MN_XCHW = 4,
    MN_ADD = 5,
    MN_ADDC = 6,
    MN_SUB = 7,
    MN_SUBC = 8,
    MN_AND = 9,
    MN_OR = 10,
    MN_XOR = 11,
    MN_CMP = 12,
    MN_ADDW = 13,
    MN_SUBW = 14,
    MN_CMPW = 15,
    MN_MULU = 16,
    MN_DIVUW = 17,
    MN_INC = 18,
    MN_DEC = 19,
    MN_INCW = 20,
    MN_DECW = 21,
    MN_ROR = 22,
    MN_ROL = 23,
    MN_RORC = 24,
    MN_ROLC = 25,
    MN_ROR4 = 26,
    MN_ROL4 = 27,
    MN_ADJBA = 28,
    MN_ADJBS = 29,
    MN_MOV1 = 30,
    MN_AND1 = 31,
    MN_OR1 = 32,
    MN_XOR1 = 33,
    MN_SET1 = 34,
    MN_CLR1 = 35,
    MN_NOT1 = 36,
    MN_CALL = 37,
    MN_CALLF = 38,
    MN_CALLT = 39,
    MN_RET = 40,
    MN_RETI = 41,
    MN_PUSH = 42,
    MN_POP = 43,
    MN_BR = 44,
    MN_BC = 45,
    MN_BNC = 46,
    MN_BZ = 47,
    MN_BNZ = 48,
    MN_BT = 49,
    MN_BF = 50,
    MN_BTCLR = 51,
    MN_DBNZ = 52,
    MN_SEL = 53,
    MN_NOP = 54,
    MN_EI = 55,
    MN_DI = 56,
    MN_HALT = 57,
    MN_STOP = 58,
    MN_BRK = 59,
    MN_RETB = 60,
};

struct IsaMnemonic {
    const char* text; // upper case, at most 9 characters
    uint8_t length;
    uint8_t cls;  // MC_*
    uint8_t code; // form (class 1), mnemonic number (class 2), directive (class 3)
};

struct IsaOperand {
    uint16_t text;  // TX_*
    uint8_t offset; // byte offset of the operand's value
    uint8_t kind;   // OK_*
    uint8_t access; // AF_*
};

struct IsaForm {
    uint8_t mnemonic;
    uint8_t length; // 1 to 4
    IsaOperand op[2];
    uint8_t opcode[5]; // encoding template
    uint8_t pos[2];    // byte position of each operand's value
    uint8_t enc[2];    // encoder kind of each operand (0 = nothing to insert)
};

// Decoding table row: matches b when (b & mask) == value; mask 0xAA value
// 0x55 matches any byte; mask 0 ends the table.
struct DecodeRow {
    uint8_t mask;
    uint8_t value;
    uint8_t kind; // DR_FORM or DR_TABLE
    uint16_t number;
};
enum : uint8_t { DR_FORM = 1, DR_TABLE = 2 };

constexpr int kMnemonicCount = 68; // entry 0 unused
constexpr int kFormCount = 228;    // entry 0 unused

extern const IsaMnemonic kMnemonics[kMnemonicCount];
extern const std::array<IsaForm, kFormCount> kForms;
extern const DecodeRow* const kDecodeTables[]; // table 0: the first byte
extern const int kDecodeTableCount;

// Text of a fixed-text code (functional name; absolute names for 7 and 9
// when absolute is set); "" for an unknown code.
const char* fixed_text(uint16_t code, bool absolute);
// Names of the 8-bit registers and the register pairs by code.
const char* reg8_name(unsigned code, bool absolute);
const char* reg16_name(unsigned code, bool absolute);

// Looks byte b up in decoding table t; returns the matching row or nullptr.
const DecodeRow* decode_row(unsigned table, uint8_t b);
// Decodes up to three instruction bytes: the form number, or 0 when the
// bytes are undefined. *first_undefined is set when the first byte alone
// matches no row.
unsigned decode(const uint8_t* code, bool* first_undefined = nullptr);

// Short direct rule: a byte below 0x20 means 0xFF00 + byte, else 0xFE00 + byte.
inline uint16_t saddr_of(uint8_t b) {
    return b < 0x20 ? 0xFF00 + b : 0xFE00 + b;
}

} // namespace zjq0
