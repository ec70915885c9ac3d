// Stack frames by frame convention: return addresses, the caller's
// registers, call-stack entry texts and the whole trace, over the fake
// driver's memory and registers.
#include "reg_access.h"
#include "sym_resolve.h"
#include "test_sym_util.h"

#include <cstring>
#include <string>

namespace {

constexpr uint16_t kFramePc = 512, kFrameSp = 513;
constexpr uint32_t kStack = 0xFD00;

// leaf (11) is called by mid (8, frame size 6, no frame variables), which
// is called by top (7, one frame variable); plain (0) knows no frames.
std::string FrameModule() {
    std::string wide = "func wide int 0x20C0 0x10 base=140 close=141 conv=11 body=0x20C2\n";
    for (int i = 0; i < 30; ++i)
        wide += "  arg argument_number_" + std::to_string(10 + i) + " int " +
                std::to_string(2 + 2 * i) + "\n";
    wide += "  line 140 0x20C0\n  line 141 0x20C2\nend\n";
    return R"(
chip 3100
section .text 0x2000 code size=0x200
  bytes 00
section .data 0xFB00 data size=0x400
  bytes 00
file f.c
func leaf int 0x2000 0x10 base=100 close=102 conv=11 body=0x2002
  line 100 0x2000
  line 101 0x2002
  line 102 0x2008
end
func mid int 0x2020 0x10 base=110 close=112 conv=8 frame=6 body=0x2022
  line 110 0x2020
  line 111 0x2022
  line 112 0x2028
end
func top int 0x2040 0x10 base=120 close=122 conv=7 body=0x2042
  local t int -2
  line 120 0x2040
  line 121 0x2042
  line 122 0x2048
end
func plain int 0x2060 0x10 base=130 close=131
  line 130 0x2060
  line 131 0x2062
end
func rec int 0x2080 0x10 base=150 close=151 conv=11 body=0x2082
  line 150 0x2080
  line 151 0x2082
end
func leaf2 int 0x20A0 0x10 base=160 close=161 conv=13 body=0x20A2 static
  arg a int 2
  arg p *char 4
  line 160 0x20A0
  line 161 0x20A2
end
func mid8v int 0x20E0 0x10 base=170 close=171 conv=9 frame=4 body=0x20E2
  arg x int 2
  arg y long 4
  local v int -2
  line 170 0x20E0
  line 171 0x20E2
end
func ten int 0x2100 0x10 base=180 close=181 conv=10 frame=4 body=0x2102
  line 180 0x2100
  line 181 0x2102
end
)" + wide + "label ?@bcals_return_start 0x2140\n";
}

class SymFrame : public SymSessionTest {
  protected:
    void SetUp() override {
        startFakeOcd();
        CmnResetInterrupt();
        FioNewSection code;
        code.name = ".text";
        code.head.addr = 0x2000;
        code.head.size = 0x200;
        ASSERT_NO_FATAL_FAILURE(loadModule("f.lmf", FrameModule(), 0, 0, {code}));
    }
    void TearDown() override {
        FioReset(-1, nullptr);
        SessionTest::TearDown();
    }
    void at(uint32_t pc, uint32_t sp = kStack) const {
        regs()[kFramePc] = pc;
        regs()[kFrameSp] = sp;
        regs()[259] = sp;
        regInvalidate(0x76);
        CrnSetCrnt(1, pc);
    }
    // leaf's stack: called from mid, which top called.
    void chain() const {
        at(0x2002);
        put16(kStack, 0x2024);     // leaf returns into mid's line 111
        put16(kStack + 8, 0x2044); // mid returns into top's line 121
    }
};

