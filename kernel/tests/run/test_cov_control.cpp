// Coverage control against the fake emulator's coverage memory: reads by
// address and block, clears, the window and search calls, and the coverage
// file's save, load and verification.
#include "test_session_util.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads a little-endian word from the file text, highest byte first: 07 00 00 00 gives 7. The cast
// to uint8_t stops a char above 0x7F from being sign-extended. The caller must keep off + 3 inside
// the text.
uint32_t rd32(const std::string& s, size_t off) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(s[off + size_t(i)]);
    return v;
}

// Fixture that looks at coverage from both sides: the kernel calls on one, the fake's own memory
// on the other. All tests use the same file name, so each must save before it reads.
class CovControl : public SessionTest {
  protected:
    // One byte per address, indexed by the address itself: bit 0 is read, bit 1 write, bit 2
    // execute. The pointer comes from the loaded fake driver, so it is fetched after start.
    uint8_t* cov = nullptr;
    std::string path;
    void SetUp() override {
        start("poddrv.so");
        cov = fake->fn<fake_coverage_fn>("fake_coverage")();
        const char* tmp = getenv("TMPDIR");
        path = std::string(tmp ? tmp : "/tmp") + "/cov.bin";
    }
    std::string fileText() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next CovLoad opens it.
    void writeFile(const std::string& s) const { std::ofstream(path, std::ios::binary) << s; }
    // A recognisable flag pattern over [first, last].
    void fill(uint32_t first, uint32_t last) const {
        for (uint32_t a = first; a <= last; ++a)
            cov[a] = uint8_t((a * 7 + (a >> 8)) & 0x0F);
    }
};

TEST_F(CovControl, ReadByAddressAndBlock) {
    for (uint32_t a = 0x1000; a < 0x1040; ++a)
        cov[a] = 0x5;  // read and execute over the whole first block
    cov[0x1040] = 0x1; // one read in the second block
    uint8_t data[80];
    memset(data, 0xEE, sizeof data);
    // 0x1000 addresses in blocks of 64 make 64 units of one byte each. The 0xEE filling shows
    // where writing stops.
    ExCovReq r{0x1000, 0x1FFF, 0, 0, 0, 0, 0, data};
    ASSERT_EQ(CovRead(0, 1, &r), 0);
    EXPECT_EQ(data[0], 0x5);
    EXPECT_EQ(data[1], 0x0) << "a block flag needs every address";
    EXPECT_EQ(data[63], 0x0);
    EXPECT_EQ(data[64], 0xEE) << "64 units, no more";
    EXPECT_EQ(r.size, 0x1000u);
    EXPECT_EQ(r.exe_cnt, 64u);
    // Counts go by address even when flags go by block: 64 from the first block and 1 from the
    // second.
    EXPECT_EQ(r.read_cnt, 65u);
    EXPECT_EQ(r.used_cnt, 65u);
    // An odd count of units: the last one from the low nibble.
    cov[0x1002] = 0x9;
    memset(data, 0xEE, sizeof data);
    r = ExCovReq{0x1000, 0x1002, 0, 0, 0, 0, 0, data};
    ASSERT_EQ(CovRead(1, 0, &r), 0);
    EXPECT_EQ((std::vector<uint8_t>(data, data + 4)), (std::vector<uint8_t>{5, 5, 9, 0xEE}));
    // A part block is rounded up to whole blocks.
    r = ExCovReq{0x1000, 0x1001, 0, 0, 0, 0, 0, data};
    ASSERT_EQ(CovRead(0, 2, &r), 0);
    EXPECT_EQ(r.size, 1024u);
    // Counts only, over a whole bank, without a buffer.
    r = ExCovReq{0x10000, 0x1FFFF, 0, 0, 0, 0, 0, nullptr};
    // 0x6 is write and execute together, so this one address raises both counts.
    cov[0x1ABCD] = 0x6;
    ASSERT_EQ(CovRead(2, 0, &r), 0);
    EXPECT_EQ(r.size, 0x10000u);
    EXPECT_EQ(r.write_cnt, 1u);
    EXPECT_EQ(r.exe_cnt, 1u);
    const FakeCall last = fake->calls().back();
    EXPECT_STREQ(last.name, "ex_covread");
    EXPECT_EQ(last.args[1], 0x2000u) << "the mode goes out with bit 13";

    // At most 2048 units are accepted with a buffer: 0 to 2047 passes, 0 to 2048 does not. The
    // range up to 0xFFFFFFFF has a length that wraps to 0 in 32 bits and must still be refused.
    // The last case has just 32 units, so it gets past the kernel's checks and the driver refuses
    // it.
    struct Refusal {
        uint16_t kind, mode;
        uint32_t first, last;
        ErrCode want;
    } refusals[] = {
        {0, 1, 0, 2048 * 64, 0xE003}, // one unit too many
        {0, 0, 0, 2048 - 1, 0},
        {0, 0, 0, 2048, 0xE003},
        {1, 0, 0, 0xFFFFFFFF, 0xE003},
        {0, 0, 5, 4, 0xE002},
        {0, 3, 0, 1, 0xE000},
        {3, 0, 0, 1, 0xE000},
        {0, 0, 0xFFF0, 0x1000F, 0x0400}, // the driver's answer: two banks
    };
    // One byte for each of the 2048 units that the largest accepted request delivers.
    static uint8_t big[2048];
    for (size_t i = 0; i < std::size(refusals); ++i) {
        const Refusal& c = refusals[i];
        ExCovReq q{c.first, c.last, 0, 0, 0, 0, 0, big};
        EXPECT_EQ(CovRead(c.kind, c.mode, &q), c.want) << i;
    }
}

