// Line and address queries, nearest symbols and the file and function lists
// on the demo program and small modules.
#include "sym_lookup.h"
#include "kernel_test_util.h"
#include "test_symtab_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class SymLines : public SymTablesTest {
  protected:
    void SetUp() override {
        symSetHooks(positionHooks("main.c", "main"));
        SymTablesTest::SetUp();
    }
    uint32_t Load(const std::string& path) {
        uint32_t n = 0;
        EXPECT_EQ(registerModule(path, &n), 0);
        return SymLoadLd(n, path.c_str(), 0);
    }
};

struct LinePos {
    uint32_t addr;
    const char* file;
    const char* func;
    uint16_t line;
};
const LinePos kDemoLines[] = {
    {0x10, "main.c", "main", 27}, {0x14, "main.c", "main", 28}, {0x16, "main.c", "main", 29},
    {0x18, "main.c", "main", 30}, {0x1C, "main.c", "main", 31}, {0x20, "main.c", "main", 32},
    {0x24, "main.c", "main", 34}, {0x28, "main.c", "main", 35}, {0x40, "util.c", "add", 8},
    {0x44, "util.c", "add", 9},   {0x47, "util.c", "add", 10},
};

std::string Bare(const char* name) {
    return name[0] == '_' ? name + 1 : name;
}

TEST_F(SymLines, DemoAddressesAndLinesBothWays) {
    for (const char* m : {"demo0103.lmf", "demo0103.lnk"}) {
        SCOPED_TRACE(m);
        ASSERT_EQ(Load(std::string(MVX_PROGRAM_AT("/")) + m), 0u);
        for (const LinePos& l : kDemoLines) {
            SCOPED_TRACE(l.addr);
            char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
            uint16_t line = 0;
            ASSERT_EQ(SymGetLine(1, l.addr, file, func, &line), 0u);
            EXPECT_STREQ(file, l.file);
            EXPECT_EQ(Bare(func), l.func);
            EXPECT_EQ(line, l.line);
            uint32_t addr = 0;
            ASSERT_EQ(SymGetAddr(1, l.file, l.line, &addr), 0u);
            EXPECT_EQ(addr, l.addr);
        }
        // Lines of one record end one below the next record; the line end
        // of an address inside one is the same.
        uint32_t s = 0, e = 0, end = 0;
        EXPECT_EQ(SymGetLRange(1, "main.c", 28, &s, &e), 0u);
        EXPECT_EQ(s, 0x14u);
        EXPECT_EQ(e, 0x15u);
        EXPECT_EQ(SymGetLineEndAddr(1, 0x15, &end), 0u);
        EXPECT_EQ(end, 0x15u);
        // A comment line: the earlier statement's start, and no range.
        uint32_t addr = 0;
        EXPECT_EQ(SymGetAddr(1, "main.c", 33, &addr), 0u);
        EXPECT_EQ(addr, 0x20u);
        EXPECT_EQ(SymGetLRange(1, "main.c", 33, &s, &e), 0xB022u);
        EXPECT_EQ(SymGetAddr(1, "main.c", 400, &addr), 0xB01Du);
        EXPECT_EQ(SymGetLRange(1, "main.c", 400, &s, &e), 0xB012u);
        char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
        uint16_t line = 0;
        EXPECT_EQ(SymGetLine(1, 0x3F, file, func, &line), 0xB01Du); // between functions
        EXPECT_EQ(SymGetAddr(1, "nosuch.c", 1, &addr), 0xB01Du);
        EXPECT_EQ(SymGetFileType(1, "nosuch.c", &e), 0xB002u);
        // The current file with an explicit program is refused.
        EXPECT_EQ(SymGetAddr(1, ".", 28, &addr), 0xB000u);
        EXPECT_EQ(SymGetAddr(0, ".", 28, &addr), 0u);
        EXPECT_EQ(addr, 0x14u);
        EXPECT_EQ(IsSrcFile(0, "MAIN.C"), 1u);
        EXPECT_EQ(IsSrcFile(1, "nosuch.c"), 0u);
        ASSERT_EQ(SymReset(-1, nullptr), 0u);
        EXPECT_EQ(SymGetAddr(1, "main.c", 28, &addr), 0xB01Du) << "no program loaded";
        FioExit();
        FioInit();
    }
}

// A source file of a kind other than 63 is bounded by its function as well:
// an address past the function's end has no line.
TEST_F(SymLines, FunctionBoundsHoldForEveryHighLevelFileKind) {
    const char* text = R"(
chip 3103
section .text 0x0000 code
  bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
file odd.c kind=7
func f int 0x0000 4 base=3 close=6
  line 4 0x0000
  line 5 0x0002
end
func g int 0x0008 8 base=7 close=10
  line 8 0x0008
  line 9 0x000C
end
)";
    ASSERT_EQ(Load(dir.write("odd.lmf", Module(text, false))), 0u);
    char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
    uint16_t line = 0;
    ASSERT_EQ(SymGetLine(1, 0x2, file, func, &line), 0u);
    EXPECT_EQ(Bare(func), "f");
    ASSERT_EQ(SymGetLine(1, 0xC, file, func, &line), 0u);
    EXPECT_EQ(Bare(func), "g");
    uint32_t end = 0;
    // Between f's end and g's start.
    for (uint32_t past : {0x4u, 0x7u}) {
        EXPECT_EQ(SymGetLine(1, past, file, func, &line), 0xB01Du) << past;
        EXPECT_EQ(SymGetLineEndAddr(1, past, &end), 0xB01Du) << past;
    }
}

