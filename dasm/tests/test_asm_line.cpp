// Line assembler: instructions, directives, expressions, SFR access, error
// codes of malformed lines, and the current position around each call.
#include "fake_kernel.h"
#include "mvxdasm.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs asmana on single lines of text and checks its result, its code and the bytes it yields.
// assemble() wraps the call and gathers the three in one value. The Asm fixture refills the fake
// kernel before each test, so names and SFR access have known answers. Results seen here are 0 for
// an instruction, 1 for data directives and ORG, 2 for END or a lone dot, -1 for a refused line,
// and 7201 to 7203 for a refused SFR access. Most tests walk a table of cases; the last ones feed
// random text and follow the current position.
struct Result {
    int result;
    uint16_t code;
    std::vector<uint8_t> bytes;
};

Result assemble(uint32_t address, const std::string& text) {
    unsigned char* bytes = nullptr;
    // Starting at 99 makes the limit check below fail if a successful call leaves the count unset.
    // The code starts at 0xFFFF for the same reason.
    uint32_t count = 99;
    uint16_t code = 0xFFFF;
    Result r;
    r.result = asmana(address, text.c_str(), &bytes, &count, &code);
    r.code = code;
    EXPECT_NE(bytes, nullptr);
    // Bytes are taken for results 0 and 1 only, so for the others the vector stays empty whatever
    // the count says. The copy keeps the Result independent of the buffer that asmana hands out.
    if (r.result == 0 || r.result == 1) {
        EXPECT_LE(count, 10u) << text;
        r.bytes.assign(bytes, bytes + count);
    }
    return r;
}

using Bytes = std::vector<uint8_t>;

class Asm : public testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        // Size codes as the kernel answers them: P6, PM40 byte registers, TM0
        // a word register, XSFR an extended register below 0xFF00; P61 the
        // one bit of P6 with a name.
        fake::add_sfr({0xFF06, 4, "P6", 0, 0x3F});
        fake::add_sfr({0xFF06, 1, "P61", 1, 0x03});
        fake::add_sfr({0xFF1A, 8, "TM0", 0, 0xC0});
        fake::add_sfr({0xFF40, 4, "PM40", 0, 0x30});
        fake::add_sfr({0xFF42, 4, "RONLY", 0, 0x10});
        fake::add_sfr({0xF800, 4, "XSFR", 0, 0x30});
        fake::add_symbol(0x1234, "main");
        fake::add_symbol(0x3FE20, "flag", false, 0x40); // bit 3 of 0xFE20
        fake::add_symbol(0xFE40, "counter");
    }
};

