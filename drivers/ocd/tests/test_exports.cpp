// The driver's exports through the frame: gates, waiting for the lock,
// protocol errors at leave, stubs and the debug entries; the plug-in.
#include "../../frame/tests/frame_test_util.h"
#include "ocd_test_ops.h"
#include "session.h"

#include <exdrv.h>
#include <ocd.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

// One call of the record hook. `before` is the value the frame noted on entry: for ex_swbrkcond it
// is the caller's count.
struct Rec {
    uint8_t code;
    int32_t result;
    uint32_t before;
};
std::vector<Rec> g_records;
void keepRecord(const FrameCall& c, int32_t result) {
    g_records.push_back({c.code, result, c.before});
}

// The hooks and clocks can run on the second thread of waitWhileHeld() while the test changes
// their values, hence the atomics.
std::atomic<int32_t> g_startup{0};
int32_t startup() {
    return g_startup;
}
std::atomic<int> g_entryChecks{0};
// Answers 0 each time and so refuses nothing; the tests look at how often it was called.
int32_t entryCheck() {
    ++g_entryChecks;
    return 0;
}

std::atomic<uint32_t> g_ticks{1000};
uint32_t fakeTicks() {
    return g_ticks;
}
std::atomic<int64_t> g_secs{100};
// Counts the looks a waiting call takes at the clock, which tells a test that the waiter is in its
// loop without sleeping.
std::atomic<int> g_clockReads{0};
int64_t fakeSeconds() {
    ++g_clockReads;
    return g_secs;
}

class Ocd : public ::testing::Test {
  protected:
    // The hooks are filled in before install(). g_startup and g_records are reset here, but
    // g_ticks, g_secs and g_entryChecks keep what an earlier test left, so a test that depends on
    // them sets them itself.
    void SetUp() override {
        ops.ops.startup_check = startup;
        ops.ops.entry_status = entryCheck;
        ops.ops.record = keepRecord;
        ops.install();
        ocd_reset_state();
        g_startup = 0;
        g_records.clear();
        frame_set_clocks(fakeTicks, fakeSeconds);
        cfg_set_module_path((dirs.dir + "/ocddrv.so").c_str());
    }
    // The fakes must not stay in the frame for tests outside this fixture.
    void TearDown() override { frame_set_clocks(nullptr, nullptr); }
    OcdTestOps ops;
    PrivateDirs dirs;
};

struct GateCase {
    const char* what;
    bool session, lost;
    int32_t startup;
    std::function<int32_t()> call;
    uint8_t code;
    int32_t expect;
};

TEST_F(Ocd, GatesOfTheLock) {
    // Static, so that the lambda can use it without a capture.
    static ExMemReq req;
    const auto memread = [] { return ocd::ex_memread(&req); };
    // ex_boardinfo2 without a record stands for the calls a session does not
    // need (its operation refuses it with 0x0400 before any exchange).
    const auto getenv = [] { return ocd::ex_boardinfo2(nullptr); };
    const auto boardinfo = getenv;
    const auto initexec = [] { return ocd::ex_initexec(nullptr, 0, nullptr); };
    const auto exit = [] { return ocd::ex_exit(1); };
    // The rows fix which refusal wins. A lost link gives 0x0109 even to a call that needs no
    // session. A failed start-up stops ex_memread with its own code, while ex_boardinfo2 goes on
    // to its own 0x0400. The 0x0400 of ex_memread in a session comes from the operation, which was
    // let through and got a zeroed request.
    const GateCase cases[] = {
        {"memread before the session", false, false, 0, memread, 12, 0x0100},
        {"boardinfo2 before the session", false, false, 0, getenv, 124, 0x0400},
        {"boardinfo2 before the session, again", false, false, 0, boardinfo, 124, 0x0400},
        {"boardinfo2 before the session, link lost", false, true, 0, getenv, 124, 0x0109},
        {"second initexec", true, false, 0, initexec, 2, 0x01A6},
        {"memread in the session", true, false, 0, memread, 12, 0x0400},
        {"exit after link loss", true, true, 0, exit, 0, 0x0109},
        {"memread after link loss", true, true, 0, memread, 12, 0x0109},
        {"boardinfo2 after link loss", true, true, 0, boardinfo, 124, 0x0109},
        {"memread after a failed start-up", true, false, 0x010A, memread, 12, 0x010A},
        {"boardinfo2 after a failed start-up", false, false, 0x010A, boardinfo, 124, 0x0400},
    };
    for (const GateCase& c : cases) {
        sess_set_open(c.session);
        sess_set_security_state(c.session ? 1 : 0);
        ocd_set_link_lost(c.lost);
        g_startup = c.startup;
        g_records.clear();
        EXPECT_EQ(c.call(), c.expect) << c.what;
        // ASSERT, since the next lines read the first record.
        ASSERT_EQ(g_records.size(), 1u) << c.what << ": the record is written also when refused";
        EXPECT_EQ(g_records[0].code, c.code) << c.what;
        EXPECT_EQ(g_records[0].result, c.expect) << c.what;
        // The state goes back to normal before the healing call, which has to pass the start-up
        // check to take the lock and set the count right.
        g_startup = 0;
        ocd_set_link_lost(false);
        sess_set_open(false);
        ocd::ex_boardinfo2(nullptr); // heals a busy count the unlocked path left
        EXPECT_EQ(frame_lock_state().busy, 0) << c.what;
    }
}

