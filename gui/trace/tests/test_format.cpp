// Trace view lines as text: a golden table of crafted lines, the break
// texts, values in each radix, the column hit test and the printed line.
#include "trc_datamgr.h"
#include "trc_format.h"

#include "app/app.h"
#include "app/printjob.h"
#include "util/fmtval.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstring>
#include <string>

namespace {

// The column layout shared by these tests. A column takes the larger of its width and its title's
// length, plus one blank: the fetch address has width 5 and title 8 and takes 9 characters, the
// frame has 6 and 5 and takes 7. The golden texts and the hit test both depend on these sums.
TrcDisplayItems items() {
    TrcDisplayItems d{};
    d.frameWidth = 6;
    d.fetchAddrWidth = 5;
    d.fetchDataWidth = 8;
    d.fetchStatusWidth = 5;
    d.accAddrWidth = 5;
    d.readDataWidth = d.writeDataWidth = 8;
    d.accStatusWidth = 5;
    d.disasmWidth = 400;
    d.titleFrame = 5;
    d.titleAddr = 8;
    // Title lengths in column order: Data, Status, Address, R.Data, W.Data, Status.
    const uint8_t t[6] = {4, 6, 7, 6, 6, 6};
    std::memcpy(d.titles, t, 6);
    d.titleDisasm = 6;
    return d;
}

// Fills every bus field, so that the valid bits alone decide what is printed: 0x02 the frame, 0x04
// the fetch address, 0x08 its data, 0x10 its status, and the bits from 0x20 up the access columns.
// A field that shows without its bit would be seen at once.
TrcViewLine bus(uint8_t valid, uint8_t lineFlags = 0) {
    TrcViewLine l{};
    l.kind = TRC_LINE_BUS;
    l.bus.frame = 12;
    l.bus.fetchAddr = 0x47;
    l.bus.fetchData[0] = 0xA5;
    l.bus.fetchSize = 8;
    l.bus.fetchStatus = 3;
    l.bus.accAddr = 0xFB10;
    l.bus.readData = 0x22;
    l.bus.writeData = 0x33;
    l.bus.accSize = 8;
    l.bus.accStatus = 12;
    l.bus.valid = valid;
    l.bus.lineFlags = lineFlags;
    return l;
}

// Blanks for the gaps between columns, so that the expected texts show how wide each gap is.
const std::string B(size_t n) {
    return std::string(n, ' ');
}

// Each crafted line goes through dbtrcprnMakeLine, and both the text and the returned flags are
// compared. The flags matter as much as the text, since dbtrcprnLineColour picks the colour from
// them.
TEST(TraceFormat, GoldenLines) {
    TrcViewLine unknown = bus(0x2);
    // This frame value has no number to print and shows as a question mark.
    unknown.bus.frame = 0xFFFFFFFF;
    // Line flag 0x8 puts asterisks in the disassembly column, which starts at 65: frame 7, fetch
    // 25 and access 33.
    TrcViewLine noLength = bus(0x1E, 0x8);
    TrcViewLine noFrame = bus(0x04);
    // The write data is filled in too, but a read status (12) prints the read value alone; status
    // 11 below prints both.
    TrcViewLine access = bus(0x02 | 0x20 | 0x40 | 0x80);
    TrcViewLine rw = access;
    rw.bus.accStatus = 11;
    TrcViewLine brk{};
    brk.kind = TRC_LINE_BREAK;
    brk.brk.frame = 3;
    brk.brk.bits = 0x1 | 0x200;
    TrcViewLine brk2 = brk;
    brk2.brk.bits = 0x8 | 0x200000;
    TrcViewLine reset = bus(0x02, 0x10);
    // Line flag 0x10 turns a bus line into a reset text. Two cause bits are set and one text comes
    // out; the frame number is not printed although its valid bit is set.
    reset.bus.resetCause = 0x6;
    TrcViewLine source{};
    source.kind = TRC_LINE_SOURCE;
    source.source = 5;
    // Tabs go to the next multiple of 4: "bc" starts at 4 and "d" at 8 within the text.
    std::strcpy(source.text, "a\tbc\td");
    TrcViewLine snap{};
    snap.kind = TRC_LINE_SNAP;
    snap.snap.frame = 9;
    snap.snap.body.kind = 13;
    snap.snap.body.mem.addr = 0xFB00;
    snap.snap.body.mem.size = 32;
    // A 32-bit snap prints its address and value in the fetch columns, with SNAP in the status
    // column at 25.
    snap.snap.body.mem.value = 0x12345678;
    TrcViewLine snapOther = snap;
    // Without a known body there is no address or value, but the frame and SNAP keep their
    // columns: 6 characters and 19 blanks make 25.
    snapOther.snap.body.kind = 0;
    TrcViewLine empty{};
    TrcViewLine other = bus(0x2);
    // The bus fields stay valid here, which shows that the kind is looked at before them.
    other.kind = 9;

    TrcDisplayItems it = items();
    TrcDisplayItems noData = items();
    // Hiding the fetch data column must not change a snap line, as the expected text is the same
    // as with the column shown.
    noData.fetchDataWidth = TRC_WIDTH_HIDDEN;
    struct Case {
        const char* what;
        const TrcViewLine* line;
        const TrcDisplayItems* items;
        std::string text;
        uint32_t flags;
    } cases[] = {
        {"unknown frame", &unknown, &it, "?", 0},
        {"length 0", &noLength, &it, "000012 00047    A5       M1" + B(38) + "****", 0},
        {"frame not valid: blanks", &noFrame, &it, B(7) + "00047", 0},
        {"read access", &access, &it,
         "000012 " + B(9) + B(9) + B(7) + "0FB10   22       " + B(9) + "R", 0},
        {"read-write access", &rw, &it,
         "000012 " + B(9) + B(9) + B(7) + "0FB10   22       33       RW", 0},
        {"break bits in table order", &brk, &it, B(20) + "Event Break / Software Break", 0x1000},
        {"retry over first", &brk2, &it, B(20) + "Retry Over / Write Protect", 0x1000},
        {"reset: first cause", &reset, &it, B(20) + "Internal Reset", 0x200},
        {"source text, tabs of 4", &source, &it, B(20) + "a   bc  d", 0x8000 | 0x4000},
        {"memory snap", &snap, &it, "000009 0FB00    12345678 SNAP", 0},
        {"snap, data hidden: 8 hex digits", &snap, &noData, "000009 0FB00    12345678 SNAP", 0},
        {"unknown snap kind", &snapOther, &it, "000009" + B(19) + "SNAP", 0},
        {"empty kind", &empty, &it, "", 0},
        {"kind outside 1-4", &other, &it, "", 0},
    };
    for (const Case& c : cases) {
        char out[TRC_LINE_MAX + 1];
        const uint32_t flags = dbtrcprnMakeLine(c.line, c.items, out);
        EXPECT_EQ(out, c.text) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
    }
}

TEST(TraceFormat, DataColumnsByRadix) {
    TrcDisplayItems it = items();
    // With the other columns hidden the text is just the data and its status, so padding errors in
    // the data cannot hide behind a neighbour.
    it.frameWidth = it.fetchAddrWidth = it.accAddrWidth = it.readDataWidth = it.writeDataWidth =
        it.accStatusWidth = it.disasmWidth = TRC_WIDTH_HIDDEN;
    TrcViewLine l = bus(0x18);
    l.bus.fetchData[0] = 0xFFFFFFFF;
    l.bus.fetchSize = 32;
    // The column's width selects the radix: 8 hex, 10 decimal, 16 octal, 32 binary. The octal form
    // of 0xFFFFFFFF has 11 digits, so 5 blanks fill the column.
    struct Case {
        uint16_t width;
        std::string data;
    } cases[] = {
        {8, "FFFFFFFF"},
        {10, "4294967295"},
        {16, "37777777777" + B(5)},
        {32, std::string(32, '1')},
    };
    for (const Case& c : cases) {
        it.fetchDataWidth = c.width;
        char out[TRC_LINE_MAX + 1];
        dbtrcprnMakeLine(&l, &it, out);
        EXPECT_EQ(out, c.data + " M1") << c.width;
    }
    // The value is cut to its size before it is printed: 0x1A5 in 8 bits gives A5. Radix codes are
    // 1 hex, 2 decimal, 4 octal and 8 binary. Octal and binary are padded to the size, so 8 in 16
    // bits is 000010, while decimal is not padded. A size of 4 bits gives an empty text.
    struct Value {
        uint32_t value;
        uint8_t size;
        int radix;
        const char* text;
    } values[] = {
        {0x3, 1, 1, "1"},         {0x1A5, 8, 1, "A5"},
        {0x12345, 16, 1, "2345"}, {0xABCDEF, 24, 1, "ABCDEF"},
        {0xF, 4, 1, ""},          {0xFF, 8, 2, "255"},
        {0x8, 16, 4, "000010"},   {0x5, 8, 8, "00000101"},
        {0x5, 4, 2, ""},
    };
    for (const Value& v : values) {
        // Starts zeroed, so the cases with an empty text compare a terminated string even when
        // nothing is written.
        char out[FMT_TEXTMAX] = {};
        dbtrcprnFormatValue(out, v.value, v.size, 0, v.radix);
        EXPECT_STREQ(out, v.text) << v.value << "/" << int(v.size) << "/" << v.radix;
    }
}

TEST(TraceFormat, BreakTextsAndComments) {
    // Larger than the 250 characters the text may reach, which leaves room for the terminator.
    char out[300];
    EXPECT_EQ(dbtrcprnGetBrkStsStrID(out, 0x80000000 | 0x1), 0);
    EXPECT_STREQ(out, "Event Break / Time Stamp Overflow");
    EXPECT_EQ(dbtrcprnGetBrkStsStrID(out, 0), 0);
    EXPECT_STREQ(out, "");
    // Every bit: the text stops before passing 250 characters, the rest is dropped.
    EXPECT_EQ(dbtrcprnGetBrkStsStrID(out, 0xFFFFFFFF), 0);
    EXPECT_LE(std::strlen(out), 250u);
    // The order is that of the text table, not of the bits: Event Break is bit 0, yet it does not
    // come first when all bits are set.
    EXPECT_EQ(std::string(out).rfind("Retry Over / Fetch Guard", 0), 0u);

    // A symbol gives a comment if it starts with one underscore and a name follows; a second
    // underscore, an @ or nothing after the first gives an empty text. The offset is added in hex
    // unless it is 0.
    struct Case {
        const char* symbol;
        uint32_t offset;
        const char* text;
    } cases[] = {
        {"_sym", 2, "; _sym+0x2"}, {"_sym", 0, "; _sym"}, {"__x", 0, ""}, {"_@x", 4, ""},
        {"main", 0, ""},           {"_", 0, ""},
    };
    for (const Case& c : cases) {
        char t[TRC_LINE_MAX + 1];
        dbtrcprnSymbolComment(t, c.symbol, c.offset);
        EXPECT_STREQ(t, c.text) << c.symbol;
    }
}

TEST(TraceFormat, MarksLettersAndPrintedLine) {
    TrcViewLine l = bus(0x1E, 0x8);
    l.marks = 0x4;
    l.source = 2;
    char mark[16], letter[4];
    dbtrcprnMarkText(mark, &l);
    EXPECT_STREQ(mark, "B");
    // With both mark bits set one letter is printed, and 0x8 wins over 0x4.
    l.marks = 0x4 | 0x8;
    dbtrcprnMarkText(mark, &l);
    EXPECT_STREQ(mark, "A");
    // 0x1A is 0x1E without the fetch address bit 0x04. A mark belongs to an address, so a line
    // without one shows none.
    TrcViewLine noAddr = bus(0x1A, 0x8);
    noAddr.marks = 0x4;
    dbtrcprnMarkText(mark, &noAddr);
    EXPECT_STREQ(mark, "");
    // Codes 1 and 3 share a letter, and 0 and 7 have none, so the letter cannot be turned back
    // into its code.
    const struct {
        uint8_t code;
        const char* letter;
    } letters[] = {{1, "A"}, {3, "A"}, {2, "Q"}, {4, "S"}, {5, "T"},
                   {6, "D"}, {8, "N"}, {7, ""},  {0, ""}};
    for (const auto& c : letters) {
        l.source = c.code;
        dbtrcprnSourceLetter(letter, &l, 1);
        EXPECT_STREQ(letter, c.letter) << int(c.code);
    }
    l.marks = 0x4;
    l.source = 4;
    TrcDisplayItems it = items();
    char out[TRC_LINE_MAX + TRC_PRINT_PREFIX + 1];
    dbtrcprnPrintLine(&l, &it, out);
    // The six characters in front are an underscore, the mark and the source letter, each followed
    // by a blank; the line's own text follows unchanged.
    EXPECT_EQ(std::string(out), "_ B S 000012 00047    A5       M1" + B(38) + "****");
    TrcViewLine e{};
    dbtrcprnPrintLine(&e, &it, out);
    // An empty line still gets its whole prefix, with blanks for the mark and the letter.
    EXPECT_STREQ(out, "_     ");
}

TEST(TraceFormat, ColumnsAndColours) {
    TrcDisplayItems it = items();
    // Frame 7, fetch 9 + 9 + 7, access 8 + 9 + 9 + 7.
    const struct {
        int pos, column;
    } cases[] = {{0, 3}, {6, 3}, {7, 1}, {31, 1}, {32, 2}, {64, 2}, {65, 3}};
    // The result is 1 in the fetch columns, 2 in the access columns and 3 elsewhere, which covers
    // both the frame and the disassembly. The positions tested lie on both sides of each border:
    // 7, 32 and 65.
    for (const auto& c : cases)
        EXPECT_EQ(dbtrcprnColumnAt(&it, 0, c.pos), c.column) << c.pos;
    it.accAddrWidth = it.readDataWidth = it.writeDataWidth = it.accStatusWidth = TRC_WIDTH_HIDDEN;
    // With mode 0x10 the frame column takes no room, so the fetch columns start at position 0.
    EXPECT_EQ(dbtrcprnColumnAt(&it, 0x10, 0), 1);
    it.fetchAddrWidth = TRC_WIDTH_HIDDEN;
    // Hiding the fetch address takes the whole fetch group out of the hit test: data and status
    // still have widths, yet position 10 falls to the disassembly.
    EXPECT_EQ(dbtrcprnColumnAt(&it, 0x10, 10), 3);

    // Several flags can be set at once, and the table fixes which one decides: 0x4000 turns a
    // ruled line green but loses to 0x8000, which in turn gives way to dark green when 0x200 is
    // set as well.
    const struct {
        uint32_t flags;
        COLORREF color;
        bool rule;
    } colours[] = {
        {0x1000, TRC_BLACK, true},
        {0x1000 | 0x4000, TRC_GREEN, true},
        {0x4000 | 0x8000, TRC_BLACK, false},
        {0x8000 | 0x200, TRC_DARKGREEN, false},
        {0x200, TRC_RED, false},
        {0, 0x123456, false},
    };
    for (const auto& c : colours) {
        // A colour outside the table, so that the last case can show that no flags leave the
        // caller's colour alone.
        COLORREF col = 0x123456;
        EXPECT_EQ(dbtrcprnLineColour(c.flags, &col), c.rule) << c.flags;
        EXPECT_EQ(col, c.color) << c.flags;
    }
}

} // namespace

