// Trace memory read through the driver: small trace images written into
// hwsim's ORBPOD trace memory, decoded, read, sought, counted and searched.
#include "pod_test_util.h"
#include "pod_trace_util.h"

#include <podbrk.h>
#include <podtrc.h>

#include <exdrv.h>

#include <cstring>
#include <vector>

namespace {

// One frame as it lies in trace memory, cut down to the three words that the decoder tests need.
// The top two bits of w0 tell the frame kinds apart: 00 for the fetch frames built here, 10 for a
// snapshot, 11 for a status frame.
struct TraceImage {
    uint32_t w0, w1, w2;
};
// Opcode or plain fetch of CODE at ADDR (bank in bits 16-18).
TraceImage fetchOf(uint32_t addr, uint8_t code, bool op = true) {
    // Code byte in bits 0-7, address in 8-23, bank in 24-26, the opcode mark in bit 27, and bit 28
    // set on all fetches. An opcode 0xE0 at 0x300 gives 0x180300E0; with OP false bit 27 stays
    // clear and the frame is a plain fetch.
    return {code | (addr & 0xFFFF) << 8 | ((addr >> 16) & 7) << 24 | uint32_t(op) << 27 | 1u << 28,
            0, 0};
}
// Adds a data read to a copy of F, packed like the fetch but in w1, with bit 27 marking the read.
// Reading 7 from 0xFEE5 gives w1 = 0x08FEE507.
TraceImage withRead(TraceImage f, uint32_t addr, uint8_t v) {
    f.w1 = v | (addr & 0xFFFF) << 8 | ((addr >> 16) & 7) << 24 | 1u << 27;
    return f;
}
// MARKER goes into the low bits of w0 and CAUSE fills w1. The decoder turns them into the record's
// cause word: marker 0 with cause bits 24 and 21 reads back as 0x201, marker 1 with no cause as
// 0x80000.
TraceImage statusOf(uint32_t marker, uint32_t cause) {
    return {0xC0000000u | marker, cause, 0};
}
TraceImage snapOf() {
    return {0x80000000u, 0, 0};
}

// Each test writes frames with image(), then the write count and status with counts(), and then
// goes through the exports. The count has to match the image, since the driver takes the newest
// frame from it. read() leaves its request in req, which records() needs to know how much of buf
// was filled.
class PodTraceRead : public PodSim {
  protected:
    void SetUp() override {
        PodSim::SetUp();
        openSession();
        pod_env_reset();
        trc_init();
    }
    // Changes the trace size through the environment export and checks that the driver took it
    // over, because wrapped frame numbers are worked out modulo this size.
    void traceSize(uint32_t n) {
        ExEnv e{};
        e.trcmem_size = n;
        e.flsafe_sw = 1;
        ASSERT_EQ(pod::ex_setenv(0, &e), 0);
        ASSERT_EQ(pod_env_trace_size(), n);
    }
    // FRAMES from slot 0, write count N (default all), status S.
    void image(const std::vector<TraceImage>& frames, uint32_t first = 0) {
        // A slot takes 32 bytes, of which 12 are written here. Slot 0 lies at 0x800000 * 32 =
        // 0x10000000 and slot 8191 at 0x1003FFE0.
        for (size_t i = 0; i < frames.size(); ++i) {
            const uint32_t w[3] = {frames[i].w0, frames[i].w1, frames[i].w2};
            pod_write_block((uint32_t(first + i) + 0x800000u) * 32u, 12, w);
        }
    }
    void counts(uint32_t n, uint32_t status = 0) {
        pod_write_word(0x8020010, n); // the write count follows the position
        pod_write_word(0x8020014, 0);
        pod_write_word(0x802001C, status);
    }
    int32_t read(uint16_t mode, uint16_t dir, uint32_t n, uint32_t* cursor) {
        // A record takes 64 bytes. The buffer is cleared first, so nothing from an earlier read
        // can pass for a new record.
        buf.assign(size_t(n) * 64, 0);
        req = ExTrcReq{mode, dir, n, 0, 0, buf.data()};
        return pod::ex_trcread(uintptr_t(&req), uintptr_t(cursor));
    }
    // The records of the last read.
    std::vector<TraceRecord> records() { return traceRecords(buf.data(), req.bytes); }
    // IO is both input and output: it holds the cursor that relative and absolute origins start
    // from, and receives the frame found.
    int32_t seek(uint16_t mode, uint16_t origin, uint32_t count, uint16_t dir, uint32_t* io) {
        ExTrcSeek s{mode, origin, count, dir};
        return pod::ex_trcseek(uintptr_t(&s), uintptr_t(io));
    }
    std::vector<uint8_t> buf;
    ExTrcReq req{};
};

TEST_F(PodTraceRead, ReadsFromTheCursorInBothDirections) {
    std::vector<TraceImage> f;
    for (uint32_t i = 0; i < 10; ++i)
        f.push_back(fetchOf(0x100 + i, 0x00));
    image(f);
    counts(10);
    uint32_t cur = 0;
    ASSERT_EQ(read(1, 0, 4, &cur), 0);
    EXPECT_EQ(req.frames, 4u);
    EXPECT_EQ(req.bytes, 256u);
    EXPECT_EQ(cur, 4u);
    auto r = records();
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].kind, 1u);
        EXPECT_EQ(r[i].u32at(0), i);
        EXPECT_EQ(r[i].u32at(12), 0x100 + i);
    }
    // Asking for 20 frames with six left gives those six. There is no frame 10 to move on to, so
    // the cursor stays on 9, and the backward read that follows starts with frame 9 again and ends
    // with the cursor on 6.
    ASSERT_EQ(read(1, 0, 20, &cur), 0);
    r = records();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r.front().u32at(0), 4u);
    EXPECT_EQ(r.back().u32at(0), 9u);
    EXPECT_EQ(cur, 9u);
    ASSERT_EQ(read(1, 1, 3, &cur), 0);
    r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].u32at(0), 9u);
    EXPECT_EQ(r[2].u32at(0), 7u);
    EXPECT_EQ(cur, 6u);
    // No snapshot frames: nothing read, the cursor kept.
    ASSERT_EQ(read(3, 0, 4, &cur), 0);
    EXPECT_EQ(req.frames, 0u);
    EXPECT_EQ(cur, 6u);
    // Refusals.
    EXPECT_EQ(read(5, 0, 1, &cur), 0x400);
    EXPECT_EQ(read(1, 2, 1, &cur), 0x400);
    EXPECT_EQ(read(1, 0, 0, &cur), 0x400);
}

