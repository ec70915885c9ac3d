// The memory window's cache, row texts and pending edits over demo0103 on a
// private hwsim (TAPSTICK2, df0103): rows read once and only when they
// scroll in, cells as hwsim holds them, unmapped cells, typed units written
// alone with the target's other bytes, every pending row written.
#include "mm_access.h"
#include "mm_cache.h"
#include "mm_cells.h"
#include "mm_edit.h"
#include "mm_frame.h"
#include "mm_move.h"
#include "mm_project.h"
#include "mm_settings.h"
#include "mm_view.h"
#include "mm_test_windows.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/printjob.h"
#include "res/shell_ids.h"

#include "session/run.h"
#include "util/values.h"

#include <extopt.h>

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>

#include <bnk_rules.h>
#include <fdlg_model.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <string>
#include <vector>

namespace {

// A zero code or an accepted download warning counts as loaded; any other code fails the setup of
// the test that asked for the download.
bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

// The session and its target are shared by the tests, so bytes poked by one are still there for
// the next and a test pokes what it wants to compare. Pending edits are global too; they are
// dropped before and after each test, so that a failed test can't leave edits for the next one to
// write.
class MmSession : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        // The download runs once per process. The flag is set only after the assertion holds, so a
        // failed download is tried again by the next test.
        if (!loaded_) {
            ASSERT_TRUE(downloaded(s.downloadDemo()));
            loaded_ = true;
        }
        mmClearEdits();
    }
    void TearDown() override { mmClearEdits(); }
    // The last unmapped byte below the internal RAM (0 when none).
    static uint32_t holeBelowRam() {
        // Tests a - 1, so the scan runs from 0xFAFF down to 0x6000 and stops at the first unmapped
        // byte. 0 lies outside that span and can't be mistaken for a hit.
        for (uint32_t a = 0xFB00; a > 0x6000; --a)
            if (!mmIsRangeMapped(a - 1, a - 1)) return a - 1;
        return 0;
    }
    guitest::GuiSession* sess = nullptr;
    // Static in the base class, so MmWindows tests share the flag and don't load the demo a second
    // time.
    static inline bool loaded_ = false;
};

TEST_F(MmSession, RowsAreReadOnceAndOnlyWhenTheyScrollIn) {
    ASSERT_TRUE(sess->board("poke fb00 12340102030405060708090a0b0c0d0e"));
    MmRowCache c;
    // Rows are numbered by address / 16 and both ends count: 0xFB0 to 0xFBF is 0xFB00-0xFBFF,
    // sixteen rows.
    mmCacheUpdate(c, 0xFB0, 0xFBF);
    EXPECT_EQ(c.rowsRead, 16u);
    MmRowContext ctx;
    const MmRowText t = mmCachedRowText(c, 0xFB0, MMF_NEW_WINDOW, ctx);
    EXPECT_EQ(t.text, "12 34 01 02  03 04 05 06  07 08 09 0A  0B 0C 0D 0E");
    // 32 digits, twelve single gaps and three double gaps after every fourth byte: 32 + 12 + 6 =
    // 50. The column numbers used in other tests rest on this layout.
    EXPECT_EQ(t.text.size(), 50u);
    EXPECT_TRUE(t.runs.empty());
    // Big-endian takes the first byte as the high one: 12 34 is 0x1234 = 4660, padded to the five
    // digits a 16-bit value can need.
    EXPECT_EQ(mmCachedRowText(c, 0xFB0, MMF_WORD | MMF_DEC | MMF_BIG, ctx).text.substr(0, 5),
              "04660");
    // 32 nibbles of four binary digits make 128 characters; the other 34 are separators.
    EXPECT_EQ(mmCachedRowText(c, 0xFB0, MMF_NIBBLE | MMF_BIN, ctx).text.size(), 162u);
    // Of these bytes only 0x34 is printable, as "4"; the others lie below 0x20 and show as dots.
    EXPECT_EQ(mmCachedRowText(c, 0xFB0, MMF_ASCII, ctx).text, ".4..............");

    mmCacheUpdate(c, 0xFB0, 0xFBF); // a repaint
    EXPECT_EQ(c.rowsRead, 16u);
    mmCacheUpdate(c, 0xFB1, 0xFC0); // one row down
    // 0xFB1-0xFBF are still cached, so only 0xFC0 is read: 16 + 1.
    EXPECT_EQ(c.rowsRead, 17u);
    // Row 0xFBF has moved from index 15 to index 14 in the cache. Comparing it with the target
    // shows that the kept bytes moved along with their row.
    EXPECT_EQ(mmCachedRowText(c, 0xFBF, MMF_NEW_WINDOW, ctx).text.substr(0, 2),
              sess->peek(0xFBF0, 1));
    mmCacheUpdate(c, 0xFAF, 0xFBE); // two rows up
    // 0xFB0 left the cache on the way down, so it is read again together with 0xFAF: 17 + 2. Rows
    // outside the current range aren't kept.
    EXPECT_EQ(c.rowsRead, 19u);
    EXPECT_EQ(mmCachedRowText(c, 0xFB0, MMF_NEW_WINDOW, ctx).text.substr(0, 5), "12 34");
    mmCacheInvalidate(c); // a tick
    mmCacheUpdate(c, 0xFAF, 0xFBE);
    // Invalidating makes the same range count as unread, so all sixteen rows are read again: 19 +
    // 16.
    EXPECT_EQ(c.rowsRead, 35u);
    // A pass beyond the old size grows the cache.
    mmCacheUpdate(c, 0, 299);
    // None of rows 0-299 was cached, so the count grows by 300: 35 + 300.
    EXPECT_EQ(c.rowsRead, 335u);
}

