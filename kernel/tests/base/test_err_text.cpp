// Error codes and their message texts.
#include "err_codes.h"
#include "err_table.h"
#include "err_text.h"
#include "mvxcore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Tests the message lookup behind CmnGetErrMsg and errFindRecord. The kCodes list is the
// reference: its codes are formatted in language 0 (English) and 1 (Japanese) through msgOf and
// checked for prefix, ending and encoding, and its length is checked against the message table. A
// pending address, set by DbgSetErrAddr, is process-wide state that the next successful message
// uses up, so the ErrText fixture clears it around its tests. Further tests cover refused input,
// the two records of 0x01A0, the 384-byte buffer and the names in err_codes.h.
struct CodeSev {
    uint32_t code;
    // First character of the message, in front of the hex code: 'F' with 0x7000 gives "F7000: ".
    char severity;
};

// Every code that has a message, with its severity letter.
const CodeSev kCodes[] = {
    {0x0002, 'F'}, {0x0100, 'F'}, {0x0101, 'A'}, {0x0102, 'A'}, {0x0103, 'F'},     {0x0104, 'F'},
    {0x0105, 'A'}, {0x0106, 'A'}, {0x0107, 'A'}, {0x0108, 'A'}, {0x0109, 'A'},     {0x010A, 'A'},
    {0x01A0, 'A'}, {0x01A2, 'A'}, {0x01A3, 'A'}, {0x01A4, 'A'}, {0x01A5, 'A'},     {0x01A6, 'A'},
    {0x01A7, 'A'}, {0x01A8, 'A'}, {0x01AD, 'A'}, {0x01AE, 'A'}, {0x01AF, 'A'},     {0x01B0, 'F'},
    {0x01B1, 'A'}, {0x01B2, 'A'}, {0x01B3, 'A'}, {0x01D0, 'A'}, {0x01D1, 'A'},     {0x0200, 'F'},
    {0x02A0, 'F'}, {0x02A2, 'F'}, {0x02A3, 'F'}, {0x0300, 'F'}, {0x0301, 'F'},     {0x0302, 'F'},
    {0x0303, 'F'}, {0x0304, 'F'}, {0x0306, 'F'}, {0x0307, 'F'}, {0x0308, 'F'},     {0x0309, 'F'},
    {0x030A, 'F'}, {0x030B, 'F'}, {0x030C, 'F'}, {0x030D, 'F'}, {0x030E, 'F'},     {0x030F, 'F'},
    {0x0310, 'F'}, {0x0311, 'F'}, {0x0312, 'F'}, {0x0313, 'F'}, {0x0314, 'F'},     {0x0315, 'F'},
    {0x0316, 'F'}, {0x03A0, 'F'}, {0x03A1, 'F'}, {0x03A2, 'F'}, {0x03A3, 'F'},     {0x03D0, 'F'},
    {0x03D1, 'F'}, {0x03D2, 'F'}, {0x03D3, 'F'}, {0x03D4, 'F'}, {0x03D5, 'F'},     {0x0400, 'F'},
    {0x0401, 'F'}, {0x0402, 'F'}, {0x0403, 'F'}, {0x0404, 'F'}, {0x0405, 'F'},     {0x0406, 'F'},
    {0x0407, 'F'}, {0x0408, 'F'}, {0x0409, 'F'}, {0x040A, 'F'}, {0x04A0, 'F'},     {0x04A1, 'F'},
    {0x04A2, 'F'}, {0x04A3, 'F'}, {0x04A4, 'F'}, {0x0600, 'A'}, {0x0601, 'A'},     {0x0B00, 'F'},
    {0x0B01, 'F'}, {0x0B02, 'F'}, {0x0B03, 'F'}, {0x0B04, 'F'}, {0x0B20, 'F'},     {0x0B21, 'F'},
    {0x0B22, 'F'}, {0x0B23, 'F'}, {0x0B24, 'F'}, {0x0B40, 'F'}, {0x0B60, 'F'},     {0x0B61, 'F'},
    {0x0B62, 'F'}, {0x0B63, 'F'}, {0x0B64, 'F'}, {0x0B65, 'F'}, {0x0B66, 'F'},     {0x0B80, 'F'},
    {0x0C00, 'F'}, {0x0C05, 'F'}, {0x0C20, 'F'}, {0x0C25, 'F'}, {0x0C26, 'F'},     {0x0C27, 'F'},
    {0x0C28, 'F'}, {0x0C29, 'F'}, {0x0C2A, 'F'}, {0x0C2B, 'F'}, {0x0C2C, 'F'},     {0x0C2D, 'F'},
    {0x0C2E, 'F'}, {0x0C2F, 'F'}, {0x0C30, 'F'}, {0x0C33, 'F'}, {0x0C34, 'F'},     {0x0C36, 'F'},
    {0x0C37, 'F'}, {0x0C38, 'F'}, {0x0C39, 'F'}, {0x0C3F, 'F'}, {0x0C43, 'F'},     {0x0C45, 'F'},
    {0x0C46, 'F'}, {0x0CA0, 'F'}, {0x0CA2, 'F'}, {0x0CA3, 'F'}, {0x0CA4, 'F'},     {0x1000, 'A'},
    {0x1001, 'A'}, {0x1002, 'A'}, {0x1003, 'F'}, {0x1004, 'F'}, {0x1005, 'A'},     {0x1006, 'F'},
    {0x1007, 'A'}, {0x1008, 'A'}, {0x1009, 'A'}, {0x100A, 'A'}, {0x100B, 'F'},     {0x100C, 'F'},
    {0x100D, 'F'}, {0x100E, 'F'}, {0x100F, 'W'}, {0x1010, 'F'}, {0x1011, 'F'},     {0x1012, 'F'},
    {0x1013, 'F'}, {0x1014, 'W'}, {0x1015, 'A'}, {0x1016, 'F'}, {0x1017, 'F'},     {0x1018, 'F'},
    {0x1019, 'F'}, {0x101A, 'F'}, {0x101B, 'F'}, {0x101C, 'F'}, {0x101D, 'F'},     {0x101E, 'F'},
    {0x10FF, 'A'}, {0x1DBE, 'A'}, {0x2000, 'F'}, {0x2001, 'A'}, {0x2002, 'F'},     {0x2003, 'F'},
    {0x2004, 'F'}, {0x2005, 'W'}, {0x2006, 'F'}, {0x2007, 'F'}, {0x2008, 'F'},     {0x2009, 'A'},
    {0x200A, 'F'}, {0x200B, 'A'}, {0x200C, 'A'}, {0x200D, 'W'}, {0x200E, 'F'},     {0x20FF, 'A'},
    {0x2222, 'A'}, {0x3000, 'F'}, {0x3001, 'F'}, {0x3002, 'F'}, {0x3003, 'F'},     {0x3004, 'F'},
    {0x3005, 'F'}, {0x3006, 'F'}, {0x3007, 'F'}, {0x3008, 'F'}, {0x3009, 'F'},     {0x300A, 'F'},
    {0x300B, 'F'}, {0x300C, 'F'}, {0x300D, 'F'}, {0x300E, 'F'}, {0x300F, 'F'},     {0x3010, 'F'},
    {0x3011, 'F'}, {0x3012, 'A'}, {0x3013, 'F'}, {0x3014, 'F'}, {0x3015, 'F'},     {0x3016, 'F'},
    {0x30FF, 'A'}, {0x4000, 'F'}, {0x4001, 'F'}, {0x4002, 'F'}, {0x4003, 'F'},     {0x4004, 'F'},
    {0x4005, 'F'}, {0x4006, 'F'}, {0x4007, 'F'}, {0x4008, 'F'}, {0x4009, 'F'},     {0x400A, 'F'},
    {0x400B, 'F'}, {0x400C, 'F'}, {0x400D, 'F'}, {0x400E, 'F'}, {0x400F, 'F'},     {0x4010, 'F'},
    {0x4011, 'A'}, {0x4012, 'F'}, {0x4013, 'W'}, {0x4014, 'F'}, {0x4015, 'F'},     {0x4016, 'F'},
    {0x4017, 'F'}, {0x4018, 'A'}, {0x4019, 'F'}, {0x401A, 'F'}, {0x401B, 'F'},     {0x401C, 'W'},
    {0x401D, 'F'}, {0x401E, 'F'}, {0x401F, 'F'}, {0x4020, 'F'}, {0x4021, 'F'},     {0x4022, 'F'},
    {0x4023, 'F'}, {0x4024, 'F'}, {0x4025, 'F'}, {0x4026, 'F'}, {0x4027, 'F'},     {0x4318, 'F'},
    {0x5000, 'A'}, {0x5001, 'A'}, {0x5002, 'A'}, {0x5003, 'A'}, {0x5004, 'A'},     {0x5005, 'A'},
    {0x5006, 'A'}, {0x5007, 'A'}, {0x5008, 'F'}, {0x500A, 'F'}, {0x500B, 'W'},     {0x500C, 'A'},
    {0x500D, 'A'}, {0x500E, 'W'}, {0x5300, 'A'}, {0x5301, 'A'}, {0x5302, 'A'},     {0x5303, 'A'},
    {0x5304, 'A'}, {0x5305, 'A'}, {0x5306, 'A'}, {0x5307, 'A'}, {0x5308, 'F'},     {0x5309, 'F'},
    {0x6000, 'F'}, {0x6001, 'F'}, {0x6002, 'F'}, {0x6003, 'F'}, {0x6004, 'F'},     {0x6005, 'F'},
    {0x7000, 'F'}, {0x7001, 'F'}, {0x7002, 'F'}, {0x7003, 'F'}, {0x7004, 'F'},     {0x7005, 'F'},
    {0x7010, 'W'}, {0x7011, 'W'}, {0x7012, 'A'}, {0x70FE, 'A'}, {0x70FF, 'A'},     {0x7801, 'F'},
    {0x7802, 'F'}, {0x7F00, 'F'}, {0x7F02, 'F'}, {0x7F03, 'A'}, {0x7F04, 'F'},     {0x7F05, 'F'},
    {0x8000, 'F'}, {0x8001, 'F'}, {0x8002, 'F'}, {0x8003, 'F'}, {0x8004, 'F'},     {0x9000, 'A'},
    {0x9001, 'A'}, {0x9002, 'F'}, {0x9003, 'A'}, {0x9004, 'A'}, {0x9005, 'F'},     {0xA001, 'F'},
    {0xA002, 'F'}, {0xA003, 'F'}, {0xA004, 'F'}, {0xA005, 'A'}, {0xA006, 'F'},     {0xA007, 'F'},
    {0xA008, 'F'}, {0xA009, 'F'}, {0xA00A, 'F'}, {0xA00B, 'A'}, {0xA00C, 'A'},     {0xA00D, 'F'},
    {0xA00E, 'F'}, {0xA00F, 'F'}, {0xA010, 'A'}, {0xA011, 'F'}, {0xA012, 'F'},     {0xA013, 'A'},
    {0xA014, 'F'}, {0xA015, 'F'}, {0xA016, 'F'}, {0xA017, 'F'}, {0xA020, 'F'},     {0xA021, 'F'},
    {0xA022, 'F'}, {0xB000, 'F'}, {0xB001, 'F'}, {0xB002, 'F'}, {0xB003, 'F'},     {0xB004, 'F'},
    {0xB005, 'F'}, {0xB008, 'F'}, {0xB009, 'A'}, {0xB00A, 'F'}, {0xB00B, 'F'},     {0xB00C, 'F'},
    {0xB00D, 'A'}, {0xB00E, 'A'}, {0xB00F, 'A'}, {0xB010, 'A'}, {0xB011, 'A'},     {0xB012, 'F'},
    {0xB015, 'A'}, {0xB016, 'A'}, {0xB017, 'A'}, {0xB019, 'A'}, {0xB01A, 'A'},     {0xB01B, 'F'},
    {0xB01C, 'A'}, {0xB01D, 'F'}, {0xB01E, 'W'}, {0xB01F, 'F'}, {0xB020, 'F'},     {0xB021, 'F'},
    {0xB022, 'F'}, {0xB023, 'A'}, {0xB024, 'A'}, {0xB026, 'F'}, {0xB027, 'F'},     {0xB028, 'F'},
    {0xB029, 'F'}, {0xB02A, 'A'}, {0xB02B, 'F'}, {0xB02C, 'F'}, {0xB02D, 'F'},     {0xB02E, 'F'},
    {0xB02F, 'F'}, {0xB030, 'A'}, {0xB031, 'A'}, {0xB032, 'A'}, {0xB033, 'A'},     {0xB034, 'F'},
    {0xB036, 'W'}, {0xB037, 'F'}, {0xB038, 'F'}, {0xB039, 'A'}, {0xB03A, 'A'},     {0xB040, 'F'},
    {0xB041, 'A'}, {0xB042, 'W'}, {0xB32E, 'F'}, {0xB32F, 'F'}, {0xB330, 'F'},     {0xB331, 'F'},
    {0xB332, 'F'}, {0xB333, 'F'}, {0xB334, 'F'}, {0xB335, 'W'}, {0xC001, 'F'},     {0xC002, 'A'},
    {0xC003, 'A'}, {0xC004, 'A'}, {0xC005, 'F'}, {0xC006, 'F'}, {0xC007, 'F'},     {0xC008, 'F'},
    {0xC009, 'A'}, {0xC00A, 'F'}, {0xC00B, 'F'}, {0xC00C, 'F'}, {0xC00D, 'F'},     {0xC00E, 'F'},
    {0xC00F, 'F'}, {0xC010, 'A'}, {0xC011, 'F'}, {0xC012, 'F'}, {0xC013, 'F'},     {0xC014, 'F'},
    {0xC015, 'F'}, {0xC016, 'F'}, {0xC017, 'W'}, {0xC018, 'F'}, {0xC019, 'F'},     {0xC01A, 'W'},
    {0xC01B, 'F'}, {0xC01C, 'W'}, {0xC01D, 'W'}, {0xC01E, 'F'}, {0xC100, 'F'},     {0xD000, 'A'},
    {0xD001, 'A'}, {0xD002, 'A'}, {0xD003, 'A'}, {0xD004, 'F'}, {0xE000, 'F'},     {0xE001, 'F'},
    {0xE002, 'F'}, {0xE003, 'F'}, {0xE004, 'F'}, {0xE005, 'F'}, {0xE006, 'F'},     {0xE007, 'F'},
    {0xE008, 'A'}, {0xE009, 'F'}, {0xE00A, 'F'}, {0xE010, 'F'}, {0xFFFFFFFF, 'F'},
};

