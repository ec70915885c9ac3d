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

// Turns one line of assembler text into instruction or data bytes. asmana clears the module state,
// copies the line, moves the kernel's current position to the address and calls assemble, which
// looks up the mnemonic and sends directives to directive. For instructions parse_operand fills
// g_op, check_access tests named SFRs, and the first fitting row of kCandidates gives the form
// that encode writes. Bytes, count and message travel through g_out, g_count and g_dasm, so calls
// must not overlap and the next call overwrites the bytes.
constexpr int kLineMax = 2047;
// Size of g_out; it also limits DB to ten values and DW to five. Instruction forms need at most
// four bytes.
constexpr int kOutMax = 10;

// Message codes.
constexpr uint16_t MSG_BR_BY_DISTANCE = 7002, MSG_BRANCH_LIMIT = 7006, MSG_NO_BIT = 7201,
                   MSG_NO_BYTE = 7202, MSG_NO_WORD = 7203, MSG_ODD_WORD = 7300,
                   MSG_DIRECTIVE = 7402, MSG_OPERAND1 = 7403;

// Addressing marks (added to the operand's kind).
constexpr int M_NONE = 0, M_AMP = 20, M_IMM = 40, M_ABS = 60, M_AMP_ABS = 80, M_REL = 100,
              M_SLASH = 120, M_ABS_ABS = 160, M_REL_ABS = 180;

// Operand kinds after the mark.
constexpr uint8_t K_REG = 1, K_PAIR = 2, K_CY = 3, K_BRACKET = 6, K_HL_PLUS = 7, K_VALUE = 9,
                  K_SADDR_BIT = 10, K_WORD_REG = 11, K_SFR_BIT = 12, K_A_BIT = 13, K_X_BIT = 14,
                  K_PSW_BIT = 15, K_ADDR5 = 16, K_BANK = 17, K_HL_REG = 18, K_HL_BIT = 19;

// SFR access word bits.
constexpr uint16_t ACC_READ = 0x08, ACC_WRITE = 0x10, ACC_BIT = 0x04, ACC_BYTE = 0x02,
                   ACC_WORD = 0x01;

// One parsed operand. A value-initialised one has present false, which is how a missing second
// operand matches C_NONE.
struct Operand {
    bool present;
    int mark;
    int kind;
    // Keyword indexes start at 1; for registers, pairs and banks insert takes index - 1 as the
    // code.
    int index; // keyword index
    // For values these are the range_flags bits, for keywords merely the index again, so test them
    // together with the kind.
    uint16_t flags;
    uint16_t v16;
    // Keeps the full width that v16 loses; insert uses it to refuse wide words and to measure
    // relative distances across banks.
    uint32_t v32;
    uint8_t bit;
    uint16_t access;
    bool sfr; // the operand named a special function register
    // Marks are multiples of 20 and kinds stay below 20, so the sum is unambiguous: "#5" gives 40
    // + 9 = 49. A new kind must not reach 20.
    int code() const { return mark + kind; }
};

struct Keyword {
    const char* text;
    uint8_t kind, index;
};
// Functional and absolute names share an index, so X and R0 encode alike. Bracketed entries match
// as whole text, so "[HL+B]" must be written without inner spaces.
const Keyword kKeywords[] = {
    {"X", K_REG, 1},         {"R0", K_REG, 1},        {"A", K_REG, 2},
    {"R1", K_REG, 2},        {"C", K_REG, 3},         {"R2", K_REG, 3},
    {"B", K_REG, 4},         {"R3", K_REG, 4},        {"E", K_REG, 5},
    {"R4", K_REG, 5},        {"D", K_REG, 6},         {"R5", K_REG, 6},
    {"L", K_REG, 7},         {"R6", K_REG, 7},        {"H", K_REG, 8},
    {"R7", K_REG, 8},        {"AX", K_PAIR, 1},       {"RP0", K_PAIR, 1},
    {"BC", K_PAIR, 2},       {"RP1", K_PAIR, 2},      {"DE", K_PAIR, 3},
    {"RP2", K_PAIR, 3},      {"HL", K_PAIR, 4},       {"RP3", K_PAIR, 4},
    {"PSW", K_WORD_REG, 1},  {"PC", K_WORD_REG, 2},   {"SP", K_WORD_REG, 3},
    {"ES", K_WORD_REG, 4},   {"CY", K_CY, 1},         {"RB0", K_BANK, 1},
    {"RB1", K_BANK, 2},      {"RB2", K_BANK, 3},      {"RB3", K_BANK, 4},
    {"[DE+]", K_BRACKET, 1}, {"[HL+]", K_BRACKET, 2}, {"[DE-]", K_BRACKET, 3},
    {"[HL-]", K_BRACKET, 4}, {"[DE]", K_BRACKET, 5},  {"[HL]", K_BRACKET, 6},
    {"[HL+B]", K_HL_REG, 1}, {"[HL+C]", K_HL_REG, 2},
};

const Keyword* find_keyword(const char* s, int n) {
    for (const Keyword& k : kKeywords)
        if (same_word(s, n, k.text)) return &k;
    return nullptr;
}

// Operand classes of the candidate lists.
enum Cls : uint8_t {
    C_NONE,
    C_R,
    C_A,
    C_B,
    C_C,
    C_X,
    C_AX,
    C_RP,
    C_RP_ANY,
    C_CY,
    C_SP,
    C_PSW,
    C_DE_IND,
    C_HL_IND,
    C_HL_BYTE,
    C_HL_B,
    C_HL_C,
    C_RBN,
    C_SADDR,
    C_SADDR_EVEN,
    C_SFR,
    C_SADDR_BIT,
    C_SFR_BIT,
    C_A_BIT,
    C_PSW_BIT,
    C_HL_BIT,
    C_IMM_BYTE,
    C_IMM_WORD,
    C_ABS,
    C_REL,
    C_VALUE,
    C_ADDR11,
    C_ADDR5,
};

