/*
 * Checks which help topic a request opens, what the log-flag dialog offers, the text of the
 * mapping report, and how the main window's placement is restored and saved. The tests run on a
 * started application, and help requests are recorded, so a test makes its requests and then reads
 * MvxHelpCalls. A modal dialog blocks the test that opens it; a timer set beforehand therefore
 * finds the dialog by one of its controls and drives it with posted messages. The globals g_f1Step
 * and g_log carry state between test and timer callback and are reset before each dialog.
 */
#include "app/dlgbase.h"
#include "app/help.h"
#include "tests/fake_link.h"
#include "util/dirwrite.h"

#include <win32/helplog.h>

#include <fstream>
#include <sstream>

using mvxtest::BoxScript;

namespace {

class Help : public Started {
  protected:
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        MvxClearHelpCalls();
        MvxSetHelpAnswer(true);
    }
    void TearDown() override {
        // NoViewerAndNoHelpFileAreReported turns the answer off; it is restored here, so that even
        // a test that stops at a failed ASSERT leaves it on.
        MvxSetHelpAnswer(true);
        Started::TearDown();
    }
    static std::string helpPath() {
        return std::string(MVX_BIN_AT("/kernel-tests/mvxgui.CHM"));
    }
};

TEST_F(Help, TopicsByContextIdAndMessageCode) {
    helpShowError(HWND{}, 0xF101, 1);
    helpShowError(HWND{}, 2, 0);
    helpShowError(HWND{}, 10, 1);
    helpShowError(HWND{}, 33, 0);
    helpShowError(HWND{}, 0, 0); // nothing
    const auto calls = MvxHelpCalls();
    ASSERT_EQ(calls.size(), 4u);
    char full[MAX_PATH];
    ASSERT_TRUE(realpath(helpPath().c_str(), full));
    EXPECT_EQ(calls[0].file, std::string(full) + "::/output/a_err.html#f101");
    EXPECT_EQ(calls[0].command, UINT(HH_DISPLAY_TOPIC));
    // Ids 2 and 10 open the help file itself in its "second" window, with no topic; 33 goes
    // through as a context number. Id 0 makes no call, hence four calls from five requests.
    for (int i : {1, 2}) {
        EXPECT_EQ(calls[size_t(i)].file, std::string(full) + ">second");
        EXPECT_EQ(calls[size_t(i)].command, UINT(HH_DISPLAY_TOPIC));
        EXPECT_EQ(calls[size_t(i)].data, 0u);
    }
    EXPECT_EQ(calls[3].command, UINT(HH_HELP_CONTEXT));
    EXPECT_EQ(calls[3].data, 33u);
    helpQuit(HWND{});
    EXPECT_EQ(MvxHelpCalls().back().api, "WinHelpA");
    EXPECT_EQ(MvxHelpCalls().back().command, UINT(HELP_QUIT));
}

TEST_F(Help, NoViewerAndNoHelpFileAreReported) {
    BoxScript boxes;
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    MvxSetHelpAnswer(false);
    helpShowError(HWND{}, 33, 0);
    appStartOptions o;
    appGetStartOptions(1, &o);
    // Only the first word names the help file and .CHM is added to it, as the second message
    // shows: "nohelp extra" is looked for as nohelp.CHM.
    strcpy(o.help, "nohelp extra");
    appGetStartOptions(0, &o);
    helpShowError(HWND{}, 33, 0);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text.rfind("Ffc00", 0), 0u) << boxes.shown()[0].text;
    EXPECT_EQ(boxes.shown()[1].text, "Ff001: nohelp.CHM not found.");
    // A viewer that refuses still counts as a call; the missing file is noticed before the viewer
    // is asked, so two boxes go with one call.
    EXPECT_EQ(MvxHelpCalls().size(), 1u);
}

// A modal dialog with help id 33 that F1 reaches through the hook.
class F1Dlg : public CModalDlgBase {
  public:
    F1Dlg() : CModalDlgBase(UINT(IDD_LOG_FLAG), nullptr) { m_helpId = 33; }
};

HWND activeDialogWith(int id) {
    HWND top = GetActiveWindow();
    return top && GetDlgItem(top, id) ? top : HWND{};
}

