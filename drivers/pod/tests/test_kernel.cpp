// The kernel with its default driver against hwsim's ORBPOD and a sample
// chip, in programs of their own (pod_kclient): the session, the version
// record, a register written through the kernel, and a second program kept
// off the emulator.
#include "pod_session_util.h"

namespace {

class PodKernel : public PodSim {
  protected:
    void SetUp() override {
        PodSim::SetUp();
        dropMutex(); // the driver in the other program makes its own
    }
    hwsimtest::Child client() { return hwsimtest::Child(hwsimtest::binDir() + "/pod_kclient", {}); }
    // Ends a client the normal way, so that its driver closes what it holds.
    static void quit(hwsimtest::Child& c) {
        c.send("quit");
        EXPECT_EQ(c.wait(), 0);
    }
};

TEST_F(PodKernel, OpensASessionOnTheDefaultDriver) {
    hwsimtest::Child first = client();
    ASSERT_TRUE(first.started());
    EXPECT_EQ(first.call("open"), "0000");
    ASSERT_EQ(first.call("init " + podSample("df0520")), "0000");
    EXPECT_EQ(wordAt(0x8000000), 0x0Cu) << "the opening sequence ran";
    const std::string ver = first.call("ver");
    EXPECT_EQ(ver.substr(0, 5), "0000|");
    EXPECT_NE(ver.find("|ZJQ0 ORBPOD Executor V1.08|"), std::string::npos) << ver;
    EXPECT_NE(ver.find("|ZJQ0 ORBPOD Monitor V1.08 "), std::string::npos) << ver;

    // The program counter lands in the monitor's save area.
    EXPECT_EQ(first.call("regset fa00 1234").substr(0, 4), "0000");
    EXPECT_EQ(wordAt(0x98000) & 0xFF, 0x34u);
    EXPECT_EQ(wordAt(0x98004) & 0xFF, 0x12u);
    EXPECT_EQ(first.call("regget fa00"), "0000 1234");

    hwsimtest::Child second = client();
    EXPECT_EQ(second.call("open"), "010a");
    EXPECT_EQ(second.call("open"), "010a");
    EXPECT_EQ(second.call("init " + podSample("df0520")), "010a");
    quit(second);

    EXPECT_EQ(first.call("exit"), "ok");
    EXPECT_EQ(wordAt(0x8000004), 1u);
    quit(first);
}

TEST_F(PodKernel, PluggingTheEmulatorInLetsTheNextOpenConnect) {
    ASSERT_TRUE(sim->ok("unplug P1"));
    hwsimtest::Child c = client();
    EXPECT_EQ(c.call("open"), "0100");
    ASSERT_TRUE(sim->ok("plug orbpod:instance=P1"));
    EXPECT_EQ(c.call("open"), "0000");
    quit(c);
}

} // namespace
