// ADD, ADDC, SUB and SUBC: traces, flags and the decimal-adjust register.
#include "test_transfer_run.h"

namespace {

using Arith8_Test = Exec_Test;

// ADD and SUB with an HL or ES operand read the address registers twice: once ahead of the PSW, to
// test for the decimal-adjust address, and again to fetch the operand. ADDC and SUBC make no such
// test, so code 1E 05 reads HL once where 0E 05 reads it twice. The destination is read before the
// source, as in 61 03, which reads B and then A.
TEST_F(Arith8_Test, MembersMakeTheirAccessesInOrder) {
    check({
        {{0x0C, 0x05}, "r8 FFFFA, r8 FFEF9, w8 FFEF9=17" PSW_RB("0"), 1},
        {{0x0A, 0x20, 0x05}, "r8 FFFFA, r8 FFE20, w8 FFE20=25" PSW_RB("0"), 2},
        {{0x61, 0x0B}, "r8 FFFFA, r8 FFEF9, r8 FFEFB, w8 FFEF9=13" PSW_RB("0"), 1},
        {{0x61, 0x03}, "r8 FFFFA, r8 FFEFB, r8 FFEF9, w8 FFEFB=13" PSW_RB("0"), 1},
        {{0x0B, 0x20}, "r8 FFFFA, r8 FFEF9, r8 FFE20, w8 FFEF9=32" PSW_RB("0"), 1},
        {{0x0F, 0x34, 0x12}, "r8 FFFFA, r8 FFEF9, r8 F1234, w8 FFEF9=46" PSW_RB("0"), 1},
        {{0x0D}, "r16 FFEFE, r8 FFFFA, r8 FFEF9, r16 FFEFE, r8 F3000, w8 FFEF9=12" PSW_RB("0"), 1},
        {{0x0E, 0x05}, "r16 FFEFE, r8 FFFFA, r8 FFEF9, r16 FFEFE, r8 F3005, w8 FFEF9=17" PSW_RB("0"), 1},
        {{0x61, 0x80},
         "r8 FFEFB, r16 FFEFE, r8 FFFFA, r8 FFEF9, r8 FFEFB, r16 FFEFE, r8 F3001, "
         "w8 FFEF9=13" PSW_RB("0"),
         1},
        {{0x11, 0x0F, 0x34, 0x12},
         "r8 FFFFD, r8 FFFFA, r8 FFEF9, r8 FFFFD, r8 31234, w8 FFEF9=46" PSW_RB("0"),
         2},
        {{0x11, 0x61, 0x82},
         "r16 FFEFE, r8 FFEFA, r8 FFFFD, r8 FFFFA, r8 FFEF9, r16 FFEFE, r8 FFEFA, r8 FFFFD, "
         "r8 33002, w8 FFEF9=14" PSW_RB("0"),
         2},
        {{0x1E, 0x05}, "r8 FFFFA, r8 FFEF9, r16 FFEFE, r8 F3005, w8 FFEF9=17" PSW_RB("0"), 1},
        {{0x11, 0x2D},
         "r16 FFEFE, r8 FFFFD, r8 FFFFA, r8 FFEF9, r16 FFEFE, r8 FFFFD, r8 33000, "
         "w8 FFEF9=12" PSW_RB("0"),
         2},
        {{0x61, 0xB0}, "r8 FFFFA, r8 FFEF9, r8 FFEFB, r16 FFEFE, r8 F3001, w8 FFEF9=11" PSW_RB("0"), 1},
        {{0x61, 0x30}, "r8 FFFFA, r8 FFEF8, r8 FFEF9, w8 FFEF8=22" PSW_RB("0"), 1},
        {{0x11, 0x3E, 0x05},
         "r8 FFFFA, r8 FFEF9, r16 FFEFE, r8 FFFFD, r8 33005, w8 FFEF9=D, w8 FFFFA=10, "
         "r8 FFFFA, r8 FFFFA",
         2},
    });
}

// CY is an output here and not an addend: F0 + 0F with CY set gives FF, where adding it would give
// 00. The fourth row shows that old flags are cleared when the sum causes none.
TEST_F(Arith8_Test, AddFlags) {
    checkFlags(0x0C, {{0x0F, 0x01, 0, 0x10, kAc},
                      {0xFF, 0x01, 0, 0x00, kCy | kAc | kZ},
                      {0x80, 0x80, 0, 0x00, kCy | kZ},
                      {0x12, 0x34, kCy | kAc | kZ, 0x46, 0},
                      {0xF0, 0x0F, kCy, 0xFF, 0}});
}

// The carry in takes part in both CY and AC. FF + 00 + 1 sets both although the operands alone
// would set neither, and 0E + 01 sets AC just when CY was set.
TEST_F(Arith8_Test, AddcFlags) {
    checkFlags(0x1C, {{0xFF, 0x00, kCy, 0x00, kCy | kAc | kZ},
                      {0x0E, 0x01, kCy, 0x10, kAc},
                      {0x0E, 0x01, 0, 0x0F, 0},
                      {0x7F, 0x80, kCy, 0x00, kCy | kAc | kZ},
                      {0xF0, 0x0F, 0, 0xFF, 0}});
}

// The borrow is ignored on entry, so 55 - 55 with CY set is 00. 20 - 30 borrows from the high
// nibble alone and sets CY without AC.
TEST_F(Arith8_Test, SubFlags) {
    checkFlags(0x2C, {{0x10, 0x01, 0, 0x0F, kAc},
                      {0x00, 0x01, 0, 0xFF, kCy | kAc},
                      {0x55, 0x55, kCy | kAc, 0x00, kZ},
                      {0x20, 0x30, 0, 0xF0, kCy},
                      {0x0F, 0x0F, kZ, 0x00, kZ}});
}

// AC must count the borrow in as well: for 10 - 0F - 1 the low nibble needs 0 - F - 1, so AC is
// set although the result is 00.
TEST_F(Arith8_Test, SubcFlags) {
    checkFlags(0x3C, {{0x00, 0x00, kCy, 0xFF, kCy | kAc},
                      {0x10, 0x0F, kCy, 0x00, kZ | kAc},
                      {0x10, 0x0F, 0, 0x01, kAc},
                      {0x01, 0x00, kCy, 0x00, kZ},
                      {0x00, 0x00, 0, 0x00, kZ}});
}

// A starts as 0x12 and is both source and destination. With carry, SUBC gives 12 - 12 - 1 = FF and
// sets both borrow flags.
TEST_F(Arith8_Test, RegisterAWithItself) {
    struct Case {
        std::vector<uint8_t> code;
        uint8_t flagsIn, aOut, flagsOut;
    } cases[] = {
        {{0x61, 0x01}, 0, 0x24, 0},           // ADD A, A doubles it
        {{0x61, 0x21}, 0, 0x00, kZ},          // SUB A, A
        {{0x61, 0x31}, kCy, 0xFF, kCy | kAc}, // SUBC A, A with carry
    };
    for (const Case& c : cases) {
        fill();
        bus().put8(0xFFFFA, c.flagsIn);
        run(c.code);
        EXPECT_EQ(bus().get8(0xFFEF9), c.aOut);
        EXPECT_EQ(psw(), c.flagsOut);
    }
}

// ADD and SUB keep a set CY when the source is the byte at F00FE; ADDC and
// SUBC do not.
TEST_F(Arith8_Test, DecimalAdjustRegisterKeepsCarry) {
    // The result tells which operand was used, and CY tells whether the address matched. With A =
    // 0x12 and a source of 1, ADD gives 13 and keeps CY, while ADDC gives 12 + 1 + 1 = 14 and
    // clears it. In the last two rows HL + d is 0x100FE, whose low 16 bits are 00FE: the match
    // holds although the source reads as 0.
    struct Case {
        std::vector<uint8_t> code;
        uint16_t hl;
        uint8_t es, flagsIn, aOut, flagsOut;
    } cases[] = {
        {{0x0F, 0xFE, 0x00}, 0x3000, 3, kCy, 0x13, kCy},
        {{0x0F, 0xFE, 0x00}, 0x3000, 3, 0, 0x13, 0},
        {{0x2F, 0xFE, 0x00}, 0x3000, 3, kCy, 0x11, kCy},
        {{0x1F, 0xFE, 0x00}, 0x3000, 3, kCy, 0x14, 0},
        {{0x3F, 0xFE, 0x00}, 0x3000, 3, kCy, 0x10, 0},
        {{0x0D}, 0x00FE, 3, kCy, 0x13, kCy},
        {{0x0E, 0x01}, 0x00FD, 3, kCy, 0x13, kCy},
        {{0x11, 0x0F, 0xFE, 0x00}, 0x3000, 0x0F, kCy, 0x13, kCy},
        {{0x11, 0x0F, 0xFE, 0x00}, 0x3000, 0x00, kCy, 0x13, 0},
        {{0x11, 0x0D}, 0x00FE, 0x0F, kCy, 0x13, kCy},
        // HL + d passes FFFF: the source reads 0 and the test matches.
        {{0x0E, 0xFF}, 0xFFFF, 3, kCy, 0x12, kCy},
        {{0x2E, 0xFF}, 0xFFFF, 3, kCy | kAc | kZ, 0x12, kCy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << int(c.code[0]) << " HL " << c.hl
                                        << " ES " << int(c.es));
        fill();
        // Both addresses hold 1, so ES = 0 and ES = 0F give the same sum, 0x13. The two rows then
        // differ in CY alone, which shows that the whole address is compared and not just its low
        // 16 bits.
        bus().put8(0xF00FE, 0x01);
        bus().put8(0x000FE, 0x01);
        bus().put16(0xFFEFE, c.hl);
        bus().put8(0xFFFFD, c.es);
        bus().put8(0xFFFFA, c.flagsIn);
        // Code and registers are set up again for each case, since the instruction overwrites A
        // and the PSW.
        run(c.code);
        EXPECT_EQ(bus().get8(0xFFEF9), c.aOut);
        EXPECT_EQ(psw(), c.flagsOut);
    }
}

} // namespace