// Tests one operand against a class. As code() contains the mark, a keyword written with a mark,
// such as "#A", fits none of the keyword classes.
bool matches(Cls c, const Operand& o) {
    if (c == C_NONE) return !o.present;
    if (!o.present) return false;
    const int code = o.code();
    auto key = [&](int kind, int index) { return code == kind && o.index == index; };
    switch (c) {
    // A is left out because it has rows of its own; a row that takes every register lists C_A
    // separately.
    case C_R:
        return code == K_REG && o.index != 2;
    case C_A:
        return key(K_REG, 2);
    case C_B:
        return key(K_REG, 4);
    case C_C:
        return key(K_REG, 3);
    case C_X:
        return key(K_REG, 1);
    case C_AX:
        return key(K_PAIR, 1);
    // AX, index 1, is excluded here; rows that accept it use C_RP_ANY.
    case C_RP:
        return code == K_PAIR && o.index != 1;
    case C_RP_ANY:
        return code == K_PAIR;
    case C_CY:
        return code == K_CY;
    case C_SP:
        return key(K_WORD_REG, 3);
    case C_PSW:
        return key(K_WORD_REG, 1);
    case C_DE_IND:
        return key(K_BRACKET, 5);
    case C_HL_IND:
        return key(K_BRACKET, 6);
    case C_HL_BYTE:
        return key(K_HL_PLUS, 3);
    case C_HL_B:
        return key(K_HL_REG, 1);
    case C_HL_C:
        return key(K_HL_REG, 2);
    case C_RBN:
        return code == K_BANK;
    // Flag 0x20 covers 0xFE20 to 0xFF1F and overlaps the SFR flag 0x40 from 0xFF00 to 0xFF1F.
    // There the order of the candidates decides, and MOV lists the short direct form first.
    case C_SADDR:
        return code == K_VALUE && (o.flags & 0x20);
    case C_SADDR_EVEN:
        return code == K_VALUE && (o.flags & 0x20) && !(o.flags & 0x4000);
    case C_SFR:
        return code == K_VALUE && (o.flags & 0x40);
    case C_SADDR_BIT:
        return code == K_SADDR_BIT;
    case C_SFR_BIT:
        return code == K_SFR_BIT;
    case C_A_BIT:
        return code == K_A_BIT;
    case C_PSW_BIT:
        return code == K_PSW_BIT;
    case C_HL_BIT:
        return code == K_HL_BIT;
    // An immediate below 256 fits this class and C_IMM_WORD alike; the mnemonic's rows decide
    // which one counts.
    case C_IMM_BYTE:
        return code == M_IMM + K_VALUE && (o.flags & 0x02);
    case C_IMM_WORD:
        return code == M_IMM + K_VALUE;
    case C_ABS:
        return code == M_ABS + K_VALUE;
    case C_REL:
        return code == M_REL + K_VALUE;
    case C_VALUE:
        return code == K_VALUE;
    // Accepts the target with or without "!", but only from 0x0800 to 0x0FFF, the range the 11-bit
    // encoding can express.
    case C_ADDR11:
        return (code == K_VALUE || code == M_ABS + K_VALUE) && (o.flags & 0x08);
    case C_ADDR5:
        return code == K_ADDR5 && (o.flags & 0x04) && !(o.flags & 0x4000);
    default:
        return false;
    }
}

struct Candidate {
    uint8_t mnemonic;
    Cls c1, c2;
    uint8_t form;
};

// Eleven rows over the ten consecutive forms b to b + 9. "A,A" needs its own row because C_R
// excludes A, and it shares form b + 3 with "r,A".
#define ALU(mn, b)                                                                                 \
    {mn, C_A, C_IMM_BYTE, b}, {mn, C_SADDR, C_IMM_BYTE, b + 1}, {mn, C_A, C_R, b + 2},             \
        {mn, C_R, C_A, b + 3}, {mn, C_A, C_A, b + 3}, {mn, C_A, C_SADDR, b + 4},                   \
        {mn, C_A, C_ABS, b + 5}, {mn, C_A, C_HL_IND, b + 6}, {mn, C_A, C_HL_BYTE, b + 7},          \
        {mn, C_A, C_HL_B, b + 8}, {                                                                \
        mn, C_A, C_HL_C, b + 9                                                                     \
    }
// Five consecutive forms with CY as the first operand; for MOV1 they are 145 to 149, and the
// opposite direction follows as 150 to 154.
#define CY_BITS(mn, b)                                                                             \
    {mn, C_CY, C_SADDR_BIT, b}, {mn, C_CY, C_SFR_BIT, b + 1}, {mn, C_CY, C_A_BIT, b + 2},          \
        {mn, C_CY, C_PSW_BIT, b + 3}, {                                                            \
        mn, C_CY, C_HL_BIT, b + 4                                                                  \
    }
// Five consecutive forms for a single bit operand: SET1 takes 170 to 174 and CLR1 175 to 179.
#define BITS(mn, b)                                                                                \
    {mn, C_SADDR_BIT, C_NONE, b}, {mn, C_SFR_BIT, C_NONE, b + 1}, {mn, C_A_BIT, C_NONE, b + 2},    \
        {mn, C_PSW_BIT, C_NONE, b + 3}, {                                                          \
        mn, C_HL_BIT, C_NONE, b + 4                                                                \
    }
