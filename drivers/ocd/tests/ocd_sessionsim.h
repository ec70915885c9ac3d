// A session of the driver with hwsim's chip on a TAPSTICK2 (T1).
#pragma once
#include "ocdsession.h"

#include <hwsimtest.h>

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
        ASSERT_EQ(ocdtest::openSession(0x20), 0);
    }
    void TearDown() override {
        ocdtest::closeSession();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};
