// Address texts on the downloaded demo program.
#include "session/adrtext.h"

#include <guisession.h>
#include <gtest/gtest.h>
#include <mvxerr.h>

#include <cstring>
#include <string>

namespace {

void adrDemo() {
    auto& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    ASSERT_EQ(s.downloadDemo() & 0xFFFF0000u, 0u);
}

TEST(AdrText, SourcePositionsNumbersAndSymbols) {
    ASSERT_NO_FATAL_FAILURE(adrDemo());
    char file[ADR_TEXTMAX + 1];
    uint16_t line = 0;
    EXPECT_EQ(adrParseFileLine("main.c#0", file, &line), ADR_NUMBER);
    EXPECT_EQ(adrParseFileLine("main.c#65536", file, &line), ADR_NUMBER);
    EXPECT_EQ(adrParseFileLine("#12", file, &line), ADR_NUMBER);
    EXPECT_EQ(adrParseFileLine("", file, &line), ADR_EMPTY);
    EXPECT_EQ(adrParseFileLine("main.c#65535", file, &line), ADR_SOURCE);
    EXPECT_EQ(line, 65535);
    ASSERT_EQ(adrParseFileLine(" main.c#1", file, &line), ADR_SOURCE);
    EXPECT_STREQ(file, "main.c");
    EXPECT_EQ(line, 1);

    struct Case {
        const char* text;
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
        uint32_t a = 0x5555;
        EXPECT_EQ(adrParseExpr(text, &a, c.snap), c.kind) << c.text;
        EXPECT_EQ(a, c.addr) << c.text;
        EXPECT_STREQ(text, c.after ? c.after : c.text);
    }
    char text[ADR_TEXTMAX + 1];
    EXPECT_EQ(adrFormatAddr(0x1234, 0, text), 0);
    EXPECT_STREQ(text, "0x1234");
    EXPECT_EQ(adrFormatAddr(0x16, 0, text), 1);
    EXPECT_STREQ(text, "main.c#29");
    EXPECT_EQ(adrFormatAddr(0x16, 1, text), 0);
    EXPECT_STREQ(text, "0x16");
    char reg[] = "  -R4(bank 0)";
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
        SetFocus(HWND());
        AdrEntry pair[2] = {};
        EXPECT_EQ(adrValidateRange(dlg, 11, 12, pair, c.bit), c.result) << c.start << " " << c.end;
        if (c.focus) {
            EXPECT_EQ(GetFocus(), c.focus) << c.start;
        }
        if (c.result == 0 && !*c.end) {
            EXPECT_STREQ(pair[1].text, pair[0].text); // an empty end copies the start
            EXPECT_EQ(pair[1].address, pair[0].address);
        }
    }
    DestroyWindow(dlg);
}

} // namespace