// t is the class of the branch target. Each mnemonic expands this twice with the same forms, so
// the target may stand with or without "$".
#define BIT_BRANCH(mn, b, t)                                                                       \
    {mn, C_SADDR_BIT, t, b}, {mn, C_SFR_BIT, t, b + 1}, {mn, C_A_BIT, t, b + 2},                   \
        {mn, C_PSW_BIT, t, b + 3}, {                                                               \
        mn, C_HL_BIT, t, b + 4                                                                     \
    }

// Candidate lists, grouped by mnemonic and tried in order.
const Candidate kCandidates[] = {
    {MN_MOV, C_R, C_IMM_BYTE, 1},
    {MN_MOV, C_A, C_IMM_BYTE, 1},
    {MN_MOV, C_SADDR, C_IMM_BYTE, 2},
    {MN_MOV, C_SFR, C_IMM_BYTE, 3},
    {MN_MOV, C_A, C_R, 4},
    {MN_MOV, C_R, C_A, 5},
    {MN_MOV, C_A, C_SADDR, 6},
    {MN_MOV, C_SADDR, C_A, 7},
    {MN_MOV, C_A, C_SFR, 8},
    {MN_MOV, C_SFR, C_A, 9},
    {MN_MOV, C_A, C_ABS, 10},
    {MN_MOV, C_ABS, C_A, 11},
    {MN_MOV, C_PSW, C_IMM_BYTE, 12},
    {MN_MOV, C_A, C_PSW, 13},
    {MN_MOV, C_PSW, C_A, 14},
    {MN_MOV, C_A, C_DE_IND, 15},
    {MN_MOV, C_DE_IND, C_A, 16},
    {MN_MOV, C_A, C_HL_IND, 17},
    {MN_MOV, C_HL_IND, C_A, 18},
    {MN_MOV, C_A, C_HL_BYTE, 19},
    {MN_MOV, C_HL_BYTE, C_A, 20},
    {MN_MOV, C_A, C_HL_B, 21},
    {MN_MOV, C_HL_B, C_A, 22},
    {MN_MOV, C_A, C_HL_C, 23},
    {MN_MOV, C_HL_C, C_A, 24},
    {MN_XCH, C_A, C_R, 25},
    {MN_XCH, C_A, C_SADDR, 26},
    {MN_XCH, C_A, C_SFR, 27},
    {MN_XCH, C_A, C_ABS, 28},
    {MN_XCH, C_A, C_DE_IND, 29},
    {MN_XCH, C_A, C_HL_IND, 30},
    {MN_XCH, C_A, C_HL_BYTE, 31},
    {MN_XCH, C_A, C_HL_B, 32},
    {MN_XCH, C_A, C_HL_C, 33},
    {MN_MOVW, C_RP_ANY, C_IMM_WORD, 34},
    {MN_MOVW, C_SADDR_EVEN, C_IMM_WORD, 35},
    {MN_MOVW, C_SFR, C_IMM_WORD, 36},
    {MN_MOVW, C_AX, C_SADDR_EVEN, 37},
    {MN_MOVW, C_SADDR_EVEN, C_AX, 38},
    {MN_MOVW, C_AX, C_SFR, 39},
    {MN_MOVW, C_SFR, C_AX, 40},
    {MN_MOVW, C_AX, C_RP, 41},
    {MN_MOVW, C_RP, C_AX, 42},
    {MN_MOVW, C_AX, C_ABS, 43},
    {MN_MOVW, C_ABS, C_AX, 44},
    {MN_MOVW, C_SP, C_IMM_WORD, 192},
    {MN_MOVW, C_SP, C_AX, 193},
    {MN_MOVW, C_AX, C_SP, 194},
    {MN_XCHW, C_AX, C_RP, 45},
    ALU(MN_ADD, 46),
    ALU(MN_ADDC, 56),
    ALU(MN_SUB, 66),
    ALU(MN_SUBC, 76),
    ALU(MN_AND, 86),
    ALU(MN_OR, 96),
    ALU(MN_XOR, 106),
    ALU(MN_CMP, 116),
    {MN_ADDW, C_AX, C_IMM_WORD, 126},
    {MN_SUBW, C_AX, C_IMM_WORD, 127},
    {MN_CMPW, C_AX, C_IMM_WORD, 128},
    {MN_MULU, C_X, C_NONE, 129},
    {MN_DIVUW, C_C, C_NONE, 130},
    {MN_INC, C_R, C_NONE, 131},
    {MN_INC, C_A, C_NONE, 131},
    {MN_INC, C_SADDR, C_NONE, 132},
    {MN_DEC, C_R, C_NONE, 133},
    {MN_DEC, C_A, C_NONE, 133},
    {MN_DEC, C_SADDR, C_NONE, 134},
    {MN_INCW, C_RP_ANY, C_NONE, 135},
    {MN_DECW, C_RP_ANY, C_NONE, 136},
    {MN_ROR, C_A, C_VALUE, 137},
    {MN_ROL, C_A, C_VALUE, 138},
    {MN_RORC, C_A, C_VALUE, 139},
    {MN_ROLC, C_A, C_VALUE, 140},
    {MN_ROR4, C_HL_IND, C_NONE, 141},
    {MN_ROL4, C_HL_IND, C_NONE, 142},
    CY_BITS(MN_MOV1, 145),
    {MN_MOV1, C_SADDR_BIT, C_CY, 150},
    {MN_MOV1, C_SFR_BIT, C_CY, 151},
    {MN_MOV1, C_A_BIT, C_CY, 152},
    {MN_MOV1, C_PSW_BIT, C_CY, 153},
    {MN_MOV1, C_HL_BIT, C_CY, 154},
    CY_BITS(MN_AND1, 155),
    CY_BITS(MN_OR1, 160),
    CY_BITS(MN_XOR1, 165),
    BITS(MN_SET1, 170),
    {MN_SET1, C_CY, C_NONE, 180},
    BITS(MN_CLR1, 175),
    {MN_CLR1, C_CY, C_NONE, 181},
    {MN_NOT1, C_CY, C_NONE, 182},
    {MN_CALL, C_ABS, C_NONE, 183},
    {MN_CALL, C_VALUE, C_NONE, 183},
    {MN_CALLF, C_ADDR11, C_NONE, 184},
    {MN_CALLT, C_ADDR5, C_NONE, 185},
    {MN_PUSH, C_PSW, C_NONE, 188},
    {MN_PUSH, C_RP_ANY, C_NONE, 189},
    {MN_POP, C_PSW, C_NONE, 190},
    {MN_POP, C_RP_ANY, C_NONE, 191},
    {MN_BR, C_ABS, C_NONE, 195},
    {MN_BR, C_VALUE, C_NONE, 195},
    {MN_BR, C_REL, C_NONE, 196},
    {MN_BR, C_AX, C_NONE, 197},
    {MN_BC, C_REL, C_NONE, 198},
    {MN_BC, C_VALUE, C_NONE, 198},
    {MN_BNC, C_REL, C_NONE, 199},
    {MN_BNC, C_VALUE, C_NONE, 199},
    {MN_BZ, C_REL, C_NONE, 200},
    {MN_BZ, C_VALUE, C_NONE, 200},
    {MN_BNZ, C_REL, C_NONE, 201},
    {MN_BNZ, C_VALUE, C_NONE, 201},
    BIT_BRANCH(MN_BT, 202, C_REL),
    BIT_BRANCH(MN_BT, 202, C_VALUE),
    BIT_BRANCH(MN_BF, 207, C_REL),
    BIT_BRANCH(MN_BF, 207, C_VALUE),
    BIT_BRANCH(MN_BTCLR, 212, C_REL),
    BIT_BRANCH(MN_BTCLR, 212, C_VALUE),
    {MN_DBNZ, C_B, C_REL, 217},
    {MN_DBNZ, C_C, C_REL, 218},
    {MN_DBNZ, C_SADDR, C_REL, 219},
    {MN_DBNZ, C_SADDR, C_VALUE, 219},
    {MN_SEL, C_RBN, C_NONE, 220},
};
#undef ALU
#undef CY_BITS
#undef BITS
#undef BIT_BRANCH