TEST_F(CovControl, ClearMapAndSearch) {
    fill(0x2000, 0x20FF);
    EXPECT_EQ(CovClear(1, 0x2010, 0x201F), 0);
    // The address just before the range keeps its pattern, here 9, so a clear that starts too
    // early would be seen.
    EXPECT_EQ(cov[0x200F], (0x200F * 7 + 0x20) & 0x0F);
    EXPECT_EQ(cov[0x2010] | cov[0x201F], 0);
    EXPECT_EQ(CovClear(1, 0x2011, 0x2010), 0xE002);
    cov[0x2030] = 0xF;
    EXPECT_EQ(CovClear(16, 0x2030, 0x2031), 0);
    const FakeCall ccm = fake->calls().back();
    EXPECT_STREQ(ccm.name, "ex_ccmclear");
    // Kind 16 goes to another driver call, which takes a length instead of a last address: 0x2030
    // to 0x2031 is 2.
    EXPECT_EQ(ccm.args[0], 1u);
    EXPECT_EQ(ccm.args[2], 2u);
    // Kind 0 clears everything whatever the range says, so 0x20FF is emptied too.
    EXPECT_EQ(CovClear(0, 0, 0), 0);
    EXPECT_EQ(cov[0x20FF], 0);
    EXPECT_EQ(CovClear(2, 0, 0), 0xE000);
    EXPECT_EQ(CovReset(), 0);
    EXPECT_EQ(CovInit(), 2) << "the emulator's coverage switch as the fake answers it";

    uint32_t a = 0xFFFFF, b = 0;
    EXPECT_EQ(CovMap(0, &a, &b), 0xE001);
    a = 0x1234567;
    EXPECT_EQ(CovMap(0, &a, &b), 0xE001);
    a = 0x234567;
    EXPECT_EQ(CovMap(0, &a, &b), 2);
    EXPECT_EQ(a, 0x234567u) << "the caller's address stays";
    EXPECT_EQ(CovMap(1, &a, &b), 2);
    EXPECT_EQ(CovMap(2, &a, &b), 0xE000);
    uint16_t items[64] = {};
    ExCovSearch s{{0, 0, 0}, 9, 0, items, 0};
    // The same request is refused with 0 and reaches the driver with 1, so the limit depends on
    // the first argument. 65 is one more than items can hold.
    EXPECT_EQ(CovSearch(0, &s), 0x0408);
    EXPECT_EQ(CovSearch(1, &s), 2);
    s.count = 65;
    EXPECT_EQ(CovSearch(1, &s), 0x0408);
}

