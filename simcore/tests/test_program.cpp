// A small hand-assembled program stepped to its final memory and registers:
// a counted loop with CALL and RET, PUSH and POP, a bit test with clear and
// a skip.
#include "kind_runner.h"

namespace {

using Program_Test = Run_Test;

TEST_F(Program_Test, RunsToTheKnownImage) {
    ram(0xFE000, 0xFFEFF);
    // clang-format off
    putCode(0x0100, {
        0xCB, 0xF8, 0x20, 0xFE, // 0100 MOVW SP, #0FE20H
        0x36, 0x00, 0xE0,       // 0104 MOVW HL, #0E000H
        0x52, 0x05,             // 0107 MOV C, #5
        0x51, 0x00,             // 0109 MOV A, #0
        0xFD, 0x30, 0x01,       // 010B loop: CALL !0130H
        0x92,                   // 010E DEC C
        0xDF, 0xFA,             // 010F BNZ loop
        0xC1,                   // 0111 PUSH AX
        0xC4,                   // 0112 POP DE
        0x71, 0x22, 0x40,       // 0113 SET1 0FFE40H.2
        0x31, 0x20, 0x40, 0x02, // 0116 BTCLR 0FFE40H.2, $011CH
        0x51, 0x77,             // 011A MOV A, #77H (jumped over)
        0x71, 0x80,             // 011C SET1 CY
        0x61, 0xC8,             // 011E SKC
        0x83,                   // 0120 INC B (skipped)
        0x31, 0x1D,             // 0121 SHLW AX, 1
        0xEF, 0xFE,             // 0123 BR $
    });
    putCode(0x0130, {
        0x81,                   // 0130 INC A
        0xA7,                   // 0131 INCW HL
        0xD7,                   // 0132 RET
    });
    // clang-format on
    uint32_t at = 0x100;
    int steps = 0;
    while (at != 0x123 && steps < 200) {
        ASSERT_EQ(zjqsim::step(*dev, &at, bus().get8(kPsw)), 0) << std::hex << at;
        ++steps;
    }
    ASSERT_EQ(at, 0x123u);
    EXPECT_EQ(steps, 4 + 5 * 6 + 7);
    EXPECT_EQ(bus().get16(kAx), 0x0A00);
    EXPECT_EQ(bus().get16(kBc), 0x0000);
    EXPECT_EQ(bus().get16(kDe), 0x0500);
    EXPECT_EQ(bus().get16(kHl), 0xE005);
    EXPECT_EQ(bus().get16(kSp), 0xFE20);
    EXPECT_EQ(bus().get8(kPsw), 0x40); // Z from the last DEC, CY from the shift
    EXPECT_EQ(bus().get8(0xFFE40), 0x00);
    // The last call frame, its top half overwritten by PUSH AX.
    EXPECT_EQ(bus().get16(0xFFE1C), 0x010E);
    EXPECT_EQ(bus().get16(0xFFE1E), 0x0500);
    // Nothing else was written outside the registers, SP, PSW and the stack.
    for (uint32_t a = 0; a < 0xFFE1C; ++a) {
        if (a < 0x100 || a > 0x140) {
            ASSERT_EQ(bus().get8(a), 0) << std::hex << a;
        }
    }
}

} // namespace
