// ocddrvr's ex_step against hwsim's second-core chip through the core
// simulator: the step kinds over a small program with a call, the argument
// checks, the flash-service area and its entry, and the step that becomes
// a reset.
#include "ocdr_run.h"
#include "ocdr_simfixture.h"

#include <cstring>
#include <string>

namespace {

class Step : public ocdrtest::SimTarget {
  protected:
    void SetUp() override {
        SimTarget::SetUp();
        placeSimulator();
    }
    void TearDown() override {
        ocdr::dbg_setbit(0, false);
        ocdr::stat_setresethold(0);
        SimTarget::TearDown();
    }
    // FEF00 MOV A,#1; FEF02 CALL !!FEF20; FEF06 INC A; FEF07 BR $;
    // FEF20 INC A; FEF21 INC A; FEF22 RET.
    void program() {
        board("poke fef00 5101fc20ef0f81effe");
        board("poke fef20 8181d7");
        ocdr::ctx().bank0[1] = 0;
        ocdr::ctx().sp = 0xFEF80;
        setPc(0);
        ocdr::stat_clearbrkfact();
    }
};

TEST_F(Step, KindsOverTheProgram) {
    struct Case {
        const char* what;
        uint8_t kind;
        uint16_t count;
        uint32_t low, high;
        uint32_t pc;
        uint8_t a;
        bool stepEnd;
    } cases[] = {
        {"plain, into the call", 1, 3, 0, 0, 0xFEF21, 2, true},
        {"count 0 is 1", 1, 0, 0, 0, 0xFEF02, 1, true},
        {"over the call", 5, 2, 0, 0, 0xFEF06, 3, true},
        {"over the call and one more", 5, 3, 0, 0, 0xFEF07, 4, true},
        {"until the range", 13, 10, 0xFEF06, 0xFEF07, 0xFEF06, 3, true},
        {"in the range, over calls", 7, 10, 0xFEF00, 0xFEF06, 0xFEF07, 4, true},
        {"while in the range", 3, 10, 0xFEF00, 0xFEF03, 0xFEF20, 1, true},
        {"starting below the range", 3, 10, 0xFEF10, 0xFEF30, 0xFEF00, 0, false},
        {"over calls, outside at once", 7, 10, 0xFEF10, 0xFEF30, 0xFEF00, 0, false},
    };
    for (const Case& c : cases) {
        program();
        ASSERT_EQ(ocdr_ex::ex_step(c.kind, c.count, 0xFEF00, c.low, c.high), 0) << c.what;
        EXPECT_EQ(reg(0xC000), c.pc) << c.what;
        EXPECT_EQ(ocdr::ctx().bank0[1], c.a) << c.what;
        EXPECT_EQ(ocdr::stat_brkfact(1), c.stepEnd ? 0x100000u : 0u) << c.what;
    }
    // Even kinds start at the PC as it stands.
    program();
    setPc(0xFEF06);
    ASSERT_EQ(ocdr_ex::ex_step(0, 1, 0, 0, 0), 0);
    EXPECT_EQ(reg(0xC000), 0xFEF07u);
    EXPECT_EQ(ocdr::stat_runstate(), 4) << "the step's stop processing is pending";
}

TEST_F(Step, RefusalsAndTheServiceArea) {
    program();
    struct Case {
        const char* what;
        uint8_t kind;
        uint32_t addr, low, high;
        int32_t rc;
    } cases[] = {
        {"kind 8", 8, 0xFEF00, 0, 0, 1024},
        {"kind 11", 11, 0xFEF00, 0, 0, 1024},
        {"kind 14", 14, 0xFEF00, 0, 0, 1024},
        {"high below low", 3, 0xFEF00, 5, 4, 1024},
        {"until, high below low", 13, 0xFEF00, 5, 4, 1024},
        {"service area", 1, 0xEE100, 0, 0, 3109},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ocdr_ex::ex_step(c.kind, 1, c.addr, c.low, c.high), c.rc) << c.what;
    ocdr_set_id_accepted(false);
    trail("T1");
    EXPECT_EQ(ocdr_ex::ex_step(1, 1, 0xFEF00, 0, 0), 0x0100);
    ocdr_set_id_accepted(true);
    board("go 1");
    ocdr::stat_poll();
    EXPECT_EQ(ocdr_ex::ex_step(1, 1, 0xFEF00, 0, 0), 768);
}

// A jump into the service entry returns through the frame on the stack; a
// return address inside the service area ends the step there with 3109.
TEST_F(Step, AServiceCallThatEndsInTheAreaIsAStop) {
    program();
    board("poke fef00 ecf8ff0e");     // BR !!EFFF8
    board("poke fef80 00e00e00");     // the frame: EE000
    ASSERT_EQ(reg(0xC008), 0xFEF80u); // SP
    EXPECT_EQ(ocdr_ex::ex_step(1, 1, 0xFEF00, 0, 0), 3109);
    EXPECT_EQ(reg(0xC000), 0xEE000u);
}

// The call runs on the chip (which returns from the entry at once) to the
// temporary break at the return address.
TEST_F(Step, TheServiceCallRunsOnTheChip) {
    program();
    board("poke fef00 fcf8ff0e81"); // CALL !!EFFF8; INC A
    trail("T1");
    ASSERT_EQ(ocdr_ex::ex_step(1, 1, 0xFEF00, 0, 0), 0);
    const std::string t = trail("T1");
    EXPECT_NE(t.find("95"), std::string::npos) << t;
    EXPECT_EQ(reg(0xC000), 0xFEF04u);
    EXPECT_EQ(ocdr::ctx().sp, 0xFEF80u) << "the return frame taken off";
    EXPECT_EQ(peek(0xFEF04, 1), "81") << "the temporary break taken out";
    EXPECT_EQ(ocdr::stat_brkfact(1), 0x100000u);
    // The step goes on from the return address.
    ASSERT_EQ(ocdr_ex::ex_step(0, 1, 0, 0, 0), 0);
    EXPECT_EQ(reg(0xC000), 0xFEF05u);
    EXPECT_EQ(ocdr::ctx().bank0[1], 1);
    // A broken resume reply ends the step with 416.
    program();
    board("poke fef00 fcf8ff0e81");
    board("fail m95");
    EXPECT_EQ(ocdr_ex::ex_step(1, 1, 0xFEF00, 0, 0), 416);
}

// Three simulated steps leave what the chip leaves running the same three
// instructions one at a time (FFF89 bit 0).
TEST_F(Step, StepsMatchTheChipRunningTheSameInstructions) {
    program(); // MOV A,#1; CALL !!FEF20; INC A there
    board("poke fef7c 00000000");
    ASSERT_EQ(ocdr_ex::ex_step(1, 3, 0xFEF00, 0, 0), 0);
    const ocdr::MonContext stepped = ocdr::ctx();
    const std::string stack = peek(0xFEF7C, 4);
    ASSERT_EQ(reg(0xC000), 0xFEF21u);

    program();
    board("poke fef7c 00000000");
    ASSERT_EQ(ocdr::dbg_setbit(0, true), 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ocdr_ex::ex_run(i == 0 ? 1 : 0, 0xFEF00, 0), 0) << i;
        EXPECT_EQ(ocdr::stat_poll() & 1, 0u) << i;
        ocdr::stat_exestat(1);
        EXPECT_EQ(ocdr::stat_brkstatus() & 0x08, 0x08) << "one instruction";
    }
    EXPECT_EQ(std::memcmp(ocdr::ctx().pc, stepped.pc, 3), 0);
    EXPECT_EQ(std::memcmp(ocdr::ctx().bank0, stepped.bank0, 8), 0);
    EXPECT_EQ(ocdr::ctx().psw, stepped.psw);
    EXPECT_EQ(ocdr::ctx().sp, stepped.sp);
    EXPECT_EQ(peek(0xFEF7C, 4), stack);
    EXPECT_EQ(stack.substr(0, 6), "06ef0f") << "the call's return frame";
}

