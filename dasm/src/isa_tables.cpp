// ZJQ0 first-core instruction set: mnemonic table, instruction forms with
// their encoding templates, decoding tables.
#include "zjq0_isa.h"

namespace zjq0 {

// The meaning of the last number in a row depends on its class. Operand rows carry their own row
// index (ADD is row 5), kMcPlain rows carry the kForms index of their single form (RET gives 186),
// and directive rows carry a kDir code. Inserting a row therefore means renumbering the operand
// rows after it, and moving a plain form in buildForms means updating its row here. The second
// field is the character count of the text. "." and "END" share kDirEnd.
const IsaMnemonic kMnemonics[kMnemonicCount] = {
    {"", 0, 0, 0},
    {"MOV", 3, kMcOperands, 1},
    {"XCH", 3, kMcOperands, 2},
    {"MOVW", 4, kMcOperands, 3},
    {"XCHW", 4, kMcOperands, 4},
    {"ADD", 3, kMcOperands, 5},
    {"ADDC", 4, kMcOperands, 6},
    {"SUB", 3, kMcOperands, 7},
    {"SUBC", 4, kMcOperands, 8},
    {"AND", 3, kMcOperands, 9},
    {"OR", 2, kMcOperands, 10},
    {"XOR", 3, kMcOperands, 11},
    {"CMP", 3, kMcOperands, 12},
    {"ADDW", 4, kMcOperands, 13},
    {"SUBW", 4, kMcOperands, 14},
    {"CMPW", 4, kMcOperands, 15},
    {"MULU", 4, kMcOperands, 16},
    {"DIVUW", 5, kMcOperands, 17},
    {"INC", 3, kMcOperands, 18},
    {"DEC", 3, kMcOperands, 19},
    {"INCW", 4, kMcOperands, 20},
    {"DECW", 4, kMcOperands, 21},
    {"ROR", 3, kMcOperands, 22},
    {"ROL", 3, kMcOperands, 23},
    {"RORC", 4, kMcOperands, 24},
    {"ROLC", 4, kMcOperands, 25},
    {"ROR4", 4, kMcOperands, 26},
    {"ROL4", 4, kMcOperands, 27},
    {"ADJBA", 5, kMcPlain, 143},
    {"ADJBS", 5, kMcPlain, 144},
    {"MOV1", 4, kMcOperands, 30},
    {"AND1", 4, kMcOperands, 31},
    {"OR1", 3, kMcOperands, 32},
    {"XOR1", 4, kMcOperands, 33},
    {"SET1", 4, kMcOperands, 34},
    {"CLR1", 4, kMcOperands, 35},
    {"NOT1", 4, kMcOperands, 36},
    {"CALL", 4, kMcOperands, 37},
    {"CALLF", 5, kMcOperands, 38},
    {"CALLT", 5, kMcOperands, 39},
    {"RET", 3, kMcPlain, 186},
    {"RETI", 4, kMcPlain, 187},
    {"PUSH", 4, kMcOperands, 42},
    {"POP", 3, kMcOperands, 43},
    {"BR", 2, kMcOperands, 44},
    {"BC", 2, kMcOperands, 45},
    {"BNC", 3, kMcOperands, 46},
    {"BZ", 2, kMcOperands, 47},
    {"BNZ", 3, kMcOperands, 48},
    {"BT", 2, kMcOperands, 49},
    {"BF", 2, kMcOperands, 50},
    {"BTCLR", 5, kMcOperands, 51},
    {"DBNZ", 4, kMcOperands, 52},
    {"SEL", 3, kMcOperands, 53},
    {"NOP", 3, kMcPlain, 221},
    {"EI", 2, kMcPlain, 222},
    {"DI", 2, kMcPlain, 223},
    {"HALT", 4, kMcPlain, 224},
    {"STOP", 4, kMcPlain, 225},
    {"BRK", 3, kMcPlain, 226},
    {"RETB", 4, kMcPlain, 227},
    {"ORG", 3, kMcDirective, kDirOrg},
    {"END", 3, kMcDirective, kDirEnd},
    {"DB", 2, kMcDirective, kDirDb},
    {"DW", 2, kMcDirective, kDirDw},
    {"DS", 2, kMcDirective, kDirDs},
    {"DBIT", 4, kMcDirective, kDirDbit},
    {".", 1, kMcDirective, kDirEnd},
};

namespace {

// For an operand that the form itself settles, such as A or [DE]. Kind kOkNone makes makeForm
// leave pos and enc at 0, since no instruction bits hold a value for it.
constexpr IsaOperand textOperand(uint16_t text) {
    return {text, 0, kOkNone, 0};
}
// For an operand whose value sits in the instruction. The offset counts bytes from the start of
// the instruction, so 0 is the first opcode byte, where registers and some bit numbers share space
// with the opcode.
constexpr IsaOperand valueOperand(uint16_t text, uint8_t offset, uint8_t kind, uint8_t access = 0) {
    return {text, offset, kind, access};
}
constexpr IsaOperand kNoOperand{0, 0, 0, 0};

// The encoder of an operand follows from its kind: the value goes back where
// the decoder reads it ([HL+byte] is written as a plain byte after the opcode).
constexpr IsaForm makeForm(uint8_t mn, uint8_t len, IsaOperand a, IsaOperand b, uint8_t c0,
                           uint8_t c1 = 0, uint8_t c2 = 0, uint8_t c3 = 0) {
    // The template has room for four given bytes plus a fixed trailing 0, but len decides how long
    // the instruction is. Bytes that an operand fills stay 0 in the template. An immediate at
    // offset 1 in a two-byte form, for example, leaves opcode[1] at 0.
    IsaForm f{mn, len, {a, b}, {c0, c1, c2, c3, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < 2; ++i) {
        const IsaOperand& o = f.op[i];
        // MOV A,[HL+byte] (form 19) has offset 0 in its second operand, so pos[1] becomes 1 and
        // enc[1] becomes kOkByte.
        if (o.kind == kOkHlByte) {
            f.pos[i] = static_cast<uint8_t>(o.offset + 1);
            f.enc[i] = kOkByte;
        } else if (o.kind != kOkNone) {
            f.pos[i] = o.offset;
            f.enc[i] = o.kind;
        }
    }
    return f;
}

// One 8-bit operation: h is the value that goes into bits 4-6 of the opcode byte, and base is the
// first of its ten consecutive form numbers.
struct AluGroup {
    uint8_t mnemonic, h, base;
};
// The rows run by form number, not by h: ADDC has h 2 and base 56, while SUB has h 1 and base 66.
// The GROUPS macro repeats this pairing for decoding, so a change to h or base has to be made in
// both places.
constexpr AluGroup kAlu[8] = {{kMnAdd, 0, 46},  {kMnAddc, 2, 56}, {kMnSub, 1, 66},
                              {kMnSubc, 3, 76}, {kMnAnd, 5, 86},  {kMnOr, 6, 96},
                              {kMnXor, 7, 106}, {kMnCmp, 4, 116}};

// The five bit operands in column order (saddr.bit, sfr.bit, A.bit, PSW.bit,
// [HL].bit) for the prefixed 0x71 bit instructions with low code c.
constexpr void bit71(std::array<IsaForm, kFormCount>& f, int first, uint8_t mn, uint8_t c,
                     bool dest) {
    // The bit operand carries 0x60 when it is the destination and 0xA0 when it is the source for
    // CY. The later SET1 and CLR1 forms use 0x60 as well, and the BT, BF and BTCLR forms use 0xA0.
    const uint8_t acc = dest ? 0x60 : 0xA0;
    const IsaOperand x[5] = {valueOperand(0, 1, kOkSaddrBit, acc),
                             valueOperand(0, 1, kOkSfrBit, acc), valueOperand(kTxADot, 1, kOkBit),
                             valueOperand(kTxPswDot, 1, kOkBit), valueOperand(kTxHlDot, 1, kOkBit)};
    const IsaOperand cy = textOperand(kTxCy);
    // Settles the operand order, and through makeForm also pos and enc, which depend on the
    // operands alone. That is why length and opcode can be filled in afterwards for each column.
    auto pair = [&](int i) {
        return dest ? makeForm(mn, 0, x[i], cy, 0) : makeForm(mn, 0, cy, x[i], 0);
    };
    IsaForm s = pair(0), r = pair(1), a = pair(2), p = pair(3), h = pair(4);
    s.length = 3, s.opcode[0] = 0x71, s.opcode[1] = c;
    r.length = 3, r.opcode[0] = 0x71, r.opcode[1] = static_cast<uint8_t>(c + 0x08);
    // A.bit is the one column with prefix 0x61 instead of 0x71. With c = 5 (AND1) its second byte
    // is 0x8D, which is the k61 row leading to form 157.
    a.length = 2, a.opcode[0] = 0x61, a.opcode[1] = static_cast<uint8_t>(c + 0x88);
    // PSW.bit has the same first two bytes as saddr.bit and differs by the fixed third byte 0x1E.
    // The decoder therefore has to look at that byte before it can tell the two forms apart.
    p.length = 3, p.opcode[0] = 0x71, p.opcode[1] = c, p.opcode[2] = 0x1E;
    h.length = 2, h.opcode[0] = 0x71, h.opcode[1] = static_cast<uint8_t>(c + 0x80);
    // The order of these five slots is part of the decoding tables: k61, k71 and the small k71
    // tables name first + 0 to first + 4 as literal numbers.
    f[first] = s, f[first + 1] = r, f[first + 2] = a, f[first + 3] = p, f[first + 4] = h;
}

constexpr std::array<IsaForm, kFormCount> buildForms() {
    // Slot 0 stays zeroed, because a 0 in kDecodeSteps means that no form matches. The numbers
    // below are repeated as literals in the decoding rows and in the plain rows of kMnemonics, so
    // a new form is best appended rather than inserted.
    std::array<IsaForm, kFormCount> f{};
    const IsaOperand A = textOperand(kTxA), AX = textOperand(kTxAx), CY = textOperand(kTxCy),
                     PSW = textOperand(kTxPsw);
    // Both are read from the opcode byte. The decoding masks leave room for them: 0xF8 frees the
    // low three bits for a register, 0xF9 frees bits 1-2 for a pair. Bytes 0xA0 to 0xA7 thus all
    // reach form 1.
    const IsaOperand r0 = valueOperand(0, 0, kOkR), rp0 = valueOperand(0, 0, kOkRp);
    // The digit in imm1, imm2, w1, w2, abs1 and rel1 to rel3 is the byte offset of the value, so
    // it has to equal the number of bytes in front of it.
    const IsaOperand imm1 = valueOperand(kTxImm, 1, kOkByte),
                     imm2 = valueOperand(kTxImm, 2, kOkByte);
    const IsaOperand w1 = valueOperand(kTxImm, 1, kOkWord), w2 = valueOperand(kTxImm, 2, kOkWord);
    const IsaOperand abs1 = valueOperand(kTxAbs, 1, kOkAddr16);
    // The displacement is the last byte of every form that uses it: rel1 goes with length 2, rel2
    // with length 3 and rel3 with length 4.
    const IsaOperand rel1 = valueOperand(kTxRel, 1, kOkRel), rel2 = valueOperand(kTxRel, 2, kOkRel),
                     rel3 = valueOperand(kTxRel, 3, kOkRel);
    const IsaOperand hlb = valueOperand(0, 0, kOkHlByte);

    // MOV
    f[1] = makeForm(kMnMov, 2, r0, imm1, 0xA0);
    // The last argument of the saddr and sfr operands follows their role in these moves: 0x50 as
    // destination, 0x90 as source. Exchanges, INC, DEC and DBNZ use 0xD0, which is the two
    // combined.
    f[2] = makeForm(kMnMov, 3, valueOperand(0, 1, kOkSaddr, 0x50), imm2, 0x11);
    f[3] = makeForm(kMnMov, 3, valueOperand(0, 1, kOkSfr, 0x50), imm2, 0x13);
    f[4] = makeForm(kMnMov, 1, A, r0, 0x60);
    f[5] = makeForm(kMnMov, 1, r0, A, 0x70);
    f[6] = makeForm(kMnMov, 2, A, valueOperand(0, 1, kOkSaddr, 0x90), 0xF0);
    f[7] = makeForm(kMnMov, 2, valueOperand(0, 1, kOkSaddr, 0x50), A, 0xF2);
    f[8] = makeForm(kMnMov, 2, A, valueOperand(0, 1, kOkSfr, 0x90), 0xF4);
    f[9] = makeForm(kMnMov, 2, valueOperand(0, 1, kOkSfr, 0x50), A, 0xF6);
    f[10] = makeForm(kMnMov, 3, A, abs1, 0x8E);
    f[11] = makeForm(kMnMov, 3, abs1, A, 0x9E);
    // Same layout as form 2, with the saddr byte fixed at 0x1E. PSW is then plain text, and 0x1E
    // belongs to the opcode.
    f[12] = makeForm(kMnMov, 3, PSW, imm2, 0x11, 0x1E);
    f[13] = makeForm(kMnMov, 2, A, PSW, 0xF0, 0x1E);
    f[14] = makeForm(kMnMov, 2, PSW, A, 0xF2, 0x1E);
    f[15] = makeForm(kMnMov, 1, A, textOperand(kTxDeInd), 0x85);
    f[16] = makeForm(kMnMov, 1, textOperand(kTxDeInd), A, 0x95);
    f[17] = makeForm(kMnMov, 1, A, textOperand(kTxHlInd), 0x87);
    f[18] = makeForm(kMnMov, 1, textOperand(kTxHlInd), A, 0x97);
    f[19] = makeForm(kMnMov, 2, A, hlb, 0xAE);
    f[20] = makeForm(kMnMov, 2, hlb, A, 0xBE);
    f[21] = makeForm(kMnMov, 1, A, textOperand(kTxHlB), 0xAB);
    f[22] = makeForm(kMnMov, 1, textOperand(kTxHlB), A, 0xBB);
    f[23] = makeForm(kMnMov, 1, A, textOperand(kTxHlC), 0xAA);
    f[24] = makeForm(kMnMov, 1, textOperand(kTxHlC), A, 0xBA);
    // XCH
    f[25] = makeForm(kMnXch, 1, A, r0, 0x30);
    f[26] = makeForm(kMnXch, 2, A, valueOperand(0, 1, kOkSaddr, 0xD0), 0x83);
    f[27] = makeForm(kMnXch, 2, A, valueOperand(0, 1, kOkSfr, 0xD0), 0x93);
    f[28] = makeForm(kMnXch, 3, A, abs1, 0xCE);
    f[29] = makeForm(kMnXch, 1, A, textOperand(kTxDeInd), 0x05);
    f[30] = makeForm(kMnXch, 1, A, textOperand(kTxHlInd), 0x07);
    f[31] = makeForm(kMnXch, 2, A, hlb, 0xDE);
    f[32] = makeForm(kMnXch, 2, A, textOperand(kTxHlB), 0x31, 0x8B);
    f[33] = makeForm(kMnXch, 2, A, textOperand(kTxHlC), 0x31, 0x8A);
    // MOVW, XCHW
    f[34] = makeForm(kMnMovw, 3, rp0, w1, 0x10);
    f[35] = makeForm(kMnMovw, 4, valueOperand(0, 1, kOkSaddrp, 0x49), w2, 0xEE);
    f[36] = makeForm(kMnMovw, 4, valueOperand(0, 1, kOkSfrp, 0x48), w2, 0xFE);
    f[37] = makeForm(kMnMovw, 2, AX, valueOperand(0, 1, kOkSaddrp, 0x89), 0x89);
    f[38] = makeForm(kMnMovw, 2, valueOperand(0, 1, kOkSaddrp, 0x49), AX, 0x99);
    f[39] = makeForm(kMnMovw, 2, AX, valueOperand(0, 1, kOkSfrp, 0x88), 0xA9);
    f[40] = makeForm(kMnMovw, 2, valueOperand(0, 1, kOkSfrp, 0x48), AX, 0xB9);
    f[41] = makeForm(kMnMovw, 1, AX, rp0, 0xC0);
    f[42] = makeForm(kMnMovw, 1, rp0, AX, 0xD0);
    f[43] = makeForm(kMnMovw, 3, AX, valueOperand(kTxAbs, 1, kOkAddr16, 0x88), 0x02);
    f[44] = makeForm(kMnMovw, 3, valueOperand(kTxAbs, 1, kOkAddr16, 0x48), AX, 0x03);
    f[45] = makeForm(kMnXchw, 1, AX, rp0, 0xE0);
    // 8-bit operations, 46-125
    for (const AluGroup& g : kAlu) {
        // H moves the opcode from one operation to the next. For CMP, h = 4 gives H = 0x40, so CMP
        // saddr,#byte is 0x88 + 0x40 = 0xC8 and becomes form 116 + 1 = 117. The largest sum, 0x88
        // + 0x70 = 0xF8, still fits in a byte.
        const uint8_t H = static_cast<uint8_t>(16 * g.h), m = g.mnemonic;
        const int b = g.base;
        // The offsets 0 to 9 from b are the k values passed to ALU and GROUPS in the decoding
        // tables. Reordering these lines without changing those would decode to the wrong
        // operands.
        f[b + 0] = makeForm(m, 2, A, imm1, 0x0D + H);
        f[b + 1] = makeForm(m, 3, valueOperand(0, 1, kOkSaddr, 0x50), imm2, 0x88 + H);
        // The register sits in the second byte, after prefix 0x61, hence offset 1 instead of r0.
        // ADD A,r covers 0x61 0x08 to 0x61 0x0F.
        f[b + 2] = makeForm(m, 2, A, valueOperand(0, 1, kOkR), 0x61, 0x08 + H);
        f[b + 3] = makeForm(m, 2, valueOperand(0, 1, kOkR), A, 0x61, 0x00 + H);
        f[b + 4] = makeForm(m, 2, A, valueOperand(0, 1, kOkSaddr, 0x90), 0x0E + H);
        f[b + 5] = makeForm(m, 3, A, abs1, 0x08 + H);
        f[b + 6] = makeForm(m, 1, A, textOperand(kTxHlInd), 0x0F + H);
        f[b + 7] = makeForm(m, 2, A, hlb, 0x09 + H);
        f[b + 8] = makeForm(m, 2, A, textOperand(kTxHlB), 0x31, 0x0B + H);
        f[b + 9] = makeForm(m, 2, A, textOperand(kTxHlC), 0x31, 0x0A + H);
    }
    // 16-bit operations, multiply, divide, increment, decrement, rotate
    f[126] = makeForm(kMnAddw, 3, AX, w1, 0xCA);
    f[127] = makeForm(kMnSubw, 3, AX, w1, 0xDA);
    f[128] = makeForm(kMnCmpw, 3, AX, w1, 0xEA);
    f[129] = makeForm(kMnMulu, 2, textOperand(kTxX), kNoOperand, 0x31, 0x88);
    f[130] = makeForm(kMnDivuw, 2, textOperand(kTxC), kNoOperand, 0x31, 0x82);
    f[131] = makeForm(kMnInc, 1, r0, kNoOperand, 0x40);
    f[132] = makeForm(kMnInc, 2, valueOperand(0, 1, kOkSaddr, 0xD0), kNoOperand, 0x81);
    f[133] = makeForm(kMnDec, 1, r0, kNoOperand, 0x50);
    f[134] = makeForm(kMnDec, 2, valueOperand(0, 1, kOkSaddr, 0xD0), kNoOperand, 0x91);
    f[135] = makeForm(kMnIncw, 1, rp0, kNoOperand, 0x80);
    f[136] = makeForm(kMnDecw, 1, rp0, kNoOperand, 0x90);
    f[137] = makeForm(kMnRor, 1, textOperand(kTxA1), kNoOperand, 0x24);
    f[138] = makeForm(kMnRol, 1, textOperand(kTxA1), kNoOperand, 0x26);
    f[139] = makeForm(kMnRorc, 1, textOperand(kTxA1), kNoOperand, 0x25);
    f[140] = makeForm(kMnRolc, 1, textOperand(kTxA1), kNoOperand, 0x27);
    f[141] = makeForm(kMnRor4, 2, textOperand(kTxHlInd), kNoOperand, 0x31, 0x90);
    f[142] = makeForm(kMnRol4, 2, textOperand(kTxHlInd), kNoOperand, 0x31, 0x80);
    // The numbers 143 and 144 also stand in the ADJBA and ADJBS rows of kMnemonics, which lead
    // straight to the form because there are no operands to choose by.
    f[143] = makeForm(kMnAdjba, 2, kNoOperand, kNoOperand, 0x61, 0x80);
    f[144] = makeForm(kMnAdjbs, 2, kNoOperand, kNoOperand, 0x61, 0x90);
    // Bit manipulation, 145-182
    bit71(f, 145, kMnMov1, 0x04, false);
    // Each call fills five slots, so the start numbers step by five. MOV1 needs two calls, one per
    // direction, with different low codes.
    bit71(f, 150, kMnMov1, 0x01, true);
    bit71(f, 155, kMnAnd1, 0x05, false);
    bit71(f, 160, kMnOr1, 0x06, false);
    bit71(f, 165, kMnXor1, 0x07, false);
    // The bit number shares the opcode byte: mask 0x8F frees bits 4-6, so 0x0A, 0x1A up to 0x7A
    // are SET1 for bits 0 to 7, and the second byte is the address. The sfr form below needs
    // prefix 0x71, which moves its bit number to offset 1.
    f[170] = makeForm(kMnSet1, 2, valueOperand(0, 0, kOkSaddrBit, 0x60), kNoOperand, 0x0A);
    f[171] = makeForm(kMnSet1, 3, valueOperand(0, 1, kOkSfrBit, 0x60), kNoOperand, 0x71, 0x0A);
    f[172] = makeForm(kMnSet1, 2, valueOperand(kTxADot, 1, kOkBit), kNoOperand, 0x61, 0x8A);
    f[173] = makeForm(kMnSet1, 2, valueOperand(kTxPswDot, 0, kOkBit), kNoOperand, 0x0A, 0x1E);
    f[174] = makeForm(kMnSet1, 2, valueOperand(kTxHlDot, 1, kOkBit), kNoOperand, 0x71, 0x82);
    f[175] = makeForm(kMnClr1, 2, valueOperand(0, 0, kOkSaddrBit, 0x60), kNoOperand, 0x0B);
    f[176] = makeForm(kMnClr1, 3, valueOperand(0, 1, kOkSfrBit, 0x60), kNoOperand, 0x71, 0x0B);
    f[177] = makeForm(kMnClr1, 2, valueOperand(kTxADot, 1, kOkBit), kNoOperand, 0x61, 0x8B);
    f[178] = makeForm(kMnClr1, 2, valueOperand(kTxPswDot, 0, kOkBit), kNoOperand, 0x0B, 0x1E);
    f[179] = makeForm(kMnClr1, 2, valueOperand(kTxHlDot, 1, kOkBit), kNoOperand, 0x71, 0x83);
    f[180] = makeForm(kMnSet1, 1, CY, kNoOperand, 0x20);
    f[181] = makeForm(kMnClr1, 1, CY, kNoOperand, 0x21);
    f[182] = makeForm(kMnNot1, 1, CY, kNoOperand, 0x01);
    // Calls, returns, stack
    f[183] = makeForm(kMnCall, 3, abs1, kNoOperand, 0x9A);
    // Three address bits come from the opcode byte and eight from the next one. The decoding mask
    // 0x8F accepts 0x0C, 0x1C up to 0x7C.
    f[184] = makeForm(kMnCallf, 2, valueOperand(kTxAbs, 0, kOkAddr11), kNoOperand, 0x0C);
    // Mask 0xC1 leaves bits 1-5 for the operand, so every odd byte from 0xC1 to 0xFF is a CALLT
    // and no second byte is needed.
    f[185] = makeForm(kMnCallt, 1, valueOperand(0, 0, kOkAddr5), kNoOperand, 0xC1);
    f[186] = makeForm(kMnRet, 1, kNoOperand, kNoOperand, 0xAF);
    f[187] = makeForm(kMnReti, 1, kNoOperand, kNoOperand, 0x8F);
    f[188] = makeForm(kMnPush, 1, PSW, kNoOperand, 0x22);
    f[189] = makeForm(kMnPush, 1, rp0, kNoOperand, 0xB1);
    f[190] = makeForm(kMnPop, 1, PSW, kNoOperand, 0x23);
    f[191] = makeForm(kMnPop, 1, rp0, kNoOperand, 0xB0);
    // SP is the saddrp form with its address byte fixed at 0x1C. The lengths match forms 35, 38
    // and 37, and the second byte alone tells them apart.
    f[192] = makeForm(kMnMovw, 4, textOperand(kTxSp), w2, 0xEE, 0x1C);
    f[193] = makeForm(kMnMovw, 2, textOperand(kTxSp), AX, 0x99, 0x1C);
    f[194] = makeForm(kMnMovw, 2, AX, textOperand(kTxSp), 0x89, 0x1C);
    // Branches
    f[195] = makeForm(kMnBr, 3, abs1, kNoOperand, 0x9B);
    f[196] = makeForm(kMnBr, 2, rel1, kNoOperand, 0xFA);
    f[197] = makeForm(kMnBr, 2, AX, kNoOperand, 0x31, 0x98);
    f[198] = makeForm(kMnBc, 2, rel1, kNoOperand, 0x8D);
    f[199] = makeForm(kMnBnc, 2, rel1, kNoOperand, 0x9D);
    f[200] = makeForm(kMnBz, 2, rel1, kNoOperand, 0xAD);
    f[201] = makeForm(kMnBnz, 2, rel1, kNoOperand, 0xBD);
    // Bit tests with branch, 202-216
    const IsaOperand sb0 = valueOperand(0, 0, kOkSaddrBit, 0xA0),
                     sb1 = valueOperand(0, 1, kOkSaddrBit, 0xA0);
    const IsaOperand fb1 = valueOperand(0, 1, kOkSfrBit, 0xA0),
                     ab = valueOperand(kTxADot, 1, kOkBit), hb = valueOperand(kTxHlDot, 1, kOkBit);
    f[202] = makeForm(kMnBt, 3, sb0, rel2, 0x8C);
    f[203] = makeForm(kMnBt, 4, fb1, rel3, 0x31, 0x06);
    f[204] = makeForm(kMnBt, 3, ab, rel2, 0x31, 0x0E);
    // BT has no prefix here, so the bit number is at offset 0 and the fixed 0x1E is the second
    // byte. BF and BTCLR on PSW.bit start with 0x31, which moves everything by one byte and makes
    // them four bytes long.
    f[205] = makeForm(kMnBt, 3, valueOperand(kTxPswDot, 0, kOkBit), rel2, 0x8C, 0x1E);
    f[206] = makeForm(kMnBt, 3, hb, rel2, 0x31, 0x86);
    f[207] = makeForm(kMnBf, 4, sb1, rel3, 0x31, 0x03);
    f[208] = makeForm(kMnBf, 4, fb1, rel3, 0x31, 0x07);
    f[209] = makeForm(kMnBf, 3, ab, rel2, 0x31, 0x0F);
    f[210] = makeForm(kMnBf, 4, valueOperand(kTxPswDot, 1, kOkBit), rel3, 0x31, 0x03, 0x1E);
    f[211] = makeForm(kMnBf, 3, hb, rel2, 0x31, 0x87);
    f[212] = makeForm(kMnBtclr, 4, sb1, rel3, 0x31, 0x01);
    f[213] = makeForm(kMnBtclr, 4, fb1, rel3, 0x31, 0x05);
    f[214] = makeForm(kMnBtclr, 3, ab, rel2, 0x31, 0x0D);
    f[215] = makeForm(kMnBtclr, 4, valueOperand(kTxPswDot, 1, kOkBit), rel3, 0x31, 0x01, 0x1E);
    f[216] = makeForm(kMnBtclr, 3, hb, rel2, 0x31, 0x85);
    // Loop, bank selection, control
    f[217] = makeForm(kMnDbnz, 2, valueOperand(0, 0, kOkBOrC), rel1, 0x8B);
    // Both DBNZ register forms use the same operand kind at offset 0 and differ in the opcode
    // alone. The low three bits of 0x8B and 0x8A are 3 and 2, the codes of B and C in reg8Name.
    f[218] = makeForm(kMnDbnz, 2, valueOperand(0, 0, kOkBOrC), rel1, 0x8A);
    f[219] = makeForm(kMnDbnz, 3, valueOperand(0, 1, kOkSaddr, 0xD0), rel2, 0x04);
    f[220] = makeForm(kMnSel, 2, valueOperand(0, 1, kOkRbn), kNoOperand, 0x61, 0xD0);
    f[221] = makeForm(kMnNop, 1, kNoOperand, kNoOperand, 0x00);
    // 0x7A 0x1E is the pattern of SET1 PSW.bit with bit 7, and 0x7B 0x1E that of CLR1. The decoder
    // gives these two byte pairs to EI and DI through tables of their own.
    f[222] = makeForm(kMnEi, 2, kNoOperand, kNoOperand, 0x7A, 0x1E);
    f[223] = makeForm(kMnDi, 2, kNoOperand, kNoOperand, 0x7B, 0x1E);
    f[224] = makeForm(kMnHalt, 2, kNoOperand, kNoOperand, 0x71, 0x10);
    f[225] = makeForm(kMnStop, 2, kNoOperand, kNoOperand, 0x71, 0x00);
    f[226] = makeForm(kMnBrk, 1, kNoOperand, kNoOperand, 0xBF);
    f[227] = makeForm(kMnRetb, 1, kNoOperand, kNoOperand, 0x9F);
    return f;
}

} // namespace

// Computed at compile time, so static initialisers in other source files can read it without
// depending on initialisation order.
constinit const std::array<IsaForm, kFormCount> kForms = buildForms();

// ---- decoding tables ----

namespace {

// This pair cannot clash with an ordinary row: 0x55 has bits outside mask 0xAA, so no byte ANDed
// with the mask ever equals it. The index builder has to test for it explicitly.
constexpr uint8_t kAnyMask = 0xAA, kAnyValue = 0x55; // default row
#define FORM(m, v, n)                                                                              \
    { m, v, kDrForm, n }
#define NEXT(m, v, t)                                                                              \
    { m, v, kDrTable, t }
#define ANY(n)                                                                                     \
    { kAnyMask, kAnyValue, kDrForm, n }
// Mask 0 ends a table, so a real row must have a non-zero mask, and a table without this row would
// be read past its end.
#define END                                                                                        \
    { 0, 0, 0, 0 }

// These values index kDecodeTables and are stored in the NEXT rows, so both lists have to keep the
// same order. kTCount must stay last.
enum : uint16_t {
    kTFirst,
    kT11,
    kTF0,
    kTF2,
    kTEe,
    kT89,
    kT99,
    kTSet1,
    kT7a,
    kTClr1,
    kT7b,
    kTBt,
    kT31,
    kT31Btclr,
    kT31Bf,
    kT61,
    kT71,
    kT71Mov1To,
    kT71Mov1From,
    kT71And1,
    kT71Or1,
    kT71Xor1,
    kTCount
};

// One row per 8-bit operation group h at byte v + 16h, giving form base + k.
#define GROUPS(m, v, k)                                                                            \
    FORM(m, v + 0x00, 46 + k), FORM(m, v + 0x10, 66 + k), FORM(m, v + 0x20, 56 + k),               \
        FORM(m, v + 0x30, 76 + k), FORM(m, v + 0x40, 116 + k), FORM(m, v + 0x50, 86 + k),          \
        FORM(m, v + 0x60, 96 + k), FORM(m, v + 0x70, 106 + k)
// The full mask fits forms whose opcode byte holds no operand bits. k61 calls GROUPS directly with
// 0xF8, because there the low three bits are a register.
#define ALU(v, k) GROUPS(0xFF, v, k)

// Decoding starts here with the first byte, and the first matching row wins. The exact rows for
// 0x31, 0x61 and 0x71 have to precede the 0xF8 register rows, which would otherwise take them as
// XCH or MOV with register 1. Likewise 0x7A and 0x7B come before the 0x8F rows for SET1 and CLR1.
// A byte without a row, such as 0x06, has no instruction.
constexpr DecodeRow kFirst[] = {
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
    NEXT(0xFF, 0x7A, kT7a),
    NEXT(0xFF, 0x7B, kT7b),
    NEXT(0x8F, 0x0A, kTSet1),
    NEXT(0x8F, 0x0B, kTClr1),
    FORM(0x8F, 0x0C, 184),
    FORM(0xF9, 0x10, 34),
    NEXT(0xFF, 0x11, kT11),
    FORM(0xFF, 0x13, 3),
    FORM(0xFF, 0x20, 180),
    FORM(0xFF, 0x21, 181),
    FORM(0xFF, 0x22, 188),
    FORM(0xFF, 0x23, 190),
    FORM(0xFF, 0x24, 137),
    FORM(0xFF, 0x25, 139),
    FORM(0xFF, 0x26, 138),
    FORM(0xFF, 0x27, 140),
    NEXT(0xFF, 0x31, kT31),
    NEXT(0xFF, 0x61, kT61),
    NEXT(0xFF, 0x71, kT71),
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
    NEXT(0xFF, 0x89, kT89),
    FORM(0xFF, 0x8A, 218),
    FORM(0xFF, 0x8B, 217),
    NEXT(0x8F, 0x8C, kTBt),
    FORM(0xFF, 0x8D, 198),
    FORM(0xFF, 0x8E, 10),
    FORM(0xFF, 0x8F, 187),
    FORM(0xF9, 0x90, 136),
    FORM(0xFF, 0x91, 134),
    FORM(0xFF, 0x93, 27),
    FORM(0xFF, 0x95, 16),
    FORM(0xFF, 0x97, 18),
    NEXT(0xFF, 0x99, kT99),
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
    NEXT(0xFF, 0xEE, kTEe),
    NEXT(0xFF, 0xF0, kTF0),
    NEXT(0xFF, 0xF2, kTF2),
    FORM(0xFF, 0xF4, 8),
    FORM(0xFF, 0xF6, 9),
    FORM(0xFF, 0xFA, 196),
    FORM(0xFF, 0xFE, 36),
    END,
};

// The second-byte tables separate a fixed register from the general saddr form. After 0x11, a byte
// 0x1E gives form 12 (MOV PSW,#byte) and any other byte gives form 2. The ANY row has to come
// last, since it accepts everything.
constexpr DecodeRow k11[] = {FORM(0xFF, 0x1E, 12), ANY(2), END};
constexpr DecodeRow kF0[] = {FORM(0xFF, 0x1E, 13), ANY(6), END};
constexpr DecodeRow kF2[] = {FORM(0xFF, 0x1E, 14), ANY(7), END};
// For the word moves the special byte is 0x1C, which selects SP instead of a general saddrp
// operand.
constexpr DecodeRow kEE[] = {FORM(0xFF, 0x1C, 192), ANY(35), END};
constexpr DecodeRow k89[] = {FORM(0xFF, 0x1C, 194), ANY(37), END};
constexpr DecodeRow k99[] = {FORM(0xFF, 0x1C, 193), ANY(38), END};
constexpr DecodeRow kSet1[] = {FORM(0xFF, 0x1E, 173), ANY(170), END};
// Bit 7 needs its own table: 0x7A 0x1E is EI (form 222), while 0x7A with another byte is still
// SET1 saddr.7 (form 170). k7B does the same for DI.
constexpr DecodeRow k7A[] = {FORM(0xFF, 0x1E, 222), ANY(170), END};
constexpr DecodeRow kClr1[] = {FORM(0xFF, 0x1E, 178), ANY(175), END};
constexpr DecodeRow k7B[] = {FORM(0xFF, 0x1E, 223), ANY(175), END};
constexpr DecodeRow kBt[] = {FORM(0xFF, 0x1E, 205), ANY(202), END};

// Reads the byte after prefix 0x31. BTCLR and BF on saddr.bit and PSW.bit agree up to this byte,
// so they go on to a table for the third byte.
constexpr DecodeRow k31[] = {
    NEXT(0x0F, 0x01, kT31Btclr),
    NEXT(0x0F, 0x03, kT31Bf),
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
constexpr DecodeRow k31Btclr[] = {FORM(0xFF, 0x1E, 215), ANY(212), END};
constexpr DecodeRow k31Bf[] = {FORM(0xFF, 0x1E, 210), ANY(207), END};

// 0x61: r,A and A,r forms of each group (mask 0xF8 leaves the register).
constexpr DecodeRow k61[] = {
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

// Mask 0x8F ignores the bit number: 0x71 0x2C gives 0x2C & 0x8F = 0x0C, form 146 with bit 2. The
// NEXT rows are the saddr.bit codes, where a third byte of 0x1E means PSW.bit.
constexpr DecodeRow k71[] = {
    FORM(0xFF, 0x00, 225),          NEXT(0x8F, 0x01, kT71Mov1To),
    NEXT(0x8F, 0x04, kT71Mov1From), NEXT(0x8F, 0x05, kT71And1),
    NEXT(0x8F, 0x06, kT71Or1),      NEXT(0x8F, 0x07, kT71Xor1),
    FORM(0x8F, 0x09, 151),          FORM(0x8F, 0x0A, 171),
    FORM(0x8F, 0x0B, 176),          FORM(0x8F, 0x0C, 146),
    FORM(0x8F, 0x0D, 156),          FORM(0x8F, 0x0E, 161),
    FORM(0x8F, 0x0F, 166),          FORM(0xFF, 0x10, 224),
    FORM(0x8F, 0x81, 154),          FORM(0x8F, 0x82, 174),
    FORM(0x8F, 0x83, 179),          FORM(0x8F, 0x84, 149),
    FORM(0x8F, 0x85, 159),          FORM(0x8F, 0x86, 164),
    FORM(0x8F, 0x87, 169),          END,
};
constexpr DecodeRow k71Mov1To[] = {FORM(0xFF, 0x1E, 153), ANY(150), END};
constexpr DecodeRow k71Mov1From[] = {FORM(0xFF, 0x1E, 148), ANY(145), END};
constexpr DecodeRow k71And1[] = {FORM(0xFF, 0x1E, 158), ANY(155), END};
constexpr DecodeRow k71Or1[] = {FORM(0xFF, 0x1E, 163), ANY(160), END};
constexpr DecodeRow k71Xor1[] = {FORM(0xFF, 0x1E, 168), ANY(165), END};

#undef FORM
#undef NEXT
#undef ANY
#undef END

} // namespace

// The position of each pointer must equal its kT value.
constexpr const DecodeRow* kDecodeTables[] = {
    kFirst, k11, kF0,      kF2,   kEE, k89, k99,       kSet1,       k7A,     kClr1,  k7B,
    kBt,    k31, k31Btclr, k31Bf, k61, k71, k71Mov1To, k71Mov1From, k71And1, k71Or1, k71Xor1,
};
const int kDecodeTableCount = kTCount;
// Catches a table that was added to one list and not the other. Two entries in the wrong order
// would still pass.
static_assert(sizeof(kDecodeTables) / sizeof(kDecodeTables[0]) == kTCount);

namespace {

// For every table and byte, 1 + the first row that matches the byte (0:
// none), so that a look-up is one index.
struct DecodeIndex {
    uint8_t row[kTCount][256];
};

constexpr DecodeIndex buildDecodeIndex() {
    DecodeIndex x{};
    for (int t = 0; t < kTCount; ++t) {
        for (unsigned b = 0; b < 256; ++b) {
            int i = 0;
            // First match wins, and some rows rely on it. In k61 the byte 0xD9 fits both the row
            // for form 152 (0xD9 & 0x8F = 0x89) and the wider SEL row (0xD9 & 0xD0 = 0xD0). It
            // becomes form 152 because that row comes first.
            for (const DecodeRow* r = kDecodeTables[t]; r->mask != 0; ++r, ++i) {
                // Row index 255 would be stored as 256, which wraps to 0 in a uint8_t and reads as
                // no match. Reaching a throw during constant evaluation stops the build.
                if (i >= 255) throw "decode table too long for the index";
                if ((r->mask == kAnyMask && r->value == kAnyValue) || (b & r->mask) == r->value) {
                    x.row[t][b] = static_cast<uint8_t>(i + 1);
                    break;
                }
            }
        }
    }
    return x;
}

constexpr DecodeIndex kDecodeIndex = buildDecodeIndex();

// buildDecodeSteps indexes next with every table number below kTCount, so the count it is checked
// against has to agree.
static_assert(kTCount == kDecodeStepTables);

// Flattens rows into one number per table and byte: a form number, kDecodeStepTable combined with
// the next table's number, or 0 for no match. For 0x11 0x1E, the first step is the flag with kT11
// and the second is 12. The flag must not overlap the form numbers (up to 227) or table numbers
// (up to 21).
constexpr DecodeSteps buildDecodeSteps() {
    DecodeSteps x{};
    for (int t = 0; t < kTCount; ++t) {
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned i = kDecodeIndex.row[t][b];
            if (i == 0) continue;
            const DecodeRow& r = kDecodeTables[t][i - 1];
            if (r.kind == kDrTable)
                x.next[t][b] = static_cast<uint16_t>(kDecodeStepTable | r.number);
            else if (r.kind == kDrForm)
                x.next[t][b] = r.number;
        }
    }
    return x;
}

} // namespace

constinit const DecodeSteps kDecodeSteps = buildDecodeSteps();

// Returns null for a table number out of range and for a byte that no row matches. Otherwise it
// points into the constant tables, so the caller has nothing to release. A kDrTable row means
// calling again with its number and the next byte.
const DecodeRow* decodeRow(unsigned table, uint8_t b) {
    if (table >= kTCount) return nullptr;
    const unsigned i = kDecodeIndex.row[table][b];
    return i ? &kDecodeTables[table][i - 1] : nullptr;
}

// ---- names ----

// Fixed operand texts by code; "" for a code without one.
constexpr std::array<const char*, 32> buildFixedTexts() {
    std::array<const char*, 32> t{};
    // Value initialisation leaves null pointers, so every slot gets an empty string before the
    // named ones are set.
    for (const char*& x : t)
        x = "";
    // The one-character texts and those ending in a dot are prefixes of operands that also have a
    // value. An index of 32 or more would fail to compile, because the table is built in a
    // constant expression.
    t[kTxImm] = "#";
    t[kTxRel] = "$";
    t[kTxAbs] = "!";
    t[kTxA] = "A";
    t[kTxPsw] = "PSW";
    t[kTxAx] = "AX";
    t[kTxCy] = "CY";
    t[kTxADot] = "A.";
    t[kTxPswDot] = "PSW.";
    t[kTxSp] = "SP";
    t[kTxDeInd] = "[DE]";
    t[kTxHlInd] = "[HL]";
    t[kTxHlB] = "[HL+B]";
    t[kTxHlC] = "[HL+C]";
    t[kTxX] = "X";
    t[kTxC] = "C";
    // The rotate forms have one operand slot in use, so the comma and the count are part of a
    // single text.
    t[kTxA1] = "A,1";
    t[kTxHlDot] = "[HL].";
    return t;
}

constexpr std::array<const char*, 32> kFixedTexts = buildFixedTexts();

// With absolute set, A and AX become R1 and RP0, matching code 1 in reg8Name and code 0 in
// reg16Name. Other texts, such as "A." and "[HL+B]", stay the same. A code beyond the table gives
// an empty string, not null.
const char* fixedText(uint16_t code, bool absolute) {
    if (absolute && code == kTxA) return "R1";
    if (absolute && code == kTxAx) return "RP0";
    return code < kFixedTexts.size() ? kFixedTexts[code] : "";
}

// Masking with 7 keeps the index in range and lets a whole opcode byte be passed: 0xA3 & 7 = 3
// gives B or R3. Even codes are the low halves of the pairs, so X comes before A.
const char* reg8Name(unsigned code, bool absolute) {
    static const char* const fn[8] = {"X", "A", "C", "B", "E", "D", "L", "H"};
    static const char* const ab[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"};
    return (absolute ? ab : fn)[code & 7];
}

// The pair number has to be shifted down first, since it occupies bits 1-2 of the byte that holds
// it. For MOVW with opcode 0x14, (0x14 >> 1) & 3 = 2 gives DE or RP2.
const char* reg16Name(unsigned code, bool absolute) {
    static const char* const fn[4] = {"AX", "BC", "DE", "HL"};
    static const char* const ab[4] = {"RP0", "RP1", "RP2", "RP3"};
    return (absolute ? ab : fn)[code & 3];
}

} // namespace zjq0
