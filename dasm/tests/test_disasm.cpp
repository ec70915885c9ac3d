// Disassembly text: columns, operand texts, symbols, SFR and bit names,
// display options.
#include "fake_kernel.h"
#include "mvxdasm.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Line {
    uint16_t length;
    std::string address, bytes, mnemonic, operands;
};

std::string field(const char* line, int from, int to) {
    const int len = static_cast<int>(strnlen(line, 2049));
    if (from >= len) return "";
    std::string s(line + from, line + std::min(to, len));
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

class Disasm : public testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        setMode(0x25);
    }
    static void setMode(uint32_t m) { ASSERT_EQ(objsetmode(1, &m), 0); }
    static Line dis(uint32_t address, std::vector<uint8_t> code) {
        code.resize(5, 0);
        Line l;
        l.length = objana(address, code.data());
        char* text = nullptr;
        EXPECT_EQ(genmne(&text), 0);
        EXPECT_EQ(std::strlen(text) >= 20, true);
        l.address = field(text, 0, 4);
        l.bytes = field(text, 5, 20);
        l.mnemonic = field(text, 20, 26);
        l.operands = std::strlen(text) > 26 ? field(text, 26, 2048) : "";
        return l;
    }
    static std::string ops(uint32_t address, std::vector<uint8_t> code) {
        const Line l = dis(address, code);
        return l.mnemonic + " " + l.operands;
    }
};

TEST_F(Disasm, Columns) {
    const Line l = dis(0x0100, {0xA1, 0x12});
    EXPECT_EQ(l.length, 2);
    EXPECT_EQ(l.address, "0100");
    EXPECT_EQ(l.bytes, "A112");
    EXPECT_EQ(l.mnemonic, "MOV");
    EXPECT_EQ(l.operands, "A,#12H");
    char* text = nullptr;
    genmne(&text);
    EXPECT_EQ(std::strlen(text), 2048u); // spaces to the end of the buffer
    EXPECT_EQ(text[4], ' ');
    const Line four = dis(0x1234, {0xEE, 0x1C, 0x34, 0x12});
    EXPECT_EQ(four.bytes, "EE1C3412");
    EXPECT_EQ(four.length, 4);
    EXPECT_EQ(four.mnemonic + " " + four.operands, "MOVW SP,#1234H");
}

