// A second-core session opened with ex_initexec against hwsim's sample
// chip: the security-ID unit and the connection, the other units, the
// real-time RAM monitor with its back-off, the run timer, the clock
// changes and ex_exit.
#include "ocdr_breaklist.h"
#include "ocdr_clock.h"
#include "ocdr_events.h"
#include "ocdr_fixture.h"
#include "ocdr_flash.h"
#include "ocdr_prog.h"
#include "ocdr_run.h"
#include "ocdr_session.h"
#include "../../frame/tests/ctrc_test_util.h"

#include <exdrv.h>
#include <notify.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// The monitor images the driver carries, by feature class.
extern const uint8_t kMonImage[3][936];

namespace {

const uint8_t kCode[10] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};

uintptr_t ptr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

class Opened : public ocdrtest::Driver {
  protected:
    void SetUp() override {
        start({std::string("tapstick2:instance=T1,chip=") + MVX_DEVICE_DIR + "/dr1088.zjq"});
        board("program c4 112233445566778899aa");
        board("program 0 d000d400");
        board("program ce 3412");
        ExInitInf inf{};
        inf.devfile_inf = MVX_DEVICE_AT("/dr1088.zjq");
        std::filesystem::copy_file(MVX_BIN_AT("/ocddrvr.utl"), dir + "/ocddrvr.utl");
        ASSERT_EQ(ocdr_ex::ex_initexec(nullptr, 2, &inf), 0);
        trail("T1");
    }
    void TearDown() override {
        notify_stop();
        ocdr_facts().sessionOpen = false;
        ocdr_reset_session();
        ocdr_reset_units();
        ocdr_reset_prog();
        ocdr_reset_flash();
        ocdr_settings() = OcdrSettings{};
        ocdr::evt_clearall();
        Driver::TearDown();
    }
    // Unit 256 written with ten ID bytes: the result and the state.
    int32_t sendId(const uint8_t* id, uint32_t* state) {
        uint32_t w[5] = {0xFFFFFFFF, 0, 0, 0, 0};
        std::memcpy(&w[1], id, 4);
        std::memcpy(&w[2], id + 4, 4);
        w[3] = uint32_t(id[8] | id[9] << 8);
        uint16_t size = 5;
        const int32_t rc = ocdr_ex::ex_socunitinfo2(0, 256, ptr(&size), ptr(w));
        *state = w[4];
        return rc;
    }
    int32_t unit(uint16_t mode, uint16_t u, uint16_t size, uint32_t* w) {
        return ocdr_ex::ex_socunitinfo2(mode, u, ptr(&size), ptr(w));
    }
    int32_t memread(uint32_t addr, uint32_t n, uint8_t* buf) {
        ExMemReq r{};
        r.addr = addr;
        r.addr2 = addr + n - 1;
        r.number = n;
        r.data = buf;
        return ocdr_ex::ex_memread(&r);
    }
};

TEST_F(Opened, IdOpensTheTargetAndExitReleases) {
    std::string hot;
    ASSERT_TRUE(sim->ok("board T1 hotmode", &hot));
    EXPECT_EQ(hot, "01") << "the open's hot-attach request, power mode 0";
    uint8_t buf[4] = {};
    ExTimeRead tr{};
    EXPECT_EQ(memread(0xFEF00, 4, buf), 0x0100) << "before the ID";
    EXPECT_EQ(ocdr_ex::ex_timeread2(0, &tr), 0x0100);
    uint32_t w[5] = {};
    EXPECT_EQ(unit(0, 256, 4, w), 1024) << "wrong size";
    EXPECT_EQ(trail("T1"), "") << "nothing sent";

    uint32_t state = 9;
    ASSERT_EQ(sendId(kCode, &state), 0);
    EXPECT_EQ(state, 1u);
    std::string t = trail("T1");
    EXPECT_EQ(t.find("a02 a0c a1d"), 0u) << t;
    EXPECT_EQ(unit(1, 256, 5, w), 0);
    EXPECT_EQ(w[4], 1u);
    board("poke fef00 a1b2c3d4");
    ASSERT_EQ(memread(0xFEF00, 4, buf), 0);
    EXPECT_EQ(buf[0], 0xA1);
    EXPECT_EQ(buf[3], 0xD4);

    ocdr_facts().hotAttach = 1; // armed while the setting is 0
    ASSERT_EQ(ocdr_ex::ex_exit(1), 0);
    EXPECT_EQ(ocdr_facts().hotAttach, 0) << "back to the setting";
    t = trail("T1");
    EXPECT_NE(t.find("a1d"), std::string::npos) << "reconnected: " << t;
    std::string kept;
    ASSERT_TRUE(sim->ok("board T1 kept", &kept));
    // 0A's first byte 0, then 0B 01.
    EXPECT_EQ(kept.substr(3, 2), "00") << kept;
    EXPECT_EQ(kept.substr(kept.size() - 2), "01") << kept;
    EXPECT_FALSE(ocdr_facts().sessionOpen);
}

