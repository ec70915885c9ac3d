// ocddrvr's status model against hwsim's second-core TAPSTICK2: the flags
// from the connection state, the voltage mode byte, the stop work, the
// reconnect after a power loss, ex_getstatus and ex_getenv; the clocks.
#include "ocdr_fixture.h"
#include "ocdr_swbrk.h"

#include <exdrv.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Counts matches of what in s. The search resumes one character after a match, so overlapping ones
// count too: "aa" is found twice in "aaa".
size_t tokens(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// Tests change the simulated board through board(), let the driver notice through stat_poll() or
// stat_exestat(), and compare the flags, break factors and saved PC with what the change should
// bring. The poll turns the adapter's connection state into flags; stat_exestat() also does the
// work due after a stop. trail() gives the traffic since its last call, so tests empty it just
// before the step they want to watch. SetUp does the same after claiming T1, which keeps the
// start-up's requests out.
class Status : public ocdrtest::Driver {
  protected:
    void SetUp() override {
        start({"tapstick2:instance=T1,core=r"});
        ASSERT_EQ(ocdr::exstate_check(), 0);
        ocdr_facts().sessionOpen = true;
        trail("T1");
    }
    // The session's connect: one poll, then connected.
    void connect() {
        ocdr::stat_poll();
        // Set by hand. Until then ex_getstatus gives FFFFFFFF as the PC and ex_getenv leaves the
        // control code's version empty.
        ocdr_status_model().connected = true;
    }
    void board(const std::string& cmd) { ASSERT_TRUE(sim->ok("board T1 " + cmd)) << cmd; }
    // A run started as the driver's start marks it: the run state and the
    // running flag, so no export's entry poll takes the old flags for a stop.
    void runStarted() {
        board("go 1");
        ocdr::stat_setrunstate(1);
        ocdr::stat_setflags(~0u, 1);
    }
    // The stop context's PC (F07E8 low first, bits 16-19 at FFE1E), as the
    // chip leaves it at a stop.
    void stopPc(uint32_t pc) {
        char poke[48];
        // For 0xF1234 this writes 34 12 at F07E8, and the poke after it writes 0f at FFE1E.
        std::snprintf(poke, sizeof poke, "poke f07e8 %02x%02x", pc & 0xFF, (pc >> 8) & 0xFF);
        board(poke);
        std::snprintf(poke, sizeof poke, "poke ffe1e %02x", (pc >> 16) & 0x0F);
        board(poke);
    }
    // The simulator's record of the values set on the adapter, as two-digit hex bytes with a space
    // between: byte n starts at index 3n.
    std::string kept() {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 kept", &rest));
        return rest;
    }
};

TEST_F(Status, FlagsFromTheConnectionState) {
    struct Case {
        const char* what;
        const char* cmd;
        uint32_t flags;
    } cases[] = {
        {"powered and stopped", "halt", 0x40},
        {"running", "go 1", 0x41},
        {"running, shown as 4", "go 4", 0x41},
        {"the first reset", "reset", 0x80008040},
        {"a later reset sets no bit 31", "reset", 0x00008040},
        {"nothing new", "halt", 0x40},
        {"reset held", "hold 1", 0x00008040},
        {"released", "hold 0", 0x40},
        {"target lost: no power, no reset", "lost 1", 0},
        {"back", "lost 0", 0x40},
        {"no power", "power 0", 0},
    };
    // Rows build on one another and must keep their order: the board stays as the last command
    // left it, and bit 31 appears at the first reset alone. The halt after the resets gives 0x40
    // because the poll before it has already taken the reset mark.
    for (const Case& c : cases) {
        board(c.cmd);
        EXPECT_EQ(ocdr::stat_poll(), c.flags) << c.what;
        EXPECT_EQ(ocdr::stat_flags(), c.flags) << c.what;
    }
    // The reset line itself: 1 held (or a reset seen), 2 high, 0 unpowered.
    const std::pair<const char*, uint8_t> lines[] = {
        {"power 1", 2}, {"hold 1", 1}, {"hold 0", 2}, {"power 0", 0}, {"power 1", 2}};
    for (const auto& [cmd, s2] : lines) {
        board(cmd);
        ocdr::stat_poll(); // takes the reset marks
        uint8_t s[5] = {};
        ASSERT_TRUE(adp_connstate(s));
        EXPECT_EQ(s[2], s2) << cmd;
    }
    // Gives the five state bytes outright until conn off. S3, the fourth, is 1 again, yet bit 31
    // stays clear.
    board("conn 2 1 1 1 3b");
    EXPECT_EQ(ocdr::stat_poll(), 0x8040u) << "S3 again: bit 31 once a process";
    board("conn off");
    board("power 1");
    board("hold 1");
    // No stat_poll() follows the board command, so with argument 1 the call has to fetch the state
    // itself.
    EXPECT_EQ(ocdr::stat_cpustat(1), 0x10u) << "reset seen";
    board("hold 0");
    EXPECT_EQ(ocdr::stat_cpustat(1), 0u);
    // The line is high again by now; the driver's own hold is enough for the same 0x10.
    ocdr::stat_setresethold(0x8000);
    EXPECT_EQ(ocdr::stat_cpustat(0), 0x10u) << "held by ex_reset";
}

TEST_F(Status, VoltageModeByteFollowsTheFirstLimit) {
    // 5.000 V with the reading 0x33 shows as 59 (0x3B).
    ASSERT_EQ(adp_setmodes(1, 0xFF), 1);
    ASSERT_EQ(adp_voltlimit1(0x3B), 1);
    ocdr::stat_poll();
    EXPECT_EQ(kept(), "3b 01 00 00 00") << "S4 not above the limit";
    // One lower than the reading: 0x3B is above 0x3A, so the third byte turns to 01. Equality, as
    // before, is not enough.
    ASSERT_EQ(adp_voltlimit1(0x3A), 1);
    ocdr::stat_poll();
    EXPECT_EQ(kept(), "3a 01 01 00 00");
    // 1388 is hexadecimal for 5000 mV, the voltage already there, so the poll's a07 is the whole
    // traffic.
    board("volt 1388"); // unchanged: nothing sent
    trail("T1");
    ocdr::stat_poll();
    EXPECT_EQ(trail("T1"), "a07");
}

TEST_F(Status, StopWorkAfterARun) {
    connect();
    board("poke fffa1 05");
    board("poke fffa4 02");
    struct Case {
        uint8_t breakStatus;
        uint32_t factor;
        uint32_t pc;       // saved PC after the stop, from 0x2000
        bool clearingRun;
    } cases[] = {
        {0x10, 0x200000, 0x1FFF, false},  // software break: the PC moves back
        {0x01, 0x1000000, 0x2000, true},  // a break-register stop keeps the PC
        {0x02, 0x1000010, 0x2000, true},
        {0x04, 0x800, 0x2000, false},
        {0x08, 0x100000, 0x2000, false},
    };
    ocdr::ctx().sp = 0xFEF80;
    ocdr::swb_init();
    board("poke c3 f7"); // the option byte in break mode 0, as a resume wants it
    for (const Case& c : cases) {
        // Without this a factor from the row before could stand in for the one this row's break
        // status has to produce.
        ocdr::stat_clearbrkfact();
        char poke[32];
        std::snprintf(poke, sizeof poke, "poke fff8a %02x", c.breakStatus);
        board(poke);
        runStarted();
        EXPECT_EQ(ocdr::stat_exestat(0), 1u);
        // The break status was poked before the run began, and it must not count as a factor until
        // the chip stops.
        EXPECT_EQ(ocdr::stat_brkfact(1), 0u) << "running";
        board("halt");
        // The PC has to be in place before stat_exestat(), which reads the stop context and, for a
        // software break, takes 1 off: 0x2000 becomes 0x1FFF.
        stopPc(0x2000);
        trail("T1");
        EXPECT_EQ(ocdr::stat_exestat(0), 0u);
        EXPECT_EQ(ocdr::stat_runstate(), 0);
        const std::string t = trail("T1");
        EXPECT_NE(t.find("92@f07e0#08"), std::string::npos) << t << ": the context read";
        EXPECT_EQ(t.find("95") != std::string::npos, c.clearingRun) << t << ": the clearing run";
        EXPECT_EQ(ocdr::stat_brkfact(1), c.factor) << int(c.breakStatus);
        EXPECT_EQ(ocdr::ctx_savedpc(), c.pc) << int(c.breakStatus);
        uint8_t a4 = 0, a1 = 0;
        ocdr::stat_stopclocks(&a4, &a1);
        EXPECT_EQ(a4, 0x02);
        EXPECT_EQ(a1, 0x05);
        EXPECT_EQ(ocdr::stat_exestat(1), 0u) << "the work is done once";
    }
    EXPECT_EQ(kept().substr(3, 2), "01") << "0A with first byte 1";
}

// Each stop's clock registers become the remembered ones, not only the
// first stop's of the process.
TEST_F(Status, EveryStopRemembersItsClockRegisters) {
    connect();
    ocdr::ctx().sp = 0xFEF80;
    ocdr::swb_init();
    // Both registers differ between the two passes, so values kept from the first stop would fail
    // the second.
    for (const auto& [a4, a1] : {std::pair<uint8_t, uint8_t>{0x02, 0x05}, {0x03, 0x04}}) {
        char poke[32];
        std::snprintf(poke, sizeof poke, "poke fffa1 %02x", a1);
        board(poke);
        std::snprintf(poke, sizeof poke, "poke fffa4 %02x", a4);
        board(poke);
        board("poke fff8a 00");
        runStarted();
        board("halt");
        stopPc(0x2000);
        EXPECT_EQ(ocdr::stat_exestat(0), 0u);
        uint8_t r4 = 0, r1 = 0;
        ocdr_sfr_remembered(&r4, &r1);
        EXPECT_EQ(r4, a4);
        EXPECT_EQ(r1, a1);
    }
}

TEST_F(Status, StopWorkFailureAndOtherRuns) {
    connect();
    ocdr::stat_setrunstate(4);
    EXPECT_EQ(ocdr::stat_exestat(0), 0u);
    EXPECT_EQ(ocdr::stat_runstate(), 0) << "a step ended";
    ocdr::stat_setrunstate(2);
    // The run state goes back to 0 even though the read fails, so the failed work does not stay
    // pending.
    board("fail m92");
    trail("T1");
    EXPECT_EQ(ocdr::stat_exestat(1), 0u);
    const std::string t = trail("T1");
    EXPECT_EQ(tokens(t, "92@"), 1u) << t << ": a failed read ends the work";
    EXPECT_EQ(ocdr::stat_runstate(), 0);
}

TEST_F(Status, PowerLossWhileStoppedReconnects) {
    board("poke 0 d000d400"); // the monitor's vectors: the connect succeeds
    connect();
    EXPECT_EQ(ocdr::stat_poll(), 0x40u);
    ocdr::stat_addbrkfact(0x800);
    board("power 0");
    EXPECT_EQ(ocdr::stat_poll(), 0u);
    // The factor 0x800 added before does not show here; loss of power decides the answer, and no
    // reconnect is sent while it lasts.
    EXPECT_EQ(ocdr::stat_exestat(1), 0x4000004u);
    EXPECT_EQ(tokens(trail("T1"), "a0b"), 0u);
    board("power 1");
    const uint32_t f = ocdr::stat_poll();
    // The mask tests two bits at once: bit 31 must be set and bit 0, running, clear.
    EXPECT_EQ(f & 0x80000001u, 0x80000000u) << "a reset, not running";
    EXPECT_NE(tokens(trail("T1"), "a0b"), 0u) << "the reconnect";
    EXPECT_EQ(ocdr::stat_brkfact(1), 0u) << "cleared without rebuild";
    EXPECT_EQ(ocdr::stat_cpustat(0), 0x10u);
    EXPECT_EQ(ocdr::stat_poll() & 0x80000000u, 0u) << "once";
    EXPECT_EQ(tokens(trail("T1"), "a0b"), 0u);

    // A failed reconnect leaves the flags as read.
    board("fail a0b");
    board("power 0");
    // This poll lets the driver see the loss, which makes the next one, with power back, try the
    // reconnect.
    ocdr::stat_poll();
    board("power 1");
    EXPECT_EQ(ocdr::stat_poll() & 0x80000000u, 0u);
}

TEST_F(Status, ResetDuringARunReattaches) {
    connect();
    board("go 1");
    ocdr::stat_setrunstate(1);
    ocdr::stat_poll();
    board("hold 1");
    // The running flag is kept through the reset so that the poll after the release can re-attach.
    // With option 304 set, the same hold clears it.
    EXPECT_EQ(ocdr::stat_poll() & 1u, 1u) << "stopped in reset still shows running";
    trail("T1");
    board("hold 0");
    board("go 1");
    EXPECT_EQ(ocdr::stat_poll() & 1u, 1u);
    const std::string t = trail("T1");
    EXPECT_NE(t.find(" 90 "), std::string::npos) << t << ": re-attached to the monitor";
    ASSERT_EQ(setUnitStopped(304, 1), 0) << "the non-stop option";
    ocdr::stat_poll();
    board("hold 1");
    EXPECT_EQ(ocdr::stat_poll() & 1u, 0u) << "the non-stop option reports the stop";
}

TEST_F(Status, GetStatus) {
    ExStatus st{};
    ASSERT_EQ(ocdr_ex::ex_getstatus(&st), 0);
    EXPECT_EQ(st.pc_value, 0xFFFFFFFFu) << "not connected";
    EXPECT_EQ(st.exestat, 0u);
    connect();
    board("poke fff8a 08");
    runStarted();
    ASSERT_EQ(ocdr_ex::ex_getstatus(&st), 0);
    EXPECT_EQ(st.exestat & 3u, 1u);
    EXPECT_EQ(st.pc_value, 0xFFFFFFFFu);
    EXPECT_EQ(st.hwbrfact, 0u);
    board("halt");
    stopPc(0xF1234);
    // No poll comes first: ex_getstatus itself notices the stop, does the stop work and turns
    // break status 08 into 0x100000.
    ASSERT_EQ(ocdr_ex::ex_getstatus(&st), 0);
    EXPECT_EQ(st.exestat, 0u);
    EXPECT_EQ(st.hwbrfact, 0x100000u);
    EXPECT_EQ(st.pc_value, 0xF1234u);
    board("power 0");
    ASSERT_EQ(ocdr_ex::ex_getstatus(&st), 0);
    EXPECT_EQ(st.exestat, 0x4000004u);
    EXPECT_EQ(st.pc_value, 0xFFFFFFFFu);
}

TEST_F(Status, Environment) {
    ExEnvInfo e;
    // The fill makes sure that the zeros and string ends checked below were written by ex_getenv.
    std::memset(&e, 0xEE, sizeof e);
    connect();
    ASSERT_EQ(ocdr_ex::ex_getenv(&e), 0);
    EXPECT_STREQ(e.micro_ver, "OCD Control Code V1.04");
    EXPECT_STREQ(e.exec_ver, "ZJQ0R TAPS2 Executor E0.00?");
    EXPECT_EQ(e.pkt_ver[0], 0);
    EXPECT_EQ(e.evn_num, 2);
    EXPECT_EQ(e.evn_acc_num, 1);
    EXPECT_EQ(e.tim_num, 0);
    EXPECT_EQ(e.cap_flags, 0x802200u);
    board("code 2 85");
    ASSERT_EQ(ocdr_ex::ex_getenv(&e), 0);
    EXPECT_STREQ(e.micro_ver, "OCD Control Code V2.05 (B)");
    board("go 1");
    ocdr::stat_poll();
    EXPECT_EQ(ocdr_ex::ex_getenv(&e), 768);
    board("halt");
    board("power 0");
    ocdr::stat_poll();
    EXPECT_EQ(ocdr_ex::ex_getenv(&e), 928);
    // Power is still off, but without a connection the call answers 0 instead of 928.
    ocdr_status_model().connected = false;
    ASSERT_EQ(ocdr_ex::ex_getenv(&e), 0);
    EXPECT_EQ(e.micro_ver[0], 0) << "no control code before the connection";
}

TEST_F(Status, SecondBoardRecordSetsTheSupplyValues) {
    BoardInfo2 r{};
    ocdr_facts().sessionOpen = false;
    ocdr::stat_poll();
    ASSERT_EQ(ocdr_ex::ex_boardinfo2(&r), 0);
    // Break mode on: 1100 mV and 1200 mV with the reading 0x33.
    const std::string k = kept();
    // 1100 mV becomes 0d in the first byte and 1200 mV becomes 0e in the fourth, which starts at
    // index 9.
    EXPECT_EQ(k.substr(0, 2), "0d");
    EXPECT_EQ(k.substr(9, 2), "0e");
    EXPECT_EQ(r.info.flags & 0x8000u, 0x8000u);
    board("fail a05");
    EXPECT_EQ(ocdr_ex::ex_boardinfo2(&r), 416);
}

TEST(OcdrClocks, DerivedCommunicationClock) {
    ocdr_reset_status();
    struct Case {
        int mode;
        uint32_t version;
        uint16_t count;
        uint8_t byte;
        uint32_t hz;
    } cases[] = {
        {1, 400, 100, 0x00, 256000000u / 100 * 800 / 800 * 100},
        {1, 408, 100, 0xC0, 213330000u / 100 * 667 / 667 * 100},
        {1, 400, 100, 0x40, 1000000},   // another byte: not derived
        {2, 400, 5184, 0x00, 1000000},  // not above 5184
        {2, 400, 6000, 0x00, 92160000u / 6000 * 100},
    };
    // Order matters, since mode 2 derives a clock just where none is derived yet. The third row
    // drops the clock of the second and falls back to 1000000, which lets the last one reach
    // 92160000 / 6000 * 100 = 1536000.
    for (const Case& c : cases) {
        mon_chip().adapterVersion = c.version;
        ocdr::clk_derive(c.mode, c.count, c.byte);
        EXPECT_EQ(ocdr::clk_comm(), c.hz) << c.mode << " " << c.count;
    }
    ocdr::clk_derive(1, 200, 0x80);
    ocdr::clk_derive(2, 6000, 0);
    EXPECT_EQ(ocdr::clk_comm(), 256000000u / 200 * 100) << "mode 2 keeps a derived clock";
    EXPECT_EQ(ocdr::clk_ratio(), 800u);
    // The main clock goes in as kHz and comes out as Hz, 16000 giving 16000000; the sub clock is
    // in Hz both ways.
    ocdr::clk_set(16000, 32768);
    uint32_t hz = 0, sub = 0;
    ocdr::clk_get(&hz, &sub);
    EXPECT_EQ(hz, 16000000u);
    EXPECT_EQ(sub, 32768u);
    // The chip record is shared between tests, so the adapter version set here must not stay
    // behind.
    mon_chip() = MonChip{};
}

TEST(OcdrClocks, RunTimeOverhead) {
    ocdr_reset_status();
    mon_chip().adapterVersion = 400;
    EXPECT_EQ(ocdr::clk_overhead(1, 0, false), 0u) << "no clocks yet";
    ocdr::clk_set(20000, 32768);
    ocdr::clk_setrun(20000000, 20000000, 1000000);
    // A = 0, B = 2, W = 1250, D = (26 × 6000000 − 6000000) / 20000000 = 7.
    EXPECT_EQ(ocdr::clk_overhead(1, 0, false), (10 + 6700 + 7 + 2 + 0) / 100u);
    // Integer division drops the remainder: 6719 / 100 gave 67 above, while the sums 28 and 30
    // here both come to 0.
    EXPECT_EQ(ocdr::clk_overhead(2, 330, false), (15 + 4 + 7 + 2) / 100u);
    EXPECT_EQ(ocdr::clk_overhead(2, 330, true), (15 + 6 + 7 + 2) / 100u);
    mon_chip() = MonChip{};
}

} // namespace
