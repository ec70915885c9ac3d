// Line assembler: one line of assembler text into the bytes of one
// instruction, or one of the directives ORG, END, DB, DW.
#include "asm_internal.h"
#include "dasm_state.h"
#include "kernel_calls.h"
#include "mvxdasm.h"
#include "zjq0_isa.h"

#include <cctype>
#include <cstring>

using namespace zjq0;

namespace {

constexpr int kLineMax = 2047;
constexpr int kOutMax = 10;

// Message codes.
constexpr uint16_t kMsgBrByDistance = 7002, kMsgBranchLimit = 7006, kMsgNoBit = 7201,
                   kMsgNoByte = 7202, kMsgNoWord = 7203, kMsgOddWord = 7300, kMsgDirective = 7402,
                   kMsgOperand1 = 7403;

// Addressing marks (added to the operand's kind).
constexpr int kMNone = 0, kMAmp = 20, kMImm = 40, kMAbs = 60, kMAmpAbs = 80, kMRel = 100,
              kMSlash = 120, kMAbsAbs = 160, kMRelAbs = 180;

// Operand kinds after the mark.
constexpr uint8_t kKReg = 1, kKPair = 2, kKCy = 3, kKBracket = 6, kKHlPlus = 7, kKValue = 9,
                  kKSaddrBit = 10, kKWordReg = 11, kKSfrBit = 12, kKABit = 13, kKXBit = 14,
                  kKPswBit = 15, kKAddr5 = 16, kKBank = 17, kKHlReg = 18, kKHlBit = 19;

// SFR access word bits.
constexpr uint16_t kAccRead = 0x08, kAccWrite = 0x10, kAccBit = 0x04, kAccByte = 0x02,
                   kAccWord = 0x01;

struct Operand {
    bool present;
    int mark;
    int kind;
    int index; // keyword index
    uint16_t flags;
    uint16_t v16;
    uint32_t v32;
    uint8_t bit;
    uint16_t access;
    bool sfr; // the operand named a special function register
    int code() const { return mark + kind; }
};

struct Keyword {
    const char* text;
    uint8_t kind, index;
};
const Keyword kKeywords[] = {
    {"X", kKReg, 1},         {"R0", kKReg, 1},        {"A", kKReg, 2},
    {"R1", kKReg, 2},        {"C", kKReg, 3},         {"R2", kKReg, 3},
    {"B", kKReg, 4},         {"R3", kKReg, 4},        {"E", kKReg, 5},
    {"R4", kKReg, 5},        {"D", kKReg, 6},         {"R5", kKReg, 6},
    {"L", kKReg, 7},         {"R6", kKReg, 7},        {"H", kKReg, 8},
    {"R7", kKReg, 8},        {"AX", kKPair, 1},       {"RP0", kKPair, 1},
    {"BC", kKPair, 2},       {"RP1", kKPair, 2},      {"DE", kKPair, 3},
    {"RP2", kKPair, 3},      {"HL", kKPair, 4},       {"RP3", kKPair, 4},
    {"PSW", kKWordReg, 1},   {"PC", kKWordReg, 2},    {"SP", kKWordReg, 3},
    {"ES", kKWordReg, 4},    {"CY", kKCy, 1},         {"RB0", kKBank, 1},
    {"RB1", kKBank, 2},      {"RB2", kKBank, 3},      {"RB3", kKBank, 4},
    {"[DE+]", kKBracket, 1}, {"[HL+]", kKBracket, 2}, {"[DE-]", kKBracket, 3},
    {"[HL-]", kKBracket, 4}, {"[DE]", kKBracket, 5},  {"[HL]", kKBracket, 6},
    {"[HL+B]", kKHlReg, 1},  {"[HL+C]", kKHlReg, 2},
};

const Keyword* findKeyword(const char* s, int n) {
    for (const Keyword& k : kKeywords)
        if (sameWord(s, n, k.text)) return &k;
    return nullptr;
}

// Operand classes of the candidate lists.
enum Cls : uint8_t {
    C_NONE,
    C_R,
    C_A,
    kCB,
    kCC,
    kCX,
    kCAx,
    kCRp,
    kCRpAny,
    C_CY,
    kCSp,
    kCPsw,
    kCDeInd,
    C_HL_IND,
    C_HL_BYTE,
    C_HL_B,
    C_HL_C,
    kCRbn,
    C_SADDR,
    kCSaddrEven,
    kCSfr,
    C_SADDR_BIT,
    C_SFR_BIT,
    C_A_BIT,
    C_PSW_BIT,
    C_HL_BIT,
    C_IMM_BYTE,
    kCImmWord,
    C_ABS,
    kCRel,
    kCValue,
    kCAddr11,
    kCAddr5,
};

bool matches(Cls c, const Operand& o) {
    if (c == C_NONE) return !o.present;
    if (!o.present) return false;
    const int code = o.code();
    auto key = [&](int kind, int index) { return code == kind && o.index == index; };
    switch (c) {
    case C_R:
        return code == kKReg && o.index != 2;
    case C_A:
        return key(kKReg, 2);
    case kCB:
        return key(kKReg, 4);
    case kCC:
        return key(kKReg, 3);
    case kCX:
        return key(kKReg, 1);
    case kCAx:
        return key(kKPair, 1);
    case kCRp:
        return code == kKPair && o.index != 1;
    case kCRpAny:
        return code == kKPair;
    case C_CY:
        return code == kKCy;
    case kCSp:
        return key(kKWordReg, 3);
    case kCPsw:
        return key(kKWordReg, 1);
    case kCDeInd:
        return key(kKBracket, 5);
    case C_HL_IND:
        return key(kKBracket, 6);
    case C_HL_BYTE:
        return key(kKHlPlus, 3);
    case C_HL_B:
        return key(kKHlReg, 1);
    case C_HL_C:
        return key(kKHlReg, 2);
    case kCRbn:
        return code == kKBank;
    case C_SADDR:
        return code == kKValue && (o.flags & 0x20);
    case kCSaddrEven:
        return code == kKValue && (o.flags & 0x20) && !(o.flags & 0x4000);
    case kCSfr:
        return code == kKValue && (o.flags & 0x40);
    case C_SADDR_BIT:
        return code == kKSaddrBit;
    case C_SFR_BIT:
        return code == kKSfrBit;
    case C_A_BIT:
        return code == kKABit;
    case C_PSW_BIT:
        return code == kKPswBit;
    case C_HL_BIT:
        return code == kKHlBit;
    case C_IMM_BYTE:
        return code == kMImm + kKValue && (o.flags & 0x02);
    case kCImmWord:
        return code == kMImm + kKValue;
    case C_ABS:
        return code == kMAbs + kKValue;
    case kCRel:
        return code == kMRel + kKValue;
    case kCValue:
        return code == kKValue;
    case kCAddr11:
        return (code == kKValue || code == kMAbs + kKValue) && (o.flags & 0x08);
    case kCAddr5:
        return code == kKAddr5 && (o.flags & 0x04) && !(o.flags & 0x4000);
    default:
        return false;
    }
}

struct Candidate {
    uint8_t mnemonic;
    Cls c1, c2;
    uint8_t form;
};

#define ALU(mn, b)                                                                                 \
    {mn, C_A, C_IMM_BYTE, b}, {mn, C_SADDR, C_IMM_BYTE, b + 1}, {mn, C_A, C_R, b + 2},             \
        {mn, C_R, C_A, b + 3}, {mn, C_A, C_A, b + 3}, {mn, C_A, C_SADDR, b + 4},                   \
        {mn, C_A, C_ABS, b + 5}, {mn, C_A, C_HL_IND, b + 6}, {mn, C_A, C_HL_BYTE, b + 7},          \
        {mn, C_A, C_HL_B, b + 8}, {                                                                \
        mn, C_A, C_HL_C, b + 9                                                                     \
    }
#define CY_BITS(mn, b)                                                                             \
    {mn, C_CY, C_SADDR_BIT, b}, {mn, C_CY, C_SFR_BIT, b + 1}, {mn, C_CY, C_A_BIT, b + 2},          \
        {mn, C_CY, C_PSW_BIT, b + 3}, {                                                            \
        mn, C_CY, C_HL_BIT, b + 4                                                                  \
    }
#define BITS(mn, b)                                                                                \
    {mn, C_SADDR_BIT, C_NONE, b}, {mn, C_SFR_BIT, C_NONE, b + 1}, {mn, C_A_BIT, C_NONE, b + 2},    \
        {mn, C_PSW_BIT, C_NONE, b + 3}, {                                                          \
        mn, C_HL_BIT, C_NONE, b + 4                                                                \
    }
#define BIT_BRANCH(mn, b, t)                                                                       \
    {mn, C_SADDR_BIT, t, b}, {mn, C_SFR_BIT, t, b + 1}, {mn, C_A_BIT, t, b + 2},                   \
        {mn, C_PSW_BIT, t, b + 3}, {                                                               \
        mn, C_HL_BIT, t, b + 4                                                                     \
    }

// Candidate lists, grouped by mnemonic and tried in order.
const Candidate kCandidates[] = {
    {kMnMov, C_R, C_IMM_BYTE, 1},
    {kMnMov, C_A, C_IMM_BYTE, 1},
    {kMnMov, C_SADDR, C_IMM_BYTE, 2},
    {kMnMov, kCSfr, C_IMM_BYTE, 3},
    {kMnMov, C_A, C_R, 4},
    {kMnMov, C_R, C_A, 5},
    {kMnMov, C_A, C_SADDR, 6},
    {kMnMov, C_SADDR, C_A, 7},
    {kMnMov, C_A, kCSfr, 8},
    {kMnMov, kCSfr, C_A, 9},
    {kMnMov, C_A, C_ABS, 10},
    {kMnMov, C_ABS, C_A, 11},
    {kMnMov, kCPsw, C_IMM_BYTE, 12},
    {kMnMov, C_A, kCPsw, 13},
    {kMnMov, kCPsw, C_A, 14},
    {kMnMov, C_A, kCDeInd, 15},
    {kMnMov, kCDeInd, C_A, 16},
    {kMnMov, C_A, C_HL_IND, 17},
    {kMnMov, C_HL_IND, C_A, 18},
    {kMnMov, C_A, C_HL_BYTE, 19},
    {kMnMov, C_HL_BYTE, C_A, 20},
    {kMnMov, C_A, C_HL_B, 21},
    {kMnMov, C_HL_B, C_A, 22},
    {kMnMov, C_A, C_HL_C, 23},
    {kMnMov, C_HL_C, C_A, 24},
    {kMnXch, C_A, C_R, 25},
    {kMnXch, C_A, C_SADDR, 26},
    {kMnXch, C_A, kCSfr, 27},
    {kMnXch, C_A, C_ABS, 28},
    {kMnXch, C_A, kCDeInd, 29},
    {kMnXch, C_A, C_HL_IND, 30},
    {kMnXch, C_A, C_HL_BYTE, 31},
    {kMnXch, C_A, C_HL_B, 32},
    {kMnXch, C_A, C_HL_C, 33},
    {kMnMovw, kCRpAny, kCImmWord, 34},
    {kMnMovw, kCSaddrEven, kCImmWord, 35},
    {kMnMovw, kCSfr, kCImmWord, 36},
    {kMnMovw, kCAx, kCSaddrEven, 37},
    {kMnMovw, kCSaddrEven, kCAx, 38},
    {kMnMovw, kCAx, kCSfr, 39},
    {kMnMovw, kCSfr, kCAx, 40},
    {kMnMovw, kCAx, kCRp, 41},
    {kMnMovw, kCRp, kCAx, 42},
    {kMnMovw, kCAx, C_ABS, 43},
    {kMnMovw, C_ABS, kCAx, 44},
    {kMnMovw, kCSp, kCImmWord, 192},
    {kMnMovw, kCSp, kCAx, 193},
    {kMnMovw, kCAx, kCSp, 194},
    {kMnXchw, kCAx, kCRp, 45},
    ALU(kMnAdd, 46),
    ALU(kMnAddc, 56),
    ALU(kMnSub, 66),
    ALU(kMnSubc, 76),
    ALU(kMnAnd, 86),
    ALU(kMnOr, 96),
    ALU(kMnXor, 106),
    ALU(kMnCmp, 116),
    {kMnAddw, kCAx, kCImmWord, 126},
    {kMnSubw, kCAx, kCImmWord, 127},
    {kMnCmpw, kCAx, kCImmWord, 128},
    {kMnMulu, kCX, C_NONE, 129},
    {kMnDivuw, kCC, C_NONE, 130},
    {kMnInc, C_R, C_NONE, 131},
    {kMnInc, C_A, C_NONE, 131},
    {kMnInc, C_SADDR, C_NONE, 132},
    {kMnDec, C_R, C_NONE, 133},
    {kMnDec, C_A, C_NONE, 133},
    {kMnDec, C_SADDR, C_NONE, 134},
    {kMnIncw, kCRpAny, C_NONE, 135},
    {kMnDecw, kCRpAny, C_NONE, 136},
    {kMnRor, C_A, kCValue, 137},
    {kMnRol, C_A, kCValue, 138},
    {kMnRorc, C_A, kCValue, 139},
    {kMnRolc, C_A, kCValue, 140},
    {kMnRor4, C_HL_IND, C_NONE, 141},
    {kMnRol4, C_HL_IND, C_NONE, 142},
    CY_BITS(kMnMov1, 145),
    {kMnMov1, C_SADDR_BIT, C_CY, 150},
    {kMnMov1, C_SFR_BIT, C_CY, 151},
    {kMnMov1, C_A_BIT, C_CY, 152},
    {kMnMov1, C_PSW_BIT, C_CY, 153},
    {kMnMov1, C_HL_BIT, C_CY, 154},
    CY_BITS(kMnAnd1, 155),
    CY_BITS(kMnOr1, 160),
    CY_BITS(kMnXor1, 165),
    BITS(kMnSet1, 170),
    {kMnSet1, C_CY, C_NONE, 180},
    BITS(kMnClr1, 175),
    {kMnClr1, C_CY, C_NONE, 181},
    {kMnNot1, C_CY, C_NONE, 182},
    {kMnCall, C_ABS, C_NONE, 183},
    {kMnCall, kCValue, C_NONE, 183},
    {kMnCallf, kCAddr11, C_NONE, 184},
    {kMnCallt, kCAddr5, C_NONE, 185},
    {kMnPush, kCPsw, C_NONE, 188},
    {kMnPush, kCRpAny, C_NONE, 189},
    {kMnPop, kCPsw, C_NONE, 190},
    {kMnPop, kCRpAny, C_NONE, 191},
    {kMnBr, C_ABS, C_NONE, 195},
    {kMnBr, kCValue, C_NONE, 195},
    {kMnBr, kCRel, C_NONE, 196},
    {kMnBr, kCAx, C_NONE, 197},
    {kMnBc, kCRel, C_NONE, 198},
    {kMnBc, kCValue, C_NONE, 198},
    {kMnBnc, kCRel, C_NONE, 199},
    {kMnBnc, kCValue, C_NONE, 199},
    {kMnBz, kCRel, C_NONE, 200},
    {kMnBz, kCValue, C_NONE, 200},
    {kMnBnz, kCRel, C_NONE, 201},
    {kMnBnz, kCValue, C_NONE, 201},
    BIT_BRANCH(kMnBt, 202, kCRel),
    BIT_BRANCH(kMnBt, 202, kCValue),
    BIT_BRANCH(kMnBf, 207, kCRel),
    BIT_BRANCH(kMnBf, 207, kCValue),
    BIT_BRANCH(kMnBtclr, 212, kCRel),
    BIT_BRANCH(kMnBtclr, 212, kCValue),
    {kMnDbnz, kCB, kCRel, 217},
    {kMnDbnz, kCC, kCRel, 218},
    {kMnDbnz, C_SADDR, kCRel, 219},
    {kMnDbnz, C_SADDR, kCValue, 219},
    {kMnSel, kCRbn, C_NONE, 220},
};
#undef ALU
#undef CY_BITS
#undef BITS
#undef BIT_BRANCH

// Module state of the assembler.
char g_line[kLineMax + 1];
uint8_t g_out[kOutMax];
uint32_t g_count;
uint32_t g_addr32;
uint16_t g_addr16;
Operand g_op[2];
unsigned g_form;
char g_name[kNameMax];
char g_module[kNameMax], g_function[kNameMax];
char g_scratch[kNameMax];

bool isBitMnemonic(uint8_t mn) {
    return (mn >= kMnMov1 && mn <= kMnNot1) || mn == kMnBt || mn == kMnBf || mn == kMnBtclr;
}

void skipSpaces(const char*& p) {
    while (*p == ' ')
        ++p;
}

uint16_t rangeFlags(uint16_t v) {
    uint16_t f = 0x0080;
    if (v <= 7) f |= 0x0001;
    if (v < 256) f |= 0x0002;
    if (v >= 64 && v <= 127) f |= 0x0004;
    if (v >= 0x0800 && v <= 0x0FFF) f |= 0x0008;
    if (v <= 0xFEFF) f |= 0x0010;
    if (v >= 0xFE20 && v <= 0xFF1F) f |= 0x0020;
    if (v >= 0xFF00) f |= 0x0040;
    if (v & 1) f |= 0x4000;
    return f;
}

void setValue(Operand& o, uint32_t v32, uint16_t v16) {
    o.kind = kKValue;
    o.v32 = v32;
    o.v16 = v16;
    o.flags = rangeFlags(v16);
}

// Access word of a named SFR.
uint16_t sfrAccess(const char* name) {
    uint16_t size = 0, acc = 0;
    if (kcSfrGetSize(name, &size) != 0) size = 0;
    if (kcSfrGetAccType(name, &acc) != 0) acc = 0;
    // The kernel answers the register's size code; the access-type pairs
    // (bits 0/1 one bit, 4/5 byte, 6/7 word) say which other widths a
    // register allows, such as the bits of a byte port.
    uint16_t w = 0;
    if ((size & 1) || (acc & 0x03)) w |= kAccBit;
    if ((size & 4) || (acc & 0x30)) w |= kAccByte;
    if ((size & 8) || (acc & 0xC0)) w |= kAccWord;
    if (acc & 0x51) w |= kAccRead;
    if (acc & 0xA2) w |= kAccWrite;
    return w;
}

// Copies s[0..n) into buf as a NUL-terminated name; false when too long.
bool copyName(const char* s, int n, char* buf, int size) {
    if (n <= 0 || n >= size) return false;
    std::memcpy(buf, s, static_cast<size_t>(n));
    buf[n] = 0;
    return true;
}

int trimmed(const char* s, const char* end) {
    while (end > s && end[-1] == ' ')
        --end;
    return static_cast<int>(end - s);
}

bool isSaddr(uint16_t a) {
    return a >= 0xFE20 && a <= 0xFF1F;
}

// Bit operand on an address: saddr.bit or sfr.bit by the address.
bool setBitAddress(Operand& o, uint16_t address, uint8_t bit) {
    if (bit > 7) return false;
    if (isSaddr(address)) {
        o.kind = kKSaddrBit;
    } else if (address >= 0xFF00) {
        o.kind = kKSfrBit;
    } else {
        return false;
    }
    o.v16 = address;
    o.v32 = address;
    o.bit = bit;
    o.flags = rangeFlags(address);
    return true;
}

// Evaluates a value with the assembler's range rule.
bool evalValue(const char*& p, const Operand& o, uint32_t& v) {
    if (exprEval(p, v) != 0) return false;
    return v <= 0xFFFF || o.mark == kMRel || o.mark == kMAbsAbs || o.mark == kMRelAbs;
}

// A bit mnemonic's operand may be an SFR bit name or a program bit symbol.
bool parseBitName(const char*& p, Operand& o) {
    const char* t = p;
    while (!isTokenEnd(*t))
        ++t;
    const int n = static_cast<int>(t - p);
    if (n == 0 || findKeyword(p, n)) return false;
    const char* name = p;
    int len = n;
    if (const void* bs = std::memchr(p, '\\', static_cast<size_t>(n))) {
        name = static_cast<const char*>(bs) + 1;
        len = static_cast<int>(t - name);
    }
    if (!copyName(name, len, g_name, 64)) return false;
    uint32_t address = 0;
    uint8_t bit = 0xFF;
    if (kcSfrGetAdr(g_name, &address, &bit) == 0 && bit != 0xFF) {
        if (address > 0xFFFF || !setBitAddress(o, static_cast<uint16_t>(address), bit))
            return false;
        o.access = sfrAccess(g_name);
        o.sfr = true;
        p = t;
        return true;
    }
    uint32_t type = 0, size = 0, extra = 0;
    uint8_t attr = 0;
    uint16_t dims[4];
    if (kcSymGetType(0, ".", ".", g_name, 0, &type, &attr, &size, g_scratch) != 0) return false;
    if (kcSymGetAdvinfo(0, ".", ".", g_name, 0) != 0) return false;
    if (kcSymRetAdvinfo(g_scratch, &address, &type, &attr, &size, &extra, dims) != 0) return false;
    if (!(type & 0x40)) return false; // not a bit symbol: read it as an expression
    if (!setBitAddress(o, address & 0xFFFF, (address >> 16) & 0xFF)) return false;
    p = t;
    return true;
}

// x.n with x a keyword, an SFR name or an expression.
bool parseBitOperand(const char*& p, const char* dot, Operand& o) {
    const int n = trimmed(p, dot);
    const Keyword* k = findKeyword(p, n);
    uint16_t address = 0;
    bool value = false;
    if (k && k->kind == kKReg && k->index == 2) {
        o.kind = kKABit;
    } else if (k && k->kind == kKReg && k->index == 1) {
        o.kind = kKXBit;
    } else if (k && k->kind == kKWordReg && k->index == 1) {
        o.kind = kKPswBit;
    } else if (k && k->kind == kKBracket && k->index == 6) {
        o.kind = kKHlBit;
    } else if (k) {
        return false;
    } else {
        uint32_t a = 0;
        uint8_t bitinfo = 0;
        if (copyName(p, n, g_name, 64) && kcSfrGetAdr(g_name, &a, &bitinfo) == 0) {
            if (a > 0xFFFF) return false;
            o.access = sfrAccess(g_name);
            o.sfr = true;
        } else {
            const char* q = p;
            if (!evalValue(q, o, a)) return false;
            skipSpaces(q);
            if (q != dot) return false;
        }
        address = static_cast<uint16_t>(a);
        value = true;
    }
    const char* q = dot + 1;
    uint32_t bit = 0;
    if (exprEval(q, bit) != 0 || bit > 7) return false;
    p = q;
    o.bit = static_cast<uint8_t>(bit);
    if (!value) return true;
    if (!setBitAddress(o, address, o.bit)) return false;
    // In the SFR page the bit's own name, when it has one, gives the access
    // word, also where the register was named.
    if (address >= 0xFF00 && kcSfrGetSym(address, o.bit, kSfrBit, g_name) == 0) {
        g_name[kNameMax - 1] = 0;
        o.access = sfrAccess(g_name);
        o.sfr = true;
    }
    return true;
}

// A keyword operand: its kind and index (the index is also its flags).
bool takeKeyword(const char*& p, int n, Operand& o) {
    const Keyword* k = findKeyword(p, n);
    if (!k) return false;
    o.kind = k->kind;
    o.index = k->index;
    o.flags = k->index;
    p += n;
    return true;
}

bool parseBracketed(const char*& p, const char* end, Operand& o) {
    const int n = trimmed(p, end);
    if (*p != '[') return false;
    if (takeKeyword(p, n, o)) return true;
    const bool hl = n > 4 && sameWord(p, 4, "[HL+");
    const char* q = p + (hl ? 4 : 1);
    uint32_t v = 0;
    if (exprEval(q, v) != 0 || q[-1] != ']') return false;
    if (hl) {
        if (v >= 256) return false;
        o.kind = kKHlPlus;
        o.index = 3;
        o.v16 = static_cast<uint16_t>(v);
        o.v32 = v;
        o.flags = 3;
    } else {
        if (v < 0x40 || v > 0x7E || (v & 1)) return false;
        o.kind = kKAddr5;
        o.v16 = static_cast<uint16_t>(v);
        o.v32 = v;
        o.flags = rangeFlags(o.v16);
    }
    p = q;
    return true;
}

bool parsePlain(const char*& p, const char* end, Operand& o) {
    const int n = trimmed(p, end);
    if (takeKeyword(p, n, o)) return true;
    // An SFR name standing alone.
    int t = 0;
    while (!isTokenEnd(p[t]))
        ++t;
    uint32_t address = 0;
    uint8_t bitinfo = 0;
    if (t == n && copyName(p, n, g_name, 64) && kcSfrGetAdr(g_name, &address, &bitinfo) == 0) {
        if (address > 0xFFFF) return false;
        setValue(o, address, static_cast<uint16_t>(address));
        o.access = sfrAccess(g_name);
        o.sfr = true;
        if (address < 0xFF00 && o.mark == kMNone) o.mark = kMAbs;
        p += n;
        return true;
    }
    // "$" alone after a mark: the assembled address.
    if (n == 1 && *p == '$' && o.mark != kMNone) {
        setValue(o, g_addr32, g_addr16);
        ++p;
        return true;
    }
    // A signed value: [$] sign expression, as if a 0 stood before the sign.
    const bool here = *p == '$' && (p[1] == '+' || p[1] == '-');
    if (here || *p == '+' || *p == '-') {
        const char* q = p + (here ? 1 : 0);
        uint32_t r = 0;
        if (!evalValue(q, o, r)) return false;
        const uint32_t base32 = here ? g_addr32 : 0;
        const uint16_t base16 = here ? g_addr16 : 0;
        setValue(o, base32 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r))),
                 static_cast<uint16_t>(base16 + r));
        p = q;
        return true;
    }
    uint32_t v = 0;
    if (!evalValue(p, o, v)) return false;
    setValue(o, v, static_cast<uint16_t>(v));
    return true;
}

