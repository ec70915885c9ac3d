// Host notification of ocddrvr: its break-cause order and the polls of the
// shared notification services over this driver's status model and link.
#include "ocdr_fixture.h"

#include <exdrv.h>
#include <notify.h>

#include <vector>

namespace {

// Checks how a break cause is picked from a factor word, and how status changes reach the host
// window as posted messages. The Notify fixture points the status model's readers at plain
// globals, so a test sets the chip's state by assignment. A poll turns that state into words and
// posts those that changed; the window procedure stores them, and posts() pumps the queue and
// hands them over. Tests that start connected drop the first posts before making the change they
// look at.
TEST(OcdrNotifyCause, OrderOfTheSecondCore) {
    struct Case {
        const char* what;
        uint32_t factor;
        uint8_t kind;
        uint8_t cause;
    } cases[] = {
        {"nothing", 0, 0, 0},
        {"bits 3 and 22: the first row wins", 0x00400008, 0, 0x13},
        {"bit 27 is no cause here", 0x08000000, 0, 0},
        {"bit 27 passed over for a later row", 0x08000000 | 0x00080000, 0, 0x0B},
        {"bit 3 of an ordinary run", 0x00000008, 1, 0x10},
        {"bit 3 after a come-here run", 0x00000008, 9, 0x0C},
        {"bit 24 after a come-here run", 0x01000000, 8, 0x0C},
        {"software break after a come-here run", 0x00200000, 8, 0x0C},
        {"software break", 0x00200000, 0, 0x07},
        {"a step ended", 0x00100000 | 0x02000000, 0, 0},
        {"last row", 0x80000000, 0, 0x11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ocdr_notify_cause(c.factor, c.kind), c.cause) << c.what;
}

struct Posted {
    UINT msg;
    uint32_t word;
};
std::vector<Posted> g_posted;
// The model's readers are lambdas without captures and the window procedure gets no fixture
// pointer, so both work through globals.
uint32_t g_cpu, g_exe, g_fact;

LRESULT CALLBACK keepPosts(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == EX_WM_CPUSTAT || msg == EX_WM_BRKSTAT) {
        g_posted.push_back({msg, uint32_t(wp)});
        return 0;
    }
    // Other messages need the default handling; answering 0 to WM_NCCREATE, for one, would make
    // CreateWindowExA fail.
    return DefWindowProcA(h, msg, wp, lp);
}

class Notify : public ocdrtest::Driver {
  protected:
    void SetUp() override {
        start({"tapstick2:instance=T1,core=r"});
        ASSERT_EQ(ocdr::exstate_check(), 0);
        WNDCLASSA wc{};
        wc.lpfnWndProc = keepPosts;
        wc.lpszClassName = "ocdrnotifytest";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "ocdrnotifytest", "", 0, 0, 0, 0, 0, HWND(), nullptr, nullptr,
                              nullptr);
        ASSERT_TRUE(wnd);
        g_posted.clear();
        g_cpu = g_exe = g_fact = 0;
        OcdrStatusModel& m = ocdr_status_model();
        m.cpustat = [](int) { return g_cpu; };
        m.exestat = [](int) { return g_exe; };
        m.brkfact = [](int) { return g_fact; };
        notify_set_window(wnd);
        // Command code 12, used below, is refused by the gate until the session is open.
        ocdr_facts().sessionOpen = true;
    }
    void TearDown() override {
        // The notification state goes first, while the window still exists, so that nothing is
        // posted to a destroyed one.
        notify_reset_all();
        DestroyWindow(wnd);
        Driver::TearDown();
    }
    // The posts queued since the last look.
    std::vector<Posted> posts() {
        MSG m;
        // Posted messages reach keepPosts only when dispatched, so g_posted stays empty until this
        // loop has run.
        while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        std::vector<Posted> out;
        // The swap also empties g_posted, so the next call starts from nothing.
        out.swap(g_posted);
        return out;
    }
    HWND wnd{};
};