TEST_F(Opened, WrongIdLeavesTheTargetClosed) {
    uint8_t wrong[10] = {1};
    uint32_t state = 9;
    EXPECT_EQ(sendId(wrong, &state), 0);
    EXPECT_EQ(state, 0u);
    uint8_t buf[2];
    EXPECT_EQ(memread(0xFEF00, 2, buf), 0x0100);
    // The chip allowing only programming gives state 2.
    board("tstatus 3");
    EXPECT_EQ(sendId(kCode, &state), 0);
    EXPECT_EQ(state, 2u);
}

TEST_F(Opened, PowerOnReconnectsAndReattach) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    board("power 0");
    ocdr::stat_poll();
    trail("T1");
    board("power 1");
    ocdr::stat_poll();
    std::string t = trail("T1");
    // The clock counters of a feature-1 chip between; option byte C1 comes
    // from the known code-flash contents, which a clock change keeps.
    EXPECT_NE(t.find("a0b a1e 90 "), std::string::npos) << "reconnected: " << t;
    EXPECT_EQ(t.find("01@000c1#01"), std::string::npos) << t;
    EXPECT_TRUE(ocdr_status_model().connected);

    // A target that came back during a run: attached again and running.
    ASSERT_EQ(ocdr::sess_reattach(), 0);
    t = trail("T1");
    EXPECT_EQ(t.find("90 "), 0u) << t;
    EXPECT_NE(t.find("92@ffff8"), std::string::npos) << t;
    EXPECT_EQ(ocdr::stat_runstate(), 1);
    EXPECT_EQ(ocdr::stat_flags() & 1, 1u);
}

// A clearing run whose resume gets a bad reply leaves FFF89 bit 0 (one
// instruction) set: the latch refuses the access that would clear it. The
// next connection clears it, or every later run would end at once.
TEST_F(Opened, ReconnectClearsTheOneInstructionBit) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    board("poke fef00 5101818181effe"); // MOV A,#1; INC A x3; BR $
    ocdrtest::breakOn(7, ocdrtest::execAt(0xFEF04));
    board("fail m95 1 1"); // the run's resume passes, the clearing run's not
    ASSERT_EQ(ocdr_ex::ex_run(3, 0xFEF00, 0), 0);
    ASSERT_EQ(ocdr::stat_poll() & 1, 0u) << "stopped at the execution break";
    ocdr::stat_exestat(1); // the stop processing: the clearing run fails
    EXPECT_TRUE(ocdr_link_failed());
    EXPECT_EQ(peek(0xFFF89, 1).substr(1), "1") << "left set";
    ocdr_clear_link_failed(); // as the gate does for the next export
    board("power 0");
    ocdr::stat_poll();
    board("power 1");
    ocdr::stat_poll();
    ASSERT_TRUE(ocdr_status_model().connected);
    EXPECT_EQ(peek(0xFFF89, 1).substr(1), "0") << "cleared by the reconnection";
    // A run after it goes on past the first instruction.
    ocdr::evt_clearall();
    ASSERT_EQ(ocdr_ex::ex_run(1, 0xFEF00, 0), 0);
    EXPECT_EQ(ocdr::stat_poll() & 1, 1u) << "BR $ runs on";
    ASSERT_EQ(ocdr_ex::ex_stop(), 0);
    EXPECT_EQ(ocdr::ctx().bank0[1], 4);
}

// A reattach after an event run programs the break registers again
// before the resume; after a plain run it leaves them clear.
TEST_F(Opened, ReattachReArmsTheEventsOfAnEventRun) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    board("program 1234 effe"); // BR $ where the reattach resumes
    ocdrtest::breakOn(3, ocdrtest::execAt(0x4321));
    struct Case {
        uint8_t kind;
        const char* regs;
    } cases[] = {{2, "214300"}, {3, "214300"}, {6, "214300"},
                 {7, "214300"}, {0, "ffff0f"}, {4, "ffff0f"}};
    for (const Case& c : cases) {
        ocdr_status_model().lastRunKind = c.kind;
        ASSERT_EQ(ocdr::sess_reattach(), 0) << int(c.kind);
        EXPECT_EQ(peek(0xFFF81, 3), c.regs) << int(c.kind);
        EXPECT_EQ(ocdr::stat_flags() & 1, 1u) << int(c.kind) << ": running again";
        ASSERT_TRUE(adp_break());
        ocdr::stat_poll();
    }
}

