// The RRM areas over the session fixture's program on hwsim's TAPSTICK2:
// the area check, the RRM Setting dialog (the kernel's areas, the memory
// window following them while running) and the "RRM Setting" section.
#include "prj_test_util.h"
#include "rrmset.h"
#include "res/rrm_ids.h"

#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "util/values.h"
#include "../../code/tests/mm_test_windows.h"
#include "../../options/tests/modal_act.h"

#include <extopt.h>
#include <mm_frame.h>
#include <guisession.h>
#include <guitest.h>
#include <res/mm_ids.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using mvxtest::BoxScript;

// Pairs run address, size, address, size. The sizes may add up to 16 at most, so 8 + 8 + 1 = 17 is
// refused. On an overlap, second is the index of the later row of the clashing two, whichever has
// the lower address: in the case with three rows, rows 1 and 2 clash and it is 2.
TEST(RrmCheck, TotalsAndOverlaps) {
    struct Case {
        std::vector<uint32_t> pairs;
        int rc, second;
    } cases[] = {
        {{}, 0, -1},
        {{0xFE00, 16}, 0, -1},
        {{0xFE00, 8, 0xFE08, 8}, 0, -1},
        {{0xFE00, 8, 0xFE10, 8, 0xFE20, 1}, RRM_ERR_TOTAL, -1},
        {{0xFE00, 17}, RRM_ERR_TOTAL, -1},
        {{0xFE00, 8, 0xFE04, 4}, RRM_ERR_DUPLICATE, 1},
        {{0xFE04, 4, 0xFE00, 8}, RRM_ERR_DUPLICATE, 1},
        {{0xFE00, 1, 0xFE10, 1, 0xFE10, 2}, RRM_ERR_DUPLICATE, 2},
        {{0xFE00, 4, 0xFE04, 4}, 0, -1},          // touching, not overlapping
        {{0xFE00, 0, 0xFE00, 4}, 0, -1},          // a size of 0 takes no room
        {{0xFFFFFFFF, 2, 0x0, 2}, 0, -1},         // no wrap-around
    };
    for (const Case& c : cases) {
        int second = -1;
        EXPECT_EQ(rrmCheckAreas(c.pairs.data(), int(c.pairs.size() / 2), &second), c.rc)
            << c.pairs.size() / 2 << " areas from " << std::hex << (c.pairs.empty() ? 0 : c.pairs[0]);
        EXPECT_EQ(second, c.second);
    }
}

// The count goes in as the room in p, 8 areas of two words each, and comes back as the number of
// areas held. A failed read returns 0xDEAD, which matches none of the expected lists, so the
// comparison in the test fails.
std::vector<uint32_t> kernelAreas() {
    uint32_t p[16] = {};
    uint16_t n = 8;
    if (CfgRRM(1, p, &n) != 0) return {0xDEAD};
    return std::vector<uint32_t>(p, p + 2 * n);
}

// A failed ASSERT leaves this helper only; the test that called it runs on. The kernel is set here
// without the dialog, so the area list is invalidated afterwards to keep it from showing rows from
// before the change.
void setKernelAreas(std::vector<uint32_t> pairs) {
    uint16_t n = uint16_t(pairs.size() / 2);
    ASSERT_EQ(CfgRRM(0, pairs.data(), &n), 0u);
    rrmAreaList().Invalidate();
}

// Text longer than the buffer is cut to 2099 characters and still ends in a zero.
std::string text(HWND d, int id) {
    char t[2100] = {};
    GetDlgItemTextA(d, id, t, sizeof t);
    return t;
}

// The shown text is turned to lower case before the search, so the code has to be passed in lower
// case too, as in "fe01".
bool hasCode(const BoxScript& box, const char* code) {
    for (const auto& s : box.shown()) {
        std::string t = s.text;
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
        if (t.find(code) != std::string::npos) return true;
    }
    return false;
}

