// Intel HEX reader and writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "fio_text_util.h"

namespace {

// Checks fioReadHex and FioHexWriter against hand-written records and against each other. The
// reading tests build a text, largely with HexRec, pass it through ReadText into a Capture, and
// compare the return code, the delivered data calls and the count of end calls. The writing tests
// fill an ImageSource, have address ranges saved from it and compare the resulting text or the
// code from finish. The round trips feed the writer's output back to the reader.
const std::string kEnd = ":00000001FF\r\n";

// The expected calls hold final addresses, with the segment or linear base and the load offset
// already added, so a row with offset 0x1000 and record address 0x30 expects 0x1030.
struct ReadCase {
    const char* name;
    std::string text;
    uint32_t offset;
    int rc;
    SinkCalls calls;
};

TEST(HexRead, RecordKindsAndAddresses) {
    std::string d3 = HexRec(0, 0x0030, {0x02, 0x33, 0x7A});
    std::vector<uint8_t> b16(16);
    for (int i = 0; i < 16; ++i)
        b16[i] = static_cast<uint8_t>(0xA0 + i);
    // A type 02 value counts in units of 16 bytes and a type 04 value in units of 64 KB: 1000 in
    // the one and 0001 in the other both give base 0x10000. The two bases replace each other and
    // do not add up, so linear 2 followed by segment 0x0010 gives 0x100, not 0x20100. A record
    // that runs past 0xFFFF is delivered as one call without wrapping, as with 16 bytes at 0xFFF8.
    const ReadCase cases[] = {
        {"data", ":0300300002337A1E\n", 0, 0, {{0x30, {0x02, 0x33, 0x7A}}}},
        {"crlf", d3 + "\r\n" + kEnd, 0, 0, {{0x30, {0x02, 0x33, 0x7A}}}},
        {"offset", d3 + "\n", 0x1000, 0, {{0x1030, {0x02, 0x33, 0x7A}}}},
        {"segment",
         ":020000021000EC\n" + HexRec(0, 0, {0xAA, 0xBB}) + "\n",
         0,
         0,
         {{0x10000, {0xAA, 0xBB}}}},
        // The upper linear address holds for every data record after it.
        {"linear",
         ":020000040001F9\n" + HexRec(0, 0x100, {1}) + "\n" + HexRec(0, 0x200, {2}) + "\n",
         0,
         0,
         {{0x10100, {1}}, {0x10200, {2}}}},
        {"segment clears linear",
         HexRec(4, 0, {0x00, 0x02}) + "\n" + HexRec(2, 0, {0x00, 0x10}) + "\n" + HexRec(0, 0, {7}) +
             "\n",
         0,
         0,
         {{0x100, {7}}}},
        {"linear clears segment",
         HexRec(2, 0, {0x10, 0x00}) + "\n" + HexRec(4, 0, {0x00, 0x02}) + "\n" + HexRec(0, 0, {7}) +
             "\n",
         0,
         0,
         {{0x20000, {7}}}},
        {"start addresses ignored",
         ":0400000300003800C1\n:04000005000000CD2A\n" + d3 + "\n",
         0,
         0,
         {{0x30, {0x02, 0x33, 0x7A}}}},
        {"records after the end record", kEnd + d3 + "\n", 0, 0, {{0x30, {0x02, 0x33, 0x7A}}}},
        {"type 06 skipped unchecked",
         ":0200000600FF00\n" + d3 + "\n",
         0,
         0,
         {{0x30, {0x02, 0x33, 0x7A}}}},
        {"comments and leading blanks",
         ";note\n\n " + d3 + "\n" + d3 + "\n",
         0,
         0,
         {{0x30, {0x02, 0x33, 0x7A}}}},
        {"ctrl-z ends the file", kEnd + "\x1A" + d3 + "\n", 0, 0, {}},
        {"ctrl-z in a skipped line", ";x\x1A" + d3 + "\n", 0, 0, {}},
        {"long lines skipped",
         std::string(5000, ';') + "\n:10000006" + std::string(3000, '0') + "\n" + d3 + "\n",
         0,
         0,
         {{0x30, {0x02, 0x33, 0x7A}}}},
        {"no end record", d3 + "\n", 0, 0, {{0x30, {0x02, 0x33, 0x7A}}}},
        {"last line without line end",
         d3 + "\n" + ":00000001FF",
         0,
         0,
         {{0x30, {0x02, 0x33, 0x7A}}}},
        {"crossing 64 KB", HexRec(0, 0xFFF8, b16) + "\n", 0, 0, {{0xFFF8, b16}}},
        {"crossing 64 KB by offset", HexRec(0, 0xFFF0, b16) + "\n", 0x10, 0, {{0x10000, b16}}},
        {"255 bytes",
         HexRec(0, 0x100, std::vector<uint8_t>(255, 0x5A)) + "\n",
         0,
         0,
         {{0x100, std::vector<uint8_t>(255, 0x5A)}}},
    };
    // Each row reads to its end without error, so the sink's end is expected exactly once, even
    // where ctrl-z stops the text before any data.
    for (const auto& c : cases) {
        Capture cap;
        EXPECT_EQ(ReadText(fioReadHex, c.text, cap, c.offset), c.rc) << c.name;
        EXPECT_EQ(cap.calls, c.calls) << c.name;
        EXPECT_EQ(cap.ends, 1) << c.name;
    }
}

// A damaged line is refused before any of its bytes is delivered; the lines
// before it stay delivered, the lines after it are not read.
TEST(HexRead, MalformedLines) {
    std::string good = HexRec(0, 0x10, {1, 2, 3}) + "\n";
    std::string d4 = HexRec(0, 0x40, {0x11, 0x22, 0x33, 0x44}); // :04004000112233444E
    // The code tells two kinds of damage apart. 0xC011 stands where the line has fewer digits than
    // its length field asks for, also when the file or a ctrl-z cuts it short; 0xC012 stands where
    // a character is not a hex digit, the checksum fails or something follows the record. A lone
    // CR is no line end, so that row is a single line with text after its checksum.
    ExpectRefused(fioReadHex, good,
                  {
                      {"bad checksum", ":04004000112233444F\n", 0xC012},
                      {"odd digit count, one more", d4 + "0\n", 0xC012},
                      {"odd digit count, one less", d4.substr(0, d4.size() - 1) + "\n", 0xC011},
                      {"length larger than the line", ":05004000112233444E\n", 0xC011},
                      {"length smaller than the line", ":03004000112233444E\n", 0xC012},
                      {"non-hex digit", ":04004000112G33444E\n", 0xC012},
                      {"non-hex in the header", ":0400X000112233444E\n", 0xC012},
                      {"short header", ":040040\n", 0xC011},
                      {"cr alone", d4 + "\r" + good, 0xC012},
                      {"trailing blank", d4 + " \n", 0xC012},
                      {"too long", ":10000000" + std::string(3000, '0') + "\n", 0xC012},
                      {"end of file inside a record", d4.substr(0, 12), 0xC011, true},
                      {"ctrl-z inside a record", d4.substr(0, 12) + "\x1A", 0xC011},
                      {"short segment record", ":0200000210\n", 0xC011},
                      {"bad segment checksum", ":020000021000ED\n", 0xC012},
                  });
}

TEST(HexRead, RecordsOfEveryLengthAndEveryBadDigit) {
    // The 9 equals the characters before the data: the colon, two length digits, four address
    // digits and two type digits. 255 is the largest length that two hex digits can hold.
    ExpectRecordsOfEveryLength(
        fioReadHex, [](uint32_t a, const std::vector<uint8_t>& d) { return HexRec(0, a, d); }, 9,
        255);
}

// The sink's error ends the reading at once.
TEST(HexRead, SinkErrorEndsTheRead) {
    // The call is recorded before the error is returned, so the one call counted below is the
    // failed one. The end count of 0 shows that a sink which failed is not told of a normal end.
    struct Failing : Capture {
        int data(uint32_t a, const uint8_t* b, uint32_t n) override {
            Capture::data(a, b, n);
            return -1;
        }
    } cap;
    std::string t = HexRec(0, 0, {1}) + "\n" + HexRec(0, 1, {2}) + "\n";
    EXPECT_EQ(ReadText(fioReadHex, t, cap), -1);
    EXPECT_EQ(cap.calls.size(), 1u);
    EXPECT_EQ(cap.ends, 0);
}

// Saves the ranges in the given order and returns the whole text, with the code of finish in rc.
// Each range call must return 0, even where a block cannot be read, because the hex writer keeps
// that error for finish.
std::string WriteRanges(ImageSource& src, const std::vector<std::pair<uint32_t, uint32_t>>& ranges,
                        int* rc) {
    FILE* f = std::tmpfile();
    {
        // The inner block ends the writer's life before the file is read back and closed, since
        // the writer works on the same FILE.
        FioHexWriter w(f, src);
        for (auto [a, n] : ranges)
            EXPECT_EQ(w.range(a, n), 0);
        *rc = w.finish();
    }
    std::string s = FileText(f);
    std::fclose(f);
    return s;
}

TEST(HexWrite, RecordLayout) {
    ImageSource src;
    src.fillCounting(0x30000);
    int rc;
    // 17 bytes: a record of 16, one of 1, no type 02 record.
    EXPECT_EQ(WriteRanges(src, {{0, 17}}, &rc),
              ":10000000000102030405060708090A0B0C0D0E0F78\r\n:0100100010DF\r\n" + kEnd + "\x1A");
    EXPECT_EQ(rc, 0);
    // Above 64 KB: a type 02 record first; records end at the 64 KB edge and
    // the next segment follows.
    std::string s = WriteRanges(src, {{0x18000, 1}, {0x1FFF8, 0x10}}, &rc);
    // The segment record is repeated for the second range although the segment is the same, so
    // each range above 64 KB starts with its own. The 16 bytes from 0x1FFF8 split into 8 at FFF8
    // under segment 1000 and 8 at 0000 under segment 2000.
    EXPECT_EQ(s, ":020000021000EC\r\n:01800000007F\r\n:020000021000EC\r\n"
                 ":08FFF800F8F9FAFBFCFDFEFF25\r\n:020000022000DC\r\n"
                 ":080000000001020304050607DC\r\n" +
                     kEnd + "\x1A");
    // A range at 0 after one above 64 KB sets the segment back.
    s = WriteRanges(src, {{0x10000, 1}, {0, 1}}, &rc);
    // The record with segment 0000 is needed because the reader keeps the last base: without it
    // the byte for address 0 would load at 0x10000. A first range at 0 needs none, as the 17-byte
    // case shows.
    EXPECT_EQ(s, ":020000021000EC\r\n:0100000000FF\r\n:020000020000FC\r\n:0100000000FF\r\n" + kEnd +
                     "\x1A");
}

TEST(HexWrite, FlatAddressesAndUnreadableBlocks) {
    ImageSource src;
    src.mem.resize(0x30000, 0x55);
    src.flat = true;
    int rc;
    // Bank 1's window at flat 0xC000, bank 2's at flat 0x10000.
    std::string s = WriteRanges(src, {{0x18000, 2}, {0x28000, 1}}, &rc);
    // The first range comes out at 0xC000, which fits in 16 bits and needs no segment record. The
    // second comes out at 0x10000 and so gets segment 1000 with record address 0000.
    EXPECT_EQ(s, ":02C00000555594\r\n:020000021000EC\r\n:0100000055AA\r\n" + kEnd + "\x1A");
    src.flat = false;
    // The second block of 1024 bytes cannot be read: its records are left out
    // and the save is marked.
    src.failAddr = 0x500;
    src.failErr = 0x1234;
    // Blocks are counted from the start of the range, not from multiples of 1024: 0x100 to 0x4FF,
    // 0x500 to 0x8FF and 0x900 to 0x9FF. The records at 0x4F0 and 0x900 therefore border the gap
    // and must be there, while those at 0x500 and 0x8F0 must not. The result is 0x3000, not the
    // source's own 0x1234.
    s = WriteRanges(src, {{0x100, 0x900}}, &rc);
    EXPECT_EQ(rc, 0x3000);
    EXPECT_EQ(s.find(":10050000"), std::string::npos);
    EXPECT_EQ(s.find(":1008F000"), std::string::npos);
    EXPECT_NE(s.find(":1004F000"), std::string::npos);
    EXPECT_NE(s.find(":10090000"), std::string::npos);
}

TEST(HexWrite, FailedWriteIsReported) {
    // This must be a writable array because mkstemp replaces the X characters in place.
    char name[] = "/tmp/hexwXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // Opening the existing file for reading only makes the writes to it fail. The range call still
    // returns 0, so a caller learns of the failure from finish and must check its result.
    FILE* f = std::fopen(name, "rb");
    ImageSource src;
    src.mem.resize(64);
    {
        FioHexWriter w(f, src);
        EXPECT_EQ(w.range(0, 64), 0);
        EXPECT_EQ(w.finish(), 0xC014);
    }
    std::fclose(f);
    std::remove(name);
}

TEST(HexRoundTrip, RandomImagesWithGaps) {
    for (unsigned seed = 1; seed <= 3; ++seed)
        RoundTrip<FioHexWriter>(fioReadHex, 0x50000, seed);
}

// Across 1 MB the writer changes from type 02 to type 04 records, which the
// reader keeps for the records after them.
TEST(HexRoundTrip, AcrossOneMegabyte) {
    ImageSource src;
    // The size is exactly the end of the saved range, 0xFFFF0 + 0x40 = 0x100030.
    src.mem.resize(0x100030);
    // Multiplying by the odd number 7 gives 256 different values in a row, so within the 64 bytes
    // saved here a shifted byte cannot match by chance.
    for (size_t i = 0; i < src.mem.size(); ++i)
        src.mem[i] = static_cast<uint8_t>(i * 7);
    int rc;
    std::string s = WriteRanges(src, {{0xFFFF0, 0x40}}, &rc);
    // Segment F000 is base 0xF0000, which with record address FFF0 gives 0xFFFF0. Address 0x100000
    // would need segment 0x10000, which does not fit in 16 bits, so the writer moves to a type 04
    // record with value 0010.
    EXPECT_NE(s.find(":02000002F0000C\r\n"), std::string::npos);
    EXPECT_NE(s.find(":020000040010EA\r\n"), std::string::npos);
    Capture cap;
    ASSERT_EQ(ReadText(fioReadHex, s, cap), 0);
    ASSERT_EQ(cap.bytes.size(), 0x40u);
    for (auto [a, b] : cap.bytes)
        EXPECT_EQ(b, src.mem[a]) << std::hex << a;
    EXPECT_EQ(cap.bytes.begin()->first, 0xFFFF0u);
}

} // namespace