TEST_F(CovControl, WholeSpaceSaveHasASegmentPerBank) {
    fill(0x0000, 0xFFFF);
    fill(0x18000, 0x1BFFF);
    ASSERT_EQ(CovSave(path.c_str(), 0, 0xFFFFFF), 0);
    const std::string f = fileText();
    // df0148: banks 0-5 in the window 0x8000-0xBFFF.
    std::vector<std::pair<uint32_t, uint32_t>> segs;
    size_t off = 0;
    // Walks the segments: a 32-byte header with start, end and size, then the flags, two addresses
    // to a byte. The size rounds up to even, so 7 addresses take 4 bytes. Ending exactly at the
    // file's size shows there is nothing left over.
    while (off + 32 <= f.size()) {
        const uint32_t s = rd32(f, off), e = rd32(f, off + 4), n = rd32(f, off + 8);
        EXPECT_EQ(n, e - s + 1);
        EXPECT_EQ(rd32(f, off + 28), 0u);
        segs.emplace_back(s, e);
        off += 32 + ((n + 1) & ~1u) / 2;
    }
    EXPECT_EQ(off, f.size());
    ASSERT_EQ(segs.size(), 6u);
    EXPECT_EQ(segs[0], (std::pair<uint32_t, uint32_t>{0, 0xFFFF}));
    EXPECT_EQ(segs[1], (std::pair<uint32_t, uint32_t>{0x18000, 0x1BFFF}));
    EXPECT_EQ(segs[5].first, 0x58000u);
    uint32_t exe = 0;
    for (uint32_t x = 0x18000; x <= 0x1BFFF; ++x)
        exe += cov[x] >> 2 & 1;
    // The first segment takes 32 + 0x8000 bytes, so this is offset 12 of the second header.
    EXPECT_EQ(rd32(f, 32 + 0x8000 + 12), exe) << "bank 1's execute count";
    // Flag byte 0x10 holds addresses 0x20 and 0x21, the lower one in the low nibble.
    EXPECT_EQ(uint8_t(f[32 + 0x10]), uint8_t(cov[0x20] | cov[0x21] << 4));

    // Copied before the clear, because cov points at the live memory. 0x60000 bytes cover banks 0
    // to 5.
    std::vector<uint8_t> want(cov, cov + 0x60000);
    ASSERT_EQ(CovClear(0, 0, 0), 0);
    ASSERT_EQ(CovLoad(path.c_str()), 0);
    EXPECT_EQ(std::vector<uint8_t>(cov, cov + 0x60000), want);
}