// Each test begins with the RAM monitor on and no areas in the kernel. The session and the
// downloaded program are shared by the tests of a process, so a test must leave the chip stopped
// and its windows closed for the next one.
class RrmSession : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        if (!loaded_) {
            const uint32_t rc = s.downloadDemo();
            // An accepted warning counts as loaded. The flag is set only after this check, so
            // after a failed download the next test tries again.
            ASSERT_TRUE(rc == 0 || dnlIsAcceptedWarning(rc)) << std::hex << rc;
            loaded_ = true;
        }
        optSetRamMonitor(1);
        setKernelAreas({});
    }
    void TearDown() override {
        // The dialog may still exist when the message returns, so the pump below waits for it to
        // go; otherwise the next open could find the old dialog with its rows. This also runs when
        // a test has stopped at a failed ASSERT.
        if (HWND d = rrmGetDialogWnd()) SendMessageA(d, WM_COMMAND, IDC_RRM_CLOSE, 0);
        mvxtest::pumpUntil([] { return !rrmGetDialogWnd(); });
        mmtest::closeMemoryWindows();
        setKernelAreas({});
        optSetRamMonitor(0);
    }
    // The dialog by Option > RRM Setting....
    HWND open() {
        sess->chooseMenu(ID_OPT_RRMSET);
        mvxtest::pumpPending();
        return rrmGetDialogWnd();
    }
    // K counts from 0 and the controls of a row lie 5 ids from those of the next, so row 3 has its
    // address at IDC_RRM_ADDR1 + 15. The size is an index in the list, which equals the number of
    // bytes, with 0 for none. CB_SETCURSEL sends no notification by itself, so CBN_SELCHANGE is
    // sent by hand for the dialog to update its total.
    static void row(HWND d, int k, const char* address, int size) {
        SetDlgItemTextA(d, IDC_RRM_ADDR1 + 5 * k, address);
        SendDlgItemMessageA(d, IDC_RRM_SIZE1 + 5 * k, CB_SETCURSEL, size, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_RRM_SIZE1 + 5 * k, CBN_SELCHANGE),
                     LPARAM(GetDlgItem(d, IDC_RRM_SIZE1 + 5 * k).v));
    }
    static void press(HWND d, int id) {
        // SendMessageA returns after the handler has run; the pump then handles what the handler
        // posted.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(d, id).v));
        mvxtest::pumpPending();
    }
    guitest::GuiSession* sess = nullptr;
    static inline bool loaded_ = false;
};

