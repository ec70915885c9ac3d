// Stepping by instruction and source line against the fake adapter's
// execution model, with the notifications pumped through a frame window.
#include "exc_control.h"
#include "exc_step.h"
#include "step_rig.h"

#include "cmn_interrupt.h"
#include <gtest/gtest.h>

namespace {

// main: a call on line 12, a one-line loop on line 14, calls into helper
// code on lines 16, 17 and 21; sub returns at once; spin never returns.
const char* kStepModule = R"(
chip 3100
section .text 0x1000 code size=0x100
  bytes 00
file s.c
func main int 0x1000 0x30 base=10 close=20
  line 11 0x1000
  line 12 0x1002
  line 13 0x1005
  line 14 0x1006
  line 15 0x1009
  line 16 0x100A
  line 17 0x100D
  line 18 0x1010
  line 19 0x1013
  line 20 0x1014
  line 21 0x1017
  line 22 0x101A
end
func sub int 0x1040 0x02 base=40 close=41
  line 40 0x1040
  line 41 0x1041
end
func spin int 0x1050 0x03 base=50 close=50
  line 50 0x1050
end
label ?LSFUNC_ENTER_1 0x1080
label ?LEFUNC_ENTER_1 0x1084
label ?LSLOAD_A_SP_2 0x10A0
label _?1Sblk 0x10C0
label _?1Eblk 0x10C4
)";

class ExcStep : public ::testing::Test {
  protected:
    StepRig rig;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(rig.start(kStepModule, &error)) << error;
        rig.put(0x1000, {0x00, 0x00});             // 11
        rig.put(0x1002, {0x9A, 0x40, 0x10});       // 12: CALL sub
        rig.put(0x1005, {0x00});                   // 13
        rig.put(0x1006, {0x9B, 0x06, 0x10});       // 14: BR 14
        rig.put(0x1009, {0x00});                   // 15
        rig.put(0x100A, {0x9A, 0x80, 0x10});       // 16: CALL helper with an end
        rig.put(0x100D, {0x9A, 0xA0, 0x10});       // 17: CALL helper without one
        rig.put(0x1010, {0x9A, 0x50, 0x10});       // 18: CALL spin
        rig.put(0x1040, {0x00, 0xAF});             // sub: NOP, RET
        rig.put(0x1050, {0x9B, 0x50, 0x10});       // spin: BR spin
        rig.put(0x1080, {0x00, 0x00, 0x00, 0x00, 0xAF});
        rig.put(0x10A0, {0x00, 0xAF});
        rig.put(0x1017, {0x9A, 0xC0, 0x10});       // 21: CALL a numbered block
        rig.put(0x10C0, {0x00, 0x00, 0x00, 0x00, 0xAF});
        rig.put(0x0000, {0x9A, 0x00, 0x20});       // a call where no step was
        CmnResetInterrupt();
    }
    int count(const char* name) const {
        int n = 0;
        const int total = rig.fn<fake_call_count_fn>("fake_call_count")();
        for (int i = calls0; i < total; ++i) {
            FakeCall c{};
            rig.fn<fake_get_call_fn>("fake_get_call")(i, &c);
            n += std::string(c.name) == name;
        }
        return n;
    }
    FakeCall last(const char* name) const {
        FakeCall out{};
        const int total = rig.fn<fake_call_count_fn>("fake_call_count")();
        for (int i = 0; i < total; ++i) {
            FakeCall c{};
            rig.fn<fake_get_call_fn>("fake_get_call")(i, &c);
            if (std::string(c.name) == name) out = c;
        }
        return out;
    }
    void at(uint32_t pc) {
        rig.at(pc);
        rig.put16(0xF700, 0); // no return address into any line
        calls0 = rig.fn<fake_call_count_fn>("fake_call_count")();
    }
    int calls0 = 0;
};

using StepFn = ErrCode (*)(uint8_t, uint16_t);

