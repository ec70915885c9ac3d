// Address expressions over a loaded program, the fake driver's registers
// and the sample chip's SFRs.
#include "cmn_expr.h"
#include "reg_access.h"
#include "sym_lookup.h"
#include "sym_startup.h"
#include "test_sym_util.h"

#include <cstring>
#include <string>

namespace {

// Checks how typed text becomes addresses, source positions and start-up ranges, and how values
// are written back to memory and registers. The fixture builds small modules from text like this
// one, loads them into a session over a fake driver and makes program 1 the current one, so names
// without a program prefix resolve here. The tests then call the kernel functions and compare
// result codes, outputs and the fake's memory or registers. Number base and hooks outlive a test,
// so the fixture puts them back.
const char* kExprModule = R"(
chip 3100
info cap=1
section .text 0x1000 code size=0x100
  bytes 00 00 00 00
section .data 0xFB00 data size=0x100
  bytes 00 00
file r.c
var a int 0xFB00
var b int 0xFB02
var c int 0xFB04
var And int 0xFB06
var fvar int 0xFB30 static
func main int 0x1000 0x40 base=10 close=30 frame=4
  arg r int 4 reg
  arg SP int 6 reg
  line 11 0x1000
  line 120 0x1010
end
label ?xSIND_CALL_12 0x1020
label ?@bcall_call_start 0x1024
label ?x@bcall_call_start 0x1028
label ?0E_SSWITCH_L5 0x102C
label ?1S_SSWITCH_L5 0x102E
label _?3Sblk 0x1030
label _?3Eblk 0x1038
)";

// Both end labels are present, with _@cend (0x2004) below _?C_EXIT (0x2008), so
// AutomaticStartupRange can tell which one sets the end of the range.
const char* kStartModule = R"(
chip 3100
info cap=1
section .data 0x2000 data size=0x10
  bytes 00 00
file s.c
var _?C_EXIT int 0x2008
var _@cend int 0x2004
)";

// With cap=0 the lookup folds to upper case: q.lmf$main finds MAIN here, while r.lmf, built with
// cap=1, refuses r.lmf$MAIN. It has no end label, which AutomaticStartupRange relies on.
const char* kUpperModule = R"(
chip 3100
info cap=0
section .data 0xFC00 data size=0x10
  bytes 00 00
file q.c
var MAIN int 0xFC04
)";

// Stands in for the session's current program. It names 1, the number r.lmf gets by being loaded
// first.
ErrCode FirstProgram(uint32_t* program) {
    *program = 1;
    return 0;
}

class CmnExpr : public SymSessionTest {
  protected:
    void SetUp() override {
        startFakeOcd();
        SymHooks h = positionHooks("r.c", "main");
        h.currentProgram = FirstProgram;
        symSetHooks(h);
        // The load order matters: the tests use 1 for r.lmf and 2 for q.lmf as fixed program
        // numbers.
        loadModule("r.lmf", kExprModule, 1);
        loadModule("q.lmf", kUpperModule, 0);
        // The value goes straight into the fake's registers, so the kernel's own copy has to be
        // invalidated before "$SP + 0" can give 0xFE10.
        regs()[513] = 0xFE10; // SP
        regInvalidate(0x76);
    }
    void TearDown() override {
        // Default hooks and base 4 (hexadecimal) are restored because the next test would
        // otherwise inherit whatever this one set last.
        symSetHooks(SymHooks{});
        uint8_t hex = 4;
        CmnSetBase(0, &hex);
        SessionTest::TearDown();
    }
};

