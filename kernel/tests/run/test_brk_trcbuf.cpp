// Trace memory against the fake emulator: frames read with their types and
// sizes, the driver's refusals, and positioning on a frame through seeks,
// also across pages of the driver's window and back after a failed seek.
#include <exdrv.h>

#include <cstring>

#include "faketrc.h"
#include "test_brk_util.h"

namespace {

class TraceMemory : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
    void load(uint32_t first, uint32_t frames, uint32_t window) const {
        fake->fn<fake_set_trace_fn>("fake_set_trace")(first, frames, window);
    }
    // The window's first and last frame, as the driver reports them.
    std::pair<uint32_t, uint32_t> window() const {
        uint32_t first = 0, last = 0;
        ExTrcSeek s{1, 0, 1, 0};
        EXPECT_EQ(BrkTrcSeek(&s, &first), 0);
        s.origin = 2;
        EXPECT_EQ(BrkTrcSeek(&s, &last), 0);
        return {first, last};
    }
};

TEST_F(TraceMemory, ReadDeliversFramesAndMovesThePosition) {
    load(100, 30, 0);
    uint8_t buf[16 * 64] = {};
    ExTrcReq r{1, 0, 16, 0, 0, buf};
    uint32_t pos = 118;
    ASSERT_EQ(BrkTrcRead(&r, &pos), 0);
    EXPECT_EQ(r.frames, 12u) << "up to the last frame";
    EXPECT_EQ(r.bytes, 4u * (64 + 24 + 12));
    EXPECT_EQ(pos, 130u);
    // Frames one after another, each starting with its type.
    uint32_t at = 0, type = 0, number = 0;
    for (uint32_t n = 118; n < 130; ++n) {
        memcpy(&type, buf + at, 4);
        memcpy(&number, buf + at + 4, 4);
        EXPECT_EQ(type, n % 3 + 1) << n;
        EXPECT_EQ(number, n);
        at += type == 1 ? 64 : type == 2 ? 24 : 12;
    }
    r = ExTrcReq{258, 1, 3, 0, 0, buf};
    pos = 101;
    ASSERT_EQ(BrkTrcRead(&r, &pos), 0);
    EXPECT_EQ(r.frames, 2u) << "backward to the first frame";

    struct Case {
        const char* what;
        ExTrcReq req;
        ErrCode want;
    } refused[] = {
        {"mode 5", {5, 0, 1, 0, 0, buf}, 0x0400},
        {"direct 2", {1, 2, 1, 0, 0, buf}, 0x0400},
        {"no frames wanted", {1, 0, 0, 0, 0, buf}, 0x0400},
    };
    for (Case& c : refused)
        EXPECT_EQ(BrkTrcRead(&c.req, &pos), c.want) << c.what;
    ExTrcSeek badOrigin{1, 7, 1, 0};
    EXPECT_EQ(BrkTrcSeek(&badOrigin, &pos), 0x0400);
    ASSERT_EQ(ExcTrc(0), 0);
    EXPECT_EQ(BrkTrcRead(&r, &pos), 0x0302) << "while tracing";
    ASSERT_EQ(ExcTrc(1), 0);
    load(0, 0, 0);
    EXPECT_EQ(BrkTrcRead(&r, &pos), 0x0303) << "no trace data";
    ExTrcSeek s{1, 0, 1, 0};
    EXPECT_EQ(BrkTrcSeek(&s, &pos), 0x0303);
}

TEST_F(TraceMemory, PointSetLandsOnTheFrame) {
    // 1000 frames, a window of 100 over the newest (900-999).
    load(0, 1000, 100);
    uint32_t wanted = 950;
    fake->clear();
    ASSERT_EQ(BrkTrcPointSet(950, &wanted), 0);
    EXPECT_EQ(fake->newCount("ex_trcseek"), 0) << "already there";
    struct Case {
        uint32_t from, to;
    } cases[] = {{950, 960}, {950, 905}, {950, 123}, {123, 990}, {990, 0}, {0, 999}};
    for (const Case& c : cases) {
        wanted = c.to;
        ASSERT_EQ(BrkTrcPointSet(c.from, &wanted), 0) << c.from << "->" << c.to;
        EXPECT_EQ(wanted, c.to);
        const auto [first, last] = window();
        EXPECT_LE(first, c.to);
        EXPECT_GE(last, c.to);
    }
}

