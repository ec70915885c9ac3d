// Load-module layouts: kind detection, both byte orders of the COFF
// records, the record stream's lengths, and the generator's modules.
#include "lmf_format.h"
#include "lmfgen.h"
#include "kernel_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the load-module layouts on byte arrays in memory, without the cache or the file reader.
// Build turns a text description into a COFF module or a record stream, and the tests take the
// result apart again with lmfGet, lmfRecordLength and LmfCursor. Other tests use bytes written by
// hand, so that the generator and the readers cannot agree on a shared mistake. Damaged or cut
// input is expected to give an explicit refusal: kind none, length 0 or a cleared ok flag.
std::vector<uint8_t> Build(const std::string& text, bool stream) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(LmfGenBuild(text, stream, &out, &error)) << error;
    return out;
}

// With its underscore long_variable_name does not fit the 8-byte name field, so it forces a string
// table entry that the COFF header test looks up.
const char* kSmall = R"(
chip 3100
section .text 0x1000 code
  bytes 01 02 03 04
file a.c
var long_variable_name int 0xF000
func f int 0x1000 4 base=3 close=5
  line 4 0x1000
end
)";

TEST(LmfFormat, KindDetection) {
    // order is 1 when the magic has its low byte first, 2 when the high byte comes first, and 0
    // for anything that is not COFF.
    struct Case {
        std::vector<uint8_t> bytes;
        int kind;
        int order;
    } cases[] = {
        {{0x48, 0x11, 0, 0}, LMF_KIND_COFF, 1},
        {{0x11, 0x48, 0, 0}, LMF_KIND_COFF, 2},
        {{'M', 1, 2, 3, 'O', 0}, LMF_KIND_STREAM, 0},
        {{'M', 1, 2, 3, 'J', 0}, LMF_KIND_STREAM, 0},
        {{'M', 1, 2, 3, '?', 0}, LMF_KIND_STREAM, 0},
        {{'M', 1, 2, 3, 'X', 0}, LMF_KIND_NONE, 0},
        {{0xA5, 1, 2, 3, 4, 5, 6, 'J'}, LMF_KIND_STREAM, 0},
        {{0xA5, 1, 2, 3, 4, 5, 6, 'M'}, LMF_KIND_NONE, 0},
        {{0xA5, 1, 2, 3, 'O'}, LMF_KIND_NONE, 0}, // too short for offset 7
        {{'M', 1, 2, 3}, LMF_KIND_NONE, 0},
        {{0x48}, LMF_KIND_NONE, 0},
        {{}, LMF_KIND_NONE, 0},
        {{0x7F, 'E', 'L', 'F'}, LMF_KIND_NONE, 0},
    };
    // Both functions get the same bytes and must agree. For the empty case data() may be null, so
    // the size has to be looked at before any byte.
    for (auto& c : cases) {
        EXPECT_EQ(lmfDetectKind(c.bytes.data(), c.bytes.size()), c.kind);
        EXPECT_EQ(lmfCoffOrder(c.bytes.data(), c.bytes.size()), c.order);
    }
}

TEST(LmfFormat, ChipKinds) {
    // Both ends of the accepted ranges 3100 to 3149, 3300 to 3499 and 3600 to 3999. The last value
    // has the top bit set, which must not count: 3100 | 0x8000 is still 3100.
    for (uint16_t k : {3100, 3149, 3300, 3499, 3600, 3999, 3100 | 0x8000})
        EXPECT_TRUE(lmfChipKindValid(k)) << k;
    // The nearest numbers outside those ranges, and 0.
    for (uint16_t k : {0, 3099, 3150, 3299, 3500, 3599, 4000})
        EXPECT_FALSE(lmfChipKindValid(k)) << k;
}

