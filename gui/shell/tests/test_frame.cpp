// Driver notifications, the after-stop sequence and the broadcasts.
#include "fake_link.h"
#include "connect.h"
#include "frame.h"

#include <mvxcore.h>

#include <string>

namespace {

// An MDI window or a dialog that records the private messages it gets.
class RecWnd : public CMdiWndBase {
  public:
    // The kind goes to the base and later into the recorded name, so windows of different kinds
    // can be told apart.
    RecWnd(int kind, const char* cls) : CMdiWndBase(kind) {
        CreateEx(0, cls, "", WS_CHILD, 0, 0, 10, 10, appMainWnd(), HMENU{});
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Only messages from WM_FR_WNDCLOSED up to 2299 are recorded. The base class still handles
        // each message afterwards, so recording does not change behaviour.
        if (msg >= WM_FR_WNDCLOSED && msg < 2300)
            stubRecord(("wnd" + std::to_string(m_kind)).c_str(), msg, wp, uint64_t(lp));
        return CMdiWndBase::WindowProc(msg, wp, lp);
    }
};
class RecDlg : public CModelessDlgBase {
  public:
    RecDlg() { Create(1140u, CWnd::FromHandle(appMainWnd())); }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg >= WM_FR_WNDCLOSED && msg < 2300) stubRecord("dlg", msg, wp, uint64_t(lp));
        return CModelessDlgBase::WindowProc(msg, wp, lp);
    }
};

class Frame : public Started {
  protected:
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        frmCore()->SetActiveChild(nullptr, FALSE);
        fake.fn<fake_registers_fn>("fake_registers")(); // the fake is loaded
        runSetRepeatCommand(0);
        // Cleared last, so calls made while the session starts do not count in a test.
        stubCalls().clear();
    }
    void brkstat(uint32_t word) {
        SendMessageA(appMainWnd(), EX_WM_BRKSTAT, word, 0);
    }
    // The calls of one message, as "name:msg".
    std::vector<std::string> deliveries(UINT msg) {
        // Keeps the order of the calls, which lets a test check the order of a broadcast. Other
        // recorded stubs are left out even when their first argument equals msg.
        std::vector<std::string> out;
        for (const StubCall& c : stubCalls())
            if (c.a == msg && (c.name.rfind("wnd", 0) == 0 || c.name == "dlg" ||
                               c.name == "addonNotify"))
                out.push_back(c.name);
        return out;
    }
};

TEST_F(Frame, BreakBeepsRunsTheHookAndBroadcastsInOrder) {
    RecWnd console(MDI_KIND_TCLCONSOLE, "TclConsoleWindow");
    RecWnd source(1, "SourceWindow");
    RecWnd memory(2, "MemoryWindow");
    RecDlg dlg;
    // The console is added first on purpose, yet it is expected after the other two windows, so
    // the order of delivery is not the order of adding.
    for (CMdiWndBase* w : {static_cast<CMdiWndBase*>(&console), static_cast<CMdiWndBase*>(&source),
                           static_cast<CMdiWndBase*>(&memory)})
        frmCore()->AddMdiWindow(w);
    frmCore()->AddDialog(&dlg);
    // The PC the stop reports.
    uint16_t id = 0;
    ASSERT_EQ(RegGetRegID(-1, "PC", &id), 0);
    // Has to be set before the break, since the stop reads the PC from the fake's registers.
    fake.fn<fake_registers_fn>("fake_registers")()[id] = 0x1234;

    const int beeps = frmBeepCount();
    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    // Lets messages queued by the go be handled first, so that they do not mix with those of the
    // break.
    mvxtest::pumpPending();
    fake.fn<fake_break_fn>("fake_break")(8);
    // The stop arrives through the message loop, so the test pumps until the broadcast shows up.
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return !deliveries(WM_FR_AFTERSTOP).empty(); }));
    EXPECT_EQ(frmBeepCount(), beeps + 1);
    EXPECT_EQ(deliveries(WM_FR_AFTERSTOP),
              (std::vector<std::string>{"wnd1", "wnd2", "wnd14", "dlg", "addonNotify"}));
    EXPECT_TRUE(recorded("AfterCpuStop"));
    const auto after = stubCallsOf("wnd1");
    ASSERT_FALSE(after.empty());
    // The broadcast carries the state word as its first message parameter and the stop PC as its
    // second.
    EXPECT_EQ(after.back().b, 0x0800u);
    EXPECT_EQ(after.back().c, 0x1234u);
    EXPECT_EQ(frmCore()->GetStopPcRaw(), 0x1234u);
    EXPECT_EQ(runGetStateBits(), 0x0800u);
    EXPECT_EQ(frmCore()->m_btnStop, 0);
    EXPECT_EQ(frmCore()->m_btnGo, 1);
    // The windows are locals and have to leave the frame's lists before they are destroyed.
    for (CMdiWndBase* w : {static_cast<CMdiWndBase*>(&console), static_cast<CMdiWndBase*>(&source),
                           static_cast<CMdiWndBase*>(&memory)})
        frmCore()->RemoveMdiWindow(w);
    frmCore()->RemoveDialog(&dlg);
}