// A row with mapped and unmapped bytes (the chip's map has none, so the
// cache is filled as its reader fills it): values, and "??" on red runs,
// formatted unit by unit; grey runs in the snapshot state.
TEST(MmRowTexts, HalfMappedRowShowsQuestionMarksOnRed) {
    // The four arrays hold one entry per byte, sixteen for the single row. The cache must be
    // marked valid and its first and last row set, since the row text is looked up from them.
    MmRowCache c;
    c.valid = true;
    c.first = c.last = 0x100;
    c.attr.assign(16, 0);
    c.value.assign(16, 0);
    c.rrm.assign(16, 0);
    c.access.assign(16, 0);
    for (int i = 0; i < 8; ++i) {
        c.attr[size_t(i)] = 2;
        c.value[size_t(i)] = uint8_t(0xA0 + i);
    }
    MmRowContext ctx;
    ctx.background = 0x123456;
    const MmRowText t = mmCachedRowText(c, 0x100, MMF_NEW_WINDOW, ctx);
    EXPECT_EQ(t.text, "A0 A1 A2 A3  A4 A5 A6 A7  ?? ?? ?? ??  ?? ?? ?? ??");
    // One run for each unmapped byte, not one for the whole half row, so the gaps between the
    // cells keep their normal colours.
    ASSERT_EQ(t.runs.size(), 8u);
    for (const MmRun& r : t.runs) {
        EXPECT_EQ(t.text.substr(size_t(r.start), 2), "??");
        EXPECT_EQ(r.text, MM_RED);
        EXPECT_EQ(r.back, 0x123456u);
    }
    // Big-endian words print the bytes in address order, A0 A1 as A0A1. A word made of two
    // unmapped bytes gets four question marks.
    EXPECT_EQ(mmCachedRowText(c, 0x100, MMF_WORD | MMF_HEX | MMF_BIG, ctx).text,
              "A0A1 A2A3  A4A5 A6A7  ???? ????  ???? ????");
    // A mapped byte that can't be printed is a dot and an unmapped one a question mark, so the two
    // stay distinguishable in the ASCII column.
    EXPECT_EQ(mmCachedRowText(c, 0x100, MMF_ASCII, ctx).text, "........????????");
    // The snapshot state replaces the background given in the context with grey; the text isn't
    // affected.
    ctx.snapshot = true;
    EXPECT_EQ(mmCachedRowText(c, 0x100, MMF_NEW_WINDOW, ctx).runs[0].back, MM_GREY);

    // The emulator's access marks replace the runs of a monitored Byte row.
    c.rrm.assign(16, 1);
    // 2 gives the read mark and 1 the write mark; bytes with 0 get no run.
    c.access[0] = 2;
    c.access[1] = 1;
    ctx.emulator = true;
    const MmRowText m = mmCachedRowText(c, 0x100, MMF_NEW_WINDOW, ctx);
    // Byte 0 covers columns 0-1 and byte 1 starts at column 3. The eight red runs of the unmapped
    // half are gone, as the marks replace the run list instead of adding to it.
    ASSERT_EQ(m.runs.size(), 2u);
    EXPECT_EQ(m.runs[0].start, 0);
    EXPECT_EQ(m.runs[0].length, 2);
    EXPECT_EQ(m.runs[0].back, MM_MARK_READ);
    EXPECT_EQ(m.runs[1].start, 3);
    EXPECT_EQ(m.runs[1].back, MM_MARK_WRITE);
    EXPECT_EQ(m.runs[1].text, MM_WHITE);
}

// A Hold window's rows: unreadable units "?" with the row red, units not
// readable while running "*", the rest as taken.
TEST(MmRowTexts, SnapshotRowsMarkUnreadableAndUnmonitoredUnits) {
    // The row mixes four attributes: 0 and 0x47 show as unreadable, 2 can't be read while running,
    // and 0x22 shows the value taken. Running must be set for the "**" cell to appear.
    MmSnapshot snap;
    snap.first = snap.last = 0x100;
    snap.running = true;
    snap.value.assign(16, 0x5A);
    snap.attr.assign(16, 0x22);
    snap.attr[0] = 0;
    snap.attr[1] = 2;
    snap.attr[2] = 0x47;
    const MmRowText t = mmSnapshotText(snap, 0x100, MMF_NEW_WINDOW, false);
    EXPECT_EQ(t.text, "?? ** ?? 5A  5A 5A 5A 5A  5A 5A 5A 5A  5A 5A 5A 5A");
    // One unreadable unit is enough to turn the whole row red.
    EXPECT_TRUE(t.red);
    // The ASCII text has no "*": byte 1 shows its stored 0x5A as "Z", while the unreadable bytes 0
    // and 2 still give "?".
    EXPECT_EQ(mmSnapshotText(snap, 0x100, MMF_ASCII, false).text, "?Z?ZZZZZZZZZZZZZ");
    EXPECT_EQ(mmSnapshotText(snap, 0x100, MMF_WORD | MMF_HEX, false).text.substr(0, 12), "???? ????  5");
    // A row that wasn't taken gives an empty text; it isn't read from the target instead.
    EXPECT_TRUE(mmSnapshotText(snap, 0x101, MMF_NEW_WINDOW, false).text.empty());
    snap.attr.assign(16, 0x22);
    EXPECT_FALSE(mmSnapshotText(snap, 0x100, MMF_NEW_WINDOW, false).red);
}

// "5A" typed at 0xFB04, then hwsim changes 0xFB05: Write in writes one byte
// and keeps hwsim's 0xFB05; a stale or "??" cell is never written.
TEST_F(MmSession, WriteInWritesOnlyTheTypedUnits) {
    // Byte n of this row holds n * 0x11, so the byte under test at 0xFD44 starts as 44 and its
    // neighbour 0xFD45 as 55.
    ASSERT_TRUE(sess->board("poke fd40 00112233445566778899aabbccddeeff"));
    MmRowCache c;
    mmCacheUpdate(c, 0xFD4, 0xFD4);
    const std::string text = mmCachedRowText(c, 0xFD4, MMF_NEW_WINDOW, {}).text;
    int start = 0, last = 0;
    // Byte 4 starts at column 13: four cells of three columns plus the extra gap after byte 3.
    mmCellColumns(0xFD44, MMF_NEW_WINDOW, start, last);
    std::string typed = text;
    char ch = '5';
    // 16 is the answer for a digit that has another digit of its cell behind it; 17 below is the
    // answer for the last digit before a single gap.
    EXPECT_EQ(mmDataCharCheck(typed, start, ch, MMF_NEW_WINDOW), 16);
    typed[size_t(start)] = ch;
    // The caller puts the character into the row text first, and the edit takes the byte from that
    // text. The first digit turns 44 into 54 and returns true; the second makes it 5A and returns
    // false, the byte being pending already.
    EXPECT_TRUE(mmEditTypedData(0xFD4, typed, start, MMF_NEW_WINDOW));
    ch = 'a';
    // The character is passed by reference and comes back in upper case. The text must therefore
    // be changed with ch after the check, not with the key as typed.
    EXPECT_EQ(mmDataCharCheck(typed, start + 1, ch, MMF_NEW_WINDOW), 17);
    EXPECT_EQ(ch, 'A');
    typed[size_t(start) + 1] = ch;
    EXPECT_FALSE(mmEditTypedData(0xFD4, typed, start + 1, MMF_NEW_WINDOW));
    const MmEditRow* e = mmFindEdit(0xFD4);
    ASSERT_NE(e, nullptr);
    // Bit n of the mask stands for byte n of the row, so one typed cell sets bit 4 alone.
    EXPECT_EQ(e->mask, 1u << 4);
    const MmRowText red = mmPendingRowText(e->bytes, e->mask, MMF_NEW_WINDOW, {});
    ASSERT_EQ(red.runs.size(), 1u);
    EXPECT_EQ(red.text.substr(size_t(red.runs[0].start), 2), "5A");

    // The target changes behind the edit. Writing the whole row from the text as it was read would
    // put 55 back over C3.
    ASSERT_TRUE(sess->board("poke fd45 c3"));
    uint32_t written = 0;
    EXPECT_EQ(mmWritePending(&written), 0);
    EXPECT_EQ(written, 1u);
    EXPECT_FALSE(mmEditsPending());
    // 5A comes from the edit, C3 from the later poke, and the other bytes are as first poked.
    EXPECT_EQ(sess->peek(0xFD40, 8), "00 11 22 33 5A C3 66 77");
}