// CmnGetErrMsg is given no buffer length, so this size is an agreement between it and its callers;
// LongestMessagesFitTheBuffer checks that it holds.
constexpr size_t kBuf = 384;

// The message for a code, or "<none>" when CmnGetErrMsg refuses it.
std::string msgOf(int16_t lang, uint32_t code) {
    char buf[kBuf];
    // The nonzero fill means that the terminator has to come from CmnGetErrMsg and not from a
    // stack that happened to hold zeros.
    std::memset(buf, 0x55, sizeof buf);
    // A successful call also uses up a pending address, so two calls with the same arguments can
    // return different texts.
    if (CmnGetErrMsg(lang, code, 0, buf) != 0) return "<none>";
    return buf;
}

// Walks the string one sequence at a time: the lead byte gives the length, and the bytes after it
// must have the form 10xxxxxx. It looks at this structure only, not at the decoded code point. An
// empty string counts as valid.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        // The high bits of the lead byte select the length. For 0xE3, masking with 0xF0 gives
        // 0xE0, so n is 3; a stray continuation byte such as 0x80 matches no pattern and gets 0.
        size_t n = c < 0x80             ? 1
                   : (c & 0xE0) == 0xC0 ? 2
                   : (c & 0xF0) == 0xE0 ? 3
                   : (c & 0xF8) == 0xF0 ? 4
                                        : 0;
        // A length of 0 has to end the walk, since i would not advance. The second test catches a
        // sequence cut off by the end of the string and keeps s[i + k] below within bounds.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// U+3002 in UTF-8. It is three bytes long, which is where the 3 in the checks on Japanese texts
