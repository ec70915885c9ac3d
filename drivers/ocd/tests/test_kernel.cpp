// The kernel with the real ocddrv.so against hwsim's TAPSTICK2 and a sample
// chip, in a program of its own (ocd_kclient): open, security ID, reset,
// memory, go and stop, a step and the exit while running.
#include "kclient/kclient_board.h"
#include "ocd_test_ops.h"

#include <ctrc.h>
#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>
#include <trace.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kKernelId[] = "0102030405060708090a";

class OcdKernel : public KclientBoard {
  protected:
    void SetUp() override {
        startBoard("df0520.zjq", std::string(",id=") + kKernelId);
        if (HasFatalFailure()) return;
        board("program 0 3412");
        // Four NOPs, then a branch to itself.
        board("program 1234 000000009b3812");
    }
    // Pumps the client's messages until the CPU reads stopped and the
    // kernel has been told of the stop.
    static std::string waitStopped(hwsimtest::Child& c) {
        // Polled until the stop shows, for up to ten seconds: the chip's run
        // thread may lag behind on a loaded machine.
        std::string cpu;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            c.call("pump");
            cpu = c.call("cpu");
        } while (cpu == "7001" && std::chrono::steady_clock::now() < until);
        EXPECT_EQ(c.call("waitstop"), "ok") << "the kernel told of the stop";
        return cpu;
    }
    static uint32_t pc(hwsimtest::Child& c) {
        const std::string r = c.call("regget 200");
        EXPECT_EQ(r.substr(0, 4), "0000") << r;
        return r.size() > 5 ? uint32_t(std::stoul(r.substr(5), nullptr, 16)) : 0;
    }
    // Open, ID and reset as the kernel's start-up makes them.
    static void startSession(hwsimtest::Child& c, const std::string& chip) {
        ASSERT_TRUE(c.started());
        ASSERT_EQ(c.call("open"), "0000");
        ASSERT_EQ(c.call("init " + chip), "0000");
        ASSERT_EQ(c.call("rsu " + std::string(kKernelId)), "0000 1");
        ASSERT_EQ(c.call("reset 9"), "0000");
    }
};