TEST_F(ExcStep, StepsEndWhereTheirKindSays) {
    struct Case {
        const char* what;
        StepFn step;
        uint8_t unit;
        uint32_t from, to;
        int steps, runs;
    };
    const Case cases[] = {
        {"line over a call ends on the next line", ExcNextStep, 1, 0x1002, 0x1005, 1, 1},
        {"line into a call ends on its first line", ExcSingleStep, 1, 0x1002, 0x1040, 1, 0},
        {"line without a call", ExcNextStep, 1, 0x1000, 0x1002, 1, 0},
        {"instruction over a non-call: one step", ExcNextStep, 2, 0x1000, 0x1001, 1, 0},
        {"instruction over a call runs to its return", ExcNextStep, 2, 0x1002, 0x1005, 1, 1},
        {"instruction into a call", ExcSingleStep, 2, 0x1002, 0x1040, 1, 0},
        {"call of helper code runs to its end label", ExcNextStep, 2, 0x100A, 0x1084, 1, 1},
        {"helper code without an end label ends there", ExcNextStep, 2, 0x100D, 0x10A0, 1, 0},
        {"a numbered block: to its end, one step past it", ExcNextStep, 2, 0x1017, 0x101A, 2, 1},
        {"line into helper code steps through it", ExcSingleStep, 1, 0x100A, 0x100D, 2, 0},
        {"no line information: instruction steps", ExcSingleStep, 1, 0x3000, 0x3001, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at(c.from);
        EXPECT_EQ(c.step(c.unit, 1), 0);
        EXPECT_EQ(rig.pc(), c.to);
        EXPECT_EQ(count("ex_step"), c.steps);
        EXPECT_EQ(count("ex_run"), c.runs);
        EXPECT_EQ(rig.seen, std::vector<uint32_t>{0}) << "only the final stop is shown";
        EXPECT_EQ(excRestepCount(), 0u);
    }
    at(0x1002);
    ASSERT_EQ(ExcNextStep(1, 1), 0);
    const FakeCall run = last("ex_run");
    EXPECT_EQ(run.args[0], 8u);
    EXPECT_EQ(run.args[2], 0x1005u) << "go until the return address";
    const FakeCall step = last("ex_step");
    EXPECT_EQ(step.args[0], 2u);
    EXPECT_EQ(step.args[1], 3u) << "the line's size";
    EXPECT_EQ(step.args[3], 0x1002u);
    EXPECT_EQ(step.args[4], 0x1004u);
}

TEST_F(ExcStep, CountedLinesAndTheirEnds) {
    at(0x1000);
    EXPECT_EQ(ExcNextStep(1, 3), 0);
    EXPECT_EQ(rig.pc(), 0x1006u) << "lines 11, 12 (over the call) and 13";
    EXPECT_EQ(rig.seen, (std::vector<uint32_t>{0, 0, 0}));

    // A line that never ends: 500 internal steps, then the wait is cancelled.
    at(0x1006);
    EXPECT_EQ(ExcNextStep(1, 1), 0x7801);
    EXPECT_EQ(count("ex_step"), 500);
    EXPECT_EQ(cmnInterruptFlag(), 0u) << "the flag raised by the limit is cleared";
    EXPECT_EQ(excRestepCount(), 0u);

    // An event break inside the call ends the step.
    at(0x1002);
    rig.fn<fake_exec_event_fn>("fake_exec_event")(0x1041);
    EXPECT_EQ(ExcNextStep(1, 2), 0x7802);
    EXPECT_EQ(rig.pc(), 0x1041u);
    EXPECT_EQ(rig.seen, std::vector<uint32_t>{0x0800});
    rig.fn<fake_exec_event_fn>("fake_exec_event")(0xFFFFFFFFu);

    // A manual break while the call runs counts the line; the next follows.
    at(0x1010);
    rig.afterSync = [this](uint32_t w) {
        if (w != 1) return;
        rig.regs()[512] = 0x1013; // where the break finds the target
        rig.fn<fake_break_fn>("fake_break")(0x09);
    };
    EXPECT_EQ(ExcNextStep(1, 2), 0);
    rig.afterSync = nullptr;
    EXPECT_EQ(rig.seen, (std::vector<uint32_t>{0x0900, 0}));
    EXPECT_EQ(rig.pc(), 0x1014u);
}

TEST_F(ExcStep, RefusalsAndEndsWithoutAStop) {
    at(0x1000);
    EXPECT_EQ(ExcSingleStep(3, 1), 0x7000);
    EXPECT_EQ(ExcNextStep(0, 1), 0x7000);

    // The stop never comes: the user's interrupt ends the wait.
    rig.fn<fake_exec_hold_fn>("fake_exec_hold")(1);
    PostMessageA(rig.frame, kStepRigInterrupt, 0, 0);
    EXPECT_EQ(ExcSingleStep(2, 1), 0x7801);
    EXPECT_EQ(cmnInterruptFlag(), 0u);

    // The go-until after the single step fails: the step ends, stopped.
    at(0x1002);
    rig.fn<fake_exec_fail_fn>("fake_exec_fail")(2, 0x0300);
    EXPECT_EQ(ExcNextStep(2, 1), 0x7802);
    EXPECT_EQ(count("ex_run"), 1);

    // A refused driver step is answered as it is.
    at(0x1000);
    rig.fn<fake_exec_fail_fn>("fake_exec_fail")(1, 0x03A0);
    EXPECT_EQ(ExcNextStep(1, 1), 0x03A0);

    // An interrupt raised before a line step aborts it.
    at(0x1000);
    CmnSetInterrupt();
    EXPECT_EQ(ExcNextStep(1, 1), 0x7F00);
    EXPECT_EQ(cmnInterruptFlag(), 0u);

    // A running target refuses steps.
    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    rig.pump();
    EXPECT_EQ(ExcSingleStep(1, 1), 0x7001);
    ExcSysStop();
}

TEST_F(ExcStep, SyncAnswersByRunMode) {
    struct Case {
        int mode;
        uint32_t w;
        ErrCode expect;
    };
    const Case cases[] = {
        {4, 1, 0xD000}, // running during a line step: consumed
        {5, 1, 0xD000},
        {3, 1, 0xD000},
        {1, 1, 0},      // during a go: shown
        {2, 1, 0},
        {4, 2, 0},      // stepping (bit 1) is shown
        {1, 0x04, 0xD000}, // tracer bits only
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " w " << c.w);
        at(0x1000);
        excSetRunMode(c.mode);
        ExStatus st{1, 2, 3, 4};
        EXPECT_EQ(DbgSyncCpuStat(c.w, 0, &st), c.expect);
        EXPECT_EQ(st.pc_value, 0x1000u) << "the cached status is copied";
    }
    excSetRunMode(0);
    // A break that ends every step at once.
    at(0x1000);
    excSetRunMode(4);
    EXPECT_EQ(DbgSyncCpuStat(0x0200, 0, nullptr), 0);
    EXPECT_EQ(excStepOutcome(), 5);
    excSetRunMode(0);
}

} // namespace