// comes from.
const char kJaStop[] = "\xE3\x80\x82";

// The size test must come first: with a tail longer than s the unsigned subtraction would wrap,
// and compare would throw on that position.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ErrText : public ::testing::Test {
  protected:
    // An address left pending by earlier code would be appended to the first message of the test
    // and break the exact comparisons.
    void SetUp() override { DbgResetErrAddr(); }
    // Also runs when an ASSERT ends a test between setting an address and fetching the message, so
    // the address does not reach the next test.
    void TearDown() override { DbgResetErrAddr(); }
};

TEST_F(ErrText, EveryCodeHasBothTextsWithSeverityAndCode) {
    for (const CodeSev& c : kCodes) {
        // The longest content is "ffffffff: ", ten characters and the terminator.
        char hex[16];
        // The width of 4 is a minimum and the digits are lower case: 0x0002 gives "0002: ", 0x010A
        // gives "010a: ", and 0xFFFFFFFF keeps its eight digits.
        std::snprintf(hex, sizeof hex, "%04x: ", c.code);
        const std::string prefix = std::string(1, c.severity) + hex;
        SCOPED_TRACE(prefix);
        // No address is pending here, so both texts come without the address suffix and can be
        // checked at their very end.
        const std::string en = msgOf(0, c.code), ja = msgOf(1, c.code);
        EXPECT_EQ(en.compare(0, prefix.size(), prefix), 0) << en;
        EXPECT_EQ(ja.compare(0, prefix.size(), prefix), 0) << ja;
        // One letter, four digits, a colon and a space make 7; the eight digits of 0xFFFFFFFF make
        // 11.
        EXPECT_EQ(prefix.size(), c.code == 0xFFFFFFFF ? 11u : 7u);
        // English ends in a full stop and is plain ASCII; Japanese ends in the
        // ideographic full stop and is really Japanese.
        EXPECT_TRUE(endsWith(en, ".") && !endsWith(en, "..")) << en;
        // The cast is needed where char is signed: a byte such as 0xE3 would be negative there and
        // pass as less than 0x80.
        EXPECT_TRUE(validUtf8(en) && std::all_of(en.begin(), en.end(), [](char ch) {
                        return static_cast<unsigned char>(ch) < 0x80;
                    }));
        EXPECT_TRUE(endsWith(ja, kJaStop)) << ja;
        EXPECT_TRUE(validUtf8(ja)) << ja;
        // Anything beyond the prefix and the three bytes of the final stop is message text, so
        // this rules out an empty message.
        EXPECT_GT(ja.size(), prefix.size() + 3);
        // The search leaves out the last three bytes, because the final stop is itself non-ASCII
        // and would satisfy the test for a text that is otherwise English.
        EXPECT_TRUE(std::any_of(ja.begin() + prefix.size(), ja.end() - 3, [](char ch) {
            return static_cast<unsigned char>(ch) >= 0x80;
        })) << ja;
    }
}

