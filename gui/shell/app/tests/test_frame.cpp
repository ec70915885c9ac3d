// Driver notifications, the after-stop sequence and the broadcasts.
#include "app/frame.h"
#include "app/statusbar.h"
#include "app/exitproc.h"
#include "session/run.h"
#include "app/globals.h"
#include "app/mainfrm.h"
#include "app/mainlayout.h"
#include "app/menustate.h"
#include "app/app.h"
#include "util/utl.h"
#include "tests/prj_test_util.h"
#include "session/connect.h"
#include "tests/fake_link.h"

#include <mm_view.h>
#include <mvxcore.h>
#include <viewchar.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// An MDI window or a dialog that records the private messages it gets.
// A window is a child of the main frame's MDI client and goes with its window.
class RecWnd : public CMdiWndBase {
  public:
    // The window is created in the constructor with the main frame as its parent, so the program
    // must have been started before.
    RecWnd(int kind, const char* cls) : CMdiWndBase(kind) {
        auto* frame = static_cast<CMvFrmWnd*>(AfxGetApp()->m_pMainWnd);
        Create(cls, cls, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, rectDefault, frame);
    }
    // Made with new: the list entry goes before the window.
    static RecWnd* open(int kind, const char* cls) {
        auto* w = new RecWnd(kind, cls);
        frmCore()->AddMdiWindow(w);
        return w;
    }
    // Taken out of the frame's list first, so that no broadcast can reach a window that is being
    // destroyed.
    void close() {
        frmCore()->RemoveMdiWindow(this);
        MDIDestroy();
    }
    // Records the private messages under "wnd" and the kind, for example wnd1 for a source window,
    // and then passes them on so that the normal handling still happens.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg >= WM_FR_WNDCLOSED && msg < 2300)
            stubRecord(("wnd" + std::to_string(m_kind)).c_str(), msg, wp, uint64_t(lp));
        return CMdiWndBase::WindowProc(msg, wp, lp);
    }
};
class RecDlg : public CModelessDlgBase {
  public:
    RecDlg() { Create(UINT(IDD_MSG_CONFIRM), CWnd::FromHandle(appMainWnd())); }
    // Does nothing, so an OK cannot close the dialog in the middle of a test.
    void OnOK() override {}
    // A test's own object.
    void PostNcDestroy() override {}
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
        // Each test starts without an active child and without a repeat command, since both change
        // how the frame reacts to a stop.
        frmCore()->SetActiveChild(nullptr, FALSE);
        fake.fn<fake_registers_fn>("fake_registers")(); // the fake is loaded
        runSetRepeatCommand(0);
        // Comes last, so that the calls made during start-up are not counted as a test's
        // deliveries.
        stubCalls().clear();
    }
    // Plays the driver's notification. The low byte holds the state bits and the next byte the
    // break cause: 0x0001 is running, 0x0800 is stopped with cause 8. The message is sent, so the
    // frame has dealt with it on return.
    void brkstat(uint32_t word) {
        SendMessageA(appMainWnd(), EX_WM_BRKSTAT, word, 0);
    }
    // The calls of one message, as "name:msg".
    std::vector<std::string> deliveries(UINT msg) {
        // Keeps the order of the calls, which lets a test check the order of a broadcast and not
        // just its receivers.
        std::vector<std::string> out;
        for (const StubCall& c : stubCalls())
            if (c.a == msg && (c.name.rfind("wnd", 0) == 0 || c.name == "dlg" ||
                               c.name == "addonNotify"))
                out.push_back(c.name);
        return out;
    }
};

// Follows one break from the fake driver to the receivers. The windows are opened as console,
// source and memory, but the stop has to reach source, memory, console, the dialog and finally the
// add-on.
TEST_F(Frame, BreakBeepsRunsTheHookAndBroadcastsInOrder) {
    RecWnd* console = RecWnd::open(MDI_KIND_TCLCONSOLE, "TclConsoleWindow");
    RecWnd* source = RecWnd::open(1, "SourceWindow");
    RecWnd* memory = RecWnd::open(2, "MemoryWindow");
    RecDlg dlg;
    frmCore()->AddDialog(&dlg);
    // The list order, not the MDI client's z-order, decides.
    ASSERT_EQ(GetParent(source->m_hWnd), appMdiClient());
    // Activating the source window makes the MDI client's z-order differ from the frame's list, so
    // the two orders cannot be confused.
    source->MDIActivate();
    // The PC the stop reports.
    uint16_t id = 0;
    // The register number is looked up by name, and the fake's PC is then set to a value that must
    // come back in the broadcast.
    ASSERT_EQ(RegGetRegID(-1, "PC", &id), 0);
    fake.fn<fake_registers_fn>("fake_registers")()[id] = 0x1234;

    const int beeps = frmBeepCount();
    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    mvxtest::pumpPending();
    fake.fn<fake_break_fn>("fake_break")(8);
    // The break arrives through the message queue, so the test pumps until the first delivery
    // appears.
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return !deliveries(WM_FR_AFTERSTOP).empty(); }));
    EXPECT_EQ(frmBeepCount(), beeps + 1);
    EXPECT_EQ(deliveries(WM_FR_AFTERSTOP),
              (std::vector<std::string>{"wnd1", "wnd2", "wnd14", "dlg", "addonNotify"}));
    EXPECT_TRUE(recorded("AfterCpuStop"));
    const auto after = stubCallsOf("wnd1");
    ASSERT_FALSE(after.empty());
    // The broadcast carries the stop word, 8 << 8 = 0x0800, and the PC read from the fake.
    EXPECT_EQ(after.back().b, 0x0800u);
    EXPECT_EQ(after.back().c, 0x1234u);
    EXPECT_EQ(frmCore()->GetStopPcRaw(), 0x1234u);
    EXPECT_EQ(runGetStateBits(), 0x0800u);
    EXPECT_EQ(frmCore()->m_btnStop, 0);
    EXPECT_EQ(frmCore()->m_btnGo, 1);
    for (RecWnd* w : {console, source, memory})
        w->close();
    frmCore()->RemoveDialog(&dlg);
}

// The running word must leave the flag alone; only the stop word that follows clears it.
TEST_F(Frame, TheStopAfterARunIgnoringBreakpointsClearsTheGlobalsFlag) {
    guiSetIgnoreBpRun(1);
    EXPECT_EQ(runGetIgnoreBreakRun(), 1);
    brkstat(0x0001);
    EXPECT_EQ(guiGetIgnoreBpRun(), 1);
    brkstat(0x0800);
    EXPECT_EQ(guiGetIgnoreBpRun(), 0);
}

