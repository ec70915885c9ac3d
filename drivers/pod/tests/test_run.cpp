// Run and step against hwsim's ORBPOD: the re-arm of a pending condition,
// a snapshot met during a step, a step over a call that never returns,
// the DMM and stub tables acting while the program runs, and the packets
// and results of long step series.
#include "pod_prog_util.h"
#include "pod_trace_util.h"

#include <exdrv.h>
#include <podevn.h>
#include <podtrc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr uint32_t kImsMirror = 0xE1FC0, kIxsMirror = 0xE1FD0, kPending = 0x800000C;

// With the stack at 0xFE00 and the break vector at 0x280, a loop of 23
// instructions from 0x100: MOVW AX,#0x1234; INC A; CALL !0x200 (INC C;
// CALL !0x240 (INC A; RET); RET); INC X; NOP; BRK (PUSH BC; MOVW
// BC,#0x5678; POP BC; RETB); INC B; PUSH AX; POP AX; PUSH PSW; CALL !0x2C0
// (INC B; NOP; RETI, an interrupt's return); BR $0x100.
class PodRunStep : public PodProgram {
  protected:
    void SetUp() override {
        PodProgram::SetUp();
        word(0xE0000 + 4 * (0xFF1C - 0xF800), 0x00);
        word(0xE0000 + 4 * (0xFF1D - 0xF800), 0xFE);
        board("poke 3e 8002");
        board("poke 100 103412419a00024000bf43b1b0229ac002faed");
        board("poke 200 429a4002af");
        board("poke 240 41af");
        board("poke 280 b3127856b29f");
        board("poke 2c0 43008f");
    }
    uint32_t requests() {
        std::string rest;
        EXPECT_TRUE(sim->ok("seen P1 requests", &rest));
        return uint32_t(std::stoul(rest));
    }
    // The PC in the save area and the target's 0xFEE0-0xFF1F (register
    // banks, SP and PSW) as hwsim holds them.
    std::string state() { return board("peek 98000 8") + " " + board("peek e1b80 100"); }
    // Target RAM and SFRs from 0xF800 lie one byte a word.
    uint8_t ram(uint32_t a) { return uint8_t(wordAt(0xE0000 + 4 * (a - 0xF800))); }
};

uint64_t fnv(uint64_t h, const std::string& s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

TEST_F(PodRunStep, APendingConditionIsReArmedAndTheMirrorReset) {
    // A step: the condition cleared, the monitor back, then one instruction.
    word(kImsMirror, 0xC8);
    word(kIxsMirror, 0x08);
    board("pending 4");
    const uint64_t before = executed();
    ASSERT_EQ(pod::ex_step(1, 1, 0x100, 0, 0), 0);
    EXPECT_EQ(wordAt(kPending) & 0xD, 0u);
    EXPECT_EQ(wordAt(kImsMirror), 0xCFu);
    EXPECT_EQ(wordAt(kIxsMirror), 0x0Cu);
    EXPECT_EQ(executed() - before, 1u);
    EXPECT_EQ(pc(), 0x103u);
    // A run: the reset line's pulse starts the program.
    word(kImsMirror, 0xC8);
    word(kIxsMirror, 0x08);
    board("pending d");
    ASSERT_EQ(pod::ex_run(1, 0x100, 0), 0);
    EXPECT_EQ(wordAt(kPending) & 0xD, 0u);
    EXPECT_EQ(wordAt(kImsMirror), 0xCFu);
    EXPECT_EQ(wordAt(kIxsMirror), 0x0Cu);
    EXPECT_EQ(pod_run_state(0) & 1, 1u);
    ASSERT_EQ(pod::ex_stop(), 0);
}

// With the tracer switched on, a snapshot event met during a step records
// its snapshot: A of the current bank after INC X at 0x107.
TEST_F(PodRunStep, ASnapshotEventDuringAStepRecordsItsSnapshot) {
    trc_init();
    ExEvnCond2 ev = execAt(0x107);
    ASSERT_EQ(pod::ex_evncond2(0, 1, &ev), 0);
    uint16_t ids[] = {1}, regs[] = {0xF801};
    ExTrcSnap snap{1, 0, ids, 1, 0, regs, 0, 0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};
    ASSERT_EQ(pod::ex_trcsnap2(0, 1, &snap), 0);
    ASSERT_TRUE(trc_switch_on());
    ASSERT_EQ(pod::ex_step(1, 9, 0x100, 0, 0), 0);
    EXPECT_EQ(pc(), 0x108u);
    std::vector<uint8_t> buf(64 * 64);
    ExTrcReq r{1, 1, 64, 0, 0, buf.data()};
    uint32_t cur = 0;
    ASSERT_EQ(pod::ex_trcread(uintptr_t(&r), uintptr_t(&cur)), 0);
    int snaps = 0;
    for (const TraceRecord& t : traceRecords(buf.data(), r.bytes)) {
        if (t.kind != 2) continue;
        ++snaps;
        EXPECT_EQ(t.body[5], 0) << "a register item";
        EXPECT_EQ(t.u32at(8), 0xF801u);
        EXPECT_EQ(t.u32at(12), 0x14u); // 0x12 and two INC A
    }
    EXPECT_EQ(snaps, 1);
}

// CALL !0x300 where 0x300 is BR $: the step over it ends after MonTimeOut
// and the next call runs.
TEST_F(PodRunStep, AStepOverACallThatNeverReturnsEnds) {
    board("poke 180 9a0003");
    board("poke 300 fafe");
    pod_set_mon_timeout(1);
    const auto from = std::chrono::steady_clock::now();
    EXPECT_EQ(pod::ex_step(5, 1, 0x180, 0, 0), 0x1A0);
    EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::seconds(4));
    EXPECT_EQ(pc(), 0x300u);
    EXPECT_EQ(pod::ex_step(1, 1, 0x100, 0, 0), 0);
    EXPECT_EQ(pc(), 0x103u);
}

