// The Memory Search and Memory Fill, Copy and Compare over demo0103 on a
// private hwsim (TAPSTICK2, df0103): patterns and differing ranges poked
// through hwsim, the dialogs driven through their controls, the project
// sections read back.
#include "mm_access.h"
#include "mm_cmpresult.h"
#include "mm_frame.h"
#include "mm_rangeop.h"
#include "mm_search.h"
#include "mm_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "res/shell_ids.h"
#include "session/run.h"

#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A download code that dnlIsAcceptedWarning lets through counts as success, so SetUp does not fail
// on a demo that loads with such a warning.
bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

// The blank goes in front of each byte but the first, so four bytes give "12 34 0A 05" with no
// trailing blank. T has just enough room for a blank, two digits and the terminator. N of zero or
// less gives an empty string.
std::string hex(const uint8_t* b, int n) {
    std::string s;
    char t[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// The parser needs no target.
TEST(MmPattern, NumbersWithSuffixesByUnitAndTheirErrors) {
    // Seventeen one-byte values. The string has to outlive the table below, which keeps a bare
    // pointer into it.
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += "1 ";
    // BYTES is compared when CODE is 0. A number without a suffix is hex, h is hex, t decimal, y
    // binary and q octal, so "10t" becomes 0A and "101y" becomes 05. Units are stored low byte
    // first: the word 1234 becomes 34 12. A value too large for its unit, such as 100 for a byte,
    // is refused and not cut.
    struct Case {
        const char* text;
        uint32_t unit;
        int code;
        const char* bytes;
    } cases[] = {
        {"12 34h 10t 101y", MMS_UNIT_BYTE, 0, "12 34 0A 05"},
        {"1234", MMS_UNIT_WORD, 0, "34 12"},
        {"12345678 7q", MMS_UNIT_DWORD, 0, "78 56 34 12 07 00 00 00"},
        {"  ff  ", MMS_UNIT_BYTE, 0, "FF"},
        {"100", MMS_UNIT_BYTE, 0x3005, ""},
        {"10000", MMS_UNIT_WORD, 0x3005, ""},
        {"   ", MMS_UNIT_BYTE, 0x3005, ""},
        {"h", MMS_UNIT_BYTE, 0x3005, ""},
        {"12g", MMS_UNIT_BYTE, 0x3005, ""},
        {"2y", MMS_UNIT_BYTE, 0x3005, ""},
        {"-1", MMS_UNIT_BYTE, 0x3005, ""},
        {"100000000", MMS_UNIT_DWORD, 0x3005, ""},
        {"", MMS_UNIT_BYTE, 0xF004, ""},
        {seventeen.c_str(), MMS_UNIT_BYTE, 0xF502, ""},
    };
    for (const Case& c : cases) {
        uint8_t bytes[MMS_PATTERN_MAX] = {};
        // With -1 a parser that reports success without setting the count makes hex() return an
        // empty string, which matches none of the successful cases.
        int n = -1;
        EXPECT_EQ(mmParsePattern(c.text, &n, bytes, c.unit), c.code) << "\"" << c.text << "\"";
        if (c.code == 0) {
            EXPECT_EQ(hex(bytes, n), c.bytes) << c.text;
        }
    }
    uint32_t v = 0;
    // The leading blank is skipped, the suffix is consumed, and the blanks behind the value are
    // skipped too, so the returned pointer stands on the next value and can be passed straight
    // back in.
    const char* rest = mmParseValue(" 1Ah  7 ", &v);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(v, 0x1Au);
    EXPECT_STREQ(rest, "7 ");
}

// A side with no text becomes "0", as in "0x10," or ", 0x20". A value without a comma, such as
// "main", is no range at all, and both sides become "0".
TEST(MmRangeOpProject, ScopeIsSplitWithinTheValue) {
    struct Case {
        const char* value;
        const char* start;
        const char* end;
    } cases[] = {{"0xFB00, 0xFB1F", "0xFB00", "0xFB1F"},
                 {"0x10,0x20", "0x10", "0x20"},
                 {"0x10,", "0x10", "0"},
                 {"0x10, ", "0x10", "0"},
                 {", 0x20", "0", "0x20"},
                 {"main", "0", "0"},
                 {"", "0", "0"}};
    for (const Case& c : cases) {
        std::string s, e;
        mmSplitScope(c.value, &s, &e);
        EXPECT_EQ(s, c.start) << c.value;
        EXPECT_EQ(e, c.end) << c.value;
    }
}

// Runs ACT on the modal dialog that the next modal loop shows.
std::function<void(HWND)> g_act;
// A modal call does not return until its dialog ends, so the test queues its action beforehand. A
// hidden window gets a posted message, the dialog's own message loop dispatches it, and the window
// procedure then runs ACT. There is one slot, so a second call before the first action has run
// replaces it. ACT may capture the caller's locals by reference as long as the modal call is made
// in the same scope.
void inNextModal(std::function<void(HWND)> act) {
    g_act = std::move(act);
    // The static initialiser registers the window class once per process, however many actions are
    // queued.
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg != WM_USER + 0x7103) return DefWindowProcA(w, msg, wp, lp);
            // By the time the modal loop dispatches this message the dialog is the active window,
            // which is how its handle is found without knowing its title or class.
            const HWND dlg = GetActiveWindow();
            // The slot is emptied and the helper window destroyed before the action runs, so an
            // action could itself queue another one for a nested dialog.
            auto act = std::move(g_act);
            g_act = nullptr;
            DestroyWindow(w);
            if (act) act(dlg);
            return 0;
        };
        wc.lpszClassName = "MmModalActor";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    HWND w = CreateWindowExA(0, "MmModalActor", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(), nullptr,
                             nullptr);
    // Posted, not sent: a sent message would run the action right here, before the dialog exists.
    PostMessageA(w, WM_USER + 0x7103, 0, 0);
}

