// Round trip: instruction bytes disassembled and assembled again give the
// same bytes, for every form and a spread of operand values; the forms whose
// text assembles differently are listed and tested apart.
#include "fake_kernel.h"
#include "mvxdasm.h"
#include "zjq0_isa.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zjq0;

namespace {

constexpr uint32_t kAt = 0x1000;

std::string text_of(const uint8_t* code, unsigned* length) {
    *length = objana(kAt, code);
    char* line = nullptr;
    genmne(&line);
    std::string s(line + 20);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Bytes whose text is expected to assemble to other bytes (or to fail).
bool listed_exception(unsigned form, const uint8_t* b) {
    const IsaForm& f = kForms[form];
    // A,r of an 8-bit operation with r = A: "op A,A" is the r,A form.
    if (form >= 46 && form <= 125 && (form - 46) % 10 == 2 && (b[1] & 7) == 1) return true;
    for (int i = 0; i < 2; ++i) {
        const IsaOperand& o = f.op[i];
        // An SFR operand at 0xFF00-0xFF1F: the short direct form wins.
        if ((o.kind == OK_SFR || o.kind == OK_SFRP) && b[o.offset] < 0x20) return true;
        if (o.kind == OK_SFR_BIT && b[o.offset + 1] < 0x20) return true;
        // An odd word address has no MOVW short direct form.
        if (o.kind == OK_SADDRP && (b[o.offset] & 1)) return true;
    }
    // MOVW with an odd first address assembles the same bytes with the warning 7300.
    if (f.mnemonic == MN_MOVW && (f.op[0].kind == OK_ADDR16 || f.op[0].kind == OK_SFRP) &&
        (b[f.op[0].offset] & 1))
        return true;
    // MOVW/XCHW with AX as the pair: the candidates take rp without AX.
    if ((form == 41 || form == 42 || form == 45) && ((b[0] >> 1) & 3) == 0) return true;
    // Branch targets at 0xFB00 and above are refused with 7006.
    if (form == 195 && (b[1] | b[2] << 8) >= 0xFB00) return true;
    // SEL and ADJBA decode more second bytes than they produce.
    if (form == 220) return b[1] != 0xD0 && b[1] != 0xD8 && b[1] != 0xF0 && b[1] != 0xF8;
    if (form == 143) return b[1] != 0x80;
    // BTCLR and BF saddr.bit/PSW.bit take any high nibble bit 3.
    if (b[0] == 0x31 && (b[1] & 0x0D) == 0x01 && (b[1] & 0x80)) return true;
    // PSW bit 0 shows as "CY", which the assembler reads as the carry flag.
    if (f.mnemonic >= MN_MOV1 && f.mnemonic <= MN_CLR1) {
        for (int i = 0; i < 2; ++i) {
            if (f.op[i].text != TX_PSW_DOT) continue;
            const uint8_t src = (f.mnemonic == MN_SET1 || f.mnemonic == MN_CLR1) ? b[0] : b[1];
            if (((src >> 4) & 7) == 0) return true;
        }
    }
    return false;
}

class RoundTrip : public testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        // The device names the PSW bits; the disassembler shows them by
        // those names and the assembler reads them back as bits of 0xFF1E.
        const char* const names[8] = {"CY", "ISP", nullptr, "RBS0", "AC", "RBS1", "Z", "IE"};
        for (uint8_t bit = 1; bit < 8; ++bit)
            if (names[bit]) fake::add_sfr({0xFF1E, 1, names[bit], bit, 0x03});
        uint32_t mode = 0x25;
        objsetmode(1, &mode);
    }
};

