// The lock's re-entrant form and the poll helper of long operations.
#include "frame_test_util.h"

#include <drvframe.h>

#include <atomic>

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t fakeTicks() {
    return g_now;
}
int g_flushes = 0;
void countFlush() {
    ++g_flushes;
}

FrameOps testOps(bool reentrant) {
    return FrameOps{
        .name = "testdrv",
        .mutex_name = "testdrv hCmdExecutMutexFlag",
        .env_prefix = "IEZJQ0_",
        .before_session = {4},
        .reentrant = reentrant,
        .notify_flush = countFlush,
    };
}

class Lock : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_init(&ops);
        frame_set_clocks(fakeTicks, nullptr);
    }
    void TearDown() override { frame_set_clocks(nullptr, nullptr); }
    PrivateDirs dirs;
    FrameOps ops = testOps(false);
};

struct PollCase {
    const char* what;
    uint32_t limit, start, now;
    int stop;
    uint32_t startAfter;
};

TEST_F(Lock, WaitPollLimits) {
    const PollCase cases[] = {
        {"limit 0 never stops", 0, 0, 0xF0000000u, 0, 0},
        {"all ones restarts the clock", 0xFFFFFFFFu, 5, 1000, 0, 1000},
        {"milliseconds, not yet", 0x80000000u | 100, 1000, 1100, 0, 1000},
        {"milliseconds, passed", 0x80000000u | 100, 1000, 1101, 1, 1000},
        {"seconds, not yet", 3, 1000, 4000, 0, 1000},
        {"seconds, passed", 3, 1000, 4001, 1, 1000},
        {"ticks wrapped, not yet", 0x80000000u | 100, 0xFFFFFFF0u, 0x54, 0, 0xFFFFFFF0u},
        {"ticks wrapped, passed", 0x80000000u | 100, 0xFFFFFFF0u, 0x55, 1, 0xFFFFFFF0u},
        {"seconds beyond 32 bits of milliseconds", 5000000, 0, 0xFFFFFFFFu, 0, 0},
    };
    for (const PollCase& c : cases) {
        g_now = c.now;
        uint32_t start = c.start;
        EXPECT_EQ(cmd_waitpoll(c.limit, &start), c.stop) << c.what;
        EXPECT_EQ(start, c.startAfter) << c.what;
    }
}

TEST_F(Lock, PendingCancelStopsOnePollOnly) {
    uint32_t start = 0;
    cmdlock_cancel(); // nothing runs: forgotten
    ASSERT_EQ(cmdlock_enter(4), 0);
    EXPECT_EQ(cmd_waitpoll(0, &start), 0);
    cmdlock_cancel();
    EXPECT_EQ(frame_lock_state().cancel, 1u);
    EXPECT_EQ(cmd_waitpoll(0, &start), 1);
    EXPECT_EQ(cmd_waitpoll(0, &start), 0);
    cmdlock_cancel();
    EXPECT_EQ(cmdlock_leave(4, 0), 0);
    EXPECT_EQ(frame_lock_state().cancel, 0u) << "a free lock clears the cancel count";
}

TEST_F(Lock, ReentrantLockAdmitsNestedCallsAndFlushesOnce) {
    ops = testOps(true);
    frame_init(&ops);
    g_flushes = 0;
    ASSERT_EQ(cmdlock_enter(4), 0);
    ASSERT_EQ(cmdlock_enter(4), 0) << "a nested call must not wait";
    EXPECT_EQ(frame_lock_state().nest, 2);
    EXPECT_EQ(frame_lock_state().busy, 1);
    EXPECT_EQ(cmdlock_leave(4, 7), 7);
    EXPECT_EQ(g_flushes, 0);
    EXPECT_EQ(cmdlock_leave(4, 0), 0);
    EXPECT_EQ(g_flushes, 1) << "only the outermost leave flushes";
    EXPECT_EQ(frame_lock_state().busy, 0);
    EXPECT_EQ(cmdlock_leave(FRAME_CODE_TIMER, 0), 0) << "an unbalanced leave";
    EXPECT_EQ(g_flushes, 1) << "the timer's leave never flushes";
    EXPECT_LT(frame_lock_state().nest, 0);
    ASSERT_EQ(cmdlock_enter(4), 0) << "negative counts are healed";
    EXPECT_EQ(frame_lock_state().nest, 1);
    EXPECT_EQ(frame_lock_state().busy, 1);
    cmdlock_leave(4, 0);
}

} // namespace