// Rows past 256 bytes are written too; a failing row and those after it
// stay pending, the ones before are written.
TEST_F(MmSession, EveryPendingRowIsWrittenAndAFailureKeepsTheRest) {
    // Twenty rows of sixteen bytes are 320 bytes, 0xFD80-0xFEBF. Each byte is the low byte of row
    // + column, so the last row, 0xFEB, starts EB EC.
    for (uint32_t row = 0xFD8; row < 0xFD8 + 20; ++row)
        for (int i = 0; i < 16; ++i)
            mmEditTypedAscii(row, i, uint8_t(row + uint32_t(i)));
    uint32_t written = 0;
    EXPECT_EQ(mmWritePending(&written), 0);
    EXPECT_FALSE(mmEditsPending());
    // The bound lies well above 256, so a write that stops after 256 bytes fails here.
    EXPECT_GE(written, 300u);
    EXPECT_EQ(sess->peek(0xFEB0, 2), "EB EC") << "row 20 of 20";

    const uint32_t hole = holeBelowRam();
    ASSERT_NE(hole, 0u);
    // The typing order matters: a good row, the hole, then another good row. The hole has the
    // lowest row number, yet 0xFD8 is written before it, so rows are written in the order they
    // were typed and not by address.
    mmEditTypedAscii(0xFD8, 0, 0x77);
    mmEditTypedAscii(hole / 16, hole % 16, 0x01);
    mmEditTypedAscii(0xFD9, 0, 0x66);
    EXPECT_EQ(mmWritePending(&written), kMemNotMapped);
    EXPECT_EQ(sess->peek(0xFD80, 1), "77");
    // The failing row stays at the head of the list and the row never reached follows it. TearDown
    // drops both.
    ASSERT_EQ(mmEditList().size(), 2u);
    EXPECT_EQ(mmEditList()[0].row, hole / 16);
    EXPECT_EQ(mmEditList()[1].row, 0xFD9u);
    // 0xFD90 still holds D9 from the first part of the test, so 66 would show that writing went on
    // after the failure.
    EXPECT_NE(sess->peek(0xFD90, 1), "66");
}

std::string titleOf(HWND w) {
    char t[256] = "";
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// Memory windows opened by Browse > Memory at 0xFB00, closed again after
// each test.
class MmWindows : public MmSession {
  protected:
    void TearDown() override {
        // The views are closed before the base class drops the pending edits, so no window is left
        // to show them.
        mmtest::closeMemoryWindows();
        MmSession::TearDown();
    }
    CMmView* open(uint32_t address) { return mmtest::openMemory(*sess, address); }
    // The open edit of GRID (its one child that is no scroll window).
    static HWND editOf(HWND grid) {
        // The grid's scroll windows are children as well; skipping both leaves the edit. A null
        // handle means that no edit is open.
        for (HWND c = ::GetWindow(grid, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
            if (c != vcGetScrollWnd(grid, true) && c != vcGetScrollWnd(grid, false)) return c;
        return HWND();
    }
    // CHARS typed into the data grid's edit of V.
    static void type(CMmView* v, const std::string& chars) {
        // The characters go to the cell where the caret stands, so callers first send
        // WM_FR_SHOWADDR with the address to type at. The cast keeps characters above 0x7F from
        // being sign-extended into the message parameter.
        const HWND field = editOf(v->Grid(IDC_MM_DATA));
        for (char c : chars)
            ::SendMessageA(field, WM_CHAR, WPARAM(uint8_t(c)), 0);
        mvxtest::pumpPending();
    }
};

TEST_F(MmWindows, RowsInEveryFormatAndTypedCellsRedUntilWriteIn) {
    ASSERT_TRUE(sess->board("poke fb00 12340102030405060708090a0b0c0d0e"));
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->AsciiShown());
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_ASCII, 0);
    ASSERT_TRUE(v->AsciiShown());
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0xFB00);
    v->Refresh();
    EXPECT_EQ(titleOf(v->GetFrame()->m_hWnd), "Memory");
    // The address, data and ASCII grids use the same row number, address / 16, so one number picks
    // the matching row in each.
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_MM_ADDR), 0xFB0).text, "FB00");
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_MM_DATAHEAD), 0).text.substr(0, 16),
              "+0 +1 +2 +3  +4 ");
    const guitest::PaintedRow row = guitest::paintedRow(v->Grid(IDC_MM_DATA), 0xFB0);
    EXPECT_EQ(row.text, "12 34 01 02  03 04 05 06  07 08 09 0A  0B 0C 0D 0E");
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_MM_ASCII), 0xFB0).text, ".4..............");

    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_WORD, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_DEC, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_BIG, 0);
    // Unit, radix and byte order are set by separate commands and combine: 12 34 as a big-endian
    // decimal word is 04660, as in the cache test.
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_MM_DATA), 0xFB0).text.substr(0, 5), "04660");
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_NIBBLE, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_BIN, 0);
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_MM_DATA), 0xFB0).text.size(), 162u);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_BYTE, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_HEX, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_LITTLE, 0);

    // A second window opens Static and numbered.
    CMmView* second = open(0xFB00);
    // The first window is Active already, so opening the same address again must give a second
    // view, not return the first.
    ASSERT_NE(second, v);
    EXPECT_EQ(second->GetFrame()->GetMode(), MDI_MODE_STATIC);
    EXPECT_EQ(titleOf(second->GetFrame()->m_hWnd).rfind("Memory [", 0), 0u);
    EXPECT_TRUE(second->AsciiShown()) << "the Active window's settings";

    // "5A" at 0xFB04 in the first window: red in both windows' grids.
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0xFB04);
    type(v, "5a");
    // Pending edits belong to no single window. The loop below therefore activates and paints both
    // and expects the same red cell in each.
    ASSERT_TRUE(mmEditsPending());
    for (CMmView* w : {v, second}) {
        ::SendMessageA(appMdiClient(), WM_MDIACTIVATE, WPARAM(w->GetFrame()->m_hWnd.v), 0);
        mvxtest::pumpPending();
        const guitest::PaintedRow d = guitest::paintedRow(w->Grid(IDC_MM_DATA), 0xFB0);
        ASSERT_EQ(d.text.size(), 50u) << (w == v ? "first" : "second");
        // Byte 4 lies at columns 13-14 and byte 3 at 9-10, so column 10 serves as the check that
        // the neighbour isn't red.
        EXPECT_EQ(d.text.substr(13, 2), "5A");
        EXPECT_EQ(d.textAt(13), COLORREF(MM_RED));
        EXPECT_NE(d.textAt(10), COLORREF(MM_RED));
        const guitest::PaintedRow a = guitest::paintedRow(w->Grid(IDC_MM_ASCII), 0xFB0);
        ASSERT_EQ(a.text.size(), 16u);
        // The ASCII grid has one column per byte, so the same edit shows there at column 4, 0x5A
        // being "Z".
        EXPECT_EQ(a.text.substr(4, 1), "Z");
        EXPECT_EQ(a.textAt(4), COLORREF(MM_RED));
    }
    EXPECT_TRUE(::IsWindowEnabled(v->Grid(IDC_MM_WRITEIN)));

    // 0xFB05 held 04. C3 must survive Write in, as only the typed byte is sent to the target.
    ASSERT_TRUE(sess->board("poke fb05 c3"));
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_EDIT_WRITEIN, 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(mmEditsPending());
    EXPECT_EQ(sess->peek(0xFB04, 2), "5A C3");
    ::SendMessageA(appMdiClient(), WM_MDIACTIVATE, WPARAM(v->GetFrame()->m_hWnd.v), 0);
    mvxtest::pumpPending();
    // The row is painted again after the write: the value stays and the red goes, since red
    // follows the pending state and not the difference from an earlier value.
    const guitest::PaintedRow after = guitest::paintedRow(v->Grid(IDC_MM_DATA), 0xFB0);
    ASSERT_EQ(after.text.size(), 50u);
    EXPECT_EQ(after.text.substr(13, 2), "5A");
    EXPECT_NE(after.textAt(13), COLORREF(MM_RED)) << "written, no longer pending";

    // Esc drops a typed value.
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0xFB06);
    type(v, "77");
    ASSERT_TRUE(mmEditsPending());
    ::SendMessageA(v->m_hWnd, VCN_ESCAPE, 0, 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(mmEditsPending());
    // 05 is the byte poked at the start of the test; Esc must forget the 77 without writing it.
    EXPECT_EQ(sess->peek(0xFB06, 1), "05");
}