bool parseOperand(const char*& p, Operand& o, uint8_t mn) {
    o = Operand{};
    o.present = true;
    struct MarkText {
        const char* text;
        int mark;
    };
    static const MarkText kMarks[] = {{"&!", kMAmpAbs}, {"!!", kMAbsAbs}, {"$!", kMRelAbs},
                                      {"&", kMAmp},     {"#", kMImm},     {"!", kMAbs},
                                      {"$", kMRel},     {"/", kMSlash}};
    for (const MarkText& m : kMarks) {
        const size_t len = std::strlen(m.text);
        if (std::strncmp(p, m.text, len) == 0) {
            o.mark = m.mark;
            p += len;
            break;
        }
    }
    if (isBitMnemonic(mn) && parseBitName(p, o)) return true;
    const char* end = p;
    while (*end && *end != ',')
        ++end;
    int depth = 0, brackets = 0, dots = 0;
    const char* dot = nullptr;
    for (const char* q = p; q < end; ++q) {
        if (*q == '[') {
            if (depth++ > 0 || brackets++ > 0) return false;
        } else if (*q == ']') {
            if (--depth < 0) return false;
        } else if (*q == '.') {
            if (depth > 0 || dots++ > 0) return false;
            dot = q;
        }
    }
    if (depth != 0) return false;
    if (dot) return parseBitOperand(p, dot, o);
    if (brackets) return parseBracketed(p, end, o);
    return parsePlain(p, end, o);
}