// Module state of the assembler.
char g_line[kLineMax + 1];
uint8_t g_out[kOutMax];
// Number of valid bytes in g_out. Helpers may leave a partial count when they fail; asmana clears
// it.
uint32_t g_count;
uint32_t g_addr32;
// Low 16 bits of the assembled address, used where address arithmetic has to wrap within a bank.
uint16_t g_addr16;
Operand g_op[2];
unsigned g_form;
// Shared scratch for the name being looked up; a later lookup overwrites it, so nothing may keep a
// pointer to it.
char g_name[kNameMax];
char g_module[kNameMax], g_function[kNameMax];
char g_scratch[kNameMax];

// Relies on the numbers from MN_MOV1 to MN_NOT1 being consecutive (30 to 36).
bool is_bit_mnemonic(uint8_t mn) {
    return (mn >= MN_MOV1 && mn <= MN_NOT1) || mn == MN_BT || mn == MN_BF || mn == MN_BTCLR;
}

void skip_spaces(const char*& p) {
    while (*p == ' ')
        ++p;
}

// Sets one bit per range that v lies in, for matches to test. 0xFF10 gives 0x00E0 (short direct
// and SFR); 0xFE21 gives 0x40B0, where 0x4000 marks the odd address.
uint16_t range_flags(uint16_t v) {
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

// Leaves the mark alone, so code() still tells "#5" from "5". The flags come from the 16-bit value
// even when v32 is wider.
void set_value(Operand& o, uint32_t v32, uint16_t v16) {
    o.kind = K_VALUE;
    o.v32 = v32;
    o.v16 = v16;
    o.flags = range_flags(v16);
}

// Access word of a named SFR.
uint16_t sfr_access(const char* name) {
    uint16_t size = 0, acc = 0;
    // A failed query counts as no access at all, so check_access later refuses the widths it
    // tests.
    if (kcSfrGetSize(name, &size) != 0) size = 0;
    if (kcSfrGetAccType(name, &acc) != 0) acc = 0;
    // The kernel answers the register's size code; the access-type pairs
    // (bits 0/1 one bit, 4/5 byte, 6/7 word) say which other widths a
    // register allows, such as the bits of a byte port.
    uint16_t w = 0;
    if ((size & 1) || (acc & 0x03)) w |= ACC_BIT;
    if ((size & 4) || (acc & 0x30)) w |= ACC_BYTE;
    if ((size & 8) || (acc & 0xC0)) w |= ACC_WORD;
    // In each pair the lower bit means read and the upper one write. Size code 4 with access type
    // 0x33 gives bit, byte, read and write, 0x1E.
    if (acc & 0x51) w |= ACC_READ;
    if (acc & 0xA2) w |= ACC_WRITE;
    return w;
}

// Copies s[0..n) into buf as a NUL-terminated name; false when too long.
bool copy_name(const char* s, int n, char* buf, int size) {
    // Equal length is refused too, because the NUL needs the last place.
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

bool is_saddr(uint16_t a) {
    return a >= 0xFE20 && a <= 0xFF1F;
}

// Bit operand on an address: saddr.bit or sfr.bit by the address.
bool set_bit_address(Operand& o, uint16_t address, uint8_t bit) {
    // Both refusals come before the first store, so a failed call leaves o unchanged for the next
    // way of reading the operand.
    if (bit > 7) return false;
    // Tested before the SFR page, so 0xFF00 to 0xFF1F become short direct bits and K_SFR_BIT
    // starts at 0xFF20.
    if (is_saddr(address)) {
        o.kind = K_SADDR_BIT;
    } else if (address >= 0xFF00) {
        o.kind = K_SFR_BIT;
    } else {
        return false;
    }
    o.v16 = address;
    o.v32 = address;
    o.bit = bit;
    o.flags = range_flags(address);
    return true;
}

// Evaluates a value with the assembler's range rule.
bool eval_value(const char*& p, const Operand& o, uint32_t& v) {
    if (expr_eval(p, v) != 0) return false;
    // Wide values pass only with marks that can refer to a full address; "$12345" is kept for the
    // distance check, while "!12345" is refused.
    return v <= 0xFFFF || o.mark == M_REL || o.mark == M_ABS_ABS || o.mark == M_REL_ABS;
}

// A bit mnemonic's operand may be an SFR bit name or a program bit symbol.
bool parse_bit_name(const char*& p, Operand& o) {
    const char* t = p;
    // A dot also ends the token, so for "x.3" just the part before the dot is looked up here.
    while (!is_token_end(*t))
        ++t;
    const int n = static_cast<int>(t - p);
    // Keywords such as CY or A are left to the later parsers. Returning false leaves p in place,
    // so parse_operand can go on with the general forms.
    if (n == 0 || find_keyword(p, n)) return false;
    const char* name = p;
    int len = n;
    if (const void* bs = std::memchr(p, '\\', static_cast<size_t>(n))) {
        name = static_cast<const char*>(bs) + 1;
        len = static_cast<int>(t - name);
    }
    if (!copy_name(name, len, g_name, 64)) return false;
    uint32_t address = 0;
    uint8_t bit = 0xFF;
    // Bit 0xFF stands for a whole register, which is not a bit name; the search then goes on among
    // the program symbols.
    if (kcSfrGetAdr(g_name, &address, &bit) == 0 && bit != 0xFF) {
        if (address > 0xFFFF || !set_bit_address(o, static_cast<uint16_t>(address), bit))
            return false;
        o.access = sfr_access(g_name);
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
    // A bit symbol carries its address in the low 16 bits and the bit number above them:
    // 0x0003FE20 is bit 3 of 0xFE20.
    if (!set_bit_address(o, address & 0xFFFF, (address >> 16) & 0xFF)) return false;
    p = t;
    return true;
}

// x.n with x a keyword, an SFR name or an expression.
bool parse_bit_operand(const char*& p, const char* dot, Operand& o) {
    const int n = trimmed(p, dot);
    const Keyword* k = find_keyword(p, n);
    uint16_t address = 0;
    bool value = false;
    // Index 2 covers both A and R1, as the keyword table gives them the same entry.
    if (k && k->kind == K_REG && k->index == 2) {
        o.kind = K_A_BIT;
    } else if (k && k->kind == K_REG && k->index == 1) {
        o.kind = K_X_BIT;
    } else if (k && k->kind == K_WORD_REG && k->index == 1) {
        o.kind = K_PSW_BIT;
    } else if (k && k->kind == K_BRACKET && k->index == 6) {
        o.kind = K_HL_BIT;
    } else if (k) {
        return false;
    } else {
        uint32_t a = 0;
        uint8_t bitinfo = 0;
        // The name is tried as an SFR before it is evaluated, because expr_eval would reduce an
        // SFR to its low byte and lose the 0xFF00 page.
        if (copy_name(p, n, g_name, 64) && kcSfrGetAdr(g_name, &a, &bitinfo) == 0) {
            if (a > 0xFFFF) return false;
            o.access = sfr_access(g_name);
            o.sfr = true;
        } else {
            const char* q = p;
            if (!eval_value(q, o, a)) return false;
            skip_spaces(q);
            // The expression must end exactly at the dot, otherwise unread text between value and
            // bit number would be dropped.
            if (q != dot) return false;
        }
        address = static_cast<uint16_t>(a);
        value = true;
    }
    const char* q = dot + 1;
    uint32_t bit = 0;
    if (expr_eval(q, bit) != 0 || bit > 7) return false;
    p = q;
    o.bit = static_cast<uint8_t>(bit);
    // Keyword forms such as A.3 are complete with the bit number; the other forms still need their
    // address classified.
    if (!value) return true;
    if (!set_bit_address(o, address, o.bit)) return false;
    // In the SFR page the bit's own name, when it has one, gives the access
    // word, also where the register was named.
    if (address >= 0xFF00 && kcSfrGetSym(address, o.bit, kSfrBit, g_name) == 0) {
        g_name[kNameMax - 1] = 0;
        o.access = sfr_access(g_name);
        // A bit written by numeric address becomes an SFR operand here too, so check_access also
        // applies to it.
        o.sfr = true;
    }
    return true;
}

// A keyword operand: its kind and index (the index is also its flags).
bool take_keyword(const char*& p, int n, Operand& o) {
    const Keyword* k = find_keyword(p, n);
    if (!k) return false;
    o.kind = k->kind;
    o.index = k->index;
    // The mark is not looked at; a marked keyword is accepted here and fails later in matches.
    o.flags = k->index;
    p += n;
    return true;
}

bool parse_bracketed(const char*& p, const char* end, Operand& o) {
    const int n = trimmed(p, end);
    if (*p != '[') return false;
    // Whole keywords come first, so "[HL+B]" is the register form and B is not evaluated as an
    // expression.
    if (take_keyword(p, n, o)) return true;
    const bool hl = n > 4 && same_word(p, 4, "[HL+");
    const char* q = p + (hl ? 4 : 1);
    uint32_t v = 0;
    // expr_eval consumes a closing bracket, so it must be the character just before q. This
    // refuses an expression that stopped early, as in "[40 50]".
    if (expr_eval(q, v) != 0 || q[-1] != ']') return false;
    if (hl) {
        if (v >= 256) return false;
        o.kind = K_HL_PLUS;
        // C_HL_BYTE looks for kind K_HL_PLUS with exactly this index.
        o.index = 3;
        o.v16 = static_cast<uint16_t>(v);
        o.v32 = v;
        o.flags = 3;
    } else {
        // Table addresses are even and run from 0x40 to 0x7E, the values that OK_ADDR5 can store
        // in five bits.
        if (v < 0x40 || v > 0x7E || (v & 1)) return false;
        o.kind = K_ADDR5;
        o.v16 = static_cast<uint16_t>(v);
        o.v32 = v;
        o.flags = range_flags(o.v16);
    }
    p = q;
    return true;
}

bool parse_plain(const char*& p, const char* end, Operand& o) {
    const int n = trimmed(p, end);
    if (take_keyword(p, n, o)) return true;
    // An SFR name standing alone.
    int t = 0;
    while (!is_token_end(p[t]))
        ++t;
    uint32_t address = 0;
    uint8_t bitinfo = 0;
    // The name has to fill the whole operand and then keeps its full address. Inside a longer
    // expression the same name goes through expr_eval, where it is worth its low byte plus 256
    // times its bit.
    if (t == n && copy_name(p, n, g_name, 64) && kcSfrGetAdr(g_name, &address, &bitinfo) == 0) {
        if (address > 0xFFFF) return false;
        set_value(o, address, static_cast<uint16_t>(address));
        o.access = sfr_access(g_name);
        o.sfr = true;
        // An SFR below the 0xFF00 page is treated as if "!" had been written, so it matches the
        // absolute forms.
        if (address < 0xFF00 && o.mark == M_NONE) o.mark = M_ABS;
        p += n;
        return true;
    }
    // "$" alone after a mark: the assembled address.
    if (n == 1 && *p == '$' && o.mark != M_NONE) {
        // "BR $$" at 0x1000 targets 0x1000; for a two-byte branch the displacement is then -2,
        // stored as 0xFE.
        set_value(o, g_addr32, g_addr16);
        ++p;
        return true;
    }
    // A signed value: [$] sign expression, as if a 0 stood before the sign.
    const bool here = *p == '$' && (p[1] == '+' || p[1] == '-');
    if (here || *p == '+' || *p == '-') {
        // q starts at the sign, so expr_eval reads it as unary and returns 16 bits.
        const char* q = p + (here ? 1 : 0);
        uint32_t r = 0;
        if (!eval_value(q, o, r)) return false;
        const uint32_t base32 = here ? g_addr32 : 0;
        const uint16_t base16 = here ? g_addr16 : 0;
        // The 16-bit result is sign-extended for the wide address: "$$-2" at 0x11000 has r =
        // 0xFFFE and gives v32 0x10FFE and v16 0x0FFE.
        set_value(o, base32 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r))),
                  static_cast<uint16_t>(base16 + r));
        p = q;
        return true;
    }
    uint32_t v = 0;
    if (!eval_value(p, o, v)) return false;
    set_value(o, v, static_cast<uint16_t>(v));
    return true;
}

