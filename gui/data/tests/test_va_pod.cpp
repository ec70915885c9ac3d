// The watch window on the in-circuit emulator (df0520 behind an ORBPOD, the
// RAM monitor on): values follow the running target on the refresh ticks;
// a download brings every entry back closed with its format and size.
#include "extopt.h"
#include "va_eval.h"
#include "va_rows.h"
#include "va_view.h"

#include "app/frame.h"
#include "app/statusbar.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "util/fmtval.h"
#include "util/nodelist.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

class VaPod : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session(guitest::orbpodOptions());
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        ASSERT_TRUE(downloaded(sess->downloadProgram("demo0520")));
        optSetRamMonitor(1);
        vaClearAll();
        sess->chooseMenu(ID_BROWSE_WATCH);
        view = vaWatchView();
        ASSERT_TRUE(view);
        name = GetDlgItem(view, IDC_VA_NAME);
        value = GetDlgItem(view, IDC_VA_VALUE);
    }
    void TearDown() override {
        if (cpuIsRunning()) {
            sess->forgetStops();
            sess->chooseMenu(ID_RUN_STOP);
            EXPECT_TRUE(sess->waitAfterStop());
        }
        if (view) SendMessageA(GetParent(view), WM_CLOSE, 0, 0);
        vaClearAll();
        optSetRamMonitor(0);
    }
    // TEXT as an entry (SIZE a size code) added at the end.
    void add(const char* text, uint8_t size = VA_SIZE_ADAPTIVE) {
        vaEntryRec e{};
        std::snprintf(e.text, sizeof e.text, "%s", text);
        e.trial = VA_TRIAL_VAR;
        e.sizeCode = size;
        e.count = 1;
        e.format = FMTF_DEFAULT;
        auto r = std::make_unique<vaValueRec>();
        ASSERT_EQ(vaEvaluateEntry(&e, "", 0, r.get()), 0) << text;
        ASSERT_EQ(vaAddRow(view, r.get(), 1, 99, 0), 0) << text;
    }
    std::string shown(HWND grid, int row) { return guitest::paintedRow(grid, row).text; }
    guitest::GuiSession* sess = nullptr;
    HWND view{}, name{}, value{};
};

// A loop copies 0xFB00 to 0xFB01: the ticks while it runs show each byte
// put into 0xFB00 at the watched 0xFB01.
TEST_F(VaPod, RunningValuesFollowTheTargetOnTheTicks) {
    add("0xFB01", VA_SIZE_BYTE);
    ASSERT_TRUE(sess->runLoop({0x8E, 0x00, 0xFB, 0x9E, 0x01, 0xFB, 0xFA, 0xF8}));
    for (const char* byte : {"a5", "3c"}) {
        // 0xFB00 in the emulation RAM (0xF800-0xFFFF a word a byte).
        ASSERT_TRUE(sess->board(std::string("word e0c00 ") + byte));
        const std::string want =
            std::string("0x") + char(std::toupper(byte[0])) + char(std::toupper(byte[1]));
        std::string got;
        EXPECT_TRUE(mvxtest::pumpUntil([&] { return (got = shown(value, 0)) == want; }, 5000))
            << byte << ": " << got;
    }
    EXPECT_TRUE(cpuIsRunning());
}

// After a download every entry stands closed, with its expression, format
// and size, and without its pending edit.
TEST_F(VaPod, ADownloadBringsTheEntriesBackClosed) {
    add("origin");
    add("shade");
    add("0xFB04", VA_SIZE_WORD);
    HGLOBAL* tree = vaTreeHead(VA_TREE_WATCH);
    ASSERT_EQ(vaExpandRows(view, tree, -1, IDC_VA_NAME, IDC_VA_VALUE, 0, 0), 0);
    SendMessageA(name, VCM_SETCURROW, 1, 4);
    ASSERT_EQ(vaSetRowFormat(view, FMTF_DEC), 0);
    ASSERT_EQ(vaCommitEdit(view, 1, "7"), 0);
    ASSERT_EQ(vaVisibleCount(*tree), 5);
    ASSERT_TRUE(downloaded(sess->downloadProgram("demo0520")));
    mvxtest::pumpPending();
    EXPECT_EQ(vaEditListNotEmpty(view), 0);
    ASSERT_EQ(vaVisibleCount(*tree), 3);
    std::vector<std::string> names;
    for (int r = 0; r < 3; ++r)
        names.push_back(shown(name, r));
    EXPECT_EQ(names, (std::vector<std::string>{"+origin", " shade", " 0xFB04"}));
    EXPECT_EQ(shown(value, 0), "0xFB00");
    int32_t level = 0;
    vaLockedRow l(vaRowAt(*tree, 2, &level));
    ASSERT_TRUE(l.d);
    EXPECT_EQ(uint16_t(l.d->rec.format), uint16_t(FMTF_DEC));
    EXPECT_EQ(uint8_t(l.d->rec.adr.sizeCode), uint8_t(VA_SIZE_WORD));
}

} // namespace