// An access that needs the target stopped stops the running program for
// a moment (09) and lets it run on (95) from where it was.
TEST_F(Opened, MomentaryStopAroundAnAccess) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    board("poke fef00 5101818181effe"); // MOV A,#1; INC A x3; BR $
    board("poke fef40 c0ffee");
    ASSERT_EQ(ocdr_ex::ex_run(1, 0xFEF00, 0), 0);
    trail("T1");
    ExMemReq r{};
    uint8_t buf[3] = {};
    r.mode = 1;
    r.addr = 0xFEF40;
    r.addr2 = 0xFEF42;
    r.number = 3;
    r.data = buf;
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[0], 0xC0);
    EXPECT_EQ(buf[2], 0xEE);
    const std::string t = trail("T1");
    const size_t brk = t.find("a09"), read = t.find("@fef40"), resume = t.rfind("95");
    ASSERT_NE(brk, std::string::npos) << t;
    ASSERT_NE(read, std::string::npos) << t;
    ASSERT_NE(resume, std::string::npos) << t;
    EXPECT_LT(brk, read) << t;
    EXPECT_LT(read, resume) << t;
    EXPECT_EQ(ocdr::stat_poll() & 1, 1u) << "running again";
    ASSERT_EQ(ocdr_ex::ex_stop(), 0);
    uint32_t pc = 0;
    ASSERT_EQ(ocdr::reg_readcode(0xC000, &pc), 0);
    EXPECT_EQ(pc, 0xFEF05u) << "the BR $ loop: the resume kept the PC";
    EXPECT_EQ(ocdr::ctx().bank0[1], 4);
}

// hwsim's chip executing the program that the monitor's resume (95) hands
// it, through the core simulator, until a break byte, one instruction or a
// break request; the stop context is built again each time.
TEST_F(Opened, ChipExecutesUntilItStops) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    // MOV A,#5A; NOP; NOP; a break byte; and BR $ at 310.
    board("program 300 515a0000ff");
    board("program 310 effe");
    auto resumeAt = [&](const char* pcLowHigh) {
        const std::string sp = peek(0xFFFF8, 2);
        const uint32_t at = 0xF0000 | std::stoul(sp.substr(2, 2) + sp.substr(0, 2), nullptr, 16);
        char cmd[40];
        std::snprintf(cmd, sizeof cmd, "poke %x 0006", at);
        board(cmd);
        board(std::string("poke f07e8 ") + pcLowHigh);
        static const uint8_t kGo[5] = {0x00, 0x01, 0x00, 0x01, 0x95};
        uint8_t r[3] = {};
        ASSERT_TRUE(ocd_exchange(kGo, 5, 2000, r, 3, 2000));
        EXPECT_EQ(r[2], 0x95);
    };
    resumeAt("0003");
    EXPECT_EQ(ocdr::stat_poll() & 1, 0u) << "stopped at the break byte";
    EXPECT_EQ(peek(0xF07E8, 2), "0503") << "the PC behind it";
    EXPECT_EQ(peek(0xFFF8A, 1), "10");
    EXPECT_EQ(peek(0xF07E1, 1), "5a") << "A in the saved bank 0";

    board("poke fff89 01");
    resumeAt("0003");
    EXPECT_EQ(ocdr::stat_poll() & 1, 0u);
    EXPECT_EQ(peek(0xF07E8, 2), "0203") << "one instruction";
    EXPECT_EQ(peek(0xFFF8A, 1), "08");

    board("poke fff89 00");
    resumeAt("1003");
    EXPECT_EQ(ocdr::stat_poll() & 1, 1u) << "BR $ runs on";
    ASSERT_TRUE(adp_break());
    EXPECT_EQ(ocdr::stat_poll() & 1, 0u);
    EXPECT_EQ(peek(0xF07E8, 2), "1003");
    EXPECT_EQ(peek(0xFFF8A, 1), "00");
}