TEST_F(ErrText, TableHoldsExactlyTheListedCodes) {
    size_t n = 0;
    // A record with code 0 ends the table, so 0 cannot be the code of a message; Refusals checks
    // that it is turned down.
    for (const ErrMsgRec* r = errTable(); r->code != 0; ++r)
        ++n;
    // One record per code and a second one for 0x01A0.
    EXPECT_EQ(n, std::size(kCodes) + 1);
}

// The inputs are picked so that a lookup that narrows its arguments would wrongly succeed. On
// refusal the result is -1 and the start of the caller's buffer is left as it was.
TEST_F(ErrText, Refusals) {
    const struct {
        // The whole 16-bit value counts: 0x100 has a low byte of 0 and would pass as English if it
        // were cut to eight bits.
        int16_t lang;
        // 0x17000 would become the listed 0x7000 if cut to 16 bits, and 0xFFFF must not be taken
        // for 0xFFFFFFFF. 0x0001 and 0x01A1 are gaps between listed codes.
        uint32_t code;
    } cases[] = {{0, 0},       {1, 0},      {0, 0x0001},  {1, 0x01A1},    {0, 0xFFFF},
                 {0, 0x17000}, {2, 0x7000}, {-1, 0x7000}, {0x100, 0x7000}};
    for (const auto& c : cases) {
        char buf[kBuf];
        std::memset(buf, 0x55, sizeof buf);
        EXPECT_EQ(CmnGetErrMsg(c.lang, c.code, 0, buf), -1) << c.lang << " " << c.code;
        // Still the fill byte, so not even an empty string was written; callers cannot count on a
        // terminated buffer after -1.
        EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x55);
    }
}