TEST_F(Frame, ConsumedNotificationChangesNothing) {
    // With this answer from the sync call the notification counts as consumed, and the state word
    // keeps its old 0x0001 although 0x0800 was sent.
    stubSetSyncAnswer(0xD000);
    runSetStateBits(0x0001);
    brkstat(0x0800);
    EXPECT_EQ(runGetStateBits(), 0x0001u);
    for (const char* n : {"sbShowRunState", "AfterCpuStop", "addonNotify"})
        EXPECT_FALSE(recorded(n)) << n;
}

TEST_F(Frame, GoAndGoEndsAfterANonMapBreakOnly) {
    const HWND h = appMainWnd();
    runSetRepeatCommand(12558);
    brkstat(0x0200);
    // KillTimer succeeds only for a timer that exists, so it both tests for the pending repeat and
    // removes it. For command 12558 the word 0x0200 starts no timer but 0x0800 does, while 12559
    // restarts after 0x0200 as well.
    EXPECT_FALSE(KillTimer(h, 12550));
    brkstat(0x0800);
    EXPECT_TRUE(KillTimer(h, 12550));
    runSetRepeatCommand(12559);
    brkstat(0x0200);
    EXPECT_TRUE(KillTimer(h, 12552));
    // The repeat buttons: Stop and the repeated command only.
    EXPECT_EQ(frmCore()->m_btnStop, 1);
    EXPECT_EQ(frmCore()->m_btnStepIn, 1);
    EXPECT_EQ(frmCore()->m_btnGo, 0);
    runSetRepeatCommand(0);
}

TEST_F(Frame, StepOverTheStartUpRoutineShowsStepAndItsStopWithoutCause) {
    // With the flag set, the run word 0x0001 is shown as 0x0002 and the stop 0x0C00 as 0. The
    // stored state keeps the real word, and the stop clears the flag.
    runSetSkipFlag(1);
    brkstat(0x0001);
    brkstat(0x0C00);
    const auto shown = stubCallsOf("sbShowRunState");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].a, 0x0002u);
    EXPECT_EQ(shown[1].a, 0u);
    EXPECT_EQ(runGetSkipFlag(), 0);
    EXPECT_EQ(runGetStateBits(), 0x0C00u);
}

TEST_F(Frame, TracerEdgesAndRefreshNeverReachAddOns) {
    RecWnd source(1, "SourceWindow");
    frmCore()->AddMdiWindow(&source);
    // Only bit 0x4 changes over the three words, on with 0x0005 and off again with 0x0001. Each
    // edge gives one message, which reaches the window and the add-on notification. The refresh
    // below reaches the window alone.
    brkstat(0x0001);
    brkstat(0x0005);
    brkstat(0x0001);
    EXPECT_EQ(deliveries(WM_FR_TRACEON), (std::vector<std::string>{"wnd1", "addonNotify"}));
    EXPECT_EQ(deliveries(WM_FR_TRACEOFF), (std::vector<std::string>{"wnd1", "addonNotify"}));
    stubCalls().clear();
    SendMessageA(appMainWnd(), WM_FR_REFRESH, 0, 0);
    EXPECT_EQ(deliveries(WM_FR_REFRESH), (std::vector<std::string>{"wnd1"}));
    EXPECT_FALSE(recorded("rgReadRegisterSet"));
    frmCore()->RemoveMdiWindow(&source);
}

TEST_F(Frame, NotificationsBeforeTheSessionAreIgnored) {
    // With the kernel gone, the handler answers 1 before it makes the sync call.
    appExitKernel();
    EXPECT_EQ(SendMessageA(appMainWnd(), EX_WM_BRKSTAT, 0x0800, 0), 1);
    EXPECT_FALSE(recorded("DbgSyncCpuStat"));
}

} // namespace
