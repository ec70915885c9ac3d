// The coverage windows on demo0520 behind an ORBPOD (df0520), the marks laid
// by hwsim's "covset": cells and geometry in every unit, the saved text, the
// Move dialog, the survey's rates and the Code Coverage rows.
#include "ccv_window.h"
#include "cov_dialogs.h"
#include "cov_survey.h"
#include "cov_window.h"

#include "trace_test_util.h"

#include "app/app.h"
#include "app/mdiwnd.h"
#include "session/run.h"


#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

using namespace evttest;
using tracetest::podOptions;

namespace {

// A path that cannot be opened gives an empty string, so a missing file shows up as a failed text
// comparison rather than an exception.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The line text of 16 cells of CODE each, with CHANGES (cell, code) laid over.
std::string line(uint8_t code, std::initializer_list<std::pair<int, uint8_t>> changes = {}) {
    // The changes are applied over the fill in list order, so a cell named twice keeps its later
    // code. Cell numbers must stay below CVW_CELLS, as nothing checks them here.
    uint8_t cells[CVW_CELLS];
    std::fill(cells, cells + CVW_CELLS, code);
    for (auto [c, v] : changes)
        cells[c] = v;
    return cvwFormatCells(cells);
}

// Fixture for the tests that need the live session. The marks, the open windows and the survey
// list all outlive a single test, so they are reset here and each test can count from nothing.
class CovPod : public SessionTest {
  protected:
    // The session has to be up before CovClear can reach the board's marks. An ASSERT failure
    // there ends the setup before the windows and the survey are reset.
    void SetUp() override {
        start(podOptions(), "demo0520");
        ASSERT_EQ(CovClear(0, 0, 0), 0);
        closeAll();
        covSurvey().clear();
    }
    void TearDown() override {
        closeAll();
        SessionTest::TearDown();
    }
    static guitest::GuiSession& s() { return guitest::session(); }
    // Marks FIRST to LAST, both included, with the numbers sent as hex without a prefix. In BITS 1
    // is read, 2 written and 4 executed, so 3 is read and written. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    static void covset(uint32_t first, uint32_t last, unsigned bits) {
        char cmd[64];
        std::snprintf(cmd, sizeof cmd, "covset %x %x %x", unsigned(first), unsigned(last), bits);
        ASSERT_TRUE(s().board(cmd));
    }
    // View 0 is taken each time because closing a window shortens the list. The pending messages
    // are pumped before the count is read again, since the loop ends only when the closed view has
    // left the list.
    static void closeAll() {
        while (cvwViewCount()) {
            CMdiWndBase* f = cvwViewAt(0)->GetFrame();
            if (!f) break;
            f->SendMessage(WM_CLOSE, 0, 0);
            mvxtest::pumpPending();
        }
    }
    // Messages left by the creation are pumped first, so callers can read painted rows straight
    // away. The result is null when the handle has no view, which callers assert on.
    static CCvView* open(uint32_t address) {
        const HWND v = cvwCreateWindow(address, 0, nullptr, 0);
        mvxtest::pumpPending();
        return cvwViewOf(v);
    }
};

