// Target status reading against hwsim's TAPSTICK2: the adapter status word,
// the ExStatus words, the recovery rules, the break factor and the end of
// a run.
#include "monimage.h"
#include "ocd_sim.h"
#include "run.h"
#include "tgt.h"

#include <exdrv.h>

#include <cstdio>
#include <cstring>

namespace {

using OcdStatusRead = MarkedSim;

// These are the five status bytes b0 to b4 in hex. In the rows below b0 is 1 while the program
// runs, b1 is 1 while the monitor serves, b2 is 1 for a reset and b3 is 1 for the event behind bit
// 0x80000000.
const char kMon[] = "00 01 02 02 00";
const char kRun[] = "01 02 02 02 00";

TEST_F(OcdStatusRead, RepliesGiveTheWords) {
    enum Fact { None = 0, Masked = 1, Attach = 2, Conn32 = 4 };
    struct Case {
        const char* what;
        const char* prior; // an earlier reply, or null
        uint8_t runState;
        int facts;
        const char* reply;
        // The three words hang together in each row: cpustat is 0x10 when s has 0x8000 or
        // 0x80000000; exestat repeats bit 0 of s, adds 4 when s lacks 0x40, and adds 0x04000000
        // when moreover no run of ours is on. So s 0x1 gives 0x04000005 without our run and 0x5
        // within it.
        uint32_t s, cpustat, exestat;
    } cases[] = {
        {"running without our run", nullptr, 0, None, kRun, 0x1, 0, 0x04000005},
        {"in the monitor", kMon, 0, None, kMon, 0x40, 0, 0},
        {"reset in the monitor", kMon, 0, None, "00 01 01 02 00", 0x8040, 0x10, 0},
        {"reset, b1 neither 1 nor 2", kMon, 0, None, "00 00 01 02 00", 0x8000, 0x10, 0x04000004},
        {"b2 unread while b1 is 2", kMon, 0, None, "00 02 01 02 00", 0, 0, 0x04000004},
        {"b3 rises", kMon, 0, None, "00 01 02 01 00", 0x80000040, 0x10, 0},
        {"reset and b3 masked", kMon, 0, Masked, "00 01 01 01 00", 0x40, 0, 0},
        {"masked only outside attach", kMon, 0, Masked | Attach, "00 01 01 02 00", 0x8040, 0x10, 0},
        {"attach: 0xFF0C bit 5 clear", kMon, 0, Attach | Conn32, kMon, 0x8040, 0x10, 0},
        {"run: b3 with b0 0", kRun, 1, None, "00 02 02 01 00", 0x80000001, 0x10, 0x5},
        {"run: reset held", kRun, 1, None, "00 00 01 02 00", 0x8001, 0x10, 0x5},
        {"run: neither in the monitor", kRun, 1, None, "00 02 02 02 00", 0x1, 0, 0x5},
        {"run: monitor entered", kRun, 1, None, kMon, 0x41, 0, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stat_clear();
        StatFacts& f = stat_facts();
        f = StatFacts{};
        // The mask hides both the reset and b3, but attach mode overrides it: the same reset reply
        // gives 0x8040 once Attach is added.
        f.pin_mask = c.facts & Masked ? 0x4000 : 0;
        f.attach = c.facts & Attach;
        f.conn_code = c.facts & Conn32 ? 32 : 17;
        if (c.prior) {
            board(std::string("status ") + c.prior);
            stat_adapter();
        }
        // This comes after the prior reading because a reading can change the run state itself:
        // the last row goes in as 1 and comes out as STAT_RERUN.
        stat_set_run_state(c.runState);
        board(std::string("status ") + c.reply);
        board("log clear");
        EXPECT_EQ(stat_adapter(), c.s);
        EXPECT_EQ(stat_cpustat(1), c.cpustat);
        EXPECT_EQ(stat_exestat(1), c.exestat);
        if (c.s == 0x41) {
            EXPECT_EQ(reattaches(), 1u);
            EXPECT_EQ(stat_run_state(), STAT_RERUN);
        }
    }
    // The attach-mode reset shows only while 0xFF0C bit 5 is clear.
    stat_clear();
    stat_facts().attach = true;
    stat_facts().conn_code = 32;
    board(std::string("status ") + kMon);
    // 0x20 is bit 5. With it set, the reply that gave 0x8040 in the table gives 0x40.
    board("poke ff0c 20");
    EXPECT_EQ(stat_adapter(), 0x40u);
}

TEST_F(OcdStatusRead, ARunThatSawAResetRestarts) {
    board(std::string("status ") + kRun);
    stat_adapter();
    stat_set_run_state(STAT_GO);
    board("status 00 00 01 02 00");
    EXPECT_EQ(stat_adapter(), 0x8001u);
    board(std::string("status ") + kRun);
    const unsigned before = requests();
    EXPECT_EQ(stat_adapter(), 0x1u);
    // A plain reading accounts for one request, so more than one shows that the driver did further
    // work after the reset went away.
    EXPECT_GT(requests(), before + 1) << "the restart";
}

TEST_F(OcdStatusRead, AFailedRequestKeepsOrClearsTheWord) {
    board(std::string("status ") + kMon);
    ASSERT_EQ(stat_adapter(), 0x40u);
    ASSERT_TRUE(sim->ok("fault T1 flip 1 1"));
    EXPECT_EQ(stat_adapter(), 0x40u) << "the last S stands";
    EXPECT_EQ(stat_word(), 0x40u);
    EXPECT_EQ(ocd_link_errors(), 0u);
    // A pipe adapter's failure counts a link error and reads 0.
    ocd_set_listed_class(&OCD_CLASS_EXPIPE);
    // The same fault is injected as before and only the adapter class differs, so the change from
    // 0x40 to 0 is due to the class.
    ASSERT_TRUE(sim->ok("fault T1 flip 1 1"));
    EXPECT_EQ(stat_adapter(), 0u);
    EXPECT_TRUE(ocd_link_lost());
    EXPECT_EQ(stat_word(), 0u);
}

TEST_F(OcdStatusRead, SoftwareBreakMovesTheSavedPcBack) {
    hwsimtest::Board t1(*sim, "T1");
    mon_select_build();
    // A saved PC at the monitor's break entry is what marks this stop as a software break. In the
    // table below cause 01 comes with another PC and gives no such factor.
    stat_set_saved_pc(run_break_entry());
    board("reg0 fe00"); // the user's stack pointer
    board(std::string("status ") + kMon);
    stat_adapter();
    board("poke f8d8 01");
    // The return address lies three bytes above reg0, low byte first: 57 04 at 0xFE03 is 0x0457.
    // The break code is one byte long, so the break itself is at 0x0456.
    board("poke fe03 5704");
    stat_newstop();
    EXPECT_EQ(stat_brkfact(1), 0x00200000u);
    EXPECT_EQ(stat_saved_pc(), 0x0456u) << "the return address minus 1";
    std::string reg0;
    ASSERT_TRUE(t1.cmd("reg0", &reg0));
    // The two address bytes are dropped by moving reg0 from 0xFE00 to 0xFE02, which puts the stack
    // three above it at 0xFE05.
    EXPECT_EQ(reg0, "fe02") << "the monitor stack moved past the frame, to 0xFE05";
    std::string before, after;
    ASSERT_TRUE(sim->ok("seen T1 requests", &before));
    EXPECT_EQ(stat_brkfact(1), 0x00200000u);
    ASSERT_TRUE(sim->ok("seen T1 requests", &after));
    EXPECT_EQ(before, after) << "the kept factor, without a read or a second move";

    // A listed hit of a pre-execution event (id 3) names the event break,
    // unless the saved PC is the reset vector's.
    ExEvnCond2 pre{};
    pre.s_addr = 0x1240;
    pre.stat = 38;
    pre.match_mode = 0x70;
    ASSERT_EQ(evt_op_evncond2(FrameCall{0, 3, {0, 3, uintptr_t(&pre)}, 0}), 0);
    uint16_t ids[1] = {3};
    uint8_t list[10] = {};
    const uint16_t one = 1;
    uint16_t* p = ids;
    // The list is a two-byte count followed directly by a pointer, which is therefore unaligned
    // and has to be copied in bytewise.
    std::memcpy(list, &one, 2);
    std::memcpy(list + 2, &p, sizeof p);
    ASSERT_EQ(evt_op_hwbrkevent(FrameCall{0, 2, {0, uintptr_t(list)}, 0}), 0);
    // The byte at 0xF8D8 is a set of cause bits and their factors add up: 0e is 02, 04 and 08,
    // giving 0x01000010 + 0x800 + 0x00100000 = 0x01100810. Cause 01 yields a factor here only once
    // the hit has been collected.
    struct Case {
        const char* byte;
        bool hits;
        uint32_t want;
    } cases[] = {{"01", true, 0x01000008},  {"01", false, 0},          {"02", false, 0x01000010},
                 {"04", false, 0x00000800}, {"08", false, 0x00100000}, {"0e", false, 0x01100810}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        stat_set_saved_pc(0x2000); // not the break address, not the reset vector 0
        stat_clearpc();
        board(std::string("poke f8d8 ") + c.byte);
        // A factor once worked out is kept, so without this call the next case would see the
        // previous answer.
        stat_newstop();
        if (c.hits) evtbl_hits(); // the end of the run collects the hit
        EXPECT_EQ(stat_brkfact(1), c.want);
    }
    evtbl_reset();
    stat_newstop();
    // 0xF8D8 still holds 0e from the last case, so the result shows that a factor set by hand
    // takes precedence over the causes on the chip.
    stat_setfact(0x00800000);
    EXPECT_EQ(stat_brkfact(1), 0x00800000u) << "ex_stop's factor";
}

TEST_F(OcdStatusRead, EndOfRunWork) {
    // A run that stopped before its first reading ends with the work.
    stat_facts().conn_code = 32;
    stat_facts().attach = true;
    board(std::string("status ") + kMon);
    stat_adapter();
    board("poke fffb 03");
    board("poke ff2d 41");
    // Zeroed beforehand so that the 0f ff ff found later must have been written by the end-of-run
    // work. The same trick further down proves that a second call writes nothing.
    board("poke f8cf 000000");
    board("poke fff0 c8");
    stat_set_run_state(STAT_GO);
    stat_set_last_run_kind(5);
    EXPECT_EQ(stat_exestat(0), 0u);
    EXPECT_EQ(stat_run_state(), STAT_IDLE);
    EXPECT_EQ(stat_facts().saved_pcc, 3);
    EXPECT_EQ(stat_facts().ff2d, 0x41);
    hwsimtest::Board t1(*sim, "T1");
    EXPECT_EQ(t1.peek(0xF8CF, 3), "0fffff") << "the execution-break register off";
    EXPECT_EQ(mem_layout().ims, 0xC8) << "the layout read again";
    // 0x41 with 0x20 added is 0x61; the saved copy keeps the plain 0x41.
    EXPECT_EQ(t1.peek(0xFF2D, 1), "61") << "written back with bit 5 in attach mode";
    std::string rest;
    ASSERT_TRUE(sim->ok("board T1 stored", &rest));
    EXPECT_EQ(rest.substr(11, 2), "01") << "SETSTATE 1";
    board("poke f8cf 000000");
    EXPECT_EQ(stat_exestat(0), 0u);
    EXPECT_EQ(t1.peek(0xF8CF, 3), "000000") << "done once";
}

TEST_F(OcdStatusRead, HwsimStatusBytesAndTheLevelState) {
    // No canned reply is set in this test, so the digits come from the simulator's own state. b4
    // is the voltage in tenths: 5.0 V is 50, or 32 in hex, and 33 reads as 21.
    auto bytes = [] {
        uint8_t b[5] = {};
        EXPECT_EQ(ocd_adp_status(b, b + 1, b + 2, b + 3, b + 4), 1);
        char t[16];
        std::snprintf(t, sizeof t, "%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4]);
        return std::string(t);
    };
    ASSERT_EQ(ocd_adp_setlevel(43), 1);
    EXPECT_EQ(bytes(), "0201020232") << "5.0 V: b4 50 at level 43";
    board("volt 33");
    EXPECT_EQ(bytes(), "0201020221");
    board("power off");
    EXPECT_EQ(bytes(), "0202020200");
    board("power on");
    board("reset hold");
    EXPECT_EQ(bytes(), "0202010221");
    board("reset release");
    EXPECT_EQ(bytes(), "0201020221");
    // The count is in readings: the reset shows in the next two and is gone in the third.
    board("reset 2");
    EXPECT_EQ(bytes(), "0202010221");
    EXPECT_EQ(bytes(), "0202010221");
    EXPECT_EQ(bytes(), "0201020221");
    board("reset b1 1"); // the switch: the monitor still serves while the reset shows
    board("reset 1");
    EXPECT_EQ(bytes(), "0201010221");
    EXPECT_EQ(bytes(), "0201020221");
    board("reset b1 2");
    board("pulse 1");
    EXPECT_EQ(bytes(), "0201020121");
    EXPECT_EQ(bytes(), "0201020221");
    const uint8_t resume[9] = {0x00, 0x01, 0x00, 0x01, 0x48, 0, 0, 0, 0};
    uint8_t r[3];
    ASSERT_EQ(ocd_exchange(resume, 9, 2000, r, 3, 2000), 1);
    EXPECT_EQ(bytes(), "0102020221");

    // The state indication follows b4 against the level last set.
    std::string rest;
    board("volt 50");
    stat_adapter();
    ASSERT_TRUE(sim->ok("board T1 stored", &rest));
    EXPECT_EQ(rest.substr(14, 2), "01") << "b4 50 above level 43";
    // The level is still the 43 set at the start, so 40 falls below it and the indication goes
    // back to 00.
    board("volt 40");
    stat_adapter();
    ASSERT_TRUE(sim->ok("board T1 stored", &rest));
    EXPECT_EQ(rest.substr(14, 2), "00");
}

} // namespace