TEST_F(PodTraceRead, NoDataAndAnOutOfRangeWriteCount) {
    uint32_t cur = 0, n = 0;
    counts(0);
    EXPECT_EQ(read(1, 0, 1, &cur), 0x303);
    EXPECT_EQ(pod::ex_trcdatacount(1, uintptr_t(&n), 0, 5), 0x303);
    // The size after the environment reset is 0x20000 frames. A larger write count is answered
    // like an empty memory, while a count equal to the size is valid and makes slot 0x1FFFF the
    // newest.
    counts(0x20001); // one above the size
    EXPECT_EQ(read(1, 0, 1, &cur), 0x303);
    EXPECT_EQ(seek(1, 5, 0, 0, &cur), 0x303);
    counts(0x20000); // exactly full: the newest is the last slot
    EXPECT_EQ(seek(1, 5, 0, 0, &cur), 0);
    EXPECT_EQ(cur, 0x1FFFFu);
}

TEST_F(PodTraceRead, WrappedFrameNumbers) {
    traceSize(8192);
    image({fetchOf(0x200, 0), fetchOf(0x201, 0)}, 0);
    image({fetchOf(0x1FF, 0)}, 8191);
    // Status 0x08 marks the memory as wrapped, so write count 6 makes slot 6 the oldest frame,
    // number 0, and slot 5 the newest, number 8191. In general the frame number is (slot - 6)
    // modulo 8192.
    counts(6, 0x08);
    trc_refresh();
    EXPECT_EQ(trc_frame_no(6), 0u);
    EXPECT_EQ(trc_slot_of(0), 6u);
    EXPECT_EQ(trc_frame_no(5), 8191u);
    uint32_t cur = 8191 - 6; // the frame number of slot 8191
    ASSERT_EQ(seek(1, 6, 0, 0, &cur), 0);
    // The read crosses the end of the memory: slot 8191 (frame 8185) is followed by slot 0 (frame
    // 8186), and the cursor ends on slot 1.
    ASSERT_EQ(read(1, 0, 2, &cur), 0);
    auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].u32at(12), 0x1FFu);
    EXPECT_EQ(r[1].u32at(12), 0x200u);
    EXPECT_EQ(cur, trc_frame_no(1));
    // Backward from slot 0 the cursor stops on the last slot.
    cur = trc_frame_no(0);
    ASSERT_EQ(seek(1, 6, 0, 0, &cur), 0);
    ASSERT_EQ(read(1, 1, 1, &cur), 0);
    EXPECT_EQ(cur, trc_frame_no(8191));
    uint32_t n = 0;
    // The end of the range is cut to the newest frame: 8000 to 8191 makes 192 frames.
    ASSERT_EQ(pod::ex_trcdatacount(1, uintptr_t(&n), 8000, 9000), 0);
    EXPECT_EQ(n, 192u);
}