bool parse_operand(const char*& p, Operand& o, uint8_t mn) {
    // Clears what an earlier line or a failed attempt left behind, the sfr flag above all.
    o = Operand{};
    o.present = true;
    struct MarkText {
        const char* text;
        int mark;
    };
    // Two-character marks must come before their one-character beginnings; otherwise "!!" would be
    // taken as "!" with a stray "!" after it.
    static const MarkText kMarks[] = {{"&!", M_AMP_ABS}, {"!!", M_ABS_ABS}, {"$!", M_REL_ABS},
                                      {"&", M_AMP},      {"#", M_IMM},      {"!", M_ABS},
                                      {"$", M_REL},      {"/", M_SLASH}};
    for (const MarkText& m : kMarks) {
        const size_t len = std::strlen(m.text);
        if (std::strncmp(p, m.text, len) == 0) {
            o.mark = m.mark;
            p += len;
            break;
        }
    }
    // Bit names go first for these mnemonics, since a name that stands for a bit has no dot to
    // show it.
    if (is_bit_mnemonic(mn) && parse_bit_name(p, o)) return true;
    const char* end = p;
    while (*end && *end != ',')
        ++end;
    int depth = 0, brackets = 0, dots = 0;
    const char* dot = nullptr;
    for (const char* q = p; q < end; ++q) {
        if (*q == '[') {
            // Refuses nested brackets as well as a second pair in the same operand.
            if (depth++ > 0 || brackets++ > 0) return false;
        } else if (*q == ']') {
            if (--depth < 0) return false;
        } else if (*q == '.') {
            if (depth > 0 || dots++ > 0) return false;
            dot = q;
        }
    }
    if (depth != 0) return false;
    // The dot is checked before the brackets so that "[HL].3" arrives as a bit operand, with
    // "[HL]" as its keyword.
    if (dot) return parse_bit_operand(p, dot, o);
    if (brackets) return parse_bracketed(p, end, o);
    return parse_plain(p, end, o);
}