TEST_F(Ocd, FailedStartUpLeavesBusyBelowZeroUntilTheNextLockedCall) {
    g_startup = 0x0100;
    EXPECT_EQ(ocd::ex_boardinfo2(nullptr), 0x0400);
    // The call ran without taking the lock, yet its end still counted down from 0. The next call
    // that does take the lock brings the count back to 0.
    EXPECT_EQ(frame_lock_state().busy, -1);
    g_startup = 0;
    EXPECT_EQ(ocd::ex_boardinfo2(nullptr), 0x0400);
    EXPECT_EQ(frame_lock_state().busy, 0);
}

// Holds the lock on this thread while `waiter` runs on another; returns the
// waiter's result once `release` has let it end.
int32_t waitWhileHeld(std::function<int32_t()> waiter, std::function<void()> release) {
    EXPECT_EQ(cmdlock_enter(4), 0);
    // Set to 0 after this thread has the lock, so that only the looks of the waiter are counted.
    g_clockReads = 0;
    // std::launch::async forces a thread of its own; a deferred call would run inside get() and
    // never wait for the lock.
    auto result = std::async(std::launch::async, waiter);
    release();
    // Real seconds, unlike the fake clock: a bound for a waiter that does not give up.
    const bool done = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The lock is released before get(), so that a waiter still in its loop can enter and end and
    // get() does not block for good.
    cmdlock_leave(4, 0);
    EXPECT_TRUE(done) << "the waiter never gave up";
    return result.get();
}

void waitForClockReads(int n) {
    while (g_clockReads < n)
        std::this_thread::yield();
}

TEST_F(Ocd, WaitLimitFromMonTimeOut) {
    struct Case {
        const char* montimeout;
        int64_t lastHeld; // last second that still waits; 0: fails on the second pass
    };
    // The wait starts at second 100. A setting of 3 is raised to 5, so 105 still waits and 106
    // gives up; 7 waits through 107. With 0 there is no waiting time, and the call fails without
    // any change of the clock.
    const Case cases[] = {{"0", 0}, {"3", 105}, {"5", 105}, {"7", 107}};
    ExEnvInfo env{};
    for (const Case& c : cases) {
        setenv("IEZJQ0_MONTIMEOUT", c.montimeout, 1);
        // The setting is read from the environment here, so this has to follow setenv().
        cfg_montimeout();
        g_secs = 100;
        const int32_t rc = waitWhileHeld([&] { return ocd::ex_getenv(&env); },
                                         [&] {
                                             if (!c.lastHeld) return;
                                             // Two looks make sure that the waiter has noted 100
                                             // as its start before the clock jumps.
                                             waitForClockReads(2);
                                             g_secs = c.lastHeld;
                                             // Three more looks with the clock on the last allowed
                                             // second show that the call is still waiting there;
                                             // one second later it has to give up.
                                             const int seen = g_clockReads;
                                             waitForClockReads(seen + 3);
                                             g_secs = c.lastHeld + 1;
                                         });
        EXPECT_EQ(rc, 0x0103) << "MonTimeOut " << c.montimeout;
        if (c.lastHeld) {
            // The two looks before the jump and the three after it.
            EXPECT_GE(g_clockReads, 5) << "MonTimeOut " << c.montimeout;
        }
    }
}