// Directives: ORG, DB, DW (result 1), END and "." (result 2), DS and DBIT.
int16_t directive(uint8_t code, const char* p) {
    if (code == kDirEnd) return 2;
    if (code == kDirDs || code == kDirDbit) {
        g_dasm.message = kMsgDirective;
        return -1;
    }
    skipSpaces(p);
    if (*p == 0) return -1;
    if (code == kDirOrg) {
        uint32_t v = 0;
        if (exprEval(p, v) != 0) return -1;
        skipSpaces(p);
        return *p == 0 ? 1 : -1;
    }
    const bool words = code == kDirDw;
    const int max_values = words ? kOutMax / 2 : kOutMax;
    for (int values = 0;; ++values) {
        uint32_t v = 0;
        if (values == max_values || exprEval(p, v) != 0) return -1;
        if (v > (words ? 0xFFFFu : 0xFFu)) return -1;
        g_out[g_count++] = static_cast<uint8_t>(v);
        if (words) g_out[g_count++] = static_cast<uint8_t>(v >> 8);
        skipSpaces(p);
        if (*p == 0) return 1;
        if (*p != ',') return -1;
        ++p;
    }
}

// SFR access check; 0 when allowed, else the result.
int16_t checkAccess(uint8_t mn) {
    const Operand& a = g_op[0];
    const Operand& b = g_op[1];
    if (!a.sfr && !b.sfr) return 0;
    if (a.sfr && (mn == kMnXch || mn == kMnAnd1 || mn == kMnOr1 || mn == kMnXor1)) {
        g_dasm.message = kMsgOperand1;
        return -1;
    }
    const uint16_t w = a.sfr ? a.access : b.access;
    uint16_t need = 0, msg = 0;
    if (mn == kMnMov || mn == kMnXch) {
        need = kAccByte, msg = kMsgNoByte;
    } else if (mn == kMnMovw) {
        need = kAccWord, msg = kMsgNoWord;
    } else if (isBitMnemonic(mn)) {
        need = kAccBit, msg = kMsgNoBit;
    }
    if (need && !(w & need)) {
        g_dasm.message = msg;
        return static_cast<int16_t>(msg);
    }
    return 0;
}