TEST_F(Step, AHeldResetMakesTheStepAReset) {
    board("program 0 d000d400"); // the monitor's vectors: the reset's connect succeeds
    program();
    // The reset's own error: its connect request broken at the board.
    board("fail a0b 1");
    const int32_t resetRc = ocdr_ex::ex_reset(0);
    ASSERT_NE(resetRc, 0);
    program();
    ocdr::stat_setresethold(0x8000);
    board("fail a0b 1");
    EXPECT_EQ(ocdr_ex::ex_step(1, 1, 0xFEF00, 0, 0), resetRc) << "the reset's error";
    program();
    ocdr::stat_setresethold(0x8000);
    trail("T1");
    EXPECT_EQ(ocdr_ex::ex_step(1, 1, 0xFEF00, 0, 0), 0);
    EXPECT_NE(trail("T1").find("a0b"), std::string::npos) << "the monitor reset";
    EXPECT_EQ(ocdr::ctx().bank0[1], 0) << "nothing was stepped";
    ocdr::stat_setrunstate(0);             // the reset step's stop processing taken
    ocdr_status_model().pinFlags = 0x4000; // the reset is masked: a real step
    program();
    EXPECT_EQ(ocdr_ex::ex_step(1, 1, 0xFEF00, 0, 0), 0);
    EXPECT_EQ(ocdr::ctx().bank0[1], 1);
}

} // namespace