int g_f1Step = 0;
void CALLBACK pressF1ThenCancel(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = activeDialogWith(IDC_LOG_NAME);
    if (!dlg) return;
    // The timer keeps firing while the dialog is up. The first pass posts F1 once; later passes
    // wait until the help call is recorded, because a Cancel posted too soon could close the
    // dialog before F1 is handled.
    if (g_f1Step == 0) {
        // Posted, not sent: a sent message would go straight to the window procedure and miss the
        // message hook.
        PostMessageA(GetDlgItem(dlg, IDC_LOG_NAME), WM_KEYUP, VK_F1, 1);
        g_f1Step = 1;
    } else if (!MvxHelpCalls().empty()) {
        KillTimer(HWND{}, id);
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(Help, F1InAModalDialogOpensItsTopic) {
    g_f1Step = 0;
    const UINT_PTR t = SetTimer(HWND{}, 0, 1, pressF1ThenCancel);
    F1Dlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    KillTimer(HWND{}, t);
    const auto calls = MvxHelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, 33u);
}

TEST_F(Help, F1InAPlainWindowIsLeftAlone) {
    static int s_commands = 0;
    s_commands = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_COMMAND && LOWORD(wp) == ID_HELP_CURRENT) ++s_commands;
        return DefWindowProcA(h, m, wp, lp);
    };
    wc.lpszClassName = "PlainF1Test";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "PlainF1Test", "plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             100, 100, HWND{}, HMENU{}, nullptr, nullptr);
    SetActiveWindow(w);
    PostMessageA(w, WM_KEYUP, VK_F1, 1);
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE) && m.message != WM_QUIT) app->PumpMessage();
    EXPECT_EQ(s_commands, 0);
    EXPECT_TRUE(MvxHelpCalls().empty());
    DestroyWindow(w);
}

// The log-flag dialog: what it offers, then a press.
struct LogStep {
    bool startEnabled = false, endEnabled = false, seen = false;
    int press = 2;
    const char* text = "";
};
LogStep g_log;
void CALLBACK driveLogDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = activeDialogWith(IDC_LOG_END);
    if (!dlg) return;
    // Stops the timer at once, so that the dialog is driven a single time. The button states are
    // read before the text is put in, and the press is posted so that this callback returns before
    // the dialog closes.
    KillTimer(HWND{}, id);
    g_log.seen = true;
    g_log.startEnabled = IsWindowEnabled(GetDlgItem(dlg, IDOK));
    g_log.endEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_LOG_END));
    SetDlgItemTextA(dlg, IDC_LOG_NAME, g_log.text);
    PostMessageA(dlg, WM_COMMAND, WPARAM(g_log.press), 0);
}

void runLogDialog(int press, const char* text) {
    g_log = LogStep{};
    g_log.press = press;
    g_log.text = text;
    // The dialog call blocks until the dialog closes, so the timer has to be running first. The
    // KillTimer after it matters when no dialog came up and the callback did not stop the timer.
    const UINT_PTR t = SetTimer(HWND{}, 0, 1, driveLogDialog);
    dbgRunLogFlagDlg(appMainWnd());
    KillTimer(HWND{}, t);
}