std::string text(HWND w, int id) {
    char t[600] = "";
    GetDlgItemTextA(w, id, t, sizeof t);
    return t;
}

// Whether edit ID of D has all of its text selected.
bool wholeSelected(HWND d, int id) {
    // EM_GETSEL writes both ends of the selection through the pointers. Asking for b > 0 makes an
    // empty edit count as not selected, although 0 to 0 would equal its length.
    DWORD a = 0, b = 0;
    SendDlgItemMessageA(d, id, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return a == 0 && b > 0 && int(b) == GetWindowTextLengthA(GetDlgItem(d, id));
}

// A file that cannot be opened gives an empty string, so the section checks that follow fail
// instead of the read.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the header line and the keys below it, or an empty string if the section is absent. The
// closing bracket and newline are part of the search, so "Memory" does not match "[Memory fill]".
// The newline directly before the next header is cut off; with a blank line between sections the
// last key still keeps its own.
std::string section(const std::string& all, const std::string& name) {
    const size_t at = all.find("[" + name + "]\n");
    if (at == std::string::npos) return std::string();
    const size_t end = all.find("\n[", at + 1);
    return all.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The index is tested first, so a box that never appeared gives false and not a read past the end
// of the list.
bool shows(const mvxtest::BoxScript& boxes, size_t i, const char* code) {
    return boxes.shown().size() > i && boxes.shown()[i].text.find(code) != std::string::npos;
}

// Fixture for one shared session. Each test leaves the session's windows closed, while target
// memory and the search settings carry over, which is why tests poke their own bytes and call
// settle() before searching.
class MmSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        // The demo is downloaded once for all tests of this fixture and of those derived from it.
        // The flag is set after the assertion, so a failed download is tried again by the next
        // test.
        if (!loaded_) {
            ASSERT_TRUE(downloaded(s.downloadDemo()));
            loaded_ = true;
        }
    }
    void TearDown() override {
        if (CMemSearchDlg* d = mmGetSearchDlg()) d->DestroyWindow();
        if (HWND r = mmCompareResultWnd()) DestroyWindow(r);
        // The loop always takes the first view and ends because a sent WM_CLOSE removes that view
        // from the list before SendMessage returns.
        while (mmViewCount())
            ::SendMessageA(mmViewAt(0)->GetFrame()->m_hWnd, WM_CLOSE, 0, 0);
        mvxtest::pumpPending();
    }
    // A memory window at ADDRESS with its ASCII column, its caret there.
    CMmView* open(uint32_t address) {
        guiSetMemWndAddr(int32_t(address));
        sess->chooseMenu(ID_BROWSE_MEMORY);
        mvxtest::pumpPending();
        // The window just opened is taken to be the last in the list, so views that are already
        // open do not get in the way.
        CMmView* v = mmViewCount() ? mmViewAt(mmViewCount() - 1) : nullptr;
        if (!v) return nullptr;
        // The command is sent only while the column is hidden, so a window that already shows it
        // is left as it is.
        if (!v->AsciiShown()) ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_ASCII, 0);
        ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, LPARAM(address));
        mvxtest::pumpPending();
        return v;
    }
    static VcCaretCell caret(HWND grid) {
        // Row -1 is the answer if the grid does not fill in the structure; no test expects that
        // row.
        VcCaretCell c{-1, 0, 0};
        ::SendMessageA(grid, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
        return c;
    }
    // Writes the search settings directly, without the dialog. The range is the whole 64 KB bank,
    // and the typed start and end texts are emptied so that none remain from an earlier test. The
    // history is left alone.
    static void settle(const char* what, uint16_t flags, uint32_t unit) {
        mmSearchSettings* s = mmGetSearchSettings();
        ASSERT_NE(s, nullptr);
        std::snprintf(s->findWhat, sizeof s->findWhat, "%s", what);
        s->flags = flags;
        s->unit = unit;
        s->start = 0;
        s->end = 0xFFFF;
        s->startText[0] = s->endText[0] = 0;
    }
    // Acts as the button's notification to its parent. The message is sent, so its handler has
    // returned before the queue is pumped for what it posted.
    static void click(CMmView* v, int id) {
        ::SendMessageA(v->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        mvxtest::pumpPending();
    }
    // The open dialog with TEXT in Find What; Find Next pressed.
    static HWND findNext(const char* what) {
        CMemSearchDlg* d = mmGetSearchDlg();
        if (!d) return HWND();
        // The handle is copied before Find Next is pressed, because the dialog may be destroyed
        // while its search runs. The caller can then still ask IsWindow about the result.
        const HWND w = d->m_hWnd;
        SetDlgItemTextA(w, IDC_MMS_TEXT, what);
        ::SendMessageA(w, WM_COMMAND, IDOK, 0);
        mvxtest::pumpPending();
        return w;
    }
    // "poke WHAT" through hwsim; a CPU reset then makes the driver read the
    // target again.
    bool poke(const std::string& what) {
        // WHAT is a hex address and the bytes in memory order: "fc20 12340a05" puts 12 at 0xFC20
        // and 05 at 0xFC23.
        if (!sess->board("poke " + what)) return false;
        sess->chooseMenu(ID_RUN_CPURESET);
        mvxtest::pumpPending();
        return true;
    }
    guitest::GuiSession* sess = nullptr;
    static inline bool loaded_ = false;
};

// ">>" finds the bytes of "12 34h 10t 101y" and selects them in both grids;
// the next ">>" resumes one byte after the hit, "<<" goes back to it.
TEST_F(MmSearch, ForwardFindsThePatternInBothGridsAndResumesAfterTheHit) {
    // Three hits for the same pattern: two back to back at 0xFC20 and 0xFC24, and one at 0xFC3E
    // that crosses a row boundary. The last poke is for the word search at the end.
    ASSERT_TRUE(poke("fc20 12340a05"));
    ASSERT_TRUE(poke("fc24 12340a05"));
    ASSERT_TRUE(poke("fc3e 12340a05"));
    ASSERT_TRUE(poke("fd04 3412"));
    CMmView* v = open(0xFC00);
    ASSERT_NE(v, nullptr);
    settle("12 34h 10t 101y", MMS_BINARY | MMS_DOWN, MMS_UNIT_BYTE);
    mvxtest::BoxScript boxes;
    click(v, IDC_MM_FORWARD);
    VcCaretCell d = caret(v->Grid(IDC_MM_DATA)), a = caret(v->Grid(IDC_MM_ASCII));
    // A grid row is the address divided by 16, so 0xFC20 is row 0xFC2. The selection is counted in
    // text columns: four hex bytes take 4 * 3 - 1 = 11 in the data grid, but one column each, so
    // 4, in the ASCII grid.
    EXPECT_EQ(d.row, 0xFC2);
    EXPECT_EQ(d.selStart, 0);
    EXPECT_EQ(d.selEnd, 11) << "12 34 0A 05";
    EXPECT_EQ(a.row, 0xFC2);
    EXPECT_EQ(a.selStart, 0);
    EXPECT_EQ(a.selEnd, 4);
    click(v, IDC_MM_FORWARD);
    d = caret(v->Grid(IDC_MM_DATA));
    EXPECT_EQ(d.row, 0xFC2);
    // Column 13 is offset 4: four cells of three columns and one extra blank between the groups.
    EXPECT_EQ(d.selStart, 13) << "0xFC24, right after the first hit";
    // Over two rows: 0xFC3E..0xFC41.
    click(v, IDC_MM_FORWARD);
    d = caret(v->Grid(IDC_MM_DATA));
    // The caret lands on the row where the hit ends. Its last two bytes, 0A 05 at 0xFC40 and
    // 0xFC41, take columns 0 to 5.
    EXPECT_EQ(d.row, 0xFC4);
    EXPECT_EQ(d.selEnd, 5);
    click(v, IDC_MM_BACK);
    d = caret(v->Grid(IDC_MM_DATA));
    EXPECT_EQ(d.row, 0xFC2);
    EXPECT_EQ(d.selStart, 13) << "backwards from a two-row hit";
    EXPECT_TRUE(boxes.shown().empty());
    // Forward and its stop button take turns; when the search is over Forward must be showing
    // again.
    EXPECT_TRUE(::IsWindowVisible(v->Grid(IDC_MM_FORWARD)));
    EXPECT_FALSE(::IsWindowVisible(v->Grid(IDC_MM_STOPFORWARD)));
    EXPECT_EQ(mmSearchState(-1), MMS_IDLE);

    // Word "1234" is the bytes 34 12.
    settle("1234", MMS_BINARY | MMS_DOWN, MMS_UNIT_WORD);
    ::SendMessageA(v->GetFrame()->m_hWnd, WM_FR_SHOWADDR, 0, 0xFD00);
    click(v, IDC_MM_FORWARD);
    d = caret(v->Grid(IDC_MM_DATA));
    // The bytes sit at 0xFD04. Found here, they show that the unit decides the byte order of the
    // pattern, as 12 34 was never poked in this row.
    EXPECT_EQ(d.row, 0xFD0);
    EXPECT_TRUE(boxes.shown().empty());
}

// The dialog's Find Next refuses patterns it cannot read and says so.
TEST_F(MmSearch, TheDialogRefusesBadPatternsAndAnEndBeforeTheStart) {
    CMmView* v = open(0xFB00);
    ASSERT_NE(v, nullptr);
    settle("", MMS_BINARY | MMS_DOWN, MMS_UNIT_BYTE);
    click(v, IDC_MM_SEARCH);
    ASSERT_NE(mmGetSearchDlg(), nullptr);
    const HWND dlg = mmGetSearchDlg()->m_hWnd;
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += "1 ";
    // The dialog's codes differ from those of mmParsePattern: "100" and blanks are 0x3005 there
    // but f006 here, and an empty text is 0xF004 there but 3005 here. The last two rows have a
    // good pattern and a bad range: an end below the start, and a start above 0xFFFF.
    struct Case {
        const char* text;
        const char* start;
        const char* end;
        const char* code;
    } cases[] = {{"100", "", "", "f006"},
                 {"   ", "", "", "f006"},
                 {seventeen.c_str(), "", "", "f502"},
                 {"", "", "", "3005"},
                 {"12", "0xFC00", "0xFB00", "f007"},
                 {"12", "0x1FFFF", "", "3000"}};
    for (const Case& c : cases) {
        // A fresh script for each case keeps the count at one box. The answer has to be queued
        // first, since the box is shown and closed inside findNext().
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        SetDlgItemTextA(dlg, IDC_MMS_START, c.start);
        SetDlgItemTextA(dlg, IDC_MMS_END, c.end);
        findNext(c.text);
        ASSERT_EQ(boxes.shown().size(), 1u) << "\"" << c.text << "\"";
        EXPECT_TRUE(shows(boxes, 0, c.code)) << c.text << ": " << boxes.shown()[0].text;
    }
    // An empty end stops at the bank's end; Set Find stores it and closes.
    SetDlgItemTextA(dlg, IDC_MMS_TEXT, "12");
    SetDlgItemTextA(dlg, IDC_MMS_START, "0xFC00");
    SetDlgItemTextA(dlg, IDC_MMS_END, "");
    ::SendMessageA(dlg, WM_COMMAND, IDC_MMS_SETFIND, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(mmGetSearchDlg(), nullptr);
    EXPECT_EQ(mmGetSearchSettings()->start, 0xFC00u);
    EXPECT_EQ(mmGetSearchSettings()->end, 0xFFFFu);
    // Set Find also enters the pattern at the head of the history, without a search having run.
    EXPECT_STREQ(mmGetSearchSettings()->history[0], "12");
}

// A caret in the ASCII grid searches the text; the dialog opens in text mode.
TEST_F(MmSearch, TheAsciiCaretSearchesTheText) {
    // 61 62 63 is "abc", placed at offset 7 of its row so that the columns checked below are not
    // zero.
    ASSERT_TRUE(poke("fd27 616263"));
    CMmView* v = open(0xFD00);
    ASSERT_NE(v, nullptr);
    VcCaretCell at{0xFD0, 0, 0};
    const HWND ascii = v->Grid(IDC_MM_ASCII);
    ::SendMessageA(ascii, VCM_BEGINEDIT, 0, reinterpret_cast<LPARAM>(&at));
    // The edit loses the focus to a button.
    for (HWND c = ::GetWindow(ascii, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (c != vcGetScrollWnd(ascii, true) && c != vcGetScrollWnd(ascii, false))
            ::SendMessageA(v->m_hWnd, VCN_EDITKILLFOCUS, WPARAM(c.v), 0);
    // The grid that last held the caret must be remembered after its edit loses the focus, because
    // pressing Search takes the focus away before the mode is chosen.
    ASSERT_EQ(v->FocusGrid(), IDC_MM_ASCII);
    // Binary is set on purpose: the dialog must still open in text mode, so the caret's grid wins
    // over the stored flag.
    settle("", MMS_BINARY | MMS_DOWN, MMS_UNIT_BYTE);
    click(v, IDC_MM_SEARCH);
    ASSERT_NE(mmGetSearchDlg(), nullptr);
    const HWND dlg = mmGetSearchDlg()->m_hWnd;
    EXPECT_NE(::IsDlgButtonChecked(dlg, IDC_MMS_BINARY), BST_CHECKED);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_MMS_WORD)));
    ::SendMessageA(appMdiClient(), WM_MDIACTIVATE, WPARAM(v->GetFrame()->m_hWnd.v), 0);
    mvxtest::BoxScript boxes;
    findNext("abc");
    const VcCaretCell a = caret(v->Grid(IDC_MM_ASCII));
    // 0xFD27 is row 0xFD2, column 7, and three characters end at column 10.
    EXPECT_EQ(a.row, 0xFD2);
    EXPECT_EQ(a.selStart, 7);
    EXPECT_EQ(a.selEnd, 10);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(mmGetSearchSettings()->flags & MMS_BINARY, 0);
}

// A missing pattern reports "not found"; a stopped sweep says nothing.
TEST_F(MmSearch, NotFoundIsReportedAndAStoppedSweepIsSilent) {
    CMmView* v = open(0x0000);
    ASSERT_NE(v, nullptr);
    settle("de ad be ef 99 98", MMS_BINARY | MMS_DOWN | MMS_SCAN, MMS_UNIT_BYTE);
    {
        mvxtest::BoxScript boxes;
        ::PostMessageA(v->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MM_STOPFORWARD, BN_CLICKED), 0);
        // The stop command is already in the queue when the search starts, so the sweep meets it
        // the first time it pumps messages.
        click(v, IDC_MM_FORWARD);
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_EQ(mmSearchState(-1), MMS_IDLE);
        EXPECT_EQ(mmGetSearchSettings()->flags & MMS_SCAN, 0) << "one search only";
    }
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    // The settings are written again because the search before has cleared MMS_SCAN.
    settle("de ad be ef 99 98", MMS_BINARY | MMS_DOWN | MMS_SCAN, MMS_UNIT_BYTE);
    click(v, IDC_MM_FORWARD);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(shows(boxes, 0, "\"de ad be ef 99 98\"")) << boxes.shown()[0].text;
}

