// Motorola S-record reader and writer.
#include <gtest/gtest.h>

#include "fio_text_util.h"

namespace {

// Checks fioReadSrec and FioSrecWriter. Records built with SRec, or written out by hand where they
// must be wrong, go through ReadText into a Capture that shows what was delivered and whether the
// end was reached. On the writing side an ImageSource supplies the bytes and the saved text is
// compared record by record. The last test sends random images through the writer and back through
// the reader.
TEST(SrecRead, RecordsOfEveryLengthAndEveryBadDigit) {
    // S2 and S3 records: the address digits are checked too.
    ExpectRecordsOfEveryLength(
        fioReadSrec, [](uint32_t a, const std::vector<uint8_t>& d) { return SRec('2', 6, a, d); },
        4, 251);
    // The count byte covers address, data and checksum, which limits the data: 255 - 3 - 1 = 251
    // bytes for S2 and 255 - 4 - 1 = 250 for S3. The 4 equals the characters before the address, S
    // with its type digit and two count digits.
    ExpectRecordsOfEveryLength(
        fioReadSrec, [](uint32_t a, const std::vector<uint8_t>& d) { return SRec('3', 8, a, d); },
        4, 250);
}

TEST(SrecRead, RecordKinds) {
    std::string s2 = SRec('2', 6, 0x012345, {1, 2, 3}) + "\n";
    const SinkCalls two = {{0x012345, {1, 2, 3}}};
    // S0 must have a correct checksum although it delivers nothing, while S5 is passed over
    // without even a test of its digits. S7 and S8 are accepted but do not stop the reading. S1,
    // S4, S6, S9 and a type that is no digit end it with 0xC011, and data delivered before them
    // stays. A line with a blank before the S is not taken as a record.
    const struct {
        const char* name;
        std::string text;
        uint32_t offset;
        int rc;
        SinkCalls calls;
    } cases[] = {
        {"S0 header", SRec('0', 4, 0, {'h', 'd', 'r'}) + "\r\n" + s2, 0, 0, two},
        {"S0 wrong checksum", "S00600006864721C\n" + s2, 0, 0xC012, {}},
        {"S1 refused", s2 + SRec('1', 4, 0x100, {1}) + "\n" + s2, 0, 0xC011, two},
        {"S2 data", s2, 0, 0, two},
        {"S2 offset", s2, 0x100, 0, {{0x012445, {1, 2, 3}}}},
        {"S3 data", SRec('3', 8, 0x12345678, {9, 8}) + "\n", 0, 0, {{0x12345678, {9, 8}}}},
        {"S4 refused", SRec('4', 6, 0, {}) + "\n", 0, 0xC011, {}},
        {"S5 skipped unchecked", "S503XXXXFF\n" + s2, 0, 0, two},
        {"S6 refused", SRec('6', 6, 0, {}) + "\n", 0, 0xC011, {}},
        {"S7 and S8 end, reading goes on",
         SRec('7', 8, 0x1000, {}) + "\n" + SRec('8', 6, 0x1000, {}) + "\n" + s2, 0, 0, two},
        {"S9 refused", s2 + SRec('9', 4, 0, {}) + "\n", 0, 0xC011, two},
        {"other type", "SX0300FC\n", 0, 0xC011, {}},
        {"empty and other lines", "\n; x\n S2\n" + s2, 0, 0, two},
        {"ctrl-z ends the file", s2 + "\x1A" + "S1", 0, 0, two},
        {"no line end at the end", s2 + SRec('8', 6, 0, {}), 0, 0, two},
        {"255 count",
         SRec('2', 6, 0, std::vector<uint8_t>(251, 7)) + "\n",
         0,
         0,
         {{0, std::vector<uint8_t>(251, 7)}}},
    };
    for (const auto& c : cases) {
        Capture cap;
        EXPECT_EQ(ReadText(fioReadSrec, c.text, cap, c.offset), c.rc) << c.name;
        EXPECT_EQ(cap.calls, c.calls) << c.name;
        // The sink's end follows only a complete read; a refused record leaves it out, even when
        // data was delivered before.
        EXPECT_EQ(cap.ends, c.rc == 0 ? 1 : 0) << c.name;
    }
}

// A damaged line is refused before any of its bytes is delivered.
TEST(SrecRead, MalformedLines) {
    std::string good = SRec('2', 6, 0x10, {1}) + "\n";
    // The checksum is the complement of the byte sum: 06 + 00 + 10 + 00 + 11 + 22 = 0x49, and 0xFF
    // - 0x49 = 0xB6.
    std::string d = SRec('2', 6, 0x1000, {0x11, 0x22}); // S2060010001122B6
    // An S2 count must be at least 4, for three address bytes and the checksum, so counts 0 and 3
    // are refused with 0xC011, the code for a line that is too short. An S8 record takes an
    // address and nothing more, so a data byte in it gives 0xC012 even though its checksum is
    // right.
    ExpectRefused(fioReadSrec, good,
                  {
                      {"bad checksum", "S2060010001122B7\n", 0xC012},
                      {"odd digit count, one more", d + "0\n", 0xC012},
                      {"odd digit count, one less", d.substr(0, d.size() - 1) + "\n", 0xC011},
                      {"count larger than the line", "S2070010001122B6\n", 0xC011},
                      {"count smaller than the line", "S2050010001122B6\n", 0xC012},
                      {"count 0", "S200FF\n", 0xC011},
                      {"count below the address", "S203001000EC\n", 0xC011},
                      {"non-hex digit", "S20600100011X2B6\n", 0xC012},
                      {"non-hex count", "S2G60010001122B6\n", 0xC012},
                      {"cr alone", d + "\r" + good, 0xC012},
                      {"too long", "S2FF" + std::string(3000, '0') + "\n", 0xC012},
                      {"end of file after S", "S", 0xC011, true},
                      {"end of file inside a record", d.substr(0, 9), 0xC011, true},
                      {"end record with data", SRec('8', 6, 0, {1}) + "\n", 0xC012},
                  });
}

TEST(SrecWrite, RecordLayoutFlatAndReadError) {
    ImageSource src;
    src.fillCounting(0x20000);
    FILE* f = std::tmpfile();
    {
        FioSrecWriter w(f, src);
        EXPECT_EQ(w.range(0x1000, 20), 0);
        // The flag is switched while the writer is in use, so the writer has to look at it during
        // each range call and not once at construction. Address 0x18000 then comes out as 00C000.
        src.flat = true;
        EXPECT_EQ(w.range(0x18000, 1), 0);
        src.flat = false;
        // A block that cannot be read ends the range with its error; the
        // records before it stay.
        src.failAddr = 0x1400;
        src.failErr = 0x1234;
        // The range covers two blocks, 0x1000 to 0x13FF and 0x1400 to 0x17FF. The last record kept
        // is therefore at 0x13F0. Unlike the hex writer, this one returns the source's error from
        // range, and finish still returns 0.
        EXPECT_EQ(w.range(0x1000, 0x800), 0x1234);
        EXPECT_EQ(w.finish(), 0);
    }
    std::string s = FileText(f);
    std::fclose(f);
    ASSERT_GT(s.size(), 60u);
    // Count 14 is 3 address bytes, 16 data bytes and the checksum; count 08 is the same with the 4
    // bytes left over. The two lines take 46 and 22 characters with their line ends, together 68.
    EXPECT_EQ(s.substr(0, 68), "S214001000000102030405060708090A0B0C0D0E0F63\r\n"
                               "S2080010101011121391\r\n");
    EXPECT_NE(s.find("\r\nS20500C000003A\r\n"), std::string::npos);
    EXPECT_NE(s.find("S2140013F0"), std::string::npos);
    EXPECT_EQ(s.find("S2140014"), std::string::npos);
    EXPECT_EQ(s.back(), '\x1A');
    EXPECT_EQ(s.find("S0"), std::string::npos);
}

TEST(SrecRoundTrip, RandomImagesWithGaps) {
    for (unsigned seed = 1; seed <= 3; ++seed)
        RoundTrip<FioSrecWriter>(fioReadSrec, 0x50000, seed);
}

} // namespace