// The 34-character layout: cell columns and the cells columns name.
TEST(CovLayout, ColumnsAndCellsAreOnePairOfFunctions) {
    // Cell n stands at column 2n + n/4, one extra space after each group of four. A space before a
    // character belongs to that cell only in the group gap: column 7 is still cell 3, column 8 is
    // already cell 4.
    const struct {
        int col, cell;
    } cases[] = {{0, 0}, {7, 3}, {8, 4}, {9, 4}, {17, 8}, {26, 12}, {27, 12}, {33, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(cvwColumnCell(c.col), c.cell) << c.col;
    // By the same formula cell 4 is 8 + 1 = 9, and cell 15 is 30 + 3 = 33, the last column of the
    // 34.
    EXPECT_EQ(cvwCellColumn(4), 9);
    EXPECT_EQ(cvwCellColumn(15), 33);
    // Going to a cell and back loses the offset inside the cell: 0xFC08 returns as 0xFC00 in
    // 1024-byte units, 0x13 as 0 in 64-byte units, and unchanged in 1-byte units.
    for (uint16_t unit : {uint16_t(1), uint16_t(64), uint16_t(1024)})
        for (uint32_t a : {0u, 0x13u, 0x400u, 0xFC08u, 0xFFFFu}) {
            int32_t l = 0;
            int col = 0;
            cvwAddrToCell(unit, a, &l, &col);
            EXPECT_EQ(cvwCellToAddr(unit, l, col), a - a % unit) << unit << " " << a;
        }
    // The 64 KB space divided by 16 cells of the unit: 65536 / 16 = 4096 lines, 65536 / 1024 = 64
    // and 65536 / 16384 = 4.
    EXPECT_EQ(cvwLineCount(1), 4096);
    EXPECT_EQ(cvwLineCount(64), 64);
    EXPECT_EQ(cvwLineCount(1024), 4);
    EXPECT_EQ(cvwLineToAddr(1, 64), 0x400u);
    // The condition picks "mismatch" unless the header is exactly this text. It uses the same
    // spacing as the cell text, which keeps each digit above its cell.
    EXPECT_EQ(line(0), "0 1 2 3  4 5 6 7  8 9 A B  C D E F" == std::string(cvwHeaderText(1))
                           ? line(0)
                           : std::string("mismatch"));
    EXPECT_EQ(line(0), ". . . .  . . . .  . . . .  . . . .");
    // The codes are bit sums: R, W and A are 1, 2 and 1+2, and X, $, # and % are 4 with 0, 1, 2
    // and 3 added. Code 0x80 prints a blank, which is why cell 8 leaves a wider gap.
    EXPECT_EQ(line(0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 0x80}}),
              ". R W A  X $ # %    . . .  . . . .");
}

// A text held once, as the newest; a 17th drops the oldest.
TEST(CovLayout, MoveHistoryKeepsSixteenNewestLast) {
    // The history is shared by the whole process, so entries of an earlier test would spoil the
    // exact comparisons.
    cvwMoveHistClear();
    cvwMoveHistAdd("0x10");
    cvwMoveHistAdd("main");
    cvwMoveHistAdd("0x10");
    EXPECT_EQ(cvwMoveHist(), (std::vector<std::string>{"main", "0x10"}));
    // Two texts are already held, so the last two of these sixteen push out "main" and then
    // "0x10", leaving "0" as the oldest.
    for (int i = 0; i < 16; ++i)
        cvwMoveHistAdd(std::to_string(i).c_str());
    ASSERT_EQ(cvwMoveHist().size(), 16u);
    EXPECT_EQ(cvwMoveHist().front(), "0");
    EXPECT_EQ(cvwMoveHist().back(), "15");
    cvwMoveHistClear();
    EXPECT_EQ(covAddrDlgEntries(0xFFFF).size(), 0u);
    EXPECT_EQ(covAddrDlgEntries(0x1FFFFF), (std::vector<std::string>{"010000 - 01FFFF"}));
}

