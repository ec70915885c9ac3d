// A whole session on hwsim's XWA through the kernel (ocd_kclient), with a
// copy of ocddrv.so in the private TMPDIR beside its settings and the
// firmware, loader and bitstream files: start-up updates the firmware and
// the FPGA, then open, reset, memory, the real-time RAM monitor over a run,
// exit and unloading.
#include "xwfix.h"

#include <hwsimtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kXwaId[] = "0102030405060708090a";

class XwaKernel : public ::testing::Test {
  protected:
    void SetUp() override {
        chip = std::string(MVX_DEVICE_DIR) + "/df0520.zjq";
        sim = std::make_unique<hwsimtest::Hwsim>(
            rt, std::vector<std::string>{"xwa:instance=X1,chip=" + chip + ",id=" + kXwaId});
        ASSERT_TRUE(sim->ready());
        // A folder of its own: other tests of the process leave their files
        // in TMPDIR.
        const char* t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/xwakernel-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        namespace fs = std::filesystem;
        fs::copy_file(hwsimtest::binDir() + "/ocddrv.so", dir + "/ocddrv.so");
        for (const char* f : {"fw.mot", "monpprog.s", "fpga.bit"})
            fs::copy_file(std::string(XW_FIXTURE_DIR) + "/" + f, dir + "/" + f);
        std::ofstream(dir + "/ocddrv.ini")
            << "[ZJQ0.EX]\nXWAXWDFirmId=165\nXWAXWDFirmVerMin=261\nXWAXWDFirmVerMax=261\n"
               "XWAXWDFirmFile=fw.mot\nXWAXWDFpga1Id=3\nXWAXWDFpga1Ver=7\nXWAXWDFpga1File=fpga.bit\n";
        xw("firm 100 a5");
        xw("fpga 1 3 6");
        xw("program 0 3412");
        xw("program 1234 000000009b3812");
    }
    void TearDown() override {
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    void xw(const std::string& cmd) {
        const bool board = cmd.rfind("program", 0) == 0;
        ASSERT_TRUE(sim->ok("board X1 " + (board ? cmd : "xw " + cmd))) << cmd;
    }
    std::string ask(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(sim->ok("board X1 " + cmd, &rest)) << cmd;
        return rest;
    }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    std::string chip, dir;
};

TEST_F(XwaKernel, UpdatedAdapterDebugsFromOpenToUnloading) {
    hwsimtest::Child c(hwsimtest::binDir() + "/ocd_kclient", {});
    ASSERT_TRUE(c.started());
    ASSERT_EQ(c.call("open " + dir + "/ocddrv.DLL"), "0000");
    EXPECT_EQ(ask("xw load"), "2801 9 d80 good") << "the firmware from beside the copy";
    EXPECT_EQ(ask("xw fpgaload"), "0 258") << "and the FPGA";
    EXPECT_EQ(ask("xw state"), "1") << "debugging";

    ASSERT_EQ(c.call("init " + chip), "0000");
    EXPECT_EQ(c.call("rsu " + std::string(kXwaId)), "0000 1");
    ASSERT_EQ(c.call("reset 9"), "0000");
    EXPECT_EQ(c.call("memset fb00 a55a0102"), "0000");
    EXPECT_EQ(ask("peek fb00 4"), "a55a0102");
    EXPECT_EQ(c.call("memget 1234 123a"), "0000 000000009b3812");
    // The real-time RAM monitor: installed, sampled while the program runs.
    ASSERT_EQ(c.call("rrmset fb00 4"), "0000");
    const std::string found = ask("rrm");
    EXPECT_EQ(found.substr(0, 11), "0 00640002 ") << "SETREC 0 100 0 2";
    EXPECT_NE(found.substr(11), "none") << "the extension in flash block 0";
    ASSERT_EQ(c.call("go 3"), "0000");
    EXPECT_EQ(c.call("cpu"), "7001");
    ASSERT_TRUE(sim->ok("board X1 poke fb00 0badcafe"));
    EXPECT_EQ(c.call("rrmget fb00 4"), "0000 0badcafe") << "hwsim's RAM while running";
    EXPECT_EQ(c.call("stop"), "0000");
    std::string cpu;
    for (int i = 0; i < 200 && cpu != "0000"; ++i) {
        c.call("pump");
        cpu = c.call("cpu");
    }
    EXPECT_EQ(cpu, "0000");
    EXPECT_EQ(c.call("rrmset"), "0000");
    EXPECT_EQ(ask("rrm").substr(ask("rrm").size() - 4), "none") << "removed";
    EXPECT_EQ(c.call("exit"), "ok");
    EXPECT_EQ(ask("xw supply"), "0 0") << "the supply off at the exit";
    c.send("quit");
    EXPECT_EQ(c.wait(), 0);
    EXPECT_EQ(ask("xw state"), "0") << "the end of debugging at unloading";
}

} // namespace