TEST_F(SymLines, IncludedPartInBothFlavours) {
    ASSERT_EQ(Load(MVX_PROGRAM_AT("/demo0103.lmf")), 0u);
    char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
    uint16_t line = 0;
    ASSERT_EQ(SymGetLine(1, 0x2C, file, func, &line), 0u);
    EXPECT_STREQ(file, "util.h");
    EXPECT_EQ(Bare(func), "main");
    EXPECT_EQ(line, 12u);
    ASSERT_EQ(symGetLineCaller(1, 0x2D, file, func, &line), 0u);
    EXPECT_STREQ(file, "main.c");
    EXPECT_EQ(line, 11u);
    // main.c's line 35 ends where the included part begins.
    uint32_t s = 0, e = 0;
    EXPECT_EQ(SymGetLRange(1, "main.c", 35, &s, &e), 0u);
    EXPECT_EQ(s, 0x28u);
    EXPECT_EQ(e, 0x2Bu);
    uint16_t kind = 9;
    EXPECT_EQ(SymGetLineType(1, "main.c", 35, &kind), 0u);
    EXPECT_EQ(kind, 0u);
    uint16_t v1 = 0, v2 = 0;
    EXPECT_EQ(SymGetMacroinfo(1, "main.c", "MAX", &v1, &v2, file), 0u);
    EXPECT_EQ(v1, 2u);
    EXPECT_STREQ(file, "main.c");
    EXPECT_EQ(SymGetMacroinfo(1, "main.c", "MIN", &v1, &v2, file), 0xB005u);
    EXPECT_EQ(SymGetMacroinfo(1, "-", "MAX", &v1, &v2, file), 0xB000u);
}

TEST_F(SymLines, FileAndFunctionLists) {
    ASSERT_EQ(Load(MVX_PROGRAM_AT("/demo0103.lmf")), 0u);
    char name[SYM_NAME_MAX], file[SYM_NAME_MAX];
    uint32_t count = 0;
    while (SymGetFilename(1, count + 1, name) == 0)
        ++count;
    EXPECT_EQ(count, 3u); // main.c, util.h, util.c
    EXPECT_EQ(SymGetFilename(1, count, name), 0u);
    EXPECT_EQ(SymGetFilename(1, count + 1, name), 0xB002u);
    EXPECT_EQ(SymGetFilename(1, 0, name), 0xB02Du);
    EXPECT_EQ(SymGetFilename(7, 1, name), 0xB001u);
    ASSERT_EQ(SymGetFuncname(1, 1, file, name), 0u);
    EXPECT_STREQ(file, "main.c");
    EXPECT_STREQ(name, "main");
    ASSERT_EQ(SymGetFuncname(1, 2, file, name), 0u);
    EXPECT_STREQ(file, "util.c");
    EXPECT_STREQ(name, "add");
    EXPECT_EQ(SymGetFuncname(1, 3, file, name), 0xB005u);
}

// A label and a typed symbol at one address, an untyped one after them.
const char* kNear = R"(
chip 3100
section .text 0x1000 code
  bytes 00 00 00 00 00 00 00 00
file n.c
label here 0x1002
var typed int 0x1002
label later 0x1006
func f int 0x1000 8 base=3 close=6
  line 4 0x1000
end
)";

TEST_F(SymLines, NearestSymbol) {
    ASSERT_EQ(Load(dir.write("n.lmf", Module(kNear, false))), 0u);
    struct Case {
        uint32_t addr;
        uint32_t rc;
        const char* name;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x0FFF, 0xB005, "", 0},
        {0x1000, 0, "f", 0},
        {0x1002, 0, "typed", 0},
        {0x1005, 0, "typed", 3},
        {0x1006, 0xB005, "", 0}, // a label is no answer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        char name[SYM_NAME_MAX] = "";
        uint32_t off = 99;
        EXPECT_EQ(SymGetOffset(1, c.addr, name, &off), c.rc);
        if (c.rc) continue;
        EXPECT_EQ(Bare(name), c.name);
        EXPECT_EQ(off, c.offset);
    }
}

// A bit symbol (no generator form for one): entered into the address list,
// whose end it sorts to with its bit number in bits 16-18.
TEST_F(SymLines, BitSymbol) {
    ASSERT_EQ(Load(dir.write("n.lmf", Module(kNear, false))), 0u);
    SymProgRec* p = nullptr;
    ASSERT_EQ(SymGetProg(1, &p), 0u);
    auto e = std::make_unique<SymAddrEntry>();
    *e = SymAddrEntry{3u << 16 | 0xFB50, "flag3", nullptr, 0, 12 | 0x40, {}, 1, 2, nullptr};
    p->addrs.push_back(std::move(e));
    char name[SYM_NAME_MAX] = "";
    EXPECT_EQ(SymGetBitSymbol(1, 0xFB50, 3, name), 0u);
    EXPECT_STREQ(name, "flag3");
    EXPECT_EQ(SymGetBitSymbol(1, 0xFB50, 2, name), 0xB005u);
    EXPECT_EQ(SymGetBitSymbol(1, 0xFB50, 4, name), 0xB005u);
    // The ordinary flavour passes bit symbols over: the label before it is
    // the nearest, and a label is no answer.
    uint32_t off = 0;
    EXPECT_EQ(SymGetOffset(1, 3u << 16 | 0xFB50, name, &off), 0xB005u);
}

} // namespace