namespace {

// A sign makes the number relative to the caret: +5 at 10 gives 15. Going below frame 0 is held at
// 0 and accepted, while going above the last frame is held at 0xFFF and still returns an error.
// Keywords may be whole words or one letter, in either case, and set a kind without a frame.
TEST(TraceMoveText, KeywordsLettersAndFrames) {
    const struct {
        const char* text;
        uint32_t caret;
        int rc;
        uint32_t kind, frame;
    } cases[] = {
        {"-5", 3, 0, 6, 0},
        {"+5", 0xFFD, TRC_E_ILLEGAL_VALUE, 6, 0xFFF},
        {"+5", 10, 0, 6, 15},
        {"77", 0, 0, 6, 77},
        {"99999", 0, TRC_E_ILLEGAL_VALUE, 6, 0xFFF},
        {"t", 0, 0, 2, 0},
        {"S", 0, 0, 1, 0},
        {"l", 0, 0, 3, 0},
        {"o", 0, 0, 4, 0},
        {"first", 0, 0, 1, 0},
        {"TRIGGER", 0, 0, 2, 0},
        {"Last", 0, 0, 3, 0},
        {"Top", 0, 0, 4, 0},
        {"x", 0, TRC_E_ILLEGAL_VALUE, 0, 0},
        {"12a", 0, TRC_E_ILLEGAL_VALUE, 0, 0},
        {"+", 0, TRC_E_ILLEGAL_VALUE, 0, 0},
        {"", 0, TRC_E_ILLEGAL_VALUE, 0, 0},
    };
    for (const auto& c : cases) {
        // 99 is no expected kind, so a rejected text must have had its kind written as 0.
        uint32_t frame = 0, kind = 99;
        EXPECT_EQ(trcParseMoveTextAt(c.text, c.caret, 0, 0xFFF, &frame, &kind), c.rc) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        // Kind 6 is a frame number; for the other kinds the frame is not compared.
        if (kind == 6) {
            EXPECT_EQ(frame, c.frame) << c.text;
        }
    }
}

// Console printing: each line reaches "puts" as one word, as it is.
TEST(TracePrint, ConsoleLinesPrintAsTheyAre) {
    appStartOptions o{};
    appGetStartOptions(1, &o);
    o.tcl = 1;
    appGetStartOptions(0, &o);
    Tcl_Interp* in = Tcl_CreateInterp();
    // Replaces puts with a procedure of exactly two arguments that records them. A line split into
    // several words would make the call fail instead of printing wrongly.
    ASSERT_EQ(Tcl_Eval(in, "proc puts {ch s} {append ::out $ch | $s \\n}"), TCL_OK);
    PrintStep step{};
    step.operation = PRN_OP_CONSOLE;
    step.interp = in;
    // Each line holds characters Tcl would act on: a closing backslash, brackets that would run
    // exit, unbalanced braces, a quote and a variable.
    const char* lines[] = {"_    a line \\", "x [exit] y", "{ unbalanced", "} \\{ \"q\" $v"};
    std::string want;
    for (const char* l : lines) {
        EXPECT_EQ(dbtrcprnPrintText(&step, l), TCL_OK) << l;
        want += std::string("stdout|") + l + "\n";
    }
    // The text belongs to the interpreter, so it is compared before the interpreter is deleted.
    const char* out = Tcl_GetVar(in, "out", TCL_GLOBAL_ONLY);
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out), want);
    Tcl_DeleteInterp(in);
}

} // namespace
