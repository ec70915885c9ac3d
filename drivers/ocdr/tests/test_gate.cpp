// The command gate of ocddrvr's exports and its debug entry points, against
// hwsim's second-core TAPSTICK2.
#include "ocdr_fixture.h"

#include <exdrv.h>

#include <cstring>

namespace {

// Checks which command codes get past the gate before a session, after a lost link and while
// another command holds the lock, then what the debug commands read and write. The fixture starts
// a simulated adapter, passes the state check and drains the trail, so a later trail shows just
// the test's own traffic. Tests open a session by setting sessionOpen in the shared facts, and a
// successful cmdlock_enter is paired with a cmdlock_leave.
class Gate : public ocdrtest::Driver {
  protected:
    void SetUp() override {
        start({"tapstick2:instance=T1,core=r"});
        ASSERT_EQ(ocdr::exstate_check(), 0);
        trail("T1");
    }
    // The refused write makes mon_runstub return 0 and takes the error count to 1. The caller
    // still expects kDrvLinkLost after ocdr_clear_link_failed, so clearing that mark does not
    // reopen the gate.
    void loseLink() {
        ASSERT_TRUE(sim->ok("fault T1 refusewrite 1"));
        ASSERT_EQ(mon_runstub(), 0);
        ASSERT_EQ(link_errcount(), 1);
        ocdr_clear_link_failed();
    }
};

TEST_F(Gate, BeforeTheSessionOnlyItsOwnCodesPass) {
    for (uint8_t code : {0, 3, 5, 12, 24, 76, 103, 121}) {
        EXPECT_EQ(cmdlock_enter(code), kDrvNoLink) << int(code);
        // A refused enter must leave the lock free, because its caller makes no matching
        // cmdlock_leave.
        EXPECT_EQ(frame_lock_state().busy, 0) << int(code);
    }
    for (uint8_t code : {2, 4, 92, 93, 104, 124}) {
        ASSERT_EQ(cmdlock_enter(code), 0) << int(code);
        // cmdlock_leave hands its second argument back as the command's result; 7 is there to be
        // recognised.
        EXPECT_EQ(cmdlock_leave(code, 7), 7) << int(code);
    }
    ocdr_facts().sessionOpen = true;
    // An open session turns the rule round: ex_initexec is refused, while ex_trcclear gets in and
    // answers from its own body.
    EXPECT_EQ(ocdr_ex::ex_initexec(nullptr, 0, nullptr), kDrvExecRunning);
    EXPECT_EQ(ocdr_ex::ex_trcclear(), kDrvNotSupported) << "open: others pass";
}

TEST_F(Gate, AfterALinkFailureOnlyTheExitPasses) {
    loseLink();
    // The lost link outranks the missing session, so the answer is not kDrvNoLink.
    EXPECT_EQ(ocdr_ex::ex_getenv(nullptr), kDrvLinkLost) << "before the session";
    ocdr_facts().sessionOpen = true;
    EXPECT_EQ(ocdr_ex::ex_memread(nullptr), kDrvLinkLost);
    EXPECT_EQ(ocdr_ex::ex_boardinfo(nullptr), kDrvLinkLost);
    EXPECT_EQ(ocdr_ex::ex_exit(0), 0x0400) << "the exit's body runs (mode 0 refused)";
}

TEST_F(Gate, ZeroMonTimeOutFailsAtTheSecondLook) {
    iniSet("ZJQ0R.EX", "MonTimeOut", "0");
    // This takes the ini entry into the stored value, so it has to run after iniSet.
    cfg_montimeout();
    ASSERT_EQ(cfg_montimeout_value(), 0u);
    ocdr_facts().sessionOpen = true;
    ASSERT_EQ(cmdlock_enter(0), 0);
    EXPECT_EQ(ocdr_ex::ex_trcclear(), kDrvTimeout);
    EXPECT_EQ(cmdlock_enter(76), kDrvTimeout) << "the timer waits no longer";
    // One leave frees the gate, since the two attempts that timed out took no hold of their own.
    cmdlock_leave(0, 0);
    EXPECT_EQ(ocdr_ex::ex_trcclear(), kDrvNotSupported);
}

TEST_F(Gate, DebugCommandsReadTheMonitorBytesAndTheStatusWord) {
    const uint8_t clk[2] = {0x5A, 0xA5};
    ASSERT_EQ(mon_write(0xFFF81, 2, clk), 1);
    const uint8_t brk[2] = {0x11, 0x22};
    ASSERT_EQ(mon_write(0xFFF89, 2, brk), 1);
    const uint8_t a4 = 0x09, a1 = 0x31, a0 = 0x42;
    ASSERT_EQ(mon_write(0xFFFA4, 1, &a4), 1);
    ASSERT_EQ(mon_write(0xFFFA1, 1, &a1), 1);
    ASSERT_EQ(mon_write(0xFFFA0, 1, &a0), 1);
    struct Case {
        uint32_t code;
        // The output buffer starts as 0xEE, so zeros here prove that bytes a command does not
        // supply are cleared.
        uint8_t want[4];
    };
    const Case cases[] = {
        {0x0FFFFFE0, {0x09, 0, 0, 0}},          {0x0FFFFFE4, {0x31, 0, 0, 0}},
        {0x0FFFFFE8, {0x42, 0, 0, 0}},          {0x0FFFFFF0, {0x5A, 0xA5, 0, 0}},
        {0x0FFFFFF4, {0x09, 0x31, 0x42, 0}},    {0x0FFFFFF8, {0x11, 0x22, 0, 0}},
        {0x0FFFFFFC, {0x78, 0x56, 0x34, 0x12}}, {0x0FFFFFD0, {0, 0, 0, 0}},
    };
    const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
    // The word goes in low byte first: 78 56 34 12 becomes 0x12345678, and reading the same code
    // below returns those four bytes.
    ASSERT_EQ(ocdr_ex::E_Command(0x0FFFFFFC, 4, const_cast<uint8_t*>(word)), 0);
    EXPECT_EQ(ocdr_gui_status(), 0x12345678u);
    for (const Case& c : cases) {
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(ocdr_ex::D_Command(c.code, 4, out), 0) << std::hex << c.code;
        EXPECT_EQ(std::memcmp(out, c.want, 4), 0) << std::hex << c.code;
    }
    EXPECT_EQ(frame_lock_state().busy, 0);
}

TEST_F(Gate, DebugCommandSizesClearAtMostFourBytes) {
    trail("T1");
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(ocdr_ex::D_Command(0x0FFFFFE0, 3, out), 0);
    EXPECT_EQ(trail("T1"), "") << "size 3 reads nothing";
    const uint8_t three[8] = {0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(out, three, 8), 0);
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(ocdr_ex::D_Command(0x0FFFFFE0, 0xFFFF, out), 0) << "the bypass checks start-up";
    const uint8_t four[8] = {0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(out, four, 8), 0);
    // With start-up undone and the adapter gone, size 0xFFFF meets a failing start-up check, and
    // both commands return 256.
    ocdr_reset_startup();
    ASSERT_TRUE(sim->ok("unplug T1"));
    EXPECT_EQ(ocdr_ex::D_Command(0x0FFFFFE0, 0xFFFF, out), 256);
    EXPECT_EQ(ocdr_ex::E_Command(0x0FFFFFFC, 0xFFFF, out), 256);
}

} // namespace
