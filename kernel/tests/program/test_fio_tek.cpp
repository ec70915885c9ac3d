// Extended Tektronix HEX reader and writer.
#include <gtest/gtest.h>

#include "fio_text_util.h"

namespace {

// Checks fioReadTek and FioTekWriter. Value gives a character's weight in the checksum, and Tek
// uses it to build whole records, which serve both as input for the reader and as expected output
// of the writer. Random images then go through both.
int Value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Lower-case letters start at 40, not directly after Z at 35. Any other character lands here
    // too: '#' gives -22, which Tek only adds to its sum.
    return c - 'a' + 40;
}

// A data record of type '6' with its length and checksum computed; the
// address is given as its text.
std::string Tek(const std::string& addr, const std::string& data, char type = '6') {
    // The address is preceded by its own digit count, so "1000" becomes "41000".
    std::string body = std::to_string(addr.size()) + addr + data;
    char len[3];
    // The length counts everything after the percent sign: two length digits, the type, two
    // checksum digits and the body. Address "1000" with data "0102" has a body of 9 characters, so
    // 14 or 0E. The body must stay within 250 characters to fit two digits.
    snprintf(len, sizeof len, "%02X", unsigned(5 + body.size()));
    // The sum leaves out the percent sign and the checksum itself. For the same record it is 0 +
    // 14 + 6 for the head and 8 for the body, 28 or 1C.
    int sum = Value(len[0]) + Value(len[1]) + Value(type);
    for (char c : body)
        sum += Value(c);
    char check[3];
    snprintf(check, sizeof check, "%02X", unsigned(sum & 0xFF));
    return std::string("%") + len + type + check + body;
}

TEST(TekRead, RecordsAndEdgeCases) {
    const std::string r = Tek("1000", "0102") + "\r\n";
    const SinkCalls one = {{0x1000, {1, 2}}};
    // Only a wrong checksum gives 0xC012; faults of form, including a character without a value,
    // give 0xC011. In "%066064" the length fits the line, but the body is the single digit 4, with
    // no room for the four address digits it announces. Reading goes on after a termination
    // record.
    const struct {
        const char* name;
        std::string text;
        uint32_t offset;
        int rc;
        SinkCalls calls;
    } cases[] = {
        {"address length 4", r, 0, 0, one},
        {"load offset", r, 0x20, 0, {{0x1020, {1, 2}}}},
        {"empty line between",
         r + "\n" + Tek("2000", "03") + "\n",
         0,
         0,
         {{0x1000, {1, 2}}, {0x2000, {3}}}},
        {"termination read untested",
         r + "%0781010\r\n" + r,
         0,
         0,
         {{0x1000, {1, 2}}, {0x1000, {1, 2}}}},
        {"other lines skipped", "; note\n" + r + "\x1A" + r, 0, 0, one},
        {"no data", Tek("0", "") + "\n", 0, 0, {}},
        {"eight address digits", Tek("FFFFFFFF", "AA") + "\n", 0, 0, {{0xFFFFFFFF, {0xAA}}}},
        {"symbol record", r + Tek("1000", "00", '3') + "\n", 0, 0xC011, one},
        {"bad checksum", "%0E61B410000001\n", 0, 0xC012, {}},
        {"3-byte record", "%07\n", 0, 0xC011, {}},
        {"length past the line", "%0F61A410000001\n", 0, 0xC011, {}},
        {"no room for the address", "%066064\n", 0, 0xC011, {}},
        {"odd data count", Tek("10", "123") + "\n", 0, 0xC011, {}},
        {"address beyond 32 bits", Tek("100000000", "") + "\n", 0, 0xC011, {}},
        {"character without a value", Tek("10", "1#") + "\n", 0, 0xC011, {}},
    };
    for (const auto& c : cases) {
        Capture cap;
        EXPECT_EQ(ReadText(fioReadTek, c.text, cap, c.offset), c.rc) << c.name;
        EXPECT_EQ(cap.calls, c.calls) << c.name;
    }
}

TEST(TekWrite, RecordLayoutAndEnd) {
    ImageSource src;
    src.fillCounting(0x2000);
    FILE* f = std::tmpfile();
    {
        FioTekWriter w(f, src);
        EXPECT_EQ(w.range(0x1000, 2), 0);
        EXPECT_EQ(w.range(0x5, 17), 0);
        EXPECT_EQ(w.finish(), 0);
    }
    std::string s = FileText(f);
    std::fclose(f);
    // The offsets follow from the record sizes with their line ends: 17 characters for two bytes
    // at 1000, 42 for sixteen at 5, and 13 for the byte left over at 0x5 + 16 = 0x15. The ranges
    // stay in call order, not sorted by address.
    EXPECT_EQ(s.substr(0, 17), "%0E61A410000001\r\n");
    // Sixteen bytes a record, the address without leading zeros.
    EXPECT_EQ(s.substr(17, 42), Tek("5", "05060708090A0B0C0D0E0F1011121314") + "\r\n");
    EXPECT_EQ(s.substr(59, 13), Tek("15", "15") + "\r\n");
    EXPECT_EQ(s.substr(s.size() - 11), "%0781010\r\n\x1A");
}

TEST(TekRoundTrip, RandomImagesWithGaps) {
    for (unsigned seed = 1; seed <= 3; ++seed)
        RoundTrip<FioTekWriter>(fioReadTek, 0x50000, seed);
}

} // namespace
