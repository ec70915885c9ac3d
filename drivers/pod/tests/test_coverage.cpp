// Coverage codes, the host copy and the cells that hwsim's CPU marks.
#include "pod_prog_util.h"

#include <podcov.h>

#include <vector>

namespace {

class PodCoverage : public PodProgram {
  protected:
    void SetUp() override {
        PodProgram::SetUp();
        cov_init();
    }
    // Codes of [F, L] one per address (mode 0 with MODE's flags).
    std::vector<uint8_t> codes(uint32_t f, uint32_t l, uint16_t mode = 0, ExCovRead* out = nullptr) {
        std::vector<uint8_t> packed((l - f + 2) / 2), r;
        ExCovRead rec{};
        rec.d32[0] = f;
        rec.d32[1] = l;
        rec.buf = packed.data();
        EXPECT_EQ(pod::ex_covread(0, mode, &rec), 0);
        for (uint32_t i = 0; i <= l - f; ++i)
            r.push_back(uint8_t(packed[i / 2] >> (4 * (i % 2)) & 0xF));
        if (out) *out = rec;
        return r;
    }
    int32_t write(uint32_t f, uint32_t l, std::vector<uint8_t> nibbles) {
        std::vector<uint8_t> packed((nibbles.size() + 1) / 2, 0);
        for (size_t i = 0; i < nibbles.size(); ++i)
            packed[i / 2] |= uint8_t(nibbles[i] << (4 * (i % 2)));
        ExCovWrite w{f, l, packed.data()};
        return pod::ex_covwrite(&w);
    }
    int32_t readRange(uint16_t type, uint16_t mode, uint32_t f, uint32_t l) {
        std::vector<uint8_t> buf(0x800);
        ExCovRead rec{};
        rec.d32[0] = f;
        rec.d32[1] = l;
        rec.buf = buf.data();
        return pod::ex_covread(type, mode, &rec);
    }
    void cell(uint32_t base, uint32_t c, uint32_t v) { word(base + 4 * c, v); }
};

TEST_F(PodCoverage, ReadRangesAndModes) {
    struct Case {
        const char* name;
        uint16_t type, mode;
        uint32_t f, l;
        int32_t rc;
    } cases[] = {
        {"2048 addresses", 0, 0, 0x1000, 0x17FF, 0},
        {"2049 addresses", 0, 0, 0x1000, 0x1800, 0x400},
        {"2049 addresses, statistics only", 2, 0, 0x1000, 0x1800, 0},
        {"blocks of 64 over 100", 0, 1, 0x1000, 0x1063, 0x400},
        {"blocks of 64", 0, 1, 0x1000, 0x13FF, 0},
        {"blocks of 1024 over 1536", 1, 2, 0x0000, 0x05FF, 0x400},
        {"blocks of 1024", 1, 2, 0x0000, 0x07FF, 0},
        {"two pages", 0, 0, 0xFFF0, 0x10010, 0x400},
        {"type 3", 3, 0, 0x1000, 0x1001, 0x400},
        {"mode 3", 0, 3, 0x1000, 0x1001, 0x400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readRange(c.type, c.mode, c.f, c.l), c.rc) << c.name;
    }
}

TEST_F(PodCoverage, WrittenCodesAndTheHostCopy) {
    ASSERT_EQ(write(0x1000, 0x1000, {7}), 0);
    EXPECT_EQ(codes(0x1000, 0x1000)[0], 7);
    // The execute cells do not hold 0xF800-0xFFFF; the host copy does.
    ASSERT_EQ(write(0xFC00, 0xFC00, {7}), 0);
    EXPECT_EQ(codes(0xFC00, 0xFC00)[0], 3);
    EXPECT_EQ(codes(0xFC00, 0xFC00, 0x2000)[0], 7);
    // The RAM-written mark of 0xFEE5 is never written.
    ASSERT_EQ(write(0xFEE5, 0xFEE5, {0}), 0);
    EXPECT_EQ(codes(0xFEE5, 0xFEE5)[0], 8);
    // Bank 2's window: coverage addresses 0x14000 and up.
    cell(0x200000, 0x14001, 1);
    const std::vector<uint8_t> b = codes(0x28000, 0x28003);
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 4, 0, 0}));
    // Read and clear, then a plain read sees only newer marks; with the
    // host copy the accumulated ones.
    cell(0x400000, 0x2000, 1);
    EXPECT_EQ(codes(0x2000, 0x2001, 0x1000)[0], 1);
    EXPECT_EQ(wordAt(0x400000 + 4 * 0x2000), 0u);
    cell(0x600000, 0x2001, 1);
    EXPECT_EQ(codes(0x2000, 0x2001), (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(codes(0x2000, 0x2001, 0x3000), (std::vector<uint8_t>{1, 2}));
    // Clearing a RAM range keeps the RAM-written bits unless asked.
    ASSERT_EQ(write(0xFB00, 0xFB01, {0xF, 0xF}), 0);
    uint32_t range[2] = {0xFB00, 0xFB01};
    ASSERT_EQ(pod::ex_covclear(1, range), 0);
    EXPECT_EQ(codes(0xFB00, 0xFB01), (std::vector<uint8_t>{8, 8}));
    ASSERT_EQ(pod::ex_covclear(0x101, range), 0);
    EXPECT_EQ(codes(0xFB00, 0xFB01, 0x2000), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(pod::ex_covwrite(nullptr), 0x400);
    EXPECT_EQ(write(0x1000, 0x1800, std::vector<uint8_t>(2049, 1)), 0x400);
    runningCache(true);
    EXPECT_EQ(write(0x1000, 0x1000, {1}), 0x300);
    EXPECT_EQ(pod::ex_covclear(0, nullptr), 0x300);
    runningCache(false);
    EXPECT_EQ(pod::ex_covrun(0), 0x301);
}

// The program at 0x300 runs to the event at 0x30C: its bytes are marked
// executed, 0xFE20 read and written.
TEST_F(PodCoverage, RunMarksWhatTheProgramDid) {
    ExEvnCond2 ev = execAt(0x30C);
    ASSERT_EQ(pod::ex_evncond2(0, 1, &ev), 0);
    uint16_t id = 1;
    ExIdList l{1, &id};
    ASSERT_EQ(pod::ex_hwbrkevent(0, &l), 0);
    ASSERT_EQ(pod::ex_run(3, 0x300, 0), 0);
    EXPECT_EQ(cov_running(), 0x40000u);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(cov_running(), 0u);
    ExCovRead rec{};
    const std::vector<uint8_t> x = codes(0x2FF, 0x30E, 0, &rec);
    for (uint32_t a = 0x300; a <= 0x30D; ++a)
        EXPECT_EQ(x[a - 0x2FF] & 4, 4) << std::hex << a;
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(x[0x30E - 0x2FF] & 4, 0);
    EXPECT_EQ(rec.d32[2], 16u);
    EXPECT_EQ(rec.d32[3], 14u); // executed
    EXPECT_EQ(codes(0xFE20, 0xFE20)[0], 0xB); // read, written, RAM written
}

} // namespace
