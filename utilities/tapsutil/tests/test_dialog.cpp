// tapsutil's frame in process: a busy page keeps its tab, the notice
// dialog's text, the start-up's "/VER" switch, and the product block that
// a profile section gives.
#include "../src/app.h"

#include <utilpath.h>
#include <utiltest.h>

#include <guitest.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Fixture for tests that run the program's own classes in this process. The environment is given
// an empty device list, as nothing here talks to an adapter.
class Frame : public ::testing::Test {
  protected:
    // The in-process setup is built from env.prog, so env must stay declared before it: members
    // are built in declaration order and destroyed in reverse.
    Frame() : env("tapsutil", {}), in(env.prog) {}
    utiltest::UtilEnv env;
    utiltest::InProcess in;
};

// The main dialog with its pages reachable.
struct MainDlg : CAdapterUtilDlg {
    MainDlg() : CAdapterUtilDlg(nullptr) {}
    using CAdapterUtilDlg::m_current;
    using CAdapterUtilDlg::m_firmware;
    using CAdapterUtilDlg::m_selftest;
    using CAdapterUtilDlg::m_tab;
    // The tab control's selection changed to TAB, as a click tells it.
    void select(int tab) {
        // SetCurSel moves the selection without notifying the parent, so the TCN_SELCHANGE that a
        // real click causes is sent by hand. SendMessageA returns only after the dialog has
        // handled it, so callers can check the result at once and hdr may live on the stack.
        m_tab.SetCurSel(tab);
        NMHDR hdr{m_tab.m_hWnd, IDC_TAB, TCN_SELCHANGE};
        SendMessageA(m_hWnd, WM_NOTIFY, IDC_TAB, LPARAM(&hdr));
    }
    // 0 for the self-test page, 1 for the firmware page, -1 when both or neither are visible, so
    // overlapping pages fail a comparison too.
    int shownPage() const {
        const bool st = ::IsWindowVisible(m_selftest.m_hWnd), fw = ::IsWindowVisible(m_firmware.m_hWnd);
        return st && !fw ? 0 : fw && !st ? 1 : -1;
    }
};

// A tab change away from a busy page goes back to it; the other page's
// flag does not matter.
TEST_F(Frame, ABusyPageKeepsItsTab) {
    struct Case {
        int from, busySelfTest, busyFirmware, to, shown;
    };
    // Row 1 tries to leave the busy self-test page and stays on 0; row 4 leaves the idle firmware
    // page for the busy self-test page and gets there.
    const Case cases[] = {
        {0, 1, 0, 1, 0}, {0, 0, 0, 1, 1}, {1, 0, 1, 0, 1}, {1, 1, 0, 0, 0}, {0, 0, 1, 1, 1},
    };
    MainDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TAPSUTIL_DIALOG));
    // IsWindowVisible is false for a child of a hidden parent, so without this shownPage would
    // give -1 throughout.
    dlg.ShowWindow(SW_SHOW);
    EXPECT_EQ(dlg.m_tab.GetItemCount(), 2);
    EXPECT_EQ(dlg.m_tab.GetCurSel(), 0);
    EXPECT_EQ(dlg.shownPage(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Both flags are cleared before moving to the row's start: one left over from the row
        // before could refuse that move.
        dlg.m_selftest.SetBusy(0);
        dlg.m_firmware.SetBusy(0);
        dlg.select(c.from);
        ASSERT_EQ(dlg.shownPage(), c.from);
        dlg.m_selftest.SetBusy(c.busySelfTest);
        dlg.m_firmware.SetBusy(c.busyFirmware);
        dlg.select(c.to);
        // By now the control itself has already switched, so a refused change must set its
        // selection back; control, m_current and visible window have to agree.
        EXPECT_EQ(dlg.m_tab.GetCurSel(), c.shown);
        EXPECT_EQ(dlg.m_current, c.shown);
        EXPECT_EQ(dlg.shownPage(), c.shown);
    }
    dlg.m_selftest.SetBusy(0);
    dlg.m_firmware.SetBusy(0);
    dlg.DestroyWindow();
}

TEST_F(Frame, TheNoticeDialogShowsItsText) {
    const char text[] = "TAPSTICK2 SELF-TEST : OK\r\n+ USB power test : OK";
    CNoticeDlg notice(text);
    // Created modeless, so the test goes on and can read the controls.
    ASSERT_TRUE(notice.Create(IDD_NOTICE));
    char caption[64] = "";
    GetWindowTextA(notice.m_hWnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "tpasutil");
    EXPECT_EQ(mvxtest::shown(mvxtest::findById(notice.m_hWnd, IDC_NOTICE_TEXT)), text);
    EXPECT_TRUE(mvxtest::findById(notice.m_hWnd, IDOK));
    notice.DestroyWindow();
}