TEST(LmfFormat, RecordsInBothByteOrders) {
    LmfSymEntry e{};
    // Fills all 8 bytes of the name, leaving no room for a closing NUL.
    memcpy(e.name, "abcdefgh", 8);
    e.value = 0x11223344;
    // -1 is ff ff in either order, so this field shows the sign and the type field next to it
    // shows the order.
    e.section = -1;
    e.type = 0x0204;
    e.sclass = 2;
    e.auxCount = 1;
    e.derived = 0x0001;
    uint8_t le[20], be[20];
    lmfPut(le, false, e);
    lmfPut(be, true, e);
    // The layout is name 8, value 4, section 2, type 2, class 1, auxiliary count 1 and derived 2,
    // which makes 20 bytes. Type 0x0204 becomes 04 02 here and 02 04 in the other order.
    EXPECT_EQ(0, memcmp(le, "abcdefgh\x44\x33\x22\x11\xff\xff\x04\x02\x02\x01\x01\x00", 20));
    EXPECT_EQ(0, memcmp(be, "abcdefgh\x11\x22\x33\x44\xff\xff\x02\x04\x02\x01\x00\x01", 20));
    LmfSymEntry back{};
    lmfGet(be, true, &back);
    EXPECT_EQ(0, memcmp(&back, &e, sizeof e));

    LmfInfoRec info{};
    info.naming = 1;
    info.startup = 0x0102;
    info.ccOption = 0x4020;
    info.capValue = 7;
    info.rlcValue = 0xA0B0C0D0;
    // The last field checked, at 44, takes four bytes and so ends exactly at 48.
    uint8_t b[48];
    lmfPut(b, false, info);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(lmfGet16(b + 20, false), 0x0102);
    EXPECT_EQ(lmfGet16(b + 40, false), 0x4020);
    EXPECT_EQ(lmfGet16(b + 42, false), 7);
    EXPECT_EQ(lmfGet32(b + 44, false), 0xA0B0C0D0u);
}

TEST(LmfFormat, GeneratedCoffHeaderInBothOrders) {
    for (bool big : {false, true}) {
        std::string text = std::string(big ? "order big\n" : "") + kSmall;
        auto m = Build(text, false);
        ASSERT_GE(m.size(), 40u);
        EXPECT_EQ(lmfCoffOrder(m.data(), m.size()), big ? 2 : 1);
        LmfFileHeader h;
        lmfGet(m.data(), big, &h);
        EXPECT_EQ(h.magic, LMF_MAGIC);
        EXPECT_EQ(h.sectionCount, 1);
        EXPECT_EQ(h.optSize, 20);
        EXPECT_EQ(h.flags, LMF_F_EXEC);
        // The ull suffix makes the sum 64 bits wide, so a huge symbol count cannot wrap round and
        // pass.
        ASSERT_LE(h.symOffset + 20ull * h.symCount, m.size());
        LmfOptHeader o;
        lmfGet(m.data() + 20, big, &o);
        EXPECT_EQ(o.chipKind, 3100);
        EXPECT_EQ(o.version, 0x0100);
        LmfSectHeader s;
        // 40 is the 20-byte file header plus the optSize of 20 checked above.
        lmfGet(m.data() + 40, big, &s);
        EXPECT_EQ(std::string(s.name, 5), ".text");
        EXPECT_EQ(s.addr, 0x1000u);
        EXPECT_EQ(s.size, 4u);
        EXPECT_EQ(s.flags & LMF_S_KINDMASK, LMF_S_CODE);
        ASSERT_LE(s.rawOffset + 4ull, m.size());
        EXPECT_EQ(0, memcmp(m.data() + s.rawOffset, "\x01\x02\x03\x04", 4));
        // The long name lies in the string table, found through bytes 4-7.
        bool found = false;
        // The string table follows the last 20-byte symbol entry directly, and name offsets count
        // from its start.
        uint32_t strOff = h.symOffset + 20 * h.symCount;
        for (uint32_t i = 0; i < h.symCount; ++i) {
            LmfSymEntry e;
            lmfGet(m.data() + h.symOffset + 20 * i, big, &e);
            // The order does not matter for a comparison with zero, so false serves both modules;
            // the offset read below does need the right order.
            if (lmfGet32(reinterpret_cast<uint8_t*>(e.name), false) != 0) {
                // Together with the loop's own step this passes over the auxiliary entries, whose
                // bytes could otherwise look like a long name.
                i += e.auxCount;
                continue;
            }
            uint32_t off = lmfGet32(reinterpret_cast<uint8_t*>(e.name) + 4, big);
            found |= std::string(reinterpret_cast<const char*>(m.data() + strOff + off)) ==
                     "_long_variable_name";
            i += e.auxCount;
        }
        EXPECT_TRUE(found);
    }
}