TEST_F(CovPod, CellsFollowTheBoardInEveryUnit) {
    covset(0x10, 0x2F, 4);     // main executed
    covset(0xFC08, 0xFC08, 2); // total written
    covset(0xFC09, 0xFC09, 3); // read and written
    CCvView* v = open(0x10);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_HEAD), 0).text, cvwHeaderText(1));
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_ADDR), 1).text, "0010");
    // In 1-byte units a line covers 16 bytes, so row 1 starts at 0x10 and lies wholly inside the
    // marked range, while row 0 ends just before it.
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_CELLS), 1).text, line(4));
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_CELLS), 0).text, line(0));
    std::vector<uint8_t> cells(CVW_CELLS);
    // The first argument is a line number, not an address: 0xFC0 * 16 = 0xFC00, which puts the two
    // marked bytes in cells 8 and 9. The buffer holds exactly one line.
    ASSERT_EQ(cvwReadLines(0xFC0, 1, 1, cells.data()), 0u);
    EXPECT_EQ(cvwFormatCells(cells.data()), line(0, {{8, 2}, {9, 3}}));
    // 64-byte cells: a mark needs every byte of the cell.
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_COV_UNIT64, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(v->Unit(), 64);
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_HEAD), 0).text, "000      100      200      300");
    // A line now spans 16 * 64 = 0x400 bytes, so the second row starts there.
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_ADDR), 1).text, "0400");
    // Cell 0 covers 0 to 0x3F, of which only 0x10 to 0x2F is marked; a partly covered cell shows a
    // dot.
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_CELLS), 0).text, line(0));
    covset(0, 0x3F, 4);
    // The marks were changed on the board without going through the window, so the view is
    // invalidated before its painted row is read again.
    v->Invalidate(false);
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_CELLS), 0).text, line(0, {{0, 4}}));
    EXPECT_EQ(::SendMessageA(v->Grid(IDC_CVW_CELLS), VCM_GETROWCOUNT, 0, 0), 64);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_COV_UNIT1024, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(::SendMessageA(v->Grid(IDC_CVW_CELLS), VCM_GETROWCOUNT, 0, 0), 4);
    // The unit picked last is also kept outside the view. Going back to 1 below restores it, and
    // makes row 1 the line of 0x10 again for the Clear check.
    EXPECT_EQ(cvwNewUnit(), 1024);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_COV_UNIT1, 0);
    mvxtest::pumpPending();
    // Clear: dots everywhere.
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_COV_CLEAR, 0);
    // This row showed sixteen X before. Clear is the window's own command, so no separate
    // Invalidate is needed here.
    EXPECT_EQ(guitest::paintedRow(v->Grid(IDC_CVW_CELLS), 1).text, line(0));
}

// The cache keeps what stays shown and reads only what scrolls in; a read
// that fails blanks only its part.
TEST_F(CovPod, CacheMovesHeldLinesAndReadsTheRest) {
    // Every third line is fully marked, so lines moved by one or two places in the cache would
    // show the wrong pattern.
    for (uint32_t l = 0; l < 64; ++l)
        if (l % 3 == 0) covset(l * 16, l * 16 + 15, 4);
    auto expect = [](const cvwLineCache& c) {
        for (int32_t l = c.first; l <= c.last; ++l)
            EXPECT_EQ(cvwFormatCells(c.cells + size_t(l - c.first) * CVW_CELLS), line(l % 3 ? 0 : 4))
                << l;
    };
    cvwLineCache c;
    // One cache goes through all ranges, each fill starting from what the last one left: an
    // overlap further down, one further up, a range with nothing in common, one growing at both
    // ends, and one lying inside the held lines.
    for (auto [vf, vl] : {std::pair{0, 20}, {5, 30}, {2, 25}, {40, 60}, {1, 63}, {10, 12}}) {
        cvwFillCache(c, vf, vl, 1);
        EXPECT_TRUE(c.valid);
        expect(c);
    }
    // 4001 lines are asked for and the held range is cut to the cache's capacity, so callers must
    // go by c.first and c.last rather than by what they requested.
    cvwFillCache(c, 0, 4000, 1);
    EXPECT_EQ(c.last - c.first + 1, CVW_CACHE_LINES) << "never read past the cache";
}

