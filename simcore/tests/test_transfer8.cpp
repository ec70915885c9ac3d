// Byte moves, exchanges, set and clear byte, move with flags.
#include "test_transfer_run.h"

namespace {

using Transfer8_Test = Exec_Test;

// The traces fix the order of the operand reads as well as the result. Byte accesses keep odd
// addresses, so offset 5 from HL 3000 reaches F3005.
TEST_F(Transfer8_Test, MembersMakeTheirAccessesInOrder) {
    // An exchange with a based operand reads its address registers twice, once for the load and
    // once more for the store, so HL and B show up two times in the row 61 B9. The rows that write
    // the PSW by a move expect 3 clocks, and the 11 prefix adds one clock to a row.
    check({
        {{0x51, 0x77}, "w8 FFEF9=77", 1},
        {{0xCD, 0x20, 0x77}, "w8 FFE20=77", 1},
        {{0xCE, 0xFA, 0x08}, "w8 FFFFA=8", 3}, // PSW: no read-back
        {{0xCE, 0xFC, 0x08}, "w8 FFFFC=8", 1},
        {{0xCF, 0x34, 0x12, 0x77}, "w8 F1234=77", 1},
        {{0x63}, "r8 FFEFB, w8 FFEF9=1", 1},
        {{0x74}, "r8 FFEF9, w8 FFEFC=12", 1},
        {{0x8E, 0xFA}, "r8 FFFFA, w8 FFEF9=0", 1},
        {{0x9E, 0xFA}, "r8 FFEF9, w8 FFFFA=12", 3},
        {{0x8E, 0xFD}, "r8 FFFFD, w8 FFEF9=3", 1},
        {{0x41, 0x05}, "w8 FFFFD=5", 1},
        {{0x99}, "r8 FFEF9, r16 FFEFC, w8 F2000=12", 1},
        {{0x8C, 0x05}, "r16 FFEFE, r8 F3005, w8 FFEF9=5", 1},
        {{0x9C, 0x05}, "r8 FFEF9, r16 FFEFE, w8 F3005=12", 1},
        {{0xCC, 0x05, 0x77}, "r16 FFEFE, w8 F3005=77", 1},
        {{0x61, 0xC9}, "r8 FFEFB, r16 FFEFE, r8 F3001, w8 FFEF9=1", 1},
        {{0x61, 0xF9}, "r8 FFEF9, r8 FFEFA, r16 FFEFE, w8 F3002=12", 1},
        {{0x19, 0x00, 0x10, 0x77}, "r8 FFEFB, w8 F1001=77", 1},
        {{0x49, 0x00, 0x10}, "r16 FFEFA, r8 F1102, w8 FFEF9=2", 1},
        {{0x28, 0x00, 0x10}, "r8 FFEF9, r8 FFEFA, w8 F1002=12", 1},
        {{0x88, 0x10}, "r16 FFFF8, r8 FFE10, w8 FFEF9=10", 1},
        {{0xC8, 0x10, 0x77}, "r16 FFFF8, w8 FFE10=77", 1},
        {{0xE9, 0x34, 0x12}, "r8 F1234, w8 FFEFB=34", 1},
        {{0xD8, 0x20}, "r8 FFE20, w8 FFEF8=20", 1},
        {{0x11, 0xCF, 0x34, 0x12, 0x77}, "r8 FFFFD, w8 31234=77", 2},
        {{0x11, 0x99}, "r8 FFEF9, r16 FFEFC, r8 FFFFD, w8 32000=12", 2},
        {{0x11, 0x8C, 0x05}, "r16 FFEFE, r8 FFFFD, r8 33005, w8 FFEF9=5", 2},
        {{0x11, 0x61, 0xC9}, "r16 FFEFE, r8 FFEFB, r8 FFFFD, r8 33001, w8 FFEF9=1", 2},
        {{0x11, 0x48, 0x00, 0x10}, "r8 FFEF9, r16 FFEFA, r8 FFFFD, w8 31102=12", 2},
        {{0x11, 0xD9, 0x34, 0x12}, "r8 FFFFD, r8 31234, w8 FFEF8=34", 2},
        {{0x61, 0xB8, 0x20}, "r8 FFE20, w8 FFFFD=20", 1},
        {{0x08}, "r8 FFEF8, r8 FFEF9, w8 FFEF8=12, w8 FFEF9=34", 1},
        {{0x61, 0x88}, "r8 FFEF8, r8 FFEF9, w8 FFEF8=12, w8 FFEF9=34", 1},
        {{0x61, 0x8B}, "r8 FFEFB, r8 FFEF9, w8 FFEFB=12, w8 FFEF9=1", 1},
        {{0x61, 0xAB, 0xFA}, "r8 FFFFA, r8 FFEF9, w8 FFFFA=12, w8 FFEF9=0", 2},
        {{0x61, 0xAD, 0x05},
         "r16 FFEFE, r8 F3005, r8 FFEF9, r16 FFEFE, w8 F3005=12, w8 FFEF9=5",
         2},
        {{0x61, 0xB9},
         "r8 FFEFB, r16 FFEFE, r8 F3001, r8 FFEF9, r8 FFEFB, r16 FFEFE, w8 F3001=12, "
         "w8 FFEF9=1",
         2},
        {{0x11, 0x61, 0xAA, 0x34, 0x12},
         "r8 FFFFD, r8 31234, r8 FFEF9, r8 FFFFD, w8 31234=12, w8 FFEF9=34",
         3},
        {{0x11, 0x61, 0xB9},
         "r16 FFEFE, r8 FFEFB, r8 FFFFD, r8 33001, r8 FFEF9, r16 FFEFE, r8 FFEFB, r8 FFFFD, "
         "w8 33001=12, w8 FFEF9=1",
         3},
        {{0xE1}, "w8 FFEF9=1", 1},
        {{0xE3}, "w8 FFEFB=1", 1},
        {{0xE4, 0x20}, "w8 FFE20=1", 1},
        {{0x11, 0xE5, 0x34, 0x12}, "r8 FFFFD, w8 31234=1", 2},
        {{0xF0}, "w8 FFEF8=0", 1},
        {{0xF5, 0x34, 0x12}, "w8 F1234=0", 1},
        {{0x61, 0xCE, 0x05},
         "r8 FFFFA, r8 FFEF8, r8 FFEF9, r16 FFEFE, w8 F3005=34, w8 FFFFA=0, r8 FFFFA, r8 FFFFA",
         1},
        {{0x11, 0x61, 0xCE, 0x05},
         "r8 FFFFA, r8 FFEF8, r8 FFEF9, r16 FFEFE, r8 FFFFD, w8 33005=34, w8 FFFFA=0, "
         "r8 FFFFA, r8 FFFFA",
         2},
    });
}

// A changed ES counts for the very next ES-relative access.
TEST_F(Transfer8_Test, EsFormsReadEsForEveryInstruction) {
    // run clears the log first, so the trace below shows the second instruction alone; its address
    // 71234 takes the 7 that this one wrote to ES.
    run({0x41, 0x07});
    run({0x11, 0x8F, 0x34, 0x12});
    EXPECT_EQ(bus().trace(), "r8 FFFFD, r8 71234, w8 FFEF9=34");
}

// F0000 + FFF0 + 20 wraps to 00010. The byte there is 10, and the read is still made, but A
// receives 0; the old A, 12, is stored at the wrapped address.
TEST_F(Transfer8_Test, BasedLoadPastTheSpaceMovesZero) {
    bus().put16(0xFFEFE, 0xFFF0);
    run({0x61, 0xAD, 0x20}); // XCH A, [HL+20h]
    EXPECT_EQ(bus().trace(), "r16 FFEFE, r8 00010, r8 FFEF9, r16 FFEFE, w8 00010=12, w8 FFEF9=0");
}

// pswIn and pswOut are whole PSW values, so a row also shows which bits must survive. readsA tells
// whether the read of A belongs in the trace.
struct Flag_Row {
    uint8_t x, a, pswIn, pswOut;
    bool readsA;
};

TEST_F(Transfer8_Test, MoveWithFlagsSetsCyAndZFromXAndA) {
    // CY is set when X or A is zero, Z only when X is zero. X 00 with A 05 turns 00 into 41, and X
    // 05 with A 00 turns 00 into 01. With both nonzero, D7 loses 40 and 01 and becomes 96, which
    // shows that the other bits stay.
    const Flag_Row rows[] = {
        {0x00, 0x05, 0x00, 0x41, false}, {0x00, 0x00, 0x80, 0xC1, false},
        {0x05, 0x00, 0x00, 0x01, true},  {0x05, 0x07, 0xD7, 0x96, true},
        {0x80, 0x01, 0x41, 0x00, true},
    };
    for (const Flag_Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "X " << int(r.x) << " A " << int(r.a));
        // Refilling also restores HL to 3000, which puts the stored byte at F3005, and selects
        // bank 0, where X and A are set next.
        fill();
        bus().put(0xFFEF8, {r.x, r.a});
        bus().put8(0xFFFFA, r.pswIn);
        run({0x61, 0xCE, 0x05});
        EXPECT_EQ(psw(), r.pswOut);
        EXPECT_EQ(bus().get8(0xF3005), r.x);
        // A zero X already settles both flags, so A must not be read in that case.
        EXPECT_EQ(bus().trace().find("r8 FFEF9") != std::string::npos, r.readsA);
    }
}

} // namespace
