// ocddrvr's ex_run and ex_stop against hwsim's second-core chip: the
// context handed over and taken back, the forced break, a software break at
// the start address, and the come-here runs.
#include "ocdr_breaklist.h"
#include "ocdr_events.h"
#include "ocdr_run.h"
#include "ocdr_simfixture.h"
#include "ocdr_swbrk.h"

#include <exdrv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class Run : public ocdrtest::SimTarget {
  protected:
    void SetUp() override {
        SimTarget::SetUp();
        placeSimulator();
        ocdr::swb_init();
        ocdr::evt_clearall();
        board("poke fef00 5101818181effe"); // MOV A,#1; INC A x3; BR $
        ocdr::ctx().sp = 0xFEF80;
        ocdr::ctx().psw = 0x06;
        setPc(0xFEF00);
        trail("T1");
    }
    void TearDown() override {
        ocdr::swb_init();
        ocdr::evt_clearall();
        ocdr::dbg_setbit(0, false);
        ocdr_facts().hotAttach = 0;
        ocdr_facts().resetPending = false;
        ocdr_settings() = OcdrSettings{};
        mon_chip() = MonChip{};
        SimTarget::TearDown();
    }
    int32_t setBreak(uint16_t id, uint32_t addr) {
        ExSwBrkItem it{};
        it.sbno = id;
        it.sbaddr = addr;
        uint16_t n = 1;
        return ocdr_ex::ex_swbrkcond(0, reinterpret_cast<uintptr_t>(&n),
                                     reinterpret_cast<uintptr_t>(&it));
    }
};

TEST_F(Run, RunAndForcedBreak) {
    EXPECT_EQ(ocdr_ex::ex_stop(), 769);
    EXPECT_EQ(trail("T1"), "") << "no traffic while stopped";
    EXPECT_EQ(ocdr_ex::ex_run(10, 0, 0), 1024);
    ocdr_ram_shadow()[0x10] = 0x5A; // the user's FFB10
    ASSERT_EQ(ocdr_ex::ex_run(1, 0xFEF02, 0), 0);
    const std::string sent = trail("T1");
    EXPECT_NE(sent.find("95"), std::string::npos) << sent;
    EXPECT_EQ(peek(0xF07E8, 2), "02ef") << "PC low and middle for the monitor";
    EXPECT_EQ(peek(0xFEF7E, 2), "0f06") << "PC high and PSW on the stack";
    EXPECT_EQ(peek(0xFFB10, 1), "5a") << "the user's window back for the run";
    EXPECT_EQ(ocdr_ex::ex_run(0, 0, 0), 768);
    board("poke ffb10 a5");
    ASSERT_EQ(ocdr_ex::ex_stop(), 0);
    EXPECT_EQ(ocdr_ram_shadow()[0x10], 0xA5) << "and taken at the stop";
    EXPECT_EQ(ocdr::stat_brkfact(1) & 0x800000u, 0x800000u);
    EXPECT_EQ(reg(0xC000), 0xFEF05u) << "the context came back from the BR $ loop";
    EXPECT_EQ(ocdr::ctx().bank0[1], 3) << "after the three INC A";
    EXPECT_EQ(ocdr::ctx().sp, 0xFEF80u);
    EXPECT_EQ(ocdr::ctx().psw, 0x06);
    ocdr_set_id_accepted(false);
    EXPECT_EQ(ocdr_ex::ex_run(0, 0, 0), 0x0100);
}

TEST_F(Run, BreaksAtTheStart) {
    ASSERT_EQ(setBreak(1, 0xFEF00), 0);
    ASSERT_EQ(setBreak(2, 0xFEF02), 0);
    ASSERT_EQ(ocdr_ex::ex_run(4, 0, 0), 0);
    EXPECT_EQ(reg(0xC000), 0xFEF02u) << "the first instruction simulated";
    EXPECT_EQ(ocdr::ctx().bank0[1], 1);
    EXPECT_EQ(ocdr::stat_brkfact(1), 0x200000u) << "ended at the next break";
    EXPECT_EQ(trail("T1").find("95"), std::string::npos);
    // Without a break at the next instruction the run goes on, armed.
    ocdr::swb_init();
    ASSERT_EQ(setBreak(1, 0xFEF00), 0);
    ASSERT_EQ(setBreak(3, 0xFEF04), 0);
    setPc(0xFEF00);
    trail("T1");
    ASSERT_EQ(ocdr_ex::ex_run(4, 0, 0), 0);
    EXPECT_NE(trail("T1").find("95"), std::string::npos);
    EXPECT_EQ(peek(0xFEF00, 1), "ff");
    EXPECT_EQ(peek(0xFEF04, 1), "ff");
}

