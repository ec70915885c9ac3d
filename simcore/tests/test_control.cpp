// CPU control and undefined instructions.
#include "kind_runner.h"

namespace {

using Control_Test = Run_Test;

// The bank sits in PSW bits 0x28: they are replaced and the rest is kept, so 0xFF becomes 0xD7.
// PSW is written back even if the value does not change.
TEST_F(Control_Test, SelWritesOnlyTheBankBits) {
    EXPECT_EQ(run(0x100, {0x61, 0xEF}, 0x08), 1); // SEL RB2
    EXPECT_EQ(kind, 472);
    EXPECT_EQ(trace(), "r8 FFFFA, w8 FFFFA=20");
    EXPECT_EQ(dev->bus.bank, 1u);   // a plain write: the bank follows next step
    run(0x100, {0x61, 0xCF}, 0xFF); // SEL RB0
    EXPECT_EQ(bus().get8(kPsw), 0xD7);
    run(0x100, {0x61, 0xDF}, 0x08); // the bank already selected
    EXPECT_EQ(trace(), "r8 FFFFA, w8 FFFFA=8");
}

TEST_F(Control_Test, NextStepUsesTheSelectedBank) {
    ASSERT_EQ(step(0x100, {0x61, 0xFF}, 0x00), 0);       // SEL RB3
    // PSW from the first step is handed on, so INC A works on bank 3, whose A lies 0x18 below that
    // of bank 0.
    ASSERT_EQ(step(0x102, {0x81}, bus().get8(kPsw)), 0); // INC A
    EXPECT_EQ(bus().get8(0xFFEE1), 0x01);
    EXPECT_EQ(bus().get8(kA), 0x00);
}

TEST_F(Control_Test, NopHaltStopTouchNothing) {
    const struct {
        std::vector<uint8_t> code;
        int kind;
        int clocks;
    } rows[] = {{{0x00}, 473, 1}, {{0x61, 0xED}, 476, 3}, {{0x61, 0xFD}, 477, 3}};
    for (const auto& row : rows) {
        EXPECT_EQ(run(0x100, row.code), row.clocks);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(pc(), 0x100 + row.code.size());
        EXPECT_EQ(trace(), "");
    }
}

TEST_F(Control_Test, UndefinedKeepsThePcAndIsReported) {
    // Covers the plain map, each prefix map, and prefix 0x11 both alone and in front of 0x71.
    const std::vector<uint8_t> sequences[] = {
        {0xFF}, {0x21}, {0x61, 0x19}, {0x71, 0x90}, {0x31, 0x06}, {0x11, 0x00}, {0x11, 0x71, 0x01}};
    for (const auto& code : sequences) {
        SCOPED_TRACE(int(code.back()));
        EXPECT_EQ(run(0x2345, code), 1);
        EXPECT_EQ(kind, 478);
        EXPECT_EQ(pc(), 0x2345u);
        EXPECT_EQ(trace(), "");
        for (int i = 0; i < 2; ++i) { // every further step meets it again
            EXPECT_EQ(step(0x2345, code), zjqsim::kStepUndefined);
            EXPECT_EQ(pc(), 0x2345u);
        }
    }
    // The two refusals need different codes so that a caller can tell them apart.
    EXPECT_NE(zjqsim::kStepUndefined, zjqsim::kStepFrameRefused);
}

// A PC that stands still is no proof of an undefined code; the step result decides.
TEST_F(Control_Test, BranchToItselfIsNotUndefined) {
    EXPECT_EQ(step(0x100, {0xEF, 0xFE}), 0);
    EXPECT_EQ(pc(), 0x100u);
}

} // namespace
