// The run timer and ex_timeread2 against hwsim's run counter.
#include "rtimer.h"
#include "runsim.h"
#include "session.h"

#include <exdrv.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

class RunTimerSim : public RunSim {
  protected:
    void SetUp() override {
        RunSim::SetUp();
        board("poke 1234 9b3412"); // a branch to itself
        // The gate is opened before the timer starts. With it closed, a reading gives a cleared
        // record instead of a time.
        sess_set_security_state(1);
        rtimer_start();
    }
    void TearDown() override {
        sess_set_security_state(0);
        RunSim::TearDown();
    }
    int32_t read(uint16_t mode, ExTimeRead* t) {
        // The filling of 0x5A makes a field the call did not write stand out, also where zero is
        // expected.
        std::memset(t, 0x5A, sizeof *t);
        return ocd::ex_timeread2(mode, t);
    }
};

TEST_F(RunTimerSim, ComeHereRunGivesTheCountedTime) {
    // This replaces the endless branch, so the run passes four NOPs and stops. With a single run
    // the total, maximum and minimum are the same 4.
    board("poke 1234 00000000"); // NOPs up to 0x1238
    ASSERT_EQ(ocd::ex_run(8, 0, 0x1238), 0);
    ExTimeRead t;
    EXPECT_EQ(read(0, &t), 0x0300) << "while it runs";
    waitStop();
    EXPECT_EQ(ask("count"), "4");
    ASSERT_EQ(read(0, &t), 0);
    EXPECT_EQ(t.mode, 0);
    EXPECT_EQ(t.clock_unit, 100000u);
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(t.timer_total, 4u);
    EXPECT_EQ(t.timer_max, 4u);
    EXPECT_EQ(t.timer_min, 4u);
}

// The break-in splits the run in two and the board's counter starts again at the resume, so the
// total must be the sum of both parts. Waiting for progress before and after the break-in keeps
// either part from being empty, and the strict comparison below depends on that.
TEST_F(RunTimerSim, BreakInAddsTheRunsUp) {
    const unsigned long before = executed();
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    ASSERT_TRUE(ranPast(before)) << "the first part of the run";
    const uint16_t id = 0x0200; // PC
    uint32_t v = 0;
    ASSERT_EQ(ocd::ex_regread(1, 1, const_cast<uint16_t*>(&id), &v), 0) << "break in, restart";
    ASSERT_TRUE(ranPast(executed())) << "the second part of the run";
    ASSERT_EQ(ocd::ex_stop(), 0);
    const unsigned long ran = executed() - before;
    EXPECT_GT(std::stoul(ask("count"), nullptr, 16), 0u);
    EXPECT_LT(std::stoul(ask("count"), nullptr, 16), ran) << "the counter holds only the last run";
    ExTimeRead t;
    ASSERT_EQ(read(0, &t), 0);
    EXPECT_EQ(t.timer_total, ran);
}

TEST_F(RunTimerSim, RefusalsAndOverflow) {
    ExTimeRead t;
    EXPECT_EQ(read(1, &t), 2) << "mode 1";
    EXPECT_EQ(t.timer_total, 0u) << "record cleared";
    // A count this high is reported as 0xFFFFFA00 with mode 4 instead of 0.
    board("count fffffb00");
    ASSERT_EQ(read(0, &t), 0);
    EXPECT_EQ(t.mode, 4);
    EXPECT_EQ(t.timer_total, 0xFFFFFA00u);
    EXPECT_EQ(t.timer_min, 0xFFFFFA00u);
    rtimer_freeze(); // a step: the time so far is kept apart
    board("count 10");
    ASSERT_EQ(read(0, &t), 0);
    EXPECT_EQ(t.timer_total, 0u) << "the frozen value, not the counter";
    // The call still returns 0 here, so success alone does not mean a time was measured: count and
    // unit are both 0.
    sess_set_security_state(0);
    EXPECT_EQ(read(0, &t), 0) << "security closed";
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(t.clock_unit, 0u);
    EXPECT_EQ(ocd::ex_timemode(0, 0, 0, 0, 0), 2);
    EXPECT_EQ(ocd::ex_trcdatacount(0, 0, 0, 0), 2);
}

TEST_F(RunTimerSim, HardwareVersionSwitch) {
    // Every adapter kind of this driver has bit 0x40: the timer is there
    // whatever the version says.
    board("hwversion 6f");
    rtimer_start();
    EXPECT_TRUE(rtimer_available());
    BoardInfo b{};
    ASSERT_EQ(ocd::ex_boardinfo(&b), 0);
    EXPECT_EQ(b.hwrev, 0x6f);
}

} // namespace