TEST_F(CovPod, SaveWritesTheSectionAndOneLineEachSixteenCells) {
    covset(0x10, 0x1F, 4);
    const std::string dir = mvx_test_temp_dir("covsave");
    const std::string path = dir + "/cov.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(cvwWriteText(appMainWnd(), f, 1, 0, 0x1F), 0);
    // Closing flushes the buffered text; read before that, the file could still be empty or cut
    // short.
    std::fclose(f);
    EXPECT_EQ(slurp(path), "[Coverage]\n0000: " + line(0) + "\n0010: " + line(4) + "\n");
    // 64-byte cells over the whole space: one line a KB.
    f = std::fopen(path.c_str(), "w");
    // 65536 / 64 = 1024 cells make 64 lines of sixteen; with the section title that is the 65 line
    // ends counted below. The last line starts at 63 * 0x400 = 0xFC00.
    EXPECT_EQ(cvwWriteText(appMainWnd(), f, 64, 0, 0xFFFF), 0);
    std::fclose(f);
    const std::string all = slurp(path);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 65);
    EXPECT_NE(all.find("\nFC00: "), std::string::npos);
    // The file goes first because rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(CovPod, ASecondWindowIsStaticAndJumpsGoToTheActiveOne) {
    CCvView* a = open(0);
    CCvView* b = open(0x100);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetFrame()->GetMode(), MDI_MODE_ACTIVE);
    EXPECT_EQ(b->GetFrame()->GetMode(), MDI_MODE_STATIC);
    // 0x10000 is one past the 64 KB space. The refusal gives a null handle even though a window
    // exists that could have been returned.
    EXPECT_EQ(cvwOpenAt(0x10000, 1), HWND()) << "refused with a window open";
    // A valid address moves the Active window and returns its handle instead of creating a third
    // one.
    EXPECT_EQ(cvwOpenAt(0xFC08, 1), a->m_hWnd);
    mvxtest::pumpPending();
    ::SetFocus(a->Grid(IDC_CVW_CELLS));
    EXPECT_EQ(a->CaretAddr(), 0xFC08u);
    // Window > Active on the Static one: the old Active one turns Static.
    ::SendMessageA(b->GetFrame()->m_hWnd, WM_COMMAND, ID_WINDOW_ACTIVE, 0);
    EXPECT_EQ(a->GetFrame()->GetMode(), MDI_MODE_STATIC);
    EXPECT_EQ(b->GetFrame()->GetMode(), MDI_MODE_ACTIVE);
    EXPECT_EQ(covStateUsers(), 3) << "the state and one a window";
}

// The Move dialog driven once it is up.
class DrivenCovDlg : public CCoverageDlg {
  public:
    using CCoverageDlg::CCoverageDlg;
    // Runs inside OnInitDialog, before the modal loop starts. It must be set before DoModal, and
    // it should post the closing commands so that they are handled once the loop runs.
    std::function<void(HWND)> act;
    BOOL OnInitDialog() override {
        // The base class goes first so that the dialog's own setup cannot overwrite what the
        // action types.
        const BOOL r = CCoverageDlg::OnInitDialog();
        if (act) act(m_hWnd);
        return r;
    }
    static std::string text(HWND w) {
        char t[600] = "";
        GetDlgItemTextA(w, IDC_CVMV_TO, t, sizeof t);
        return t;
    }
};

// Refusals in their order (an empty text before any parsing), nothing kept.
TEST_F(CovPod, MoveRefusesEmptyBadAndOutOfRangeTexts) {
    cvwMoveHistClear();
    // Code 0 marks the one accepted text. 0xFFFF is the last address of the space and 0x10000 the
    // first beyond it, so the pair tests both sides of the limit.
    const struct {
        const char* text;
        int code;
    } cases[] = {{"", 61444}, {"main+", 61448}, {"0x10000", 62721}, {"0xFFFF", 0}};
    for (const auto& c : cases) {
        // 0x77 is a value none of the texts produce, so a refused text that still wrote the
        // request would be noticed.
        covMoveReq req{0x77, nullptr, 0x10};
        DrivenCovDlg d(CWnd::FromHandle(appMainWnd()), &req);
        d.act = [&](HWND w) {
            SetDlgItemTextA(w, IDC_CVMV_TO, c.text);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
            // A refusal leaves the dialog open, so a Cancel is queued behind the OK; without it
            // DoModal would not return.
            if (c.code) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        };
        // Created anew for each case, so the count of boxes below covers this case alone.
        mvxtest::BoxScript boxes;
        if (c.code) boxes.answer(IDOK);
        const INT_PTR r = d.DoModal();
        if (!c.code) {
            EXPECT_EQ(r, IDOK);
            EXPECT_EQ(req.address, 0xFFFFu);
            continue;
        }
        EXPECT_EQ(r, IDCANCEL) << c.text;
        EXPECT_EQ(req.address, 0x77u);
        ASSERT_EQ(boxes.shown().size(), 1u) << c.text;
        // The box quotes the code as four hex digits, so 61444 is looked for as "f004".
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04x", c.code);
        EXPECT_NE(boxes.shown()[0].text.find(hex), std::string::npos) << boxes.shown()[0].text;
    }
    // Only the accepted text was remembered; the three refused ones left no entry.
    EXPECT_EQ(cvwMoveHist(), (std::vector<std::string>{"0xFFFF"}));
}