// Directives: ORG, DB, DW (result 1), END and "." (result 2), DS and DBIT.
int16_t directive(uint8_t code, const char* p) {
    // The rest of the line is not read.
    if (code == DIR_END) return 2;
    if (code == DIR_DS || code == DIR_DBIT) {
        g_dasm.message = MSG_DIRECTIVE;
        return -1;
    }
    skip_spaces(p);
    if (*p == 0) return -1;
    // ORG has its value checked for syntax but stored nowhere; the result 1 comes with a byte
    // count of 0.
    if (code == DIR_ORG) {
        uint32_t v = 0;
        if (expr_eval(p, v) != 0) return -1;
        skip_spaces(p);
        return *p == 0 ? 1 : -1;
    }
    const bool words = code == DIR_DW;
    const int max_values = words ? kOutMax / 2 : kOutMax;
    for (int values = 0;; ++values) {
        uint32_t v = 0;
        // The limit is tested before the value is read, so an eleventh DB value or a sixth DW
        // value fails before g_out could overflow.
        if (values == max_values || expr_eval(p, v) != 0) return -1;
        if (v > (words ? 0xFFFFu : 0xFFu)) return -1;
        g_out[g_count++] = static_cast<uint8_t>(v);
        // Words go out low byte first: DW 1234 stores 34 12.
        if (words) g_out[g_count++] = static_cast<uint8_t>(v >> 8);
        skip_spaces(p);
        if (*p == 0) return 1;
        if (*p != ',') return -1;
        ++p;
    }
}