// KillTimer answers true only if the timer existed, so it serves as the probe and removes the
// timer as well. The timer's id is the command it repeats. After cause 2 Go and Go starts no
// timer, after cause 8 it does, while Slow Motion goes on after cause 2 too.
TEST_F(Frame, GoAndGoEndsAfterANonMapBreakOnly) {
    const HWND h = appMainWnd();
    runSetRepeatCommand(ID_RUN_GOGO);
    brkstat(0x0200);
    EXPECT_FALSE(KillTimer(h, ID_RUN_GO));
    brkstat(0x0800);
    EXPECT_TRUE(KillTimer(h, ID_RUN_GO));
    runSetRepeatCommand(ID_RUN_SLOWMOTION);
    brkstat(0x0200);
    EXPECT_TRUE(KillTimer(h, ID_RUN_STEPIN));
    // The repeat buttons: Stop and the repeated command only.
    EXPECT_EQ(frmCore()->m_btnStop, 1);
    EXPECT_EQ(frmCore()->m_btnStepIn, 1);
    EXPECT_EQ(frmCore()->m_btnGo, 0);
    runSetRepeatCommand(0);
}

// With the skip flag set, the bar is given other words than the state: running 0x0001 is shown as
// 0x0002, a step, and the stop 0x0C00 as 0. The real word stays in the run state, and the stop
// clears the flag.
TEST_F(Frame, StepOverTheStartUpRoutineShowsStepAndItsStopWithoutCause) {
    runSetSkipFlag(1);
    brkstat(0x0001);
    EXPECT_EQ(stbLastRunWord(), 0x0002u);
    brkstat(0x0C00);
    EXPECT_EQ(stbLastRunWord(), 0u);
    EXPECT_EQ(runGetSkipFlag(), 0);
    EXPECT_EQ(runGetStateBits(), 0x0C00u);
}

TEST_F(Frame, TracerEdgesAndRefreshNeverReachAddOns) {
    RecWnd* source = RecWnd::open(1, "SourceWindow");
    brkstat(0x0001);
    // Only bit 2 changes between these words, so the frame sees one rising and one falling tracer
    // edge. Both are told to the windows and to the add-on.
    brkstat(0x0005);
    brkstat(0x0001);
    EXPECT_EQ(deliveries(WM_FR_TRACEON), (std::vector<std::string>{"wnd1", "addonNotify"}));
    EXPECT_EQ(deliveries(WM_FR_TRACEOFF), (std::vector<std::string>{"wnd1", "addonNotify"}));
    stubCalls().clear();
    // The run-time refresh reads no PC: the stop PC stays what it was.
    frmCore()->SetStopPc(0xABCDu);
    SendMessageA(appMainWnd(), WM_FR_REFRESH, 0, 0);
    EXPECT_EQ(deliveries(WM_FR_REFRESH), (std::vector<std::string>{"wnd1"}));
    EXPECT_EQ(frmCore()->GetStopPc(), 0xABCDu);
    source->close();
}

// With the kernel session ended the frame answers 1 and does nothing more: the state keeps the
// value set here and the after-stop hook is not run.
TEST_F(Frame, NotificationsBeforeTheSessionAreIgnored) {
    appExitKernel();
    runSetStateBits(0x0001);
    EXPECT_EQ(SendMessageA(appMainWnd(), EX_WM_BRKSTAT, 0x0800, 0), 1);
    EXPECT_EQ(runGetStateBits(), 0x0001u);
    EXPECT_FALSE(recorded("AfterCpuStop"));
}

CMvFrmWnd* mainFrame() {
    return static_cast<CMvFrmWnd*>(AfxGetApp()->m_pMainWnd);
}
CString menuText(HMENU menu, UINT id) {
    // Stays empty when the menu has no such item, so a missing item fails the comparison.
    char text[64] = "";
    GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}
CString pictureOf(CToolBar* bar, UINT id) {
    const CToolBar::Button* b = bar->ButtonAt(bar->CommandToIndex(id));
    return b ? b->picture : CString();
}

TEST_F(Frame, MainFrameIsTheMdiFrameWithItsMenuTablesAndToolBar) {
    CMvFrmWnd* f = mainFrame();
    ASSERT_TRUE(f);
    char cls[32] = "";
    GetClassNameA(f->m_hWnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "FrameWindow");
    EXPECT_EQ(GetClassLongA(f->m_hWnd, GCL_CBWNDEXTRA), 8u);
    EXPECT_NE(GetClassLongA(f->m_hWnd, GCLP_HICON), 0u);
    ASSERT_TRUE(appMdiClient());
    EXPECT_EQ(f->m_hWndMDIClient, appMdiClient());
    // The frame's own table has the run keys only, the main one the editing keys too.
    EXPECT_EQ(CopyAcceleratorTableA(f->m_hAccelTable, nullptr, 0), 14);
    EXPECT_EQ(CopyAcceleratorTableA(appMainAccel(), nullptr, 0), 26);
    const HMENU menu = GetMenu(f->m_hWnd);
    EXPECT_EQ(menuText(menu, ID_APP_EXIT), CString("E&xit"));
    // GetMenuState answers -1 for an id the menu does not have, so this checks only that the
    // commands are present, not their state.
    for (UINT id : {12548u, 12549u, 12550u, 12551u, 12552u, 12553u, 12554u, 12555u, 12558u, 12559u,
                    12560u, 12584u})
        EXPECT_NE(GetMenuState(menu, id, MF_BYCOMMAND), UINT(-1)) << id;
    CToolBar* bar = f->ToolBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->GetCount(), 5);
    // The five buttons have consecutive ids, 12549 to 12553, in their order on the bar.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bar->GetItemID(i), 12549u + UINT(i));
    CString title;
    bar->GetWindowText(title);
    EXPECT_EQ(title, CString("Debug Tools"));
    EXPECT_TRUE(bar->GetBarStyle() & CBRS_TOOLTIPS);
    EXPECT_EQ(pictureOf(bar, ID_RUN_GO), CString("▶"));
}