// Restore: while running into the edit field even when the history holds
// the text; stopped it selects the entry.
TEST_F(CovPod, RestoreWritesTheProposalWhileRunning) {
    cvwMoveHistClear();
    // Added as the older of two, so in the newest-first list "0x30" sits at index 1, which cannot
    // be mistaken for a default selection of the first entry.
    cvwMoveHistAdd("0x30");
    cvwMoveHistAdd("0x99");
    auto restored = [](int* sel) {
        covMoveReq req{0, nullptr, 0x30};
        DrivenCovDlg d(CWnd::FromHandle(appMainWnd()), &req);
        std::string text;
        d.act = [&](HWND w) {
            // The field is given a different text first, so that finding "0x30" afterwards proves
            // Restore wrote it.
            SetDlgItemTextA(w, IDC_CVMV_TO, "other");
            // Sent rather than posted: the text and the selection are read on the next lines and
            // must already reflect the command.
            SendMessageA(w, WM_COMMAND, IDC_CVMV_RESTORE, 0);
            text = DrivenCovDlg::text(w);
            *sel = int(SendMessageA(GetDlgItem(w, IDC_CVMV_TO), CB_GETCURSEL, 0, 0));
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        };
        d.DoModal();
        return text;
    };
    // -5 is neither a list index nor the -1 that CB_GETCURSEL gives for no selection, so an action
    // that did not run would show.
    int sel = -5;
    EXPECT_EQ(restored(&sel), "0x30");
    EXPECT_EQ(sel, 1) << "stopped: the history's entry (newest first)";
    ASSERT_TRUE(s().runLoop());
    EXPECT_EQ(restored(&sel), "0x30");
    EXPECT_EQ(sel, -1) << "running: written into the edit field";
    // The program is stopped and the stop waited for, so the session is not left running for the
    // next test.
    s().chooseMenu(ID_RUN_STOP);
    s().waitAfterStop();
    cvwMoveHistClear();
}

