// ocddrvr's link to the core simulator ocddrvr.utl, stepping instructions
// against hwsim's second-core chip: loading from the driver's folder, the
// bus callbacks' routing to registers, SFRs and memory, code flash left
// unwritten, and code fetches served by the known-content cache.
#include "ocdr_simfixture.h"

#include <string>

namespace {

using Simlink = ocdrtest::SimTarget;

TEST_F(Simlink, LoadsFromTheDriversFolder) {
    uint32_t pc = 0xFEF00;
    EXPECT_EQ(ocdr::simlink_step(&pc), 3232) << "not loaded";
    EXPECT_EQ(ocdr::simlink_open(), 3232) << "no simulator beside the driver";
    EXPECT_FALSE(ocdr::simlink_loaded());
    placeSimulator();
    EXPECT_TRUE(ocdr::simlink_loaded());
    EXPECT_EQ(ocdr::simlink_open(), 0) << "the map again";
}

TEST_F(Simlink, StepsReachRegistersSfrsAndMemory) {
    placeSimulator();
    board("poke fef00 5177");       // MOV A, #77H
    board("poke fef02 8efa");       // MOV A, PSW
    board("poke fef04 11cf34127a"); // MOV ES:!1234H, #7AH, ES 0: code flash
    board("poke fef09 11cf00ef5b"); // MOV ES:!0EF00H, #5BH, ES F: RAM
    board("poke f07eb 00");
    board("poke ffffa 00");
    ocdr::ctx().psw = 0x46;
    uint32_t pc = 0xFEF00;
    setPc(pc);
    ASSERT_EQ(ocdr::simlink_step(&pc), 0);
    EXPECT_EQ(pc, 0xFEF02u);
    EXPECT_EQ(reg(0xC000), 0xFEF02u) << "the PC register follows";
    EXPECT_EQ(ocdr::ctx().bank0[1], 0x77);
    ASSERT_EQ(ocdr::simlink_step(&pc), 0);
    EXPECT_EQ(ocdr::ctx().bank0[1], 0x46) << "PSW from the monitor context";
    const std::string flash = peek(0x1234, 1);
    ASSERT_EQ(ocdr::simlink_step(&pc), 0) << "a code-flash store is no error";
    EXPECT_EQ(pc, 0xFEF09u);
    EXPECT_EQ(peek(0x1234, 1), flash);
    board("poke f07eb 0f");
    ASSERT_EQ(ocdr::simlink_step(&pc), 0);
    EXPECT_EQ(peek(0xFEF00, 1), "5b");
    EXPECT_EQ(reg(0xC000), 0xFEF0Eu);
}

TEST_F(Simlink, AFailedAccessKeepsThePc) {
    placeSimulator();
    board("poke fef00 5177");
    uint32_t pc = 0xFEF00;
    setPc(pc);
    board("fail m92 1 1"); // the register check answers, the fetch does not
    EXPECT_EQ(ocdr::simlink_step(&pc), 416);
    EXPECT_EQ(ocdr::ctx().pc[0], 0x00) << "the PC register is not written";
    EXPECT_EQ(ocdr::ctx().pc[1], 0xEF);
}

TEST_F(Simlink, FetchesFromUnchangedFlashSendNothing) {
    placeSimulator();
    board("program 200 effe"); // BR $
    kc_setcacheable(0, 0xFFFF, true);
    uint32_t pc = 0x200;
    setPc(pc);
    ASSERT_EQ(ocdr::simlink_step(&pc), 0);
    EXPECT_EQ(pc, 0x200u);
    trail("T1");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ocdr::simlink_step(&pc), 0);
    EXPECT_EQ(trail("T1").find("@00200"), std::string::npos);
}

} // namespace