TEST_F(Ocd, CancelEndsAWaitButIsForgottenWhenIdle) {
    ExEnvInfo env{};
    EXPECT_EQ(ocd::ex_cancel(), 0);
    EXPECT_EQ(frame_lock_state().cancel, 0u) << "a cancel while idle is not remembered";
    const int32_t rc = waitWhileHeld([&] { return ocd::ex_getenv(&env); },
                                     [] {
                                         // One look at the clock proves that the call is waiting;
                                         // a cancel sent earlier would find the lock without a
                                         // waiter and could be forgotten.
                                         waitForClockReads(1);
                                         // Answers 0 although this thread holds the lock, so the
                                         // cancel itself does not wait for it.
                                         EXPECT_EQ(ocd::ex_cancel(), 0);
                                     });
    EXPECT_EQ(rc, 0x0103);
    // The waiter used up the cancel when it gave up, so the next wait is not ended by it.
    EXPECT_EQ(frame_lock_state().cancel, 0u);
    EXPECT_EQ(frame_lock_state().busy, 0);
    g_startup = 0x010A;
    EXPECT_EQ(ocd::ex_cancel(), 0x010A);
}

TEST_F(Ocd, ProtocolErrorAtLeave) {
    // The session is needed to get past the lock's gate to the stub, whose plain answer is 2.
    sess_set_open(true);
    g_entryChecks = 0;
    EXPECT_EQ(ocd::ex_trcclear(), 2);
    EXPECT_EQ(g_entryChecks, 1);
    // The fake tick count has not moved since the first call, so 0 ms have passed and the entry
    // check is left out.
    EXPECT_EQ(ocd::ex_trcclear(), 2);
    EXPECT_EQ(g_entryChecks, 1) << "the adapter answered less than 5 ms ago";

    // The error is seen when the call leaves: the stub's 2 is replaced by 0x01A0, the lock-out is
    // set, and both the error and the answered mark are cleared.
    ocd_set_protocol_error(true);
    ocd_set_answered();
    EXPECT_EQ(ocd::ex_trcclear(), 0x01A0);
    EXPECT_TRUE(ocd_locked_out());
    EXPECT_FALSE(ocd_protocol_error());
    EXPECT_FALSE(ocd_get_answered());
    EXPECT_EQ(ocd::ex_trcclear(), 2);
    EXPECT_EQ(g_entryChecks, 2) << "the error forces the next entry check";

    ocd_set_protocol_error(true);
    EXPECT_EQ(ocd::ex_boardinfo2(nullptr), 0x0400) << "a leave-exempt code keeps its result";
    // The error is used up even where it does not change the result.
    EXPECT_FALSE(ocd_protocol_error());

    ocd_set_answered();
    g_ticks = 5000;
    EXPECT_EQ(ocd::ex_trcclear(), 2);
    EXPECT_EQ(frame_lock_state().last_answer, 5000u) << "an answer notes the time";
    EXPECT_FALSE(ocd_get_answered());
}

TEST_F(Ocd, StubsAndRecords) {
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t expect;
        // Number of records the call must write; of these stubs only the locked one writes any.
        int records;
    };
    const Case cases[] = {
        {"locked stub", [] { return ocd::ex_trcread(0, 0); }, 2, 1},
        {"plain stub 2", [] { return ocd::ex_backrun(0, 0); }, 2, 0},
        {"plain stub 0", [] { return ocd::ex_cpuregread(0, 0); }, 0, 0},
        {"initcomm answers the lock", [] { return ocd::ex_initcomm(0); }, 0, 0},
        {"maskopt2 has no record", [] { return ocd::ex_maskopt2(0, 0); }, 2, 0},
    };
    sess_set_open(true);
    for (const Case& c : cases) {
        g_records.clear();
        EXPECT_EQ(c.call(), c.expect) << c.what;
        EXPECT_EQ(int(g_records.size()), c.records) << c.what;
    }
    uint16_t count = 3;
    ExSwBrkItem items[3]{};
    g_records.clear();
    const int32_t rc = ocd::ex_swbrkcond(0, uintptr_t(&count), uintptr_t(items));
    EXPECT_EQ(rc, 0x03A0) << "no monitor";
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].result, rc);
    // The count is noted on entry, so it is in the record although the call was refused.
    EXPECT_EQ(g_records[0].before, 3u);
}