// SFR access check; 0 when allowed, else the result.
int16_t check_access(uint8_t mn) {
    const Operand& a = g_op[0];
    const Operand& b = g_op[1];
    if (!a.sfr && !b.sfr) return 0;
    // These mnemonics have no form with an SFR as first operand, so the message names the operand
    // instead of an access width.
    if (a.sfr && (mn == MN_XCH || mn == MN_AND1 || mn == MN_OR1 || mn == MN_XOR1)) {
        g_dasm.message = MSG_OPERAND1;
        return -1;
    }
    // When both operands are SFRs, the first one's access word counts.
    const uint16_t w = a.sfr ? a.access : b.access;
    uint16_t need = 0, msg = 0;
    if (mn == MN_MOV || mn == MN_XCH) {
        need = ACC_BYTE, msg = MSG_NO_BYTE;
    } else if (mn == MN_MOVW) {
        need = ACC_WORD, msg = MSG_NO_WORD;
    } else if (is_bit_mnemonic(mn)) {
        need = ACC_BIT, msg = MSG_NO_BIT;
    }
    // need stays 0 for mnemonics outside these groups, which then pass without a width test.
    if (need && !(w & need)) {
        g_dasm.message = msg;
        return static_cast<int16_t>(msg);
    }
    return 0;
}

