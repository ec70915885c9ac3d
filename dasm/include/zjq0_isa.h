// Instruction set of the ZJQ0 first core: mnemonics, instruction forms with
// their encoding templates, and the decoding tables. Constant data shared by
// the disassembler, the line assembler and the instruction emulator.
#pragma once
#include <array>
#include <cstdint>

namespace zjq0 {

// Fixed operand texts (IsaOperand::text).
enum : uint16_t {
    kTxNone = 0,
    kTxImm = 2,     // "#"
    kTxRel = 3,     // "$"
    kTxAbs = 4,     // "!"
    kTxA = 7,       // "A"
    kTxPsw = 8,     // "PSW"
    kTxAx = 9,      // "AX"
    kTxCy = 10,     // "CY"
    kTxADot = 11,   // "A."
    kTxPswDot = 13, // "PSW."
    kTxSp = 18,     // "SP"
    kTxDeInd = 19,  // "[DE]"
    kTxHlInd = 20,  // "[HL]"
    kTxHlB = 21,    // "[HL+B]"
    kTxHlC = 22,    // "[HL+C]"
    kTxX = 23,      // "X"
    kTxC = 24,      // "C"
    kTxA1 = 25,     // "A,1"
    kTxHlDot = 26,  // "[HL]."
};

// Operand kinds (the variable part of an operand); the same numbers serve as
// encoder kinds of the templates.
enum : uint8_t {
    kOkNone = 0,
    kOkR = 1,         // register code = byte[o] & 7
    kOkBOrC = 2,      // "B" when byte[o] odd, "C" when even
    kOkSfr = 4,       // 0xFF00 + byte[o]
    kOkSfrp = 5,      // 0xFF00 + byte[o], 16 bits
    kOkSaddr = 10,    // short direct rule on byte[o]
    kOkSaddrp = 11,   // short direct rule on byte[o], 16 bits
    kOkAddr16 = 12,   // byte[o] + 256 * byte[o+1]
    kOkAddr11 = 13,   // 0x800 + ((byte[o] & 0x70) << 4) + byte[o+1]
    kOkAddr5 = 14,    // (byte[o] & 0x3E) + 0x40
    kOkWord = 15,     // byte[o] + 256 * byte[o+1]
    kOkByte = 16,     // byte[o]
    kOkBit = 17,      // (byte[o] >> 4) & 7
    kOkRbn = 19,      // ((byte[o] >> 3) & 1) + ((byte[o] >> 4) & 2)
    kOkSaddrBit = 20, // bit in byte[o], short direct address in byte[o+1]
    kOkSfrBit = 21,   // bit in byte[o], 0xFF00 + byte[o+1]
    kOkRp = 23,       // pair code = (byte[o] >> 1) & 3
    kOkRel = 27,      // relative target from the displacement byte[o]
    kOkHlByte = 30,   // [HL+byte], byte[o+1]
};

// Access flags of an operand slot.
enum : uint8_t {
    kAfRead = 0x80,
    kAfWrite = 0x40,
    kAfBit = 0x20,
    kAfByte = 0x10,
    kAfWord = 0x08,
    kAfEven = 0x01,
};

// Mnemonic classes.
enum : uint8_t { kMcPlain = 1, kMcOperands = 2, kMcDirective = 3 };

// Directive codes of class-3 mnemonics.
enum : uint8_t { kDirOrg = 1, kDirEnd = 2, kDirDb = 3, kDirDw = 4, kDirDs = 5, kDirDbit = 6 };

// Mnemonic numbers used by name in the code.
enum : uint8_t {
    kMnMov = 1,
    kMnXch = 2,
    kMnMovw = 3,
    kMnXchw = 4,
    kMnAdd = 5,
    kMnAddc = 6,
    kMnSub = 7,
    kMnSubc = 8,
    kMnAnd = 9,
    kMnOr = 10,
    kMnXor = 11,
    kMnCmp = 12,
    kMnAddw = 13,
    kMnSubw = 14,
    kMnCmpw = 15,
    kMnMulu = 16,
    kMnDivuw = 17,
    kMnInc = 18,
    kMnDec = 19,
    kMnIncw = 20,
    kMnDecw = 21,
    kMnRor = 22,
    kMnRol = 23,
    kMnRorc = 24,
    kMnRolc = 25,
    kMnRor4 = 26,
    kMnRol4 = 27,
    kMnAdjba = 28,
    kMnAdjbs = 29,
    kMnMov1 = 30,
    kMnAnd1 = 31,
    kMnOr1 = 32,
    kMnXor1 = 33,
    kMnSet1 = 34,
    kMnClr1 = 35,
    kMnNot1 = 36,
    kMnCall = 37,
    kMnCallf = 38,
    kMnCallt = 39,
    kMnRet = 40,
    kMnReti = 41,
    kMnPush = 42,
    kMnPop = 43,
    kMnBr = 44,
    kMnBc = 45,
    kMnBnc = 46,
    kMnBz = 47,
    kMnBnz = 48,
    kMnBt = 49,
    kMnBf = 50,
    kMnBtclr = 51,
    kMnDbnz = 52,
    kMnSel = 53,
    kMnNop = 54,
    kMnEi = 55,
    kMnDi = 56,
    kMnHalt = 57,
    kMnStop = 58,
    kMnBrk = 59,
    kMnRetb = 60,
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
enum : uint8_t { kDrForm = 1, kDrTable = 2 };

constexpr int kMnemonicCount = 68; // entry 0 unused
constexpr int kFormCount = 228;    // entry 0 unused

extern const IsaMnemonic kMnemonics[kMnemonicCount];
extern const std::array<IsaForm, kFormCount> kForms;
extern const DecodeRow* const kDecodeTables[]; // table 0: the first byte
extern const int kDecodeTableCount;

// Text of a fixed-text code (functional name; absolute names for 7 and 9
// when absolute is set); "" for an unknown code.
const char* fixedText(uint16_t code, bool absolute);
// Names of the 8-bit registers and the register pairs by code.
const char* reg8Name(unsigned code, bool absolute);
const char* reg16Name(unsigned code, bool absolute);

// Looks byte b up in decoding table t; returns the matching row or nullptr.
const DecodeRow* decodeRow(unsigned table, uint8_t b);
// For every decoding table and byte, what the first matching row leads to:
// a form number, kDecodeStepTable | the next table, or 0 for none.
constexpr int kDecodeStepTables = 22;
constexpr uint16_t kDecodeStepTable = 0x8000;
struct DecodeSteps {
    uint16_t next[kDecodeStepTables][256];
};
extern const DecodeSteps kDecodeSteps;

// Decodes up to three instruction bytes: the form number, or 0 when the
// bytes are undefined. *first_undefined is set when the first byte alone
// matches no row.
inline unsigned decode(const uint8_t* code, bool* first_undefined = nullptr) {
    unsigned v = kDecodeSteps.next[0][code[0]];
    if (first_undefined) *first_undefined = v == 0;
    for (int i = 1; (v & kDecodeStepTable) && i < 3; ++i)
        v = kDecodeSteps.next[v & 0xFF][code[i]];
    return (v & kDecodeStepTable) ? 0 : v;
}

// Short direct rule: a byte below 0x20 means 0xFF00 + byte, else 0xFE00 + byte.
inline uint16_t saddrOf(uint8_t b) {
    return b < 0x20 ? 0xFF00 + b : 0xFE00 + b;
}

} // namespace zjq0
