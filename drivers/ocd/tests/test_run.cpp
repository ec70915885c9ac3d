// Runs, stops and the temporary break-in, end to end against hwsim.
#include "notify.h"
#include "runsim.h"

#include <exdrv.h>

namespace {

class RunCtl : public RunSim {
  protected:
    void SetUp() override {
        RunSim::SetUp();
        board("poke 1234 9b3412"); // a branch to itself
    }
};

TEST_F(RunCtl, RefusedKindsAndAddresses) {
    // The rows run in order on one target and carry the PC along. Kind 9 sets it to 0x1000 and
    // only then refuses the end address, so the two rows after it expect 0x1000, not 0x1234.
    struct Case {
        uint8_t kind;
        uint32_t start, here;
        int32_t want;
        uint32_t pcAfter;
    } cases[] = {
        {10, 0, 0, 0x0400, 0x1234},
        {1, 0xE0000, 0, 0x0400, 0x1234},
        {9, 0x1000, 0xE8000, 0x0400, 0x1000}, // PC written before the check
        {8, 0, 0x2C000, 0x0400, 0x1000},
        {8, 0, 0xF800, 0x0400, 0x1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ocd::ex_run(c.kind, c.start, c.here), c.want) << int(c.kind);
        EXPECT_EQ(pc(), c.pcAfter) << int(c.kind);
    }
    EXPECT_EQ(stat_endrun(0) & 1, 0u) << "nothing started";
}

TEST_F(RunCtl, ComeHereInTheBankWindowWritesTheExecutionBreak) {
    // 0x28000 is address 0x8000 in bank 2. The three bytes are the bank 02 and then the address
    // low byte first, 00 80.
    ASSERT_EQ(ocd::ex_run(8, 0, 0x28000), 0);
    EXPECT_EQ(peek(0xF8CF, 3), "020080");
    EXPECT_EQ(stat_endrun(0) & 1, 1u) << "it runs";
    EXPECT_EQ(stat_last_run_kind(), 8);
}

TEST_F(RunCtl, StartAddressKeepsTheLow16BitsAndStopIsForced) {
    board("poke a123 9b23a1");
    EXPECT_EQ(ocd::ex_stop(), 0x0301) << "stopped already";
    // Only 0xA123 of 0x3A123 reaches the PC, which is why the loop was placed there.
    ASSERT_EQ(ocd::ex_run(1, 0x3A123, 0), 0);
    EXPECT_EQ(ocd::ex_run(0, 0, 0), 0x0300) << "runs already";
    ASSERT_EQ(ocd::ex_stop(), 0);
    EXPECT_EQ(stat_endrun(1) & 1, 0u);
    EXPECT_EQ(pc(), 0xA123u);
    // The stop cause is worked out from the break fact together with the kind of the last run, so
    // both have to be those of this run.
    const uint32_t fact = stat_brkfact(1);
    EXPECT_EQ(fact, 0x00800000u);
    EXPECT_EQ(notify_cause(fact, stat_last_run_kind()), 0x09);
    EXPECT_EQ(ocd::ex_stop(), 0x0301);
}

TEST_F(RunCtl, ComeHereStopIsSeenByTheNextStatusReading) {
    // These replace the endless branch from the setup, which would never reach 0x1238.
    board("poke 1234 00000000"); // NOPs up to 0x1238
    ASSERT_EQ(ocd::ex_run(8, 0, 0x1238), 0);
    waitStop();
    EXPECT_EQ(pc(), 0x1238u);
    EXPECT_EQ(evtbl_hits(), 0xFFFFFFFEu) << "come-here runs list no events";
}

TEST_F(RunCtl, BreakInReadsAndResumes) {
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    const uint16_t id = 0x0200; // PC
    uint32_t v = 0;
    // Mode 0 does not disturb a running program and is refused. Mode 1 stops it, reads and starts
    // it again.
    EXPECT_EQ(ocd::ex_regread(0, 1, const_cast<uint16_t*>(&id), &v), 0x0300) << "mode 0 refuses";
    ASSERT_EQ(ocd::ex_regread(1, 1, const_cast<uint16_t*>(&id), &v), 0);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(stat_endrun(0) & 1, 1u) << "running again";
    EXPECT_EQ(stat_run_state(), STAT_GO);
    EXPECT_FALSE(sim->ok("board T1 cpu run 1")) << "the chip runs on";
    ASSERT_EQ(ocd::ex_stop(), 0);
    EXPECT_EQ(pc(), 0x1234u) << "it ran on from where it was";
}

TEST_F(RunCtl, ModeTwoBreaksInWhileTheStoredStatusRuns) {
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    board("poke fc00 c0ffee");
    uint8_t buf[3] = {};
    ExMemReq q{};
    q.mode = 2;
    q.addr = 0xFC00;
    q.number = 3;
    q.data = buf;
    // The request is passed as an address inside the call frame, so it and its buffer must outlive
    // the call.
    const FrameCall c{0, 1, {reinterpret_cast<uintptr_t>(&q)}, 0};
    ASSERT_EQ(tgt_op_memread(c), 0);
    EXPECT_EQ(buf[2], 0xEE);
    EXPECT_EQ(stat_endrun(0) & 1, 1u) << "running again";
    const uint16_t id = 0x0200;
    uint32_t v = 0;
    // The register read takes the same way as the memory read: it breaks in, takes the PC and
    // resumes.
    ASSERT_EQ(regs_read(2, 1, &id, &v), 0);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_FALSE(sim->ok("board T1 cpu run 1")) << "the chip runs on";
}

TEST_F(RunCtl, AFailedResumeAfterTheBreakInIsTheAnswer) {
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    board("fail m48 10"); // the monitor's RESUME
    const uint16_t id = 0x0200;
    uint32_t v = 0;
    // The read itself worked and only the resume failed. The caller gets the error although the
    // value is filled in, so an error does not mean that the output is untouched.
    EXPECT_EQ(regs_read(1, 1, &id, &v), kDrvNoCpuAnswer);
    EXPECT_EQ(v, 0x1234u) << "read at the break-in";
    ocd_reset_protocol_state();
}

TEST_F(RunCtl, BreakInDoesNotRestartATargetThatStoppedByItself) {
    board("poke 1234 00000000");
    ASSERT_EQ(ocd::ex_run(8, 0, 0x1238), 0);
    // The chip reaches 0x1238 while the driver has not asked for its status again. A resume
    // decided on the stored status alone would run the program on past its stop.
    board("cpu wait"); // the stored status still says it runs
    const uint16_t id = 0x0200;
    uint32_t v = 0;
    ASSERT_EQ(ocd::ex_regread(1, 1, const_cast<uint16_t*>(&id), &v), 0);
    EXPECT_EQ(v, 0x1238u);
    EXPECT_EQ(stat_endrun(0) & 1, 0u) << "not restarted";
}

TEST_F(RunCtl, ForcedStopGivesUpWhenTheChipIgnoresBreak) {
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    board("cpu nobreak on");
    EXPECT_EQ(tgt_forcestop(1), 0x02A2);
    board("cpu nobreak off");
    // Giving up must leave the driver able to stop the target once it reacts again.
    EXPECT_EQ(tgt_stop(), 0);
}

} // namespace
namespace {

// df0520's two flash blocks on the flat chip: a byte written into either
// goes in by the rewrite of its own block, which keeps the other block.
using FlatFlash = RunSim;

TEST_F(FlatFlash, AByteWrittenIntoEitherBlockRewritesThatBlockOnly) {
    // Both blocks erased first (the flat chip starts with zeros), so that
    // a rewrite writes only the words that hold something.
    for (uint32_t at : {0x0000u, 0x4000u}) {
        uint8_t none[4] = {};
        ExMemReq q{};
        q.mode = 0x39;
        q.addr = at;
        q.count = 4;
        q.data = none;
        ASSERT_EQ(ocd::ex_memwrite(&q), 0) << std::hex << at;
    }
    // Both blocks get known bytes first, so that a rewrite that loses or touches the wrong block
    // can be seen.
    code(0x0200, "66778899");
    code(0x4000, "1122334455");
    // With the log cleared, its first entry belongs to the next write.
    board("flash clear");
    code(0x5678, "a5");
    // rfind with position 0 tests only the start of the log. 0x5678 lies above 0x4000 and so in
    // block 1, which must be erased first and then written from 0x4000.
    EXPECT_EQ(ask("flash log").rfind("e 1 w 4000 ", 0), 0u) << "block 1 erased and written";
    EXPECT_EQ(peek(0x5678, 1), "a5");
    EXPECT_EQ(peek(0x4000, 5), "1122334455");
    board("flash clear");
    code(0x1234, "a6");
    EXPECT_EQ(ask("flash log").rfind("e 0 w 0 ", 0), 0u) << "block 0 erased and written";
    EXPECT_EQ(peek(0x1234, 1), "a6");
    EXPECT_EQ(peek(0x0200, 4), "66778899");
    EXPECT_EQ(peek(0x4000, 5), "1122334455") << "block 1 kept";
    EXPECT_EQ(peek(0x5678, 1), "a5");
}

} // namespace