TEST_F(CovControl, SevenAddressesSaveFourBytesAndLoadEight) {
    // One address more than is saved, since the spare nibble of the last byte carries the flags of
    // 0x107 and the load writes them back.
    fill(0x100, 0x107);
    ASSERT_EQ(CovSave(path.c_str(), 0x100, 0x106), 0);
    std::string f = fileText();
    ASSERT_EQ(f.size(), 36u);
    EXPECT_EQ(rd32(f, 8), 7u);
    EXPECT_EQ(uint8_t(f[35]), uint8_t(cov[0x106] | cov[0x107] << 4));
    const std::vector<uint8_t> want(cov + 0x100, cov + 0x108);
    ASSERT_EQ(CovClear(0, 0, 0), 0);
    ASSERT_EQ(CovLoad(path.c_str()), 0);
    EXPECT_EQ(std::vector<uint8_t>(cov + 0x100, cov + 0x108), want);

    // Flags that no longer match the counts: written, then refused.
    f[32] = char(f[32] ^ 0x04);
    writeFile(f);
    ASSERT_EQ(CovClear(0, 0, 0), 0);
    EXPECT_EQ(CovLoad(path.c_str()), 0xE00A);
    EXPECT_EQ(cov[0x100], want[0] ^ 0x04);

    // Files that must not reach the emulator.
    struct Bad {
        const char* name;
        std::string bytes;
    };
    std::string wrongSize = fileText(), twoBanks = fileText();
    wrongSize[8] = 9;
    // Start 0xFFFC and end 0x10102 give a size of 0x107, which is filled in to match, so the size
    // comparison does not refuse this file.
    twoBanks[0] = char(0xFC); // 0xFFFC..
    twoBanks[1] = char(0xFF);
    twoBanks[4] = 0x02; // ..0x10102 with its size
    twoBanks[5] = 0x01;
    twoBanks[6] = 0x01;
    twoBanks[8] = 0x07;
    twoBanks[9] = 0x01;
    // The texts are taken here, before the loop overwrites the file they come from.
    const Bad bad[] = {{"truncated flags", fileText().substr(0, 35)},
                       {"truncated header", fileText().substr(0, 20)},
                       {"size not the range", wrongSize},
                       {"range over two banks", twoBanks}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        writeFile(b.bytes);
        ASSERT_EQ(CovClear(0, 0, 0), 0);
        // Placed after CovClear so that only the load's own calls are counted.
        fake->clear();
        EXPECT_EQ(CovLoad(path.c_str()), 0xE005);
        EXPECT_EQ(fake->newCount("ex_covwrite"), 0);
    }
    EXPECT_EQ(CovLoad("/nonexistent/cov.bin"), 0xE004);
    EXPECT_EQ(CovSave("/nonexistent/cov.bin", 0, 1), 0xE004);
    EXPECT_EQ(CovSave(path.c_str(), 2, 1), 0xE002);
}

TEST_F(CovControl, InterruptEndsTheLoad) {
    fill(0x0000, 0x2FFF);
    ASSERT_EQ(CovSave(path.c_str(), 0, 0x2FFF), 0);
    fake->clear();
    // Set before the load starts, yet one piece is still written: the interrupt is looked at after
    // a write, not before the first.
    CmnSetInterrupt();
    EXPECT_EQ(CovLoad(path.c_str()), 0xFFFF);
    // Without this the next load would end because of the interrupt, and the quit message would
    // not be tested.
    CmnResetInterrupt();
    EXPECT_EQ(fake->newCount("ex_covwrite"), 1) << "ends after the first piece";
    // A quit message ends it too, and is posted again.
    PostQuitMessage(3);
    EXPECT_EQ(CovLoad(path.c_str()), 0xFFFF);
    MSG m;
    // PM_REMOVE also takes the message out of the queue, so it cannot end a load in a later test.
    // wParam carries the exit code given to PostQuitMessage.
    ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, WPARAM(3));
}

// Uses SessionTest directly, because CovControl would start the emulator's driver. The empty list
// of names shows that each call is refused before it reaches the driver.
TEST_F(SessionTest, CoverageUnavailableAnswersE010) {
    start("fake_ocd.so");
    ExCovReq r{0, 0, 0, 0, 0, 0, 0, nullptr};
    uint32_t a = 0, b = 0;
    ExCovSearch s{};
    const ErrCode got[] = {CovRead(0, 0, &r), CovClear(0, 0, 0), CovSave("x", 0, 1), CovLoad("x"),
                           CovMap(1, &a, &b), CovSearch(0, &s),  CovInit(),          CovReset()};
    for (ErrCode rc : got)
        EXPECT_EQ(rc, 0xE010);
    EXPECT_EQ(fake->newNames(), std::vector<std::string>{});
}

} // namespace