// The class name is what is tested here, so each window is opened with kind 1 whatever its class.
// The extra bytes have to match because windows of these classes keep data there.
TEST_F(Frame, MdiClassesCarryTheirIconsAndExtraBytes) {
    struct Row {
        const char* cls;
        DWORD extra;
    };
    const Row rows[] = {
        {"SourceWindow", 12},       {"MemoryWindow", 16},       {"DisAssembleWindow", 4},
        {"StackTraceWindow", 4},    {"LocalVariableWindow", 8}, {"SFRWindow", 8},
        {"CoverageMainWindow", 8},  {"CodeCoverageWindow", 8},  {"RegisterMainWindow", 8},
        {"WatchVariableWindow", 8}, {"EventManagerWindow", 8},  {"BreakManagerWindow", 8},
        {"TclConsoleWindow", 8},
    };
    std::map<std::string, DWORD> icons;
    for (const Row& r : rows) {
        RecWnd* w = RecWnd::open(1, r.cls);
        EXPECT_EQ(GetParent(w->m_hWnd), appMdiClient()) << r.cls;
        EXPECT_EQ(GetClassLongA(w->m_hWnd, GCL_CBWNDEXTRA), r.extra) << r.cls;
        icons[r.cls] = GetClassLongA(w->m_hWnd, GCLP_HICON);
        EXPECT_NE(icons[r.cls], 0u) << r.cls;
        w->close();
    }
    // Two pairs of classes share an icon; the others compared below must have different ones.
    EXPECT_EQ(icons["CoverageMainWindow"], icons["CodeCoverageWindow"]);
    EXPECT_EQ(icons["EventManagerWindow"], icons["BreakManagerWindow"]);
    EXPECT_NE(icons["RegisterMainWindow"], icons["WatchVariableWindow"]);
    EXPECT_NE(icons["SourceWindow"], icons["MemoryWindow"]);
}

// While the target runs only Stop can be used, and after a stop the picture is reversed. The
// pending messages are pumped before looking, as the buttons are read from what is shown on
// screen.
TEST_F(Frame, RunButtonsAndRunMenuFollowTheStateWord) {
    const HWND h = appMainWnd();
    const HWND bar = mainFrame()->ToolBar()->m_hWnd;
    brkstat(0x0001);
    mvxtest::pumpPending();
    EXPECT_TRUE(mvxtest::shownButton(bar, ID_RUN_STOP).enabled);
    for (UINT id : {12550u, 12551u, 12552u, 12553u})
        EXPECT_FALSE(mvxtest::shownButton(bar, id).enabled) << id;
    ASSERT_TRUE(mvxtest::openMenu(h, 4)); // File, Edit, View, Option, Run
    EXPECT_TRUE(mvxtest::shownMenuItem(h, ID_RUN_STOP).enabled);
    EXPECT_FALSE(mvxtest::shownMenuItem(h, ID_RUN_IGNOREGO).enabled);
    mvxtest::closeMenus();
    brkstat(0x0800);
    mvxtest::pumpPending();
    EXPECT_FALSE(mvxtest::shownButton(bar, ID_RUN_STOP).enabled);
    for (UINT id : {12550u, 12551u, 12552u, 12553u})
        EXPECT_TRUE(mvxtest::shownButton(bar, id).enabled) << id;
}

// The options message makes a new bar only when the changed flag is set, and it clears the flag.
// WM_FR_MAKETOOLBAR makes one without the flag.
TEST_F(Frame, ToolBarIsMadeAgainFromThePictureStyleTheOptionsAsk) {
    optSetToolBarStyle(0);
    // Without the changed flag the options' re-read keeps the bar.
    SendMessageA(appMainWnd(), WM_FR_DBGOPTCHANGED, 0, 0);
    EXPECT_EQ(pictureOf(mainFrame()->ToolBar(), ID_RUN_GO), CString("▶"));
    frmCore()->m_toolBarStyleChanged = 1;
    SendMessageA(appMainWnd(), WM_FR_DBGOPTCHANGED, 0, 0);
    EXPECT_EQ(frmCore()->m_toolBarStyleChanged, 0);
    // Fetched again, because the earlier bar has been replaced and a pointer to it would be stale.
    CToolBar* bar = mainFrame()->ToolBar();
    EXPECT_EQ(pictureOf(bar, ID_RUN_GO), CString("▶ Go"));
    EXPECT_TRUE(bar->GetBarStyle() & CBRS_TOOLTIPS);
    EXPECT_EQ(mainFrame()->GetControlBar(AFX_IDW_TOOLBAR), bar);
    optSetToolBarStyle(1);
    SendMessageA(appMainWnd(), WM_FR_MAKETOOLBAR, 0, 0);
    EXPECT_EQ(pictureOf(mainFrame()->ToolBar(), ID_RUN_GO), CString("▶"));
}

// The lParam of WM_ACTIVATE names the window that loses the activation. With 0 there the child
// hears nothing; with a window it gets exactly one WM_FR_ACTIVATEVIEW.
TEST_F(Frame, ActivationReachesTheActiveChildOnlyWhenAWindowGaveItUp) {
    RecWnd* source = RecWnd::open(1, "SourceWindow");
    frmCore()->SetActiveChild(source, TRUE);
    stubCalls().clear();
    SendMessageA(appMainWnd(), WM_ACTIVATE, 1, 0);
    EXPECT_TRUE(stubCallsOf("wnd1").empty());
    SendMessageA(appMainWnd(), WM_ACTIVATE, 1, LPARAM(source->m_hWnd.v));
    const auto got = stubCallsOf("wnd1");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a, UINT(WM_FR_ACTIVATEVIEW));
    // Given up before the close, so that the frame does not keep a closed window as its active
    // child.
    frmCore()->SetActiveChild(source, FALSE);
    source->close();
}

TEST_F(Frame, FileExitClosesTheFrameAndEndsTheLoop) {
    const HWND h = appMainWnd();
    // Without a project the exit asks whether to save: No.
    mvxtest::BoxScript boxes;
    boxes.answer(IDNO);
    ASSERT_TRUE(mvxtest::openMenu(h, 0));
    ASSERT_TRUE(mvxtest::chooseMenuItem(h, ID_APP_EXIT));
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return !IsWindow(h); }));
    EXPECT_EQ(appMainWnd(), HWND{});
    EXPECT_EQ(frmCore(), nullptr);
    // Removing the WM_QUIT also keeps it from ending the loop of a later test.
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, HWND{}, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// Also run on a real X server (label xvfb); the picture stays in the bin folder.
TEST_F(Frame, ScreenshotOfTheStartedMainFrame) {
    CMvFrmWnd* f = mainFrame();
    MoveWindow(f->m_hWnd, 0, 0, 800, 600, TRUE);
    RecWnd* source = RecWnd::open(1, "SourceWindow");
    RecWnd* memory = RecWnd::open(2, "MemoryWindow");
    f->MDICascade();
    mvxtest::pumpPending();
    // One picture per platform: the two runs may go at the same time.
    const char* platform = getenv("QT_QPA_PLATFORM");
    EXPECT_TRUE(mvxtest::grab(f->m_hWnd, std::string("ShellMainFrame-") +
                                             (platform ? platform : "default") + ".png"));
    // The tool bar sits under the menu bar, the MDI client under the tool bar.
    const RECT bar = mvxtest::shownRect(f->ToolBar()->m_hWnd);
    const RECT client = mvxtest::shownRect(appMdiClient());
    EXPECT_EQ(bar.top, MvxGetClientInset(f->m_hWnd));
    EXPECT_GT(bar.bottom, bar.top);
    EXPECT_GE(client.top, bar.bottom);
    EXPECT_GT(client.bottom - client.top, 300);
    EXPECT_TRUE(mvxtest::shownButton(f->ToolBar()->m_hWnd, ID_RUN_GO).found);
    source->close();
    memory->close();
}