// Every resume sets the option byte's break mode (C3 bit 2 clear: mode 1;
// bit 3 the RAM monitor's flag) for the non-stop option: C3 is written only
// when it disagrees.
// dr1088's device file gives flash type 0x102 with chip features 1 and 2:
// the feature-1 monitor, the clock from the adapter's counters and the
// ratio the installed monitor keeps, option byte C1 at the connection.
TEST_F(Opened, FeatureChipConnectsWithItsMonitorAndDerivedClock) {
    EXPECT_EQ(ocdr::chip_flashtype(), 0x102);
    EXPECT_TRUE(ocdr::chip_feature(1));
    EXPECT_TRUE(ocdr::chip_feature(2));
    EXPECT_FALSE(ocdr::chip_feature(8));
    EXPECT_EQ(mon_chip().feature, 1);
    EXPECT_EQ(mon_chip().ramStartHigh, 0xEF) << "internal RAM from FEF00";
    // A one-line session: the two-line monitor in the chip is replaced.
    ASSERT_EQ(ocdr_ex::ex_exit(1), 0);
    ExInitInf inf{};
    inf.devfile_inf = MVX_DEVICE_AT("/dr1088.zjq");
    ASSERT_EQ(ocdr_ex::ex_initexec(nullptr, 1, &inf), 0);
    board("counts 1900 0"); // 6400: 4 MHz at the default ratio
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    ASSERT_EQ(state, 1u);
    const std::string t = trail("T1");
    EXPECT_NE(t.find("f40"), std::string::npos) << "the monitor written: " << t;
    // The image of the feature-1 class at the code-flash end - 1024, its
    // divisor for 1 MHz (no derived clock yet) the ratio read back - 1.
    char want[8];
    std::snprintf(want, sizeof want, "%02x", kMonImage[1][0]);
    EXPECT_EQ(peek(0xFC00, 1), want);
    EXPECT_EQ(peek(0xFFA6, 2), "1f03") << "1000000 / 1250 - 1";
    const size_t counts = t.find("a1e "), ratio = t.find("01@0ffa6#02");
    EXPECT_LT(counts, ratio) << "the counters, then the ratio: " << t;
    EXPECT_LT(ratio, t.find(" 90 ")) << "both before the attach: " << t;
    EXPECT_EQ(ocdr::clk_ratio(), 800u);
    EXPECT_TRUE(ocdr::clk_derived());
    EXPECT_EQ(ocdr::clk_comm(), 4000000u) << "256000000 / 6400 x 800 / 800 x 100";
    EXPECT_NE(t.find("90 "), std::string::npos);
    EXPECT_LT(t.find("01@000c1#01"), t.find("01@000c3#01")) << "C1 before C3: " << t;

    // Counts of a byte the one-line reading does not take: no derived clock.
    board("counts 1900 40");
    uint8_t st = 9;
    ASSERT_EQ(ocdr::sess_connect(0, 0, &st), 0);
    EXPECT_FALSE(ocdr::clk_derived());
    EXPECT_EQ(ocdr::clk_comm(), 1000000u);
}

// Known contents: RAM read twice while stopped reaches the chip once; a
// reset (the chip through a reset mode) makes it read again.
TEST_F(Opened, VolatileAreasAreCachedUntilAResetMode) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    board("poke fef00 a1b2");
    uint8_t buf[2] = {};
    trail("T1");
    ASSERT_EQ(memread(0xFEF00, 2, buf), 0);
    ASSERT_EQ(memread(0xFEF00, 2, buf), 0);
    EXPECT_EQ(buf[1], 0xB2);
    EXPECT_EQ(count(trail("T1"), "@fef00"), 1u);

    board("poke fef00 c3d4"); // the chip's own change, seen after the reset
    ASSERT_EQ(ocdr_ex::ex_reset(0), 0);
    trail("T1");
    ASSERT_EQ(memread(0xFEF00, 2, buf), 0);
    EXPECT_EQ(count(trail("T1"), "@fef00"), 1u);
    EXPECT_EQ(buf[0], 0xC3);
    // Holding the reset and letting go again.
    uint8_t ctl = 0;
    ASSERT_TRUE(adp_targetctl(1, &ctl));
    ASSERT_TRUE(adp_targetctl(0, &ctl));
    trail("T1");
    ASSERT_EQ(memread(0xFEF00, 2, buf), 0);
    EXPECT_EQ(count(trail("T1"), "@fef00"), 1u);
}

