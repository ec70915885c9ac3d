// The tracer's exports and a traced run of the sample program on hwsim's
// ORBPOD: the stop's status frame, the repaired fetch and a full memory.
#include "pod_prog_util.h"
#include "pod_trace_util.h"

#include <podbrk.h>
#include <podevn.h>
#include <podtrc.h>

#include <cstring>
#include <vector>

namespace {

class PodTracer : public PodProgram {
  protected:
    void SetUp() override {
        PodProgram::SetUp();
        trc_init();
    }
    std::vector<TraceRecord> readBack(uint32_t n, uint32_t* cur) {
        std::vector<uint8_t> buf(size_t(n) * 64);
        ExTrcReq r{1, 1, n, 0, 0, buf.data()};
        EXPECT_EQ(pod::ex_trcread(uintptr_t(&r), uintptr_t(cur)), 0);
        return traceRecords(buf.data(), r.bytes);
    }
};

TEST_F(PodTracer, ExportsRefuseOutsideTheirLimits) {
    uint32_t cur = 0;
    EXPECT_EQ(pod::ex_trcrun(0), 0x301); // stopped
    EXPECT_EQ(pod::ex_trcrun(2), 0x400);
    EXPECT_EQ(pod::ex_trcsw(1), 0x30F);
    EXPECT_EQ(pod::ex_trcsw(2), 0x400);
    ExTrcMode m{1, 1, 0, 1, 0, 0, 0};
    ASSERT_EQ(pod::ex_trcmode(0, &m), 0);
    pod_flush();
    EXPECT_EQ(wordAt(0x8020000), 0x10u); // full stop
    struct {
        int field;
        uint16_t v;
    } bad[] = {{1, 2}, {3, 5}, {6, 4}};
    for (const auto& b : bad) {
        ExTrcMode x = m;
        uint16_t* f = reinterpret_cast<uint16_t*>(&x);
        f[b.field] = b.v;
        EXPECT_EQ(pod::ex_trcmode(0, &x), 0x400) << b.field;
        pod_flush();
        EXPECT_EQ(wordAt(0x8020000), 0x10u);
    }
    ExTrcMode back{};
    ASSERT_EQ(pod::ex_trcmode(1, &back), 0);
    EXPECT_EQ(back.fullstop, 1);
    uint32_t d = 0x20001;
    EXPECT_EQ(pod::ex_trcdelay(0, &d), 0x400);
    d = 0x20000;
    EXPECT_EQ(pod::ex_trcdelay(0, &d), 0);
    uint16_t ids[20] = {1};
    for (uint16_t type : {4, 21}) {
        ExEvnList l{type, 1, ids};
        EXPECT_EQ(pod::ex_trcevent(0, &l), 0x400) << type;
    }
    ExEvnList l{0, 5, ids};
    EXPECT_EQ(pod::ex_trcevent(1, &l), 0x307);
    EXPECT_EQ(l.count, 0);
    ExEvnCond2 ev = execAt(0x306);
    ASSERT_EQ(pod::ex_evncond2(0, 1, &ev), 0);
    l = ExEvnList{2, 1, ids};
    ASSERT_EQ(pod::ex_trcevent(0, &l), 0);
    ExEvnList q{2, 0, ids + 5};
    ASSERT_EQ(pod::ex_trcevent(1, &q), 0);
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(ids[5], 1);
    EXPECT_EQ(pod::ex_trcevent(2, &(l = ExEvnList{3, 1, ids})), 0x307);
    ASSERT_EQ(pod::ex_trcevent(2, &(l = ExEvnList{2, 1, ids})), 0);
    EXPECT_EQ(pod::ex_trcclear(), 0);
    EXPECT_EQ(pod::ex_trcread(0, uintptr_t(&cur)), 0x400);
}

TEST_F(PodTracer, RunToABreakLeavesItsStatusFrameNewest) {
    ExEvnCond2 ev = execAt(0x306);
    ASSERT_EQ(pod::ex_evncond2(0, 1, &ev), 0);
    uint16_t brk[] = {1};
    ExIdList l{1, brk};
    ASSERT_EQ(pod::ex_hwbrkevent(0, &l), 0);
    ASSERT_EQ(pod::ex_run(3, 0x300, 0), 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pc(), 0x309u);
    pod_flush();
    uint32_t cur = 0;
    const auto r = readBack(32, &cur);
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(r[0].kind, 3u);
    EXPECT_EQ(r[0].u32at(4) & 1, 1u); // event break
    // Every opcode frame carries the program's bytes; no fetch of 0x309.
    int opcodes = 0;
    for (const TraceRecord& t : r) {
        if (t.kind != 1 || !(t.u16at(6) & 0x3)) continue;
        EXPECT_NE(t.u32at(12), 0x309u);
        if (!(t.u16at(8) & 0x10)) continue;
        ++opcodes;
        const uint32_t a = t.u32at(12);
        ASSERT_GE(a, 0x300u);
        EXPECT_EQ(t.u16at(6) & 0x200, 0x200) << a;
        for (uint16_t i = 0; i < t.u16at(48); ++i)
            EXPECT_EQ(t.body[52 + i], peek(a + i)) << a;
    }
    EXPECT_EQ(opcodes, 4); // 0x300, 0x302, 0x305, 0x306
    EXPECT_EQ(cur, 0u);    // the oldest frame
}

TEST_F(PodTracer, FullMemoryStopsTheTracer) {
    ExEnv e{};
    e.trcmem_size = 8192;
    e.flsafe_sw = 1;
    ASSERT_EQ(pod::ex_setenv(0, &e), 0);
    ExTrcMode m{1, 1, 0, 1, 0, 0, 0};
    ASSERT_EQ(pod::ex_trcmode(0, &m), 0);
    ASSERT_EQ(pod::ex_run(0, 0x300, 0), 0); // loops at 0x30C
    // The memory fills within 8192 frames; each poll sees the state.
    bool stopped = false;
    for (int i = 0; i < 100000 && !stopped; ++i)
        stopped = !(pod_run_state(0) & 0x8);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(pod_run_state(0) & 1, 1u);
    EXPECT_EQ(pod::ex_trcrun(1), 0x30A);
    ASSERT_EQ(pod::ex_stop(), 0);
    pod_run_state(0);
    uint32_t cur = 0;
    const auto r = readBack(2, &cur);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, 3u);
    EXPECT_EQ(r[0].u32at(0), 8191u);
    EXPECT_EQ(r[0].u32at(4), 0x80000u);
}

} // namespace