// The chip runs the program until the break byte written at FEF04; the
// stop's PC is the break address, the registers those of the run.
TEST_F(Run, RunStopsAtSoftwareBreak) {
    ASSERT_EQ(setBreak(1, 0xFEF04), 0);
    ASSERT_EQ(ocdr_ex::ex_run(4, 0, 0), 0);
    EXPECT_EQ(ocdr::stat_poll() & 1, 0u) << "stopped by itself";
    ocdr::stat_exestat(1); // the stop processing
    EXPECT_EQ(reg(0xC000), 0xFEF04u);
    EXPECT_EQ(ocdr_notify_cause(ocdr::stat_brkfact(1), 4), 0x07) << "a software break";
    EXPECT_EQ(ocdr::ctx().bank0[1], 3) << "MOV A,#1 and two INC A ran";
    EXPECT_EQ(ocdr_ex::ex_stop(), 769);
    ASSERT_EQ(ocdr::swb_arm(false), 0);
    EXPECT_EQ(peek(0xFEF04, 1), "81") << "the INC A back";
}

TEST_F(Run, ComeHere) {
    // To the current PC: one step first, then the break there.
    ASSERT_EQ(ocdr_ex::ex_run(8, 0, 0xFEF00), 0);
    EXPECT_EQ(ocdr::ctx().bank0[1], 1);
    EXPECT_EQ(peek(0xF07E8, 2), "02ef");
    EXPECT_EQ(peek(0xFEF00, 1), "ff") << "the temporary break";
    ASSERT_EQ(ocdr_ex::ex_stop(), 0);
    ASSERT_EQ(ocdr::swb_arm(false), 0);
    EXPECT_EQ(peek(0xFEF00, 2), "5101") << "the code back at the next disarm";
}

TEST_F(Run, ComeHereIntoFlashWithoutProgramming) {
    ocdr_settings().disableFlashProgram = 1;
    ASSERT_EQ(ocdr_ex::ex_run(8, 0, 0x1234), 0);
    EXPECT_EQ(peek(0xFFF81, 3), "341200") << "the execution-break register";
}