// The end takes no gate of its own: it ends the RAM monitor, removes the
// breaks and releases the target at once.
TEST_F(Opened, ExitEndsTheRamMonitorWithoutWaiting) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    ExRrmMap win{0xFEF00, 4, 0xFFFF, 0xFFFF, 0, 0};
    uint16_t n = 1;
    ASSERT_EQ(ocdr_ex::ex_rrmmapping(0, ptr(&n), ptr(&win)), 0);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(ocdr_ex::ex_exit(1), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - t0);
    // The gate's wait for a held lock would be MonTimeOut, 5 s.
    EXPECT_LT(ms.count(), 2500);
    std::string kept;
    ASSERT_TRUE(sim->ok("board T1 kept", &kept));
    EXPECT_EQ(kept.substr(kept.size() - 2), "01") << "released: " << kept;
}

TEST_F(Opened, ResumeSetsTheOptionBytesBreakMode) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    board("poke fef00 effe"); // BR $
    struct Case {
        const char* what;
        const char* c3;
        uint32_t nonstop;
        const char* after;
        bool written;
    } cases[] = {
        {"mode 1 without the non-stop option", "f3", 0, "f7", true},
        {"mode 0: agrees", "f7", 0, "f7", false},
        {"bit 3 set without the RAM monitor", "ff", 0, "f7", true},
        {"mode 0 under the non-stop option", "f7", 1, "f3", true},
        {"mode 1 under it: agrees", "f3", 1, "f3", false},
    };
    for (const Case& c : cases) {
        board(std::string("program c3 ") + c.c3);
        uint32_t w = c.nonstop;
        ASSERT_EQ(unit(0, 304, 1, &w), 0) << c.what;
        kc_invalidate(1);
        trail("T1");
        ASSERT_EQ(ocdr_ex::ex_run(1, 0xFEF00, 0), 0) << c.what;
        const std::string t = trail("T1");
        EXPECT_EQ(count(t, "f04@00000"), c.written ? 1u : 0u) << c.what << ": " << t;
        EXPECT_EQ(count(t, "02@0ffa8#09"), c.written && c.nonstop ? 1u : 0u)
            << c.what << ": the monitor verified after turning the mode on";
        EXPECT_LT(t.find("01@000c3"), t.find("95")) << c.what << ": before the resume";
        EXPECT_EQ(peek(0xC3, 1), c.after) << c.what;
        EXPECT_EQ(mon_chip().breakMode, c.nonstop == 1) << c.what;
        EXPECT_EQ(ocdr::stat_poll() & 1, 1u) << c.what << ": running";
        ASSERT_EQ(ocdr_ex::ex_stop(), 0) << c.what;
    }
    // A failing write ends the run before the resume; the mode stays.
    board("program c3 f7");
    kc_invalidate(1);
    board("fstatus 3 10"); // the erase refused: the security flag
    trail("T1");
    EXPECT_EQ(ocdr_ex::ex_run(1, 0xFEF00, 0), 3111);
    EXPECT_EQ(trail("T1").find("95"), std::string::npos);
    EXPECT_EQ(ocdr::stat_poll() & 1, 0u);
    EXPECT_TRUE(mon_chip().breakMode);
    EXPECT_EQ(peek(0xC3, 1), "f7");
}

