// Word moves, XCHW, set and clear word.
#include "test_transfer_run.h"

namespace {

using Transfer16_Test = Exec_Test;

// check refills the registers and memory before each row, so no row sees what an earlier one
// stored. Since a byte holds the low byte of its address, a word read at FFE20 gives 2120. Operand
// 21 in the row AD 21 names an odd address, but the trace expects the access at the even one
// below.
TEST_F(Transfer16_Test, MembersMakeTheirAccessesInOrder) {
    // With the 11 prefix the top address digit comes from ES, here 3 in place of F, and the row
    // expects one clock more.
    check({
        {{0x36, 0xCD, 0xAB}, "w16 FFEFE=ABCD", 1},
        {{0xC9, 0x20, 0xCD, 0xAB}, "w16 FFE20=ABCD", 1},
        {{0xCB, 0xF8, 0x35, 0x12}, "w16 FFFF8=1235", 1}, // SP, odd as given
        {{0xAD, 0x21}, "r16 FFE20, w16 FFEF8=2120", 1},
        {{0xBD, 0x1F}, "r16 FFEF8, w16 FFF1E=1234", 1},
        {{0xBE, 0xFA}, "r16 FFEF8, w16 FFFFA=1234", 1},
        {{0x17}, "r16 FFEFE, w16 FFEF8=3000", 1},
        {{0x12}, "r16 FFEF8, w16 FFEFA=1234", 1},
        {{0xAF, 0x35, 0x12}, "r16 F1234, w16 FFEF8=3534", 1},
        {{0xB9}, "r16 FFEF8, r16 FFEFC, w16 F2000=1234", 1},
        {{0xAC, 0x05}, "r16 FFEFE, r16 F3004, w16 FFEF8=504", 1},
        {{0xBC, 0x05}, "r16 FFEF8, r16 FFEFE, w16 F3004=1234", 1},
        {{0x59, 0x00, 0x10}, "r8 FFEFB, r16 F1000, w16 FFEF8=100", 1},
        {{0x78, 0x00, 0x10}, "r16 FFEF8, r16 FFEFA, w16 F1102=1234", 1},
        {{0xA8, 0x11}, "r16 FFFF8, r16 FFE10, w16 FFEF8=1110", 1},
        {{0xDB, 0x34, 0x12}, "r16 F1234, w16 FFEFA=3534", 1},
        {{0xFA, 0x20}, "r16 FFE20, w16 FFEFE=2120", 1},
        {{0x11, 0xAF, 0x35, 0x12}, "r8 FFFFD, r16 31234, w16 FFEF8=3534", 2},
        {{0x11, 0xB9}, "r16 FFEF8, r16 FFEFC, r8 FFFFD, w16 32000=1234", 2},
        {{0x11, 0xAC, 0x05}, "r16 FFEFE, r8 FFFFD, r16 33004, w16 FFEF8=504", 2},
        {{0x11, 0x58, 0x00, 0x10}, "r16 FFEF8, r8 FFEFB, r8 FFFFD, w16 31000=1234", 2},
        {{0x11, 0x79, 0x00, 0x10}, "r16 FFEFA, r8 FFFFD, r16 31102, w16 FFEF8=302", 2},
        {{0x11, 0xFB, 0x34, 0x12}, "r8 FFFFD, r16 31234, w16 FFEFE=3534", 2},
        {{0x37}, "r16 FFEF8, r16 FFEFE, w16 FFEF8=3000, w16 FFEFE=1234", 1},
        {{0xE7}, "w16 FFEFA=1", 1},
        {{0xF6}, "w16 FFEF8=0", 1},
    });
}

// A based load whose sum passes 0xFFFFF reads at the wrapped address and
// loads 0; the ES form loads the word read; stores go to the wrapped address.
TEST_F(Transfer16_Test, BasedWordsPastTheSpace) {
    // F0000 + FFF0 + 20 is 100010, which wraps to 00010.
    bus().put16(0xFFEFE, 0xFFF0);
    // ES 0F gives the same base as the plain form, so both loads read the same address and only
    // the loaded value differs.
    bus().put8(0xFFFFD, 0x0F);
    run({0xAC, 0x20});
    EXPECT_EQ(bus().trace(), "r16 FFEFE, r16 00010, w16 FFEF8=0");
    run({0x11, 0xAC, 0x20});
    EXPECT_EQ(bus().trace(), "r16 FFEFE, r8 FFFFD, r16 00010, w16 FFEF8=1110");
    // The state is not refilled between runs, so AX still holds the 1110 from the ES load.
    run({0xBC, 0x20});
    EXPECT_EQ(bus().trace(), "r16 FFEF8, r16 FFEFE, w16 00010=1110");
}

// Each bank lies 8 bytes below the one before: DE is at FFEFC in bank 0 and 16 bytes lower, at
// FFEEC, in bank 2.
TEST_F(Transfer16_Test, PairsFollowTheCurrentBank) {
    dev->bus.bank = 2;
    run({0x34, 0xCD, 0xAB});
    EXPECT_EQ(bus().trace(), "w16 FFEEC=ABCD");
}

} // namespace