// Compares whole messages, which also fixes the padding and the lower-case digits of the code.
TEST_F(ErrText, KnownTexts) {
    EXPECT_EQ(msgOf(0, 0x7000), "F7000: Illegal mode.");
    EXPECT_EQ(msgOf(0, 0xFFFFFFFF), "Fffffffff: Interrupted.");
    EXPECT_EQ(msgOf(0, 0xB01C), "Ab01c: Too many entries of the task kind .");
    EXPECT_EQ(msgOf(0, 0x0C2D), "F0c2d: Failed in writing flash memory.");
    // The Japanese literals are compared byte for byte with the UTF-8 result, so this source has
    // to stay in UTF-8.
    EXPECT_EQ(msgOf(1, 0xD004), "Fd004: ダイナミック・リンク・ライブラリが見つかりません。");
    EXPECT_EQ(msgOf(1, 0x1000), "A1000: インサーキット・エミュレータの初期化に失敗しました。");
}

// Follows one address through its life: set, read without loss, kept over a refused code, appended
// to one message and then gone. Replacing and resetting are checked after that.
TEST_F(ErrText, PendingAddressIsNamedOnce) {
    uint32_t a = 0;
    EXPECT_EQ(DbgGetErrAddr(&a), 0);
    DbgSetErrAddr(0x1234);
    // A null pointer is allowed and just asks whether an address is pending.
    EXPECT_EQ(DbgGetErrAddr(nullptr), 1);
    // Still pending after the query before it: reading does not use the address up.
    EXPECT_EQ(DbgGetErrAddr(&a), 1);
    EXPECT_EQ(a, 0x1234u);
    // A refused code leaves the address pending.
    EXPECT_EQ(msgOf(0, 0x0001), "<none>");
    // The address follows the full stop directly, in lower-case hex without padding. A message
    // that carries one therefore no longer ends in a full stop.
    EXPECT_EQ(msgOf(0, 0x300B),
              "F300b: Source address does not align with access size alignment.(address: 0x1234)");
    // The successful message has consumed the address, so the same code now gives the plain text.
    EXPECT_EQ(DbgGetErrAddr(&a), 0);
    EXPECT_EQ(msgOf(0, 0x300B), "F300b: Source address does not align with access size alignment.");

    DbgSetErrAddr(0x10);
    DbgSetErrAddr(0xF0123); // the second replaces the first
    // The suffix is the same English text in Japanese messages, behind the ideographic stop.
    EXPECT_TRUE(endsWith(msgOf(1, 0x7802), std::string("ステップ実行が中断しました") + kJaStop +
                                               "(address: 0xf0123)"));
    EXPECT_TRUE(endsWith(msgOf(1, 0x7802), kJaStop));

    // A reset drops the address without any message being fetched, and the next message stays
    // plain.
    DbgSetErrAddr(0x20);
    DbgResetErrAddr();
    EXPECT_EQ(DbgGetErrAddr(&a), 0);
    EXPECT_EQ(msgOf(0, 0x7000), "F7000: Illegal mode.");
}