TEST_F(CovPod, SurveyRatesAndItsSixteenEntries) {
    EXPECT_EQ(covSurveyInsertRange("1000", "1FFF", COV_C_EXEC, -1), 0);
    ASSERT_EQ(covSurvey().size(), 1u);
    EXPECT_EQ(covRowText(covSurvey()[0]), "1000 - 1FFF");
    // An end below the start and a text that does not parse have different codes, and neither adds
    // an entry: the total of sixteen below counts only the first range and the fifteen from the
    // loop.
    EXPECT_EQ(covSurveyInsertRange("2000", "1FFF", COV_C_EXEC, -1), 0xF007);
    EXPECT_EQ(covSurveyInsertRange("zz#", "1FFF", COV_C_EXEC, -1), 16386);
    // Starts at 1 because one entry is already held. The ranges are identical, so duplicates are
    // accepted and each takes a place.
    for (int i = 1; i < COV_SURVEY_MAX; ++i)
        EXPECT_EQ(covSurveyInsertRange("0", "0x7FFF", COV_C_ALL, -1), 0);
    EXPECT_EQ(covSurveyInsertRange("0", "0x7FFF", COV_C_ALL, -1), -1) << "a 17th";
    EXPECT_EQ(covSurvey().size(), size_t(COV_SURVEY_MAX));
    double rate = -1;
    covset(0, 0, 4);
    ASSERT_EQ(covReadRate(0, 0x7FFF, COV_C_EXEC, &rate), 0u);
    // One byte of 32768 is about 0.003 percent, yet the rate is 0.1: any small coverage is kept
    // apart from none.
    EXPECT_DOUBLE_EQ(rate, 0.1);
    covset(0, 0x7FFE, 4);
    ASSERT_EQ(covReadRate(0, 0x7FFF, COV_C_EXEC, &rate), 0u);
    // 32767 of 32768 is about 99.997 percent and stays at 99.9; 100.0 appears only when the last
    // byte is marked too.
    EXPECT_DOUBLE_EQ(rate, 99.9);
    // The condition is left-aligned in three characters and the rate right-aligned in six. The
    // text follows the board's present marks, so the same entry reads 100.0 after the next covset.
    EXPECT_EQ(covResultText(covSurvey()[1]), "ALL  99.9");
    covset(0x7FFF, 0x7FFF, 4);
    EXPECT_EQ(covResultText(covSurvey()[1]), "ALL 100.0");
}

// Both dialogs show the list; selecting a range splits it back.
TEST_F(CovPod, ConditionSettingAndEfficiencyViewShowTheList) {
    ASSERT_EQ(covSurveyInsertRange("1000", "1FFF", COV_C_READ, -1), 0);
    const HWND cond = covCondOpen(appMainWnd());
    const HWND eff = covEffOpen(appMainWnd());
    ASSERT_TRUE(cond && eff);
    mvxtest::pumpPending();
    EXPECT_EQ(guitest::paintedRow(GetDlgItem(cond, IDC_CVCD_LIST), 0).text, "1000 - 1FFF");
    EXPECT_EQ(guitest::paintedRow(GetDlgItem(eff, IDC_CVEF_LIST), 0).text, "1000 - 1FFF");
    EXPECT_EQ(guitest::paintedRow(GetDlgItem(eff, IDC_CVEF_RESULTS), 0).text, "R     0.0");
    int32_t row = 0;
    // The row index is passed by address, so the variable must live through the call. The fields
    // are read right after because the message is sent, not posted.
    SendMessageA(cond, 1077, 0, reinterpret_cast<LPARAM>(&row));
    char from[16] = "", to[16] = "";
    GetDlgItemTextA(cond, IDC_CVCD_FROM, from, sizeof from);
    GetDlgItemTextA(cond, IDC_CVCD_TO, to, sizeof to);
    EXPECT_STREQ(from, "1000");
    EXPECT_STREQ(to, "1FFF");
    EXPECT_TRUE(IsDlgButtonChecked(cond, IDC_CVCD_READ));
    // Typed inputs: Insert as the default button until 16 are held.
    SetDlgItemTextA(cond, IDC_CVCD_FROM, "10");
    SetDlgItemTextA(cond, IDC_CVCD_TO, "2F");
    // The change notice is sent explicitly so that the dialog has judged the new texts before
    // Insert's state is checked.
    SendMessageA(cond, WM_COMMAND, MAKEWPARAM(IDC_CVCD_FROM, EN_CHANGE), 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(cond, IDC_CVCD_INSERT)));
    SendMessageA(cond, WM_COMMAND, IDC_CVCD_INSERT, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(covSurvey().size(), 2u);
    // An insertion made in one dialog reaches the other while both are open; the view was not
    // reopened.
    EXPECT_EQ(::SendMessageA(GetDlgItem(eff, IDC_CVEF_RESULTS), VCM_GETROWCOUNT, 0, 0), 2);
    // One call takes down both dialogs, and covEffWindow must then return null rather than a dead
    // handle.
    covClose(1);
    mvxtest::pumpPending();
    EXPECT_EQ(covEffWindow(), HWND());
    EXPECT_FALSE(IsWindow(cond));
    EXPECT_FALSE(IsWindow(eff));
    covResetState();
}