namespace {

TEST_F(PodTracer, StepEndsWithOneStatusFrame) {
    ASSERT_EQ(pod::ex_step(1, 1, 0x305, 0, 0), 0); // NOP
    uint32_t cur = 0;
    auto r = readBack(8, &cur);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, 3u);
    EXPECT_EQ(r[1].u32at(12), 0x305u); // the fetch of 0x306 dropped
    const bool stepBreak = r[0].u32at(4) & 0x40;
    ASSERT_EQ(pod::ex_step(0, 1, 0, 0, 0), 0); // MOV A,!0xFE20
    r = readBack(16, &cur);
    int status = 0;
    for (const TraceRecord& t : r)
        status += t.kind == 3;
    EXPECT_EQ(status, stepBreak ? 1 : 2);
    EXPECT_EQ(r[0].kind, 3u);
    EXPECT_EQ(r[1].kind, 1u);
    EXPECT_EQ(r[1].u16at(8), 0x0100); // the read of 0xFE20
    EXPECT_EQ(r[1].u32at(24), 0xFE20u);
}

} // namespace

namespace {

TEST_F(PodTracer, SoftwareBreakFetchIsDropped) {
    ExSwBrkItem it{};
    it.sbno = 1;
    it.sbaddr = 0x305;
    std::vector<ExSwBrkItem> items{it};
    uint16_t n = 1;
    ASSERT_EQ(pod::ex_swbrkcond(0, uintptr_t(&n), uintptr_t(items.data())), 0);
    ASSERT_EQ(pod::ex_run(5, 0x300, 0), 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pc(), 0x305u);
    uint32_t cur = 0;
    const auto r = readBack(4, &cur);
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].kind, 3u);
    EXPECT_EQ(r[0].u32at(4) & 0x200, 0x200u); // software break
    EXPECT_EQ(r[1].kind, 1u);
    EXPECT_EQ(r[1].u16at(8), 0x0800); // the write before it, not the break's fetch
}

} // namespace