TEST_F(Notify, FirstPollAfterTheConnectionPostsBothWords) {
    ASSERT_EQ(notify_start(), 0);
    EXPECT_TRUE(posts().empty()) << "not connected yet";
    ocdr_status_model().connected = true;
    ASSERT_EQ(notify_poll(true), 0);
    const auto p = posts();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].msg, UINT(EX_WM_CPUSTAT));
    EXPECT_EQ(p[1].msg, UINT(EX_WM_BRKSTAT));
    // A break word of 0 is still posted the first time, because the host has had no word yet;
    // after that, an unchanged word is left out.
    EXPECT_EQ(p[1].word, 0u);
    ASSERT_EQ(notify_poll(true), 0);
    EXPECT_TRUE(posts().empty()) << "nothing changed";
}

TEST_F(Notify, PollsEvery100MsOnADirectLinkAnd500ThroughTheRadio) {
    const uint32_t direct = ocd_radio_flag();
    for (uint32_t flag : {1u, 0u}) {
        // The flag is set before notify_start and the period read after it. Any polling is stopped
        // before the next round, and the global flag is put back at the end.
        ocd_set_radio_flag(flag);
        ASSERT_EQ(notify_start(), 0);
        EXPECT_EQ(notify_period(), flag ? 100u : 500u) << "radio flag " << flag;
        notify_stop();
    }
    ocd_set_radio_flag(direct);
}

TEST_F(Notify, StopDuringALongCommandIsCaughtUp) {
    ocdr_status_model().connected = true;
    g_exe = 1; // running
    ASSERT_EQ(notify_start(), 0);
    // Drops the posts of the start, so that the stop is all that can show up later.
    posts();
    ASSERT_EQ(cmdlock_enter(12), 0);
    g_exe = 0;
    g_fact = 0x00400008;
    notify_tick(); // a tick while the command holds the polls
    EXPECT_TRUE(posts().empty());
    // Leaving the command makes up for the tick that was held back, without another tick or poll
    // from the test.
    cmdlock_leave(12, 0);
    const auto p = posts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].msg, UINT(EX_WM_BRKSTAT));
    // The cause fills the high byte: factor 0x00400008 gives cause 0x13, and with a low byte of 0
    // the word is 0x1300.
    EXPECT_EQ(p[0].word, 0x1300u);
}

TEST_F(Notify, BreakWordsThatAreNotPosted) {
    ocdr_status_model().connected = true;
    ASSERT_EQ(notify_start(), 0);
    posts();
    g_exe = 0x8; // stopped, cause 0, bit 2 of the low byte changes
    ASSERT_EQ(notify_poll(true), 0);
    EXPECT_EQ(posts().size(), 1u);
    g_fact = 0x00100000; // a cause-0 bit: the same low byte, no cause
    // The factor changed but the word built from it did not, and it is the word that decides
    // whether to post.
    ASSERT_EQ(notify_poll(true), 0);
    EXPECT_TRUE(posts().empty());

    g_exe = 0;
    // The running state changes together with the reset, yet the break word is held back until the
    // reset is masked.
    g_cpu = 0x10; // reset
    g_fact = 0;
    ASSERT_EQ(notify_poll(true), 0);
    auto p = posts();
    ASSERT_EQ(p.size(), 1u) << "the status word alone while the reset shows";
    EXPECT_EQ(p[0].msg, UINT(EX_WM_CPUSTAT));
    // Nothing but the pin flags changes here, and that is enough to bring both words on the next
    // poll.
    ocdr_status_model().pinFlags = 0x4000;
    ASSERT_EQ(notify_poll(true), 0);
    p = posts();
    ASSERT_EQ(p.size(), 2u) << "a masked reset lets the break word through";

    ASSERT_TRUE(sim->ok("fault T1 refusewrite 1"));
    ASSERT_EQ(mon_runstub(), 0);
    // This change would call for a post on a working link; with the link lost the poll returns the
    // error and posts nothing.
    g_exe = 1;
    EXPECT_EQ(notify_poll(true), kDrvLinkLost);
    EXPECT_TRUE(posts().empty());
}

} // namespace