// The kernel's code-flash block table: the count, then the last address of
// each block, never more than the caller has room for.
TEST_F(Opened, CodeFlashBlockTable) {
    uint32_t w[5] = {};
    uint16_t size = 5;
    ASSERT_EQ(ocdr_ex::ex_socunitinfo2(1, 288, ptr(&size), ptr(w)), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(w[0], 4u);
    EXPECT_EQ(w[2], 3u);
    uint32_t ends[6] = {};
    size = 6;
    ASSERT_EQ(ocdr_ex::ex_socunitinfo2(1, 289, ptr(&size), ptr(ends)), 0);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(ends[0], 0x3FFFu);
    EXPECT_EQ(ends[3], 0xFFFFu);
    EXPECT_EQ(ends[4], 0u);
    uint32_t two[3] = {0, 0, 0x5A5A};
    size = 2;
    ASSERT_EQ(ocdr_ex::ex_socunitinfo2(1, 289, ptr(&size), ptr(two)), 0);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(two[1], 0x7FFFu);
    EXPECT_EQ(two[2], 0x5A5Au) << "nothing past the room";
    EXPECT_EQ(unit(0, 288, 5, w), 1024);
    EXPECT_EQ(unit(0, 289, 4, ends), 1024);
}

TEST_F(Opened, Units) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    uint32_t w[8] = {};
    // Clocks: 20 MHz and 32768 Hz at open; the defaults of a written 0.
    ASSERT_EQ(unit(1, 272, 4, w), 0);
    EXPECT_EQ(w[1], 20000u);
    EXPECT_EQ(w[2], 32768u);
    uint32_t clocks[4] = {7, 0, 0, 9};
    ASSERT_EQ(unit(0, 272, 4, clocks), 0);
    ASSERT_EQ(unit(1, 273, 2, w), 0);
    EXPECT_EQ(w[0], 1u) << "suppression on at open";
    EXPECT_EQ(w[1], 0xFFFFFFFFu);
    uint32_t bad[2] = {2, 0};
    EXPECT_EQ(unit(0, 273, 2, bad), 1024);
    ASSERT_EQ(unit(1, 274, 3, w), 0);
    EXPECT_EQ(w[1], 9u);
    EXPECT_EQ(w[2], 8000u);
    uint32_t mode2[3] = {2, 0, 0};
    EXPECT_EQ(unit(0, 274, 3, mode2), 1024);

    // 292: bit 2 written set permits flash programming; read back clear.
    uint32_t perm = 0x04;
    ASSERT_EQ(unit(0, 292, 1, &perm), 0);
    ASSERT_EQ(unit(1, 292, 1, w), 0);
    EXPECT_EQ(w[0] & 0x04, 0u);
    EXPECT_EQ(ocdr_settings().disableFlashProgram, 0u);
    std::string kept;
    ASSERT_TRUE(sim->ok("board T1 flashperm", &kept));
    EXPECT_EQ(kept, "01") << "the adapter told flash programming is allowed";
    perm = 0x20;
    ASSERT_EQ(unit(0, 292, 1, &perm), 0);
    ASSERT_EQ(unit(1, 292, 1, w), 0);
    EXPECT_EQ(w[0], 0x24u);

    EXPECT_EQ(unit(1, 318, 1, w), 2);
    EXPECT_EQ(unit(1, 999, 1, w), 1024);
    EXPECT_EQ(unit(2, 272, 4, w), 1024);
    EXPECT_EQ(unit(1, 354, 1, w), 1024);
    uint32_t guard = 0x12345678;
    EXPECT_EQ(unit(0, 354, 1, &guard), 1024);
    trail("T1");
    // The four bytes 0x77, as the checker sends them.
    EXPECT_EQ(EX_SOC_ERASE_GUARD, 0x77777777u);
    guard = 0x77777777u;
    ASSERT_EQ(unit(0, 354, 1, &guard), 0);
    const std::string t = trail("T1");
    EXPECT_EQ(count(t, "f22@"), 4u) << "four blocks, item 49 = 1: " << t;
    EXPECT_EQ(t.find("f22@c000-ffff"), t.find("f22@")) << "the last block first: " << t;
    EXPECT_EQ(ocdr::unit_idcode()[0], 0xFF);
    EXPECT_EQ(peek(0, 4), "ffffffff");
}

TEST_F(Opened, RealTimeRamMonitor) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    ExRrmMap two[2] = {{0xFEF00, 10, 0xFFFF, 0xFFFF, 0, 0}, {0xFF000, 8, 0xFFFF, 0xFFFF, 0, 0}};
    uint16_t n = 2;
    EXPECT_EQ(ocdr_ex::ex_rrmmapping(0, ptr(&n), ptr(two)), 1024) << "18 bytes";
    n = 9;
    EXPECT_EQ(ocdr_ex::ex_rrmmapping(0, ptr(&n), ptr(two)), 1024);
    two[0].size = 4;
    n = 2;
    ASSERT_EQ(ocdr_ex::ex_rrmmapping(0, ptr(&n), ptr(two)), 0);
    ExRrmMap back[8] = {};
    n = 0;
    ASSERT_EQ(ocdr_ex::ex_rrmmapping(1, ptr(&n), ptr(back)), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(back[1].s_addr, 0xFF000u);

    board("poke fef00 01020304");
    uint8_t buf[16];
    uint16_t st = 9;
    EXPECT_EQ(ocdr_ex::ex_rrmread(0, 0xFEF03, 2, ptr(buf), ptr(&st)), 1024) << "FEF04 is not watched";
    EXPECT_EQ(ocdr_ex::ex_rrmread(0, 0xFEF00, 17, ptr(buf), ptr(&st)), 1024);
    ASSERT_EQ(ocdr_ex::ex_rrmread(0, 0xFEF01, 3, ptr(buf), ptr(&st)), 0);
    EXPECT_EQ(buf[0], 0x02);
    EXPECT_EQ(buf[2], 0x04);
    EXPECT_EQ(st, 0);

    // Running: real-time reads; a failure backs every one off for 5 s.
    board("go 1");
    ocdr::stat_poll();
    board("rtfail 1");
    EXPECT_EQ(ocdr_ex::ex_rrmread(0, 0xFEF00, 1, ptr(buf), ptr(&st)), 3129);
    EXPECT_EQ(st, 1);
    board("rtfail 0");
    trail("T1");
    EXPECT_EQ(ocdr_ex::ex_rrmread(0, 0xFEF00, 1, ptr(buf), ptr(&st)), 3129);
    uint8_t one = 0;
    EXPECT_EQ(ocdr::rt_write(0xFEF00, &one, buf, 1), 3129);
    EXPECT_EQ(count(trail("T1"), "a12"), 0u) << "backed off at once";
    ocdr::unit_runstarted(false);
    ASSERT_EQ(ocdr_ex::ex_rrmread(0, 0xFEF00, 2, ptr(buf), ptr(&st)), 0);
    EXPECT_EQ(buf[1], 0x02);
    uint32_t w[4];
    EXPECT_EQ(unit(1, 272, 4, w), 768) << "units while running";
}