bool insert(const IsaForm& f, int i, const Operand& o) {
    uint8_t* b = g_out;
    // Most cases add to the byte already in place, so the template has to be in g_out before this
    // runs.
    const int pos = f.pos[i];
    switch (f.enc[i]) {
    case OK_NONE:
    // DBNZ has separate forms for B and C, so the register is settled by the template and nothing
    // is inserted.
    case OK_B_OR_C:
        return true;
    case OK_R:
        b[pos] = static_cast<uint8_t>(b[pos] + (o.index - 1));
        return true;
    case OK_RP:
        // HL has index 4, pair code 3, and adds 6, which puts the code in bits 1 and 2.
        b[pos] = static_cast<uint8_t>(b[pos] + 2 * (o.index - 1));
        return true;
    case OK_RBN: {
        const int n = o.index - 1;
        // The bank number is split over bits 3 and 5: RB3 gives n = 3 and adds 8 + 32 = 0x28.
        b[pos] = static_cast<uint8_t>(b[pos] + 8 * (n & 1) + 16 * (n & 2));
        return true;
    }
    case OK_SFR:
    case OK_SFRP:
    case OK_SADDR:
    case OK_SADDRP:
    case OK_BYTE:
        // The low byte is enough: 0xFE20 becomes 0x20 and 0xFF10 becomes 0x10, which saddrOf maps
        // back because bytes below 0x20 belong to page 0xFF00.
        b[pos] = static_cast<uint8_t>(o.v16);
        return true;
    case OK_ADDR16:
    case OK_WORD:
        if (o.v32 > 0xFFFF) return false;
        b[pos] = static_cast<uint8_t>(o.v16);
        b[pos + 1] = static_cast<uint8_t>(o.v16 >> 8);
        return true;
    case OK_ADDR11:
        // Address bits 8 to 10 go into bits 4 to 6 of the first byte: 0x0A34 adds 0x20 there and
        // stores 0x34 behind it.
        b[pos] = static_cast<uint8_t>(b[pos] + 16 * ((o.v16 >> 8) & 7));
        b[pos + 1] = static_cast<uint8_t>(o.v16);
        return true;
    case OK_ADDR5:
        // The base 0x40 drops out with the mask, so 0x40 stores 0 and 0x7E stores 0x3E.
        b[pos] = static_cast<uint8_t>(b[pos] | (o.v16 & 0x3E));
        return true;
    case OK_BIT:
        b[pos] = static_cast<uint8_t>(b[pos] + 16 * o.bit);
        return true;
    case OK_SADDR_BIT:
    case OK_SFR_BIT:
        b[pos] = static_cast<uint8_t>(b[pos] + 16 * o.bit);
        b[pos + 1] = static_cast<uint8_t>(o.v16);
        return true;
    case OK_REL: {
        // A 16-bit target wraps like the decoder's; a wider one is compared
        // with the full address.
        long long d;
        // Distances count from the byte after the instruction. At 0xFFF0 with length 2 the target
        // 0x0005 wraps to 0x13; at 0x12000 the target 0x12010 gives 0x0E.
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
    // The template must be copied before insert adds the operand bits. A failed insert leaves
    // g_count set, and the callers' error result makes asmana clear it.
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
    while (!is_token_end(p[n]))
        ++n;
    // The dot ends a token, so a line starting with "." has length 0 here; it is taken as a
    // one-character mnemonic.
    if (n == 0 && p[0] == '.') n = 1;
    // Folds the mnemonic in place because the table comparison is case-sensitive; g_line is a
    // copy, so the caller's text stays as it was.
    for (int i = 0; i < n; ++i)
        mn_text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mn_text[i])));
    int mn = 0;
    for (int i = 1; i < kMnemonicCount; ++i)
        if (kMnemonics[i].length == n && std::strncmp(kMnemonics[i].text, mn_text, n) == 0) mn = i;
    if (mn == 0) return -1;
    p += n;
    const IsaMnemonic& m = kMnemonics[mn];
    if (m.cls == MC_DIRECTIVE) return directive(m.code, p);
    if (m.cls == MC_PLAIN) {
        // A mnemonic without operands must be the last thing on the line.
        if (*p != 0) return -1;
        g_form = m.code;
        encode(g_form);
        return 0;
    }
    const uint8_t mnemonic = static_cast<uint8_t>(mn);
    skip_spaces(p);
    // A bad first operand gets its own message; a bad second operand returns -1 without setting
    // one here.
    if (*p == 0 || *p == ',' || !parse_operand(p, g_op[0], mnemonic)) {
        g_dasm.message = MSG_OPERAND1;
        return -1;
    }
    skip_spaces(p);
    if (*p == ',') {
        ++p;
        skip_spaces(p);
        if (!parse_operand(p, g_op[1], mnemonic)) return -1;
        skip_spaces(p);
    }
    if (*p != 0) return -1;
    // Comes before the candidate search so that a refused width is reported with its own code
    // rather than as a plain error.
    if (int16_t r = check_access(mnemonic)) return r;

    // Relies on MN_BR to MN_BNZ being consecutive. In this group the target is the first operand,
    // in the bit branches and DBNZ the second.
    const bool branch1 = mnemonic >= MN_BR && mnemonic <= MN_BNZ;
    const bool branch2 =
        mnemonic == MN_BT || mnemonic == MN_BF || mnemonic == MN_BTCLR || mnemonic == MN_DBNZ;
    const Operand& target = branch1 ? g_op[0] : g_op[1];
    // Compares kind and not code(), so the limit holds for a target with or without a mark.
    if ((branch1 || branch2) && target.kind == K_VALUE && target.v16 >= g_dasm.branch_limit) {
        g_dasm.message = MSG_BRANCH_LIMIT;
        g_count = 0;
        // A target at or above the limit returns 0 with no bytes, so a caller has to look at the
        // count or the message as well as the result.
        return 0;
    }
    unsigned form = 0;
    for (const Candidate& c : kCandidates) {
        // The first fitting row wins, so the order within a mnemonic matters wherever classes
        // overlap.
        if (c.mnemonic != mnemonic || !matches(c.c1, g_op[0]) || !matches(c.c2, g_op[1])) continue;
        form = c.form;
        if (mnemonic == MN_BR && c.c1 == C_VALUE) {
            g_dasm.message = MSG_BR_BY_DISTANCE;
            const int d = static_cast<int16_t>(static_cast<uint16_t>(g_op[0].v16 - g_addr16 - 2));
            // Form 196 is the relative branch and 195 the absolute one. At 0x1000 the target
            // 0x1081 gives d = 127 and stays relative; 0x1082 gives 128 and becomes absolute.
            form = (d >= -128 && d <= 127) ? 196 : 195;
        }
        break;
    }
    if (form == 0) return -1;
    g_form = form;
    // A notice, not a refusal: the instruction is still encoded, for instance with "!1001" as
    // destination.
    if (mnemonic == MN_MOVW && g_op[0].kind == K_VALUE && (g_op[0].v16 & 1))
        g_dasm.message = MSG_ODD_WORD;
    if (!encode(form)) return -1;
    return 0;
}

} // namespace

MVXDASM_API int16_t asmana(uint32_t address, const char* text, unsigned char** bytes,
                           uint32_t* bytecount, uint16_t* code) {
    // Runs before the fields below are set, so that each line starts from reset library state.
    sxadinit();
    g_dasm.message = 0;
    g_count = 0;
    g_form = 0;
    g_op[0] = Operand{};
    g_op[1] = Operand{};
    g_addr32 = address;
    g_addr16 = static_cast<uint16_t>(address);
    int16_t result = -1;
    // The length is bounded before the copy: 2047 characters plus the NUL fill g_line exactly.
    // Null or longer text gives -1 with no bytes.
    if (text && strnlen(text, kLineMax + 1) <= static_cast<size_t>(kLineMax)) {
        std::strcpy(g_line, text);
        // Symbols resolve in the scope of the assembled address; only a
        // position that could be read is put back afterwards.
        uint32_t prog = 0, position = 0;
        uint16_t line = 0;
        const bool saved = kcCrnGetCrnt(&prog, g_module, g_function, &line, &position) == 0;
        // Has to precede assemble, whose symbol lookups pass "." for the scope names and so depend
        // on the current position.
        kcCrnSetCrnt(1, address);
        result = assemble();
        if (saved) kcCrnSetCrnt(prog, position);
    }
    // Drops bytes written before an error, such as the first values of a DB line whose later value
    // is out of range.
    if (result != 0 && result != 1) g_count = 0;
    // Each output pointer may be null. *bytes points to the shared buffer even after an error, so
    // *bytecount decides what may be read.
    if (bytes) *bytes = g_out;
    if (bytecount) *bytecount = g_count;
    if (code) *code = g_dasm.message;
    return result;
}