// Active on the Static window turns the first one Static; Jump > Memory
// (the frame's show-memory request) reuses the Active window.
TEST_F(MmWindows, OneActiveWindowAndJumpsReuseIt) {
    CMmView* first = open(0xFB00);
    CMmView* second = open(0xFB40);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    ::SendMessageA(second->m_hWnd, WM_COMMAND, ID_WINDOW_ACTIVE, 0);
    EXPECT_EQ(second->GetFrame()->GetMode(), MDI_MODE_ACTIVE);
    EXPECT_EQ(first->GetFrame()->GetMode(), MDI_MODE_STATIC);
    EXPECT_EQ(titleOf(second->GetFrame()->m_hWnd), "Memory");
    // Counted before the jump, so that a jump opening a window of its own would be noticed.
    const int n = mmViewCount();
    ::SendMessageA(appMainWnd(), WM_FR_SHOWMEM, 1, 0xFC20);
    mvxtest::pumpPending();
    EXPECT_EQ(mmViewCount(), n);
    // The row starts at -1, so a request that fills in nothing can't pass. Address 0xFC20 is row
    // 0xFC2.
    VcCaretCell c{-1, 0, 0};
    ::SendMessageA(second->Grid(IDC_MM_DATA), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(c.row, 0xFC2);
    // A null window is the answer for an address that can't be shown; no window is moved for it.
    EXPECT_EQ(mmJumpToAddress(0x10000, 1), HWND()) << "above the highest address";
}

// A row chosen in the address column takes the data grid's edit there, at
// the column the caret had.
TEST_F(MmWindows, ARowChosenInTheAddressColumnMovesTheEdit) {
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    const HWND data = v->Grid(IDC_MM_DATA);
    // Column 3 is the first digit of the row's second byte. After the row change the caret must be
    // in row 0xFB4, still at column 3.
    VcCaretCell at{0xFB0, 3, 3};
    ::SendMessageA(data, VCM_BEGINEDIT, 0, reinterpret_cast<LPARAM>(&at));
    ::SendMessageA(v->Grid(IDC_MM_ADDR), VCM_SETCURROW, 1, 0xFB4);
    mvxtest::pumpPending();
    VcCaretCell c{-1, 0, 0};
    ASSERT_EQ(::SendMessageA(data, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)), 0);
    EXPECT_EQ(c.row, 0xFB4);
    EXPECT_EQ(c.selEnd, 3);
}

