// The emulator's USB access against a private hwsim: detection order, the
// synchronisation on connect, the command mutex, the hardware check and a
// reply that never comes.
#include <emuusb.h>
#include <utiltest.h>

#include <guitest.h>
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// One row of the detection table: the boards to simulate, a fault to inject before connecting, and
// the kind that must be found.
struct DetectCase {
    std::vector<std::string> boards;
    const char* fault; // "INSTANCE NAME COUNT" or null
    EmuKind kind;
};

// The second row lists the tapstick first and still expects the orbpod, so the order of kinds
// decides, not the order of the boards. In the fourth the orbpod refuses to open and the search
// moves on to the tapstick. A board of no known kind gives EMU_NONE, as does having none.
TEST(EmuUsb, DetectionTakesTheFirstKindOfTheTableThatOpens) {
    const DetectCase cases[] = {
        {{"orbpod:instance=P1", "tapstick:instance=T1"}, nullptr, EMU_ORBPOD_ZJQ0},
        {{"tapstick:instance=T1", "orbpod:core=r,instance=R1"}, nullptr, EMU_ORBPOD_ZJQ0R},
        {{"tapstick:core=w,instance=T1"}, nullptr, EMU_TAPSTICK_WYQ0},
        {{"orbpod:instance=P1", "tapstick:instance=T1"}, "P1 refuseopen 0", EMU_TAPSTICK_ZJQ0},
        {{"tapstick2:instance=T2"}, nullptr, EMU_NONE},
        {{}, nullptr, EMU_NONE},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.boards.empty() ? "none" : c.boards[0] + (c.fault ? " + fault" : ""));
        utiltest::UtilEnv env("podutil", c.boards);
        ASSERT_TRUE(env.ready());
        // The fault goes in once the simulator is ready and before the connect, because it has to
        // hit the opening itself.
        if (c.fault) {
            ASSERT_TRUE(env.sim->ok(std::string("fault ") + c.fault));
        }
        // With 0 the call only reports the kind and leaves no link open; the tests that go on to
        // use the link pass 1.
        EXPECT_EQ(usbConnect(0), c.kind);
        EXPECT_FALSE(usbIsOpen());
    }
}