TEST_F(Opened, RunTimer) {
    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    ExTimeRead r{};
    EXPECT_EQ(ocdr_ex::ex_timeread2(1, &r), 2);
    board("runtime 100000");
    ASSERT_EQ(ocdr_ex::ex_timeread2(0, &r), 0);
    const uint32_t over = ocdr::clk_overhead(2, ocdr::chip_type(), false);
    EXPECT_EQ(r.timer_total, 0x100000u - over);
    EXPECT_EQ(r.timer_min, r.timer_total);
    EXPECT_EQ(r.clock_unit, 100000u);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.mode, 0);
    board("runtime fffffa00");
    ASSERT_EQ(ocdr_ex::ex_timeread2(0, &r), 0);
    EXPECT_EQ(r.mode, 4) << "overflow";
    EXPECT_EQ(r.timer_total, 0xFFFFFA00u);
    // A run's snapshot is the counter at its break.
    board("poke fef00 effe"); // BR $
    board("runtime 2000");
    ASSERT_EQ(ocdr_ex::ex_run(1, 0xFEF00, 0), 0);
    ASSERT_EQ(ocdr_ex::ex_stop(), 0);
    board("runtime 5000");
    ASSERT_EQ(ocdr_ex::ex_timeread2(0, &r), 0);
    EXPECT_EQ(r.timer_total, 0x2000u - over);
    // The run's start and stop clocks give the overhead; a fast sub clock
    // makes it count.
    uint32_t clocks[4] = {0, 20000, 1000000, 0};
    ASSERT_EQ(unit(0, 272, 4, clocks), 0);
    ASSERT_EQ(ocdr_ex::ex_run(1, 0xFEF00, 0), 0);
    ASSERT_EQ(ocdr_ex::ex_stop(), 0);
    const uint32_t runOver = ocdr::clk_overhead(2, ocdr::chip_type(), false);
    EXPECT_GT(runOver, 0u);
    ASSERT_EQ(ocdr_ex::ex_timeread2(0, &r), 0);
    EXPECT_EQ(r.timer_total, 0x5000u - runOver);
    // A step's snapshot is 0.
    ocdr::unit_runstarted(true);
    ASSERT_EQ(ocdr_ex::ex_timeread2(0, &r), 0);
    EXPECT_EQ(r.timer_total, 0u);
}