TEST_F(RrmSession, SetPassesTheAreasAndShowsThemAsTheKernelHasThem) {
    const HWND d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(text(d, IDC_RRM_LIMIT), "/   16  Bytes");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_RRM_SET)));
    row(d, 1, "0xfe00", 8); // an empty row before it moves up
    row(d, 3, "0xFE10", 2);
    EXPECT_EQ(text(d, IDC_RRM_TOTAL), "10");
    BoxScript box;
    press(d, IDC_RRM_SET);
    // The first box is read only if the expectation fails, and then the list is not empty.
    EXPECT_TRUE(box.shown().empty()) << box.shown()[0].text;
    EXPECT_EQ(kernelAreas(), (std::vector<uint32_t>{0xFE00, 8, 0xFE10, 2}));
    // Rows 1 and 3 were filled; after Set they stand packed in rows 0 and 1, with the address
    // rewritten in lower case.
    EXPECT_EQ(text(d, IDC_RRM_ADDR1), "0xfe00");
    EXPECT_EQ(text(d, IDC_RRM_ADDR1 + 5), "0xfe10");
    EXPECT_EQ(SendDlgItemMessageA(d, IDC_RRM_SIZE1 + 5, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(text(d, IDC_RRM_ADDR1 + 10), "");
    // Each area with its symbol text, or its address.
    for (int k = 0; k < 2; ++k) {
        const uint32_t a = k ? 0xFE10 : 0xFE00;
        char symbol[2100] = {}, want[2200];
        uint32_t off = 0;
        // The wanted text comes from the same symbol lookup, so the test doesn't depend on what
        // the program has at these addresses. An offset of 0x10 gives "name+0x10", an offset of 0
        // the bare name, and no symbol the address.
        if (SymGetOffset(1, a, symbol, &off) == 0 && symbol[0])
            std::snprintf(want, sizeof want, off ? "%s+%#x" : "%s", symbol, off);
        else
            std::snprintf(want, sizeof want, "%#x", a);
        EXPECT_EQ(text(d, IDC_RRM_SYM1 + 5 * k), want);
    }
    EXPECT_EQ(text(d, IDC_RRM_SYM1 + 10), "");
    // Restore shows the rows last set; Clear empties them.
    press(d, IDC_RRM_CLEAR);
    EXPECT_EQ(text(d, IDC_RRM_ADDR1), "");
    EXPECT_EQ(text(d, IDC_RRM_TOTAL), "0");
    press(d, IDC_RRM_RESTORE);
    EXPECT_EQ(text(d, IDC_RRM_ADDR1 + 5), "0xfe10");
    EXPECT_EQ(text(d, IDC_RRM_TOTAL), "10");
}

TEST_F(RrmSession, RefusedRowsLeaveTheKernelAlone) {
    const HWND d = open();
    ASSERT_TRUE(d);
    {
        BoxScript box;
        box.answer(IDOK);
        row(d, 0, "0xfe00", 8);
        // 0xfe04 lies within the first area, 0xfe00 to 0xfe07, so the overlap is reported and the
        // focus goes to the later row.
        row(d, 1, "0xfe04", 4);
        press(d, IDC_RRM_SET);
        EXPECT_TRUE(hasCode(box, "fe01"));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_RRM_ADDR1 + 5)) << "the second row";
    }
    {
        BoxScript box;
        box.answer(IDOK);
        // Moving the second row to 0xfe10 removes the overlap, which leaves the total, 8 + 8 + 1 =
        // 17, as the one reason for refusal.
        row(d, 1, "0xfe10", 8);
        row(d, 2, "0xfe20", 1);
        EXPECT_EQ(text(d, IDC_RRM_TOTAL), "17");
        press(d, IDC_RRM_SET);
        EXPECT_TRUE(hasCode(box, "fe00"));
    }
    {
        // An address without a size, and a size without an address.
        BoxScript box;
        // A half-filled row brings up no box: the focus just moves to the control that is still
        // missing its value, the size first and then the address.
        press(d, IDC_RRM_CLEAR);
        row(d, 0, "0xfe00", 0);
        press(d, IDC_RRM_SET);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_RRM_SIZE1));
        row(d, 0, "", 4);
        press(d, IDC_RRM_SET);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_RRM_ADDR1));
        EXPECT_TRUE(box.shown().empty());
    }
    EXPECT_EQ(kernelAreas(), std::vector<uint32_t>{});
}

// "0x1234" is the expression 01234 (hexadecimal by its leading 0); the
// other forms go to the kernel as typed.
TEST_F(RrmSession, AddressTextsAreExpressions) {
    const HWND d = open();
    ASSERT_TRUE(d);
    for (const char* t : {"0xfe30", "0fe30", "0XFE30"}) {
        BoxScript box;
        // Without this, the row typed in the round before would still be there.
        press(d, IDC_RRM_CLEAR);
        row(d, 0, t, 1);
        press(d, IDC_RRM_SET);
        EXPECT_EQ(kernelAreas(), (std::vector<uint32_t>{0xFE30, 1})) << t;
    }
}