TEST_F(Asm, Instructions) {
    struct Case {
        uint32_t address;
        const char* text;
        Bytes bytes;
        // The code can be nonzero although the line assembles with result 0: BR 0110H, with no
        // mark before the target, comes with 7002, and MOVW to the odd address 0FF11H with 7300.
        uint16_t code;
    } cases[] = {
        {0x0100, "MOV A,#12H", {0xA1, 0x12}, 0},
        {0x0000, "mov a,#12h", {0xA1, 0x12}, 0},
        {0, "  MOV   A , #12H  ", {0xA1, 0x12}, 0},
        {0, "MOV 0FF10H,#1", {0x11, 0x10, 0x01}, 0},
        {0, "MOV 0FF40H,#1", {0x13, 0x40, 0x01}, 0},
        {0, "ADD A,A", {0x61, 0x01}, 0},
        {0, "ADD A,X", {0x61, 0x08}, 0},
        {0, "XOR H,A", {0x61, 0x77}, 0},
        {0, "CMP A,[HL+B]", {0x31, 0x4B}, 0},
        {0, "SUB A,[HL+10T]", {0x19, 0x0A}, 0},
        {0x0100, "BR 0110H", {0xFA, 0x0E}, 7002},
        {0x0100, "BR 0300H", {0x9B, 0x00, 0x03}, 7002},
        {0x0100, "BR !0300H", {0x9B, 0x00, 0x03}, 0},
        {0x0100, "BR $$", {0xFA, 0xFE}, 0},
        {0x0100, "BR $$+4", {0xFA, 0x02}, 0},
        {0x0000, "BR $+4", {0xFA, 0x02}, 0},
        {0xFFF0, "BR $71H", {0xFA, 0x7F}, 0},
        {0, "BR AX", {0x31, 0x98}, 0},
        {0, "SEL RB2", {0x61, 0xF0}, 0},
        {0, "SEL RB1", {0x61, 0xD8}, 0},
        {0, "CALLT [42H]", {0xC3}, 0},
        {0, "CALLF !0912H", {0x1C, 0x12}, 0},
        {0, "CALLF 0FFFH", {0x7C, 0xFF}, 0},
        {0x0100, "DBNZ B,$0105H", {0x8B, 0x03}, 0},
        {0x0100, "DBNZ 0FE20H,0105H", {0x04, 0x20, 0x02}, 0},
        {0, "ROR A,3", {0x24}, 0},
        {0, "MOVW AX,#0FFFFH", {0x10, 0xFF, 0xFF}, 0},
        {0, "MOVW AX,#0-1", {0x10, 0xFF, 0xFF}, 0},
        {0, "MOVW HL,#1234H", {0x16, 0x34, 0x12}, 0},
        {0, "MOVW 0FF11H,#0", {0xFE, 0x11, 0x00, 0x00}, 7300},
        {0, "MOVW SP,#0FE00H", {0xEE, 0x1C, 0x00, 0xFE}, 0},
        {0, "MOVW AX,SP", {0x89, 0x1C}, 0},
        {0, "MOV PSW,#2", {0x11, 0x1E, 0x02}, 0},
        {0, "NOP", {0x00}, 0},
        {0, "EI", {0x7A, 0x1E}, 0},
        {0, "RETB", {0x9F}, 0},
        {0, "ADJBA", {0x61, 0x80}, 0},
        {0, "MOV1 CY,A.3", {0x61, 0xBC}, 0},
        {0, "SET1 PSW.6", {0x6A, 0x1E}, 0},
        {0, "SET1 [HL].2", {0x71, 0xA2}, 0},
        {0, "CLR1 CY", {0x21}, 0},
        {0, "SET1 0FE20H.7", {0x7A, 0x20}, 0},
        {0, "CLR1 0FF80H.0", {0x71, 0x0B, 0x80}, 0},
        {0x0100, "BT 0FE20H.1,$0105H", {0x9C, 0x20, 0x02}, 0},
        {0x0100, "BF PSW.6,$0105H", {0x31, 0x63, 0x1E, 0x01}, 0},
        {0x0100, "BTCLR 0FF80H.2,0104H", {0x31, 0x25, 0x80, 0x00}, 0},
        {0, "INC A", {0x41}, 0},
        {0, "DECW HL", {0x96}, 0},
        {0, "PUSH PSW", {0x22}, 0},
        {0, "POP DE", {0xB4}, 0},
        {0, "MULU X", {0x31, 0x88}, 0},
        {0, "XCH A,[HL+C]", {0x31, 0x8A}, 0},
        // Names: SFRs, symbols, bit names and bit symbols.
        {0, "MOV A,P6", {0xF0, 0x06}, 0},
        {0, "MOV PM40,#1", {0x13, 0x40, 0x01}, 0},
        {0, "MOV A,XSFR", {0x8E, 0x00, 0xF8}, 0},
        {0, "MOVW AX,TM0", {0x89, 0x1A}, 0},
        {0, "SET1 P61", {0x1A, 0x06}, 0},
        {0, "SET1 P6.1", {0x1A, 0x06}, 0},     // judged by its bit name P61
        {0, "SET1 0FF06H.1", {0x1A, 0x06}, 0}, // the same by address
        {0, "SET1 P6.3", {0x3A, 0x06}, 0},     // no bit name: P6's own bit access
        {0, "SET1 flag", {0x3A, 0x20}, 0},
        {0, "SET1 counter.5", {0x5A, 0x40}, 0},
        {0, "CALL !main", {0x9A, 0x34, 0x12}, 0},
        {0, "CALL main+2", {0x9A, 0x36, 0x12}, 0},
        {0, "CALL !mod\\main", {0x9A, 0x34, 0x12}, 0},
    };
    // Relative branches count from the end of the instruction: BR 0110H at 0x0100 takes 2 bytes,
    // so the displacement is 0x0110 - 0x0102 = 0x0E. The sum wraps at 16 bits, so $71H from 0xFFF0
    // gives 0x7F. BR 0300H is 0x1FE away, too far for a signed byte, and takes the three-byte form
    // with the low address byte first. CALLF puts bits 8 to 10 of its target in the high half of
    // the first byte: 0912H gives 1C 12.
    for (const Case& c : cases) {
        const Result r = assemble(c.address, c.text);
        EXPECT_EQ(r.result, 0) << c.text;
        EXPECT_EQ(r.bytes, c.bytes) << c.text;
        EXPECT_EQ(r.code, c.code) << c.text;
    }
}

