// The memory window on the in-circuit emulator (df0520 behind an ORBPOD):
// the RAM monitor's access marks, Clear Access Monitor and the
// accumulative switch.
#include "mm_access.h"
#include "mm_cache.h"
#include "mm_view.h"
#include "mm_test_windows.h"

#include "app/app.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"
#include <cstdio>
#include <string>

#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include <mvxcore.h>

namespace {

guitest::GuiSession& podSession() {
    return guitest::session(guitest::orbpodOptions());
}

class MmEmulator : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = podSession();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
    }
    void TearDown() override { mmtest::closeMemoryWindows(); }
    CMmView* open(uint32_t address) { return mmtest::openMemory(*sess, address); }
    guitest::GuiSession* sess = nullptr;
};

// The RAM monitor's marks (as the board holds them) on a Byte row: a read
// white on green, a write white on red, both white on blue; Clear Access
// Monitor clears them in the board and the window shows none.
TEST_F(MmEmulator, AccessMarksShowUntilClearAccessMonitor) {
    const struct {
        uint32_t address, cell;
        int column;
        COLORREF back;
    } marks[] = {{0x100, 0x400000, 0, MM_MARK_READ},
                 {0x101, 0x600000, 3, MM_MARK_WRITE},
                 {0x102, 0x400000, 6, MM_MARK_BOTH},
                 {0x102, 0x600000, 6, MM_MARK_BOTH}};
    for (const auto& m : marks) {
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "word %x 1", unsigned(m.cell + 4 * m.address));
        ASSERT_TRUE(sess->board(cmd));
    }
    CMmView* v = open(0x100);
    ASSERT_NE(v, nullptr);
    v->Refresh();
    const HWND data = v->Grid(IDC_MM_DATA);
    const guitest::PaintedRow row = guitest::paintedRow(data, 0x10);
    ASSERT_EQ(row.runs.size(), 3u) << row.text;
    for (const auto& m : marks) {
        EXPECT_EQ(row.backAt(m.column), m.back) << std::hex << m.address;
        EXPECT_EQ(row.textAt(m.column), COLORREF(MM_WHITE));
        EXPECT_EQ(row.backAt(m.column + 2), row.backColour) << "the blank after the cell";
    }
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_ACCCLEAR, 0);
    mvxtest::pumpPending();
    EXPECT_TRUE(guitest::paintedRow(data, 0x10).runs.empty());
    std::string cell;
    ASSERT_TRUE(sess->board("word 400400", &cell));
    EXPECT_EQ(std::stoul(cell, nullptr, 16), 0u) << "cleared in the board";
}

// A running loop that reads 0xFB00 and writes 0xFB01: on the next ticks
// 0xFB00 white on green, 0xFB01 white on red; after the stop they stay
// (accumulative) until Clear Access Monitor.
TEST_F(MmEmulator, ARunningLoopMarksItsReadAndWrite) {
    ASSERT_TRUE(mmGetAccessMonAccumulative());
    // The access cells are coverage's: they record while coverage runs.
    ASSERT_EQ(ExcCovSW(1), 0u);
    CfgRRMAtrClear(1, nullptr, 0);
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    const HWND data = v->Grid(IDC_MM_DATA);
    ASSERT_TRUE(sess->runLoop({0x8E, 0x00, 0xFB, 0x9E, 0x01, 0xFB, 0xFA, 0xF8}));
    guitest::PaintedRow row;
    EXPECT_TRUE(mvxtest::pumpUntil([&] {
        row = guitest::paintedRow(data, 0xFB0);
        return row.runs.size() >= 2;
    }, 5000)) << row.text;
    EXPECT_EQ(row.backAt(0), COLORREF(MM_MARK_READ));
    EXPECT_EQ(row.textAt(0), COLORREF(MM_WHITE));
    EXPECT_EQ(row.backAt(3), COLORREF(MM_MARK_WRITE));
    EXPECT_EQ(row.backAt(6), row.backColour) << "0xFB02 untouched";
    sess->forgetStops();
    sess->chooseMenu(ID_RUN_STOP);
    ASSERT_TRUE(sess->waitAfterStop());
    EXPECT_EQ(guitest::paintedRow(data, 0xFB0).backAt(0), COLORREF(MM_MARK_READ));
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_ACCCLEAR, 0);
    mvxtest::pumpPending();
    EXPECT_TRUE(guitest::paintedRow(data, 0xFB0).runs.empty());
    ExcCovSW(0);
}

// Accumulative is a switch of all memory windows, shown checked in the menu.
TEST_F(MmEmulator, AccumulativeTogglesTheSwitch) {
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    const int before = mmGetAccessMonAccumulative();
    HMENU m = ::CreatePopupMenu();
    ::AppendMenuA(m, MF_STRING, ID_MM_ACCUMULATIVE, "Accumulative");
    for (int want : {before ? 0 : 1, before}) {
        ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_ACCUMULATIVE, 0);
        EXPECT_EQ(mmGetAccessMonAccumulative(), want);
        ::SendMessageA(v->m_hWnd, WM_INITMENU, WPARAM(m.v), 0);
        EXPECT_EQ((::GetMenuState(m, ID_MM_ACCUMULATIVE, MF_BYCOMMAND) & MF_CHECKED) != 0, want != 0);
    }
    ::DestroyMenu(m);
}

// With the switch off a program start clears the marks in the board; with
// it on they stay.
TEST_F(MmEmulator, AProgramStartClearsTheMarksUnlessAccumulative) {
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    for (int accumulative : {0, 1}) {
        mmSetAccessMonAccumulative(accumulative);
        ASSERT_TRUE(sess->board("word 400400 1")); // 0x0100 read
        ASSERT_TRUE(sess->runLoop());
        std::string cell;
        ASSERT_TRUE(sess->board("word 400400", &cell));
        EXPECT_EQ(std::stoul(cell, nullptr, 16), accumulative ? 1u : 0u) << accumulative;
        sess->forgetStops();
        sess->chooseMenu(ID_RUN_STOP);
        ASSERT_TRUE(sess->waitAfterStop());
    }
}

} // namespace
