// Run control: modes and address checks of a go, stop, CPU reset, and the
// tracer, timer and coverage switches as they reach the driver.
#include "dbg_session.h"
#include "exc_control.h"
#include "map_list.h"
#include "test_session_util.h"

namespace {

// Drives the run-control calls and compares both the returned code and the driver calls that the
// fake recorded. SetUp opens a session and adds map entries of different kinds, so the go tests
// can meet memory that accepts a run and memory that refuses it. Most tests walk a table, clearing
// the record before each row so that a row sees its own calls only. Some driver codes pass through
// unchanged and others are translated, so the expected codes are part of the contract. One go test
// uses the plain session fixture instead, because it needs the chip's own map.
class ExcControl : public SessionTest {
  protected:
    void SetUp() override {
        start("fake_ocd.so");
        dbgSetSpaceClass(0x4000000); // the class with the upper mirror
        cfgMapPut(MapEntry{0x0000, 0x7FFF, 0x0001, 0x0001, 0, 0, 1, 1}); // internal ROM
        cfgMapPut(MapEntry{0x8000, 0x8FFF, 0x0000, 0x0010, 0, 0, 1, 1}); // target
        cfgMapPut(MapEntry{0xF000, 0xF7FF, 0x0002, 0x0100, 0, 0, 1, 1}); // internal RAM
        cfgMapPut(MapEntry{0xFF00, 0xFFFF, 0x0002, 0x0400, 0, 0, 1, 2}); // SFR
        // Differs from the accepted target entry in its last field, 0, and that is enough for a go
        // to 0x9100 to be refused.
        cfgMapPut(MapEntry{0x9000, 0x9FFF, 0x0000, 0x0100, 0, 0, 1, 0}); // kind word 0
        // Lies at the top of the 0x4000000 space. The go to 0x0FFF1234 is three times 0x4000000
        // above 0x03FF1234, so it finds this entry through the mirror.
        cfgMapPut(MapEntry{0x03FF0000, 0x03FFFFFF, 0x0001, 0x0001, 0, 0, 1, 1});
    }
    // A go on a running target is refused with 0x0300, so rows must begin stopped. The clear comes
    // last to drop the stop's own driver calls from the record.
    void stop() {
        if (fake->running()) ExcSysStop();
        fake->clear();
    }
};

TEST_F(ExcControl, GoModesAndAddressChecks) {
    struct Case {
        uint32_t mode, first, second;
        ErrCode expect;
        int kind; // run kind sent to ex_run, -1 none
    };
    // Mode 4 is judged by its second address, mode 6 runs from its first, and mode 7 is refused
    // when either one is bad. Mode 3 hands both addresses on.
    const Case cases[] = {
        {3, 0x1234, 0x5678, 0, 6},
        {16, 0, 0, 0, 0},
        {0x104, 0, 0x0100, 0, 8},   // only the low byte of the mode counts
        {4, 0, 0xC000, 0x7F04, -1}, // not mapped
        {4, 0, 0xFF10, 0x7F04, -1}, // SFR
        {4, 0, 0x8100, 0, 8},       // target memory
        {4, 0, 0x9100, 0x7F04, -1}, // kind word 0
        {6, 0xF100, 0, 0, 7},       // internal RAM
        {6, 0x0FFF1234, 0, 0, 7},   // runnable through its mirror 0x03FF1234
        {7, 0x0100, 0xC000, 0x7F04, -1},
        {7, 0xC000, 0x0100, 0x7F04, -1},
        {7, 0x0100, 0x0200, 0, 9},
        {8, 0, 0, 0xB034, -1}, // no line information
        {5, 0, 0, 0x7000, -1},
        {9, 0, 0, 0x7000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " " << std::hex << c.first << " " << c.second);
        stop();
        // Zeroed after the stop, so the mode read at the end of the row was left by this row's go:
        // 1 if it ran, 0 if it was refused.
        excSetRunMode(0);
        EXPECT_EQ(ExcSysGo(ExcGoReq{c.mode, c.first, c.second}), c.expect);
        std::vector<FakeCall> calls = fake->newCalls();
        // A refused go may still make other driver calls, but it must not reach ex_run or change
        // the run mode.
        if (c.kind < 0) {
            for (const FakeCall& k : calls)
                EXPECT_STRNE(k.name, "ex_run");
            EXPECT_EQ(excRunMode(), 0);
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_STREQ(calls[0].name, "ex_run");
        EXPECT_EQ(calls[0].args[0], uint64_t(c.kind));
        // The driver receives the address as the caller gave it: 0x0FFF1234 is folded for the map
        // check only.
        EXPECT_EQ(calls[0].args[1], c.first);
        EXPECT_EQ(calls[0].args[2], c.second);
        EXPECT_EQ(excRunMode(), 1);
    }
    stop();
    EXPECT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    EXPECT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0x0300) << "the driver's answer passes through";
}

// The sample chip's own map: a banked address is checked by its low 16 bits,
// so a go to a bank of the window runs; one past the last bank does not.
TEST_F(SessionTest, GoToBankedAddressesOnTheBankedChip) {
    start("fake_ocd.so");
    struct Case {
        uint32_t mode, first, second;
        ErrCode expect;
        int kind;
    };
    // Read as a bank and 16 low bits, 0x59FFF is bank 5 at 0x9FFF and is accepted. The next
    // address, 0x5A000, is bank 5 at 0xA000 and is refused, as is 0x1C000, whose low bits 0xC000
    // miss the window.
    const Case cases[] = {
        {4, 0, 0x18000, 0, 8},       // come here into bank 1
        {6, 0x38000, 0, 0, 7},       // start from here in bank 3
        {7, 0x28000, 0x59FFF, 0, 9}, // up to the end of the last bank
        {4, 0, 0x5A000, 0x7F04, -1}, // beyond what the last bank fills
        {6, 0x1C000, 0, 0x7F04, -1}, // outside the window: not folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " " << std::hex << c.first << " " << c.second);
        if (fake->running()) ExcSysStop();
        fake->clear();
        EXPECT_EQ(ExcSysGo(ExcGoReq{c.mode, c.first, c.second}), c.expect);
        const std::vector<FakeCall> calls = fake->newCalls();
        if (c.kind < 0) {
            EXPECT_EQ(fake->newCount("ex_run"), 0);
            continue;
        }
        ASSERT_EQ(fake->newCount("ex_run"), 1);
        // Other driver calls may come before the run here, but ex_run has to be the last one.
        EXPECT_EQ(calls.back().args[0], uint64_t(c.kind));
    }
    if (fake->running()) ExcSysStop();
}

TEST_F(ExcControl, Stop) {
    EXPECT_EQ(ExcSysStop(), 0x0301) << "not running: the driver's answer";
    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    EXPECT_EQ(ExcSysStop(), 0);
    EXPECT_FALSE(fake->running());
    // Both driver codes are translated to the same answer, 0x7F03, and leave 2 as the stop result.
    for (int32_t code : {0x01A0, 0x02A2}) {
        fake->answer("ex_stop", code, 1);
        EXPECT_EQ(ExcSysStop(), 0x7F03);
        EXPECT_EQ(excStopResult(), 2);
    }
    // With a re-step count pending, a stop on a halted target answers 0 instead of the 0x0301 seen
    // above. The count jumps from 3 to 500, the number of internal steps at which a line step
    // gives up.
    excSetRestepCount(3);
    EXPECT_EQ(ExcSysStop(), 0) << "a re-step under way ends at its next stop";
    EXPECT_EQ(excRestepCount(), 500u);
    EXPECT_EQ(excStopResult(), 0);
    excSetRestepCount(0);
}

TEST_F(ExcControl, Reset) {
    // 11 is refused before any driver call, although its neighbours 10 and 12 are valid kinds.
    EXPECT_EQ(ExcSysReset(11), 0x7000);
    EXPECT_TRUE(fake->newCalls().empty());
    fake->regs()[0x0200] = 0;
    // Register 0x0201 is the stack pointer and serves as a marker: kind 9 leaves it alone, while
    // kind 12 writes the reset values and changes it to 0xFED0.
    fake->regs()[0x0201] = 0x1234;
    EXPECT_EQ(ExcSysReset(9), 0);
    EXPECT_EQ(fake->newNames(),
              (std::vector<std::string>{"ex_reset", "ex_getstatus", "ex_regread"}));
    EXPECT_EQ(fake->regs()[0x0201], 0x1234u);
    uint32_t prog = 9, addr = 9;
    char file[2049], func[2048];
    uint16_t line = 9;
    ASSERT_EQ(CrnGetCrnt(&prog, file, func, &line, &addr), 0);
    EXPECT_EQ(addr, 0u);
    EXPECT_STREQ(file, "-");

    fake->clear();
    EXPECT_EQ(ExcSysReset(12), 0);
    EXPECT_EQ(fake->newNames(),
              (std::vector<std::string>{"ex_reset", "ex_getstatus", "ex_regwrite", "ex_regread"}));
    EXPECT_EQ(fake->regs()[0x0201], 0xFED0u) << "register reset values";

    fake->clear();
    // When the driver's reset fails, the status is still read, but the register write and the PC
    // read are skipped and the driver's code is returned.
    fake->answer("ex_reset", 0x03A0, 1);
    EXPECT_EQ(ExcSysReset(12), 0x03A0);
    EXPECT_EQ(fake->newNames(), (std::vector<std::string>{"ex_reset", "ex_getstatus"}));

    fake->clear();
    EXPECT_EQ(ExcSysReset(10), 0);
    // The debugger reset: the stop, the tracer's mode, then the map build.
    EXPECT_EQ(fake->newNames(),
              (std::vector<std::string>{"ex_stop", "ex_trcmode", "ex_bussize", "ex_initimem2",
                                        "ex_initimem2", "ex_initrirm", "ex_stkmapping", "ex_clock",
                                        "ex_clock"}));

    DbgExit();
    fake->clear();
    EXPECT_EQ(ExcSysReset(9), 0) << "no initialised driver";
    EXPECT_TRUE(fake->newCalls().empty());
}

TEST_F(ExcControl, SwitchesReachTheDriver) {
    struct Case {
        const char* what;
        ErrCode (*call)();
        const char* drvCall; // nullptr: no driver call
        int32_t forced;      // forced driver answer, 0 none
        ErrCode expect;
        // First argument the driver must receive, compared only in rows that reach the driver
        // without a forced answer.
        uint64_t arg;
    };
    // The timer switch turns the driver's 0x0300 into 0x7001, whereas ExcSysGo hands the same code
    // through.
    const Case cases[] = {
        {"trace start", [] { return ExcTrc(0); }, "ex_trcrun", 0, 2, 0},
        {"trace stop", [] { return ExcTrc(1); }, "ex_trcrun", 0, 2, 1},
        {"trace bad value", [] { return ExcTrc(2); }, nullptr, 0, 0x7000, 0},
        {"trace switch", [] { return ExcTrcSW(5); }, nullptr, 0, 0, 0},
        {"timer bad value", [] { return ExcTim(2, 1, nullptr); }, nullptr, 0, 0x7000, 0},
        {"timer switch bad value", [] { return ExcTimSW(2, 1, nullptr); }, nullptr, 0, 0x7000, 0},
        {"timer switch while running", [] { return ExcTimSW(1, 1, nullptr); }, "ex_timesw", 0x0300,
         0x7001, 0},
        {"coverage run without coverage", [] { return ExcCov(0); }, nullptr, 0, 0x7F05, 0},
        {"coverage switch without coverage", [] { return ExcCovSW(1); }, nullptr, 0, 0x7F05, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake->clear();
        // Forced for one call only, so the answer cannot leak into a later row.
        if (c.forced) fake->answer(c.drvCall, c.forced, 1);
        EXPECT_EQ(c.call(), c.expect);
        std::vector<FakeCall> calls = fake->newCalls();
        if (!c.drvCall) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_STREQ(calls[0].name, c.drvCall);
        if (!c.forced) {
            EXPECT_EQ(calls[0].args[0], c.arg);
        }
    }
}

// The two calls have opposite senses: ExcTim sends switch 1 for value 0, while ExcTimSW sends its
// value unchanged.
TEST_F(ExcControl, TimerRecord) {
    uint16_t timers[2] = {1, 2};
    struct Case {
        bool run; // ExcTim, else ExcTimSW
        uint16_t value;
        uint16_t sw; // switch the driver receives
    };
    for (const Case& c :
         {Case{true, 0, 1}, Case{true, 1, 0}, Case{false, 1, 1}, Case{false, 0, 0}}) {
        fake->clear();
        c.run ? ExcTim(c.value, 2, timers) : ExcTimSW(c.value, 2, timers);
        std::vector<FakeCall> calls = fake->newCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_STREQ(calls[0].name, c.run ? "ex_timerun" : "ex_timesw");
        // The recorded argument is the address of the record. It is read after the call has
        // returned, so the record must outlive the call.
        auto* rec = reinterpret_cast<const ExTimSw*>(uintptr_t(calls[0].args[0]));
        EXPECT_EQ(rec->sw, c.sw) << c.run << " " << c.value;
        EXPECT_EQ(rec->count, 2);
        const auto* recTimers = rec->timers; // a copy: the packed field is not aligned
        // Compares pointers, not contents: the driver is given the caller's own array.
        EXPECT_EQ(recTimers, timers);
    }
}

TEST_F(ExcControl, CoverageSwitchWithTheEmulator) {
    // Replaces the session from SetUp with one on another driver personality, under which the
    // coverage calls reach the driver instead of answering 0x7F05.
    start("poddrv.so");
    uint16_t cov = 0, trc = 0;
    fake->answer("ex_covsw", 0x0300, 1);
    EXPECT_EQ(ExcCovSW(0), 0x7001);
    EXPECT_EQ(ExcChkSW(&cov, &trc), 0);
    EXPECT_EQ(cov, 0) << "kept even when the driver refused";
    EXPECT_EQ(trc, 1);
    EXPECT_EQ(ExcCovSW(1), 2);
    EXPECT_EQ(ExcCovSW(3), 0x7000);
    EXPECT_EQ(ExcCov(1), 2);
    ExcChkSW(&cov, &trc);
    EXPECT_EQ(cov, 1);
    // Only three calls are recorded, because the value 3 was refused before the driver.
    EXPECT_EQ(fake->newNames(), (std::vector<std::string>{"ex_covsw", "ex_covsw", "ex_covrun"}));
}

TEST_F(ExcControl, CpuStatus) {
    EXPECT_EQ(ExcGetCpuStatus(), 0);
    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    EXPECT_EQ(ExcGetCpuStatus(), 0x7001);
    // A failed status read passes the driver's code through, unlike the running state, which has
    // its own answer 0x7001.
    fake->answer("ex_getstatus", 0x0109, 1);
    EXPECT_EQ(ExcGetCpuStatus(), 0x0109);
    ExcSysStop();
}

} // namespace