TEST_F(Asm, BranchLimitAndAccessRefusals) {
    // A refused branch target keeps result 0 and shows only in code 7006, whereas a refused SFR
    // access returns its code as the result too. In these rows 7201 goes with bit access, 7202
    // with byte operands and 7203 with word operands.
    struct Case {
        const char* text;
        int result;
        uint16_t code;
    } cases[] = {
        {"BZ $0FB10H", 0, 7006},     {"BR 0FB00H", 0, 7006},     {"BR !0FFFFH", 0, 7006},
        {"BT A.1,$0FC00H", 0, 7006}, {"MOVW AX,P6", 7203, 7203}, {"MOV A,TM0", 7202, 7202},
        {"SET1 PM40.1", 7201, 7201}, {"XCH A,P6", 0, 0},         {"MOV1 CY,PM40.0", 7201, 7201},
        {"MOV A,#P61", 7202, 7202},
    };
    for (const Case& c : cases) {
        const Result r = assemble(0x0100, c.text);
        EXPECT_EQ(r.result, c.result) << c.text;
        EXPECT_EQ(r.code, c.code) << c.text;
        // This covers the 7006 rows as well, so result 0 alone does not mean that bytes were
        // produced.
        if (c.code != 0) {
            EXPECT_TRUE(r.bytes.empty()) << c.text;
        }
    }
}

TEST_F(Asm, Directives) {
    EXPECT_EQ(assemble(0, "DB 1,2,3").result, 1);
    EXPECT_EQ(assemble(0, "DB 1,2,3").bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(assemble(0, "DB 1 , 2 ").bytes, (Bytes{1, 2}));
    // Ten bytes is the most one line may yield. An eleventh DB item is refused, and so are six DW
    // items, which would need 12 bytes.
    EXPECT_EQ(assemble(0, "DB 1,2,3,4,5,6,7,8,9,0AH").bytes.size(), 10u);
    EXPECT_EQ(assemble(0, "DB 1,2,3,4,5,6,7,8,9,10,11").result, -1);
    // Words are stored low byte first, and a small value still fills two bytes: 5 becomes 05 00.
    EXPECT_EQ(assemble(0, "DW 1234H,5").bytes, (Bytes{0x34, 0x12, 0x05, 0x00}));
    EXPECT_EQ(assemble(0, "DW 1234H,5").result, 1);
    EXPECT_EQ(assemble(0, "DW 1,2,3,4,5,6").result, -1);
    EXPECT_EQ(assemble(0, "ORG 100H").result, 1);
    EXPECT_EQ(assemble(0, "END").result, 2);
    EXPECT_EQ(assemble(0, ".").result, 2);
    const Result ds = assemble(0, "DS 4");
    // DS is refused like a malformed line, but code 7402 sets it apart; DBIT gives the same code.
    EXPECT_EQ(ds.result, -1);
    EXPECT_EQ(ds.code, 7402);
    EXPECT_EQ(assemble(0, "DBIT").code, 7402);
}

// Values through DW, which stores the expression's 16 bits.
TEST_F(Asm, Expressions) {
    // Digits with no suffix are hexadecimal, so 10 is 0x10, while T, Q and Y mark decimal, octal
    // and binary. A hexadecimal number that begins with a letter needs a leading 0: 0FFH is 255,
    // FFH is refused. An SFR name gives the low byte of its address, and a bit name adds its bit
    // number above that: P61, bit 1 of 0xFF06, is 0x106.
    struct Case {
        const char* expr;
        // Negative results appear as 16-bit patterns, which leaves -1 free as the mark: -3 is
        // listed as 0xFFFD, and the nested row works out as 1 - 9 = -8, or 0xFFF8.
        int value; // -1: refused
    } cases[] = {
        {"10", 0x10},
        {"10T", 10},
        {"10Q", 8},
        {"101Y", 5},
        {"0x1F", 31},
        {"1FH", 31},
        {"0FFH", 255},
        {"FFH", -1},
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"8-2-1", 5},
        {"7 AND 3 OR 8", 11},
        {"NOT 0", 0xFFFF},
        {"5-5", -1},
        {"5-0", 5},
        {"0*7", 0},
        {"7 MOD 0", -1},
        {"7/0", -1},
        {"5*-3", -1},
        {"-3", 0xFFFD},
        {"7 mod 4", 3},
        {"10/3", 5},
        {"1 xor 3", 2},
        {"12345H", -1},
        {"18Q", -1},
        {"main", 0x1234},
        {"main+1", 0x1235},
        {"P6", 0x06},
        {"P61", 0x106},
        {"nosuch", -1},
        {"(1", -1},
        {"1)", -1},
        {"1+", -1},
        {"*1", -1},
        {"", -1},
        {"1 2", -1},
        {"AND 1", -1},
        {"((((((((((1))))))))))", 1},
        {"(((((((((((1)))))))))))", -1},
        {"1+1+1+1+1+1+1+1+1", 9}, // applied as it goes: never more than two values stacked
        {"1-(1+(1+(1+(1+(1+(1+(1+(1+1))))))))", 0xFFF8},
    };
    for (const Case& c : cases) {
        const Result r = assemble(0, std::string("DW ") + c.expr);
        if (c.value < 0) {
            // A refused expression has no bytes to compare, so the remaining checks are skipped.
            EXPECT_EQ(r.result, -1) << c.expr;
            continue;
        }
        // ASSERT stops the test here, because the comparison below indexes two bytes that a
        // refused line would not have.
        ASSERT_EQ(r.result, 1) << c.expr;
        ASSERT_EQ(r.bytes.size(), 2u) << c.expr;
        EXPECT_EQ(r.bytes[0] | r.bytes[1] << 8, c.value) << c.expr;
    }
    // 12345H is accepted after the mark "$" only (the displacement then decides).
    EXPECT_EQ(assemble(0x12300, "BR $12345H").bytes, (Bytes{0xFA, 0x43}));
    EXPECT_EQ(assemble(0, "MOV A,!12345H").result, -1);
}