// Before a session the reads fail and leave zeros (the values through the
// monitor: OcdWhole.DebugCommandReadsThroughTheMonitor).
TEST_F(Ocd, DebugCommandReadOut) {
    struct Case {
        uint32_t code;
        uint16_t size;
        uint8_t expect[6];
    };
    const uint8_t F = 0xAA;
    const Case cases[] = {
        {0x0FFFFFF4, 4, {0, 0, 0, 0, F, F}},
        {0x0FFFFFF0, 4, {0, 0, 0, 0, F, F}},
        {0x0FFFFFF4, 2, {0, 0, F, F, F, F}}, // size 2 clears and reads nothing
        {0x12345678, 4, {0, 0, 0, 0, F, F}},
        {0x0FFFFFF4, 0xFFFF, {F, F, F, F, F, F}}, // bypass marker: nothing cleared or read
    };
    for (const Case& c : cases) {
        // Six bytes for reads of at most four: the last two must keep the filler and show that
        // nothing is written past the size asked for.
        uint8_t buf[6];
        std::memset(buf, F, sizeof buf);
        EXPECT_EQ(ocd::D_Command(c.code, c.size, buf), 0) << std::hex << c.code << " " << c.size;
        EXPECT_EQ(std::memcmp(buf, c.expect, sizeof buf), 0) << std::hex << c.code << " " << c.size;
    }
    g_startup = 0x010A;
    uint8_t buf[4] = {F, F, F, F};
    // The start-up check comes before the bypass marker, so this size, which is answered with 0
    // above, now gives the start-up code.
    EXPECT_EQ(ocd::D_Command(0x0FFFFFF4, 0xFFFF, buf), 0x010A);
    EXPECT_EQ(ocd::D_Command(0x0FFFFFF4, 4, buf), 0x010A);
}

TEST_F(Ocd, OverrideWordThroughECommand) {
    // The word travels low byte first: 01 02 00 80 becomes 0x80000201.
    uint8_t word[4] = {0x01, 0x02, 0x00, 0x80};
    // Another code, and below it the right code with size 2, are answered with 0 but do not touch
    // the word. A caller cannot tell from the result whether the word was taken.
    EXPECT_EQ(ocd::E_Command(0x0FFFFFF8, 4, word), 0);
    EXPECT_EQ(tgt_override_word(), 0u);
    EXPECT_EQ(ocd::E_Command(0x0FFFFFFC, 2, word), 0);
    EXPECT_EQ(tgt_override_word(), 0u);
    EXPECT_EQ(ocd::E_Command(0x0FFFFFFC, 4, word), 0);
    EXPECT_EQ(tgt_override_word(), 0x80000201u);
    uint8_t back[4] = {};
    EXPECT_EQ(ocd::D_Command(0x0FFFFFFC, 4, back), 0);
    EXPECT_EQ(std::memcmp(back, word, 4), 0);
    EXPECT_TRUE(g_records.empty()) << "the debug entries write no record";
}

TEST_F(Ocd, BoardInfo2PreferredAdapterName) {
    const std::string longName(400, 'n');
    BoardInfo2 rec{};
    rec.in.adapter_name = longName.c_str();
    // Eight bytes, so the closing zero of the text is part of the tag.
    std::memcpy(rec.tag, "INFO2EX", 8);
    // The name is kept even though the start-up fails, so the results of these calls are not
    // looked at. Of the 400 characters 251 remain.
    g_startup = 0x0100;
    ocd::ex_boardinfo2(&rec);
    EXPECT_EQ(std::string(exstate_preferred_name()), longName.substr(0, 251));
    rec.in.adapter_name = "other";
    // One other letter in the tag is enough for the new name to be ignored, and the long one
    // stays.
    std::memcpy(rec.tag, "INFO2EY", 8);
    ocd::ex_boardinfo2(&rec);
    EXPECT_EQ(std::string(exstate_preferred_name()).size(), 251u) << "no tag, no name";
    std::memcpy(rec.tag, "INFO2EX", 8);
    ocd::ex_boardinfo2(&rec);
    EXPECT_STREQ(exstate_preferred_name(), "other");
}