// "/VER" anywhere in the command line, also inside a longer word; the
// case counts.
TEST_F(Frame, VersionSwitchAnywhereInTheCommandLine) {
    struct Case {
        const char* line;
        bool version;
    };
    const Case cases[] = {{"tapsutil", false},           {"tapsutil /VER", true},
                          {"tapsutil x/VERBOSE", true},  {"tapsutil /ver", false},
                          {"/VER tapsutil -a", true},    {"tapsutil /VE R", false}};
    for (const Case& c : cases) {
        // A new app for each line, so m_version cannot carry over from the row before.
        CAdapterUtilApp app;
        ASSERT_TRUE(app.Start(c.line)) << c.line;
        EXPECT_EQ(app.m_version, c.version) << c.line;
        EXPECT_EQ(app.m_pages, unsigned(PAGE_FIRMWARE | PAGE_SELFTEST));
        app.ExitInstance();
    }
}

// The board words a product section gives, by the product code's kind.
TEST_F(Frame, ProductBlockFromItsSection) {
    // Each board has its own leading hex digit, so a misplaced word shows which key it came from.
    // Sections also hold keys their kind must ignore: Control Board and CPU Board in Old, Option1
    // Board in OldBare, CPU Board and STP Board in Lane, T-lane Board and STP Board in New.
    ASSERT_TRUE(env.prog.ini(
        "[Old]\r\nProduct=3021 2\r\nMain Board=11 12\r\nI/O Board=21 22 23 24\r\n"
        "Option1 Board=31 32 33 34\r\nOption2 Board=41 42 43 44\r\nOption3 Board=51 52 53 54\r\n"
        "Control Board=61 62\r\nCPU Board=71 72\r\n"
        "[OldBare]\r\nProduct=3021 0\r\nControl Board=61 62\r\nCPU Board=71 72\r\n"
        "Option1 Board=31 32 33 34\r\n"
        "[Lane]\r\nProduct=6100 1\r\nControl Board=61 62\r\n"
        "T-Lane Board=81 82\r\nCPU Board=71 72\r\nI/O Board=21 22\r\nSupertrace Board=91 92\r\n"
        "STP Board=a1 a2\r\nE-MEM Board=b1 b2\r\n"
        "[New]\r\nProduct=5000 1\r\nControl Board=61 62\r\nT-lane Board=81 82\r\nCPU Board=71 72\r\n"
        "Coverage Board=c1 c2\r\nSTP Board=a1 a2\r\n"));
    struct Case {
        const char* section;
        std::vector<std::pair<int, uint16_t>> words; // every other word is 0
    };
    // Values are read as hex: "Product=3021 2" gives word 0 = 0x3021 and word 1 = 2. Words 8 and 9
    // come from I/O Board in Old, T-Lane Board in Lane and CPU Board in OldBare and New.
    const Case cases[] = {
        {"Old",
         {{0, 0x3021}, {1, 2}, {4, 0x11}, {5, 0x12}, {8, 0x21}, {9, 0x22}, {10, 0x23}, {11, 0x24},
          {12, 0x31}, {13, 0x32}, {14, 0x33}, {15, 0x34}, {16, 0x41}, {17, 0x42}, {18, 0x43},
          {19, 0x44}, {20, 0x51}, {21, 0x52}, {22, 0x53}, {23, 0x54}}},
        {"OldBare", {{0, 0x3021}, {4, 0x61}, {5, 0x62}, {8, 0x71}, {9, 0x72}}},
        {"Lane",
         {{0, 0x6100}, {1, 1}, {4, 0x61}, {5, 0x62}, {8, 0x81}, {9, 0x82}, {12, 0x21}, {13, 0x22},
          {16, 0x91}, {17, 0x92}, {20, 0xB1}, {21, 0xB2}}},
        {"New",
         {{0, 0x5000}, {1, 1}, {4, 0x61}, {5, 0x62}, {8, 0x71}, {9, 0x72}, {16, 0xC1}, {17, 0xC2}}},
    };
    for (const Case& c : cases) {
        uint16_t block[44];
        // Zeroed first, so a word that fwReadProduct leaves alone compares as 0.
        std::fill(std::begin(block), std::end(block), 0);
        fwReadProduct(utilProfilePath(), c.section, block);
        // All 44 words are compared, so a board that should be ignored fails the test wherever it
        // lands.
        for (int i = 0; i < 44; ++i) {
            uint16_t want = 0;
            for (const auto& w : c.words)
                if (w.first == i) want = w.second;
            EXPECT_EQ(block[i], want) << c.section << " word " << i;
        }
    }
}

} // namespace