// The search pumps messages: a memory window closed while it runs is not
// touched afterwards (no hit shown in it, no message), and the state is idle.
TEST_F(MmSearch, AWindowClosedDuringItsSearchIsLeftAlone) {
    // The pattern really exists in memory, so a search that went on after the close would have a
    // hit to show.
    ASSERT_TRUE(poke("fe10 c0ffee"));
    CMmView* v = open(0xFC00);
    ASSERT_NE(v, nullptr);
    settle("c0 ff ee", MMS_BINARY | MMS_DOWN, MMS_UNIT_BYTE);
    mvxtest::BoxScript boxes;
    // Kept as a plain handle, since V must not be used once its window is gone.
    const HWND view = v->m_hWnd;
    ::PostMessageA(v->GetFrame()->m_hWnd, WM_CLOSE, 0, 0);
    ::SendMessageA(view, WM_COMMAND, MAKEWPARAM(IDC_MM_FORWARD, BN_CLICKED), 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(::IsWindow(view));
    EXPECT_EQ(mmViewCount(), 0);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(mmSearchState(-1), MMS_IDLE);

    // Likewise the dialog whose Find Next started it.
    v = open(0xFC00);
    ASSERT_NE(v, nullptr);
    settle("", MMS_BINARY | MMS_DOWN, MMS_UNIT_BYTE);
    click(v, IDC_MM_SEARCH);
    ASSERT_NE(mmGetSearchDlg(), nullptr);
    const HWND dlg = mmGetSearchDlg()->m_hWnd;
    ::SendMessageA(appMdiClient(), WM_MDIACTIVATE, WPARAM(v->GetFrame()->m_hWnd.v), 0);
    ::PostMessageA(dlg, WM_CLOSE, 0, 0);
    // The WM_CLOSE posted above waits in the queue until the search pumps it, so the dialog is
    // destroyed in the middle of its own Find Next.
    findNext("c0 ff ee");
    EXPECT_FALSE(::IsWindow(dlg));
    EXPECT_EQ(mmGetSearchDlg(), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(mmSearchState(-1), MMS_IDLE);
}

// Adds the range dialogs to the search fixture and inherits its session, demo and cleanup.
class MmRangeOps : public MmSearch {
  protected:
    // Runs the operation OP as Edit > Memory does without a memory window,
    // with ACT on its dialog; the dialog's answer.
    int run(int op, std::function<void(HWND)> act) {
        // The action must be queued before the dialog opens, as the call below blocks until it
        // closes. The tests expect 0 for a completed fill or copy, -1 after Cancel, and 1 for a
        // compare that ends without a list, be it equal or stopped.
        inNextModal(std::move(act));
        mmRangeOp rec{};
        rec.op = uint32_t(op);
        return mmRunFillCopyCompareDlg(appMainWnd(), &rec);
    }
    static void fields(HWND d, const char* a, const char* b, const char* c) {
        SetDlgItemTextA(d, IDC_MMR_START, a);
        SetDlgItemTextA(d, IDC_MMR_END, b);
        // C goes into whichever field the dialog has: the second address for copy and compare, the
        // pattern for fill.
        if (GetDlgItem(d, IDC_MMR_SECOND)) SetDlgItemTextA(d, IDC_MMR_SECOND, c);
        if (GetDlgItem(d, IDC_MMR_PATTERN)) SetDlgItemTextA(d, IDC_MMR_PATTERN, c);
    }
    // N bytes 0x55 from 0x3000 and 0xAA from 0x4000 of the flash ROM (which
    // hwsim's plain pokes leave alone), written by the kernel.
    void pokeDifferent(int n) {
        const uint8_t a = 0x55, b = 0xAA;
        // The end address is inclusive, hence the - 1: 3000 bytes from 0x3000 end at 0x3BB7.
        ASSERT_EQ(mmFillRange(0x3000, 0x3000 + uint32_t(n) - 1, &a, 1), 0u);
        ASSERT_EQ(mmFillRange(0x4000, 0x4000 + uint32_t(n) - 1, &b, 1), 0u);
        ASSERT_EQ(sess->peek(0x3000 + uint32_t(n) - 2, 2), "55 55");
        ASSERT_EQ(sess->peek(0x4000, 2), "AA AA");
    }
    static std::string repeated(const char* two, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(i ? " " : "") + two;
        return s;
    }
};

TEST_F(MmRangeOps, FillWritesThePatternAndRefusesAnEndBelowTheStart) {
    // Forgets the texts remembered from earlier tests, so the first dialog shows its defaults.
    mmFreeOpTexts();
    std::vector<std::string> before;
    ASSERT_EQ(run(MM_OP_FILL,
                  [&](HWND d) {
                      for (int id : {IDC_MMR_START, IDC_MMR_END, IDC_MMR_PATTERN})
                          before.push_back(text(d, id));
                      fields(d, "0xFB00", "0xFB1F", "12 34");
                      // Posted, so the action has returned before the dialog handles OK and
                      // closes.
                      PostMessageA(d, WM_COMMAND, IDOK, 0);
                  }),
              0);
    EXPECT_EQ(before, (std::vector<std::string>{"0", "0", "0"})) << "before any use";
    // 0xFB00 to 0xFB1F is 32 bytes with the end included, which is the two-byte pattern 16 times.
    EXPECT_EQ(sess->peek(0xFB00, 32), repeated("12 34", 16));
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    std::vector<std::string> restored;
    bool selected = false;
    EXPECT_EQ(run(MM_OP_FILL,
                  [&](HWND d) {
                      fields(d, "0xFB10", "0xFB0F", "55");
                      // Sent, not posted: the refusal and its message box are over when the call
                      // returns, so the selection can be read on the next line.
                      SendMessageA(d, WM_COMMAND, IDOK, 0);
                      selected = wholeSelected(d, IDC_MMR_START);
                      // The start is put right so that the pattern, too large for a byte, is the
                      // one thing left to refuse.
                      SetDlgItemTextA(d, IDC_MMR_START, "0xFB00");
                      SetDlgItemTextA(d, IDC_MMR_PATTERN, "100");
                      SendMessageA(d, WM_COMMAND, IDOK, 0);
                      SendMessageA(d, WM_COMMAND, IDC_MMR_RESTORE, 0);
                      for (int id : {IDC_MMR_START, IDC_MMR_END, IDC_MMR_PATTERN})
                          restored.push_back(text(d, id));
                      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                  }),
              -1);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_TRUE(shows(boxes, 0, "f007")) << boxes.shown()[0].text;
    EXPECT_TRUE(shows(boxes, 1, "f006")) << boxes.shown()[1].text;
    EXPECT_TRUE(selected) << "the start edit selected";
    // Restore brings back the texts of the last fill that was carried out, not those of the two
    // refused attempts.
    EXPECT_EQ(restored, (std::vector<std::string>{"0xFB00", "0xFB1F", "12 34"}));
    EXPECT_EQ(sess->peek(0xFB10, 2), "12 34") << "nothing written by the refused runs";
}

TEST_F(MmRangeOps, CopyIntoUnmappedMemorySelectsTheDestination) {
    // Looks for a mapped byte with an unmapped one right behind it, so the test does not depend on
    // a fixed memory map.
    uint32_t edge = 0;
    for (uint32_t a = 0x5000; a < 0xFB00 && !edge; ++a)
        if (mmIsRangeMapped(a, a) && !mmIsRangeMapped(a + 1, a + 1)) edge = a;
    ASSERT_NE(edge, 0u) << "no mapped byte before a hole";
    char dest[16];
    // Sixteen bytes copied to edge - 3 have four mapped bytes and then run into the hole, so the
    // destination is bad although its first address is good.
    std::snprintf(dest, sizeof dest, "0x%X", edge - 3);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    // The two flags start with the opposite of the expected values, so the checks fail if the
    // action never runs.
    bool selected = false, sourceSelected = true;
    EXPECT_EQ(run(MM_OP_COPY,
                  [&](HWND d) {
                      fields(d, "0xFB00", "0xFB0F", dest);
                      SendMessageA(d, WM_COMMAND, IDOK, 0);
                      selected = wholeSelected(d, IDC_MMR_SECOND);
                      sourceSelected = wholeSelected(d, IDC_MMR_START);
                      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                  }),
              -1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(shows(boxes, 0, "f201")) << boxes.shown()[0].text;
    EXPECT_TRUE(selected) << "the destination selected";
    EXPECT_FALSE(sourceSelected);
    // A copy that fits.
    ASSERT_TRUE(poke("fb40 0102030405060708"));
    EXPECT_EQ(run(MM_OP_COPY,
                  [&](HWND d) {
                      fields(d, "0xFB40", "0xFB47", "0xFD80");
                      PostMessageA(d, WM_COMMAND, IDOK, 0);
                  }),
              0);
    EXPECT_EQ(sess->peek(0xFD80, 8), "01 02 03 04 05 06 07 08");
}

// Equal ranges: "No differences encountered." and no list; 3000 differing
// bytes: the whole list in the result dialog, its grids scrolling together.
TEST_F(MmRangeOps, CompareListsEveryDifferenceOrSaysThereIsNone) {
    ASSERT_TRUE(poke("fb80 0011223344556677"));
    ASSERT_TRUE(poke("fc80 0011223344556677"));
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(run(MM_OP_COMPARE,
                      [&](HWND d) {
                          fields(d, "0xFB80", "0xFB87", "0xFC80");
                          PostMessageA(d, WM_COMMAND, IDOK, 0);
                      }),
                  1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(shows(boxes, 0, "No differences encountered."));
        EXPECT_TRUE(shows(boxes, 0, "f200"));
        EXPECT_EQ(mmDiffListData(nullptr), nullptr);
        EXPECT_FALSE(mmCompareResultWnd());
    }
    pokeDifferent(3000);
    mmRangeOp rec{};
    // Goes through mmRangeOpCommand and not run(), because the result window is wanted as well as
    // the comparison.
    inNextModal([&](HWND d) {
        fields(d, "0x3000", "0x3BB7", "0x4000");
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    mvxtest::BoxScript boxes;
    mmRangeOpCommand(appMainWnd(), MM_OP_COMPARE, &rec);
    mvxtest::pumpPending();
    EXPECT_TRUE(boxes.shown().empty());
    uint32_t count = 0;
    ASSERT_NE(mmDiffListData(&count), nullptr);
    EXPECT_EQ(count, 3000u);
    const HWND r = mmCompareResultWnd();
    ASSERT_TRUE(r);
    const HWND g1 = GetDlgItem(r, IDC_MMC_ADDR1), gb = GetDlgItem(r, IDC_MMC_BYTES),
               g2 = GetDlgItem(r, IDC_MMC_ADDR2);
    // Asks a grid for the text of one row; the request carries the row, the size of the buffer and
    // the buffer itself.
    auto rowText = [](HWND g, int32_t row) {
        char t[VC_MAXCHARS + 1] = "";
        VcRowTextReq req{row, uint16_t(sizeof t), t};
        SendMessageA(g, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&req));
        return std::string(t);
    };
    EXPECT_EQ(rowText(g1, 0), "3000");
    EXPECT_EQ(rowText(gb, 0), "55  AA");
    EXPECT_EQ(rowText(g2, 0), "4000");
    // Row 2999 is the last of 3000: 0x3000 + 0xBB7 = 0x3BB7, paired with 0x4BB7 in the other
    // range.
    EXPECT_EQ(rowText(g1, 2999), "3BB7");
    EXPECT_EQ(rowText(g2, 2999), "4BB7");
    // The second-address grid leads the scrolling.
    VcScrollReq req{-1, 1500, g2};
    SendMessageA(g2, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
    const auto top = SendMessageA(g2, VCM_GETTOPROW, 0, 0);
    EXPECT_EQ(top, 1500);
    EXPECT_EQ(SendMessageA(g1, VCM_GETTOPROW, 0, 0), top);
    EXPECT_EQ(SendMessageA(gb, VCM_GETTOPROW, 0, 0), top);
    // While it is open, Compare only raises it; closing it frees the list.
    mmRangeOpCommand(appMainWnd(), MM_OP_COMPARE, &rec);
    EXPECT_EQ(mmCompareResultWnd(), r);
    SendMessageA(r, WM_COMMAND, IDCANCEL, 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(mmCompareResultWnd());
    EXPECT_EQ(mmDiffListData(nullptr), nullptr);
}

TEST_F(MmRangeOps, StopDuringACompareLeavesNoListAndNoMessage) {
    pokeDifferent(3000);
    mvxtest::BoxScript boxes;
    EXPECT_EQ(run(MM_OP_COMPARE,
                  [&](HWND d) {
                      fields(d, "0x3000", "0x3BB7", "0x4000");
                      PostMessageA(d, WM_COMMAND, IDOK, 0);
                      // Queued right behind OK, so it is dispatched when the running comparison
                      // pumps messages. The 3000 differences are there to be found, so the missing
                      // list comes from the stop.
                      PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_MMR_STOP, BN_CLICKED), 0);
                  }),
              1);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(mmDiffListData(nullptr), nullptr);
    // The flag must be back to 0, or it would still be set when the next operation begins.
    EXPECT_EQ(mmGetStopFlag(), 0u);
}

// "Memory fill", "Memory copy", "Memory compare" and the Memory Search keys.
TEST_F(MmRangeOps, ProjectSectionsKeepTheLastTexts) {
    const std::string dir = mvx_test_temp_dir("mmops");
    ASSERT_FALSE(dir.empty());
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s/p.prj", dir.c_str());
    mmFreeOpTexts();
    ASSERT_EQ(mmSaveFillProject(&ctx), 0);
    ASSERT_EQ(mmSaveCopyProject(&ctx), 0);
    ASSERT_EQ(mmSaveCompareProject(&ctx), 0);
    std::string all = slurp(ctx.path);
    EXPECT_EQ(section(all, "Memory fill"), "[Memory fill]\nScope=0, 0\nCode=0\n") << all;
    EXPECT_NE(section(all, "Memory copy").find("Scope=0, 0\nTo=0"), std::string::npos) << all;
    EXPECT_NE(section(all, "Memory compare").find("Source=0, 0\nDestination=0"),
              std::string::npos)
        << all;
    ASSERT_EQ(run(MM_OP_FILL,
                  [&](HWND d) {
                      fields(d, "0xFB00", "0xFB03", "7 8");
                      PostMessageA(d, WM_COMMAND, IDOK, 0);
                  }),
              0);
    ASSERT_EQ(mmSaveFillProject(&ctx), 0);
    all = slurp(ctx.path);
    // The texts are saved as typed: "7 8" stays as it is and does not become "07 08".
    EXPECT_NE(section(all, "Memory fill").find("Scope=0xFB00, 0xFB03\nCode=7 8"),
              std::string::npos)
        << all;
    // Read back, also values the loader must split with care.
    {
        // The inner block closes the stream, so the text is in the file before the loaders read
        // it. There is no "Memory compare" section, which tests loading from a missing one.
        std::ofstream out(ctx.path);
        out << "[Memory fill]\nScope=0x10,\nCode=1 2\n[Memory copy]\nScope=main\nTo=0x20\n";
    }
    ASSERT_EQ(mmLoadFillProject(&ctx), 0);
    ASSERT_EQ(mmLoadCopyProject(&ctx), 0);
    ASSERT_EQ(mmLoadCompareProject(&ctx), 0);
    const mmOpTexts& f = mmGetOpTexts(MM_OP_FILL);
    EXPECT_EQ(f.start, "0x10");
    EXPECT_EQ(f.end, "0");
    EXPECT_EQ(f.pattern, "1 2");
    const mmOpTexts& c = mmGetOpTexts(MM_OP_COPY);
    EXPECT_EQ(c.start + "|" + c.end + "|" + c.second, "0|0|0");
    // The record is marked valid even when nothing usable was read, be it a scope without a comma
    // or a section that is absent.
    EXPECT_EQ(c.valid, uint32_t(MM_OP_COPY));
    EXPECT_EQ(mmGetOpTexts(MM_OP_COMPARE).valid, uint32_t(MM_OP_COMPARE));
    std::vector<std::string> shown;
    run(MM_OP_FILL, [&](HWND d) {
        for (int id : {IDC_MMR_START, IDC_MMR_END, IDC_MMR_PATTERN})
            shown.push_back(text(d, id));
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"0x10", "0", "1 2"}));

    // The Memory Search keys in "Memory".
    mmFreeSearchSettings();
    mmSearchSettings* s = mmGetSearchSettings();
    ASSERT_NE(s, nullptr);
    // MMS_DOWN is left out, so the direction is saved as UP.
    settle("12 34", MMS_BINARY | MMS_SCAN, MMS_UNIT_WORD);
    // The newest entry comes first, so "12 34", added last, is saved as Data1 and "aa" as Data2.
    // Unused entries are written as empty keys.
    mmSearchHistAdd(s, "aa");
    mmSearchHistAdd(s, "12 34");
    std::snprintf(s->startText, sizeof s->startText, "0xFB00");
    std::snprintf(s->endText, sizeof s->endText, "0xFBFF");
    ASSERT_EQ(mmSaveSearchProject(&ctx), 0);
    all = section(slurp(ctx.path), "Memory");
    for (const char* k : {"Data1=12 34\n", "Data2=aa\n", "Data16=\n", "Binary=ON\n",
                          "Scan=ON\n", "Direction=UP\n", "FindStart=0xFB00\n",
                          "FindEnd=0xFBFF\n", "Unit=Word\n"})
        EXPECT_NE(all.find(k), std::string::npos) << k << all;
    // Dropping the settings first makes sure that the values checked below come from the file and
    // not from memory.
    mmFreeSearchSettings();
    ASSERT_EQ(mmLoadSearchProject(&ctx), 0);
    s = mmGetSearchSettings();
    EXPECT_STREQ(s->findWhat, "12 34");
    EXPECT_STREQ(s->history[1], "aa");
    EXPECT_EQ(s->history[2][0], 0);
    EXPECT_EQ(s->flags, MMS_BINARY | MMS_SCAN);
    // settle() had set the range to 0 to 0xFFFF, so these numbers can only come from the saved
    // FindStart and FindEnd texts.
    EXPECT_EQ(s->start, 0xFB00u);
    EXPECT_EQ(s->end, 0xFBFFu);
    EXPECT_EQ(s->unit, uint32_t(MMS_UNIT_WORD));
}

} // namespace