TEST_F(RoundTrip, EveryFormAndOperandSpread) {
    static const uint8_t kTail[] = {0x00, 0x1E, 0x20, 0x7F, 0x85, 0xFE};
    std::vector<bool> seen(kFormCount);
    int checked = 0, exceptions = 0;
    for (unsigned b0 = 0; b0 < 256; ++b0) {
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            for (uint8_t b2 : kTail) {
                for (uint8_t b3 : kTail) {
                    const uint8_t code[5] = {uint8_t(b0), uint8_t(b1), b2, b3, 0};
                    const unsigned form = decode(code);
                    if (form == 0) continue;
                    const unsigned len = kForms[form].length;
                    // Bytes past the instruction do not matter: one pass each.
                    if ((len < 2 && b1) || (len < 3 && b2 != kTail[0]) ||
                        (len < 4 && b3 != kTail[0]))
                        continue;
                    unsigned length = 0;
                    const std::string text = text_of(code, &length);
                    ASSERT_EQ(length, len);
                    unsigned char* out = nullptr;
                    uint32_t count = 0;
                    uint16_t msg = 0;
                    const int r = asmana(kAt, text.c_str(), &out, &count, &msg);
                    const bool same =
                        r == 0 && msg == 0 && count == len && std::memcmp(out, code, len) == 0;
                    if (same) {
                        seen[form] = true;
                        ++checked;
                        continue;
                    }
                    ++exceptions;
                    ASSERT_TRUE(listed_exception(form, code))
                        << "form " << form << " \"" << text << "\" bytes " << std::hex << b0 << " "
                        << b1 << " " << unsigned(b2) << " " << unsigned(b3) << " -> " << r
                        << " msg " << std::dec << msg;
                }
            }
        }
    }
    for (unsigned n = 1; n < kFormCount; ++n)
        EXPECT_TRUE(seen[n]) << "form " << n;
    EXPECT_GT(checked, 10000);
    EXPECT_GT(exceptions, 0);
}

// The exceptions, each with what the assembler makes of the text.
TEST_F(RoundTrip, ListedExceptions) {
    struct Case {
        std::vector<uint8_t> code;
        const char* text;
        int result;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{0x61, 0x09}, "ADD A,A", 0, {0x61, 0x01}},
        {{0x13, 0x10, 0x01}, "MOV 0FF10H,#1H", 0, {0x11, 0x10, 0x01}},
        {{0xF4, 0x10}, "MOV A,0FF10H", 0, {0xF0, 0x10}},
        {{0xA9, 0x10}, "MOVW AX,0FF10H", 0, {0x89, 0x10}},
        {{0x71, 0x0C, 0x10}, "MOV1 CY,0FF10H.0", 0, {0x71, 0x04, 0x10}},
        {{0x89, 0x21}, "MOVW AX,0FE21H", -1, {}},
        {{0x61, 0xD1}, "SEL RB0", 0, {0x61, 0xD0}},
        {{0x61, 0x87}, "ADJBA", 0, {0x61, 0x80}},
        {{0x31, 0x81, 0x20, 0x00}, "BTCLR 0FE20H.0,$1004H", 0, {0x31, 0x01, 0x20, 0x00}},
        {{0x71, 0x04, 0x1E}, "MOV1 CY,CY", -1, {}},
        {{0x0B, 0x1E}, "CLR1 CY", 0, {0x21}},
        {{0x03, 0x01, 0x00}, "MOVW !1H,AX", 0, {0x03, 0x01, 0x00}}, // with 7300
        {{0x9B, 0x00, 0xFE}, "BR !0FE00H", 0, {}},                  // 7006, no bytes
        {{0xE0}, "XCHW AX,AX", -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> code = c.code;
        code.resize(5, 0);
        unsigned length = 0;
        std::string text = text_of(code.data(), &length);
        const size_t gap = text.find(' ');
        if (gap != std::string::npos)
            text.erase(gap + 1, text.find_first_not_of(' ', gap) - gap - 1);
        EXPECT_EQ(text, c.text);
        unsigned char* out = nullptr;
        uint32_t count = 0;
        uint16_t msg = 0;
        const int r = asmana(kAt, c.text, &out, &count, &msg);
        EXPECT_EQ(r, c.result) << c.text;
        if (r == 0) {
            EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.bytes) << c.text;
        }
    }
    // The PSW bit forms themselves assemble from their PSW.n spelling.
    unsigned char* out = nullptr;
    uint32_t count = 0;
    uint16_t msg = 0;
    ASSERT_EQ(asmana(kAt, "MOV1 CY,PSW.0", &out, &count, &msg), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + count), (std::vector<uint8_t>{0x71, 0x04, 0x1E}));
}

} // namespace