TEST(LmfFormat, StreamNumbersAreMostSignificantFirst) {
    auto m = Build(kSmall, true);
    EXPECT_EQ(lmfDetectKind(m.data(), m.size()), LMF_KIND_STREAM);
    // The function's section record: 'Q', a byte, the base 0x00001000.
    const uint8_t q[] = {'Q', 0, 0x00, 0x00, 0x10, 0x00};
    EXPECT_NE(std::search(m.begin(), m.end(), q, q + sizeof q), m.end());
    // Six bytes are just enough for one u16 and one u32, so the u8 after them is the first read
    // past the end.
    LmfCursor c(reinterpret_cast<const uint8_t*>("\x01\x02\x03\x04\x05\x06"), 6);
    EXPECT_EQ(c.u16(), 0x0102);
    EXPECT_EQ(c.u32(), 0x03040506u);
    EXPECT_TRUE(c.ok);
    // A read past the end gives 0, which is also a valid value; only ok tells the two apart.
    EXPECT_EQ(c.u8(), 0);
    EXPECT_FALSE(c.ok);
}

// Walks a stream by record lengths; the number of records, or -1.
int Walk(const std::vector<uint8_t>& m) {
    size_t pos = 0;
    int n = 0;
    while (pos < m.size()) {
        size_t len = lmfRecordLength(m.data() + pos, m.size() - pos);
        // Length 0 means an unknown or cut record. Going on with it would loop for ever at the
        // same place.
        if (len == 0) return -1;
        ++n;
        // The end record must also be the last thing in the stream; bytes after it give -1.
        if (m[pos] == LMF_R_EOF) return pos + len == m.size() ? n : -1;
        pos += len;
    }
    // The bytes ran out without an end record.
    return -1;
}

TEST(LmfFormat, StreamRecordLengthsAndTruncation) {
    std::string text = ReadFileText(MVX_PROGRAM_SRC_AT("/demo0103.txt"));
    // A missing file reads as empty text, so this separates it from a fault of the generator.
    ASSERT_FALSE(text.empty());
    auto m = Build(text, true);
    ASSERT_GT(Walk(m), 10);
    // Every record cut short anywhere is refused, never read past the cut.
    size_t pos = 0;
    while (pos < m.size()) {
        size_t len = lmfRecordLength(m.data() + pos, m.size() - pos);
        ASSERT_GT(len, 0u);
        // Tries all shorter lengths, including 0: a record of 6 bytes is offered with 0 to 5 of
        // them.
        for (size_t cut = 0; cut < len; ++cut) {
            // The part is copied to a vector of its own, so the bytes after the cut are not there
            // to be read by mistake.
            std::vector<uint8_t> part(m.begin() + long(pos), m.begin() + long(pos + cut));
            EXPECT_EQ(lmfRecordLength(part.data(), part.size()), 0u) << pos << "+" << cut;
        }
        pos += len;
    }
    const uint8_t bad[] = {'K', 0};
    // Refused for its tag, although bytes are present.
    EXPECT_FALSE(lmfTagValid('K'));
    EXPECT_EQ(lmfRecordLength(bad, sizeof bad), 0u);
}

TEST(LmfFormat, GeneratorRefusesBadDescriptions) {
    std::vector<uint8_t> out;
    std::string error;
    // An unknown word, an unknown type, bytes before any section, a block without its endblock, a
    // struct without its tag name and a chip that is no number.
    for (const char* text :
         {"bogus 1\n", "file a.c\nvar x nosuch 0\n", "bytes 00\n",
          "file a.c\nfunc f int 0 4\nblock 0 2\nend\n", "file a.c\nvar s struct 0\n", "chip x\n"}) {
        EXPECT_FALSE(LmfGenBuild(text, false, &out, &error)) << text;
        // The message must say where the fault is, not only that there is one.
        EXPECT_NE(error.find("line"), std::string::npos);
    }
}

} // namespace
