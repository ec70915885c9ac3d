// Compare with zero, compare X with memory, ADDW, SUBW, CMPW, SP adjustments, MULU.
#include "test_transfer_run.h"

namespace {

using Arith16_Test = Exec_Test;


// Word operands lose bit 0 of their address: code 06 21 reads FFE20 and HL + 5 reads F3004. The ES
// forms read FFFFD before the operand and take one clock more. The SP adjustments and MULU leave
// the PSW alone, as in SP FE00 + FF = FEFF and 12H * 34H = 3A8H.
TEST_F(Arith16_Test, MembersMakeTheirAccessesInOrder) {
    check({
        {{0xD1}, "r8 FFFFA, r8 FFEF9" PSW_RB("0"), 1},
        {{0xD3}, "r8 FFFFA, r8 FFEFB" PSW_RB("0"), 1},
        {{0xD4, 0x20}, "r8 FFFFA, r8 FFE20" PSW_RB("0"), 1},
        {{0x11, 0xD5, 0x00, 0x12}, "r8 FFFFA, r8 FFFFD, r8 31200" PSW_RB("40"), 2},
        {{0x61, 0xDE, 0x34}, "r8 FFFFA, r8 FFEF8, r16 FFEFE, r8 F3034, r8 FFEF9" PSW_RB("40"), 1},
        {{0x11, 0x61, 0xDE, 0x05},
         "r8 FFFFA, r8 FFEF8, r16 FFEFE, r8 FFFFD, r8 33005" PSW_RB("11"),
         2},
        {{0x04, 0x01, 0x00}, "r8 FFFFA, r16 FFEF8, w16 FFEF8=1235" PSW_RB("0"), 1},
        {{0x01}, "r8 FFFFA, r16 FFEF8, r16 FFEF8, w16 FFEF8=2468" PSW_RB("0"), 1},
        {{0x03}, "r8 FFFFA, r16 FFEF8, r16 FFEFA, w16 FFEF8=1336" PSW_RB("0"), 1},
        {{0x06, 0x21}, "r8 FFFFA, r16 FFEF8, r16 FFE20, w16 FFEF8=3354" PSW_RB("0"), 1},
        {{0x11, 0x02, 0x35, 0x12},
         "r8 FFFFA, r16 FFEF8, r8 FFFFD, r16 31234, w16 FFEF8=4768" PSW_RB("0"),
         2},
        {{0x61, 0x09, 0x05},
         "r8 FFFFA, r16 FFEF8, r16 FFEFE, r16 F3004, w16 FFEF8=1738" PSW_RB("0"),
         1},
        {{0x11, 0x61, 0x09, 0x05},
         "r8 FFFFA, r16 FFEF8, r16 FFEFE, r8 FFFFD, r16 33004, w16 FFEF8=1738" PSW_RB("0"),
         2},
        {{0x10, 0xFF}, "r16 FFFF8, w16 FFFF8=FEFF", 1},
        {{0x20, 0x10}, "r16 FFFF8, w16 FFFF8=FDF0", 1},
        {{0x27}, "r8 FFFFA, r16 FFEF8, r16 FFEFE, w16 FFEF8=E234" PSW_RB("1"), 1},
        {{0x22, 0x35, 0x12}, "r8 FFFFA, r16 FFEF8, r16 F1234, w16 FFEF8=DD00" PSW_RB("1"), 1},
        {{0x44, 0x34, 0x12}, "r8 FFFFA, r16 FFEF8" PSW_RB("40"), 1},
        {{0x45}, "r8 FFFFA, r16 FFEF8, r16 FFEFC" PSW_RB("1"), 1},
        {{0x61, 0x49, 0x05}, "r8 FFFFA, r16 FFEF8, r16 FFEFE, r16 F3004" PSW_RB("0"), 1},
        {{0xD6}, "r8 FFEF9, r8 FFEF8, w16 FFEF8=3A8", 1},
    });
}

// CY and AC are cleared whatever they held before, and Z follows the operand.
TEST_F(Arith16_Test, CompareWithZeroFlags) {
    checkFlags(0xD1, {{0x00, 0, kCy | kAc, 0x00, kZ}, {0x80, 0, kCy | kAc | kZ, 0x80, 0}});
}

// Z reports X equal to memory, and AC a borrow out of bit 3, as in 30 - 41. CY is set when the two
// differ or when X or A is zero. A is therefore read just for an equal, nonzero X, which readsA
// checks through the trace.
TEST_F(Arith16_Test, CompareXWithMemoryFlags) {
    struct Case {
        uint8_t x, m, a, flags;
        bool readsA;
    } cases[] = {
        {0x41, 0x41, 0x05, kZ, true},        {0x41, 0x41, 0x00, kCy | kZ, true},
        {0x00, 0x00, 0x05, kCy | kZ, false}, {0x30, 0x41, 0x05, kCy | kAc, false},
        {0x41, 0x30, 0x05, kCy, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "X " << int(c.x) << " M " << int(c.m));
        fill();
        bus().put(0xFFEF8, {c.x, c.a});
        bus().put8(0xF3005, c.m);
        // 0x86 sets bits outside CY, AC and Z, which must survive, and keeps bank 0 selected.
        bus().put8(0xFFFFA, 0x86);
        run({0x61, 0xDE, 0x05});
        EXPECT_EQ(psw(), 0x86 | c.flags);
        EXPECT_EQ(bus().trace().find("r8 FFEF9") != std::string::npos, c.readsA);
    }
}

// AX op #word in bank 3 (IE, RBS1, RBS0 and bits 1, 2 set around the flags).
struct Word_Case {
    // The flag fields hold CY, AC and Z alone; checkWords adds the fixed bits 0xAE to both.
    uint16_t ax, b;
    uint8_t flagsIn;
    uint16_t axOut;
    uint8_t flagsOut;
};

class Word_Flags_Test : public Exec_Test {
  protected:
    void checkWords(uint8_t opcode, const std::vector<Word_Case>& rows) {
        for (const Word_Case& r : rows) {
            SCOPED_TRACE(testing::Message() << std::hex << "AX " << r.ax << " b " << r.b);
            fill();
            // Bits 5 and 3 of 0xAE also name bank 3, so the cached bank and the PSW agree. AX then
            // lies at FFEF8 - 3 * 8 = FFEE0.
            dev->bus.bank = 3;
            bus().put16(0xFFEE0, r.ax);
            bus().put8(0xFFFFA, uint8_t(0xAE | r.flagsIn));
            run({opcode, uint8_t(r.b), uint8_t(r.b >> 8)});
            EXPECT_EQ(bus().get16(0xFFEE0), r.axOut);
            EXPECT_EQ(psw(), 0xAE | r.flagsOut);
        }
    }
};

// AC is the carry out of bit 3 even for words: 0008 + 0008 sets it, 0800 + 0800 does not. The
// fourth row starts with all three flags set and must end with none.
TEST_F(Word_Flags_Test, Addw) {
    checkWords(0x04, {{0xFFFF, 0x0001, 0, 0x0000, kCy | kAc | kZ},
                      {0x0008, 0x0008, 0, 0x0010, kAc},
                      {0x0800, 0x0800, 0, 0x1000, 0},
                      {0x00F0, 0x0010, kCy | kAc | kZ, 0x0100, 0},
                      {0x8000, 0x8000, 0, 0x0000, kCy | kZ}});
}

// An incoming CY is not subtracted: 0010 - 0010 gives 0000, not FFFF. AC again concerns the lowest
// nibble, so 1000 - 0100 leaves it clear.
TEST_F(Word_Flags_Test, Subw) {
    checkWords(0x24, {{0x0000, 0x0001, 0, 0xFFFF, kCy | kAc},
                      {0x0010, 0x0010, kCy, 0x0000, kZ},
                      {0x0100, 0x0001, 0, 0x00FF, kAc},
                      {0x1000, 0x0100, kCy | kAc | kZ, 0x0F00, 0}});
}

// The flags are those of a subtraction, but AX must keep its value.
TEST_F(Word_Flags_Test, Cmpw) {
    checkWords(0x44, {{0x1234, 0x1235, 0, 0x1234, kCy | kAc},
                      {0x1234, 0x1234, kCy, 0x1234, kZ},
                      {0x2000, 0x1000, kZ, 0x2000, 0}});
}

// Past the space the plain form adds 0; the ES form adds the word read.
TEST_F(Arith16_Test, AddwHlBytePastTheSpace) {
    // HL + 20H is 0x10010, beyond 16 bits. The first run leaves AX at 0x1234, so the second starts
    // from the same value and ends at 0x2344.
    bus().put16(0xFFEFE, 0xFFF0);
    bus().put8(0xFFFFD, 0x0F);
    run({0x61, 0x09, 0x20});
    EXPECT_EQ(bus().get16(0xFFEF8), 0x1234);
    run({0x11, 0x61, 0x09, 0x20});
    EXPECT_EQ(bus().get16(0xFFEF8), 0x1234 + 0x1110);
}

TEST_F(Arith16_Test, SpAdjustWrapsAndMuluKeepsFlags) {
    // SP wraps at 16 bits both ways: FFF0 + FF gives 00EF, and 0008 - 10 gives FFF8.
    bus().put16(0xFFFF8, 0xFFF0);
    run({0x10, 0xFF});
    EXPECT_EQ(bus().get16(0xFFFF8), 0x00EF);
    bus().put16(0xFFFF8, 0x0008);
    run({0x20, 0x10});
    EXPECT_EQ(bus().get16(0xFFFF8), 0xFFF8);
    bus().put(0xFFEF8, {0xFF, 0xFF});
    // 0x51 has CY, AC and Z all set, so a multiply that cleared or recomputed a flag would show.
    bus().put8(0xFFFFA, 0x51);
    run({0xD6});
    EXPECT_EQ(bus().get16(0xFFEF8), 0xFE01);
    EXPECT_EQ(psw(), 0x51);
}

} // namespace