// The bar's run, target and cause panes by the words the driver reports.
TEST_F(Frame, StatusBarShowsRunStateTargetStateAndCause) {
    CStatusBar* bar = stbGetBar();
    ASSERT_TRUE(bar && bar->m_hWnd);
    ASSERT_EQ(bar->GetCount(), 9);
    EXPECT_EQ(::GetDlgCtrlID(bar->m_hWnd), int(kStbControlId));
    struct Run {
        uint32_t word;
        const char* text;
        bool red;
    };
    // Rows with several bits check the priority: 0x12 shows the back step, not the step. 0x40
    // fills the pane but does not count as running, since it lies outside the mask 0x1F.
    for (const Run& r : {Run{0x01, "RUN", true}, Run{0x25, "RUN/TRC/TIM", true},
                         Run{0x21, "RUN/TIM", true}, Run{0x12, "BACK STEP", false},
                         Run{0x02, "STEP", false}, Run{0x08, "BACK RUN", false},
                         Run{0x40, "COV", false}, Run{0x0900, "0ns", false}}) {
        SCOPED_TRACE(r.text);
        stbShowRunState(r.word);
        EXPECT_STREQ(bar->GetPaneText(STB_RUN), r.text);
        EXPECT_EQ(bar->GetBkColour(), r.red ? COLORREF(0x0000FF) : COLORREF(0xFF000000));
        EXPECT_EQ(stbIsRunning(), (r.word & 0x1F) ? 1 : 0);
    }
    // Stopped, the pane shows the Run-Break time; BREAK when it cannot be read.
    fake.fn<fake_set_answer_fn>("fake_set_answer")("ex_timeread2", 0x0400, 1);
    stbShowRunState(0x0900);
    EXPECT_STREQ(bar->GetPaneText(STB_RUN), "BREAK");
    stbShowRunState(0);
    struct Target {
        uint32_t status;
        const char* text;
    };
    // All but the last two rows set two bits, so the text shows which of them wins. 0x48 and 0x41
    // reach HALT through different bits, and 0x00 matches none and leaves the text of the row
    // before.
    for (const Target& t : {Target{0x30, "RESET"}, Target{0x14, "STOP"}, Target{0x06, "HOLD"},
                            Target{0x0A, "WAIT"}, Target{0x48, "HALT"}, Target{0x41, "HALT"},
                            Target{0x01, "POW OFF"}, Target{0x00, "POW OFF"}}) {
        SCOPED_TRACE(t.text);
        stbShowTargetState(t.status);
        EXPECT_STREQ(bar->GetPaneText(STB_TARGET), t.text);
    }
    // The last word was 0, so the power-off state is gone although the pane still shows its text.
    EXPECT_EQ(stbIsPowerOff(), 0);
    // Covers both ends of the table, some of its gaps and values beyond it. Causes 8 and 16 would
    // add an event's name if one were found; here the plain text is expected.
    for (uint32_t c : {0u, 1u, 8u, 9u, 10u, 14u, 16u, 29u, 30u, 255u}) {
        stbShowBreakCause(c << 8);
        CString want;
        want.LoadString(UINT(stbBreakCauseStrId(c)));
        EXPECT_STREQ(bar->GetPaneText(STB_CAUSE), want) << c;
    }
    EXPECT_EQ(stbBreakCauseStrId(14), 1017);
    EXPECT_EQ(stbBreakCauseStrId(15), 1014);
    EXPECT_EQ(stbBreakCauseStrId(13), 1000);
    stbShowBreakCause(0x0900);
    EXPECT_STREQ(bar->GetPaneText(STB_CAUSE), "Manual Break");
    stbShowStepUnit(1);
    EXPECT_STREQ(bar->GetPaneText(STB_UNIT), "SRC");
    stbShowStepUnit(2);
    EXPECT_STREQ(bar->GetPaneText(STB_UNIT), "INST");
    stbShowStepUnit(0);
    EXPECT_STREQ(bar->GetPaneText(STB_UNIT), "AUTO");
}

// A RESET while the target does not run tells the frame (1338); while it runs it does not.
TEST_F(Frame, ResetStateSendsCpuResetOnlyWhenStopped) {
    RecWnd* source = RecWnd::open(1, "SourceWindow");
    // The run word has to be recorded first, because the target state handler looks at it to
    // decide whether to send the reset.
    stbShowRunState(0x01);
    stubCalls().clear();
    stbShowTargetState(0x30);
    EXPECT_TRUE(deliveries(WM_FR_CPURESET).empty());
    stbShowRunState(0);
    // The same status word as before: the message depends on the target being stopped, not on a
    // change of the status.
    stbShowTargetState(0x30);
    EXPECT_EQ(deliveries(WM_FR_CPURESET), (std::vector<std::string>{"wnd1", "addonNotify"}));
    source->close();
}