TEST_F(TraceMemory, PointSetReturnsAfterAFailedSeek) {
    load(0, 1000, 100);
    // The third seek (the first page) fails: back to 950 in the newest window.
    uint32_t wanted = 123;
    fake->fn<fake_set_answer_from_fn>("fake_set_answer_from")("ex_trcseek", 0x0400, 3, 1);
    fake->clear();
    EXPECT_EQ(BrkTrcPointSet(950, &wanted), 0x0400);
    EXPECT_GT(fake->newCount("ex_trcseek"), 3) << "the way back";
    EXPECT_EQ(wanted, 123u);
    EXPECT_EQ(window(), (std::pair<uint32_t, uint32_t>{900, 999}));

    // Failing after paging: the window pages back to the saved frame.
    wanted = 123;
    fake->fn<fake_set_answer_from_fn>("fake_set_answer_from")("ex_trcseek", 0x0303, 8, 1);
    EXPECT_EQ(BrkTrcPointSet(950, &wanted), 0x0303);
    EXPECT_EQ(window(), (std::pair<uint32_t, uint32_t>{900, 999}));

    // The first probe failing answers at once; a frame beyond the memory
    // ends at its edge with the driver's refusal.
    fake->answer("ex_trcseek", 0x0302, 1);
    fake->clear();
    EXPECT_EQ(BrkTrcPointSet(950, &wanted), 0x0302);
    EXPECT_EQ(fake->newCount("ex_trcseek"), 1);
    wanted = 5000;
    EXPECT_EQ(BrkTrcPointSet(950, &wanted), 0x0400);
    EXPECT_EQ(window(), (std::pair<uint32_t, uint32_t>{900, 999}));

    // A driver whose pages do not move the window: not traced, no endless
    // paging, and the way back is tried once.
    fake->fn<fake_set_answer_from_fn>("fake_set_answer_from")("ex_trcseek", 0, 3, -1);
    wanted = 123;
    EXPECT_EQ(BrkTrcPointSet(950, &wanted), 0x0303);
    fake->answer("ex_trcseek", 0, 0);
    EXPECT_EQ(window(), (std::pair<uint32_t, uint32_t>{900, 999}));
}

TEST_F(TraceMemory, ClearEmptiesTheMemoryExceptWhileTracing) {
    load(1, 10, 0);
    ASSERT_EQ(ExcTrc(0), 0);
    EXPECT_EQ(BrkTrcClear(), 0x0302);
    ASSERT_EQ(ExcTrc(1), 0);
    uint32_t pos = 0;
    ExTrcSeek s{1, 0, 1, 0};
    EXPECT_EQ(BrkTrcSeek(&s, &pos), 0) << "the refused clear kept the frames";
    EXPECT_EQ(BrkTrcClear(), 0);
    EXPECT_EQ(BrkTrcSeek(&s, &pos), 0x0303);
}

TEST_F(TraceMemory, DriversThatHaveNoTraceAnswerTwo) {
    uint8_t buf[64] = {};
    uint32_t pos = 0, rate = 0;
    ExTrcReq r{1, 0, 1, 0, 0, buf};
    ExTrcSeek s{1, 0, 1, 0};
    ExTrcSearch search{};
    EXPECT_EQ(BrkExtRead(0), 2);
    EXPECT_EQ(BrkTrcRate(0, &rate), 2);
    for (const char* lib : {"fake_ocd.so", "fake_ocdr.so"}) {
        SCOPED_TRACE(lib);
        start(lib);
        EXPECT_EQ(BrkTrcRead(&r, &pos), 2);
        EXPECT_EQ(BrkTrcSeek(&s, &pos), 2);
        EXPECT_EQ(BrkTrcSearch(0, &search), 2);
        EXPECT_EQ(BrkTrcClear(), 2);
        EXPECT_EQ(BrkExtRead(0), 2);
        EXPECT_EQ(BrkTrcRate(0, &rate), 2);
    }
}

} // namespace
