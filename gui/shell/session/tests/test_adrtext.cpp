// Address texts on the downloaded demo program.
#include "session/adrtext.h"
#include "app/frame.h"
#include "app/wndhelp.h"

#include <guisession.h>
#include <guitest.h>
#include <probewnd.h>
#include <viewchar.h>
#include <gtest/gtest.h>
#include <mvxerr.h>

#include <cstring>
#include <string>

namespace {

// Checks how address texts are parsed, formatted and taken from windows, against the real kernel
// and the downloaded demo program. adrDemo prepares the shared session for the tests that need
// symbols and source lines, and their expected addresses come from that program. The range test
// adds a small window with two edit fields, and the last test builds probe windows whose grids get
// their rows from textRow. A failed ASSERT in adrDemo leaves only adrDemo, so its callers wrap it
// in ASSERT_NO_FATAL_FAILURE.
void adrDemo() {
    auto& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    ASSERT_EQ(s.downloadDemo() & 0xFFFF0000u, 0u);
}

TEST(AdrText, SourcePositionsNumbersAndSymbols) {
    ASSERT_NO_FATAL_FAILURE(adrDemo());
    char file[ADR_TEXTMAX + 1];
    uint16_t line = 0;
    // Line numbers run from 1 to 65535, the range of a uint16_t without 0. The values on either
    // side, and a missing file name, are number errors.
    EXPECT_EQ(adrParseFileLine("main.c#0", file, &line), ADR_NUMBER);
    EXPECT_EQ(adrParseFileLine("main.c#65536", file, &line), ADR_NUMBER);
    EXPECT_EQ(adrParseFileLine("#12", file, &line), ADR_NUMBER);
    EXPECT_EQ(adrParseFileLine("", file, &line), ADR_EMPTY);
    EXPECT_EQ(adrParseFileLine("main.c#65535", file, &line), ADR_SOURCE);
    EXPECT_EQ(line, 65535);
    // The leading blank is dropped from the file name.
    ASSERT_EQ(adrParseFileLine(" main.c#1", file, &line), ADR_SOURCE);
    EXPECT_STREQ(file, "main.c");
    EXPECT_EQ(line, 1);

    struct Case {
        const char* text;
        // With snap set, an address inside a source line moves back to that line's start: 1A
        // becomes 0x18.
        uint8_t snap;
        int kind;
        uint32_t addr;
        const char* after; // the text afterwards (null: unchanged)
    } cases[] = {
        {"main.c#29", 0, ADR_SOURCE, 0x16, nullptr},
        {"1A", 0, ADR_NUMBER, 0x1A, nullptr},
        {"1A", 1, ADR_NUMBER, 0x18, nullptr},       // line 30's first address
        {"main", 0, ADR_SYMBOL, 0x10, nullptr},
        // Global functions of the file named: the text becomes the name alone.
        {"main.c#main", 0, ADR_SYMBOL, 0x10, "main"},
        {"util.c#add", 0, ADR_SYMBOL, 0x40, "add"},
        {"  ", 0, ADR_EMPTY, 0xFFFFFFFF, nullptr},
        {"no_such!!", 0, ADR_BAD, 0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        char text[ADR_TEXTMAX + 1];
        snprintf(text, sizeof text, "%s", c.text);
        // A start value that no case expects, so a call that leaves the address untouched fails.
        // Empty and bad texts have to store 0xFFFFFFFF.
        uint32_t a = 0x5555;
        EXPECT_EQ(adrParseExpr(text, &a, c.snap), c.kind) << c.text;
        EXPECT_EQ(a, c.addr) << c.text;
        // The parser may rewrite the text in place, so each case gets a fresh copy.
        EXPECT_STREQ(text, c.after ? c.after : c.text);
    }
    char text[ADR_TEXTMAX + 1];
    // The result tells which form was written: 1 for a source position, 0 for a plain number. A
    // second argument of 1 asks for the number even where a line starts, as at 0x16.
    EXPECT_EQ(adrFormatAddr(0x1234, 0, text), 0);
    EXPECT_STREQ(text, "0x1234");
    EXPECT_EQ(adrFormatAddr(0x16, 0, text), 1);
    EXPECT_STREQ(text, "main.c#29");
    EXPECT_EQ(adrFormatAddr(0x16, 1, text), 0);
    EXPECT_STREQ(text, "0x16");
    char reg[] = "  -R4(bank 0)";
    // Blanks, the sign and the bracketed bank go; the bare name stays.
    adrCleanRegName(reg);
    EXPECT_STREQ(reg, "R4");
}

// The start and end fields of a dialog, checked as a pair.
TEST(AdrText, RangeFieldsRefuseBadTextsWithTheirError) {
    ASSERT_NO_FATAL_FAILURE(adrDemo());
    HWND dlg = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 200, 80, HWND(), HMENU(),
                               nullptr, nullptr);
    HWND start = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 90, 20, dlg,
                                 HMENU(uint32_t(11)), nullptr, nullptr);
    HWND end = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 100, 0, 90, 20, dlg,
                               HMENU(uint32_t(12)), nullptr, nullptr);
    struct Case {
        const char* start;
        const char* end;
        // With bit set, a text needs a bit number from 0 to 7: FE20.8 and a bare FE20 are both
        // refused. An end with a different bit than the start is refused too.
        uint8_t bit;
        ErrCode result;
        HWND focus;
    } cases[] = {
        {"", "", 0, kAdrIllegal, start},
        {"no_such!!", "", 0, kEvtBadStart, start},
        {"1000", "no_such!!", 0, kEvtBadEnd, end},
        {"1000", "", 0, 0, HWND()},
        {"FE20.3", "", 1, 0, HWND()},
        {"FE20.3", "FE20.3", 1, 0, HWND()},
        {"FE20.3", "FE20.4", 1, kEvtBadEnd, end},
        {"FE20.8", "", 1, kEvtBadStart, start},
        {"FE20", "", 1, kEvtBadStart, start},
    };
    for (const Case& c : cases) {
        SetWindowTextA(start, c.start);
        SetWindowTextA(end, c.end);
        // Takes the focus away first, so finding it on a field afterwards shows that
        // adrValidateRange moved it there.
        SetFocus(HWND());
        AdrEntry pair[2] = {};
        EXPECT_EQ(adrValidateRange(dlg, 11, 12, pair, c.bit), c.result) << c.start << " " << c.end;
        if (c.focus) {
            EXPECT_EQ(GetFocus(), c.focus) << c.start;
        }
        if (c.result == 0 && !*c.end) {
            EXPECT_STREQ(pair[1].text, pair[0].text); // an empty end copies the start
            EXPECT_EQ(uint32_t(pair[1].address), uint32_t(pair[0].address));
        }
    }
    DestroyWindow(dlg);
}