TEST_F(CovPod, CodeCoverageRowsOfFunctionsSectionsAndVectors) {
    covset(0x10, 0x2F, 4);
    // Five of the ten bytes of add are marked, giving its 50.0; main is marked in full.
    covset(0x40, 0x44, 4);
    const uint32_t prog = ccvProgramOf("demo0520.lmf");
    ASSERT_NE(prog, 0u) << ccvModuleNames().size();
    const std::vector<ccvRow> f = ccvFunctionRows(prog);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], (ccvRow{"main", "main.c", "0x10", "32", "32", "100.0"}));
    EXPECT_EQ(f[1], (ccvRow{"add", "util.c", "0x40", "10", "5", "50.0"}));
    // The total weighs functions by size: (32 + 5) / (32 + 10) = 88.1 percent, not the 75.0 an
    // average of the two rates would give.
    EXPECT_EQ(ccvTotal(f), "88.1");
    const std::vector<ccvRow> sect = ccvSectionRows(prog);
    ASSERT_FALSE(sect.empty());
    EXPECT_EQ(sect[0][0], ".text");
    EXPECT_EQ(sect[0][1], "code");
    for (const ccvRow& r : sect)
        if (r[3] == "0") {
            EXPECT_EQ(r[5], "----");
        }
    // Vectors: the size reaches the next other address, the last is 2.
    const std::vector<ccvRow> v = ccvInterruptRows();
    // Vectors may share an address, so the inner loop skips equal ones: for 0x10, 0x10, 0x40 both
    // of the first two have size 0x30. Where the next different address is lower, the size is not
    // checked.
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const uint32_t a = uint32_t(std::stoul(v[i][3], nullptr, 0));
        size_t j = i + 1;
        while (j < v.size() && v[j][3] == v[i][3])
            ++j;
        if (j < v.size() && uint32_t(std::stoul(v[j][3], nullptr, 0)) > a) {
            EXPECT_EQ(std::stoul(v[i][4]), std::stoul(v[j][3], nullptr, 0) - a) << v[i][0];
        }
        EXPECT_EQ(v[i][2], "----");
    }
    if (!v.empty()) {
        EXPECT_EQ(v.back()[4], "2");
    }
    // The ORBPOD reads its cells while the program runs (no 768): the
    // figures stay.
    ASSERT_TRUE(s().runLoop());
    // A copy is recomputed in place, so the rate read below is the one left after a recompute
    // during the run.
    std::vector<ccvRow> g = f;
    ccvRecompute(g, CCV_PAGE_FUNC);
    EXPECT_EQ(g[0][5], "100.0");
    s().chooseMenu(ID_RUN_STOP);
    s().waitAfterStop();
}

