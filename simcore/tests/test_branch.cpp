// Branches and skips: targets, taken clocks, bus traces and skip lengths.
#include "kind_runner.h"

namespace {

// The base fixture is set up first, then fresh() runs once on top of it; three of the tests call
// fresh() again before each table row so that no row sees what the last one left.
class Branch_Test : public Run_Test {
  protected:
    void SetUp() override {
        Run_Test::SetUp();
        fresh();
    }
};

TEST_F(Branch_Test, MemberTraces) {
    // Each row gives code, kind, clocks, PC afterwards and data trace for code at 0x100. A
    // relative target counts from the end of the instruction: DF F0 gives 0x102 - 0x10 = 0xF2. A
    // taken conditional branch costs two clocks more, as the 2 of DC and the 4 of DE show. Members
    // 444 and 445 read PSW twice, while the skips 470 and 471 read it once.
    const Member_Row rows[] = {
        {{0xED, 0x34, 0x12}, 437, 3, 0x01234, ""},
        {{0xEF, 0xFE}, 438, 3, 0x00100, ""},
        {{0xEE, 0x00, 0x01}, 439, 3, 0x00203, ""},
        {{0xEC, 0x34, 0x12, 0xF3}, 440, 3, 0x31234, ""},
        {{0x61, 0xCB}, 441, 3, 0x00000, "r16 FFEF8, r8 FFFFC"},
        {{0xDC, 0x10}, 442, 2, 0x00102, "r8 FFFFA"},
        {{0xDE, 0x10}, 443, 4, 0x00112, "r8 FFFFA"},
        {{0x61, 0xC3, 0x10}, 444, 4, 0x00113, "r8 FFFFA, r8 FFFFA"},
        {{0x61, 0xD3, 0x10}, 445, 2, 0x00103, "r8 FFFFA, r8 FFFFA"},
        {{0xDD, 0x10}, 446, 2, 0x00102, "r8 FFFFA"},
        {{0xDF, 0xF0}, 447, 4, 0x000F2, "r8 FFFFA"},
        {{0x31, 0x32, 0x40, 0x10}, 448, 3, 0x00104, "r8 FFE40"},
        {{0x31, 0xB2, 0x20, 0x10}, 449, 3, 0x00104, "r8 FFF20"},
        {{0x31, 0x33, 0x10}, 450, 3, 0x00103, "r8 FFEF9"},
        {{0x31, 0xB3, 0x10}, 452, 3, 0x00103, "r16 FFEFE, r8 F1234"},
        {{0x11, 0x31, 0xB3, 0x10}, 453, 4, 0x00104, "r16 FFEFE, r8 FFFFD, r8 21234"},
        {{0x31, 0x34, 0x40, 0x10}, 454, 5, 0x00114, "r8 FFE40"},
        {{0x31, 0xB4, 0x20, 0x10}, 455, 5, 0x00114, "r8 FFF20"},
        {{0x31, 0x35, 0x10}, 456, 5, 0x00113, "r8 FFEF9"},
        {{0x31, 0xB5, 0x10}, 458, 5, 0x00113, "r16 FFEFE, r8 F1234"},
        {{0x11, 0x31, 0xB5, 0x10}, 459, 6, 0x00114, "r16 FFEFE, r8 FFFFD, r8 21234"},
        {{0x31, 0x30, 0x40, 0x10}, 460, 3, 0x00104, "r8 FFE40"},
        {{0x31, 0xB0, 0x20, 0x10}, 461, 3, 0x00104, "r8 FFF20"},
        {{0x31, 0x31, 0x10}, 462, 3, 0x00103, "r8 FFEF9"},
        {{0x31, 0xB1, 0x10}, 464, 3, 0x00103, "r16 FFEFE, r8 F1234"},
        {{0x11, 0x31, 0xB1, 0x10}, 465, 4, 0x00104, "r16 FFEFE, r8 FFFFD, r8 21234"},
        {{0x61, 0xC8}, 466, 1, 0x00102, "r8 FFFFA"},
        {{0x61, 0xD8}, 467, 2, 0x00103, "r8 FFFFA"}, // skips the NOP after it
        {{0x61, 0xE8}, 468, 1, 0x00102, "r8 FFFFA"},
        {{0x61, 0xF8}, 469, 2, 0x00103, "r8 FFFFA"},
        {{0x61, 0xE3}, 470, 2, 0x00103, "r8 FFFFA"},
        {{0x61, 0xF3}, 471, 1, 0x00102, "r8 FFFFA"},
    };
    for (const Member_Row& row : rows) {
        fresh();
        check(row);
    }
}

// With bit 3 set the branch is taken and costs two clocks more than the same code in MemberTraces.
// The operand is read a second time before F7 is written, and the indirect forms also repeat the
// reads that build its address.
TEST_F(Branch_Test, BtclrClearsOnAFreshRead) {
    const Member_Row rows[] = {
        {{0x31, 0x30, 0x40, 0x10}, 460, 5, 0x00114, "r8 FFE40, r8 FFE40, w8 FFE40=F7"},
        {{0x31, 0xB0, 0x20, 0x10}, 461, 5, 0x00114, "r8 FFF20, r8 FFF20, w8 FFF20=F7"},
        {{0x31, 0x31, 0x10}, 462, 5, 0x00113, "r8 FFEF9, r8 FFEF9, w8 FFEF9=F7"},
        {{0x31, 0xB1, 0x10},
         464,
         5,
         0x00113,
         "r16 FFEFE, r8 F1234, r16 FFEFE, r8 F1234, w8 F1234=F7"},
        {{0x11, 0x31, 0xB1, 0x10},
         465,
         6,
         0x00114,
         "r16 FFEFE, r8 FFFFD, r8 21234, r16 FFEFE, r8 FFFFD, r8 21234, w8 21234=F7"},
    };
    for (const Member_Row& row : rows) {
        fresh();
        // Covers the operand address of each row, so the tested bit is set whichever way the row
        // reaches it.
        for (uint32_t a : {0xFFE40u, 0xFFF20u, kA, 0xF1234u, 0x21234u})
            bus().put8(a, 0xFF);
        check(row);
    }
    fresh();
    // The first read, 0x08, decides the branch; the clear then works on the second, 0x0C, and
    // leaves 0x04. Writing back the first value would give 0x00 and lose the change made in
    // between.
    bus().script(0xFFE40, {0x08, 0x0C}); // another bit changed in between
    run(0x100, {0x31, 0x30, 0x40, 0x10});
    EXPECT_EQ(bus().get8(0xFFE40), 0x04);
}

TEST_F(Branch_Test, Targets) {
    // A backward branch below zero wraps within 20 bits: 0x12 - 0x80 is -0x6E, which becomes
    // 0xFFF92.
    run(0x00010, {0xEF, 0x80});
    EXPECT_EQ(pc(), 0xFFF92u);
    // The 16-bit displacement wraps upwards: 0xF8003 + 0x7FFF = 0x100002, of which 0x00002 stays.
    run(0xF8000, {0xEE, 0xFF, 0x7F});
    EXPECT_EQ(pc(), 0x00002u);
    run(0xFFFFD, {0xEF, 0x10}); // past the top
    EXPECT_EQ(pc(), 0x0000Fu);
    // AX supplies the low 16 bits of the target and CS the four bits above them.
    bus().put16(kAx, 0x8000);
    bus().put8(kCs, 0x02);
    run(0x100, {0x61, 0xCB});
    EXPECT_EQ(pc(), 0x28000u);
    bus().put8(kCs, 0x12); // four bits of CS
    run(0x100, {0x61, 0xCB});
    EXPECT_EQ(pc(), 0x28000u);
    // A is the high byte of AX, still 0x80 from above, so bit 3 is clear and PC stays at 0x103
    // instead of 0x83.
    run(0x100, {0x31, 0x33, 0x80}, 0); // not taken: no displacement
    EXPECT_EQ(pc(), 0x103u);
}

TEST_F(Branch_Test, CombinedConditions) {
    const struct {
        uint8_t psw;
        // True when both CY (0x01) and Z (0x40) are clear. The row 0xBE sets the other six bits to
        // show that they have no influence.
        bool neither;
    } rows[] = {{0x00, true}, {0x01, false}, {0x40, false}, {0x41, false}, {0xBE, true}};
    for (const auto& row : rows) {
        run(0x100, {0x61, 0xC3, 0x10}, row.psw);
        EXPECT_EQ(pc(), row.neither ? 0x113u : 0x103u) << int(row.psw);
        run(0x100, {0x61, 0xD3, 0x10}, row.psw);
        EXPECT_EQ(pc(), row.neither ? 0x103u : 0x113u) << int(row.psw);
        // This member is two bytes long, so the 0x00 at 0x102 is no displacement but the NOP to be
        // skipped, which moves PC to 0x103.
        run(0x100, {0x61, 0xE3, 0x00}, row.psw);
        EXPECT_EQ(pc(), row.neither ? 0x103u : 0x102u) << int(row.psw);
    }
}

TEST_F(Branch_Test, PswBitTests) {
    EXPECT_EQ(run(0x100, {0x31, 0xF2, 0xFA, 0x10}, 0x80), 5); // BT PSW.7 (IE)
    EXPECT_EQ(pc(), 0x114u);
    run(0x100, {0x31, 0xB0, 0xFA, 0x10}, 0x08); // BTCLR PSW.3
    EXPECT_EQ(bus().get8(kPsw), 0x00);
    // The PSW byte is already 0x00 here, yet the bank is still the one selected by the 0x08 the
    // step began with.
    EXPECT_EQ(dev->bus.bank, 1u); // the bank changes from the next step on
}

struct Skip_Row {
    std::vector<uint8_t> next;
    uint32_t pcAfter;
    // One clock for the skip itself plus the cost of what it passes over: 1 normally, 2 behind
    // prefix 0x11, 0 for an undefined code.
    int clocks;
};

TEST_F(Branch_Test, SkipsOverEveryLength) {
    const Skip_Row rows[] = {
        {{0x00}, 0x103, 2},                         // NOP
        {{0xEF, 0xFE}, 0x104, 2},                   // BR $: no effect
        {{0xFD, 0x00, 0x20}, 0x105, 2},             // CALL: no frame
        {{0xEC, 0x00, 0x00, 0x0F}, 0x106, 2},       // BR !!
        {{0x11, 0xA0, 0x34, 0x12}, 0x106, 3},       // prefixed
        {{0x11, 0x71, 0x30, 0x34, 0x12}, 0x107, 3}, // five bytes, prefixed
        {{0x71, 0x30, 0x34, 0x12}, 0x106, 2},       // SET1 !addr16: prefix 0x71 costs 1
        {{0x61, 0xD8}, 0x104, 2},                   // the same skip kind
        {{0xFF}, 0x102, 1},                         // undefined: stays on it
        {{0x61, 0x19}, 0x102, 1},
    };
    for (const Skip_Row& row : rows) {
        fresh();
        // The skip at 0x100 is two bytes long, so the instruction it has to judge starts at 0x102.
        putCode(0x102, row.next);
        SCOPED_TRACE(int(row.next[0]));
        EXPECT_EQ(run(0x100, {0x61, 0xD8}), row.clocks);
        EXPECT_EQ(pc(), row.pcAfter);
        EXPECT_EQ(trace(), "r8 FFFFA"); // only code fetches besides the test
    }
}

} // namespace