// Serves the grids of all panes. The user value is the control id, so 162 gets a register row with
// a sign and brackets to clean, and other ids get a row of several words.
int textRow(VcRowRequest* req, int code) {
    if (code == VC_ROWTEXT || code == VC_EDITROW || code == VC_PAINTROW)
        snprintf(req->text, VC_MAXCHARS + 1, "%s",
                 req->userValue == 162 ? " +PSW(flags)  02" : "count_up  12  main.c");
    return 0;
}

HWND addGrid(HWND view, int id, uint32_t style, bool shown = true) {
    HWND g = CreateWindowExA(0, "viewchar", "", WS_CHILD | (shown ? WS_VISIBLE : 0), 0, 40, 300,
                             100, view, HMENU(uint32_t(id)), nullptr, nullptr);
    VcSettings s{};
    s.lineCallback = textRow;
    // The id doubles as the user value by which textRow chooses its text.
    s.userValue = static_cast<uint32_t>(id);
    s.style = style;
    s.rowCount = 4;
    s.colCount = 40;
    s.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
    SendMessageA(g, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    return g;
}

// The text a text command takes from the active window: the word selected
// in a text pane, the current row of a register (cleaned), SFR or
// local-variable pane, nothing from other kinds.
TEST(AdrText, ActiveWindowTextByItsKind) {
    auto& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    // Room for 15 characters and the terminator, which is why the longer rows are expected as
    // "count_up  12  m".
    char text[16];
    struct Case {
        int kind, id;
        bool rowText;
        // The last case puts the coverage pane's id 110 into a source window: the id has to fit
        // the window's kind, or no text is taken.
        const char* want;
    } cases[] = {
        {MDI_KIND_SOURCE, 113, false, "count_up"}, {MDI_KIND_COVERAGE, 110, false, "count_up"},
        {MDI_KIND_MEMORY, 123, false, "count_up"}, {MDI_KIND_REGISTER, 162, true, "PSW"},
        {MDI_KIND_SFR, 106, true, "count_up  12  m"},   {MDI_KIND_LOCAL, 201, true, "count_up  12  m"},
        {MDI_KIND_STACK, 203, true, ""},           {MDI_KIND_SOURCE, 110, false, ""},
    };
    for (const Case& c : cases) {
        auto* w = guitest::ProbeWnd::open(c.kind, 0);
        ASSERT_TRUE(w && w->view);
        w->SendMessage(WM_FR_ACTIVATEVIEW, 1, 0); // as the main frame's activation does
        HWND g = addGrid(w->view->m_hWnd, c.id, c.rowText ? VCS_SELECT : VCS_CARET);
        if (c.rowText) {
            SendMessageA(g, VCM_SETCURROW, 2, 1);
        } else {
            // The 8 is the length of count_up, the first word of the row and the text expected
            // back.
            VcCaretCell cell{1, 0, 8};
            vcBeginEdit(g, VCP_NONE, &cell);
        }
        ASSERT_EQ(guiGetActiveMdiKind(), c.kind);
        EXPECT_EQ(adrGetActiveText(text, sizeof text), int(strlen(c.want))) << c.kind;
        EXPECT_STREQ(text, c.want) << c.kind << " " << c.id;
        // Closed and the messages handled, so the next case finds its own window active.
        w->DestroyWindow();
        mvxtest::pumpPending();
    }
}

} // namespace