// Hold freezes the visible rows: a later write and a refresh leave
// them, only they are shown, nothing can be typed; Static shows live
// memory again under a Static number.
TEST_F(MmWindows, HoldFreezesTheVisibleRowsUntilStatic) {
    ASSERT_TRUE(sess->board("poke fb00 11"));
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    const HWND data = v->Grid(IDC_MM_DATA);
    // Taken before Hold, since these are the rows that Hold must freeze and the grid must be
    // limited to.
    const auto top = int32_t(::SendMessageA(data, VCM_GETTOPROW, 0, 0));
    const auto bottom = int32_t(::SendMessageA(data, VCM_GETBOTTOMROW, 0, 0));
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_HOLD, 0);
    ASSERT_NE(v->Snapshot(), nullptr);
    EXPECT_EQ(v->GetFrame()->GetMode(), MDI_MODE_HOLD);
    EXPECT_EQ(titleOf(v->GetFrame()->m_hWnd).rfind("Memory [", 0), 0u);
    // Hold takes the window out of the Active role and no other window steps in.
    EXPECT_EQ(mmActiveWindow(), nullptr);
    VcRange rows{};
    ::SendMessageA(data, VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&rows));
    EXPECT_EQ(rows.first, top);
    // Both ends are visible rows, hence the + 1.
    EXPECT_EQ(rows.count, bottom - top + 1);
    // The write goes straight to the target, past the held window. Live memory is now 22 while the
    // snapshot keeps 11, which tells the two apart both here and after Static.
    const uint8_t later = 0x22;
    ASSERT_EQ(mmWriteBytesAt(0xFB00, &later, 1), 0u);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_WINDOW_REFRESH, 0);
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_REFRESH, 0, 0);
    // Neither the Refresh command nor the frame's refresh message may replace the frozen bytes.
    EXPECT_EQ(guitest::paintedRow(data, 0xFB0).text.substr(0, 2), "11");
    EXPECT_FALSE(::IsWindowEnabled(v->Grid(IDC_MM_WRITEIN)));
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0xFB00);
    type(v, "99");
    EXPECT_FALSE(mmEditsPending()) << "read-only";
    // No Active window is left: Browse > Memory opens one; an address
    // outside the frozen rows keeps the held window as it is.
    CMmView* fresh = open(0xFC00);
    ASSERT_NE(fresh, v);
    EXPECT_EQ(fresh->GetFrame()->GetMode(), MDI_MODE_ACTIVE);
    ::SendMessageA(fresh->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0xFC00);
    type(fresh, "1");
    // One digit is enough to make a byte pending; the cell needn't be complete.
    ASSERT_TRUE(mmEditsPending());
    EXPECT_TRUE(::IsWindowEnabled(fresh->Grid(IDC_MM_WRITEIN)));
    EXPECT_FALSE(::IsWindowEnabled(v->Grid(IDC_MM_WRITEIN))) << "a held window's buttons stay";
    ::SendMessageA(fresh->m_hWnd, WM_COMMAND, ID_WINDOW_REFRESH, 0);
    // On a window that isn't held, Refresh throws pending edits away without writing them.
    EXPECT_FALSE(mmEditsPending());
    // Row 0x10 isn't among the frozen rows, so the request returns 1 and opens no further window.
    EXPECT_EQ(::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0x0100), 1);
    EXPECT_EQ(mmViewCount(), 2);
    // A second Hold on a held window changes nothing.
    const MmSnapshot* snap = v->Snapshot();
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_HOLD, 0);
    // The same pointer shows that the snapshot wasn't taken anew; a second one would hold 22
    // instead of 11.
    EXPECT_EQ(v->Snapshot(), snap);

    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_WINDOW_STATIC, 0);
    // Leaving Hold drops the snapshot and gives the window mode 0 and a Static number. Mode 0 is
    // also the one in which it can have settings of its own.
    EXPECT_EQ(v->Snapshot(), nullptr);
    EXPECT_EQ(v->GetFrame()->GetMode(), MDI_MODE_STATIC);
    EXPECT_EQ(propGetMode(v->m_hWnd), 0);
    EXPECT_NE(mmSettingsOf(v->m_hWnd).checks.statics, 0);
    ::SendMessageA(data, VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&rows));
    // The grid spans the whole address space again: a top address of 0xFFFF gives 0xFFF + 1 = 4096
    // rows.
    EXPECT_EQ(rows.first, 0);
    EXPECT_EQ(rows.count, int32_t(bnkGetMaxAddrB() / 16 + 1));
    ::SendMessageA(appMdiClient(), WM_MDIACTIVATE, WPARAM(v->GetFrame()->m_hWnd.v), 0);
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0xFB00);
    // 22 was written during Hold, so the row now comes from the target and not from the old
    // snapshot.
    EXPECT_EQ(guitest::paintedRow(data, 0xFB0).text.substr(0, 2), "22");
}

// A Static window's format is its own; the Active window's is the global
// one, which new windows take.
TEST_F(MmWindows, StaticWindowsKeepSettingsOfTheirOwn) {
    CMmView* active = open(0xFB00);
    CMmView* other = open(0xFB00);
    ASSERT_NE(other, active);
    // A Static window has its own settings from the start. Making them again must succeed and
    // leave it with a single copy.
    EXPECT_EQ(mmMakePrivateSettings(other->m_hWnd, mmGlobalSettings()), 0)
        << "a second copy replaces the first";
    ::SendMessageA(other->m_hWnd, WM_COMMAND, ID_MM_DEC, 0);
    // Dec was sent to the Static window, so the global radix is still Hex.
    EXPECT_EQ(mmGlobalSettings().radixCmd, ID_MM_HEX);
    EXPECT_EQ(mmSettingsOf(other->m_hWnd).radixCmd, ID_MM_DEC);
    ::SendMessageA(active->m_hWnd, WM_COMMAND, ID_MM_WORD, 0);
    EXPECT_EQ(mmGlobalSettings().unitCmd, ID_MM_WORD);
    CMmView* third = open(0xFB00);
    // Unit 2 is Word and radix 3 is Hex; Dec would be 2. The third window has the Active window's
    // Word and not the second one's Dec.
    EXPECT_EQ(third->Unit(), 2) << "the Active window's unit";
    EXPECT_EQ(third->Radix(), 3);
    // Made Active, the Static window's settings become the global ones.
    ::SendMessageA(other->m_hWnd, WM_COMMAND, ID_WINDOW_ACTIVE, 0);
    EXPECT_EQ(mmGlobalSettings().radixCmd, ID_MM_DEC);
    EXPECT_EQ(active->GetFrame()->GetMode(), MDI_MODE_STATIC);
    // The window that loses the Active role keeps Word in a copy of its own, although the global
    // settings have just been replaced.
    EXPECT_EQ(mmSettingsOf(active->m_hWnd).unitCmd, ID_MM_WORD);
    // If its property still pointed at the global settings, later changes in the new Active window
    // would alter this one too.
    EXPECT_NE(propGetData(active->m_hWnd), reinterpret_cast<uint8_t*>(&mmGlobalSettings()));
    // Not in mode 0: no copy.
    ::SendMessageA(third->m_hWnd, WM_COMMAND, ID_MM_HOLD, 0);
    EXPECT_EQ(mmMakePrivateSettings(third->m_hWnd, mmGlobalSettings()), -1);
}

// The hidden address combo starts with the newest history entry and is
// refilled newest first when it drops down; typing into it is noted.
TEST_F(MmWindows, TheAddressComboFollowsTheHistory) {
    // The history is global, so it is emptied at both ends of the test. AddHead puts the newest
    // entry first.
    mmAddrHistory().RemoveAll();
    mmAddrHistory().AddHead("0xFB00");
    mmAddrHistory().AddHead("main");
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    const HWND combo = v->Grid(IDC_MM_HISTORY);
    char text[64] = "";
    ::GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "main");
    // Added while the window is open; the combo picks it up at the next drop-down.
    mmAddrHistory().AddHead("0x10");
    ::SendMessageA(v->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MM_HISTORY, CBN_DROPDOWN), LPARAM(combo.v));
    // Exactly the three history entries: refilling must not append to what an earlier fill left.
    ASSERT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    ::SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "0x10");
    // The flag is global and may be set already; clearing it makes the check below prove that
    // CBN_EDITCHANGE sets it.
    mmSetComboEdited(false);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MM_HISTORY, CBN_EDITCHANGE), LPARAM(combo.v));
    EXPECT_TRUE(mmComboEdited());
    mmAddrHistory().RemoveAll();
}