// The version lines the About box shows: the driver's own version text and
// the adapter's firmware, none of them unknown.
TEST_F(OcdKernel, VersionLinesNameTheDriverAndTheAdapter) {
    hwsimtest::Child c = client();
    startSession(c, chip);
    const std::string ver = c.call("ver");
    EXPECT_EQ(ver.substr(0, ver.find('|', 5) + 1), "0000|ZJQ0 TAPS2 Executor V1.00 |") << ver;
    EXPECT_EQ(ver.find('?'), std::string::npos) << ver;
    EXPECT_NE(ver.find("|TAPSTICK"), std::string::npos) << ver;
    EXPECT_EQ(c.call("exit"), "ok");
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

TEST_F(OcdKernel, DebugsTheSampleChipFromOpenToExit) {
    hwsimtest::Child c = client();
    ASSERT_TRUE(c.started());
    ASSERT_EQ(c.call("open"), "0000");
    ASSERT_EQ(c.call("init " + chip), "0000");
    EXPECT_EQ(c.call("rsu " + std::string(kKernelId)), "0000 1") << "the chip's ID opens the gate";
    ASSERT_EQ(c.call("reset 9"), "0000");
    EXPECT_EQ(c.call("cpu"), "0000");
    EXPECT_EQ(pc(c), 0x1234u) << "the reset vector";

    // RAM through the kernel, checked on the chip; flash read back.
    EXPECT_EQ(c.call("memset fb00 a55a0102"), "0000");
    EXPECT_EQ(ask("peek fb00 4"), "a55a0102");
    EXPECT_EQ(c.call("memget fb00 fb03"), "0000 a55a0102");
    EXPECT_EQ(c.call("memget 1234 123a"), "0000 000000009b3812");

    // A go that only the stop ends.
    ASSERT_EQ(c.call("go 3"), "0000");
    EXPECT_EQ(c.call("cpu"), "7001");
    EXPECT_EQ(c.call("stop"), "0000");
    EXPECT_EQ(waitStopped(c), "0000");
    const uint32_t stopped = pc(c);
    EXPECT_TRUE(stopped >= 0x1234 && stopped <= 0x1238) << std::hex << stopped;

    // One instruction through the kernel's step, from the stop.
    EXPECT_EQ(c.call("step 1"), "0000");
    const uint32_t stepped = pc(c);
    EXPECT_TRUE(stepped == stopped + 1 || (stopped == 0x1238 && stepped == 0x1238))
        << std::hex << stopped << " -> " << stepped;
    EXPECT_EQ(c.call("memget fb00 fb03"), "0000 a55a0102") << "RAM kept over the run";

    // The exit stops the running program, then releases the target.
    ASSERT_EQ(c.call("go 3"), "0000");
    board("log clear");
    EXPECT_EQ(c.call("exit"), "ok");
    const std::string log = ask("log");
    const size_t brk = log.find(" 00ff0009"), released = log.find(" 00ff000b31");
    EXPECT_NE(brk, std::string::npos) << log << ": the break-in";
    EXPECT_NE(released, std::string::npos) << log << ": the target released";
    EXPECT_LT(brk, released) << log;
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

// A session closed and opened again in the same start-up (the user's
// reconnect): the exit holds the CPU in reset, letting go of the target
// ends that, so the second open finds the monitor at once.
TEST_F(OcdKernel, ReopensAfterExit) {
    hwsimtest::Child c = client();
    startSession(c, chip);
    EXPECT_EQ(c.call("memset fb00 5aa51122"), "0000");
    EXPECT_EQ(c.call("exit"), "ok");
    startSession(c, chip);
    EXPECT_EQ(c.call("memget fb00 fb03"), "0000 5aa51122") << "RAM read in the second session";
    EXPECT_EQ(pc(c), 0x1234u) << "the reset vector";
    EXPECT_EQ(c.call("exit"), "ok");
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

// Goes that end at a come-here address by themselves: the stop is the run's
// end, not a reset, so the PC reads the stop address; a go right after a
// reset stops there too.
TEST_F(OcdKernel, GoesStopByThemselvesAtTheComeHereAddress) {
    hwsimtest::Child c = client();
    startSession(c, chip);
    struct Go {
        const char* call; // go MODE FIRST SECOND
        uint32_t pc;      // where it stops
        bool resetFirst;
    };
    const Go goes[] = {
        {"go 7 1234 1236", 0x1236, false}, // from a given address
        {"go 4 0 1237", 0x1237, false},    // from the last stop
        {"go 4 0 1235", 0x1235, true},     // from the reset vector
        {"go 7 1235 1238", 0x1238, false},
    };
    for (const Go& g : goes) {
        SCOPED_TRACE(g.call);
        if (g.resetFirst) {
            ASSERT_EQ(c.call("reset 9"), "0000");
        }
        ASSERT_EQ(c.call(g.call), "0000");
        EXPECT_EQ(waitStopped(c), "0000");
        EXPECT_EQ(pc(c), g.pc);
    }
    EXPECT_EQ(c.call("memget 1234 123a"), "0000 000000009b3812") << "no break left behind";
    board("log clear");
    EXPECT_EQ(c.call("exit"), "ok");
    EXPECT_NE(ask("log").find(" 00ff000b31"), std::string::npos) << "the target released";
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

// A kernel flash write across the end of block 0 (0x3FFF, from units 0x120
// and 0x121) is cut there and lands in both blocks of hwsim's flash.
TEST_F(OcdKernel, FlashWriteIsCutAtTheBlockEnd) {
    hwsimtest::Child c = client();
    startSession(c, chip);
    board("flash clear");
    EXPECT_EQ(c.call("memset 3ffc 0102030405060708"), "0000");
    EXPECT_EQ(ask("peek 3ffc 8"), "0102030405060708");
    EXPECT_EQ(c.call("memget 3ffc 4003"), "0000 0102030405060708");
    const std::string log = ask("flash log");
    EXPECT_NE(log.find("w 3ffc "), std::string::npos) << log;
    EXPECT_NE(log.find("w 4000 "), std::string::npos) << log;
    EXPECT_EQ(c.call("memget 1234 123a"), "0000 000000009b3812") << "the rest of block 0 kept";
    EXPECT_EQ(c.call("exit"), "ok");
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

// A flash write opens the flash environment at the clock that the plan
// gives for the measured clock and the supply read from the adapter: 12 MHz
// at 3.3 V on monitor version 1.20 is divider 2, written to PCC (its bits 6
// and 7 kept) before the service runs; the PCC found comes back at the end.
TEST_F(OcdKernel, FlashWriteRunsAtThePlannedClock) {
    board("clock 0c 00");
    board("volt 33");
    hwsimtest::Child c = client();
    startSession(c, chip);
    board("poke fffb 40"); // the CPU's clock as the program left it
    board("log clear");
    EXPECT_EQ(c.call("memset 4000 01020304"), "0000");
    EXPECT_EQ(ask("peek 4000 4"), "01020304");
    const std::string log = ask("log");
    const size_t read = log.find(" 0001000149fffb01"), level = log.find(" 00ff0005");
    const size_t planned = log.find("fffb0142 "), service = log.find(" 000100024655aa");
    const size_t back = log.rfind("fffb0140 ");
    ASSERT_NE(planned, std::string::npos) << log;
    EXPECT_LT(read, planned) << log;
    EXPECT_LT(level, planned) << "the level byte read for the supply: " << log;
    EXPECT_LT(planned, service) << log;
    EXPECT_LT(service, back) << log;
    EXPECT_EQ(c.call("exit"), "ok");
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

// Bit 13: the viewer (this process) leaves no records of its own calls,
// while the client's calls through the kernel land in the shared section.
TEST_F(OcdKernel, TraceBit13KeepsOnlyOtherProcessesRecords) {
    OcdTestOps ops;
    ops.install();
    ocd_reset_state();
    const uint8_t* s = ctrc_section();
    ASSERT_NE(s, nullptr);
    auto wpos = [s] { return uint16_t(s[CTRC_OFF_WPOS] | s[CTRC_OFF_WPOS + 1] << 8); };
    auto memreads = [s] {
        int n = 0;
        for (int i = 0; i + 5 < CTRC_TEXT_SIZE; ++i)
            n += s[i] == 0x5E && s[i + 1] == 0x8C && s[i + 2] == '0'; // code 12, result 0...
        return n;
    };
    ocd::Debug1(0x1234, 0, CTRC_MEMORY | CTRC_NOT_SELF, nullptr);
    const uint16_t before = wpos();
    uint8_t data[4] = {};
    ExMemReq req{};
    req.addr = 0xFB00;
    req.number = 4;
    req.data = data;
    ocd::ex_memread(&req);
    EXPECT_EQ(wpos(), before) << "the viewer's own call";

    hwsimtest::Child c = client();
    startSession(c, chip);
    EXPECT_EQ(c.call("memget fb00 fb03").substr(0, 4), "0000");
    EXPECT_GE(memreads(), 1) << "the client's ex_memread";
    EXPECT_EQ(c.call("exit"), "ok");
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
    ocd::Debug1(0, 0, 0, nullptr);
    ctrc_detach();
}

} // namespace

namespace {

// The board that scripts/run.sh starts: df0103 with a blank flash, so that
// the reset vector sends the CPU to 0xFFFF (an SFR holding 00, a NOP), and
// the ID check passes with the blank ID.
class OcdKernelDefaultBoard : public KclientBoard {
  protected:
    void SetUp() override { startBoard("df0103.zjq"); }
    static void freshReset(hwsimtest::Child& c) {
        EXPECT_EQ(c.call("stop"), "0301");
        ASSERT_EQ(c.call("reset c"), "0000");
        ASSERT_EQ(c.call("regget 200"), "0000 ffff");
    }
};

TEST_F(OcdKernelDefaultBoard, StepsFromAFreshResetExecuteOneInstruction) {
    hwsimtest::Child c = client();
    ASSERT_TRUE(c.started());
    ASSERT_EQ(c.call("open"), "0000");
    ASSERT_EQ(c.call("init " + chip + " 1"), "0000");
    ASSERT_EQ(c.call("rsu ffffffffffffffffffff"), "0000 1");
    ASSERT_EQ(ask("peek ffff 1"), "00");
    // Instruction and source steps, into and over calls: the NOP at 0xFFFF
    // runs and the 16-bit PC wraps to 0.
    for (const char* step : {"step 1 2", "step 1 1", "next 1 2", "next 1 1"}) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(freshReset(c));
        EXPECT_EQ(c.call(step), "0000");
        EXPECT_EQ(c.call("regget 200"), "0000 0");
    }
    // At 0 the blank flash's 0xFF is a CALLT through the blank vector: one
    // instruction back to 0xFFFF, the return address on the stack.
    EXPECT_EQ(c.call("step 1 2"), "0000");
    EXPECT_EQ(c.call("regget 200"), "0000 ffff");
    // Return Out from 0xFFFF: no function there to return from.
    ASSERT_NO_FATAL_FAILURE(freshReset(c));
    EXPECT_EQ(c.call("go 8"), "b034");
    EXPECT_EQ(c.call("cpu"), "0000") << "nothing started";
    EXPECT_EQ(c.call("exit"), "ok");
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
}

} // namespace