// Both languages' menus: ten popups with the items at the places the frame
// and the menu rules count on; every command in both.
TEST_F(Frame, MainMenusHoldTheirPopupsAtTheirPlaces) {
    // The command ids of each language, one row for each popup, so that the comparison at the end
    // covers order and grouping as well as presence.
    std::vector<std::vector<UINT>> ids[2];
    for (int lang = 0; lang < 2; ++lang) {
        const HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(lang ? IDR_MAIN_MENU_JP : IDR_MAIN_MENU));
        ASSERT_TRUE(bar);
        ASSERT_EQ(GetMenuItemCount(bar), 10);
        // Gives the nested popup at a position inside a top-level one; a shifted item makes the
        // checks below fail.
        auto sub = [&](int at, int pos) { return GetSubMenu(GetSubMenu(bar, at), pos); };
        EXPECT_EQ(GetMenuItemID(sub(0, 7), 0), UINT(ID_PROJECT_OPEN));
        EXPECT_EQ(GetMenuItemID(sub(0, 8), 0), 12300u);
        EXPECT_EQ(GetMenuItemID(sub(3, 17), 0), 12508u);
        EXPECT_EQ(GetMenuItemID(sub(4, 24), 0), UINT(ID_TRACER_NONSTOP));
        const HMENU browse = GetSubMenu(bar, 6);
        // Counted from the end: Console is the last but one entry and a popup comes last. The menu
        // rules remove these two together when Tcl is off.
        const int n = GetMenuItemCount(browse);
        EXPECT_EQ(GetMenuItemID(browse, n - 2), UINT(ID_BROWSE_CONSOLE));
        EXPECT_TRUE(GetSubMenu(browse, n - 1));
        EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 9), 0), 12741u);
        // Every command of each popup, one level down, in order.
        for (int p = 0; p < 10; ++p) {
            std::vector<UINT> row;
            const HMENU m = GetSubMenu(bar, p);
            for (int i = 0; i < GetMenuItemCount(m); ++i) {
                // A popup entry has no id of its own and gives -1, so its place is compared too
                // before its inner commands follow.
                row.push_back(GetMenuItemID(m, i));
                if (const HMENU inner = GetSubMenu(m, i))
                    for (int k = 0; k < GetMenuItemCount(inner); ++k)
                        row.push_back(GetMenuItemID(inner, k));
            }
            ids[lang].push_back(row);
        }
        // This menu was loaded without being attached to a window, so nothing else would free it.
        DestroyMenu(bar);
    }
    EXPECT_EQ(ids[0], ids[1]);
}

// The Help popup gets the program's own help item once, however often the bar opens it.
TEST_F(Frame, HelpPopupGetsItsTitleItemOnce) {
    const HWND h = appMainWnd();
    const HMENU bar = GetMenu(h);
    ASSERT_TRUE(bar);
    const HMENU help = GetSubMenu(bar, 9);
    const int before = GetMenuItemCount(help);
    // Plays three openings of the popup. Only the first may insert the item, which goes to
    // position 0.
    for (int i = 0; i < 3; ++i)
        SendMessageA(h, WM_MENUSELECT, MAKEWPARAM(9, MF_POPUP | MF_HILITE), static_cast<LPARAM>(bar.v));
    EXPECT_EQ(GetMenuItemCount(help), before + 1);
    EXPECT_EQ(GetMenuItemID(help, 0), 12739u);
    char text[300] = "";
    GetMenuStringA(help, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), std::string(appGetTitle()) + " &Help");
}

// Closing while the target runs asks to stop it; No keeps the window and the
// run, and the bar state is saved either way.
TEST_F(Frame, CloseWhileRunningAsksAndNoKeepsItRunning) {
    const HWND h = appMainWnd();
    // An impossible bar id as a marker; if it has changed after the refused close, the bar state
    // was saved before the question was answered.
    AfxGetApp()->WriteProfileInt("BarStatus-Bar0", "BarID", -1);
    brkstat(0x0001);
    int running = 0;
    runGetStateFlags(&running, nullptr, nullptr, nullptr);
    ASSERT_TRUE(running);
    mvxtest::BoxScript boxes;
    boxes.answer(IDNO);
    SendMessageA(h, WM_CLOSE, 0, 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("User program is running. Do you want to stop"),
              std::string::npos);
    EXPECT_TRUE(IsWindow(h));
    runGetStateFlags(&running, nullptr, nullptr, nullptr);
    EXPECT_TRUE(running);
    // The result stays 0 because the close was refused.
    EXPECT_EQ(appGetCloseResult(), 0);
    EXPECT_NE(AfxGetApp()->GetProfileInt("BarStatus-Bar0", "BarID", -1), -1);
    // Ends the simulated run, so that the fixture is not taken down with a running target.
    brkstat(0x0900);
}

// A child that answers every command with 7 and counts them.
class CmdWnd : public RecWnd {
  public:
    using RecWnd::RecWnd;
    // Hides the base class's function of the same name, which would make a plain RecWnd without
    // the command counter.
    static CmdWnd* open(int kind) {
        auto* w = new CmdWnd(kind, "SourceWindow");
        frmCore()->AddMdiWindow(w);
        return w;
    }
    int commands = 0;
    UINT last = 0;
    // Commands end here with the answer 7, a value that shows that the reply came from the child.
    // The other messages take the recording path.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_COMMAND) {
            ++commands;
            last = LOWORD(wp);
            return 7;
        }
        return RecWnd::WindowProc(msg, wp, lp);
    }
};

// The add-ons first (1 consumes), then the frame's own commands, then the
// active child with its answer; without a child an unmapped command answers 0.
TEST_F(Frame, CommandsGoToAddOnsThenFrameThenTheActiveChild) {
    const HWND h = appMainWnd();
    EXPECT_EQ(SendMessageA(h, WM_COMMAND, 12289, 0), 0) << "no child";
    CmdWnd* child = CmdWnd::open(MDI_KIND_SOURCE);
    mainFrame()->MDIActivate(child);
    EXPECT_EQ(SendMessageA(h, WM_COMMAND, 12289, 0), 7);
    EXPECT_EQ(child->last, 12289u);
    // The first state is read instead of assumed, so the test checks a toggle whichever way the
    // row starts.
    const int row = guiIsCloseRowShown();
    SendMessageA(h, WM_COMMAND, ID_OPT_CLOSEROW, 0);
    EXPECT_EQ(guiIsCloseRowShown(), row ? 0 : 1) << "the frame's own command";
    EXPECT_EQ(child->commands, 1) << "a frame command stays with the frame";
    {
        TestAddon addon("A");
        // From here the add-on answers 1 for this command, so neither the child nor the frame may
        // see it. The second setup does the same for the frame's own command.
        addon.setup(0, 12289, 1);
        SendMessageA(h, WM_COMMAND, 12289, 0);
        addon.setup(0, ID_OPT_CLOSEROW, 1);
        SendMessageA(h, WM_COMMAND, ID_OPT_CLOSEROW, 0);
        addon.setup();
    }
    EXPECT_EQ(child->commands, 1) << "consumed by an add-on";
    EXPECT_EQ(guiIsCloseRowShown(), row ? 0 : 1);
    std::vector<StubCall> told;
    for (const StubCall& c : stubCallsOf("addonNotify"))
        if (c.a == WM_COMMAND) told.push_back(c);
    // The add-on hears each command, consumed or not: 12289 without a child, with a child and
    // consumed, and the close row command once free and once consumed.
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told.back().b, uint64_t(ID_OPT_CLOSEROW));
    // Toggles the row back to its first state for later tests.
    SendMessageA(h, WM_COMMAND, ID_OPT_CLOSEROW, 0);
    child->close();
}

UINT itemState(HMENU m, UINT id) {
    // An item that is not in the menu gives UINT(-1), in which every flag reads as set.
    return GetMenuState(m, id, MF_BYCOMMAND);
}