TEST_F(PodTraceRead, DecodesFetchesDataAndCodeBytes) {
    image({
        fetchOf(0x300, 0xE0),                       // 0 the break instruction: no fetch
        withRead(fetchOf(0x301, 0x00), 0xFEE5, 7),  // 1 register area: no read
        withRead(fetchOf(0x302, 0x00), 0x2FEE5, 9), // 2 bank 2: reported
        fetchOf(0x303, 0x31),                       // 3 three code bytes
        fetchOf(0x304, 0x8C, false),                //
        fetchOf(0x305, 0x12, false),                //
        fetchOf(0x306, 0x31),                       // 6 two code bytes
        fetchOf(0x307, 0x89, false),                //
        fetchOf(0x308, 0x02),                       // 8 next is an opcode: none
        fetchOf(0x309, 0x00),                       //
        statusOf(0, 1u << 24 | 1u << 21),           // 10
        statusOf(1, 0),                             // 11
    });
    counts(12);
    uint32_t cur = 0;
    ASSERT_EQ(read(1, 0, 12, &cur), 0);
    const auto r = records();
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(r[0].u16at(6), 0);
    EXPECT_EQ(r[1].u16at(6) & 0x000C, 0);
    EXPECT_EQ(r[2].u16at(6) & 0x000C, 0x000C);
    // The same offset that was dropped as register area in bank 0 is reported for bank 2, with
    // 0x2FEE5 converted to 0x8BEE5.
    EXPECT_EQ(r[2].u32at(24), 0x8BEE5u);
    EXPECT_EQ(r[2].u32at(28), 9u);
    EXPECT_EQ(r[3].u16at(48), 3);
    EXPECT_EQ(r[3].body[52], 0x31);
    EXPECT_EQ(r[3].body[53], 0x8C);
    EXPECT_EQ(r[3].body[54], 0x12);
    EXPECT_EQ(r[3].u16at(6) & 0x0200, 0x0200);
    EXPECT_EQ(r[4].u16at(8), 0x0040);
    EXPECT_EQ(r[6].u16at(48), 2);
    // 0x02 would need two operand bytes, but the next frame is an opcode fetch, so the record has
    // no code bytes and its 0x0200 flag stays clear.
    EXPECT_EQ(r[8].u16at(48), 0);
    EXPECT_EQ(r[8].u16at(6) & 0x0200, 0);
    EXPECT_EQ(r[10].kind, 3u);
    EXPECT_EQ(r[10].u32at(4), 0x201u);
    EXPECT_EQ(r[11].u32at(4), 0x80000u);
}

