// ZJQ0 first-core instruction set: mnemonic table, instruction forms with
// their encoding templates, decoding tables.
#include "zjq0_isa.h"

namespace zjq0 {

const IsaMnemonic kMnemonics[kMnemonicCount] = {
    {"", 0, 0, 0},
    {"MOV", 3, MC_OPERANDS, 1},
    {"XCH", 3, MC_OPERANDS, 2},
    {"MOVW", 4, MC_OPERANDS, 3},
    {"XCHW", 4, MC_OPERANDS, 4},
    {"ADD", 3, MC_OPERANDS, 5},
    {"ADDC", 4, MC_OPERANDS, 6},
    {"SUB", 3, MC_OPERANDS, 7},
    {"SUBC", 4, MC_OPERANDS, 8},
    {"AND", 3, MC_OPERANDS, 9},
    {"OR", 2, MC_OPERANDS, 10},
    {"XOR", 3, MC_OPERANDS, 11},
    {"CMP", 3, MC_OPERANDS, 12},
    {"ADDW", 4, MC_OPERANDS, 13},
    {"SUBW", 4, MC_OPERANDS, 14},
    {"CMPW", 4, MC_OPERANDS, 15},
    {"MULU", 4, MC_OPERANDS, 16},
    {"DIVUW", 5, MC_OPERANDS, 17},
    {"INC", 3, MC_OPERANDS, 18},
    {"DEC", 3, MC_OPERANDS, 19},
    {"INCW", 4, MC_OPERANDS, 20},
    {"DECW", 4, MC_OPERANDS, 21},
    {"ROR", 3, MC_OPERANDS, 22},
    {"ROL", 3, MC_OPERANDS, 23},
    {"RORC", 4, MC_OPERANDS, 24},
    {"ROLC", 4, MC_OPERANDS, 25},
    {"ROR4", 4, MC_OPERANDS, 26},
    {"ROL4", 4, MC_OPERANDS, 27},
    {"ADJBA", 5, MC_PLAIN, 143},
    {"ADJBS", 5, MC_PLAIN, 144},
    {"MOV1", 4, MC_OPERANDS, 30},
    {"AND1", 4, MC_OPERANDS, 31},
    {"OR1", 3, MC_OPERANDS, 32},
    {"XOR1", 4, MC_OPERANDS, 33},
    {"SET1", 4, MC_OPERANDS, 34},
    {"CLR1", 4, MC_OPERANDS, 35},
    {"NOT1", 4, MC_OPERANDS, 36},
    {"CALL", 4, MC_OPERANDS, 37},
    {"CALLF", 5, MC_OPERANDS, 38},
    {"CALLT", 5, MC_OPERANDS, 39},
    {"RET", 3, MC_PLAIN, 186},
    {"RETI", 4, MC_PLAIN, 187},
    {"PUSH", 4, MC_OPERANDS, 42},
    {"POP", 3, MC_OPERANDS, 43},
    {"BR", 2, MC_OPERANDS, 44},
    {"BC", 2, MC_OPERANDS, 45},
    {"BNC", 3, MC_OPERANDS, 46},
    {"BZ", 2, MC_OPERANDS, 47},
    {"BNZ", 3, MC_OPERANDS, 48},
    {"BT", 2, MC_OPERANDS, 49},
    {"BF", 2, MC_OPERANDS, 50},
    {"BTCLR", 5, MC_OPERANDS, 51},
    {"DBNZ", 4, MC_OPERANDS, 52},
    {"SEL", 3, MC_OPERANDS, 53},
    {"NOP", 3, MC_PLAIN, 221},
    {"EI", 2, MC_PLAIN, 222},
    {"DI", 2, MC_PLAIN, 223},
    {"HALT", 4, MC_PLAIN, 224},
    {"STOP", 4, MC_PLAIN, 225},
    {"BRK", 3, MC_PLAIN, 226},
    {"RETB", 4, MC_PLAIN, 227},
    {"ORG", 3, MC_DIRECTIVE, DIR_ORG},
    {"END", 3, MC_DIRECTIVE, DIR_END},
    {"DB", 2, MC_DIRECTIVE, DIR_DB},
    {"DW", 2, MC_DIRECTIVE, DIR_DW},
    {"DS", 2, MC_DIRECTIVE, DIR_DS},
    {"DBIT", 4, MC_DIRECTIVE, DIR_DBIT},
    {".", 1, MC_DIRECTIVE, DIR_END},
};

namespace {

constexpr IsaOperand T(uint16_t text) {
    return {text, 0, OK_NONE, 0};
}
constexpr IsaOperand V(uint16_t text, uint8_t offset, uint8_t kind, uint8_t access = 0) {
    return {text, offset, kind, access};
}
constexpr IsaOperand NO{0, 0, 0, 0};

// The encoder of an operand follows from its kind: the value goes back where
// the decoder reads it ([HL+byte] is written as a plain byte after the opcode).
constexpr IsaForm F(uint8_t mn, uint8_t len, IsaOperand a, IsaOperand b, uint8_t c0, uint8_t c1 = 0,
                    uint8_t c2 = 0, uint8_t c3 = 0) {
    IsaForm f{mn, len, {a, b}, {c0, c1, c2, c3, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < 2; ++i) {
        const IsaOperand& o = f.op[i];
        if (o.kind == OK_HL_BYTE) {
            f.pos[i] = static_cast<uint8_t>(o.offset + 1);
            f.enc[i] = OK_BYTE;
        } else if (o.kind != OK_NONE) {
            f.pos[i] = o.offset;
            f.enc[i] = o.kind;
        }
    }
    return f;
}

struct AluGroup {
    uint8_t mnemonic, h, base;
};
constexpr AluGroup kAlu[8] = {{MN_ADD, 0, 46},  {MN_ADDC, 2, 56}, {MN_SUB, 1, 66},
                              {MN_SUBC, 3, 76}, {MN_AND, 5, 86},  {MN_OR, 6, 96},
                              {MN_XOR, 7, 106}, {MN_CMP, 4, 116}};

// The five bit operands in column order (saddr.bit, sfr.bit, A.bit, PSW.bit,
// [HL].bit) for the prefixed 0x71 bit instructions with low code c.
constexpr void bit71(std::array<IsaForm, kFormCount>& f, int first, uint8_t mn, uint8_t c,
                     bool dest) {
    const uint8_t acc = dest ? 0x60 : 0xA0;
    const IsaOperand x[5] = {V(0, 1, OK_SADDR_BIT, acc), V(0, 1, OK_SFR_BIT, acc),
                             V(TX_A_DOT, 1, OK_BIT), V(TX_PSW_DOT, 1, OK_BIT),
                             V(TX_HL_DOT, 1, OK_BIT)};
    const IsaOperand cy = T(TX_CY);
    auto pair = [&](int i) { return dest ? F(mn, 0, x[i], cy, 0) : F(mn, 0, cy, x[i], 0); };
    IsaForm s = pair(0), r = pair(1), a = pair(2), p = pair(3), h = pair(4);
    s.length = 3, s.opcode[0] = 0x71, s.opcode[1] = c;
    r.length = 3, r.opcode[0] = 0x71, r.opcode[1] = static_cast<uint8_t>(c + 0x08);
    a.length = 2, a.opcode[0] = 0x61, a.opcode[1] = static_cast<uint8_t>(c + 0x88);
    p.length = 3, p.opcode[0] = 0x71, p.opcode[1] = c, p.opcode[2] = 0x1E;
    h.length = 2, h.opcode[0] = 0x71, h.opcode[1] = static_cast<uint8_t>(c + 0x80);
    f[first] = s, f[first + 1] = r, f[first + 2] = a, f[first + 3] = p, f[first + 4] = h;
}

constexpr std::array<IsaForm, kFormCount> build_forms() {
    std::array<IsaForm, kFormCount> f{};
    const IsaOperand A = T(TX_A), AX = T(TX_AX), CY = T(TX_CY), PSW = T(TX_PSW);
    const IsaOperand r0 = V(0, 0, OK_R), rp0 = V(0, 0, OK_RP);
    const IsaOperand imm1 = V(TX_IMM, 1, OK_BYTE), imm2 = V(TX_IMM, 2, OK_BYTE);
    const IsaOperand w1 = V(TX_IMM, 1, OK_WORD), w2 = V(TX_IMM, 2, OK_WORD);
    const IsaOperand abs1 = V(TX_ABS, 1, OK_ADDR16);
    const IsaOperand rel1 = V(TX_REL, 1, OK_REL), rel2 = V(TX_REL, 2, OK_REL),
                     rel3 = V(TX_REL, 3, OK_REL);
    const IsaOperand hlb = V(0, 0, OK_HL_BYTE);

    // MOV
    f[1] = F(MN_MOV, 2, r0, imm1, 0xA0);
    f[2] = F(MN_MOV, 3, V(0, 1, OK_SADDR, 0x50), imm2, 0x11);
    f[3] = F(MN_MOV, 3, V(0, 1, OK_SFR, 0x50), imm2, 0x13);
    f[4] = F(MN_MOV, 1, A, r0, 0x60);
    f[5] = F(MN_MOV, 1, r0, A, 0x70);
    f[6] = F(MN_MOV, 2, A, V(0, 1, OK_SADDR, 0x90), 0xF0);
    f[7] = F(MN_MOV, 2, V(0, 1, OK_SADDR, 0x50), A, 0xF2);
    f[8] = F(MN_MOV, 2, A, V(0, 1, OK_SFR, 0x90), 0xF4);
    f[9] = F(MN_MOV, 2, V(0, 1, OK_SFR, 0x50), A, 0xF6);
    f[10] = F(MN_MOV, 3, A, abs1, 0x8E);
    f[11] = F(MN_MOV, 3, abs1, A, 0x9E);
    f[12] = F(MN_MOV, 3, PSW, imm2, 0x11, 0x1E);
    f[13] = F(MN_MOV, 2, A, PSW, 0xF0, 0x1E);
    f[14] = F(MN_MOV, 2, PSW, A, 0xF2, 0x1E);
    f[15] = F(MN_MOV, 1, A, T(TX_DE_IND), 0x85);
    f[16] = F(MN_MOV, 1, T(TX_DE_IND), A, 0x95);
    f[17] = F(MN_MOV, 1, A, T(TX_HL_IND), 0x87);
    f[18] = F(MN_MOV, 1, T(TX_HL_IND), A, 0x97);
    f[19] = F(MN_MOV, 2, A, hlb, 0xAE);
    f[20] = F(MN_MOV, 2, hlb, A, 0xBE);
    f[21] = F(MN_MOV, 1, A, T(TX_HL_B), 0xAB);
    f[22] = F(MN_MOV, 1, T(TX_HL_B), A, 0xBB);
    f[23] = F(MN_MOV, 1, A, T(TX_HL_C), 0xAA);
    f[24] = F(MN_MOV, 1, T(TX_HL_C), A, 0xBA);
    // XCH
    f[25] = F(MN_XCH, 1, A, r0, 0x30);
    f[26] = F(MN_XCH, 2, A, V(0, 1, OK_SADDR, 0xD0), 0x83);
    f[27] = F(MN_XCH, 2, A, V(0, 1, OK_SFR, 0xD0), 0x93);
    f[28] = F(MN_XCH, 3, A, abs1, 0xCE);
    f[29] = F(MN_XCH, 1, A, T(TX_DE_IND), 0x05);
    f[30] = F(MN_XCH, 1, A, T(TX_HL_IND), 0x07);
    f[31] = F(MN_XCH, 2, A, hlb, 0xDE);
    f[32] = F(MN_XCH, 2, A, T(TX_HL_B), 0x31, 0x8B);
    f[33] = F(MN_XCH, 2, A, T(TX_HL_C), 0x31, 0x8A);
    // MOVW, XCHW
    f[34] = F(MN_MOVW, 3, rp0, w1, 0x10);
    f[35] = F(MN_MOVW, 4, V(0, 1, OK_SADDRP, 0x49), w2, 0xEE);
    f[36] = F(MN_MOVW, 4, V(0, 1, OK_SFRP, 0x48), w2, 0xFE);
    f[37] = F(MN_MOVW, 2, AX, V(0, 1, OK_SADDRP, 0x89), 0x89);
    f[38] = F(MN_MOVW, 2, V(0, 1, OK_SADDRP, 0x49), AX, 0x99);
    f[39] = F(MN_MOVW, 2, AX, V(0, 1, OK_SFRP, 0x88), 0xA9);
    f[40] = F(MN_MOVW, 2, V(0, 1, OK_SFRP, 0x48), AX, 0xB9);
    f[41] = F(MN_MOVW, 1, AX, rp0, 0xC0);
    f[42] = F(MN_MOVW, 1, rp0, AX, 0xD0);
    f[43] = F(MN_MOVW, 3, AX, V(TX_ABS, 1, OK_ADDR16, 0x88), 0x02);
    f[44] = F(MN_MOVW, 3, V(TX_ABS, 1, OK_ADDR16, 0x48), AX, 0x03);
    f[45] = F(MN_XCHW, 1, AX, rp0, 0xE0);
    // 8-bit operations, 46-125
    for (const AluGroup& g : kAlu) {
        const uint8_t H = static_cast<uint8_t>(16 * g.h), m = g.mnemonic;
        const int b = g.base;
        f[b + 0] = F(m, 2, A, imm1, 0x0D + H);
        f[b + 1] = F(m, 3, V(0, 1, OK_SADDR, 0x50), imm2, 0x88 + H);
        f[b + 2] = F(m, 2, A, V(0, 1, OK_R), 0x61, 0x08 + H);
        f[b + 3] = F(m, 2, V(0, 1, OK_R), A, 0x61, 0x00 + H);
        f[b + 4] = F(m, 2, A, V(0, 1, OK_SADDR, 0x90), 0x0E + H);
        f[b + 5] = F(m, 3, A, abs1, 0x08 + H);
        f[b + 6] = F(m, 1, A, T(TX_HL_IND), 0x0F + H);
        f[b + 7] = F(m, 2, A, hlb, 0x09 + H);
        f[b + 8] = F(m, 2, A, T(TX_HL_B), 0x31, 0x0B + H);
        f[b + 9] = F(m, 2, A, T(TX_HL_C), 0x31, 0x0A + H);
    }
    // 16-bit operations, multiply, divide, increment, decrement, rotate
    f[126] = F(MN_ADDW, 3, AX, w1, 0xCA);
    f[127] = F(MN_SUBW, 3, AX, w1, 0xDA);
    f[128] = F(MN_CMPW, 3, AX, w1, 0xEA);
    f[129] = F(MN_MULU, 2, T(TX_X), NO, 0x31, 0x88);
    f[130] = F(MN_DIVUW, 2, T(TX_C), NO, 0x31, 0x82);
    f[131] = F(MN_INC, 1, r0, NO, 0x40);
    f[132] = F(MN_INC, 2, V(0, 1, OK_SADDR, 0xD0), NO, 0x81);
    f[133] = F(MN_DEC, 1, r0, NO, 0x50);
    f[134] = F(MN_DEC, 2, V(0, 1, OK_SADDR, 0xD0), NO, 0x91);
    f[135] = F(MN_INCW, 1, rp0, NO, 0x80);
    f[136] = F(MN_DECW, 1, rp0, NO, 0x90);
    f[137] = F(MN_ROR, 1, T(TX_A_1), NO, 0x24);
    f[138] = F(MN_ROL, 1, T(TX_A_1), NO, 0x26);
    f[139] = F(MN_RORC, 1, T(TX_A_1), NO, 0x25);
    f[140] = F(MN_ROLC, 1, T(TX_A_1), NO, 0x27);
    f[141] = F(MN_ROR4, 2, T(TX_HL_IND), NO, 0x31, 0x90);
    f[142] = F(MN_ROL4, 2, T(TX_HL_IND), NO, 0x31, 0x80);
    f[143] = F(MN_ADJBA, 2, NO, NO, 0x61, 0x80);
    f[144] = F(MN_ADJBS, 2, NO, NO, 0x61, 0x90);
    // Bit manipulation, 145-182
    bit71(f, 145, MN_MOV1, 0x04, false);
    bit71(f, 150, MN_MOV1, 0x01, true);
    bit71(f, 155, MN_AND1, 0x05, false);
    bit71(f, 160, MN_OR1, 0x06, false);
    bit71(f, 165, MN_XOR1, 0x07, false);
    f[170] = F(MN_SET1, 2, V(0, 0, OK_SADDR_BIT, 0x60), NO, 0x0A);
    f[171] = F(MN_SET1, 3, V(0, 1, OK_SFR_BIT, 0x60), NO, 0x71, 0x0A);
    f[172] = F(MN_SET1, 2, V(TX_A_DOT, 1, OK_BIT), NO, 0x61, 0x8A);
    f[173] = F(MN_SET1, 2, V(TX_PSW_DOT, 0, OK_BIT), NO, 0x0A, 0x1E);
    f[174] = F(MN_SET1, 2, V(TX_HL_DOT, 1, OK_BIT), NO, 0x71, 0x82);
    f[175] = F(MN_CLR1, 2, V(0, 0, OK_SADDR_BIT, 0x60), NO, 0x0B);
    f[176] = F(MN_CLR1, 3, V(0, 1, OK_SFR_BIT, 0x60), NO, 0x71, 0x0B);
    f[177] = F(MN_CLR1, 2, V(TX_A_DOT, 1, OK_BIT), NO, 0x61, 0x8B);
    f[178] = F(MN_CLR1, 2, V(TX_PSW_DOT, 0, OK_BIT), NO, 0x0B, 0x1E);
    f[179] = F(MN_CLR1, 2, V(TX_HL_DOT, 1, OK_BIT), NO, 0x71, 0x83);
    f[180] = F(MN_SET1, 1, CY, NO, 0x20);
    f[181] = F(MN_CLR1, 1, CY, NO, 0x21);
    f[182] = F(MN_NOT1, 1, CY, NO, 0x01);
    // Calls, returns, stack
    f[183] = F(MN_CALL, 3, abs1, NO, 0x9A);
    f[184] = F(MN_CALLF, 2, V(TX_ABS, 0, OK_ADDR11), NO, 0x0C);
    f[185] = F(MN_CALLT, 1, V(0, 0, OK_ADDR5), NO, 0xC1);
    f[186] = F(MN_RET, 1, NO, NO, 0xAF);
    f[187] = F(MN_RETI, 1, NO, NO, 0x8F);
    f[188] = F(MN_PUSH, 1, PSW, NO, 0x22);
    f[189] = F(MN_PUSH, 1, rp0, NO, 0xB1);
    f[190] = F(MN_POP, 1, PSW, NO, 0x23);
    f[191] = F(MN_POP, 1, rp0, NO, 0xB0);
    f[192] = F(MN_MOVW, 4, T(TX_SP), w2, 0xEE, 0x1C);
    f[193] = F(MN_MOVW, 2, T(TX_SP), AX, 0x99, 0x1C);
    f[194] = F(MN_MOVW, 2, AX, T(TX_SP), 0x89, 0x1C);
    // Branches
    f[195] = F(MN_BR, 3, abs1, NO, 0x9B);
    f[196] = F(MN_BR, 2, rel1, NO, 0xFA);
    f[197] = F(MN_BR, 2, AX, NO, 0x31, 0x98);
    f[198] = F(MN_BC, 2, rel1, NO, 0x8D);
    f[199] = F(MN_BNC, 2, rel1, NO, 0x9D);
    f[200] = F(MN_BZ, 2, rel1, NO, 0xAD);
    f[201] = F(MN_BNZ, 2, rel1, NO, 0xBD);
    // Bit tests with branch, 202-216
    const IsaOperand sb0 = V(0, 0, OK_SADDR_BIT, 0xA0), sb1 = V(0, 1, OK_SADDR_BIT, 0xA0);
    const IsaOperand fb1 = V(0, 1, OK_SFR_BIT, 0xA0), ab = V(TX_A_DOT, 1, OK_BIT),
                     hb = V(TX_HL_DOT, 1, OK_BIT);
    f[202] = F(MN_BT, 3, sb0, rel2, 0x8C);
    f[203] = F(MN_BT, 4, fb1, rel3, 0x31, 0x06);
    f[204] = F(MN_BT, 3, ab, rel2, 0x31, 0x0E);
    f[205] = F(MN_BT, 3, V(TX_PSW_DOT, 0, OK_BIT), rel2, 0x8C, 0x1E);
    f[206] = F(MN_BT, 3, hb, rel2, 0x31, 0x86);
    f[207] = F(MN_BF, 4, sb1, rel3, 0x31, 0x03);
    f[208] = F(MN_BF, 4, fb1, rel3, 0x31, 0x07);
    f[209] = F(MN_BF, 3, ab, rel2, 0x31, 0x0F);
    f[210] = F(MN_BF, 4, V(TX_PSW_DOT, 1, OK_BIT), rel3, 0x31, 0x03, 0x1E);
    f[211] = F(MN_BF, 3, hb, rel2, 0x31, 0x87);
    f[212] = F(MN_BTCLR, 4, sb1, rel3, 0x31, 0x01);
    f[213] = F(MN_BTCLR, 4, fb1, rel3, 0x31, 0x05);
    f[214] = F(MN_BTCLR, 3, ab, rel2, 0x31, 0x0D);
    f[215] = F(MN_BTCLR, 4, V(TX_PSW_DOT, 1, OK_BIT), rel3, 0x31, 0x01, 0x1E);
    f[216] = F(MN_BTCLR, 3, hb, rel2, 0x31, 0x85);
    // Loop, bank selection, control
    f[217] = F(MN_DBNZ, 2, V(0, 0, OK_B_OR_C), rel1, 0x8B);
    f[218] = F(MN_DBNZ, 2, V(0, 0, OK_B_OR_C), rel1, 0x8A);
    f[219] = F(MN_DBNZ, 3, V(0, 1, OK_SADDR, 0xD0), rel2, 0x04);
    f[220] = F(MN_SEL, 2, V(0, 1, OK_RBN), NO, 0x61, 0xD0);
    f[221] = F(MN_NOP, 1, NO, NO, 0x00);
    f[222] = F(MN_EI, 2, NO, NO, 0x7A, 0x1E);
    f[223] = F(MN_DI, 2, NO, NO, 0x7B, 0x1E);
    f[224] = F(MN_HALT, 2, NO, NO, 0x71, 0x10);
    f[225] = F(MN_STOP, 2, NO, NO, 0x71, 0x00);
    f[226] = F(MN_BRK, 1, NO, NO, 0xBF);
    f[227] = F(MN_RETB, 1, NO, NO, 0x9F);
    return f;
}

} // namespace

constinit const std::array<IsaForm, kFormCount> kForms = build_forms();

// ---- decoding tables ----

namespace {

constexpr uint8_t ANY_M = 0xAA, ANY_V = 0x55; // default row
#define FORM(m, v, n)                                                                              \
    { m, v, DR_FORM, n }
#define NEXT(m, v, t)                                                                              \
    { m, v, DR_TABLE, t }
#define ANY(n)                                                                                     \
    { ANY_M, ANY_V, DR_FORM, n }
#define END                                                                                        \
    { 0, 0, 0, 0 }

enum : uint16_t {
    T_FIRST,
    T_11,
    T_F0,
    T_F2,
    T_EE,
    T_89,
    T_99,
    T_SET1,
    T_7A,
    T_CLR1,
    T_7B,
    T_BT,
    T_31,
    T_31_BTCLR,
    T_31_BF,
    T_61,
    T_71,
    T_71_MOV1_TO,
    T_71_MOV1_FROM,
    T_71_AND1,
    T_71_OR1,
    T_71_XOR1,
    T_COUNT
};

// One row per 8-bit operation group h at byte v + 16h, giving form base + k.
#define GROUPS(m, v, k)                                                                            \
    FORM(m, v + 0x00, 46 + k), FORM(m, v + 0x10, 66 + k), FORM(m, v + 0x20, 56 + k),               \
        FORM(m, v + 0x30, 76 + k), FORM(m, v + 0x40, 116 + k), FORM(m, v + 0x50, 86 + k),          \
        FORM(m, v + 0x60, 96 + k), FORM(m, v + 0x70, 106 + k)
#define ALU(v, k) GROUPS(0xFF, v, k)

const DecodeRow kFirst[] = {
    FORM(0xFF, 0x00, 221),
    FORM(0xFF, 0x01, 182),
    FORM(0xFF, 0x02, 43),
    FORM(0xFF, 0x03, 44),
    FORM(0xFF, 0x04, 219),
    FORM(0xFF, 0x05, 29),
    FORM(0xFF, 0x07, 30),
    ALU(0x08, 5),
    ALU(0x09, 7),
    ALU(0x0D, 0),
    ALU(0x0E, 4),
    ALU(0x0F, 6),
    NEXT(0xFF, 0x7A, T_7A),
    NEXT(0xFF, 0x7B, T_7B),
    NEXT(0x8F, 0x0A, T_SET1),
    NEXT(0x8F, 0x0B, T_CLR1),
    FORM(0x8F, 0x0C, 184),
    FORM(0xF9, 0x10, 34),
    NEXT(0xFF, 0x11, T_11),
    FORM(0xFF, 0x13, 3),
    FORM(0xFF, 0x20, 180),
    FORM(0xFF, 0x21, 181),
    FORM(0xFF, 0x22, 188),
    FORM(0xFF, 0x23, 190),
    FORM(0xFF, 0x24, 137),
    FORM(0xFF, 0x25, 139),
    FORM(0xFF, 0x26, 138),
    FORM(0xFF, 0x27, 140),
    NEXT(0xFF, 0x31, T_31),
    NEXT(0xFF, 0x61, T_61),
    NEXT(0xFF, 0x71, T_71),
    FORM(0xF8, 0x30, 25),
    FORM(0xF8, 0x40, 131),
    FORM(0xF8, 0x50, 133),
    FORM(0xF8, 0x60, 4),
    FORM(0xF8, 0x70, 5),
    FORM(0xF9, 0x80, 135),
    FORM(0xFF, 0x81, 132),
    FORM(0xFF, 0x83, 26),
    FORM(0xFF, 0x85, 15),
    FORM(0xFF, 0x87, 17),
    ALU(0x88, 1),
    NEXT(0xFF, 0x89, T_89),
    FORM(0xFF, 0x8A, 218),
    FORM(0xFF, 0x8B, 217),
    NEXT(0x8F, 0x8C, T_BT),
    FORM(0xFF, 0x8D, 198),
    FORM(0xFF, 0x8E, 10),
    FORM(0xFF, 0x8F, 187),
    FORM(0xF9, 0x90, 136),
    FORM(0xFF, 0x91, 134),
    FORM(0xFF, 0x93, 27),
    FORM(0xFF, 0x95, 16),
    FORM(0xFF, 0x97, 18),
    NEXT(0xFF, 0x99, T_99),
    FORM(0xFF, 0x9A, 183),
    FORM(0xFF, 0x9B, 195),
    FORM(0xFF, 0x9D, 199),
    FORM(0xFF, 0x9E, 11),
    FORM(0xFF, 0x9F, 227),
    FORM(0xF8, 0xA0, 1),
    FORM(0xFF, 0xA9, 39),
    FORM(0xFF, 0xAA, 23),
    FORM(0xFF, 0xAB, 21),
    FORM(0xFF, 0xAD, 200),
    FORM(0xFF, 0xAE, 19),
    FORM(0xFF, 0xAF, 186),
    FORM(0xF9, 0xB0, 191),
    FORM(0xF9, 0xB1, 189),
    FORM(0xFF, 0xB9, 40),
    FORM(0xFF, 0xBA, 24),
    FORM(0xFF, 0xBB, 22),
    FORM(0xFF, 0xBD, 201),
    FORM(0xFF, 0xBE, 20),
    FORM(0xFF, 0xBF, 226),
    FORM(0xF9, 0xC0, 41),
    FORM(0xC1, 0xC1, 185),
    FORM(0xFF, 0xCA, 126),
    FORM(0xFF, 0xCE, 28),
    FORM(0xF9, 0xD0, 42),
    FORM(0xFF, 0xDA, 127),
    FORM(0xFF, 0xDE, 31),
    FORM(0xF9, 0xE0, 45),
    FORM(0xFF, 0xEA, 128),
    NEXT(0xFF, 0xEE, T_EE),
    NEXT(0xFF, 0xF0, T_F0),
    NEXT(0xFF, 0xF2, T_F2),
    FORM(0xFF, 0xF4, 8),
    FORM(0xFF, 0xF6, 9),
    FORM(0xFF, 0xFA, 196),
    FORM(0xFF, 0xFE, 36),
    END,
};

const DecodeRow k11[] = {FORM(0xFF, 0x1E, 12), ANY(2), END};
const DecodeRow kF0[] = {FORM(0xFF, 0x1E, 13), ANY(6), END};
const DecodeRow kF2[] = {FORM(0xFF, 0x1E, 14), ANY(7), END};
const DecodeRow kEE[] = {FORM(0xFF, 0x1C, 192), ANY(35), END};
const DecodeRow k89[] = {FORM(0xFF, 0x1C, 194), ANY(37), END};
const DecodeRow k99[] = {FORM(0xFF, 0x1C, 193), ANY(38), END};
const DecodeRow kSet1[] = {FORM(0xFF, 0x1E, 173), ANY(170), END};
const DecodeRow k7A[] = {FORM(0xFF, 0x1E, 222), ANY(170), END};
const DecodeRow kClr1[] = {FORM(0xFF, 0x1E, 178), ANY(175), END};
const DecodeRow k7B[] = {FORM(0xFF, 0x1E, 223), ANY(175), END};
const DecodeRow kBt[] = {FORM(0xFF, 0x1E, 205), ANY(202), END};

const DecodeRow k31[] = {
    NEXT(0x0F, 0x01, T_31_BTCLR),
    NEXT(0x0F, 0x03, T_31_BF),
    FORM(0x8F, 0x05, 213),
    FORM(0x8F, 0x06, 203),
    FORM(0x8F, 0x07, 208),
    ALU(0x0A, 9),
    ALU(0x0B, 8),
    FORM(0x8F, 0x0D, 214),
    FORM(0x8F, 0x0E, 204),
    FORM(0x8F, 0x0F, 209),
    FORM(0xFF, 0x80, 142),
    FORM(0xFF, 0x82, 130),
    FORM(0x8F, 0x85, 216),
    FORM(0x8F, 0x86, 206),
    FORM(0x8F, 0x87, 211),
    FORM(0xFF, 0x88, 129),
    FORM(0xFF, 0x8A, 33),
    FORM(0xFF, 0x8B, 32),
    FORM(0xFF, 0x90, 141),
    FORM(0xFF, 0x98, 197),
    END,
};
const DecodeRow k31Btclr[] = {FORM(0xFF, 0x1E, 215), ANY(212), END};
const DecodeRow k31Bf[] = {FORM(0xFF, 0x1E, 210), ANY(207), END};

// 0x61: r,A and A,r forms of each group (mask 0xF8 leaves the register).
const DecodeRow k61[] = {
    GROUPS(0xF8, 0x00, 3),
    GROUPS(0xF8, 0x08, 2),
    FORM(0xF8, 0x80, 143),
    FORM(0x8F, 0x89, 152),
    FORM(0x8F, 0x8A, 172),
    FORM(0x8F, 0x8B, 177),
    FORM(0x8F, 0x8C, 147),
    FORM(0x8F, 0x8D, 157),
    FORM(0x8F, 0x8E, 162),
    FORM(0x8F, 0x8F, 167),
    FORM(0xFF, 0x90, 144),
    FORM(0xD0, 0xD0, 220),
    END,
};
#undef ALU
#undef GROUPS

const DecodeRow k71[] = {
    FORM(0xFF, 0x00, 225),
    NEXT(0x8F, 0x01, T_71_MOV1_TO),
    NEXT(0x8F, 0x04, T_71_MOV1_FROM),
    NEXT(0x8F, 0x05, T_71_AND1),
    NEXT(0x8F, 0x06, T_71_OR1),
    NEXT(0x8F, 0x07, T_71_XOR1),
    FORM(0x8F, 0x09, 151),
    FORM(0x8F, 0x0A, 171),
    FORM(0x8F, 0x0B, 176),
    FORM(0x8F, 0x0C, 146),
    FORM(0x8F, 0x0D, 156),
    FORM(0x8F, 0x0E, 161),
    FORM(0x8F, 0x0F, 166),
    FORM(0xFF, 0x10, 224),
    FORM(0x8F, 0x81, 154),
    FORM(0x8F, 0x82, 174),
    FORM(0x8F, 0x83, 179),
    FORM(0x8F, 0x84, 149),
    FORM(0x8F, 0x85, 159),
    FORM(0x8F, 0x86, 164),
    FORM(0x8F, 0x87, 169),
    END,
};
const DecodeRow k71Mov1To[] = {FORM(0xFF, 0x1E, 153), ANY(150), END};
const DecodeRow k71Mov1From[] = {FORM(0xFF, 0x1E, 148), ANY(145), END};
const DecodeRow k71And1[] = {FORM(0xFF, 0x1E, 158), ANY(155), END};
const DecodeRow k71Or1[] = {FORM(0xFF, 0x1E, 163), ANY(160), END};
const DecodeRow k71Xor1[] = {FORM(0xFF, 0x1E, 168), ANY(165), END};

#undef FORM
#undef NEXT
#undef ANY
#undef END

} // namespace

const DecodeRow* const kDecodeTables[] = {
    kFirst, k11, kF0,      kF2,   kEE, k89, k99,       kSet1,       k7A,     kClr1,  k7B,
    kBt,    k31, k31Btclr, k31Bf, k61, k71, k71Mov1To, k71Mov1From, k71And1, k71Or1, k71Xor1,
};
const int kDecodeTableCount = T_COUNT;
static_assert(sizeof(kDecodeTables) / sizeof(kDecodeTables[0]) == T_COUNT);

const DecodeRow* decode_row(unsigned table, uint8_t b) {
    if (table >= T_COUNT) return nullptr;
    for (const DecodeRow* r = kDecodeTables[table]; r->mask != 0; ++r) {
        if ((r->mask == ANY_M && r->value == ANY_V) || (b & r->mask) == r->value) return r;
    }
    return nullptr;
}

unsigned decode(const uint8_t* code, bool* first_undefined) {
    const DecodeRow* r = decode_row(T_FIRST, code[0]);
    if (first_undefined) *first_undefined = r == nullptr;
    for (int i = 1; r && r->kind == DR_TABLE && i < 3; ++i)
        r = decode_row(r->number, code[i]);
    if (!r || r->kind != DR_FORM) return 0;
    return r->number;
}

// ---- names ----

const char* fixed_text(uint16_t code, bool absolute) {
    switch (code) {
    case TX_IMM:
        return "#";
    case TX_REL:
        return "$";
    case TX_ABS:
        return "!";
    case TX_A:
        return absolute ? "R1" : "A";
    case TX_PSW:
        return "PSW";
    case TX_AX:
        return absolute ? "RP0" : "AX";
    case TX_CY:
        return "CY";
    case TX_A_DOT:
        return "A.";
    case TX_PSW_DOT:
        return "PSW.";
    case TX_SP:
        return "SP";
    case TX_DE_IND:
        return "[DE]";
    case TX_HL_IND:
        return "[HL]";
    case TX_HL_B:
        return "[HL+B]";
    case TX_HL_C:
        return "[HL+C]";
    case TX_X:
        return "X";
    case TX_C:
        return "C";
    case TX_A_1:
        return "A,1";
    case TX_HL_DOT:
        return "[HL].";
    default:
        return "";
    }
}

const char* reg8_name(unsigned code, bool absolute) {
    static const char* const fn[8] = {"X", "A", "C", "B", "E", "D", "L", "H"};
    static const char* const ab[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"};
    return (absolute ? ab : fn)[code & 7];
}

const char* reg16_name(unsigned code, bool absolute) {
    static const char* const fn[4] = {"AX", "BC", "DE", "HL"};
    static const char* const ab[4] = {"RP0", "RP1", "RP2", "RP3"};
    return (absolute ? ab : fn)[code & 3];
}

} // namespace zjq0