TEST_F(CmnExpr, Table) {
    struct Case {
        uint8_t base;
        const char* text;
        uint32_t rc, value;
        int bit;
    };
    const Case cases[] = {
        {4, "10", 0, 16, 0},
        {3, "10", 0, 10, 0},
        {3, "10t", 0, 10, 0},
        {3, "10h", 0, 16, 0},
        {4, "0FF", 0, 255, 0},
        {3, "0FF", 0xA001, 0, 0},
        {3, "17o + 101y + 7q", 0, 15 + 5 + 7, 0},
        {4, "0x", 0xA001, 0, 0},
        {4, "0x1F", 0, 0x1F, 0},
        {4, "0FFFFFFFFh", 0, 0xFFFFFFFF, 0},
        {4, "100000000h", 0xA001, 0, 0},
        {4, "7/0", 0xA001, 0, 0},
        {4, "7%0", 0xA001, 0, 0},
        {4, "-1", 0, 0xFFFFFFFF, 0},
        {4, "- ~ HIGH 1234h", 0, 0x13, 0},
        {4, "HIGH 1234h", 0, 0x12, 0},
        {4, "LOWW 12345678h", 0, 0x5678, 0},
        {4, "highw 12345678h + low 1FFh", 0, 0x1234 + 0xFF, 0},
        {3, "1 << 33", 0, 2, 0},
        {3, "(0 - 1) >> 31", 0, 1, 0},
        {3, "0 - 1 >> 31", 0, 0, 0},
        {3, "1 + 2 << 3", 0, 17, 0},
        {3, "(1 + 2) shl 3", 0, 24, 0},
        {3, "6 | 3 ^ 5", 0, 2, 0}, // (6 | 3) ^ 5
        {3, "6 ^ 3 & 5", 0, 6 ^ 1, 0},
        {3, "5 AND 3 or 8 XOR 1 mod 1", 0, 9, 0},
        {3, "10 - 3 - 2", 0, 5, 0},
        {3, "3 * 0x10 / 4", 0, 12, 0},
        {3, "(1", 0xA001, 0, 0},
        {3, "1)", 0xA001, 0, 0},
        {3, "1 +", 0xA001, 0, 0},
        {3, "1 2", 0xA001, 0, 0},
        {3, "1 = 2", 0xA001, 0, 0},
        {4, "a | b ^ c", 0, (0xFB00 | 0xFB02) ^ 0xFB04, 0},
        {4, "And", 0, 0xFB06, 0},
        {4, "main + 2", 0, 0x1002, 0},
        {4, "main+2", 0, 0x1002, 0},
        {4, "r.c#120", 0, 0x1010, 0},
        {4, "r.c#121", 0xA001, 0, 0},
        {4, "r.c#fvar", 0, 0xFB30, 0},
        {4, "r.lmf$r.c#a", 0, 0xFB00, 0},
        {4, "r.lmf$r.c#11", 0, 0x1000, 0},
        {4, "q.lmf$r.c#a", 0xA001, 0, 0}, // only in the named program
        {4, "none.lmf$a", 0xA001, 0, 0},
        {4, "q.lmf$main", 0, 0xFC04, 0}, // option 0: looked up as MAIN
        {4, "r.lmf$MAIN", 0xA001, 0, 0}, // option 1: as typed
        {4, "r", 0xA021, 0, 0},
        {4, "2 * (r + 1)", 0xA021, 0, 0},
        {4, "$SP + 0", 0, 0xFE10, 0},
        {4, "SP", 0xA021, 0, 0}, // the refused symbol hides the register
        {4, "sp", 0, 0xFE10, 0}, // no symbol: the register
        {4, "P0 + 1", 0, 0xFF01, 0},
        {4, "P0.1", 0, 0x1FF00, 1},
        {4, "(P0.1)", 0xA001, 0, 0},
        {4, "nosuch", 0xA001, 0, 0},
        {4, "1\n2", 0, 2, 0},
        {4, "main\n", 0xA001, 0, 0},
        {4, "", 0xA001, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t code = c.base;
        ASSERT_EQ(CmnSetBase(0, &code), 0);
        // The marker shows that a refused expression leaves the output untouched.
        uint32_t v = 0xDEAD;
        EXPECT_EQ(CmnChgAdr(c.text, &v), c.rc) << c.text;
        EXPECT_EQ(v, c.rc ? 0xDEADu : c.value) << c.text;
        // The flag belongs to the latest conversion. For P0.1 the value carries the bit number
        // above the 16-bit address: 1 << 16 | 0xFF00 = 0x1FF00.
        EXPECT_EQ(CmnIsBitaddr(), c.bit) << c.text;
    }
}

TEST_F(CmnExpr, LimitsRangeAndBase) {
    uint32_t v = 0;
    EXPECT_EQ(CmnChgAdr(nullptr, &v), 0xA001);
    EXPECT_EQ(CmnChgAdr("1", nullptr), 0xA001);
    // Deep nesting has to work up to the length limit: this text has 2041 characters.
    std::string deep(1020, '(');
    deep += "1" + std::string(1020, ')');
    EXPECT_EQ(CmnChgAdr(deep.c_str(), &v), 0);
    EXPECT_EQ(v, 1u);
    // An odd number of signs gives -1. With one digit the text has 2046 characters and is
    // accepted; a second digit makes 2047, which is refused with 0xA004.
    const std::string minus(2045, '-');
    EXPECT_EQ(CmnChgAdr((minus + "1").c_str(), &v), 0);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(CmnChgAdr((minus + "11").c_str(), &v), 0xA004);

    uint32_t s = 0, e = 0, n = 0;
    // The count includes both ends: 0xFB00 to 0xFB0F is 16 bytes. A reversed range has its own
    // code, 0xA002.
    EXPECT_EQ(CmnAdrrng("a", "a + 0Fh", &s, &e, &n), 0);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(CmnAdrrng("b", "a", &s, &e, &n), 0xA002);
    EXPECT_EQ(CmnAdrrng("a", "b", &s, &e, nullptr), 0xA001);
    EXPECT_EQ(CmnAdrrng("a", "r", &s, &e, &n), 0xA021);

    // The first argument 0 sets the base and 1 reads it back. The refused 5 must not replace the 4
    // in force.
    uint8_t code = 5;
    EXPECT_EQ(CmnSetBase(0, &code), 0xA006);
    EXPECT_EQ(CmnSetBase(2, &code), 0xA006);
    EXPECT_EQ(CmnSetBase(1, &code), 0);
    EXPECT_EQ(code, 4) << "the base is kept";

    int32_t x = 0;
    // With base 0 the prefix decides: 0x1F is 31 and 017 is octal 15. Text after the number is
    // ignored, and a value too large for 32 bits is clamped.
    EXPECT_EQ(CmnChgVal("  -0x1Fz", &x, 0), 0);
    EXPECT_EQ(x, -31);
    EXPECT_EQ(CmnChgVal("017", &x, 0), 0);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(CmnChgVal("99999999999", &x, 10), 0);
    EXPECT_EQ(x, INT32_MAX);
    EXPECT_EQ(CmnChgVal("", &x, 10), 0xA001);
}

TEST_F(CmnExpr, HelperLabelsAndStartup) {
    struct Case {
        uint32_t addr, code, end;
    } const cases[] = {
        {0x1020, 0x102, 0},     {0x1024, 0x103, 0}, {0x1028, 0, 0}, // bank-call keyword after "?x"
        {0x102C, 0x101, 0},     {0x102E, 0x100, 0}, {0x1034, 1, 0x1038},
        {0x1038, 2, 0x1038},    {0x0FFF, 0, 0},
    };
    // An address between the _?3S and _?3E labels, such as 0x1034, gives 1 and the end label's
    // address; the end label itself gives 2. The end is compared only where one is expected.
    for (const Case& c : cases) {
        uint32_t end = 0;
        EXPECT_EQ(SymIsHelperCode(c.addr, &end), c.code) << std::hex << c.addr;
        if (c.end) {
            EXPECT_EQ(end, c.end) << std::hex << c.addr;
        }
    }

    uint32_t s = 0, e = 0;
    EXPECT_EQ(SymSetStartup(0, "a", "b"), 0xB000u);
    EXPECT_EQ(SymSetStartup(1, "a", nullptr), 0xB000u);
    EXPECT_EQ(SymGetStartup(1, &s, &e), 0xB001u);
    // Setting accepts a name that does not exist, since the expressions are resolved on reading;
    // only SymGetStartup reports it.
    ASSERT_EQ(SymSetStartup(1, "_nosuch", "_main + 3"), 0u);
    EXPECT_EQ(SymGetStartup(1, &s, &e), 0xB001u);
    ASSERT_EQ(SymSetStartup(1, "_main", "_main + 3"), 0u); // replaces the entry
    EXPECT_EQ(SymGetStartup(0, &s, &e), 0xB000u);
    ASSERT_EQ(SymGetStartup(1, &s, &e), 0u);
    EXPECT_EQ(s, 0x1000u);
    EXPECT_EQ(e, 0x1003u);
    const uint32_t second = 2;
    // Removing program 2 alone keeps program 1's entry; the reset with -1 drops every program and
    // the entries too.
    EXPECT_EQ(SymReset(1, &second), 0u);
    EXPECT_EQ(SymGetStartup(1, &s, &e), 0u) << "a program left: the entries stay";
    EXPECT_EQ(SymReset(-1, nullptr), 0u);
    EXPECT_EQ(SymGetStartup(1, &s, &e), 0xB001u);
    EXPECT_EQ(SymIsHelperCode(0x1034, &e), 0u) << "no program loaded";
}

TEST_F(CmnExpr, SourceNotations) {
    struct Case {
        const char* text;
        uint32_t rc;
        const char *prog, *file, *func, *var;
        uint16_t line;
    } const cases[] = {
        {"r.lmf$file.c#12", 0, "r.lmf", "file.c", "", "", 12},
        {"r.lmf$x", 0, "r.lmf", "-", "-", "x", 0},
        {"x.y", 0, ".", ".", ".", "x.y", 0},
        {"12", 0, ".", ".", "", "", 12},
        {"0", 0, ".", ".", "", "", 0},
        {"#15", 0, ".", ".", "", "", 15},
        {"f.c#x", 0, ".", "f.c", "-", "x", 0},
        {"f.c#main#x", 0, ".", "f.c", "main", "x", 0},
        {"#0", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
        {"f.c#0", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
        {"#1a", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
        {"12a", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
        {"f.c#70000", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
        {"f.c#main#12", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
        {"f.c##x", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
        {"a#b#c#d", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
        {"none.lmf$x", 0xA001, nullptr, nullptr, nullptr, nullptr, 0},
    };
    // In the outputs "." stands for a part left to the current position, and "-" for one left out
    // below a named program or file. A line notation leaves function and variable empty. Lines
    // must fit 16 bits, so 70000 is refused.
    for (const Case& c : cases) {
        char prog[2048] = "?", file[2048] = "?", func[2048] = "?", var[2048] = "?";
        uint16_t line = 99;
        ASSERT_EQ(CmnSepCexp(c.text, prog, file, func, var, &line), c.rc) << c.text;
        // After a refusal the outputs are not compared.
        if (c.rc) continue;
        EXPECT_STREQ(prog, c.prog) << c.text;
        EXPECT_STREQ(file, c.file) << c.text;
        EXPECT_STREQ(func, c.func) << c.text;
        EXPECT_STREQ(var, c.var) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
    }
    char func[2048], var[2048];
    uint16_t line = 0;
    EXPECT_EQ(CmnSepCexp("a#b", nullptr, nullptr, func, var, &line), 0) << "optional outputs";
    // 2047 characters and the terminating zero just fill the 2048-byte buffer; one more is
    // refused.
    EXPECT_EQ(CmnSepCexp(std::string(2047, 'v').c_str(), nullptr, nullptr, func, var, &line), 0);
    EXPECT_EQ(CmnSepCexp(std::string(2048, 'v').c_str(), nullptr, nullptr, func, var, &line),
              0xA004);

    struct Dec {
        const char* text;
        uint32_t rc;
        const char *file, *func, *var;
    } const decs[] = {
        {"f.c#fn!v", 0, "f.c", "fn", "v"}, {"f.c#v", 0, "f.c", "-", "v"},
        {"fn!v", 0, ".", "fn", "v"},       {"v", 0, ".", ".", "v"},
        {"#v", 0xA001, "", "-", "v"},      {"f.c#fn!", 0xA001, "f.c", "fn", ""},
    };
    // Unlike above, outputs are compared after a refusal too: the parts split off so far are still
    // delivered.
    for (const Dec& d : decs) {
        char text[64], file[64], fn[64], v[64];
        strcpy(text, d.text);
        EXPECT_EQ(CmnDecCexp(text, file, fn, v), d.rc) << d.text;
        EXPECT_STREQ(file, d.file) << d.text;
        EXPECT_STREQ(fn, d.func) << d.text;
        EXPECT_STREQ(v, d.var) << d.text;
    }
}

TEST_F(CmnExpr, WriteValues) {
    uint8_t* m = mem();
    // A 3-bit field at bit 6 of an unsigned char: the other bits stay.
    m[0xFB40] = 0xFF;
    m[0xFB41] = 0xFF;
    const uint8_t five = 5;
    // The field crosses a byte border: 5 is 101 in binary, so bit 6 becomes 1, bit 7 becomes 0 and
    // bit 0 of the next byte becomes 1.
    ASSERT_EQ(CmnWriteVal(0xFB40, 12, 18, 3, 6, &five), 0);
    EXPECT_EQ(m[0xFB40], 0x7F);
    EXPECT_EQ(m[0xFB41], 0xFF);
    const uint16_t wide = 0xFFFF; // masked to the field
    m[0xFB40] = m[0xFB41] = 0;
    ASSERT_EQ(CmnWriteVal(0xFB40, 13, 0x80 | 2, 4, 4, &wide), 0);
    EXPECT_EQ(m[0xFB40], 0xF0);
    EXPECT_EQ(m[0xFB41], 0x00);
    // Refused by extent: the first field would end at bit 68, the second is 100 bits wide.
    EXPECT_EQ(CmnWriteVal(0xFB40, 12, 18, 8, 60, &five), 0xA001);
    EXPECT_EQ(CmnWriteVal(0xFB40, 12, 0x82, 100, 0, &five), 0xA001);

    // A bit symbol: one bit of the byte.
    m[0xFB50] = 0x81;
    const uint8_t one = 1, zero = 0;
    // The bit number sits above the 16-bit address, as in P0.1: bit 3 turns 0x81 into 0x89, then
    // clearing bit 7 leaves 0x09.
    ASSERT_EQ(CmnWriteVal(3u << 16 | 0xFB50, 12 | 0x40, 2, 1, 0, &one), 0);
    EXPECT_EQ(m[0xFB50], 0x89);
    ASSERT_EQ(CmnWriteVal(7u << 16 | 0xFB50, 12 | 0x40, 2, 1, 0, &zero), 0);
    EXPECT_EQ(m[0xFB50], 0x09);

    // Memory variables take size bytes; size 0 is no variable.
    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_EQ(CmnWriteVal(0xFB60, 5, 2, 3, 0, bytes), 0);
    EXPECT_EQ(m[0xFB62], 3);
    EXPECT_EQ(CmnWriteVal(0xFB60, 5, 2, 0, 0, bytes), 0xA00F);

    // Register variables: size 8 fills two registers, size 5 none; size 3
    // keeps 24 bits (the driver refuses a value wider than the register).
    const uint32_t pair[2] = {0x44, 0x88};
    ASSERT_EQ(CmnWriteVal(4, 0x100 | 5, 4, 8, 0, pair), 0);
    EXPECT_EQ(regs()[4], 0x44u);
    EXPECT_EQ(regs()[5], 0x88u);
    EXPECT_EQ(CmnWriteVal(4, 0x100 | 5, 4, 5, 0, pair), 0xA011);
    const uint32_t wider = 0xFF00005A;
    ASSERT_EQ(CmnWriteVal(4, 0x100 | 5, 4, 3, 0, &wider), 0);
    EXPECT_EQ(regs()[4], 0x5Au);
}

TEST_F(CmnExpr, AutomaticStartupRange) {
    char first[320];
    ASSERT_EQ(CmnGetSrcPath(1, 1, first), 0) << "a loaded program gets its folder as source path";
    EXPECT_EQ(first, dir.path);
    uint32_t s = 0, e = 0;
    EXPECT_FALSE(symAutoStartup(1, &s, &e)) << "no start-up flag";
    // The start of the range is the little-endian word at address 0, here 0x1234, so it must be in
    // memory before the module is loaded with the flag.
    mem()[0] = 0x34;
    mem()[1] = 0x12;
    loadModule("s.lmf", kStartModule, 1, 1);
    uint32_t n = 0;
    ASSERT_EQ(FioPname2Pno("s.lmf", &n), 0);
    ASSERT_TRUE(symAutoStartup(n, &s, &e));
    EXPECT_EQ(s, 0x1234u);
    // The end is one below the lower label: 0x2004 - 1.
    EXPECT_EQ(e, 0x2003u) << "_@cend before _?C_EXIT";
    EXPECT_EQ(SymGetStartup(n, &s, &e), 0xB001u) << "no fall-back to the automatic range";

    loadModule("t.lmf", kUpperModule, 0, 1);
    ASSERT_EQ(FioPname2Pno("t.lmf", &n), 0);
    ASSERT_TRUE(symAutoStartup(n, &s, &e));
    EXPECT_EQ(e, 0xFFFFFFFFu) << "no end symbol";
    // Loaded again without the flag, under its number: the range goes.
    const uint32_t had = n;
    loadModule("t.lmf", kUpperModule, 0, 0);
    ASSERT_EQ(FioPname2Pno("t.lmf", &n), 0);
    ASSERT_EQ(n, had);
    EXPECT_FALSE(symAutoStartup(n, &s, &e));

    // Makes the read at address 0 fail, so this load cannot learn a start address although the
    // flag is set.
    fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(0, 1, 0x0301);
    loadModule("u.lmf", kUpperModule, 0, 1);
    ASSERT_EQ(FioPname2Pno("u.lmf", &n), 0);
    EXPECT_FALSE(symAutoStartup(n, &s, &e)) << "a failed read keeps none";
    EXPECT_EQ(SymReset(-1, nullptr), 0u);
    EXPECT_FALSE(symAutoStartup(n, &s, &e));
}

} // namespace