TEST_F(PodTraceRead, SeekCountSelectAndSearch) {
    image({fetchOf(0x100, 0), fetchOf(0x101, 0), statusOf(0, 0), snapOf(), fetchOf(0x102, 0),
           fetchOf(0x103, 0)});
    counts(6);
    uint32_t cur = 0;
    // A count of one from the newest frame ends on frame 5 in either direction.
    ASSERT_EQ(seek(1, 5, 1, 1, &cur), 0);
    EXPECT_EQ(cur, 5u);
    ASSERT_EQ(seek(1, 5, 1, 0, &cur), 0);
    EXPECT_EQ(cur, 5u);
    ASSERT_EQ(seek(1, 4, 0, 0, &cur), 0);
    EXPECT_EQ(cur, 0u);
    // Two frames back from frame 0 do not exist; the seek fails and leaves the cursor where it
    // was.
    EXPECT_EQ(seek(1, 1, 2, 1, &cur), 0x306);
    EXPECT_EQ(cur, 0u);
    ASSERT_EQ(seek(1, 2, 0, 0, &cur), 0); // the status frame
    EXPECT_EQ(cur, 2u);
    ASSERT_EQ(seek(3, 1, 1, 0, &cur), 0); // the snapshot
    EXPECT_EQ(cur, 3u);
    EXPECT_EQ(seek(1, 3, 0, 0, &cur), kDrvNoTriggerFrame);
    EXPECT_EQ(seek(1, 7, 0, 0, &cur), 0x400);
    uint32_t n = 0;
    // Frame 100 lies past the newest, so the range is cut to the six frames present.
    ASSERT_EQ(pod::ex_trcdatacount(3, uintptr_t(&n), 0, 100), 0);
    EXPECT_EQ(n, 2u); // status and snapshot frames
    ASSERT_EQ(read(3, 0, 10, &cur), 0);
    EXPECT_EQ(req.frames, 1u);
    EXPECT_EQ(pod::ex_trcdatacount(1, uintptr_t(&n), 5, 4), 0x400);

    uint32_t sel = 0x800;
    EXPECT_EQ(pod::ex_trcdatasel(0, uintptr_t(&sel)), 0x400);
    sel = 0;
    ASSERT_EQ(pod::ex_trcdatasel(0, uintptr_t(&sel)), 0);
    // With an empty selection, mode 257 counts two of the six frames, as many as there are status
    // and snapshot frames.
    ASSERT_EQ(pod::ex_trcdatacount(257, uintptr_t(&n), 0, 5), 0);
    EXPECT_EQ(n, 2u);

    ExTrcSearch s{};
    ASSERT_EQ(pod::ex_trcsearch(1, &s), 0);
    EXPECT_EQ(s.d32[2], 0xFFFFFFu);
    EXPECT_EQ(s.d16[1], 16);
    EXPECT_EQ(s.d16[3], 0xFFFF);
    s.d32[0] = s.d32[1] = 0x102; // fetch address 0x102 exactly
    s.d32[2] = 0;
    s.d16[1] = 1;
    ASSERT_EQ(pod::ex_trcsearch(0, &s), 0);
    ASSERT_EQ(pod::ex_trcdatacount(4, uintptr_t(&n), 0, 5), 0);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(seek(1, 4, 0, 0, &cur), 0);
    ASSERT_EQ(read(2, 0, 6, &cur), 0);
    // Mode 2 returns all six frames and flags the matches: bit 0x8000 is set on frame 4, the fetch
    // of 0x102, and clear on frame 0.
    EXPECT_EQ(records()[4].u16at(10) & 0x8000, 0x8000);
    EXPECT_EQ(records()[0].u16at(10) & 0x8000, 0);
    s.d16[1] = 40;
    ASSERT_EQ(pod::ex_trcsearch(0, &s), 0);
    EXPECT_EQ(seek(4, 4, 1, 0, &cur), 0x306);
    ASSERT_EQ(read(4, 0, 6, &cur), 0);
    EXPECT_EQ(req.frames, 0u);
    s.d16[1] = 2;
    EXPECT_EQ(pod::ex_trcsearch(0, &s), 0x400);
    // Back to an accepted value, so that the last refusal can come only from the fields changed
    // next, where d32[3] = 0x100 lies above d32[4] = 0.
    s.d16[1] = 1;
    s.d16[0] = 0;
    s.d32[3] = 0x100;
    s.d32[4] = 0;
    EXPECT_EQ(pod::ex_trcsearch(0, &s), 0x400);
}

} // namespace
