// Execution state against hwsim's ORBPOD: break factor and cause, reads
// trusted only when they repeat, stop actions, and the notifications of the
// status timer.
#include "pod_test_util.h"

#include <exdrv.h>
#include <windows.h>

#include <utility>

namespace {

constexpr uint32_t kStopped = 0x90040; // power, bits 16 and 19; not running
constexpr uint32_t kRunning = kStopped | 1;

class PodStatus : public PodSim {
  protected:
    void stopped(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
        board("status " + hex(kStopped));
        word(POD_ADDR_BREAK, w0);
        word(POD_ADDR_BREAK + 4, w1);
        word(POD_ADDR_BREAK + 8, w2);
        word(POD_ADDR_BREAK + 12, w3);
    }
    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%x", v);
        return b;
    }
};

HWND makeWindow() {
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PodNotify";
        return RegisterClassA(&wc);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExA(0, "PodNotify", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// The notifications posted to the window since the last call.
std::vector<std::pair<UINT, uint32_t>> posted(HWND w) {
    std::vector<std::pair<UINT, uint32_t>> out;
    MSG m;
    while (PeekMessageA(&m, w, EX_WM_CPUSTAT, EX_WM_BRKSTAT, PM_REMOVE))
        out.emplace_back(m.message, uint32_t(m.wParam));
    return out;
}

TEST_F(PodStatus, BreakBlockGivesFactorAndCause) {
    open();
    struct Case {
        const char* what;
        uint32_t w0, w1, w2, w3;
        uint8_t kind;
        uint32_t factor;
        uint8_t cause;
    };
    const Case cases[] = {
        {"B0 bits 0 and 2", 0x05, 0, 0, 0, 0, 0x402000, 0x13},
        {"B12 after a come-here run", 0, 0, 0, 0x01, 9, 0x8, 0x0C},
        {"B12 after run kind 3", 0, 0, 0, 0x01, 3, 0x8, 0x10},
        {"step end with B1 bit 7", 0x8000, 0, 0x02000000, 0, 0, 0x80100000, 0},
        {"B5", 0, 0x100, 0, 0, 0, 0x1000001, 0x08},
        {"B10 bits 4-5 and B15", 0, 0, 0x300000, 0x1F000000, 0, 0x3000100, 0x08},
    };
    for (const Case& c : cases) {
        stopped(c.w0, c.w1, c.w2, c.w3);
        pod_set_run_kind(c.kind);
        const uint32_t f = pod_break_factor(0);
        EXPECT_EQ(f, c.factor) << c.what;
        EXPECT_EQ(pod_break_cause(f), c.cause) << c.what;
    }
    // Bits that other parts found win over the block; none while running.
    pod_or_break_factor(0x800000);
    EXPECT_EQ(pod_break_factor(1), 0x800000u);
    EXPECT_EQ(pod_break_cause(0x800000 | 0x200000), 0x09);
    board("status " + hex(kRunning));
    EXPECT_EQ(pod_break_factor(0), 0u);
}

TEST_F(PodStatus, ReadsAreTrustedOnlyWhenTheyRepeat) {
    open();
    stopped(0x05, 0, 0, 0);
    board("unstable s 2");
    EXPECT_EQ(pod_exec_status(0), 0u);
    EXPECT_EQ(pod_cached_s(), kStopped);
    board("unstable s 20");
    EXPECT_EQ(pod_cpu_status(0), 0u);
    EXPECT_EQ(pod_cached_s(), 3u);
    EXPECT_EQ(pod_exec_status(1), 1u); // running, no run flags
    board("unstable s 0");
    board("unstable brk 3");
    EXPECT_EQ(pod_break_factor(0), 0x402000u);
    board("unstable brk 20");
    EXPECT_EQ(pod_break_factor(0), 0u);
}

TEST_F(PodStatus, RunFlagsAndCpuStatusFromTheStatusWords) {
    open();
    board("status " + hex(0x8000 | 0x20 | 0x8 | 0x4)); // reset, WAIT, HALT, bit 2; no power
    word(POD_ADDR_W, 0x8);
    EXPECT_EQ(pod_cpu_status(0), 0x0010u | 0x0001 | 0x0020 | 0x1000);
    EXPECT_EQ(pod_exec_status(1), 0x4u | 0x4000 | 0x8000 | 0x4000000);
    // The monitor run flag counts as running.
    board("status " + hex(kStopped));
    word(POD_ADDR_W, 0);
    word(POD_ADDR_RUNFLAG, 1);
    EXPECT_EQ(pod_run_state(0), 1u);
}

// The stop action's timer part clears the run-to-break timer's bits 4 and 6
// (0x8030004) on the board.
TEST_F(PodStatus, AStopActionRunsOnceWhenTheStopIsFirstSeen) {
    open();
    pod_trace_state() = PodTraceState{true, true, 1, 0};
    word(POD_ADDR_TRCSTAT, 1);
    word(0x8030004, 0x51);
    board("status " + hex(kRunning));
    pod_set_run_kind(5);
    pod_set_stop_action(1);
    EXPECT_EQ(pod_run_state(0), 1u); // the trace bit of mode 1 is set: no longer runs
    EXPECT_EQ(pod_trace_state().state, 6);
    EXPECT_EQ(wordAt(0x8030004), 0x51u) << "no stop action while it runs";
    board("status " + hex(kStopped));
    EXPECT_EQ(pod_run_state(0), 0u);
    EXPECT_EQ(wordAt(0x8030004), 0x01u) << "the timers stopped at the break";
    word(0x8030004, 0x51);
    EXPECT_EQ(pod_run_state(0), 0u);
    EXPECT_EQ(wordAt(0x8030004), 0x51u) << "once";
    EXPECT_EQ(pod_stop_action(), 0);
    // Action 2 stays until run control changes it.
    pod_set_stop_action(2);
    EXPECT_EQ(pod_run_state(0), 0u);
    EXPECT_EQ(pod_stop_action(), 2);
}

TEST_F(PodStatus, TimerPostsChangesOnce) {
    open();
    stopped(0, 0, 0, 0);
    const HWND w = makeWindow();
    pod_set_window(w);
    pod_set_session(true);
    ASSERT_EQ(pod_timer_start(), 0);
    using P = std::vector<std::pair<UINT, uint32_t>>;
    EXPECT_EQ(posted(w), (P{{EX_WM_CPUSTAT, 0}, {EX_WM_BRKSTAT, 0}}));
    pod_timer_tick();
    EXPECT_TRUE(posted(w).empty());
    board("status " + hex(kRunning));
    pod_timer_tick();
    EXPECT_EQ(posted(w), (P{{EX_WM_BRKSTAT, 1}}));
    stopped(0x05, 0, 0, 0);
    board("status " + hex(kStopped & ~0x40u)); // and the power went off
    pod_timer_tick();
    EXPECT_EQ(posted(w), (P{{EX_WM_CPUSTAT, 1}, {EX_WM_BRKSTAT, 0x1300}}));
    pod_notify_step(1);
    EXPECT_EQ(posted(w), (P{{EX_WM_BRKSTAT, 2}}));
    DestroyWindow(w);
}

TEST_F(PodStatus, SuspendedTicksLeaveOneCheckToTheOutermostLeave) {
    stopped(0, 0, 0, 0);
    const HWND w = makeWindow();
    pod_set_window(w);
    openSession();
    pod_set_window(w);
    pod_timer_stop();
    ASSERT_EQ(pod_timer_start(), 0);
    posted(w);
    pod_set_trace(0x4, 0, HWND{});
    board("status " + hex(kRunning));
    pod_timer_tick();
    pod_timer_tick();
    EXPECT_TRUE(posted(w).empty());
    EXPECT_EQ(pod::ex_trcrate(0, nullptr), 2);
    using P = std::vector<std::pair<UINT, uint32_t>>;
    EXPECT_EQ(posted(w), (P{{EX_WM_BRKSTAT, 1}}));
    EXPECT_EQ(pod::ex_trcrate(0, nullptr), 2);
    EXPECT_TRUE(posted(w).empty());
    // While the program runs ex_getstatus gives no factor and no PC.
    ExStatus st{1, 1, 1, 1};
    EXPECT_EQ(pod::ex_getstatus(&st), 0);
    EXPECT_EQ(st.exestat & 1, 1u);
    EXPECT_EQ(st.hwbrfact, 0u);
    EXPECT_EQ(st.pc_value, 0xFFFFFFFFu);
    word(0x8000004, 1); // the target's own supply: no wait at the end
    EXPECT_EQ(pod::ex_exit(EX_END_PROC), 0);
    DestroyWindow(w);
}

} // namespace
