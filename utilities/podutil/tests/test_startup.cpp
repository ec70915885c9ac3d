// podutil's start-up and tab rules in process: the profile beside the
// program (through the fixture's program folder) and a busy page that keeps
// its tab.
#include "../src/app.h"

#include <utiltest.h>

#include <guitest.h>

#include <gtest/gtest.h>

namespace {

TEST(PodutilStartup, ProfileBesideTheProgramSetsTheNicknamePage) {
    struct Case {
        const char* ini; // null: no profile
        unsigned pages;
    } cases[] = {
        {nullptr, PAGE_FIRMWARE | PAGE_FPGA | PAGE_SELFTEST},
        {"[ControlFlags]\r\nEnableNickName=0\r\n", PAGE_FIRMWARE | PAGE_FPGA | PAGE_SELFTEST},
        {"[ControlFlags]\r\nEnableNickName=1\r\n",
         PAGE_FIRMWARE | PAGE_FPGA | PAGE_SELFTEST | PAGE_NICKNAME},
        {"[controlflags]\r\nenablenickname=7\r\n",
         PAGE_FIRMWARE | PAGE_FPGA | PAGE_SELFTEST | PAGE_NICKNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "none");
        hwsimtest::TempRuntime rt;
        utiltest::ProgramDir dir("podutil");
        if (c.ini) {
            ASSERT_TRUE(dir.ini(c.ini));
        }
        utiltest::InProcess in(dir);
        CEmuUtilApp app;
        app.ReadSettings();
        EXPECT_EQ(app.m_pages, c.pages);
        EXPECT_EQ(std::string(app.m_profile), dir.programPath() + ".INI");
    }
}

// The tab control's item I clicked through the queue.
void clickTab(HWND tab, int i) {
    RECT r{};
    ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)));
    mvxtest::click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST(PodutilStartup, ABusyPageKeepsItsTab) {
    utiltest::UtilEnv env("podutil", {"orbpod:instance=P1"});
    ASSERT_TRUE(env.ready());
    utiltest::InProcess in(env.prog);
    CEmuUtilApp app;
    app.ReadSettings();
    CEmuUtilDlg dlg(&app);
    ASSERT_TRUE(dlg.Create(CEmuUtilDlg::IDD));
    dlg.ShowWindow(SW_SHOW);
    HWND tab = mvxtest::findById(dlg.GetSafeHwnd(), IDC_TAB);
    ASSERT_TRUE(tab);
    auto shown = [&](int i) { return dlg.PageOf(i) && IsWindowVisible(dlg.PageOf(i)->GetSafeHwnd()); };
    EXPECT_TRUE(shown(0));
    clickTab(tab, 2);
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return shown(2); }));
    EXPECT_FALSE(shown(0));
    // A transfer runs on the FPGA page: the click on another tab snaps back.
    dlg.PageOf(2)->SetBusy(1);
    clickTab(tab, 1);
    mvxtest::pumpPending();
    EXPECT_TRUE(mvxtest::pumpUntil([&] { return SendMessageA(tab, TCM_GETCURSEL, 0, 0) == 2; }));
    EXPECT_TRUE(shown(2));
    EXPECT_FALSE(shown(1));
    dlg.PageOf(2)->SetBusy(0);
    clickTab(tab, 1);
    EXPECT_TRUE(mvxtest::pumpUntil([&] { return shown(1); }));
    dlg.DestroyWindow();
    dlg.CloseInstanceHandle();
}

} // namespace

namespace {

// The self-test page shows what the tests report: the test's name, its bar,
// the overall bar and percent.
TEST(PodutilStartup, TheSelfTestPageShowsTheTestsProgress) {
    utiltest::UtilEnv env("podutil", {"orbpod:instance=P1"});
    ASSERT_TRUE(env.ready());
    utiltest::InProcess in(env.prog);
    CEmuUtilApp app;
    app.ReadSettings();
    CEmuUtilDlg dlg(&app);
    ASSERT_TRUE(dlg.Create(CEmuUtilDlg::IDD));
    auto* self = static_cast<CEmuSelfTestPage*>(dlg.PageOf(0));
    ASSERT_TRUE(self);
    HWND page = self->GetSafeHwnd();
    ASSERT_TRUE(page);
    self->BeginTest(1, "IROM test");
    self->SetTestProgress(7);
    self->SetOverallProgress(42);
    char text[64] = {};
    GetDlgItemTextA(page, IDC_ST_LOG_PATH, text, sizeof text);
    EXPECT_STREQ(text, "IROM test");
    GetDlgItemTextA(page, IDC_ST_ALL_PERCENT, text, sizeof text);
    EXPECT_STREQ(text, "42 %");
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_ST_TEST_BAR, PBM_GETPOS, 0, 0), 7);
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_ST_ALL_BAR, PBM_GETPOS, 0, 0), 42);
    dlg.DestroyWindow();
    dlg.CloseInstanceHandle();
}

} // namespace
