// A hwsim TAPSTICK2 with a sample chip and the ocd_kclient program that
// debugs it through the kernel: the shared part of the drivers' kernel tests.
#pragma once
#include <hwsimtest.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class KclientBoard : public ::testing::Test {
  protected:
    // The board with CHIP (a sample chip's file name) and EXTRA options.
    void startBoard(const char* chipFile, const std::string& extra = "") {
        chip = std::string(MVX_DEVICE_DIR) + "/" + chipFile;
        sim = std::make_unique<hwsimtest::Hwsim>(
            rt, std::vector<std::string>{"tapstick2:instance=T1,chip=" + chip + extra});
        ASSERT_TRUE(sim->ready());
    }
    void TearDown() override {
        std::string why;
        if (!sim) return;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    void board(const std::string& cmd) { ASSERT_TRUE(sim->ok("board T1 " + cmd)) << cmd; }
    std::string ask(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 " + cmd, &rest)) << cmd;
        return rest;
    }
    hwsimtest::Child client() { return hwsimtest::Child(hwsimtest::binDir() + "/ocd_kclient", {}); }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    std::string chip;
};