bool insert(const IsaForm& f, int i, const Operand& o) {
    uint8_t* b = g_out;
    const int pos = f.pos[i];
    switch (f.enc[i]) {
    case kOkNone:
    case kOkBOrC:
        return true;
    case kOkR:
        b[pos] = static_cast<uint8_t>(b[pos] + (o.index - 1));
        return true;
    case kOkRp:
        b[pos] = static_cast<uint8_t>(b[pos] + 2 * (o.index - 1));
        return true;
    case kOkRbn: {
        const int n = o.index - 1;
        b[pos] = static_cast<uint8_t>(b[pos] + 8 * (n & 1) + 16 * (n & 2));
        return true;
    }
    case kOkSfr:
    case kOkSfrp:
    case kOkSaddr:
    case kOkSaddrp:
    case kOkByte:
        b[pos] = static_cast<uint8_t>(o.v16);
        return true;
    case kOkAddr16:
    case kOkWord:
        if (o.v32 > 0xFFFF) return false;
        b[pos] = static_cast<uint8_t>(o.v16);
        b[pos + 1] = static_cast<uint8_t>(o.v16 >> 8);
        return true;
    case kOkAddr11:
        b[pos] = static_cast<uint8_t>(b[pos] + 16 * ((o.v16 >> 8) & 7));
        b[pos + 1] = static_cast<uint8_t>(o.v16);
        return true;
    case kOkAddr5:
        b[pos] = static_cast<uint8_t>(b[pos] | (o.v16 & 0x3E));
        return true;
    case kOkBit:
        b[pos] = static_cast<uint8_t>(b[pos] + 16 * o.bit);
        return true;
    case kOkSaddrBit:
    case kOkSfrBit:
        b[pos] = static_cast<uint8_t>(b[pos] + 16 * o.bit);
        b[pos + 1] = static_cast<uint8_t>(o.v16);
        return true;
    case kOkRel: {
        // A 16-bit target wraps like the decoder's; a wider one is compared
        // with the full address.
        long long d;
        if (o.v32 > 0xFFFF)
            d = static_cast<long long>(o.v32) - (static_cast<long long>(g_addr32) + f.length);
        else
            d = static_cast<int16_t>(static_cast<uint16_t>(o.v16 - g_addr16 - f.length));
        if (d < -128 || d > 127) return false;
        b[pos] = static_cast<uint8_t>(d);
        return true;
    }
    default:
        return false;
    }
}