// 0x01A0 is the one code with two records, and the second argument of errFindRecord chooses
// between them. CmnGetErrMsg, which is called here without any further setup, gives the text about
// the emulation CPU.
TEST_F(ErrText, TheTwoTextsOf01A0) {
    EXPECT_EQ(msgOf(0, 0x01A0), "A01a0: No response from the emulation CPU. Please confirm the "
                                "signal of the CLOCK or RESET,WAIT and so on.");
    const ErrMsgRec* emu = errFindRecord(0x01A0, false);
    const ErrMsgRec* ocd = errFindRecord(0x01A0, true);
    // Both pointers are needed below, so a missing record has to end the test here.
    ASSERT_TRUE(emu && ocd);
    EXPECT_NE(emu, ocd);
    // The record holds the bare text: the severity, the code and the final full stop seen in
    // finished messages are not part of it.
    EXPECT_STREQ(ocd->en, "No response from the CPU. Please confirm the signal of the CLOCK or "
                          "RESET,WAIT and so on");
    // Searching backwards from position 0 can match at the start only, so this tests for a prefix.
    EXPECT_EQ(std::string(ocd->ja).rfind("CPUから応答がありません", 0), 0u);
    // Codes with one record give it for either kind.
    EXPECT_EQ(errFindRecord(0x7000, true), errFindRecord(0x7000, false));
}