// A program start drops pending edits unwritten.
TEST_F(MmWindows, PendingEditsVanishWhenTheProgramStarts) {
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    const std::string before = sess->peek(0xFB08, 1);
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0xFB08);
    // The typed value must differ from the one in memory, or the last check couldn't tell a
    // dropped edit from a written one.
    type(v, before == "EE" ? "11" : "EE");
    ASSERT_TRUE(mmEditsPending());
    ASSERT_TRUE(sess->runLoop());
    EXPECT_FALSE(mmEditsPending());
    sess->forgetStops();
    // The program is stopped before the byte is compared, and the next test finds the target
    // stopped.
    sess->chooseMenu(ID_RUN_STOP);
    EXPECT_TRUE(sess->waitAfterStop());
    EXPECT_EQ(sess->peek(0xFB08, 1), before);
}

// The rows a paint pass shows are read once: a repaint reads nothing,
// scrolling one row reads that row, a refresh tick the visible rows.
TEST_F(MmWindows, APaintPassReadsOnlyRowsNotCachedYet) {
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    const HWND data = v->Grid(IDC_MM_DATA);
    // The first painting fills the cache; the count taken after it is the base for the steps
    // below.
    const size_t visible = guitest::paintedRows(data).size();
    ASSERT_GT(visible, 4u);
    const uint32_t read = v->Cache().rowsRead;
    guitest::paintedRows(data);
    EXPECT_EQ(v->Cache().rowsRead, read) << "a repaint";
    const auto top = int32_t(::SendMessageA(data, VCM_GETTOPROW, 0, 0));
    VcScrollReq down{-1, top + 1, data};
    ::SendMessageA(data, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&down));
    guitest::paintedRows(data);
    // The rows that stay visible come from the cache, so scrolling by one costs one row.
    EXPECT_EQ(v->Cache().rowsRead, read + 1) << "one row scrolled in";
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_REFRESH, 0, 0);
    const size_t now = guitest::paintedRows(data).size();
    // The number of rows in the cache after the tick, both ends included. Each must have been read
    // exactly once.
    const uint32_t pass = v->Cache().last - v->Cache().first + 1;
    EXPECT_EQ(v->Cache().rowsRead, read + 1 + pass) << "a tick";
    EXPECT_LE(pass, now + 2) << "the visible rows and a part-row below";
}

// Running with a 16-byte RAM-monitor area at 0xFB00: the main frame's
// refresh tick rereads the visible rows, so the area follows hwsim's pokes
// while every other cell shows "*".
TEST_F(MmWindows, RunningTheRamMonitorAreaFollowsTheTarget) {
    optSetRamMonitor(1);
    // Start address and length in bytes; n is the number of such areas. The area list is
    // invalidated after the configuration changes, here and at the end, so that it doesn't go on
    // with the old areas.
    uint32_t area[2] = {0xFB00, 16};
    uint16_t n = 1;
    ASSERT_EQ(CfgRRM(0, area, &n), 0u);
    rrmAreaList().Invalidate();
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(sess->runLoop({0x8E, 0x00, 0xFB, 0x9E, 0x01, 0xFB, 0xFA, 0xF8}));
    // Two different values one after the other: a row read once and never refreshed would pass the
    // first and fail the second.
    for (const char* bytes : {"a5", "3c"}) {
        ASSERT_TRUE(sess->board(std::string("poke fb00 ") + bytes));
        // The poke uses lower-case digits and the window paints upper case, so "a5" is awaited as
        // "A5".
        const std::string want = std::string(1, char(std::toupper(bytes[0]))) +
                                 char(std::toupper(bytes[1]));
        // Declared outside the lambda so that a timeout can report the last text painted.
        guitest::PaintedRow row;
        // No refresh is sent by the test. Messages are pumped for up to five seconds, so the
        // update has to come from the frame's own tick.
        EXPECT_TRUE(mvxtest::pumpUntil([&] {
            row = guitest::paintedRow(v->Grid(IDC_MM_DATA), 0xFB0);
            return row.text.substr(0, 2) == want;
        }, 5000)) << bytes << ": " << row.text;
        // 0xFB10 is the first byte after the area 0xFB00-0xFB0F and can't be read while the
        // program runs.
        EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_MM_DATA), 0xFB1).text.substr(0, 5), "** **");
    }
    sess->forgetStops();
    sess->chooseMenu(ID_RUN_STOP);
    EXPECT_TRUE(sess->waitAfterStop());
    // Count 0 removes the area. Together with switching the monitor off this restores the global
    // state that later tests start from.
    uint16_t none = 0;
    CfgRRM(0, area, &none);
    rrmAreaList().Invalidate();
    optSetRamMonitor(0);
}

TEST(MmChecks, TypedCharactersByRadix) {
    // The caret is a column of the row text. In a Byte Hex row, column 0 starts a cell and gives
    // 16, column 2 is a gap and is refused, column 10 is the last digit before a double gap and
    // gives 19, column 49 ends the row and gives 18, and column 50 lies behind it and is refused.
    struct Case {
        uint16_t format;
        char ch;
        int caret;
        int want;
    } cases[] = {
        {MMF_BYTE | MMF_HEX, 'g', 0, MM_REJECT}, {MMF_BYTE | MMF_BIN, '2', 0, MM_REJECT},
        {MMF_BYTE | MMF_BIN, '1', 0, 16},        {MMF_BYTE | MMF_OCT, '8', 0, MM_REJECT},
        {MMF_BYTE | MMF_DEC, '9', 0, 16},        {MMF_BYTE | MMF_HEX, '1', 2, MM_REJECT},
        {MMF_BYTE | MMF_HEX, '1', 10, 19},       {MMF_BYTE | MMF_HEX, '1', 49, 18},
        {MMF_BYTE | MMF_HEX, '1', 50, MM_REJECT},
    };
    const uint8_t zero[16] = {};
    for (const Case& k : cases) {
        const std::string text = mmFormatCells(zero, 16, uint16_t(k.format | MMF_ZERO), 0);
        // A copy, because the check can change the character it is given.
        char ch = k.ch;
        EXPECT_EQ(mmDataCharCheck(text, k.caret, ch, k.format), k.want) << k.ch << k.caret;
    }
    // In ASCII each column is a cell: the control character 8 is refused, column 15 is the last
    // and gives 18 as in the data grid, and column 16 lies outside.
    EXPECT_EQ(mmAsciiCharCheck(16, 3, 8), MM_REJECT);
    EXPECT_EQ(mmAsciiCharCheck(16, 15, 'x'), 18);
    EXPECT_EQ(mmAsciiCharCheck(16, 16, 'x'), MM_REJECT);
}

