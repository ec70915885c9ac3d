// Calls, returns and stack: frames, bus traces and the stack write guard.
#include "kind_runner.h"

namespace {

class Stack_Test : public Run_Test {
  protected:
    void SetUp() override {
        Run_Test::SetUp();
        ram(0xFC000, 0xFFEFF); // register banks included
        fresh();
    }
    // Zero memory, SP = 0xFE00, HL = 0x1234.
    void fresh() {
        Run_Test::fresh();
        bus().put16(kSp, 0xFE00);
    }
    uint16_t sp() const { return bus().get16(kSp); }
};

TEST_F(Stack_Test, MemberTraces) {
    const std::string call = "r16 FFFF8, w16 FFDFC=103, w8 FFDFE=0, w16 FFFF8=FDFC";
    const std::string ret =
        "r16 FFFF8, r16 FFE00, w16 FFFF8=FE02, r16 FFFF8, r16 FFE02, w16 FFFF8=FE04";
    const Member_Row rows[] = {
        {{0xFD, 0x34, 0x12}, 424, 3, 0x01234, call},
        {{0xFE, 0x00, 0x01}, 425, 3, 0x00203, call},
        {{0xFC, 0x34, 0x12, 0xA5},
         426,
         3,
         0x51234,
         "r16 FFFF8, w16 FFDFC=104, w8 FFDFE=0, w16 FFFF8=FDFC"},
        {{0x61, 0xFA},
         427,
         3,
         0x01234,
         "r16 FFFF8, w16 FFDFC=102, w8 FFDFE=0, w16 FFFF8=FDFC, "
         "r16 FFEFE, r8 FFFFC"},
        {{0x61, 0x85},
         428,
         2,
         0x00000,
         "r16 FFFF8, w16 FFDFC=102, w8 FFDFE=0, w16 FFFF8=FDFC, "
         "r16 00090"},
        {{0x61, 0xCC},
         429,
         2,
         0x00000,
         "r8 FFFFA, r16 FFFF8, w16 FFDFE=0, w16 FFFF8=FDFE, r16 FFFF8, "
         "w16 FFDFC=102, w16 FFFF8=FDFC, r16 0007E, r8 FFFFA, " +
             pswWrite(0)},
        {{0xD7}, 430, 6, 0x00000, ret},
        {{0x61, 0xFC}, 431, 6, 0x00000, ret + ", " + pswWrite(0)},
        {{0x61, 0xEC}, 432, 6, 0x00000, ret + ", " + pswWrite(0)},
        {{0x61, 0xDD}, 433, 1, 0x00102, "r8 FFFFA, r16 FFFF8, w16 FFDFE=0, w16 FFFF8=FDFE"},
        {{0xC7}, 434, 1, 0x00101, "r16 FFEFE, r16 FFFF8, w16 FFDFE=1234, w16 FFFF8=FDFE"},
        {{0x61, 0xCD}, 435, 3, 0x00102, "r16 FFFF8, r16 FFE00, w16 FFFF8=FE02, w8 FFFFA=0"},
        {{0xC2}, 436, 1, 0x00101, "r16 FFFF8, r16 FFE00, w16 FFFF8=FE02, w16 FFEFA=0"},
    };
    for (const Member_Row& row : rows) {
        fresh();
        check(row);
    }
}

TEST_F(Stack_Test, CallTargets) {
    run(0x00000, {0xFE, 0x00, 0x80}); // displacement -32768
    EXPECT_EQ(pc(), 0xF8003u);
    bus().put8(kCs, 0x0F);
    run(0x100, {0x61, 0xFA}); // CALL HL
    EXPECT_EQ(pc(), 0xF1234u);
    bus().put8(kCs, 0x1F); // only the four low bits of CS count
    run(0x100, {0x61, 0xFA});
    EXPECT_EQ(pc(), 0xF1234u);
    bus().put16(0x000BE, 0x4321);
    run(0x100, {0x61, 0xF7}); // CALLT index 31
    EXPECT_EQ(pc(), 0x4321u);
    EXPECT_EQ(trace().substr(trace().size() - 9), "r16 000BE");
}

TEST_F(Stack_Test, CallFrameHoldsTwentyBitReturn) {
    bus().put8(0xFDFF, 0xEE);
    bus().put8(0xFFDFF, 0x77); // fourth byte stays
    run(0x5ABCD, {0xFD, 0x00, 0x20});
    EXPECT_EQ(bus().get16(0xFFDFC), 0xABD0);
    EXPECT_EQ(bus().get8(0xFFDFE), 0x05);
    EXPECT_EQ(bus().get8(0xFFDFF), 0x77);
    EXPECT_EQ(sp(), 0xFDFC);
    run(0x2000, {0xD7}); // RET back
    EXPECT_EQ(pc(), 0x5ABD0u);
    EXPECT_EQ(sp(), 0xFE00);
}

TEST_F(Stack_Test, RetTakesOnlyFourBitsOfTheThirdByte) {
    bus().put16(0xFFE00, 0x1111);
    bus().put16(0xFFE02, 0x99F5);
    run(0x100, {0xD7}, 0x00);
    EXPECT_EQ(pc(), 0x51111u);
    EXPECT_EQ(bus().get8(kPsw), 0x00); // RET leaves the PSW
}

TEST_F(Stack_Test, BrkAndReti) {
    bus().put16(0x0007E, 0x0400);
    run(0x32345, {0x61, 0xCC}, 0x88); // IE and bank 1
    EXPECT_EQ(pc(), 0x0400u);
    EXPECT_EQ(bus().get8(kPsw), 0x08);
    EXPECT_EQ(bus().get16(0xFFDFC), 0x2347);
    EXPECT_EQ(bus().get16(0xFFDFE), 0x8803); // PSW as it was, bits 16-19
    run(0x400, {0x61, 0xFC}, 0x08);
    EXPECT_EQ(pc(), 0x32347u);
    EXPECT_EQ(bus().get8(kPsw), 0x88);
    EXPECT_EQ(dev->bus.bank, 1u);
    EXPECT_EQ(sp(), 0xFE00);
}

TEST_F(Stack_Test, PushAndPopPsw) {
    run(0x100, {0x61, 0xDD}, 0x29);
    EXPECT_EQ(bus().get8(0xFFDFE), 0x00);
    EXPECT_EQ(bus().get8(0xFFDFF), 0x29);
    bus().put8(0xFFDFE, 0x55);
    bus().put8(0xFFDFF, 0x08);
    run(0x100, {0x61, 0xCD}, 0x00);
    EXPECT_EQ(bus().get8(kPsw), 0x08);
    EXPECT_EQ(dev->bus.bank, 0u); // from the next step on
    EXPECT_EQ(sp(), 0xFE00);
}

TEST_F(Stack_Test, PushPopPairInBank) {
    bus().put16(0xFFEF4, 0xBEEF); // DE of bank 1
    run(0x100, {0xC5}, 0x08);
    EXPECT_EQ(bus().get16(0xFFDFE), 0xBEEF);
    run(0x100, {0xC0}, 0x10); // POP AX in bank 0
    EXPECT_EQ(bus().get16(kAx), 0xBEEF);
}

struct Guard_Row {
    std::vector<uint8_t> code;
    uint16_t sp;
    uint16_t spAfter;
    bool written;
};

TEST_F(Stack_Test, GuardTestsEveryByteOfTheFrame) {
    const Guard_Row rows[] = {
        {{0xFD, 0x00, 0x20}, 0xFEE4, 0xFEE0, false}, // frame at 0xFFEE0
        {{0xFD, 0x00, 0x20}, 0xFEE2, 0xFEDE, false}, // third byte on the banks
        {{0xFD, 0x00, 0x20}, 0xFEE5, 0xFEE1, false},
        {{0xFD, 0x00, 0x20}, 0xFEE1, 0xFEDD, true},  // 0xFFEDD..0xFFEDF
        {{0xFD, 0x00, 0x20}, 0x0002, 0xFFFE, false}, // SFR area
        {{0xFD, 0x00, 0x20}, 0x8000, 0x7FFC, false}, // unmapped
        {{0xC1}, 0xFEE2, 0xFEE0, false},
        {{0xC1}, 0xFEE1, 0xFEDF, false}, // upper byte on the banks
        {{0xC1}, 0xFEE0, 0xFEDE, true},
        {{0x61, 0xDD}, 0xFEE1, 0xFEDF, false},
    };
    for (const Guard_Row& row : rows) {
        SCOPED_TRACE(row.sp);
        fresh();
        bus().put16(kSp, row.sp);
        const int r = step(0x100, row.code);
        EXPECT_EQ(sp(), row.spAfter);
        EXPECT_EQ(r, row.written ? 0 : zjqsim::kStepFrameRefused);
        // Only SP (and the driver's PSW) is written when the frame is refused.
        const size_t frame_writes = bus().count(Op::W16) + bus().count(Op::W8) - 2;
        EXPECT_EQ(frame_writes, row.written ? (row.code.size() == 3 ? 2u : 1u) : 0u);
    }
}

TEST_F(Stack_Test, FrameEndingOutsideRamIsRefused) {
    zjqsim::set_mapping(*dev, 16, 0xFC000, 0xFDFFD); // ROM replaces the low RAM
    ram(0xFDFFE, 0xFFEFF);
    bus().put16(kSp, 0xE002); // frame 0xFDFFE..0xFE000: RAM
    EXPECT_EQ(step(0x100, {0xFD, 0x00, 0x20}), 0);
    bus().put16(kSp, 0xE001); // frame 0xFDFFD..: first byte in ROM
    EXPECT_EQ(step(0x100, {0xFD, 0x00, 0x20}), zjqsim::kStepFrameRefused);
    EXPECT_EQ(pc(), 0x2000u); // the call still goes
    EXPECT_EQ(sp(), 0xDFFD);
}

TEST_F(Stack_Test, BrkGuardsEachHalf) {
    bus().put16(kSp, 0xFEE2); // first half at 0xFFEE0 refused, second at 0xFFEDE written
    EXPECT_EQ(step(0x100, {0x61, 0xCC}), zjqsim::kStepFrameRefused);
    EXPECT_EQ(bus().get16(0xFFEE0), 0x0000);
    EXPECT_EQ(bus().get16(0xFFEDE), 0x0102);
    EXPECT_EQ(sp(), 0xFEDE);
}

} // namespace