namespace {

// A step that ends on an opcode fetch carrying a memory write: the frame
// keeps its write and loses its fetch.
TEST_F(PodTracer, StepEndStripsAFetchWithAWrite) {
    ASSERT_EQ(mon_reg_write(0, 0xC000, 0x305), 0);
    const uint32_t frames[2][3] = {{0x18030000u, 0, 0},                        // 0x300
                                   {0x18030500u, 0xFE3000u | 1u << 28, 0x77}}; // 0x305, write
    for (uint32_t i = 0; i < 2; ++i)
        pod_write_block((i + 0x800000u) * 32u, 12, frames[i]);
    pod_write_word(0x8020010, 2);
    pod_write_word(0x8020014, 0);
    trc_state_event(2);
    trc_state_event(4);
    uint32_t cur = 0;
    const auto r = readBack(4, &cur);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, 3u);
    EXPECT_EQ(r[1].u16at(8), 0x0800); // the write stays, the fetch is gone
    EXPECT_EQ(r[1].u32at(32), 0xFE30u);
    EXPECT_EQ(r[2].u16at(8), 0x0010);
}

} // namespace

namespace {

// A run that starts on a software break steps over it first; the fetch of
// the next instruction that the step leaves newest is given back, so the
// run's own fetch of it is the only one in the trace.
TEST_F(PodTracer, StartUpStepLeavesNoSecondFetch) {
    std::vector<ExSwBrkItem> items(2);
    items[0].sbno = 1;
    items[0].sbaddr = 0x300;
    items[1].sbno = 2;
    items[1].sbaddr = 0x305;
    uint16_t n = 2;
    ASSERT_EQ(pod::ex_swbrkcond(0, uintptr_t(&n), uintptr_t(items.data())), 0);
    ASSERT_EQ(mon_reg_write(0, 0xC000, 0x300), 0);
    ASSERT_EQ(pod::ex_run(4, 0, 0), 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pc(), 0x305u);
    uint32_t cur = 0;
    int at300 = 0, at302 = 0;
    for (const TraceRecord& t : readBack(32, &cur)) {
        if (t.kind != 1 || !(t.u16at(8) & 0x10)) continue;
        at300 += t.u32at(12) == 0x300;
        at302 += t.u32at(12) == 0x302;
    }
    EXPECT_EQ(at300, 1);
    EXPECT_EQ(at302, 1);
}

} // namespace

namespace {

// A memory request that stops the program for its access restarts the
// tracer with it.
TEST_F(PodTracer, BreakInRestartsTheTracer) {
    ASSERT_EQ(pod_mem_reset_layout(), 0);   // the ROM at 0 readable
    ASSERT_EQ(pod::ex_run(1, 0x300, 0), 0); // loops at 0x30C
    ASSERT_EQ(wordAt(0x8020000) & 1, 1u);
    uint8_t b = 0;
    ExMemReq r{};
    r.mode = 1;
    r.addr = 0x300;
    r.number = 1;
    r.data = &b;
    ASSERT_EQ(pod::ex_memread(&r), 0);
    ASSERT_EQ(pod_run_state(0) & 1, 1u);
    EXPECT_EQ(wordAt(0x8020000) & 1, 1u) << "recording again";
    ASSERT_EQ(pod::ex_stop(), 0);
}

} // namespace