// The chip stops at the event's break registers; the stop processing's
// break-clearing run (one instruction at 1) leaves the user's PC, and the
// hit list names the event.
TEST_F(Run, EventsStopTheChip) {
    const ExEvnCond2 at = ocdrtest::execAt(0xFEF04);
    ExEvnCond2 write{};
    write.s_addr = 0xFFE21; // a byte at an odd address
    write.stat = 8;
    write.sdata = 0x55;
    write.match_mode = 0x10;
    struct Case {
        const char* what;
        const char* code; // at FEF00
        ExEvnCond2 cond;
        uint8_t kind;
        uint32_t pc;
        uint8_t a, cause;
        bool listed;
    } cases[] = {
        {"execution, before FEF04", "5101818181effe", at, 2, 0xFEF04, 3, 0x01, true},
        {"write of 55 at FFE21", "5101cd215581effe", write, 2, 0xFEF05, 1, 0x02, true},
        {"a run without events", "5101818181effe", at, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        ocdr::evt_clearall();
        board(std::string("poke fef00 ") + c.code);
        setPc(0xFEF00);
        ocdrtest::breakOn(7, c.cond);
        ASSERT_EQ(ocdr_ex::ex_run(c.kind, 0, 0), 0) << c.what;
        if (!c.listed) {
            EXPECT_EQ(ocdr::stat_poll() & 1, 1u) << c.what << ": runs on";
            ASSERT_EQ(ocdr_ex::ex_stop(), 0);
            EXPECT_TRUE(ocdrtest::breakHits().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(ocdr::stat_poll() & 1, 0u) << c.what;
        ocdr::stat_exestat(1);
        EXPECT_EQ(reg(0xC000), c.pc) << c.what;
        EXPECT_EQ(ocdr::ctx().bank0[1], c.a) << c.what;
        EXPECT_EQ(ocdr::stat_brkstatus(), c.cause) << c.what;
        EXPECT_EQ(ocdr_notify_cause(ocdr::stat_brkfact(1), c.kind), 0x08) << c.what;
        EXPECT_EQ(peek(0xFFF8A, 1), "08") << c.what << ": the clearing run's one instruction";
        EXPECT_EQ(peek(0xFFF89, 1).substr(1), "0") << c.what << ": its bit 0 cleared again";
        EXPECT_EQ(ocdrtest::breakHits(), std::vector<uint16_t>{7}) << c.what;
    }
    // Another value written: no stop.
    ocdr::evt_clearall();
    write.sdata = 0x56;
    board("poke fef00 5101cd215581effe");
    setPc(0xFEF00);
    ocdrtest::breakOn(7, write);
    ASSERT_EQ(ocdr_ex::ex_run(2, 0, 0), 0);
    EXPECT_EQ(ocdr::stat_poll() & 1, 1u);
}

// Hot attach: the request of session open, the hot-attached run (1F) and
// the break that ends it (09, 21 01, 20, the monitor read back).
TEST_F(Run, HotAttach) {
    ocdr::hot_request(0);
    std::string mode;
    ASSERT_TRUE(sim->ok("board T1 hotmode", &mode));
    EXPECT_EQ(mode, "01") << "state 0 sends 1";
    ocdr::hot_request(2);
    EXPECT_EQ(ocdr_facts().hotAttach, 2);
    ASSERT_TRUE(sim->ok("board T1 hotmode", &mode));
    EXPECT_EQ(mode, "00");
    trail("T1");
    ASSERT_EQ(ocdr_ex::ex_run(0, 0, 0), 0);
    std::string t = trail("T1");
    EXPECT_NE(t.find("a1f"), std::string::npos) << t;
    EXPECT_EQ(t.find(" 95"), std::string::npos) << "no resume command: " << t;
    EXPECT_EQ(ocdr_facts().hotAttach, 3);
    ASSERT_EQ(ocdr_ex::ex_stop(), 0);
    t = trail("T1");
    EXPECT_NE(t.find("a09 a21"), std::string::npos) << t;
    EXPECT_NE(t.find("a20"), std::string::npos) << "the hot break status: " << t;
    EXPECT_EQ(ocdr_facts().hotAttach, 1);
    EXPECT_FALSE(ocdr_facts().resetPending) << "the monitor read back at the stop";
    // Armed (state 1), a nonzero hot break status refuses the break.
    ASSERT_EQ(ocdr_ex::ex_run(0, 0, 0), 0);
    board("hotstatus 1");
    EXPECT_EQ(ocdr_ex::ex_stop(), 674);
    board("hotstatus 0");
    ASSERT_EQ(ocdr_ex::ex_run(0, 0, 0), 0);
    board("fail a20");
    EXPECT_EQ(ocdr_ex::ex_stop(), 416) << "a broken 20 reply";
}

TEST_F(Run, ResetChecks) {
    EXPECT_EQ(ocdr_ex::ex_reset(3), 1024);
    ocdr_set_id_accepted(false);
    EXPECT_EQ(ocdr_ex::ex_reset(0), 0x0100);
    ocdr_set_id_accepted(true);
    // Running, kind 1, under the non-stop option with break mode 1: the
    // adapter resets the running chip itself.
    ASSERT_EQ(setUnit(304, 1), 0);
    mon_chip().breakMode = true;
    board("go 1");
    ocdr::stat_poll();
    trail("T1");
    EXPECT_EQ(ocdr_ex::ex_reset(1), 0);
    const std::string t = trail("T1");
    EXPECT_NE(t.find("a0b"), std::string::npos) << t;
    EXPECT_EQ(t.find("a09"), std::string::npos) << "not stopped: " << t;
    EXPECT_EQ(ocdr::reset_lastkind(), 1);
}

} // namespace
