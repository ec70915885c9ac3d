// ocddrvr's ex_run and ex_stop against hwsim's second-core chip: the
// context handed over and taken back, the forced break, a software break at
// the start address, and the come-here runs.
#include "ocdr_run.h"
#include "ocdr_simfixture.h"
#include "ocdr_swbrk.h"

#include <exdrv.h>

#include <string>

namespace {

class Run : public ocdrtest::SimTarget {
  protected:
    void SetUp() override {
        SimTarget::SetUp();
        placeSimulator();
        ocdr::swb_init();
        ocdr::run_installseams();
        board("poke fef00 5101818181effe"); // MOV A,#1; INC A x3; BR $
        ocdr::ctx().sp = 0xFEF80;
        ocdr::ctx().psw = 0x06;
        setPc(0xFEF00);
        trail("T1");
    }
    void TearDown() override {
        ocdr::swb_init();
        ocdr_settings() = OcdrSettings{};
        ocdr_status_seams() = OcdrStatusSeams{};
        ocdr_target_seams() = OcdrTargetSeams{};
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

TEST_F(Run, ResetChecks) {
    EXPECT_EQ(ocdr_ex::ex_reset(3), 1024);
    ocdr_set_id_accepted(false);
    EXPECT_EQ(ocdr_ex::ex_reset(0), 0x0100);
    ocdr_set_id_accepted(true);
    // Running, kind 1, under the non-stop option with break mode 1: the
    // adapter resets the running chip itself.
    ocdr_status_seams().nonstop = [] { return true; };
    board("go 1");
    ocdr::stat_poll();
    trail("T1");
    EXPECT_EQ(ocdr_ex::ex_reset(1), 0);
    EXPECT_NE(trail("T1").find("0b"), std::string::npos);
    EXPECT_EQ(ocdr::reset_lastkind(), 1);
}

} // namespace