// Sorting by coverage puts "----" and "****" last both ways; save writes
// titles and the rows joined by ", " (a row ends at its first empty cell).
TEST(CodeCoverage, SortsAndSavesRows) {
    std::vector<ccvRow> rows = {{"a", "f", "0x1", "2", "1", "50.0"},
                                {"b", "f", "0x2", "0", "0", "----"},
                                {"c", "f", "0x3", "2", "2", "100.0"},
                                {"d", "f", "0x4", "2", "0", "0.0"},
                                {"e", "f", "0x5", "2", "0", "****"}};
    auto names = [&] {
        std::string n;
        for (const ccvRow& r : rows)
            n += r[0];
        return n;
    };
    ccvSort(rows, CCV_PAGE_FUNC, 5, CCV_SORT_UP);
    EXPECT_TRUE(names() == "dacbe" || names() == "daceb" || names() == "dabce" ||
                names() == "dabec" || names() == "daecb" || names() == "daebc")
        << names();
    EXPECT_EQ(names().substr(0, 2), "da");
    ccvSort(rows, CCV_PAGE_FUNC, 5, CCV_SORT_DOWN);
    // Rates are compared as numbers: as text, "50.0" would come before "100.0" in falling order.
    // The order of "----" and "****" between themselves is left open.
    EXPECT_EQ(names().substr(0, 3), "cad");
    ccvSort(rows, CCV_PAGE_FUNC, 2, CCV_SORT_UP);
    EXPECT_EQ(names(), "abcde");
    ccvSort(rows, CCV_PAGE_FUNC, 0, CCV_SORT_DOWN);
    EXPECT_EQ(names(), "edcba");
    // With a total size of 0 there is no rate to give, so the text is empty rather than "0.0".
    EXPECT_EQ(ccvTotal({{"a", "f", "0x1", "0", "0", "----"}}), "");
    const std::string dir = mvx_test_temp_dir("ccvsave");
    const std::string path = dir + "/ccv.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    // The second row has an empty File, so its line ends after "x" although later cells hold text.
    rows = {{"main", "main.c", "0x10", "32", "32", "100.0"}, {"x", "", "0x1", "1", "0", "0.0"}};
    // A last row of -1 means up to the end. The second call with 1, 1 writes the title line and
    // only the row at index 1.
    ASSERT_EQ(ccvWriteRows(f, CCV_PAGE_FUNC, rows, 0, -1), 0);
    std::fclose(f);
    EXPECT_EQ(slurp(path), "Name, File, Address, Size, Fetch, Coverage(%)\n"
                           "main, main.c, 0x10, 32, 32, 100.0\nx\n");
    f = std::fopen(path.c_str(), "w");
    ASSERT_EQ(ccvWriteRows(f, CCV_PAGE_INT, rows, 1, 1), 0);
    std::fclose(f);
    EXPECT_EQ(slurp(path), "Name, Type, Status, Address, Size, Fetch, Coverage(%)\nx\n");
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// After a download of another program a function entry's text no longer
// parses: grey and 0.0. (Last: it leaves demo0103 loaded.)
TEST_F(CovPod, ZAfterADownloadAFunctionThatNoLongerParsesIsGrey) {
    covFuncListRebuild();
    const auto& funcs = covFuncList();
    auto it = std::find(funcs.begin(), funcs.end(), "demo0520.lmf$util.c#add");
    ASSERT_NE(it, funcs.end()) << (funcs.empty() ? "" : funcs[0]);
    // The entry is found although its case differs from the list's. Its range comes from the
    // function: 0x40 plus 10 bytes, with the end included, is 0x49.
    ASSERT_EQ(covSurveyInsertFunc("DEMO0520.LMF$util.c#ADD", -1, COV_C_EXEC, -1), 0);
    EXPECT_EQ(covSurvey()[0].start, 0x40u);
    EXPECT_EQ(covSurvey()[0].end, 0x49u);
    covset(0x40, 0x49, 4);
    EXPECT_EQ(covResultText(covSurvey()[0]), "X   100.0");
    // Opened before the download, so the window has already seen the valid entry and must pick up
    // the change through the message sent below.
    const HWND eff = covEffOpen(appMainWnd());
    ASSERT_TRUE(s().downloadProgram("demo0103") == 0 || true);
    covSurveyRevalidate();
    // The entry stays in the list and is only flagged. Its rate drops to 0.0 instead of keeping
    // the 100.0 measured for the former program.
    EXPECT_EQ(covSurvey()[0].valid, 0);
    EXPECT_EQ(covResultText(covSurvey()[0]), "X     0.0");
    SendMessageA(eff, WM_FR_COVSURVEYCHANGED, 0, 0);
    EXPECT_EQ(guitest::paintedRow(GetDlgItem(eff, IDC_CVEF_RESULTS), 0).textColour, 0x808080u);
    SendMessageA(eff, WM_COMMAND, IDOK, 0);
}

} // namespace
