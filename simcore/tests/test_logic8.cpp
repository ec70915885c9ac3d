// AND, OR, XOR and CMP: traces and flags.
#include "test_transfer_run.h"

namespace {

using Logic8_Test = Exec_Test;


// AND, OR and XOR write the destination before they read the PSW to merge Z into it. CMP reads the
// PSW first and has no operand write, as its result is only flags.
TEST_F(Logic8_Test, MembersMakeTheirAccessesInOrder) {
    check({
        {{0x5A, 0x20, 0x0F}, "r8 FFE20, w8 FFE20=0, r8 FFFFA" PSW_RB("40"), 2},
        {{0x6C, 0x01}, "r8 FFEF9, w8 FFEF9=13, r8 FFFFA" PSW_RB("0"), 1},
        {{0x61, 0x7B}, "r8 FFEF9, r8 FFEFB, w8 FFEF9=13, r8 FFFFA" PSW_RB("0"), 1},
        {{0x61, 0x50}, "r8 FFEF8, r8 FFEF9, w8 FFEF8=10, r8 FFFFA" PSW_RB("0"), 1},
        {{0x5F, 0x34, 0x12}, "r8 FFEF9, r8 F1234, w8 FFEF9=10, r8 FFFFA" PSW_RB("0"), 1},
        {{0x61, 0xE0},
         "r8 FFEF9, r8 FFEFB, r16 FFEFE, r8 F3001, w8 FFEF9=13, r8 FFFFA" PSW_RB("0"),
         1},
        {{0x11, 0x7E, 0x05},
         "r8 FFEF9, r16 FFEFE, r8 FFFFD, r8 33005, w8 FFEF9=17, r8 FFFFA" PSW_RB("0"),
         2},
        {{0x4C, 0x12}, "r8 FFFFA, r8 FFEF9" PSW_RB("40"), 1},
        {{0x4A, 0x20, 0x21}, "r8 FFFFA, r8 FFE20" PSW_RB("11"), 1},
        {{0x61, 0x40}, "r8 FFFFA, r8 FFEF8, r8 FFEF9" PSW_RB("0"), 1},
        {{0x61, 0x48}, "r8 FFFFA, r8 FFEF9, r8 FFEF8" PSW_RB("11"), 1},
        {{0x4E, 0x05}, "r8 FFFFA, r8 FFEF9, r16 FFEFE, r8 F3005" PSW_RB("10"), 1},
        {{0x40, 0x34, 0x12, 0x34}, "r8 FFFFA, r8 F1234" PSW_RB("40"), 1},
        {{0x11, 0x40, 0x34, 0x12, 0x34}, "r8 FFFFA, r8 FFFFD, r8 31234" PSW_RB("40"), 2},
        {{0x11, 0x61, 0xC2},
         "r8 FFFFA, r8 FFEF9, r16 FFEFE, r8 FFEFA, r8 FFFFD, r8 33002" PSW_RB("0"),
         2},
    });
}

// Columns are A, the immediate, the PSW before, A after and the PSW after. AND sets or clears Z
// alone, so CY and AC come through as they were.
TEST_F(Logic8_Test, AndFlags) {
    checkFlags(0x5C, {{0x0F, 0xF0, kCy | kAc, 0x00, kCy | kAc | kZ},
                      {0x0F, 0x03, kCy | kAc | kZ, 0x03, kCy | kAc},
                      {0xFF, 0x80, 0, 0x80, 0}});
}

TEST_F(Logic8_Test, OrFlags) {
    checkFlags(0x6C, {{0x00, 0x00, kCy | kAc, 0x00, kCy | kAc | kZ}, {0x00, 0x80, kZ, 0x80, 0}});
}

TEST_F(Logic8_Test, XorFlags) {
    checkFlags(0x7C, {{0xAA, 0xAA, kCy | kAc, 0x00, kCy | kAc | kZ}, {0xAA, 0x55, kZ, 0xFF, 0}});
}

// CMP subtracts without storing, so A stays. 10 - 01 borrows into the low digit only and sets AC;
// 01 - 10 borrows past bit 7 only and sets CY; 00 - 01 does both. Stale flags are cleared, as 81 -
// 80 shows for Z.
TEST_F(Logic8_Test, CmpFlags) {
    checkFlags(0x4C, {{0x00, 0x01, 0, 0x00, kCy | kAc},
                      {0x10, 0x01, 0, 0x10, kAc},
                      {0x01, 0x10, 0, 0x01, kCy},
                      {0x80, 0x80, kCy | kAc, 0x80, kZ},
                      {0x81, 0x80, kZ, 0x81, 0}});
}

// A based source past the space reads 0.
TEST_F(Logic8_Test, BasedSourcePastTheSpaceReadsZero) {
    // HL = FFFF plus FF makes 1000FE, so the AND sees 0, clears A and sets Z.
    bus().put16(0xFFEFE, 0xFFFF);
    run({0x5E, 0xFF}); // AND A, [HL+FFh]
    EXPECT_EQ(bus().get8(0xFFEF9), 0);
    EXPECT_EQ(psw(), kZ);
}

} // namespace