TEST_F(Opened, ClockChanges) {
    struct Case {
        uint32_t f;
        uint16_t reload;
        uint8_t prescaler, divisor;
        uint32_t rate;
    };
    // The sub clock: (64000000 / 32768 = 1953) >> 3 = 244.
    const Case exact[] = {{32768, 3, 3, 244, 4096}, {500000, 3, 0, 128, 62500}};
    for (const Case& c : exact) {
        ocdr::LineSetting s;
        ASSERT_TRUE(ocdr::clk_linesetting(c.f, &s)) << c.f;
        EXPECT_EQ(s.reload, c.reload) << c.f;
        EXPECT_EQ(s.prescaler, c.prescaler) << c.f;
        EXPECT_EQ(s.divisor, c.divisor) << c.f;
        EXPECT_EQ(s.rate, c.rate) << c.f;
    }
    // Faster clocks: a monitor rate below 1.025 Mbit/s that the adapter
    // meets within 2.5 %.
    for (uint32_t f : {1000000u, 4000000u, 8000000u, 20000000u, 32000000u}) {
        ocdr::LineSetting s;
        ASSERT_TRUE(ocdr::clk_linesetting(f, &s)) << f;
        const double r = double(f / (s.reload + 1u) / 2u);
        const double a = double((16000000u >> s.prescaler) / s.divisor / 2u);
        EXPECT_LT(r, 1025000.0) << f;
        EXPECT_LT((a > r ? a - r : r - a) / (a > r ? a : r), 0.025) << f;
    }
    ocdr::LineSetting fx;
    ocdr::clk_fixedsetting(8000000, false, &fx);
    EXPECT_EQ(fx.divisor, 4);
    EXPECT_EQ(fx.reload, 7);
    ocdr::clk_fixedsetting(32000000, false, &fx);
    EXPECT_EQ(fx.divisor, 8) << "ceil(32 MHz / 4 MHz)";
    EXPECT_EQ(fx.reload, 15);

    uint32_t state = 0;
    ASSERT_EQ(sendId(kCode, &state), 0);
    // A change runs the routine, then tells the adapter: the monitor
    // answers on (hwsim drops its replies until 1B came).
    trail("T1");
    // 10 selects the main clock; its status bit 20 is set along.
    ASSERT_EQ(ocdr::clk_change(2, 0x10), 1);
    std::string t = trail("T1");
    EXPECT_NE(t.find("ckc30 94 a1b"), std::string::npos) << t;
    EXPECT_EQ(peek(0xFFFA4, 1), "30") << t;
    uint8_t buf[2];
    EXPECT_EQ(memread(0xFEF00, 2, buf), 0);

    // F00F7 on a chip whose F0070 bit 1 is clear: nothing written.
    ocdr::chip_setkind(0x01020003); // features 8, 16 and 32
    board("poke f0070 00");
    trail("T1");
    ASSERT_EQ(ocdr::clk_change_f7(0x05), 1);
    t = trail("T1");
    EXPECT_EQ(count(t, "02@") + count(t, "93@") + count(t, "94"), 0u) << t;
    board("poke f0070 02");
    board("poke f00f7 00");
    ASSERT_EQ(ocdr::clk_change_f7(0x05), 1);
    t = trail("T1");
    EXPECT_NE(t.find("ff7=01"), std::string::npos) << "bit 2 cleared while F00F7 bit 0 is: " << t;
    char kept[8];
    std::snprintf(kept, sizeof kept, "%02x%02x", ocdr_ram_shadow()[0], ocdr_ram_shadow()[1]);
    EXPECT_EQ(peek(0xFFB00, 2), kept) << "the window's bytes put back";

    // Suppression: switching it off restores the remembered clocks.
    uint32_t off[2] = {0, 0};
    uint32_t w[4] = {};
    ASSERT_EQ(unit(0, 273, 2, off), 0);
    ASSERT_EQ(unit(1, 273, 2, w), 0);
    EXPECT_EQ(w[0], 0u);
}

// The second core's RAM-monitor and run-timer calls in the shared call
// trace: a refused read shows no more bytes than a read takes.
TEST_F(Opened, RamMonitorRecords) {
    ASSERT_NE(ctrc_section(), nullptr);
    ctrc_debug1(HWND(0x1234), 0, 0x1104 | (256u << 16), nullptr);
    uint8_t buf[20];
    for (int i = 0; i < 20; ++i)
        buf[i] = uint8_t(i);
    EXPECT_EQ(ocdr_ex::ex_rrmread(0, 0xFEF00, 17, ptr(buf), 0), 1024);
    std::string r = ctrcLastRecord(ctrc_section());
    EXPECT_EQ(ctrcRecordCode(r), 100);
    EXPECT_EQ(ctrcFields(r), "344=0000;345=000FEF00;346=00000011;"
                             "347= 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    ExRrmMap back[8] = {};
    uint16_t n = 0;
    ocdr_ex::ex_rrmmapping(1, ptr(&n), ptr(back));
    r = ctrcLastRecord(ctrc_section());
    EXPECT_EQ(ctrcRecordCode(r), 98);
    EXPECT_EQ(ctrcFields(r).substr(0, 18), "335=0001;336=0000;");
    ctrc_debug1(HWND(), 0, 0, nullptr);
}

} // namespace
