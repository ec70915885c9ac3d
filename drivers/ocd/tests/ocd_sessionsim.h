// A session of the driver with hwsim's flat chip on a TAPSTICK2 (T1),
// opened through ex_initexec with df0520, with `checkId` then the security
// check.
#pragma once
#include "ocdsession.h"
#include "session.h"

#include <exdrv.h>

#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class OcdSessionSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(rt,
                                                 std::vector<std::string>{"tapstick2:instance=T1"});
        ASSERT_TRUE(sim->ready());
        prepareBoard();
        if (HasFatalFailure()) return;
        // The memory size registers as a laid-out chip comes out of reset.
        ASSERT_TRUE(hwsimtest::Board(*sim, "T1").poke(0xFFF0, "cf"));
        ASSERT_TRUE(hwsimtest::Board(*sim, "T1").poke(0xFFF4, "0c"));
        static const uint8_t kId[10] = {}; // the flat chip's
        ASSERT_EQ(ocdtest::openThroughExports(std::string(MVX_DEVICE_DIR) + "/df0520.zjq",
                                              checkId ? kId : nullptr),
                  0);
    }
    void TearDown() override {
        if (sess_is_open()) {
            EXPECT_EQ(ocd::ex_exit(1), 0);
        }
        ocdtest::closeSession();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    // What the board holds before the open (a fixture's code and registers).
    virtual void prepareBoard() {}
    bool checkId = false; // the open ends with the security check (its connect)
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};
