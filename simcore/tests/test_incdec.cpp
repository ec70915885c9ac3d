// Increment, decrement, shifts and rotates: bus traces, flags and results.
#include "kind_runner.h"

namespace {

// One encoding with the whole trace it must give, so a missing, extra or reordered access fails
// the row.
struct Incdec_Row {
    std::vector<uint8_t> code;
    int kind;
    int clocks;
    std::string trace; // without the PSW write, which psw says
    int psw;           // -1: no PSW write
};

class Incdec_Test : public Run_Test {
  protected:
    void SetUp() override {
        Run_Test::SetUp();
        fresh();
    }
};

TEST_F(Incdec_Test, MemberTraces) {
    // Byte INC and DEC and the shifts read the PSW first. Word INC and DEC do not touch it. The
    // rotates read it after the operand, and those through carry read it twice: for the incoming
    // carry before the write, then again before the flags go back.
    const std::string in = "r8 FFFFA, ";
    // The traces rest on HL = 1234 and ES = 2, so [HL+5] is F1239, or 21239 with the 0x11 prefix.
    // The shifts give 0 yet leave the PSW at 0, because they do not set Z.
    const Incdec_Row rows[] = {
        {{0x83}, 336, 1, in + "r8 FFEFB, w8 FFEFB=1", 0},
        {{0xA4, 0x40}, 337, 2, in + "r8 FFE40, w8 FFE40=1", 0},
        {{0xA0, 0x34, 0x12}, 338, 2, in + "r8 F1234, w8 F1234=1", 0},
        {{0x11, 0xA0, 0x34, 0x12}, 339, 3, in + "r8 FFFFD, r8 21234, r8 FFFFD, w8 21234=1", 0},
        {{0x61, 0x59, 5}, 340, 2, in + "r16 FFEFE, r8 F1239, r16 FFEFE, w8 F1239=1", 0},
        {{0x11, 0x61, 0x59, 5},
         341,
         3,
         in + "r16 FFEFE, r8 FFFFD, r8 21239, r16 FFEFE, r8 FFFFD, w8 21239=1",
         0},
        {{0x93}, 342, 1, in + "r8 FFEFB, w8 FFEFB=FF", 0x10},
        {{0xB4, 0x40}, 343, 2, in + "r8 FFE40, w8 FFE40=FF", 0x10},
        {{0xB0, 0x34, 0x12}, 344, 2, in + "r8 F1234, w8 F1234=FF", 0x10},
        {{0x11, 0xB0, 0x34, 0x12}, 345, 3, in + "r8 FFFFD, r8 21234, r8 FFFFD, w8 21234=FF", 0x10},
        {{0x61, 0x69, 5}, 346, 2, in + "r16 FFEFE, r8 F1239, r16 FFEFE, w8 F1239=FF", 0x10},
        {{0x11, 0x61, 0x69, 5},
         347,
         3,
         in + "r16 FFEFE, r8 FFFFD, r8 21239, r16 FFEFE, r8 FFFFD, w8 21239=FF",
         0x10},
        {{0xA5}, 348, 1, "r16 FFEFC, w16 FFEFC=1", -1},
        {{0xA6, 0x41}, 349, 2, "r16 FFE40, w16 FFE40=1", -1},
        {{0xA2, 0x35, 0x12}, 350, 2, "r16 F1234, w16 F1234=1", -1},
        {{0x11, 0xA2, 0x34, 0x12}, 351, 3, "r8 FFFFD, r16 21234, r8 FFFFD, w16 21234=1", -1},
        {{0x61, 0x79, 5}, 352, 2, "r16 FFEFE, r16 F1238, r16 FFEFE, w16 F1238=1", -1},
        {{0x11, 0x61, 0x79, 5},
         353,
         3,
         "r16 FFEFE, r8 FFFFD, r16 21238, r16 FFEFE, r8 FFFFD, w16 21238=1",
         -1},
        {{0xB7}, 354, 1, "r16 FFEFE, w16 FFEFE=1233", -1},
        {{0xB6, 0x40}, 355, 2, "r16 FFE40, w16 FFE40=FFFF", -1},
        {{0xB2, 0x34, 0x12}, 356, 2, "r16 F1234, w16 F1234=FFFF", -1},
        {{0x11, 0xB2, 0x34, 0x12}, 357, 3, "r8 FFFFD, r16 21234, r8 FFFFD, w16 21234=FFFF", -1},
        {{0x61, 0x89, 5}, 358, 2, "r16 FFEFE, r16 F1238, r16 FFEFE, w16 F1238=FFFF", -1},
        {{0x11, 0x61, 0x89, 5},
         359,
         3,
         "r16 FFEFE, r8 FFFFD, r16 21238, r16 FFEFE, r8 FFFFD, w16 21238=FFFF",
         -1},
        {{0x31, 0x1A}, 360, 1, in + "r8 FFEF9, w8 FFEF9=0", 0},
        {{0x31, 0x1E}, 361, 1, in + "r16 FFEF8, w16 FFEF8=0", 0},
        {{0x31, 0x19}, 362, 1, in + "r8 FFEF9, w8 FFEF9=0", 0},
        {{0x31, 0x18}, 363, 1, in + "r8 FFEFB, w8 FFEFB=0", 0},
        {{0x31, 0x17}, 364, 1, in + "r8 FFEFA, w8 FFEFA=0", 0},
        {{0x31, 0x1D}, 365, 1, in + "r16 FFEF8, w16 FFEF8=0", 0},
        {{0x31, 0x1C}, 366, 1, in + "r16 FFEFA, w16 FFEFA=0", 0},
        {{0x31, 0x1B}, 367, 1, in + "r8 FFEF9, w8 FFEF9=0", 0},
        {{0x31, 0x1F}, 368, 1, in + "r16 FFEF8, w16 FFEF8=0", 0},
        {{0x61, 0xDB}, 369, 1, "r8 FFEF9, w8 FFEF9=0, r8 FFFFA", 0},
        {{0x61, 0xEB}, 370, 1, "r8 FFEF9, w8 FFEF9=0, r8 FFFFA", 0},
        {{0x61, 0xFB}, 371, 1, "r8 FFEF9, r8 FFFFA, w8 FFEF9=0, r8 FFFFA", 0},
        {{0x61, 0xDC}, 372, 1, "r8 FFEF9, r8 FFFFA, w8 FFEF9=0, r8 FFFFA", 0},
        {{0x61, 0xEE}, 373, 1, "r16 FFEF8, r8 FFFFA, w16 FFEF8=0, r8 FFFFA", 0},
        {{0x61, 0xFE}, 374, 1, "r16 FFEFA, r8 FFFFA, w16 FFEFA=0, r8 FFFFA", 0},
    };
    for (const Incdec_Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // Rows would otherwise feed each other: DECW HL leaves 1233, and the later [HL+5] rows
        // need 1234.
        fresh();
        const uint32_t at = 0x100;
        const int32_t clocks = run(at, row.code);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(clocks, row.clocks);
        // Prefix and operand bytes count too: the four bytes 11 61 59 05 at 0x100 end at 0x104.
        EXPECT_EQ(pc(), at + row.code.size());
        // With -1 the trace must end at the data write, so an INCW or DECW that wrote the PSW
        // would fail.
        const std::string want =
            row.psw < 0 ? row.trace : row.trace + ", " + pswWrite(unsigned(row.psw));
        EXPECT_EQ(trace(), want);
    }
}

struct Value_Row {
    std::vector<uint8_t> code;
    uint32_t where; // register or pair address
    bool word;
    uint32_t before;
    uint8_t psw;
    uint32_t after;
    uint8_t pswAfter;
};

TEST_F(Incdec_Test, ResultsAndFlags) {
    // In the PSW, 0x40 is Z, 0x10 is AC and 0x01 is CY. The high digit of a shift's second byte is
    // its count, and CY takes the last bit shifted out: 31 7A moves A right by 7, so C0 gives 01
    // with bit 6 in CY, while 80 gives 01 and clears CY.
    const Value_Row rows[] = {
        {{0x83}, kB, false, 0xFF, 0x01, 0x00, 0x51}, // INC: Z and AC, CY kept
        {{0x83}, kB, false, 0xFF, 0x00, 0x00, 0x50},
        {{0x83}, kB, false, 0x0F, 0x40, 0x10, 0x10},
        {{0x83}, kB, false, 0x10, 0x50, 0x11, 0x00},
        {{0x93}, kB, false, 0x00, 0x01, 0xFF, 0x11}, // DEC
        {{0x93}, kB, false, 0x01, 0x10, 0x00, 0x40},
        {{0x93}, kB, false, 0x10, 0x00, 0x0F, 0x10},
        {{0xA1}, kAx, true, 0xFFFF, 0x51, 0x0000, 0x51}, // INCW, DECW
        {{0xB1}, kAx, true, 0x0000, 0x00, 0xFFFF, 0x00},
        {{0x31, 0x7A}, kA, false, 0xC0, 0x00, 0x01, 0x01}, // SHR A, 7
        {{0x31, 0x7A}, kA, false, 0x80, 0x01, 0x01, 0x00},
        {{0x31, 0x19}, kA, false, 0x80, 0x40, 0x00, 0x41},     // SHL A, 1: Z kept
        {{0x31, 0x78}, kB, false, 0x03, 0x00, 0x80, 0x01},     // SHL B, 7
        {{0x31, 0xFD}, kAx, true, 0x0003, 0x00, 0x8000, 0x01}, // SHLW AX, 15
        {{0x31, 0x1C}, kBc, true, 0x4001, 0x01, 0x8002, 0x00},
        {{0x31, 0x3B}, kA, false, 0x84, 0x00, 0xF0, 0x01},     // SAR A, 3
        {{0x31, 0xFF}, kAx, true, 0x8000, 0x01, 0xFFFF, 0x00}, // SARW AX, 15
        {{0x31, 0xFF}, kAx, true, 0xC000, 0x00, 0xFFFF, 0x01},
        {{0x31, 0x8E}, kAx, true, 0x1280, 0x00, 0x0012, 0x01}, // SHRW AX, 8
        {{0x61, 0xEB}, kA, false, 0x80, 0x00, 0x01, 0x01},     // ROL
        {{0x61, 0xDB}, kA, false, 0x01, 0x00, 0x80, 0x01},     // ROR
        {{0x61, 0xFB}, kA, false, 0x01, 0x00, 0x00, 0x01},     // RORC
        {{0x61, 0xFB}, kA, false, 0x01, 0x01, 0x80, 0x01},
        {{0x61, 0xDC}, kA, false, 0x80, 0x01, 0x01, 0x01}, // ROLC
        {{0x61, 0xDC}, kA, false, 0x40, 0x00, 0x80, 0x00},
        {{0x61, 0xEE}, kAx, true, 0x8000, 0x00, 0x0000, 0x01}, // rotate word through carry
        {{0x61, 0xFE}, kBc, true, 0x0001, 0x01, 0x0003, 0x00},
    };
    int i = 0;
    for (const Value_Row& row : rows) {
        SCOPED_TRACE(i++);
        if (row.word)
            bus().put16(row.where, uint16_t(row.before));
        else
            bus().put8(row.where, uint8_t(row.before));
        // Each row sets its own operand and passes its own PSW, so no fresh() is needed between
        // rows.
        run(0x200, row.code, row.psw);
        EXPECT_EQ(row.word ? bus().get16(row.where) : bus().get8(row.where), row.after);
        EXPECT_EQ(bus().get8(kPsw), row.pswAfter);
    }
}

// F0000 + FFF0 + 20 is 100010, past the last address FFFFF. The read counts as 0 and not as the 55
// stored at 00010, but the write wraps to 00010, so INC leaves 01 there. Z and AC from the
// starting PSW are cleared.
TEST_F(Incdec_Test, BasedSumPastTheTopReadsZero) {
    bus().put16(kHl, 0xFFF0);
    bus().put8(0x00010, 0x55);
    run(0x100, {0x61, 0x59, 0x20}, 0x50);
    EXPECT_EQ(bus().get8(0x00010), 0x01);
    EXPECT_EQ(bus().get8(kPsw), 0x00);
}

// Address 1235 is used as F1234, and 00FF + 1 gives 0100, so the carry crosses into the high byte.
TEST_F(Incdec_Test, WordAddressDropsBitZero) {
    bus().put16(0xF1234, 0x00FF);
    run(0x100, {0xA2, 0x35, 0x12});
    EXPECT_EQ(bus().get16(0xF1234), 0x0100);
    EXPECT_EQ(trace(), "r16 F1234, w16 F1234=100");
}

// Address FFFA means FFFFA, the PSW itself. The first read is the working copy, 41, and the second
// is the operand. INC stores 42, then the flags built on the working copy overwrite it: CY stays
// and Z clears, which gives 01.
TEST_F(Incdec_Test, IncOfThePswLeavesTheWorkingCopy) {
    run(0x100, {0xA0, 0xFA, 0xFF}, 0x41);
    EXPECT_EQ(trace(), "r8 FFFFA, r8 FFFFA, w8 FFFFA=42, " + pswWrite(0x01));
    EXPECT_EQ(bus().get8(kPsw), 0x01);
}

TEST_F(Incdec_Test, BadCountsAreUndefined) {
    // 0A, 07 and 0E carry the count 0, and 8A asks a byte shift for 8, past its limit of 7.
    for (uint8_t second : {0x0A, 0x8A, 0x07, 0x0E}) {
        run(0x100, {0x31, second});
        EXPECT_EQ(kind, 478) << int(second);
    }
    // Count 8 is valid here, since low digit E is a word shift.
    run(0x100, {0x31, 0x8E});
    EXPECT_EQ(kind, 361);
}

} // namespace