// Emulators of kinds 1, 2, 5 and 6 get the lone synchronisation command;
// while connected the kind's command mutex exists.
TEST(EmuUsb, ConnectSendsTheSyncToEmulatorsAndTakesTheKindsMutex) {
    // The batches column is the simulator's full answer about what the board received. A bare "ok"
    // therefore means that the connect sent nothing to that kind.
    struct Case {
        const char* board;
        EmuKind kind;
        const char* batches;
    } cases[] = {
        {"orbpod:instance=X1", EMU_ORBPOD_ZJQ0, "ok 4:0c040000"},
        {"orbpod:core=r,instance=X1", EMU_ORBPOD_ZJQ0R, "ok 4:0c040000"},
        {"orbpod:core=w,instance=X1", EMU_ORBPOD_WYQ0, "ok 4:0c040000"},
        {"tapstick:core=w,instance=X1", EMU_TAPSTICK_WYQ0, "ok 4:0c040000"},
        {"tapstick:instance=X1", EMU_TAPSTICK_ZJQ0, "ok"},
        {"tapstick:core=s,instance=X1", EMU_TAPSTICK_ZJQ0S, "ok"},
        {"orbpod:core=s,instance=X1", EMU_ORBPOD_ZJQ0S, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        utiltest::UtilEnv env("podutil", {c.board});
        ASSERT_TRUE(env.ready());
        hwsimtest::Child helper = env.helper();
        const std::string mutex = emuCommandMutex(c.kind);
        // The helper looks for the mutex from outside. Before the connect it must get error 2, not
        // found, or the success further down would prove nothing.
        EXPECT_EQ(helper.call("openmutex " + mutex), "err 2");
        ASSERT_EQ(usbConnect(1), c.kind);
        EXPECT_EQ(usbConnectedKind(), c.kind);
        EXPECT_EQ(env.sim->call("board X1 batches"), c.batches);
        EXPECT_EQ(helper.call("openmutex " + mutex), "ok 0");
        // A named mutex lives as long as any handle to it is open. If the helper kept its own, the
        // mutex would outlast usbDisconnect and the last check could not get error 2.
        EXPECT_EQ(helper.call("close " + mutex), "ok");
        usbDisconnect();
        EXPECT_EQ(usbConnectedKind(), EMU_NONE);
        EXPECT_EQ(helper.call("openmutex " + mutex), "err 2");
        usbDisconnect(); // harmless twice
    }
}

// Uses a reply time-out of 300 ms, well below the 1000 ms allowed for sending, so the measured
// wait shows which limit ended the request.
TEST(EmuUsb, AReplyThatNeverComesEndsAtTheTimeOutWithBothPipesAborted) {
    utiltest::UtilEnv env("podutil", {"orbpod:instance=P1"});
    ASSERT_TRUE(env.ready());
    ASSERT_EQ(usbConnect(1), EMU_ORBPOD_ZJQ0);
    env.sim->call("seen P1 ioctls");
    ASSERT_TRUE(env.sim->ok("fault P1 noreply 1"));
    // A read of 4 bytes of emulator memory.
    const uint8_t read[8] = {0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x08};
    uint8_t reply[4];
    const DWORD t0 = GetTickCount();
    EXPECT_EQ(usbSendRecv(read, sizeof read, 1000, reply, sizeof reply, 300), 0);
    // Only the lower bound is checked, so a slow machine cannot fail the test. The unsigned
    // subtraction stays right even if the tick count wraps in between.
    EXPECT_GE(GetTickCount() - t0, 300u);
    // Exactly two requests are expected, one for each pipe, with pipe00 first.
    EXPECT_EQ(env.sim->call("seen P1 ioctls"), "ok 80942084@pipe00 80942084@pipe01");
    // The link works again for the next request.
    EXPECT_EQ(usbSendRecv(read, sizeof read, 1000, reply, sizeof reply, 3000), 1);
    usbDisconnect();
    // Without a link a write fails with 0, whereas a read of zero bytes still succeeds because
    // there is nothing to fetch.
    EXPECT_EQ(usbWrite(read, sizeof read, 100), 0);
    EXPECT_EQ(usbRead(reply, 0, 100), 1);
}

// The check before a page talks to the hardware: a driver's command mutex
// of the attached kind refuses, another kind's does not.
TEST(EmuUsb, CheckRefusesWhileADriverHoldsTheKind) {
    // The rows pair a board with a mutex held by someone else. "poddrvw" blocks both core=w boards
    // but not the plain orbpod, which "poddrv" blocks instead. The last row has no board, so the
    // check fails with the connect error and not with the message about communication.
    struct Case {
        const char* board;
        const char* held; // null: none
        bool allowed;
        const char* text;
    } cases[] = {
        {"orbpod:core=w,instance=X1", "poddrvw hCmdExecutMutexFlag", false,
         "Communication with ICE is already performed."},
        {"tapstick:core=w,instance=X1", "poddrvw hCmdExecutMutexFlag", false,
         "Communication with ICE is already performed."},
        {"orbpod:instance=X1", "poddrvw hCmdExecutMutexFlag", true, nullptr},
        {"orbpod:instance=X1", "poddrv hCmdExecutMutexFlag", false,
         "Communication with ICE is already performed."},
        {"tapstick:instance=X1", "ocddrv hCmdExecutMutexFlag", false,
         "Communication with ICE is already performed."},
        {"orbpod:core=r,instance=X1", "poddrvs hCmdExecutMutexFlag", true, nullptr},
        {nullptr, nullptr, false, "ORBPOD(USB) connect error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.board ? c.board : "none") + " / " + (c.held ? c.held : "-"));
        utiltest::UtilEnv env("podutil", c.board ? std::vector<std::string>{c.board}
                                                 : std::vector<std::string>{});
        ASSERT_TRUE(env.ready());
        utiltest::InProcess in(env.prog);
        // The helper holds the mutex on the driver's behalf and has to do so before the check
        // runs.
        hwsimtest::Child helper = env.helper();
        if (c.held) {
            ASSERT_EQ(helper.call(std::string("mutex ") + c.held), "ok 0");
        }
        mvxtest::BoxScript boxes;
        // An answer is queued only where a box is expected; the allowed rows must show none.
        if (c.text) boxes.answer(IDOK);
        EXPECT_EQ(usbCheckIceFree(HWND()), c.allowed);
        // This has to be an ASSERT: the lines below index the first box, which exists only if the
        // count is right.
        ASSERT_EQ(boxes.shown().size(), c.text ? 1u : 0u);
        if (c.text) {
            EXPECT_EQ(boxes.shown()[0].text, c.text);
            EXPECT_EQ(boxes.shown()[0].caption, "podutil");
            EXPECT_EQ(boxes.shown()[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
        }
    }
}

// This program's own link makes the check refuse and stays open.
TEST(EmuUsb, CheckRefusedByOwnLinkKeepsTheLink) {
    // Here no helper holds anything: the link opened by usbConnect is itself what makes the check
    // refuse. The check must not close that link on its way out.
    utiltest::UtilEnv env("podutil", {"orbpod:instance=P1"});
    ASSERT_TRUE(env.ready());
    utiltest::InProcess in(env.prog);
    ASSERT_EQ(usbConnect(1), EMU_ORBPOD_ZJQ0);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_FALSE(usbCheckIceFree(HWND()));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Communication with ICE is already performed.");
    EXPECT_EQ(usbConnectedKind(), EMU_ORBPOD_ZJQ0);
    // The kind alone could be a remembered value, so a real request is sent to show that the link
    // still carries data.
    const uint8_t read[8] = {0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x08};
    uint8_t reply[4];
    EXPECT_EQ(usbSendRecv(read, sizeof read, 1000, reply, sizeof reply, 3000), 1);
    usbDisconnect();
}

} // namespace