// The Move dialog driven once it is up.
class DrivenMoveDlg : public CMemMoveDlg {
  public:
    using CMemMoveDlg::CMemMoveDlg;
    // Called from OnInitDialog, before the dialog's message loop runs. A message that closes the
    // dialog therefore has to be posted, not sent.
    std::function<void(HWND)> act;
    std::string proposed;
    BOOL OnInitDialog() override {
        // The base class fills the address field, so it has to run before the proposal is read;
        // act may then overwrite the field without changing what was noted.
        const BOOL r = CMemMoveDlg::OnInitDialog();
        proposed = text(m_hWnd);
        if (act) act(m_hWnd);
        return r;
    }
    static std::string text(HWND w) {
        char t[600] = "";
        GetDlgItemTextA(w, IDC_MMMV_TO, t, sizeof t);
        return t;
    }
};

// The stop PC proposed as "0x10"; the highest address taken, one more,
// an empty text and a bad expression refused with their codes and nothing
// stored; Restore picks the history entry that begins with the proposal.
TEST_F(MmWindows, MoveProposesTheStopPcAndRefusesAddressesAboveTheTop) {
    mmAddrHistory().RemoveAll();
    char top[32], above[32];
    std::snprintf(top, sizeof top, "0x%X", bnkGetMaxAddrB());
    std::snprintf(above, sizeof above, "0x%X", bnkGetMaxAddrB() + 1);
    struct Case {
        const char* text;
        int code;
    } cases[] = {{top, 0}, {above, 0xF501}, {"", 0xF004}, {"main+", 0xF008}};
    const uint32_t pc = frmCore()->GetStopPc();
    // The expected proposal "0x10" depends on where the session stopped, so this is checked before
    // any dialog opens.
    ASSERT_EQ(pc, 0x10u);
    for (const Case& c : cases) {
        // 0x77 is none of the addresses typed, so finding it afterwards proves that a refused text
        // stored nothing. The last field is the address the dialog proposes.
        mmMoveRec rec{0x77, nullptr, pc};
        DrivenMoveDlg d(CWnd::FromHandle(appMainWnd()), &rec);
        d.act = [&](HWND w) {
            // Both messages wait in the queue until the dialog runs. A refused OK leaves it open
            // and the queued Cancel then closes it; without Cancel, DoModal would never return.
            SetDlgItemTextA(w, IDC_MMMV_TO, c.text);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
            if (c.code) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        };
        mvxtest::BoxScript boxes;
        // The answer must be in place before DoModal, as the error box appears while that call is
        // still running.
        if (c.code) boxes.answer(IDOK);
        const INT_PTR r = d.DoModal();
        EXPECT_EQ(d.proposed, "0x10");
        if (c.code) {
            EXPECT_EQ(r, IDCANCEL) << c.text << ": the dialog stayed open";
            EXPECT_EQ(rec.address, 0x77u) << c.text;
            ASSERT_EQ(boxes.shown().size(), 1u) << c.text;
            char hex[8];
            // The box shows the code as four lower-case hex digits, 0xF501 as "f501".
            std::snprintf(hex, sizeof hex, "%04x", c.code);
            EXPECT_NE(boxes.shown()[0].text.find(hex), std::string::npos) << boxes.shown()[0].text;
        } else {
            EXPECT_EQ(r, IDOK);
            EXPECT_EQ(rec.address, bnkGetMaxAddrB());
        }
    }
    // Four texts were tried and one accepted; the refused ones must not reach the history either.
    ASSERT_EQ(mmAddrHistory().GetCount(), 1) << "only the accepted text";
    EXPECT_STREQ(mmAddrHistory().GetAt(0), top);
    // Restore: "0x1" selects "0x1234"; the first proposal stays as it was.
    mmAddrHistory().AddHead("0x1234");
    // Address 1 is proposed as "0x1", the beginning of "0x1234" but not of the top address that is
    // also in the history.
    mmMoveRec rec{0, nullptr, 1};
    DrivenMoveDlg d(CWnd::FromHandle(appMainWnd()), &rec);
    std::string restored;
    d.act = [&](HWND w) {
        // Sent, not posted, so that the field already holds the restored text when it is read on
        // the next line.
        SendMessageA(w, WM_COMMAND, IDC_MMMV_RESTORE, 0);
        restored = DrivenMoveDlg::text(w);
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    };
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.proposed, "0x1");
    EXPECT_EQ(restored, "0x1234");
    EXPECT_EQ(rec.address, 0x1234u);
    mmAddrHistory().RemoveAll();
}