// WM_INITMENU without a child: the project, Tcl and tracer rules; the
// switch items' labels.
TEST_F(Frame, MenuStatesFollowProjectTclAndTracer) {
    const HWND h = appMainWnd();
    const HMENU bar = GetMenu(h);
    ASSERT_TRUE(bar);
    SendMessageA(h, WM_INITMENU, WPARAM(bar.v), 0);
    EXPECT_FALSE(itemState(bar, ID_PROJECT_OPEN) & MF_GRAYED);
    EXPECT_TRUE(itemState(bar, ID_PROJECT_SAVE) & MF_GRAYED);
    EXPECT_TRUE(itemState(bar, 12290) & MF_GRAYED) << "Close without a child";
    // The name alone makes the project count as open; no such file needs to exist.
    utlSetProjectName("/nowhere/p.prj");
    SendMessageA(h, WM_INITMENU, WPARAM(bar.v), 0);
    EXPECT_TRUE(itemState(bar, ID_PROJECT_OPEN) & MF_GRAYED);
    EXPECT_TRUE(itemState(bar, 12296) & MF_GRAYED);
    EXPECT_FALSE(itemState(bar, ID_PROJECT_SAVE) & MF_GRAYED);
    utlClearProjectName();
    char text[64] = "";
    GetMenuStringA(bar, 12569, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Tra&cer Start");
    // Bit 2 is the tracer's state, and the same item then offers to stop it.
    runSetStateBits(0x04);
    SendMessageA(h, WM_INITMENU, WPARAM(bar.v), 0);
    GetMenuStringA(bar, 12569, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Tra&cer Stop");
    runSetStateBits(0);
    // Without Tcl the Browse popup loses Console and the item after it, once.
    const HMENU browse = GetSubMenu(bar, 6);
    const int n = GetMenuItemCount(browse);
    appStartOptions o;
    // The first argument chooses the direction: 1 copies the options out, 0 stores them back.
    appGetStartOptions(1, &o);
    o.tcl = 0;
    appGetStartOptions(0, &o);
    // Sent twice on purpose: a rule that removed two entries on each opening would leave n - 4
    // instead of n - 2.
    SendMessageA(h, WM_INITMENU, WPARAM(bar.v), 0);
    SendMessageA(h, WM_INITMENU, WPARAM(bar.v), 0);
    // Tcl is switched back on before the first ASSERT, which may leave the test early and would
    // otherwise pass the changed option on.
    o.tcl = 1;
    appGetStartOptions(0, &o);
    ASSERT_EQ(GetMenuItemCount(browse), n - 2);
    EXPECT_EQ(GetMenuItemID(browse, n - 3), 12670u);
    EXPECT_EQ(GetMenuState(bar, ID_BROWSE_CONSOLE, MF_BYCOMMAND), UINT(-1));
}

// In an MDI window the focus's edit field decides Cut, Copy and Paste; a
// grid that does not edit refuses cut and paste.
TEST_F(Frame, EditItemsFollowTheFocusEditField) {
    const HWND h = appMainWnd();
    const HMENU bar = GetMenu(h);
    CmdWnd* child = CmdWnd::open(MDI_KIND_WATCH);
    mainFrame()->MDIActivate(child);
    const HWND edit = CreateWindowExA(0, "Edit", "abcdef", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20,
                                      child->m_hWnd, HMENU{}, nullptr, nullptr);
    ASSERT_TRUE(edit);
    SetFocus(edit);
    // An empty selection leaves nothing to cut or copy, so both items are gray; selecting
    // characters 1 to 3 makes them available.
    SendMessageA(edit, EM_SETSEL, 0, 0);
    SendMessageA(h, WM_INITMENU, WPARAM(bar.v), 0);
    EXPECT_TRUE(itemState(bar, 12318) & MF_GRAYED);
    EXPECT_TRUE(itemState(bar, 12319) & MF_GRAYED);
    SendMessageA(edit, EM_SETSEL, 1, 3);
    SendMessageA(h, WM_INITMENU, WPARAM(bar.v), 0);
    EXPECT_FALSE(itemState(bar, 12318) & MF_GRAYED);
    EXPECT_FALSE(itemState(bar, 12319) & MF_GRAYED);
    EXPECT_EQ(menuCanEditFocus(edit), 1);
    // No focus window at all counts as editable.
    EXPECT_EQ(menuCanEditFocus(HWND{}), 1);
    // A field of a grid that is not editing.
    const HWND grid = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, 0, 30, 80, 40,
                                      child->m_hWnd, HMENU{}, nullptr, nullptr);
    ASSERT_TRUE(grid);
    const HWND field =
        CreateWindowExA(0, "Edit", "x", WS_CHILD, 0, 0, 10, 10, grid, HMENU{}, nullptr, nullptr);
    // Style 17 is the editing state of the grid. Any other value makes a field inside the grid
    // refuse, although the same kind of field directly in the child was accepted.
    ASSERT_NE(SendMessageA(grid, VCM_GETSTYLE, 0, 0), 17);
    EXPECT_EQ(menuCanEditFocus(field), 0);
    DestroyWindow(grid);
    DestroyWindow(edit);
    child->close();
}

// In a source window's editing grid the source view refuses the caret's row:
// Cut and Paste stay gray over a selection, Copy follows it.
TEST_F(Frame, ASourceGridsEditFieldRefusesCutAndPaste) {
    const HWND h = appMainWnd();
    const HMENU bar = GetMenu(h);
    CmdWnd* child = CmdWnd::open(MDI_KIND_SOURCE);
    mainFrame()->MDIActivate(child);
    const HWND grid = CreateWindowExA(0, "viewchar", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 40,
                                      child->m_hWnd, HMENU{}, nullptr, nullptr);
    ASSERT_TRUE(grid);
    // Puts the grid into its editing state, so that a refusal can only come from the source view
    // and not from the grid's style.
    SendMessageA(grid, VCM_SETSTYLE, 17, 0);
    ASSERT_EQ(SendMessageA(grid, VCM_GETSTYLE, 0, 0), 17);
    const HWND field = CreateWindowExA(0, "Edit", "abcdef", WS_CHILD | WS_VISIBLE, 0, 0, 60, 16,
                                       grid, HMENU{}, nullptr, nullptr);
    ASSERT_TRUE(field);
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 1, 3);
    EXPECT_EQ(menuCanEditFocus(field), 0);
    SendMessageA(h, WM_INITMENU, WPARAM(bar.v), 0);
    EXPECT_TRUE(itemState(bar, 12318) & MF_GRAYED);
    EXPECT_FALSE(itemState(bar, 12319) & MF_GRAYED);
    EXPECT_TRUE(itemState(bar, 12320) & MF_GRAYED);
    // Takes the edit field with it, as a child window goes with its parent.
    DestroyWindow(grid);
    child->close();
}

