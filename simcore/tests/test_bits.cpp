// Bit manipulation: bus traces of every member and the CY and bit results.
#include "kind_runner.h"

namespace {

// Like Member_Row but without the PC, which the test derives from the code length.
struct Bits_Row {
    std::vector<uint8_t> code;
    int kind;
    int clocks;
    std::string trace;
};

class Bits_Test : public Run_Test {
  protected:
    void SetUp() override {
        // The base SetUp comes first because it creates the device and resets the bus; fresh()
        // then adds HL and ES on top of the zeroed memory.
        Run_Test::SetUp();
        fresh();
    }
    int32_t runCode(const std::vector<uint8_t>& code, uint8_t psw = 0) {
        return run(0x100, code, psw);
    }
};

// Bits 4 to 6 of the byte after 71 give the bit number, 3 in most rows here, so setting it in zero
// memory writes 8. Forms that store into CY end with a PSW read, its write and two reads for the
// bank select. AND1, OR1 and XOR1 also read the PSW first to get the old CY. HL = 1234 gives F1234
// in the plain forms and 21234 with ES = 2.
TEST_F(Bits_Test, MemberTraces) {
    const std::string to_cy = ", r8 FFFFA, " + pswWrite(0);
    const std::string combine = "r8 FFFFA, ";
    const Bits_Row rows[] = {
        {{0x71, 0x34, 0x40}, 375, 1, "r8 FFE40" + to_cy},
        {{0x71, 0x3C, 0x20}, 376, 1, "r8 FFF20" + to_cy},
        {{0x71, 0xBC}, 377, 1, "r8 FFEF9" + to_cy},
        {{0x71, 0xB4}, 379, 1, "r16 FFEFE, r8 F1234" + to_cy},
        {{0x71, 0x31, 0x40}, 380, 2, "r8 FFFFA, r8 FFE40, w8 FFE40=0"},
        {{0x71, 0x39, 0x20}, 381, 2, "r8 FFFFA, r8 FFF20, w8 FFF20=0"},
        {{0x71, 0xB9}, 382, 1, "r8 FFFFA, r8 FFEF9, w8 FFEF9=0"},
        {{0x71, 0xB1}, 384, 2, "r8 FFFFA, r16 FFEFE, r8 F1234, w8 F1234=0"},
        {{0x11, 0x71, 0xB4}, 385, 2, "r16 FFEFE, r8 FFFFD, r8 21234" + to_cy},
        {{0x11, 0x71, 0xB1}, 386, 3, "r8 FFFFA, r16 FFEFE, r8 FFFFD, r8 21234, w8 21234=0"},
        {{0x71, 0x35, 0x40}, 387, 1, combine + "r8 FFE40" + to_cy},
        {{0x71, 0x3D, 0x20}, 388, 1, combine + "r8 FFF20" + to_cy},
        {{0x71, 0xBD}, 389, 1, combine + "r8 FFEF9" + to_cy},
        {{0x71, 0xB5}, 391, 1, combine + "r16 FFEFE, r8 F1234" + to_cy},
        {{0x11, 0x71, 0xB5}, 392, 2, combine + "r16 FFEFE, r8 FFFFD, r8 21234" + to_cy},
        {{0x71, 0x36, 0x40}, 393, 1, combine + "r8 FFE40" + to_cy},
        {{0x71, 0x3E, 0x20}, 394, 1, combine + "r8 FFF20" + to_cy},
        {{0x71, 0xBE}, 395, 1, combine + "r8 FFEF9" + to_cy},
        {{0x71, 0xB6}, 397, 1, combine + "r16 FFEFE, r8 F1234" + to_cy},
        {{0x11, 0x71, 0xB6}, 398, 2, combine + "r16 FFEFE, r8 FFFFD, r8 21234" + to_cy},
        {{0x71, 0x37, 0x40}, 399, 1, combine + "r8 FFE40" + to_cy},
        {{0x71, 0x3F, 0x20}, 400, 1, combine + "r8 FFF20" + to_cy},
        {{0x71, 0xBF}, 401, 1, combine + "r8 FFEF9" + to_cy},
        {{0x71, 0xB7}, 403, 1, combine + "r16 FFEFE, r8 F1234" + to_cy},
        {{0x11, 0x71, 0xB7}, 404, 2, combine + "r16 FFEFE, r8 FFFFD, r8 21234" + to_cy},
        {{0x71, 0x32, 0x40}, 405, 2, "r8 FFE40, w8 FFE40=8"},
        {{0x71, 0x3A, 0x20}, 406, 2, "r8 FFF20, w8 FFF20=8"},
        {{0x71, 0xBA}, 407, 1, "r8 FFEF9, w8 FFEF9=8"},
        {{0x71, 0x30, 0x34, 0x12}, 408, 2, "r8 F1234, w8 F1234=8"},
        {{0x71, 0xB2}, 410, 2, "r16 FFEFE, r8 F1234, w8 F1234=8"},
        {{0x11, 0x71, 0x30, 0x34, 0x12}, 411, 3, "r8 FFFFD, r8 21234, w8 21234=8"},
        {{0x11, 0x71, 0xB2}, 412, 3, "r16 FFEFE, r8 FFFFD, r8 21234, w8 21234=8"},
        {{0x71, 0x80}, 413, 1, "r8 FFFFA, " + pswWrite(1)},
        {{0x71, 0x33, 0x40}, 414, 2, "r8 FFE40, w8 FFE40=0"},
        {{0x71, 0x3B, 0x20}, 415, 2, "r8 FFF20, w8 FFF20=0"},
        {{0x71, 0xBB}, 416, 1, "r8 FFEF9, w8 FFEF9=0"},
        {{0x71, 0x38, 0x34, 0x12}, 417, 2, "r8 F1234, w8 F1234=0"},
        {{0x71, 0xB3}, 419, 2, "r16 FFEFE, r8 F1234, w8 F1234=0"},
        {{0x11, 0x71, 0x38, 0x34, 0x12}, 420, 3, "r8 FFFFD, r8 21234, w8 21234=0"},
        {{0x11, 0x71, 0xB3}, 421, 3, "r16 FFEFE, r8 FFFFD, r8 21234, w8 21234=0"},
        {{0x71, 0x88}, 422, 1, "r8 FFFFA, " + pswWrite(0)},
        {{0x71, 0xC0}, 423, 1, "r8 FFFFA, " + pswWrite(1)},
    };
    for (const Bits_Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // Earlier rows leave set bits and a changed PSW behind, while the expected values assume
        // zero memory.
        fresh();
        EXPECT_EQ(runCode(row.code), row.clocks);
        EXPECT_EQ(kind, row.kind);
        // None of these instructions branches, so the PC moves by the code length, an ES prefix
        // included.
        EXPECT_EQ(pc(), 0x100 + row.code.size());
        EXPECT_EQ(trace(), row.trace);
    }
}

TEST_F(Bits_Test, PswBitsThroughTheSfrForm) {
    // SFR offset FA is the PSW itself. Bit 3 is set in 0x08, so CY becomes 1 and the byte 0x09.
    runCode({0x71, 0x3C, 0xFA}, 0x08); // MOV1 CY, PSW.3
    EXPECT_EQ(bus().get8(kPsw), 0x09);
    runCode({0x71, 0x0A, 0xFA}, 0x80); // SET1 PSW.0: a plain byte write
    // The two bank-select reads that follow a CY write are absent here.
    EXPECT_EQ(trace(), "r8 FFFFA, w8 FFFFA=81");
}

struct Cy_Row {
    std::vector<uint8_t> code;
    uint8_t a;
    uint8_t psw;
    uint8_t pswAfter;
};

// Each row takes one bit of A and the old CY. The third row has Z set and CY clear: the AND leaves
// CY at 0, and Z must survive the PSW write.
TEST_F(Bits_Test, CombinedCarry) {
    const Cy_Row rows[] = {
        {{0x71, 0xFD}, 0x80, 0x01, 0x01}, // AND1 CY, A.7
        {{0x71, 0xFD}, 0x7F, 0x01, 0x00}, {{0x71, 0xFD}, 0xFF, 0x40, 0x40},
        {{0x71, 0xFE}, 0x00, 0x01, 0x01},                                   // OR1 CY, A.7
        {{0x71, 0xFE}, 0x80, 0x00, 0x01}, {{0x71, 0xFF}, 0x80, 0x01, 0x00}, // XOR1 CY, A.7
        {{0x71, 0xFF}, 0x00, 0x00, 0x00}, {{0x71, 0xFF}, 0x80, 0x00, 0x01},
        {{0x71, 0xCC}, 0x10, 0x00, 0x01}, // MOV1 CY, A.4
    };
    for (const Cy_Row& row : rows) {
        // The rows keep the PSW bank bits clear, so A is the bank 0 byte at kA. Setting it through
        // put8 adds nothing to the log, which leaves the instruction's own write to be counted.
        bus().put8(kA, row.a);
        runCode(row.code, row.psw);
        EXPECT_EQ(bus().get8(kPsw), row.pswAfter) << int(row.code[1]) << " " << int(row.a);
        EXPECT_EQ(bus().count(Op::W8), 1u); // the PSW is written even when CY keeps its value
    }
}

// Setting a bit that is already 1 still makes the write. Bit 7 turns 5A into DA, and clearing bit
// 1 of FF at the top address FFFFF gives FD.
TEST_F(Bits_Test, BitWritesKeepTheOtherBits) {
    bus().put8(0xF1234, 0xFF);
    runCode({0x71, 0xF2}); // SET1 [HL].7, already set
    EXPECT_EQ(trace(), "r16 FFEFE, r8 F1234, w8 F1234=FF");
    bus().put8(0xF1234, 0x5A);
    runCode({0x71, 0x70, 0x34, 0x12}); // SET1 !0x1234.7
    EXPECT_EQ(bus().get8(0xF1234), 0xDA);
    bus().put8(kEs, 0x0F);
    bus().put8(0xFFFFF, 0xFF);
    runCode({0x11, 0x71, 0x18, 0xFF, 0xFF}); // CLR1 ES:!0xFFFF.1
    EXPECT_EQ(bus().get8(0xFFFFF), 0xFD);
}

// CY is just a source here, so the PSW is read once and not written back. A keeps bit 6 and gains
// bit 0: 40 becomes 41.
TEST_F(Bits_Test, Mov1IntoABitReadsThePswOnce) {
    bus().put8(kA, 0x40);
    runCode({0x71, 0x89}, 0x01); // MOV1 A.0, CY
    EXPECT_EQ(bus().get8(kA), 0x41);
    EXPECT_EQ(trace(), "r8 FFFFA, r8 FFEF9, w8 FFEF9=41");
}

// 0xA6 has bits set beyond the flags, so the test also shows that NOT1 changes bit 0 alone.
TEST_F(Bits_Test, Not1TwiceRestores) {
    runCode({0x71, 0xC0}, 0xA6);
    EXPECT_EQ(bus().get8(kPsw), 0xA7);
    runCode({0x71, 0xC0}, 0xA7);
    EXPECT_EQ(bus().get8(kPsw), 0xA6);
}

TEST_F(Bits_Test, RegisterBitUsesTheCurrentBank) {
    // PSW bit 3 makes run() select bank 1, whose registers lie 8 bytes below bank 0: A moves from
    // FFEF9 to FFEF1.
    runCode({0x71, 0x8A}, 0x08); // SET1 A.0 in bank 1
    EXPECT_EQ(trace(), "r8 FFEF1, w8 FFEF1=1");
}

} // namespace