TEST_F(Disasm, OperandTexts) {
    struct Case {
        uint32_t address;
        std::vector<uint8_t> code;
        const char* text;
    } cases[] = {
        {0, {0x11, 0x1E, 0x12}, "MOV PSW,#12H"},
        {0, {0x11, 0x1F, 0x12}, "MOV 0FF1FH,#12H"},
        {0, {0x7A, 0x1E}, "EI "},
        {0, {0x7A, 0x20}, "SET1 0FE20H.7"},
        {0, {0x6A, 0x1E}, "SET1 Z"},
        {0, {0x2B, 0x1E}, "CLR1 PSW.2"},
        {0, {0x31, 0x81, 0x20, 0x00}, "BTCLR 0FE20H.0,$4H"},
        {0, {0x61, 0xD8}, "SEL RB1"},
        {0, {0x61, 0xD1}, "SEL RB0"},
        {0, {0x61, 0xF8}, "SEL RB3"},
        {0, {0x61, 0xD9}, "MOV1 A.5,CY"},
        {0, {0x61, 0x01}, "ADD A,A"},
        {0, {0x61, 0x7F}, "XOR A,H"},
        {0xFFF0, {0xFA, 0x7F}, "BR $71H"},
        {0x0100, {0xFA, 0xFE}, "BR $100H"},
        {0x0100, {0xEC, 0x1E, 0x05}, "BT PSW.6,$108H"},
        {0, {0x71, 0x64, 0x1E}, "MOV1 CY,Z"},
        {0, {0x71, 0x24, 0x1E}, "MOV1 CY,PSW.2"},
        {0, {0x71, 0x71, 0x1E}, "MOV1 IE,CY"},
        {0, {0x71, 0xB4}, "MOV1 CY,[HL].3"},
        {0, {0x31, 0x0E, 0x02}, "BT A.0,$5H"},
        {0, {0xC3}, "CALLT [42H]"},
        {0, {0xFF}, "CALLT [7EH]"},
        {0, {0x7C, 0x12}, "CALLF !0F12H"},
        {0, {0xF0, 0x30}, "MOV A,0FE30H"},
        {0, {0xAE, 0x05}, "MOV A,[HL+5H]"},
        {0, {0x09, 0xFF}, "ADD A,[HL+0FFH]"},
        {0, {0x31, 0x0B}, "ADD A,[HL+B]"},
        {0, {0x31, 0x7A}, "XOR A,[HL+C]"},
        {0, {0x16, 0x00, 0xA0}, "MOVW HL,#0A000H"},
        {0, {0xB3}, "PUSH BC"},
        {0, {0x8B, 0x00}, "DBNZ B,$2H"},
        {0, {0x8A, 0x00}, "DBNZ C,$2H"},
        {0, {0x04, 0x20, 0xFD}, "DBNZ 0FE20H,$0H"},
        {0, {0x24}, "ROR A,1"},
        {0, {0x31, 0x90}, "ROR4 [HL]"},
        {0, {0x31, 0x82}, "DIVUW C"},
        {0, {0x31, 0x88}, "MULU X"},
        {0, {0x89, 0x1C}, "MOVW AX,SP"},
        {0, {0x89, 0x20}, "MOVW AX,0FE20H"},
        {0, {0xCA, 0x00, 0x00}, "ADDW AX,#0H"},
        {0, {0x61, 0x80}, "ADJBA "},
        {0, {0x02, 0x34, 0x12}, "MOVW AX,!1234H"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ops(c.address, c.code), c.text);
}

TEST_F(Disasm, AbsoluteRegisterNames) {
    setMode(0x08);
    EXPECT_EQ(ops(0x0100, {0xA1, 0x12}), "MOV R1,#12H");
    EXPECT_EQ(ops(0, {0x31, 0x88}), "MULU X");
    EXPECT_EQ(ops(0, {0xC4}), "MOVW RP0,RP2");
    EXPECT_EQ(ops(0, {0x63}), "MOV R1,R3");
    setMode(0x04);
    EXPECT_EQ(ops(0, {0xC4}), "MOVW AX,DE");
}

TEST_F(Disasm, UndefinedAndSkippedBytes) {
    const Line skipped = dis(0x0100, {0x06, 0x00});
    EXPECT_EQ(skipped.length, 2);
    EXPECT_EQ(skipped.address, "0101");
    EXPECT_EQ(skipped.bytes, "00");
    EXPECT_EQ(skipped.mnemonic, "?");
    EXPECT_EQ(skipped.operands, "");
    char* text = nullptr;
    genmne(&text);
    EXPECT_EQ(std::strlen(text), 21u); // "?" ends the text
    EXPECT_EQ(dis(0x0100, {0x06, 0x06}).length, 1);
    for (std::vector<uint8_t> code : {std::vector<uint8_t>{0x15, 0x15},
                                      {0x17, 0x17},
                                      {0x61, 0x88},
                                      {0x71, 0x02},
                                      {0x31, 0xFF}}) {
        const Line l = dis(0x0200, code);
        EXPECT_EQ(l.length, 1);
        EXPECT_EQ(l.mnemonic, "?");
        EXPECT_EQ(l.bytes.size(), 2u);
    }
    // Two undefined bytes: the line shows the second one, never a byte beyond it.
    const Line twice = dis(0x0200, {0x15, 0x17, 0xAA});
    EXPECT_EQ(twice.length, 1);
    EXPECT_EQ(twice.address, "0201");
    EXPECT_EQ(twice.bytes, "17");
    // A skipped byte before a four-byte instruction.
    EXPECT_EQ(dis(0x0100, {0x15, 0xEE, 0x1C, 0x00, 0x00}).length, 5);
    // No code after a skipped byte: "?" at the address given, nothing kept
    // of the decode before.
    EXPECT_EQ(objana(0x0300, nullptr), 1);
    genmne(&text);
    EXPECT_EQ(field(text, 0, 4), "0300");
    EXPECT_EQ(field(text, 5, 20), "00");
    EXPECT_EQ(field(text, 20, 26), "?");
    // Same text for a second genmne call.
    objana(0x0100, std::vector<uint8_t>{0x9A, 0x00, 0x02, 0, 0}.data());
    char* a = nullptr;
    genmne(&a);
    const std::string first(a);
    genmne(&a);
    EXPECT_EQ(first, std::string(a));
}

TEST_F(Disasm, SymbolsWithOffset) {
    fake::addSymbol(0x0200, "start");
    EXPECT_EQ(ops(0, {0x9A, 0x10, 0x02}), "CALL !start+0x10");
    EXPECT_EQ(ops(0, {0x9A, 0x00, 0x02}), "CALL !start");
    EXPECT_EQ(ops(0x0200, {0xFA, 0xFE}), "BR $start");
    EXPECT_EQ(ops(0, {0xC3}), "CALLT [42H]"); // no symbol at or below
    setMode(0x40);
    EXPECT_EQ(ops(0, {0x9A, 0x10, 0x02}), "CALL !210H");
    EXPECT_EQ(ops(0, {0x9A, 0x00, 0x02}), "CALL !start");
    setMode(0x02);
    EXPECT_EQ(ops(0, {0x9A, 0x10, 0x02}), "CALL !0x210");
    EXPECT_EQ(ops(0, {0xC3}), "CALLT [0x42]");
    fake::addSymbol(0x0300, "here", true); // a label is no symbol
    setMode(0x01);
    EXPECT_EQ(ops(0, {0x9A, 0x00, 0x03}), "CALL !300H");
}

TEST_F(Disasm, SfrNames) {
    fake::addSfr({0xFF06, 4, "P6"});
    fake::addSfr({0xFF06, 1, "P60", 0});
    fake::addSfr({0xFF1A, 8, "TM0"});
    fake::addSfr({0xFF1A, 4, "TM0L"});
    fake::addSfr({0xFF20, 4, "PM0"});
    fake::addSfr({0xFE30, 4, "NOTSFR"});
    EXPECT_EQ(ops(0, {0xF4, 0x06}), "MOV A,P6");
    EXPECT_EQ(ops(0, {0xF4, 0x07}), "MOV A,0FF07H");
    EXPECT_EQ(ops(0, {0xA9, 0x1A}), "MOVW AX,TM0");      // sfrp: the word name
    EXPECT_EQ(ops(0, {0xF4, 0x1A}), "MOV A,TM0L");       // sfr: the byte name
    EXPECT_EQ(ops(0, {0x89, 0x1A}), "MOVW AX,TM0");      // saddrp with word access
    EXPECT_EQ(ops(0, {0x8E, 0x20, 0xFF}), "MOV A,!PM0"); // addr16 at 0xF000 or above
    EXPECT_EQ(ops(0, {0xF0, 0x30}), "MOV A,NOTSFR");
    EXPECT_EQ(ops(0, {0x71, 0x0C, 0x06}), "MOV1 CY,P60");  // the SFR's bit name
    EXPECT_EQ(ops(0, {0x71, 0x1C, 0x06}), "MOV1 CY,P6.1"); // no bit name: byte name
    EXPECT_EQ(ops(0, {0x71, 0x0C, 0x07}), "MOV1 CY,0FF07H.0");
    EXPECT_EQ(ops(0, {0x0A, 0x06}), "SET1 P60"); // saddr.bit at 0xFF06
    EXPECT_EQ(ops(0, {0x0A, 0x30}), "SET1 NOTSFR.0");

    // An exact symbol wins over the SFR name, a symbol with offset does not.
    fake::addSymbol(0xFF00, "iobase");
    EXPECT_EQ(ops(0, {0xF4, 0x06}), "MOV A,P6");
    EXPECT_EQ(ops(0, {0xF4, 0x07}), "MOV A,iobase+0x7");
    fake::addSymbol(0xFF06, "port6");
    EXPECT_EQ(ops(0, {0xF4, 0x06}), "MOV A,port6");

    // With both symbol options cleared no SFR name shows.
    setMode(0x02);
    EXPECT_EQ(ops(0, {0xF0, 0x30}), "MOV A,0xfe30");
    EXPECT_EQ(ops(0, {0xF4, 0x1A}), "MOV A,0xff1a");
}

TEST_F(Disasm, BitSymbols) {
    fake::addBitSymbol(0xFE20, 3, "ready");
    fake::addSfr({0xFF06, 1, "P63", 3});
    fake::addBitSymbol(0xFF06, 3, "led");
    EXPECT_EQ(ops(0, {0x71, 0x34, 0x20}), "MOV1 CY,ready");
    EXPECT_EQ(ops(0, {0x71, 0x44, 0x20}), "MOV1 CY,0FE20H.4");
    EXPECT_EQ(ops(0, {0x71, 0x3C, 0x06}), "MOV1 CY,led"); // program bit symbol first
}

TEST_F(Disasm, BankedSymbols) {
    fake::setBanks(0x8000, 0xBFFF, 3);
    fake::addSymbol(0x29000, "fn_b2");
    fake::addSymbol(0x39000, "fn_b3");
    fake::addSymbol(0x9000, "fn_common");
    // An instruction in bank 2 resolves a banked target in its own bank.
    EXPECT_EQ(ops(0x28000, {0x9A, 0x00, 0x90}), "CALL !fn_b2");
    // Outside the bank area the current bank is asked.
    fake::setCurrentBank(3);
    EXPECT_EQ(ops(0x0100, {0x9A, 0x00, 0x90}), "CALL !fn_b3");
    fake::setCurrentBank(3, false);
    EXPECT_EQ(ops(0x0100, {0x9A, 0x00, 0x90}), "CALL !9000H");
    // A target outside the bank area keeps its 16-bit key.
    EXPECT_EQ(ops(0x28000, {0x9A, 0x00, 0x05}), "CALL !500H");
}

TEST_F(Disasm, LongSymbolStaysInsideTheLine) {
    fake::addSymbol(0x0200, std::string(3000, 's'));
    objana(0, std::vector<uint8_t>{0x9A, 0x10, 0x02, 0, 0}.data());
    char* text = nullptr;
    genmne(&text);
    EXPECT_EQ(std::strlen(text), 2048u);
    EXPECT_EQ(std::string(text + 26, 2), "!s");
    // The lines after it, a short one and an undefined one, hold spaces
    // again up to the end of the line.
    for (const std::vector<uint8_t>& code :
         {std::vector<uint8_t>{0x00, 0, 0, 0, 0}, {0x9A, 0x10, 0x02, 0, 0}}) {
        objana(0, code.data());
        genmne(&text);
        objana(0, std::vector<uint8_t>{0x00, 0, 0, 0, 0}.data());
        genmne(&text);
        EXPECT_EQ(std::strlen(text), 2048u);
        EXPECT_EQ(std::string(text, 29), "0000 00             NOP      ");
        EXPECT_EQ(std::string(text + 23).find_first_not_of(' '), std::string::npos);
    }
    objana(0, std::vector<uint8_t>{0x9A, 0x10, 0x02, 0, 0}.data());
    genmne(&text);
    const std::vector<uint8_t> undefined{0x71, 0xFF, 0xFF, 0, 0};
    objana(0, undefined.data());
    genmne(&text);
    EXPECT_EQ(std::string(text + 20), "?");
    EXPECT_EQ(std::string(text + 22, 2026).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(text[2048], 0);
}

// A name, alone or with its offset, that ends just before, at or just
// after the line's end, followed by the second operand: the text is cut at
// column 2048, nothing written past the terminator shows, and the next
// line is whole again.
TEST_F(Disasm, SecondOperandAfterANameAtTheLineEnd) {
    struct Case {
        uint32_t symbolAt;
        const char* after; // what follows the name
    } cases[] = {{0xFE20, ""}, {0xFE1F, "+0x1"}, {0xFE0E, "+0x12"}};
    for (const Case& c : cases) {
        for (size_t n = 2010; n <= 2024; ++n) {
            fake::reset();
            const std::string name(n, 'n');
            fake::addSymbol(c.symbolAt, name);
            objana(0, std::vector<uint8_t>{0x11, 0x20, 0x12, 0, 0}.data());
            char* text = nullptr;
            genmne(&text);
            ASSERT_EQ(std::strlen(text), 2048u) << n;
            const std::string want =
                (name + c.after + ",#12H" + std::string(64, ' ')).substr(0, 2048 - 26);
            EXPECT_EQ(std::string(text + 26), want) << n << c.after;
            EXPECT_EQ(ops(0, {0xA1, 0x12}), "MOV A,#12H") << n;
        }
    }
}

// Every line of a random 64 KB image with symbols, SFRs and bit names, in
// four display modes, digested: the text the disassembler has always given.
TEST_F(Disasm, RandomImageLinesKeepTheirDigest) {
    for (uint32_t a = 0; a < 0x10000; a += 0x100)
        fake::addSymbol(a, "sym" + std::to_string(a), a % 0x300 == 0);
    fake::addSymbol(0x1234, std::string(300, 'L'));
    for (uint32_t a = 0xFF00; a < 0x10000; a += 2)
        fake::addSfr({a, static_cast<uint16_t>(a % 6 ? 4 : 8), "SFR" + std::to_string(a)});
    for (unsigned bit = 0; bit < 8; ++bit) {
        fake::addBitSymbol(0xFE20 + bit, bit, "flag" + std::to_string(bit));
        fake::addSfr({0xFF30, 1, "P0." + std::to_string(bit), static_cast<uint8_t>(bit)});
    }
    std::vector<uint8_t> image(0x10000 + 8);
    uint32_t x = 12345;
    for (auto& b : image) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    uint64_t digest = 1469598103934665603ull; // FNV-1a over lengths, messages and whole lines
    auto mix = [&](const void* data, size_t n) {
        for (size_t i = 0; i < n; ++i)
            digest = (digest ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    int lines = 0;
    for (uint32_t mode : {0x25u, 0x26u, 0x29u, 0x64u}) {
        setMode(mode);
        for (uint32_t a = 0; a < 0x10000;) {
            const uint16_t n = objana(a, image.data() + a);
            char* text = nullptr;
            const int32_t message = genmne(&text);
            mix(&n, sizeof n);
            mix(&message, sizeof message);
            mix(text, std::strlen(text) + 1);
            a += n;
            ++lines;
        }
    }
    EXPECT_EQ(lines, 155816);
    EXPECT_EQ(digest, 15168375165202626685ull);
}

TEST_F(Disasm, Options) {
    uint32_t m = 0;
    ASSERT_EQ(objsetmode(0, &m), 0);
    EXPECT_EQ(m, 0x25u);
    uint32_t zero = 0;
    EXPECT_EQ(objsetmode(1, &zero), 0);
    objsetmode(0, &m);
    EXPECT_EQ(m, 0x25u);
    uint32_t big = 128;
    EXPECT_EQ(objsetmode(1, &big), -1);
    objsetmode(0, &m);
    EXPECT_EQ(m, 0x25u);
    EXPECT_EQ(objsetmode(2, &m), -1);
    EXPECT_EQ(objsetmode(1, nullptr), -1);
    struct Case {
        uint32_t set, read;
    } cases[] = {{0x01 | 0x40, 0x64}, {0x40, 0x64},        {0x02, 0x26}, {0x08, 0x29},
                 {0x41 | 0x08, 0x68}, {0x01 | 0x04, 0x25}, {0x30, 0x25}};
    for (const Case& c : cases) {
        setMode(0x25);
        uint32_t s = c.set;
        ASSERT_EQ(objsetmode(1, &s), 0);
        objsetmode(0, &m);
        EXPECT_EQ(m, c.read) << std::hex << c.set;
    }
}

} // namespace