// Only CALLF's first bytes (low four bits 0xC below 0x80) are calls: a step
// over ADD A,#1 (0x0D) or ADDC A,#1 (0x2D) is one instruction.
TEST_F(PodRunStep, AStepOverAnImmediateAddIsOneInstruction) {
    for (const char* op : {"0d", "2d"}) {
        board(std::string("poke 180 ") + op + "0100");
        EXPECT_EQ(pod::ex_step(5, 1, 0x180, 0, 0), 0) << op;
        EXPECT_EQ(pc(), 0x182u) << op;
    }
}

// An SFR read's watch: its result comes with the read's reply, so no sync
// follows, and the next reply carries no stale results.
TEST_F(PodRunStep, AWatchReadWithItsReplyNeedsNoSync) {
    word(0xE0000 + 4 * (0xFF30 - 0xF800), 0x5A);
    pod_flush();
    batches();
    uint8_t v = 0;
    ASSERT_EQ(mon_read_sfr8(0xFF30, &v), 0);
    EXPECT_EQ(v, 0x5A);
    for (const std::string& b : batches())
        EXPECT_EQ(b.find("0c040100"), std::string::npos) << b;
    word(0x7000, 0x55);
    EXPECT_EQ(pod_read_word(0x7000), 0x55u);
    ASSERT_EQ(mon_read_sfr8(0xFF30, &v), 0);
    EXPECT_EQ(v, 0x5A);
}

// An execution event at 0x107 (INC X) feeds DMM entry 0 (0xFE20 <- 0x55, 0xFE22 <-
// 0xBEEF) and one at 0x10A calls stub 0 at 0x380 (MOV A,#0x77; MOV
// !0xFE30,A; RET); a temporary break at 0x10D ends the run.
TEST_F(PodRunStep, DmmEntriesAndStubsActWhenTheirEventsFire) {
    board("poke 380 a1779e30feaf");
    ExEvnCond2 a = execAt(0x107), b = execAt(0x10A);
    ASSERT_EQ(pod::ex_evncond2(0, 1, &a), 0);
    ASSERT_EQ(pod::ex_evncond2(0, 2, &b), 0);
    uint16_t dmmEv[] = {1};
    PodDmmItem items[] = {{0xFE20, 0x55, 0}, {0xFE22, 0xBEEF, 1}};
    uint16_t n = 1, m = 2;
    ASSERT_EQ(
        pod::ex_setdmm2(0, 5, uintptr_t(&n), uintptr_t(dmmEv), uintptr_t(&m), uintptr_t(items)), 0);
    uint16_t stubEv[] = {2};
    PodStubRec stub{1, 0, stubEv, 0x380};
    ASSERT_EQ(pod::ex_stubset2(0, 1, &stub), 0);
    ASSERT_EQ(pod::ex_run(9, 0x100, 0x10D), 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pc(), 0x10Du);
    EXPECT_EQ(ram(0xFE20), 0x55);
    EXPECT_EQ(ram(0xFE22), 0xEF);
    EXPECT_EQ(ram(0xFE23), 0xBE);
    EXPECT_EQ(ram(0xFE30), 0x77);
    EXPECT_EQ(ram(0xFE21), 0x00); // a byte item writes one byte
}

// 1000 instructions over calls, the break instruction and an interrupt's
// return: at most 12 packets an instruction, and the PCs and registers of
// every step as recorded from the driver before its step loop was trimmed.
TEST_F(PodRunStep, LongStepSeriesKeepTheirPacketsAndResults) {
    const uint32_t from = requests();
    ASSERT_EQ(pod::ex_step(1, 1000, 0x100, 0, 0), 0);
    EXPECT_LE(requests() - from, 12000u);
    ASSERT_EQ(pod::ex_step(1, 1, 0x100, 0, 0), 0);
    uint64_t h = 0xCBF29CE484222325ull;
    const char* dump = std::getenv("POD_STEP_DUMP");
    std::ofstream out;
    if (dump) out.open(dump);
    for (int i = 1; i < 1000; ++i) {
        ASSERT_EQ(pod::ex_step(0, 1, 0, 0, 0), 0) << i;
        const std::string s = state();
        h = fnv(h, s);
        if (dump) out << s << "\n";
    }
    // Step over calls: 100 counted steps.
    ASSERT_EQ(pod::ex_step(5, 100, 0x100, 0, 0), 0);
    const std::string over = state();
    h = fnv(h, over);
    if (dump) out << over << "\n";
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    EXPECT_STREQ(text, "972d688ff6c29fbe");
}

} // namespace
