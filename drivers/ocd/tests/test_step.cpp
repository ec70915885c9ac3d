// Stepping against hwsim: the driver's emulator executes, the chip's CPU
// does not (its instruction count says so), except for a RETI.
#include "notify.h"
#include "runsim.h"

#include <exdrv.h>

#include <string>
#include <vector>

namespace {

// Registers are read through the driver's public call, so the tests compare what a debugger would
// see before and after a step.
class Stepping : public RunSim {
  protected:
    uint32_t reg(uint16_t id) {
        uint32_t v = 0;
        EXPECT_EQ(ocd::ex_regread(0, 1, &id, &v), 0);
        return v;
    }
};

constexpr uint16_t kRegA = 1, kRegSp = 0x0201;

TEST_F(Stepping, RefusalsComeBeforeAnything) {
    struct Case {
        uint8_t kind;
        // Kinds 8, 11 and 14 are refused as such, kinds 2 and 13 because low lies above high. The
        // PC stays at 0x1234 although 0x2000 was passed, so the start address is not taken over
        // either.
        uint32_t low, high;
    } cases[] = {{8, 0, 0}, {11, 0, 0}, {14, 0, 0}, {2, 0x200, 0x100}, {13, 0x200, 0x100}};
    for (const Case& c : cases)
        EXPECT_EQ(ocd::ex_step(c.kind, 1, 0x2000, c.low, c.high), 0x0400) << int(c.kind);
    EXPECT_EQ(pc(), 0x1234u);
}

TEST_F(Stepping, CountZeroStepsOnceWithoutTheCpu) {
    code(0x1234, "0d010d01"); // ADD A,#1 twice
    const uint32_t a = reg(kRegA);
    const unsigned long n = executed();
    ASSERT_EQ(ocd::ex_step(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(pc(), 0x1236u);
    // A is eight bits wide, so the expected sum wraps: 0xFF plus 1 is 0.
    EXPECT_EQ(reg(kRegA), (a + 1) & 0xFF);
    EXPECT_EQ(executed(), n) << "emulated, not run";
    EXPECT_EQ(stat_brkfact(1), 0x00100000u) << "the step-end mark";
    EXPECT_EQ(stat_run_state(), STAT_IDLE);
}

TEST_F(Stepping, OverACallCountsOneAndExecutesTwelve) {
    // CALL !1300H, then ten ADD A,#1 and RET.
    code(0x1234, "9a0013");
    code(0x1300, "0d010d010d010d010d010d010d010d010d010d01af");
    const uint32_t a = reg(kRegA), sp = reg(kRegSp);
    // The call is three bytes long, so stepping over it ends at 0x1237. One count covers twelve
    // instructions: the CALL, ten ADDs and the RET, which also brings SP back.
    ASSERT_EQ(ocd::ex_step(4, 1, 0, 0, 0), 0);
    EXPECT_EQ(pc(), 0x1237u);
    EXPECT_EQ(reg(kRegA), (a + 10) & 0xFF) << "the routine ran";
    EXPECT_EQ(reg(kRegSp), sp);
    // ADD A,#1 as an ordinary instruction: kind 5 from the routine.
    ASSERT_EQ(ocd::ex_step(5, 2, 0x1300, 0, 0), 0);
    EXPECT_EQ(pc(), 0x1304u);
    // Into the call with kind 0: three instructions reach the routine's second.
    ASSERT_EQ(ocd::ex_step(1, 3, 0x1234, 0, 0), 0);
    EXPECT_EQ(pc(), 0x1304u);
}

TEST_F(Stepping, RangesEndTheStep) {
    code(0x1234, "0d010d010d010d01");
    const uint32_t a = reg(kRegA);
    ASSERT_EQ(ocd::ex_step(2, 5, 0, 0x1300, 0x1400), 0) << "below low";
    EXPECT_EQ(pc(), 0x1234u);
    EXPECT_EQ(reg(kRegA), a) << "nothing executed";
    EXPECT_EQ(stat_brkfact(1), 0u) << "no step-end mark";
    // Kind 2 steps while the PC is within low to high, both included: 0x1236 is still inside and
    // 0x1238 is not, so two of the nine counts are used. Kind 13 works the other way round and
    // ends on entering its range.
    ASSERT_EQ(ocd::ex_step(2, 9, 0, 0x1234, 0x1237), 0);
    EXPECT_EQ(pc(), 0x1238u) << "left the range after two";
    ASSERT_EQ(ocd::ex_step(13, 9, 0x1234, 0x1236, 0x1236), 0);
    EXPECT_EQ(pc(), 0x1236u) << "landed in the range";
}

TEST_F(Stepping, RetiRunsOnTheCpu) {
    code(0x1234, "8f");
    const uint32_t sp = reg(kRegSp);
    // The RETI takes three bytes off the stack, the PC with its low byte first and then the PSW,
    // hence SP + 3 below.
    code(sp, "781200"); // PC 0x1278, PSW 0
    code(0x1278, "00");
    const unsigned long n = executed();
    ASSERT_EQ(ocd::ex_step(0, 1, 0, 0, 0), 0);
    EXPECT_EQ(executed(), n + 1) << "the CPU executed the RETI";
    EXPECT_EQ(pc(), 0x1278u);
    EXPECT_EQ(reg(kRegSp), sp + 3);
    EXPECT_EQ(std::stoul(peek(0xF8D7, 1), nullptr, 16) & 1, 0u) << "one-step bit cleared";
    ASSERT_EQ(ocd::ex_step(0, 1, 0, 0, 0), 0) << "and stepping goes on from there";
    EXPECT_EQ(pc(), 0x1279u);
}

TEST_F(Stepping, StepOntoABreakReportsItAndCountsOn) {
    code(0xf000, "0000000000");
    uint16_t n = 1;
    ExSwBrkItem it{7, 0, 0xF001, {0, 0}, {0, 0}};
    ASSERT_EQ(ocd::ex_swbrkcond(0, reinterpret_cast<uintptr_t>(&n), reinterpret_cast<uintptr_t>(&it)), 0);
    ASSERT_EQ(it.sberr, 0);
    ASSERT_EQ(ocd::ex_step(1, 3, 0xF000, 0, 0), 0);
    EXPECT_EQ(pc(), 0xF003u) << "the full count";
    // The sum of 0x00200000 for the break and 0x00100000 for the step end. The break is reported
    // without cutting the count short: three one-byte instructions from 0xF000 end at 0xF003.
    EXPECT_EQ(stat_brkfact(1), 0x00300000u) << "software break and step end";
    EXPECT_EQ(peek(0xF001, 1), "ff") << "the break stays in memory";
}

TEST_F(Stepping, UnknownInstructionEndsTheStep) {
    code(0x1234, "0d01c0"); // ADD A,#1, then a byte the emulator refuses
    EXPECT_EQ(ocd::ex_step(0, 3, 0, 0, 0), int32_t(0xFFFFFFFF));
    // Of the three steps only the ADD is carried out. The PC rests on the refused byte, and the
    // step-end mark is missing because the count was not completed.
    EXPECT_EQ(pc(), 0x1236u) << "what ran before stays";
    EXPECT_EQ(stat_brkfact(1) & 0x00100000u, 0u);
}

} // namespace