TEST_F(RrmSession, MemoryWindowOpensItAtTheCaretAndJumpShowsARow) {
    setKernelAreas({0xFE00, 4});
    CMmView* v = mmtest::openMemory(*sess, 0xFE20);
    ASSERT_NE(v, nullptr);
    ::SetFocus(v->Grid(IDC_MM_DATA));
    // The command takes its address from the caret, so the caret has to be in place before the
    // message is sent.
    v->ShowAddress(0xFE20);
    ASSERT_EQ(v->CaretAddress(), 0xFE20);
    SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_RRMSET, 0);
    mvxtest::pumpPending();
    const HWND d = rrmGetDialogWnd();
    ASSERT_TRUE(d);
    EXPECT_EQ(text(d, IDC_RRM_ADDR1), "0xfe00");
    // The kernel's area fills the first row and the caret address takes the next empty one with a
    // size of 1, which makes the total 4 + 1 = 5.
    EXPECT_EQ(text(d, IDC_RRM_ADDR1 + 5), "0xfe20");
    EXPECT_EQ(SendDlgItemMessageA(d, IDC_RRM_SIZE1 + 5, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(text(d, IDC_RRM_TOTAL), "5");
    // With the dialog open a second request takes the next empty row.
    rrmShowDialog("fe40");
    EXPECT_EQ(text(d, IDC_RRM_ADDR1 + 10), "0xfe40");
    // Jump: the row whose control had the focus, in the memory window.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_RRM_ADDR1, EN_SETFOCUS),
                 LPARAM(GetDlgItem(d, IDC_RRM_ADDR1).v));
    press(d, IDC_RRM_JUMP);
    EXPECT_NE(mmShownCaretRow().find("|FE00|"), std::string::npos) << mmShownCaretRow();
    // Delete empties that row.
    press(d, IDC_RRM_DELETE);
    EXPECT_EQ(text(d, IDC_RRM_ADDR1), "");
    // The request for 0xfe40 had added one more byte, so deleting the 4 of the first row leaves 1
    // + 1 = 2.
    EXPECT_EQ(text(d, IDC_RRM_TOTAL), "2");
}

// While the chip runs, "&Set" asks first; the area then follows hwsim's
// pokes in the memory window.
TEST_F(RrmSession, RunningSetAsksAndTheMemoryWindowFollowsTheArea) {
    CMmView* v = mmtest::openMemory(*sess, 0xFE00);
    ASSERT_NE(v, nullptr);
    const HWND d = open();
    ASSERT_TRUE(d);
    ASSERT_TRUE(sess->runLoop());
    row(d, 0, "0xfe00", 8);
    // The confirmation is the shell's own box; its text and the answer.
    for (int answer : {IDCANCEL, IDOK}) {
        std::string asked;
        // Has to be registered before the press, which doesn't return until the modal box is
        // closed. The answer is posted, so that this function can return before the box handles
        // it.
        onNextModal([&](HWND box) {
            asked = text(box, IDC_CONFIRM_TEXT);
            PostMessageA(box, WM_COMMAND, WPARAM(answer), 0);
        });
        press(d, IDC_RRM_SET);
        EXPECT_NE(asked.find("W" "f325"), std::string::npos) << asked;
        EXPECT_EQ(kernelAreas(), answer == IDOK ? (std::vector<uint32_t>{0xFE00, 8})
                                                : std::vector<uint32_t>{});
    }
    // Two different values are poked, so at least one of them differs from what the row showed
    // before and needs a real update.
    for (const char* bytes : {"a5", "3c"}) {
        ASSERT_TRUE(sess->board(std::string("poke fe00 ") + bytes));
        std::string want = bytes;
        std::transform(want.begin(), want.end(), want.begin(), [](unsigned char c) { return std::toupper(c); });
        guitest::PaintedRow r;
        EXPECT_TRUE(mvxtest::pumpUntil([&] {
            // A row holds 16 bytes, so address 0xFE00 is in row 0xFE0 and its byte is the first
            // two characters of the text.
            r = guitest::paintedRow(v->Grid(IDC_MM_DATA), 0xFE0);
            return r.text.substr(0, 2) == want;
        }, 5000)) << bytes << ": " << r.text;
    }
    // Earlier stops are dropped before the command, so that the wait answers to this one.
    sess->forgetStops();
    sess->chooseMenu(ID_RUN_STOP);
    EXPECT_TRUE(sess->waitAfterStop());
}

