// Status polling and notifications: the word forms and the cause table,
// then the thread timer against hwsim with the test pumping messages.
#include "ocd_sim.h"
#include "ocd_test_ops.h"

#include <drvframe.h>
#include <exdrv.h>

#include <vector>

namespace {

TEST(NotifyWords, CauseTable) {
    // Priority matters when several factor bits are set: with a forced stop and a software break
    // together, the forced stop's 0x09 wins. The run kind matters too: 0x00000008 gives 0x0C for a
    // come-here run of kind 8 but 0x10 for an ordinary run.
    struct Case {
        const char* what;
        uint32_t factor;
        uint8_t kind;
        uint8_t cause;
    } cases[] = {
        {"nothing", 0, 0, 0},
        {"forced stop with a software break", 0x00800000 | 0x00200000, 0, 0x09},
        {"software break", 0x00200000, 0, 0x07},
        {"come-here run, 0x00000008", 0x00000008, 8, 0x0C},
        {"come-here run, 0x01000000", 0x01000000, 9, 0x0C},
        {"0x00000008 of an ordinary run", 0x00000008, 1, 0x10},
        {"come-here run, software break", 0x00200000, 8, 0},
        {"a step ended", 0x00100000 | 0x02000000, 0, 0},
        {"first row wins over the last", 0x80000000 | 0x00400000, 0, 0x13},
        {"last row", 0x80000000, 0, 0x11},
        {"hit event", 0x01000008, 0, 0x10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notify_cause(c.factor, c.kind), c.cause) << c.what;
    // Running or stepping carries no cause; tracer, timer, coverage bits.
    EXPECT_EQ(notify_break_word(0x1, 0x00800000, 0), 0x1u);
    // The cause goes into the high byte: 0x00800000 alone gives 0x09, hence 0x0900.
    EXPECT_EQ(notify_break_word(0x0, 0x00800000, 0), 0x0900u);
    EXPECT_EQ(notify_break_word(0x40308, 0, 0), 0x64u);
    EXPECT_EQ(notify_status_word(0x10, 0x04000004), 0x421u);
    EXPECT_EQ(notify_status_word(0x73, 0), 0x076u);
}

struct Posted {
    UINT msg;
    uint32_t word;
};
// A window procedure has no fixture pointer, so it records here. The list outlives a test and is
// cleared in SetUp().
std::vector<Posted> g_posted;

LRESULT CALLBACK keep(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // 0x600 with a check word is a call-trace record's, not a status word.
    if (msg == EX_WM_CPUSTAT || msg == EX_WM_BRKSTAT || (msg == 0x600 && lp == 0)) {
        g_posted.push_back({msg, uint32_t(wp)});
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

class Notify : public MarkedSim {
  protected:
    // The window is handed over last, after the list is cleared, so that nothing the preparation
    // causes is recorded as a notification.
    void SetUp() override {
        MarkedSim::SetUp();
        ops.install();
        // An unnamed command mutex of the test's own, closed at its end.
        mutex = CreateMutexA(nullptr, FALSE, nullptr);
        cmdlock_set_mutex(mutex);
        WNDCLASSA wc{};
        wc.lpfnWndProc = keep;
        wc.lpszClassName = "ocdnotifytest";
        // The result is not looked at: when the class exists from an earlier test in the process
        // the call fails, and the window below is made from the existing class.
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "ocdnotifytest", "", 0, 0, 0, 0, 0, HWND(), nullptr, nullptr,
                              nullptr);
        ASSERT_TRUE(wnd);
        board("status 00 01 02 02 00");
        stat_adapter(); // the monitor already held the chip
        g_posted.clear();
        notify_set_window(wnd);
    }
    // Notifications stop before their window goes, and the lock lets go of the mutex before its
    // handle is closed.
    void TearDown() override {
        notify_reset_all();
        DestroyWindow(wnd);
        cmdlock_set_mutex(nullptr);
        CloseHandle(mutex);
        MarkedSim::TearDown();
    }
    // Dispatches what is queued, without waiting.
    void drain() {
        // PeekMessageA also returns a timer tick that is already due, so a drain can run a poll
        // too.
        MSG m;
        while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    // Dispatches messages (timer ticks among them) until PRED holds; at
    // most LIMIT messages.
    template <typename Pred> bool pumpUntil(Pred pred, int limit = 400) {
        // GetMessageA blocks while the queue is empty, so this relies on the running timer to keep
        // messages coming. The limit counts messages, not time.
        MSG m;
        for (int i = 0; i < limit && !pred(); ++i) {
            if (GetMessageA(&m, HWND(), 0, 0) <= 0) return false;
            DispatchMessageA(&m);
        }
        return pred();
    }
    // The timer's next tick, dispatched.
    bool nextTick() {
        MSG m;
        for (int i = 0; i < 400; ++i) {
            if (GetMessageA(&m, HWND(), 0, 0) <= 0) return false;
            // The tick runs inside this dispatch. What it posts is still queued on return, so
            // tests call drain() before they look at the list.
            DispatchMessageA(&m);
            if (m.message == WM_TIMER) return true;
        }
        return false;
    }
    bool seen(UINT msg, uint32_t word) const {
        for (const Posted& p : g_posted)
            if (p.msg == msg && p.word == word) return true;
        return false;
    }
    OcdTestOps ops;
    HWND wnd{};
    HANDLE mutex = nullptr;
};

TEST_F(Notify, StartPostsBothWordsAtOnce) {
    ASSERT_EQ(notify_start(), 0);
    EXPECT_EQ(notify_period(), 100u);
    drain();
    ASSERT_EQ(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[0].msg, UINT(EX_WM_CPUSTAT));
    EXPECT_EQ(g_posted[0].word, 0u);
    EXPECT_EQ(g_posted[1].msg, UINT(EX_WM_BRKSTAT));
    EXPECT_EQ(g_posted[1].word, 0u) << "stopped with no cause";
    EXPECT_EQ(notify_start(), 0) << "a running timer stays";
    notify_stop();
    EXPECT_FALSE(notify_timer_running());

    // Over the radio unit the period is 500 ms; without a window no timer.
    ocd_set_radio_flag(0);
    ASSERT_EQ(notify_start(), 0);
    EXPECT_EQ(notify_period(), 500u);
    notify_stop();
    notify_set_window(HWND());
    ASSERT_EQ(notify_start(), 0);
    EXPECT_FALSE(notify_timer_running());
}

TEST_F(Notify, OutsideResetWhileIdle) {
    ASSERT_EQ(notify_start(), 0);
    drain();
    g_posted.clear();
    board("log clear");
    board("reset 2");
    // The three waits follow the order of events: unreachable (0x401), RESET shown (0x20), then
    // clear (0). The first two also make sure that back() has an element to read.
    ASSERT_TRUE(pumpUntil([&] { return seen(EX_WM_CPUSTAT, 0x401); }))
        << "the monitor cannot be reached while reset holds";
    ASSERT_TRUE(pumpUntil([&] { return seen(EX_WM_CPUSTAT, 0x20); }));
    ASSERT_TRUE(pumpUntil([&] { return g_posted.back().word == 0; }));
    // RESET on, then off, from the re-attach.
    const size_t n = g_posted.size();
    EXPECT_EQ(g_posted[n - 2].word, 0x20u);
    EXPECT_EQ(g_posted[n - 1].msg, UINT(EX_WM_CPUSTAT));
    EXPECT_EQ(reattaches(), 1u);
    EXPECT_EQ(stat_brkfact(1), 0u) << "a fresh stop with factor 0";
}

TEST_F(Notify, BreakWordHeldBackWhileResetShows) {
    ASSERT_EQ(notify_start(), 0);
    drain();
    g_posted.clear();
    stat_setfact(0x00800000);
    board("status 00 01 01 02 00");
    ASSERT_TRUE(pumpUntil([&] { return seen(EX_WM_CPUSTAT, 0x20); }));
    // One more full tick gives a wrong break word the chance to show up; 0x0900 is cause 0x09 for
    // the factor set above.
    ASSERT_TRUE(nextTick());
    drain();
    EXPECT_FALSE(seen(EX_WM_BRKSTAT, 0x0900)) << "not running and RESET shown";
    board("status 00 01 02 02 00");
    ASSERT_TRUE(pumpUntil([&] { return seen(EX_WM_BRKSTAT, 0x0900); }));
}

TEST_F(Notify, TickDuringALockedCallIsPolledAtTheEnd) {
    ASSERT_EQ(notify_start(), 0);
    drain();
    g_posted.clear();
    ASSERT_EQ(cmdlock_enter(0x10), 0);
    board("pulse 1");
    ASSERT_TRUE(nextTick());
    drain();
    EXPECT_TRUE(g_posted.empty()) << "the tick was kept back";
    // No further tick is awaited here: the word must already be queued by the leave itself.
    cmdlock_leave(0x10, 0);
    drain();
    EXPECT_TRUE(seen(EX_WM_CPUSTAT, 0x20)) << "polled when the lock was left: b3 shows RESET";
}

TEST_F(Notify, RunControlPostsAndTraceCopies) {
    ASSERT_EQ(notify_start(), 0);
    drain();
    g_posted.clear();
    // The trace window is the same window, so each word arrives twice: four calls, eight entries.
    notify_set_trace_window(wnd);
    notify_set_trace(0x8000, 0);
    notify_running();
    notify_stepping(1);
    notify_stepping(0);
    notify_reset(1);
    drain();
    const std::vector<std::pair<UINT, uint32_t>> want = {
        {EX_WM_BRKSTAT, 1}, {EX_WM_BRKSTAT, 1}, {EX_WM_BRKSTAT, 2},    {EX_WM_BRKSTAT, 2},
        {EX_WM_BRKSTAT, 0}, {EX_WM_BRKSTAT, 0}, {EX_WM_CPUSTAT, 0x20}, {EX_WM_CPUSTAT, 0x20}};
    ASSERT_EQ(g_posted.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g_posted[i].msg, want[i].first) << i;
        EXPECT_EQ(g_posted[i].word, want[i].second) << i;
    }
    // The tick's own trace post, and a status word posted again after
    // the invalidation.
    g_posted.clear();
    notify_set_trace(0x4000, 0);
    // Forgetting the last words makes the next poll post a word even if it has not changed.
    notify_invalidate();
    ASSERT_TRUE(nextTick());
    drain();
    EXPECT_TRUE(seen(EX_WM_CPUSTAT, 0));
    EXPECT_TRUE(seen(0x600, 0));
    // Trace flags bit 2 suspends the ticks' polls.
    g_posted.clear();
    notify_set_trace(0, 0x4);
    board("pulse 1");
    // The tick itself still arrives; its poll is left out, so the pulse goes unseen.
    ASSERT_TRUE(nextTick());
    drain();
    EXPECT_TRUE(g_posted.empty());
}

} // namespace