// The longest message of each language, with the widest address, fits the
// caller's 384 bytes whole and never writes past them.
TEST_F(ErrText, LongestMessagesFitTheBuffer) {
    for (int16_t lang : {0, 1}) {
        uint32_t longest = 0;
        size_t best = 0;
        // Finds the longest message without an address. The suffix added later has the same length
        // for any code, so the winner stays the longest with it. On a tie the first code is kept.
        for (const CodeSev& c : kCodes) {
            size_t n = msgOf(lang, c.code).size();
            if (n > best) best = n, longest = c.code;
        }
        SCOPED_TRACE(longest);
        // The 16 bytes after the agreed size act as a guard area that must keep its fill.
        char buf[kBuf + 16];
        std::memset(buf, 0x55, sizeof buf);
        // Must be set after the search, since the first msgOf call there would have used it up.
        // All eight hex digits are needed to make the suffix as long as it can get.
        DbgSetErrAddr(0xFFFFFFFF);
        ASSERT_EQ(CmnGetErrMsg(lang, longest, 0, buf), 0);
        for (size_t i = kBuf; i < sizeof buf; ++i)
            ASSERT_EQ(static_cast<unsigned char>(buf[i]), 0x55);
        // The length is bounded by kBuf, so a missing terminator gives a size of kBuf, which the
        // next check rejects, rather than a read into the guard area.
        const std::string s(buf, strnlen(buf, kBuf));
        ASSERT_LT(s.size(), kBuf);
        // A text cut in the middle of a multi-byte character would fail here, and one that lost
        // its tail fails on the suffix below.
        EXPECT_TRUE(validUtf8(s));
        EXPECT_TRUE(endsWith(s, "(address: 0xffffffff)")) << s;
        // The floors make sure that a truly long message was tried. Sizes are in bytes, and a kana
        // takes three of them in UTF-8, hence the higher floor for Japanese.
        EXPECT_GT(s.size(), lang == 0 ? 150u : 280u);
    }
}

// Every code named in err_codes.h has its own row in the message table, and
// no two names share a code.
TEST(ErrCodes, EveryNamedCodeHasItsRow) {
    struct Named {
        const char* name;
        uint32_t code;
    };
// MVX_ERR_CODES applies this to each of its name and code pairs, turning a pair into one
// initialiser row. The # operator keeps the name as text for the failure messages.
#define MVX_NAMED(name, code) {#name, code},
    const Named named[] = {MVX_ERR_CODES(MVX_NAMED)};
#undef MVX_NAMED
    for (const Named& n : named) {
        const ErrMsgRec* r = errFindRecord(n.code, false);
        // Ends the test on a missing record, because r is dereferenced next.
        ASSERT_NE(r, nullptr) << n.name;
        // Catches a lookup that answers with the record of some other code.
        EXPECT_EQ(r->code, n.code) << n.name;
        for (const Named& m : named) {
            // Compares addresses, not values, to skip the entry itself. This works because both
            // loops bind by reference; with copies each entry would clash with itself.
            if (&m != &n) {
                EXPECT_NE(m.code, n.code) << n.name << " and " << m.name;
            }
        }
    }
}

} // namespace