TEST_F(Asm, MalformedLines) {
    struct Case {
        // A std::string, since the last two rows are built at run time; they are 2048 and 2047
        // characters long.
        std::string text;
        // Code 0 does not mean success here, so a caller has to test the result first. An unknown
        // name as the first operand gives 7403, while a value out of range such as #256 leaves the
        // code at 0.
        uint16_t code;
    } cases[] = {
        {"FOO A", 0},
        {"", 0},
        {"   ", 0},
        {"MOVWXXXXXXXX A", 0},
        {"NOP ", 0},
        {"NOP X", 0},
        {"MOV", 7403},
        {"MOV ,A", 7403},
        {"MOV nosuch,A", 7403},
        {"CALL !nosuch", 7403},
        {"MOV A,", 0},
        {"MOV A,#12H junk", 0},
        {"MOV A,#12H,", 0},
        {"MOV A#12H", 7403},
        {"MOV A,#256", 0},
        {"MOV A,#-1", 0},
        {"MOVW AX,#-1", 0},
        {"MOVW AX,#12345H", 0},
        {"MOVW 0FE21H,AX", 0},
        {"MOV A.3.4,#1", 7403},
        {"MOV [[HL]],A", 7403},
        {"MOV [HL,A", 7403},
        {"MOV A,[HL+100H]", 0},
        {"MOV A,[HL.1]", 0},
        {"CALLT [41H]", 7403},
        {"CALLT [80H]", 7403},
        {"CALLF !1000H", 0},
        {"SET1 0FE20H.8", 7403},
        {"SET1 1234H.1", 7403},
        {"SET1 X.1", 0},
        {"DBNZ B,0105H", 0},
        {"BR $0300H", 0},
        {"XCH P6,A", 7403},
        {"MOV A,(1", 0},
        {"ORG", 0},
        {"ORG 1 2", 0},
        {"DB", 0},
        {"DB 1 2", 0},
        {"DB 256", 0},
        {"DB 1,", 0},
        {"MOV1 CY,CY", 0},
        {std::string(2048, 'N'), 0},
        {"MOV A,#" + std::string(2040, '1'), 0},
    };
    for (const Case& c : cases) {
        // The address matters to the relative branches: from 0x0100, BR $0300H needs a
        // displacement of 0x1FE, and the mark $ rules out the longer form that BR 0300H may take.
        const Result r = assemble(0x0100, c.text);
        // Cutting the text to 40 characters keeps the failure message readable for the very long
        // rows.
        EXPECT_EQ(r.result, -1) << c.text.substr(0, 40);
        EXPECT_EQ(r.code, c.code) << c.text.substr(0, 40);
    }
    unsigned char* bytes = nullptr;
    // The count starts nonzero to show that a refused call sets it to 0, even with a null text.
    uint32_t count = 7;
    uint16_t code = 1;
    EXPECT_EQ(asmana(0, nullptr, &bytes, &count, &code), -1);
    EXPECT_EQ(count, 0u);
    // The three output pointers may be null; the line is still assembled and the result returned.
    EXPECT_EQ(asmana(0, "NOP", nullptr, nullptr, nullptr), 0);
}