bool encode(unsigned form) {
    const IsaForm& f = kForms[form];
    std::memcpy(g_out, f.opcode, f.length);
    g_count = f.length;
    for (int i = 0; i < 2; ++i)
        if (!insert(f, i, g_op[i])) return false;
    return true;
}

int16_t assemble() {
    char* mn_text = g_line;
    while (*mn_text == ' ')
        ++mn_text;
    const char* p = mn_text;
    int n = 0;
    while (!isTokenEnd(p[n]))
        ++n;
    if (n == 0 && p[0] == '.') n = 1;
    for (int i = 0; i < n; ++i)
        mn_text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mn_text[i])));
    int mn = 0;
    for (int i = 1; i < kMnemonicCount; ++i)
        if (kMnemonics[i].length == n && std::strncmp(kMnemonics[i].text, mn_text, n) == 0) mn = i;
    if (mn == 0) return -1;
    p += n;
    const IsaMnemonic& m = kMnemonics[mn];
    if (m.cls == kMcDirective) return directive(m.code, p);
    if (m.cls == kMcPlain) {
        if (*p != 0) return -1;
        g_form = m.code;
        encode(g_form);
        return 0;
    }
    const uint8_t mnemonic = static_cast<uint8_t>(mn);
    skipSpaces(p);
    if (*p == 0 || *p == ',' || !parseOperand(p, g_op[0], mnemonic)) {
        g_dasm.message = kMsgOperand1;
        return -1;
    }
    skipSpaces(p);
    if (*p == ',') {
        ++p;
        skipSpaces(p);
        if (!parseOperand(p, g_op[1], mnemonic)) return -1;
        skipSpaces(p);
    }
    if (*p != 0) return -1;
    if (int16_t r = checkAccess(mnemonic)) return r;

    const bool branch1 = mnemonic >= kMnBr && mnemonic <= kMnBnz;
    const bool branch2 =
        mnemonic == kMnBt || mnemonic == kMnBf || mnemonic == kMnBtclr || mnemonic == kMnDbnz;
    const Operand& target = branch1 ? g_op[0] : g_op[1];
    if ((branch1 || branch2) && target.kind == kKValue && target.v16 >= g_dasm.branchLimit) {
        g_dasm.message = kMsgBranchLimit;
        g_count = 0;
        return 0;
    }
    unsigned form = 0;
    for (const Candidate& c : kCandidates) {
        if (c.mnemonic != mnemonic || !matches(c.c1, g_op[0]) || !matches(c.c2, g_op[1])) continue;
        form = c.form;
        if (mnemonic == kMnBr && c.c1 == kCValue) {
            g_dasm.message = kMsgBrByDistance;
            const int d = static_cast<int16_t>(static_cast<uint16_t>(g_op[0].v16 - g_addr16 - 2));
            form = (d >= -128 && d <= 127) ? 196 : 195;
        }
        break;
    }
    if (form == 0) return -1;
    g_form = form;
    if (mnemonic == kMnMovw && g_op[0].kind == kKValue && (g_op[0].v16 & 1))
        g_dasm.message = kMsgOddWord;
    if (!encode(form)) return -1;
    return 0;
}

} // namespace

MVXDASM_API int16_t asmana(uint32_t address, const char* text, unsigned char** bytes,
                           uint32_t* bytecount, uint16_t* code) {
    sxadinit();
    g_dasm.message = 0;
    g_count = 0;
    g_form = 0;
    g_op[0] = Operand{};
    g_op[1] = Operand{};
    g_addr32 = address;
    g_addr16 = static_cast<uint16_t>(address);
    int16_t result = -1;
    if (text && strnlen(text, kLineMax + 1) <= static_cast<size_t>(kLineMax)) {
        std::strcpy(g_line, text);
        // Symbols resolve in the scope of the assembled address; only a
        // position that could be read is put back afterwards.
        uint32_t prog = 0, position = 0;
        uint16_t line = 0;
        const bool saved = kcCrnGetCrnt(&prog, g_module, g_function, &line, &position) == 0;
        kcCrnSetCrnt(1, address);
        result = assemble();
        if (saved) kcCrnSetCrnt(prog, position);
    }
    if (result != 0 && result != 1) g_count = 0;
    if (bytes) *bytes = g_out;
    if (bytecount) *bytecount = g_count;
    if (code) *code = g_dasm.message;
    return result;
}