TEST_F(Help, LogFlagDialogOffersWhatTheStateAllows) {
    dbgResetLogState();
    runLogDialog(1, ""); // Start with no name: nothing
    EXPECT_TRUE(g_log.seen);
    EXPECT_TRUE(g_log.startEnabled);
    EXPECT_FALSE(g_log.endEnabled);
    EXPECT_EQ(dbgGetLogState(), 0);
    runLogDialog(1, "a/b"); // refused by the kernel: the state stays
    EXPECT_EQ(dbgGetLogState(), 0);
    const std::string name = "shell-log-" + std::to_string(getpid()) + ".log";
    runLogDialog(1, name.c_str());
    EXPECT_EQ(dbgGetLogState(), 1);
    runLogDialog(2, name.c_str()); // Cancel changes nothing
    // With a log open the offer is reversed: Start is off and End is on. Command 101 then takes
    // the state from 1 back to 0.
    EXPECT_FALSE(g_log.startEnabled);
    EXPECT_TRUE(g_log.endEnabled);
    EXPECT_EQ(dbgGetLogState(), 1);
    runLogDialog(101, name.c_str());
    EXPECT_EQ(dbgGetLogState(), 0);
    remove((std::string(MVX_BIN_AT("/kernel-tests/")) + name).c_str());
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char kSfrPart[] =
    "\nSFR Information.\n"
    "\nSFR Name   Address bit Size Acc 1  4  8 16 32 Perm  Protect.\n"
    "P0         0000ff00(ff) B      RW -- -- -- --      \n"
    "P0.0       0000ff00(00) 1      RW -- -- -- --      \n"
    "BANK       0000fff3(ff) B      RW -- -- -- --      \n"
    "TM01       0000ff70(ff) W      RW -- -- -- --   R  \n"
    "TM01.0     0000ff70(00) 1      RW -- -- -- --   R  \n"
    "EXTCTL     0000f800(ff) B      RW -- -- -- --      \n";

TEST_F(Help, MappingReportOfTheSampleChip) {
    const char* tmp = getenv("TMPDIR");
    const std::string file = std::string(tmp ? tmp : "/tmp") + "/devtest.log";
    dbgWriteMapReport(HWND{}, file.c_str());
    EXPECT_EQ(readAll(file), std::string("\nMapping Information.\n"
                                         "IROM  (IROM   )RW (01) 00000000 - 0000bfff (0001)\n"
                                         "USER  (NONMAP )__ (00) 0000c000 - 0000efff (0001)\n"
                                         "NOMAP (NONMAP )__ (00) 0000f000 - 0000f3ff (0000)\n"
                                         "IRAM  (SADR   )RW (01) 0000f400 - 0000fedf (0001)\n"
                                         "IRAM  (REG    )** (02) 0000fee0 - 0000feff (0001)\n"
                                         "NOMAP (SFR    )** (02) 0000ff00 - 0000ffff (0001)\n") +
                                 kSfrPart);
    // The project's form creates only a new file and follows no link.
    EXPECT_EQ(dbgWriteMapReportNew(HWND{}, file.c_str()), -1);
    // The link points to a name that does not exist yet. The call has to fail without creating
    // that target; the same name given directly then works.
    const std::string link = file + ".link", fresh = file + ".new";
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_EQ(dbgWriteMapReportNew(HWND{}, link.c_str()), -1);
    EXPECT_NE(access(fresh.c_str(), F_OK), 0);
    EXPECT_EQ(dbgWriteMapReportNew(HWND{}, fresh.c_str()), 0);
    EXPECT_EQ(readAll(fresh), readAll(file));

    // With no map entries: both headings, the SFRs all the same.
    ASSERT_EQ(CfgExitMapList(), 0);
    dbgWriteMapReport(HWND{}, file.c_str());
    EXPECT_EQ(readAll(file), std::string("\nMapping Information.\n") + kSfrPart);
    // A file that cannot be made: nothing, no message.
    BoxScript boxes;
    dbgWriteMapReport(HWND{}, "/nonexistent-folder/devtest.log");
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Help, HelpCommandWhileABoxIsUpOpensItsMessagesTopic) {
    // 0x3F107 is 0xF107 plus 0x30000, and 0 names no message, so of the three commands only the
    // first leaves a call.
    app->m_dwPromptContext = 0xF101;
    SendMessageA(appMainWnd(), WM_COMMAND, ID_HELP, 0);
    app->m_dwPromptContext = 0x3F107; // the prompt of 0xF107: no topic
    SendMessageA(appMainWnd(), WM_COMMAND, ID_HELP, 0);
    app->m_dwPromptContext = 0;
    SendMessageA(appMainWnd(), WM_COMMAND, ID_HELP, 0);
    const auto calls = MvxHelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].file.find("::/output/a_err.html#f101"), std::string::npos);
}

// The main window's placement is dialog 0's: shown as saved, saved on size.
class MainPlacement : public Started {
  protected:
    void TearDown() override {
        // The table is reset last, so that a placement saved while the application goes down does
        // not reach the next test.
        Started::TearDown();
        guiResetPlacements();
    }
};

TEST_F(MainPlacement, ShownAsSavedAndSavedWhenSized) {
    guiResetPlacements();
    // State 2 has to be in the table before start(), since the main window takes it when it is
    // first shown.
    guiSetDlgShowState(0, 2);
    ASSERT_TRUE(start());
    EXPECT_TRUE(IsZoomed(appMainWnd()));
    ShowWindow(appMainWnd(), SW_RESTORE);
    MoveWindow(appMainWnd(), 20, 30, 640, 480, TRUE);
    RECT r{};
    int16_t state = -1;
    guiGetDlgRect(0, &r, &state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right - r.left, 640);
    // Minimised: the state is kept, the normal rectangle stays.
    ShowWindow(appMainWnd(), SW_MINIMIZE);
    SendMessageA(appMainWnd(), WM_FR_SAVEPLACEMENT, 0, 0);
    guiGetDlgRect(0, &r, &state);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(r.left, 20);
}

} // namespace