TEST_F(Asm, RandomLinesNeverCrash) {
    // Letters of real mnemonics, operators and brackets are mixed so that some lines get beyond
    // the mnemonic. The fixed seed repeats the same lines on each run.
    const std::string alphabet = "MOVADXCHBRSET1.$#!&/[]+-*(),HL0123456789FEQTYNOTANDOR \\";
    std::mt19937 rng(16);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        // Lengths run from 0 to 23, so empty lines are tried too.
        const int n = static_cast<int>(rng() % 24);
        for (int j = 0; j < n; ++j)
            line += alphabet[rng() % alphabet.size()];
        // The mask keeps 18 bits, so addresses above 0xFFFF are covered as well.
        const Result r = assemble(rng() & 0x3FFFF, line);
        EXPECT_TRUE(r.result == -1 || r.result == 0 || r.result == 1 || r.result == 2 ||
                    r.result == 7201 || r.result == 7202 || r.result == 7203)
            << line;
        // A symbol query that was begun must also be fetched, even when the line is refused
        // halfway; otherwise its pick would still be waiting at the next call.
        EXPECT_FALSE(fake::advinfo_pending()) << line;
    }
}

TEST_F(Asm, CurrentPositionRestoredOnEveryPath) {
    // The lines end in different ways: success, unknown mnemonic, unknown name, branch limit,
    // access refusal, bad value, data directive and END. Each must leave the position as it was.
    const char* lines[] = {"CALL !main",  "FOO",           "CALL !nosuch", "BZ $0FB10H",
                           "SET1 PM40.1", "MOV A,#256",    "DB 1,2",       "END",
                           "SET1 flag",   "SET1 nosuch.1", "NOP"};
    for (const char* text : lines) {
        // Resetting for each line empties the call log, so the count below belongs to one line. It
        // also drops the fixture's tables, which is why the names used here are added again.
        fake::reset();
        fake::add_sfr({0xFF40, 4, "PM40", 0, 0x30});
        fake::add_symbol(0x1234, "main");
        fake::add_symbol(0x3FE20, "flag", false, 0x40);
        // Program 3 and address 0x4444 differ from the scope that asmana sets, so a missing
        // restore would show.
        fake::set_current(3, 0x4444);
        assemble(0x0200, text);
        EXPECT_EQ(fake::current_prog(), 3u) << text;
        EXPECT_EQ(fake::current_address(), 0x4444u) << text;
        const auto& calls = fake::position_calls();
        // The first call makes program 1 and the assembled address the scope for names, the second
        // puts the saved position back. Even NOP, which looks up no name, makes both.
        ASSERT_EQ(calls.size(), 2u) << text;
        EXPECT_EQ(calls[0].a, 1u);
        EXPECT_EQ(calls[0].b, 0x0200u);
        EXPECT_FALSE(fake::advinfo_pending()) << text;
    }
    // No position to save: the assembled address still becomes the scope.
    fake::reset();
    fake::add_symbol(0x1234, "main");
    // CrnGetCrnt now fails with 0x8002 because reset() also removed the position.
    fake::set_pc_unreadable();
    const Result r = assemble(0x0200, "CALL !main");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.bytes, (Bytes{0x9A, 0x34, 0x12}));
    // One call only: the scope is set, but nothing was saved that could be restored.
    ASSERT_EQ(fake::position_calls().size(), 1u);
    EXPECT_EQ(fake::position_calls()[0].a, 1u);
    EXPECT_EQ(fake::position_calls()[0].b, 0x0200u);
    // An over-long line is refused before the position is touched.
    fake::reset();
    fake::set_current(3, 0x4444);
    assemble(0x0200, std::string(3000, 'A'));
    EXPECT_TRUE(fake::position_calls().empty());
}

} // namespace