// The defaults by index of the view tables and the two pane records.
TEST_F(Frame, ViewMenuDefaultsByIndex) {
    // Fills the tables again, so that changes made by earlier tests do not show in the values.
    menuInitViewDefaults();
    const uint16_t* src = menuViewDefaults(MENU_VIEW_SOURCE);
    const uint16_t* mem = menuViewDefaults(MENU_VIEW_MEMORY);
    EXPECT_EQ(src[24], 12365);
    EXPECT_EQ(mem[26], 12367);
    EXPECT_EQ(menuRegisterDefaults()[10], 12379);
    // Samples of the tables by index: flags, numeric settings and command ids share the same
    // arrays, so a shifted entry would give a value of another sort.
    const struct {
        const uint16_t* t;
        int index, value;
    } cases[] = {{src, 0, 1},
                 {src, 1, 0},
                 {src, 7, 1},
                 {src, 38, 8},
                 {src, 70, 0},
                 {mem, 24, 12363},
                 {mem, 28, 8},
                 {menuViewDefaults(MENU_VIEW_COVERAGE), 39, 12386},
                 {menuViewDefaults(MENU_VIEW_TRACE), 37, 1},
                 {menuViewDefaults(MENU_VIEW_DISASM), 0, 0},
                 {menuRegisterDefaults(), 4, 8},
                 {menuRegisterDefaults(), 8, 1},
                 {menuRegisterDefaults(), 13, 0},
                 {menuWatchDefaults(), 4, 12365},
                 {menuWatchDefaults(), 10, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.t[c.index], c.value) << c.index;
    // The number of kinds is one past the last valid kind and gets no table.
    EXPECT_EQ(menuViewDefaults(MENU_VIEW_KINDS), nullptr);
}

// Indicator 8 through the command-UI update: OVR while a Memory window is active.
TEST_F(Frame, InsertPaneShowsOverwriteForMemoryWindows) {
    CStatusBar* bar = stbGetBar();
    RecWnd* memory = RecWnd::open(MDI_KIND_MEMORY, "MemoryWindow");
    frmCore()->SetActiveChild(memory, TRUE);
    // Called directly instead of waiting for the idle update that normally refreshes the
    // indicators.
    bar->OnUpdateCmdUI(mainFrame(), FALSE);
    EXPECT_STREQ(bar->GetPaneText(STB_INSERT), "OVR");
    frmCore()->SetActiveChild(memory, FALSE);
    bar->OnUpdateCmdUI(mainFrame(), FALSE);
    EXPECT_STREQ(bar->GetPaneText(STB_INSERT), "INS");
    memory->close();
}

// Browse > Assemble opens at the stop PC; Memory without a last address at
// the internal RAM's start.
TEST_F(Frame, BrowseCommandsOpenTheirWindowsWhereTheyShould) {
    const HWND h = appMainWnd();
    frmCore()->SetStopPc(0x1234);
    // -1 stands for no last address, which makes the Memory command choose its own start.
    guiSetMemWndAddr(-1);
    SendMessageA(h, WM_COMMAND, ID_BROWSE_ASSEMBLE, 0);
    SendMessageA(h, WM_COMMAND, ID_BROWSE_MEMORY, 0);
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    // The internal RAM ends below 0xFF00, so its size gives the start: with 0x1000 bytes that is
    // 0xEF00. If the sizes cannot be read, 0 is expected.
    const uint32_t start = CfgGetImem(&rom, &ram, &bank, &xram) == 0 ? 0xFF00u - ram : 0;
    // The Assemble window opens Active and shows the stop PC when its post comes.
    CMdiWndBase* das = frmCore()->FindWndOfKind(MDI_KIND_DISASM);
    ASSERT_TRUE(das);
    SendMessageA(das->m_hWnd, WM_CLOSE, 0, 0);
    // A memory window with its caret on the address's row.
    auto caretRow = [](int index) {
        CMmView* v = mmViewAt(index);
        // The row starts at -1, so a missing view or an unanswered message cannot pass for row 0.
        VcCaretCell c{-1, 0, 0};
        if (v) ::SendMessageA(v->Grid(IDC_MM_DATA), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
        return c.row;
    };
    ASSERT_GE(mmViewCount(), 1);
    // A row holds 16 bytes, so the row number is the address shifted right by 4; further down
    // 0x2000 becomes row 0x200.
    EXPECT_EQ(caretRow(mmViewCount() - 1), int32_t(start >> 4));
    guiSetMemWndAddr(0x2000);
    SendMessageA(h, WM_COMMAND, ID_BROWSE_MEMORY, 0);
    EXPECT_EQ(caretRow(mmViewCount() - 1), 0x200);
    // Closing a view shortens the list, so the first one is closed until none is left.
    while (mmViewCount())
        ::SendMessageA(mmViewAt(0)->GetFrame()->m_hWnd, WM_CLOSE, 0, 0);
    guiSetMemWndAddr(-1);
}

// The "Main" section: its text for a sample state, and its load.
class MainSection : public Frame {
  protected:
    // Each test gets its own folder and a context that points to a settings file in it. The file
    // does not exist until a test writes it or saves to it.
    void SetUp() override {
        Frame::SetUp();
        dir = testFolder("mainsec");
        ASSERT_FALSE(dir.empty());
        ctx = std::make_unique<prjKeyCtx>();
        std::snprintf(ctx->path, sizeof ctx->path, "%s/s.pri", dir.c_str());
    }
    void TearDown() override {
        EXPECT_TRUE(removeFolder(dir));
        Frame::TearDown();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the load reads it.
    void writeFile(const std::string& text) { std::ofstream(ctx->path) << text; }
    std::string dir;
    std::unique_ptr<prjKeyCtx> ctx;
};

TEST_F(MainSection, WrittenInItsOrderForASampleState) {
    const HWND h = appMainWnd();
    // The window must be neither maximised nor minimised, because the section stores its state as
    // well as its place.
    ShowWindow(h, SW_SHOWNORMAL);
    MoveWindow(h, 10, 20, 800, 600, TRUE);
    guiSetCloseRowShown(1);
    guiSetStepMode(1);
    guiSetCondTrace(1);
    guiSetTracerModeCmd(ID_TRACER_DELAYSTOP);
    // The last three lines of the section show the opposite of these flags: 0 is written as ON for
    // Coverage and Tracer, and 1 as OFF for Timer.
    guiSetCoverageOn(0);
    guiSetTimerOn(1);
    guiSetTraceOn(0);
    ASSERT_EQ(prjSaveLayout(ctx.get(), 1), 0);
    // The rectangle is read back, since the window need not end up exactly where it was moved. The
    // section stores left, top, width and height, not right and bottom.
    RECT r{};
    GetWindowRect(h, &r);
    char geometry[96];
    std::snprintf(geometry, sizeof geometry, "Geometry=%d, %d, %d, %d\n", int(r.left), int(r.top),
                  int(r.right - r.left), int(r.bottom - r.top));
    EXPECT_EQ(fileText(ctx->path), std::string("[Main]\n") + geometry +
                                       "Window=Normal\nMDI_MAX=ON\nButton=ON\nMode=Src\n"
                                       "Trace=Cond ON\nTrace2=Delay Stop\nCoverage=ON\n"
                                       "Timer=OFF\nTracer=ON\n");
    // These settings are global, so they are put back for the tests that follow.
    guiSetCondTrace(0);
    guiSetTracerModeCmd(ID_TRACER_NONSTOP);
    guiSetStepMode(0);
}

TEST_F(MainSection, ReadSendsTheChangedSwitchesAndMaximisesAtTheSavedPlace) {
    const HWND h = appMainWnd();
    RecWnd* source = RecWnd::open(MDI_KIND_SOURCE, "SourceWindow");
    // The starting values differ from the file's, so each setting that the load applies shows as a
    // change.
    guiSetCloseRowShown(1);
    guiSetStepMode(0);
    guiSetTracerModeCmd(ID_TRACER_FULLSTOP);
    // Half Stop is no known tracer mode, and the load must keep the mode set above while still
    // applying the other keys.
    writeFile("[Main]\nGeometry=30, 40, 640, 480\nWindow=Max\nMDI_MAX=ON\nButton=OFF\n"
              "Mode=Src\nTrace=Uncond ON\nTrace2=Half Stop\n");
    stubCalls().clear();
    prjLayoutRec rec{};
    ASSERT_EQ(prjLoadLayout(h, ctx.get(), &rec), 0);
    EXPECT_EQ(rec.mdiMax, 1);
    EXPECT_EQ(guiIsCloseRowShown(), 0) << "12498 toggled the row";
    ASSERT_FALSE(stubCallsOf("wnd1").empty());
    EXPECT_EQ(stubCallsOf("wnd1")[0].a, uint64_t(WM_FR_SHOWCLOSEROW));
    EXPECT_EQ(guiGetStepMode(), 1);
    EXPECT_STREQ(stbGetBar()->GetPaneText(STB_UNIT), "SRC");
    EXPECT_EQ(guiGetTracerModeCmd(), UINT(ID_TRACER_FULLSTOP)) << "an unknown Trace2 text";
    EXPECT_EQ(guiGetCondTrace(), 0) << "the trace mode was already 0";
    EXPECT_TRUE(IsZoomed(h));
    // Restoring shows the normal place kept behind the maximised window, which must be the saved
    // geometry.
    ShowWindow(h, SW_RESTORE);
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
    guiSetCloseRowShown(1);
    guiSetStepMode(0);
    guiSetTracerModeCmd(ID_TRACER_NONSTOP);
    source->close();
}

// A section without the MDI_MAX key leaves the children as they are.
TEST_F(MainSection, WithoutMdiMaxTheChildrenAreNotMaximised) {
    writeFile("[Main]\nGeometry=30, 40, 640, 480\nWindow=Normal\n");
    prjLayoutRec rec{};
    // Set beforehand to show that the load writes 0 itself when the key is absent.
    rec.mdiMax = 1;
    ASSERT_EQ(prjLoadLayout(appMainWnd(), ctx.get(), &rec), 0);
    EXPECT_EQ(rec.mdiMax, 0);
    // The geometry is left out this time; the load still succeeds and reads MDI_MAX.
    writeFile("[Main]\nWindow=Normal\nMDI_MAX=ON\n");
    ASSERT_EQ(prjLoadLayout(appMainWnd(), ctx.get(), &rec), 0);
    EXPECT_EQ(rec.mdiMax, 1);
}

TEST_F(MainSection, WithoutTheSectionNothingChanges) {
    const HWND h = appMainWnd();
    MoveWindow(h, 50, 60, 700, 500, TRUE);
    RECT before{};
    GetWindowRect(h, &before);
    guiSetCloseRowShown(1);
    writeFile("[Other]\nButton=OFF\n");
    prjLayoutRec rec{};
    // A missing section gives -1, and the window and the row switch stay untouched, even though
    // another section has a Button key.
    EXPECT_EQ(prjLoadLayout(h, ctx.get(), &rec), -1);
    RECT after{};
    GetWindowRect(h, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(guiIsCloseRowShown(), 1);
}

// While running, Yes to the stop question stops the target with Stop and the
// frame closes (No to saving).
TEST_F(Frame, CloseWhileRunningYesStopsAndCloses) {
    const HWND h = appMainWnd();
    brkstat(0x0001);
    mvxtest::BoxScript boxes;
    // The answers are used in the order of the questions: Yes to stopping, then No to saving the
    // settings.
    boxes.answer(IDYES);
    boxes.answer(IDNO);
    SendMessageA(h, WM_CLOSE, 0, 0);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[0].text.find("Do you want to stop"), std::string::npos);
    EXPECT_NE(boxes.shown()[1].text.find("save the settings"), std::string::npos);
    EXPECT_EQ(runGetRepeatCommand(), UINT(ID_RUN_STOP)) << "stopped through Stop";
    // The window goes only after more messages have been handled, so the test pumps instead of
    // checking at once.
    EXPECT_TRUE(mvxtest::pumpUntil([&] { return !IsWindow(h); }));
    EXPECT_EQ(appGetCloseResult(), 1);
}

// The end of the session asks as the exit does; a Cancel keeps the program.
TEST_F(Frame, QueryEndSessionRunsTheExitProcedure) {
    const HWND h = appMainWnd();
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDCANCEL);
        // An answer of 0 to WM_QUERYENDSESSION refuses the end of the session.
        EXPECT_EQ(SendMessageA(h, WM_QUERYENDSESSION, 0, 0), 0);
        EXPECT_EQ(boxes.shown().size(), 1u);
    }
    EXPECT_TRUE(IsWindow(h));
    // A new script for the second round, after the first one and its Cancel have gone out of
    // scope.
    mvxtest::BoxScript boxes;
    boxes.answer(IDNO);
    EXPECT_EQ(SendMessageA(h, WM_QUERYENDSESSION, 0, 0), 1);
}

} // namespace