// The plug-in loads by name and exports every name of the interface.
TEST(OcdPlugin, LoadsByNameWithEveryExport) {
    PrivateDirs dirs;
    HMODULE m = LoadLibraryA("ocddrv.DLL");
    ASSERT_NE(m, nullptr);
    const char* const names[] = {
        "ex_exit",          "ex_initexec",    "ex_reset",        "ex_getenv",     "ex_getstatus",
        "ex_setenv",        "ex_initimem",    "ex_mapping",      "ex_stkmapping", "ex_memread",
        "ex_memwrite",      "ex_memfill",     "ex_memcopy",      "ex_memsearch",  "ex_memcompare",
        "ex_regread",       "ex_regwrite",    "ex_sfrread",      "ex_sfrwrite",   "ex_evncond",
        "ex_evnintgcond",   "ex_run",         "ex_step",         "ex_stop",       "ex_hwbrkevent",
        "ex_trcsw",         "ex_trcrun",      "ex_trcmode",      "ex_trcclear",   "ex_trcevent",
        "ex_trcsearch",     "ex_trcseek",     "ex_trcdelay",     "ex_trcread",    "ex_trcdatasel",
        "ex_trcdatacount",  "ex_covsw",       "ex_covrun",       "ex_covclear",   "ex_covsearch",
        "ex_covread",       "ex_covwrite",    "ex_timesw",       "ex_timerun",    "ex_timeclear",
        "ex_timeread",      "ex_timeevent2",  "ex_clock",        "ex_pincont",    "ex_rirmread",
        "ex_swbrkcond",     "ex_sysclk",      "ex_combsw",       "ex_trcrate",    "ex_timemode",
        "ex_m_montimeout",  "E_Command",      "D_Command",       "ex_rrmmapping", "ex_rrmread",
        "ex_rrmclear",      "ex_trgoutevent", "ex_initcomm",     "ex_boardinfo",  "ex_socunitinfo2",
        "ex_timeread2",     "ex_evncond2",    "ex_evnintgcond2", "ex_initimem2",  "ex_boardinfo2",
        "ex_maskopt2",      "ex_cancel",      "ex_init",         "ex_btrcrun",    "ex_evnmemmap",
        "ex_extread",       "ex_getiramseg",  "ex_initrirm",     "ex_m_ioread",   "ex_m_iowrite",
        "ex_rmemread",      "ex_backrun",     "ex_backstep",     "ex_dcuregread", "ex_dcuregwrite",
        "ex_hndsw",         "ex_pipesw",      "ex_simmodesw",    "ex_tagevnsw",   "ex_bussize",
        "ex_covmapping",    "ex_evnmemcond",  "ex_project",      "ex_stubset",    "ex_swbrkvect",
        "ex_tagmemcond",    "ex_timeevent",   "ex_trcsnap",      "ex_cpuregread", "ex_cpuregwrite",
        "ex_jtagtest",      "M_Command",      "DebugTrcRead",    "DebugTrcWrite", "ex_mdcuregread",
        "ex_tapbypassinfo", "ex_mdcuregwrite"};
    // EXPECT and not ASSERT, so that one run reports each missing name.
    for (const char* n : names)
        EXPECT_NE(GetProcAddress(m, n), nullptr) << n;
    ExMemReq req{};
    BoardInfo info{};
    EXPECT_EQ(MvxProc<int32_t (*)(void*)>(m, "ex_memread")(&req), 0x0100) << "no adapter";
    // The filler makes the flags of 0 below mean something: the plug-in has written them even
    // though the call failed.
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(MvxProc<int32_t (*)(void*)>(m, "ex_boardinfo")(&info), 0x0100) << "no adapter";
    EXPECT_STREQ(info.ident, "V1.00") << "only the version text, from the plug-in's own record";
    EXPECT_EQ(info.flags, 0u);
    // This stub answers 2 without an adapter, while ex_memread above is refused with 0x0100: it
    // does not pass the gate.
    EXPECT_EQ(MvxProc<int32_t (*)(uint32_t, uint32_t)>(m, "ex_backrun")(0, 0), 2);
}

} // namespace