TEST_F(SymFrame, ReturnAddressByConvention) {
    put16(kStack, 0x2024);
    put16(kStack + 2, 0x0000);
    put16(kStack + 4, 0x0500); // bank 5 in bits 8-11
    put16(kStack + 6, 0x8123);
    put16(kStack + 8, 0x2044);
    struct Case {
        const char* what;
        uint32_t pc, rc, addr;
    };
    const Case cases[] = {
        {"first instruction", 0x2000, 0xB02B, 0},
        {"body start reads the stack", 0x2002, 0, 0x2024},
        {"8 without frame variables: m(sp + 6)", 0x2022, 0, 0x8123},
        {"8 in the prologue", 0x2020, 0xB02B, 0},
        {"7: the bank moved to bits 16-19", 0x2042, 0, 0x58123},
        {"10: m(sp + fs)", 0x2102, 0, 0x0500},
        {"0-6: nothing stored", 0x2062, 0, 0xEEEE},
        {"no line", 0x2190, 0xB01D, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at(c.pc);
        uint32_t r = 0xEEEE;
        EXPECT_EQ(SymGetRetaddr(&r) & 0xFFFF, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(r, c.addr);
        }
    }
    // A bank-call return sequence as the saved word.
    put16(kStack + 2, 0x2140);
    at(0x2042);
    uint32_t r = 0;
    EXPECT_EQ(SymGetRetaddr(&r), 0u);
    EXPECT_EQ(r & 0xFFFF, 0x8123u);
    EXPECT_EQ(r & 0xF00000, 0u);
    // Naming style 0 in the first program slot: convention 7 is not read.
    FioProgEntry* table = nullptr;
    ASSERT_EQ(fioGetTable(&table), 0);
    table[0].info[4] = 0;
    EXPECT_EQ(SymGetRetaddr(&r), 0xB029u);
    table[0].info[4] = 1;
}

TEST_F(SymFrame, CallerRegistersByConvention) {
    for (uint32_t a = kStack; a < kStack + 0x20; a += 2)
        put16(a, uint16_t(0x3000 + a - kStack)); // each word tells its offset
    struct Case {
        const char* what;
        uint32_t pc, rc, sp, fp, oldPc;
    };
    const Case cases[] = {
        {"11 without arguments", 0x2002, 0, kStack + 2, kStack + 2, 0x3000},
        {"13 with arguments", 0x20A2, 0, kStack + 2 + 4 + 2, 0x3002, 0x3000},
        {"8, fs 6, no frame variables", 0x2022, 0, kStack + 8, kStack + 8, 0x3006},
        {"9, fs 4, a frame variable and two arguments", 0x20E2, 0, kStack + 4 + 4 + 2 + 4,
         kStack + 4 + 4 + 2 + 4, 0x3006},
        {"10, fs 4", 0x2102, 0, kStack + 6, kStack + 6, 0x3004},
        {"8 in the prologue", 0x2020, 0xB02B, 0, 0, 0},
        {"7 is not walked", 0x2042, 0xB029, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t sp = 0, fp = 0, pc = 0xEEEE;
        EXPECT_EQ(SymGetStack(1, kStack, 0x1234, c.pc, &sp, &fp, &pc), c.rc);
        if (c.rc) continue;
        EXPECT_EQ(sp, c.sp);
        EXPECT_EQ(fp, c.fp);
        EXPECT_EQ(pc, c.oldPc);
    }
    fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(kStack, kStack + 1, 0x0301);
    uint32_t sp = 0, fp = 0, pc = 0;
    EXPECT_EQ(SymGetStack(1, kStack, 0, 0x2002, &sp, &fp, &pc) & 0xFFFF, 0xB029u)
        << "an unreadable stack word";
}

TEST_F(SymFrame, EntryTextsAndFrameNumbers) {
    chain();
    char text[1024];
    for (const char* bad : {"0", "01", "1a", "", "-1"}) {
        SCOPED_TRACE(bad);
        strcpy(text, "old");
        EXPECT_EQ(EtcGetStackFunc(1, bad, text), 0x6002u);
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(EtcGetStackFunc(1, "1", text), 0u);
    EXPECT_STREQ(text, "f.c#_leaf()");
    EXPECT_EQ(EtcGetStackFunc(1, "3", text), 0u);
    EXPECT_STREQ(text, "f.c#_top()");
    // A caller's local by its frame number: top's frame pointer is mid's
    // old one, sp + 2 + 8.
    ASSERT_EQ(SymGetAdvinfo(1, "-", "-", "t", 2), 0u);
    char name[SYM_NAME_MAX];
    uint32_t addr = 0, type = 0, size = 0, bit = 0;
    uint8_t sclass = 0;
    uint16_t dims[4];
    ASSERT_EQ(SymRetAdvinfo(name, &addr, &type, &sclass, &size, &bit, dims), 0u);
    EXPECT_EQ(addr, kStack + 10 - 2);
    EXPECT_EQ(symFrameDepth(), 3);
    // The next request starts from no frame, also when it resolves nothing.
    EXPECT_NE(SymGetAdvinfo(1, "-", "-", "nosuch", 0), 0u);
    EXPECT_EQ(symFrameDepth(), 0);

    at(0x20A2);
    EXPECT_EQ(EtcGetStackFunc(1, "1", text), 0u);
    EXPECT_STREQ(text, "f.c#_leaf2(int a, char *p)") << "a static function";
    at(0x20C2);
    EXPECT_EQ(EtcGetStackFunc(1, "1", text), 0x6004u);
    EXPECT_EQ(strlen(text), 512u);
    EXPECT_STREQ(text + 506, ".....)");
    EXPECT_EQ(strncmp(text, "f.c#_wide(int argument_number_10, int argument_number_11", 56), 0);
}

TEST_F(SymFrame, StackTraceAndItsBounds) {
    chain();
    char* text = nullptr;
    ASSERT_EQ(EtcStackTrace(&text), 0u);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "_leaf()[f.c:101]\n_mid()[f.c:111]\n_top()[f.c:121]\n");
    free(text);

    // The caller knows no frame: its stack pointer does not grow.
    at(0x2002);
    put16(kStack, 0x2062);
    text = nullptr;
    ASSERT_EQ(EtcStackTrace(&text), 0u);
    EXPECT_STREQ(text, "_leaf()[f.c:101]\n_plain()[f.c:131]\n");
    free(text);

    // Endless recursion: the walk stops after 256 frames.
    at(0x2082, 0xFB00);
    for (uint32_t a = 0xFB00; a < 0xFF00; a += 2)
        put16(a, 0x2082);
    text = nullptr;
    ASSERT_EQ(EtcStackTrace(&text), 0u);
    std::string t = text;
    free(text);
    size_t lines = 0;
    for (char ch : t)
        lines += ch == '\n';
    EXPECT_EQ(lines, 256u);
    EXPECT_EQ(t.substr(0, 17), "_rec()[f.c:151]\n_");

    // A caller without a source line ends the walk with no text.
    at(0x2002);
    put16(kStack, 0x2190);
    text = nullptr;
    EXPECT_EQ(EtcStackTrace(&text), 0xB01Du);
    EXPECT_EQ(text, nullptr);
}

} // namespace
