// Address expressions over a loaded program, the fake driver's registers
// and the sample chip's SFRs.
#include "cmn_expr.h"
#include "crn_position.h"
#include "fio_table.h"
#include "reg_access.h"
#include "sym_lookup.h"
#include "sym_startup.h"
#include "sym_tables.h"
#include "test_lmf_util.h"
#include "test_session_util.h"

#include <cstring>
#include <string>

namespace {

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

const char* kUpperModule = R"(
chip 3100
info cap=0
section .data 0xFC00 data size=0x10
  bytes 00 00
file q.c
var MAIN int 0xFC04
)";

ErrCode FirstProgram(uint32_t* program) {
    *program = 1;
    return 0;
}

ErrCode InMain(uint32_t* program, char* file, char* func) {
    *program = 1;
    strcpy(file, "r.c");
    strcpy(func, "main");
    return 0;
}

class CmnExpr : public SessionTest {
  protected:
    TempDir dir;
    void load(const char* name, const char* text, uint16_t cap) {
        const std::string path = dir.write(name, Module(text, false));
        uint8_t info[48] = {};
        info[4] = 1;
        info[42] = uint8_t(cap);
        uint32_t n = 0;
        ASSERT_EQ(fioRegister(path.c_str(), 0, {}, info, &n), 0);
        ASSERT_EQ(SymLoadLd(n, path.c_str(), 0), 0u);
    }
    void SetUp() override {
        devPath = MVX_DEVICE_DIR "/df0103.zjq";
        start("fake_ocd.so");
        CrnSetCpuStat();
        SymHooks h{};
        h.currentPosition = InMain;
        h.currentProgram = FirstProgram;
        symSetHooks(h);
        load("r.lmf", kExprModule, 1);
        load("q.lmf", kUpperModule, 0);
        fake->fn<fake_registers_fn>("fake_registers")()[513] = 0xFE10; // SP
        regInvalidate(0x76);
    }
    void TearDown() override {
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
        {3, "6 | 3 ^ 5", 0, 2, 0},  // (6 | 3) ^ 5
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
        {4, "q.lmf$main", 0, 0xFC04, 0},  // option 0: looked up as MAIN
        {4, "r.lmf$MAIN", 0xA001, 0, 0},  // option 1: as typed
        {4, "r", 0xA021, 0, 0},
        {4, "2 * (r + 1)", 0xA021, 0, 0},
        {4, "$SP + 0", 0, 0xFE10, 0},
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
        uint32_t v = 0xDEAD;
        EXPECT_EQ(CmnChgAdr(c.text, &v), c.rc) << c.text;
        EXPECT_EQ(v, c.rc ? 0xDEADu : c.value) << c.text;
        EXPECT_EQ(CmnIsBitaddr(), c.bit) << c.text;
    }
}

TEST_F(CmnExpr, LimitsRangeAndBase) {
    uint32_t v = 0;
    EXPECT_EQ(CmnChgAdr(nullptr, &v), 0xA001);
    EXPECT_EQ(CmnChgAdr("1", nullptr), 0xA001);
    std::string deep(1020, '(');
    deep += "1" + std::string(1020, ')');
    EXPECT_EQ(CmnChgAdr(deep.c_str(), &v), 0);
    EXPECT_EQ(v, 1u);
    const std::string minus(2045, '-');
    EXPECT_EQ(CmnChgAdr((minus + "1").c_str(), &v), 0);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(CmnChgAdr((minus + "11").c_str(), &v), 0xA004);

    uint32_t s = 0, e = 0, n = 0;
    EXPECT_EQ(CmnAdrrng("a", "a + 0Fh", &s, &e, &n), 0);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(CmnAdrrng("b", "a", &s, &e, &n), 0xA002);
    EXPECT_EQ(CmnAdrrng("a", "b", &s, &e, nullptr), 0xA001);
    EXPECT_EQ(CmnAdrrng("a", "r", &s, &e, &n), 0xA021);

    uint8_t code = 5;
    EXPECT_EQ(CmnSetBase(0, &code), 0xA006);
    EXPECT_EQ(CmnSetBase(2, &code), 0xA006);
    EXPECT_EQ(CmnSetBase(1, &code), 0);
    EXPECT_EQ(code, 4) << "the base is kept";

    int32_t x = 0;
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
    ASSERT_EQ(SymSetStartup(1, "_nosuch", "_main + 3"), 0u);
    EXPECT_EQ(SymGetStartup(1, &s, &e), 0xB001u);
    ASSERT_EQ(SymSetStartup(1, "_main", "_main + 3"), 0u); // replaces the entry
    EXPECT_EQ(SymGetStartup(0, &s, &e), 0xB000u);
    ASSERT_EQ(SymGetStartup(1, &s, &e), 0u);
    EXPECT_EQ(s, 0x1000u);
    EXPECT_EQ(e, 0x1003u);
    const uint32_t second = 2;
    EXPECT_EQ(SymReset(1, &second), 0u);
    EXPECT_EQ(SymGetStartup(1, &s, &e), 0u) << "a program left: the entries stay";
    EXPECT_EQ(SymReset(-1, nullptr), 0u);
    EXPECT_EQ(SymGetStartup(1, &s, &e), 0xB001u);
    EXPECT_EQ(SymIsHelperCode(0x1034, &e), 0u) << "no program loaded";
}

} // namespace