// Reads the whole file; one that can't be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the text from the header up to the next line that starts with a bracket, or to the end
// of the file. The closing bracket is part of the search, so "Memory" doesn't find "[Memory1]". An
// empty result means that the section is missing.
std::string section(const std::string& all, const std::string& name) {
    const size_t at = all.find("[" + name + "]\n");
    if (at == std::string::npos) return std::string();
    const size_t end = all.find("\n[", at + 1);
    return all.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Three Static windows write Memory1-3 and delete the Memory4-9 an older
// save left; loading reopens the Active window and the three Static ones
// with their formats; without a window Window=Hide opens none.
TEST_F(MmWindows, ProjectSectionsReopenTheActiveAndStaticWindows) {
    CMmView* active = open(0xFB00);
    ASSERT_NE(active, nullptr);
    ::SendMessageA(active->m_hWnd, WM_COMMAND, ID_MM_WORD, 0);
    ::SendMessageA(active->m_hWnd, WM_COMMAND, ID_MM_DEC, 0);
    ::SendMessageA(active->m_hWnd, WM_COMMAND, ID_MM_BIG, 0);
    for (uint32_t a : {0xFB40u, 0xFC00u, 0xFD00u})
        ASSERT_NE(open(a), nullptr);
    ::SendMessageA(mmViewAt(3)->m_hWnd, WM_COMMAND, ID_MM_ASCII, 0);
    mmAddrHistory().RemoveAll();
    mmAddrHistory().AddHead("0xFB00");
    mmAddrHistory().AddHead("main");
    const std::string dir = mvx_test_temp_dir("mmprj");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/p.prj";
    {
        // Sections of an older save with more windows. If they stayed, the next load would find
        // windows that no longer exist.
        std::ofstream out(path);
        for (int n = 4; n <= 6; ++n)
            out << "[Memory" << n << "]\nGeometry=1, 2, 3, 4\n\n";
    }
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s", path.c_str());
    ASSERT_EQ(mmPrjSave(&ctx), 0);
    const std::string all = slurp(path);
    const std::string mem = section(all, "Memory");
    // The history is written oldest first: Address1 is 0xFB00, which was added before main.
    // Loading adds the entries in that order, which makes main the newest again.
    for (const char* k : {"Window=Normal", "Format=Dec", "Mode=Word", "Endian=Big", "Ascii=OFF",
                          "DispStart=0000FB00", "Address1=0xFB00", "Address2=main", "Address16=",
                          "SaveRange=", "Accumulative="})
        EXPECT_NE(mem.find(k), std::string::npos) << k << "\n" << mem;
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(section(all, "Memory" + std::to_string(n)), "") << n << "\n" << all;
    EXPECT_NE(section(all, "Memory1").find("Ascii=ON"), std::string::npos)
        << "the MDI client lists the newest window first\n" << all;
    EXPECT_EQ(section(all, "Memory1").find("Address1"), std::string::npos) << "only the first";
    for (int n = 4; n <= 9; ++n)
        EXPECT_EQ(all.find("[Memory" + std::to_string(n) + "]"), std::string::npos) << all;

    // Emptied so that entries found afterwards can only come from the project.
    mmAddrHistory().RemoveAll();
    ASSERT_EQ(mmPrjLoad(&ctx), 0);
    mvxtest::pumpPending();
    // The four windows were still open when the load began, so a count of four means that loading
    // doesn't add to them.
    ASSERT_EQ(mmViewCount(), 4) << section(slurp(path), "Memory");
    CMdiWndBase* a = mmActiveWindow();
    ASSERT_NE(a, nullptr);
    CMmView* av = mmViewOf(a->m_hWnd);
    // Word is 2, Dec is 2 and Big is 1, the values the Active window had when it was saved.
    EXPECT_EQ(av->Unit(), 2);
    EXPECT_EQ(av->Radix(), 2);
    EXPECT_EQ(av->Endian(), 1);
    EXPECT_EQ(av->TopAddress(), 0xFB00u);
    int statics = 0, ascii = 0;
    for (int i = 0; i < mmViewCount(); ++i) {
        // The comparison adds 1 for each Static window; just one of the four was saved with the
        // ASCII column shown.
        statics += mmViewAt(i)->GetFrame()->GetMode() == MDI_MODE_STATIC;
        ascii += mmViewAt(i)->AsciiShown();
    }
    EXPECT_EQ(statics, 3);
    EXPECT_EQ(ascii, 1);
    ASSERT_EQ(mmAddrHistory().GetCount(), 2);
    EXPECT_STREQ(mmAddrHistory().GetAt(0), "main") << "newest first again";

    // No window: Hide, the last address; loading opens none.
    while (mmViewCount())
        ::SendMessageA(mmViewAt(0)->GetFrame()->m_hWnd, WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
    { std::ofstream(path) << ""; }
    // The file has just been emptied, so what is read below was written by this save.
    ASSERT_EQ(mmPrjSave(&ctx), 0);
    const std::string none = section(slurp(path), "Memory");
    EXPECT_NE(none.find("Window=Hide"), std::string::npos) << none;
    EXPECT_EQ(section(slurp(path), "Memory1"), "");
    ASSERT_EQ(mmPrjLoad(&ctx), 0);
    mvxtest::pumpPending();
    EXPECT_EQ(mmViewCount(), 0);
    mmAddrHistory().RemoveAll();
    // Loading and the commands above changed the global format, which new windows take over; later
    // tests expect the defaults.
    mmResetGlobalSettings();
    std::filesystem::remove_all(dir);
}

// Runs WriteLines on a temporary file and returns its lines, with its result in *rc. If the file
// can't be opened, *rc is left alone, so callers set it to a failing value first.
std::vector<std::string> savedLines(CMmView* v, uint32_t start, uint32_t end, uint32_t* rc) {
    const std::string dir = mvx_test_temp_dir("mmsave");
    const std::string path = dir + "/m.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return {};
    *rc = v->WriteLines(f, start, end);
    // Closing flushes the buffered text; the file must not be read back before that.
    std::fclose(f);
    std::istringstream in(slurp(path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    std::filesystem::remove_all(dir);
    return lines;
}

// 0x0000-0x001F in Word Hex with ASCII: the section line and two rows of
// the target's bytes; the whole space in 4096 rows.
TEST_F(MmWindows, SaveAsWritesRowsInTheWindowsFormatWithAscii) {
    CMmView* v = open(0x0000);
    ASSERT_NE(v, nullptr);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_WORD, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_ASCII, 0);
    // The expected rows are built from bytes read directly from the target, so the test doesn't
    // depend on the demo's contents.
    uint8_t bytes[32] = {};
    ASSERT_EQ(mmReadBytes(0, bytes, 32), 0u);
    uint32_t rc = 1;
    const std::vector<std::string> lines = savedLines(v, 0x0000, 0x001F, &rc);
    EXPECT_EQ(rc, 0u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[Memory]");
    for (int r = 0; r < 2; ++r) {
        // A saved row is the address, a colon and a space, the cells, one space and the ASCII
        // text.
        const std::string want = std::string(r ? "0010: " : "0000: ") +
                                 mmFormatCells(bytes + 16 * r, 16, MMF_WORD | MMF_HEX | MMF_LITTLE | MMF_ZERO, 0) +
                                 " " + mmFormatCells(bytes + 16 * r, 16, MMF_ASCII, 0);
        EXPECT_EQ(lines[size_t(r) + 1], want);
    }
    // The first word starts after the six characters "0000: ". Little-endian puts the byte of the
    // higher address first: 02 00 prints as 0002.
    EXPECT_EQ(lines[1].substr(6, 4), [&] {
        char w[8];
        std::snprintf(w, sizeof w, "%02X%02X", bytes[1], bytes[0]);
        return std::string(w);
    }()) << "a little-endian word";
    const std::vector<std::string> all = savedLines(v, 0, bnkGetMaxAddrB(), &rc);
    EXPECT_EQ(rc, 0u);
    // One line for each of the 4096 rows and one for the section header: 0xFFF + 2 = 4097.
    ASSERT_EQ(all.size(), size_t(bnkGetMaxAddrB() / 16 + 2));
    EXPECT_EQ(all.back().substr(0, 6), "FFF0: ");
    // The progress job's steps: 1000 rows each, the last one the rest.
    FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    // The step carries the state from call to call: SaveStep moves current on until end, the last
    // address included, is written. user1 holds the open file.
    PrintStep step{};
    step.operation = PRN_OP_NEXT;
    step.end = bnkGetMaxAddrB();
    step.user1 = reinterpret_cast<uintptr_t>(sink);
    std::vector<uint32_t> starts;
    // The limit of ten ends the loop if a step should never report that it is done.
    do {
        starts.push_back(uint32_t(step.current)); // a packed field: copied
        ASSERT_EQ(v->SaveStep(&step), 0);
    } while (step.status == PRN_MORE && starts.size() < 10);
    std::fclose(sink);
    // 1000 rows are 16000 bytes. The fifth step starts at 64000 and writes the remaining 1536
    // bytes, 96 rows.
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 16000, 32000, 48000, 64000}));
    EXPECT_EQ(step.status, PRN_DONE);
}

} // namespace