// The section: what the kernel has, written back on load; "RIRM StartAddr"
// wins over "Num"; "Num" over 8 reads eight pairs.
TEST_F(RrmSession, SectionKeepsTheAreas) {
    const std::string dir = testFolder("rrm");
    ASSERT_FALSE(dir.empty());
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s/a.pri", dir.c_str());
    setKernelAreas({0xFE00, 8, 0xFE10, 4});
    ASSERT_EQ(rrmSaveProject(&ctx), 0);
    const std::string saved = fileText(ctx.path);
    EXPECT_NE(saved.find("[RRM Setting]\nGeometry="), std::string::npos) << saved;
    EXPECT_NE(saved.find("Num=2\nAddress1=0xfe00\nSize1=0x8\nAddress2=0xfe10\nSize2=0x4\nAddress3=0\n"),
              std::string::npos) << saved;
    // Emptied first, so that the areas found afterwards can only come from the load.
    setKernelAreas({});
    ASSERT_EQ(rrmLoadProject(&ctx), 0);
    EXPECT_EQ(kernelAreas(), (std::vector<uint32_t>{0xFE00, 8, 0xFE10, 4}));
    EXPECT_FALSE(rrmGetDialogWnd()) << "closed at save time";

    // Num beyond the table: eight pairs, the rest of the file unread.
    std::string many = "[RRM Setting]\nNum=200\n";
    // Nine pairs are written and eight count. One byte at every second address keeps them from
    // overlapping and their total, 8, under the limit; 16 words are then read back.
    for (int k = 1; k <= 9; ++k) {
        char line[80];
        std::snprintf(line, sizeof line, "Address%d=0x%x\nSize%d=0x1\n", k, 0xFE00 + 2 * k, k);
        many += line;
    }
    std::snprintf(ctx.path, sizeof ctx.path, "%s/b.pri", dir.c_str());
    { std::ofstream(ctx.path) << many; }
    ASSERT_EQ(rrmLoadProject(&ctx), 0);
    EXPECT_EQ(kernelAreas().size(), 16u);

    std::snprintf(ctx.path, sizeof ctx.path, "%s/c.pri", dir.c_str());
    {
        std::ofstream(ctx.path) << "[Extended Option]\nRIRM StartAddr=0fe40\n"
                                   "[RRM Setting]\nNum=2\nAddress1=0xfe00\nSize1=0x8\n"
                                   "Address2=0xfe10\nSize2=0x4\n";
    }
    ASSERT_EQ(rrmLoadProject(&ctx), 0);
    // The start address alone gives one area of the full 16 bytes; the two areas of the section
    // are not added to it.
    EXPECT_EQ(kernelAreas(), (std::vector<uint32_t>{0xFE40, 16}));
    removeFolder(dir);
}

TEST_F(RrmSession, SectionReopensTheDialogThatWasOpen) {
    const std::string dir = testFolder("rrmo");
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s/a.pri", dir.c_str());
    ASSERT_TRUE(open());
    ASSERT_EQ(rrmSaveProject(&ctx), 0);
    EXPECT_EQ(fileText(ctx.path).find("Window=Hide"), std::string::npos);
    press(rrmGetDialogWnd(), IDC_RRM_CLOSE);
    // The dialog has to be gone before the load, or finding it afterwards would prove nothing.
    mvxtest::pumpUntil([] { return !rrmGetDialogWnd(); });
    ASSERT_FALSE(rrmGetDialogWnd());
    ASSERT_EQ(rrmLoadProject(&ctx), 0);
    EXPECT_TRUE(rrmGetDialogWnd());
    removeFolder(dir);
}

} // namespace
