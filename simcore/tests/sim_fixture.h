// A device on the fake bus, for tests of the library's parts.
#pragma once
#include <gtest/gtest.h>
#include "device.h"
#include "fake_bus.h"
#include "zjqsim.h"

// The trace tail of an instruction that writes the PSW with V and then reads
// it back twice (the register-bank select).
#define PSW_RB(v) ", w8 FFFFA=" v ", r8 FFFFA, r8 FFFFA"

class Sim_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        bus().reset();
        dev = zjqsim::createDevice();
        ASSERT_NE(dev, nullptr);
        zjqsim::connect(*dev, Fake_Bus::callbacks());
    }
    void TearDown() override { zjqsim::destroyDevice(dev); }
    static Fake_Bus& bus() { return Fake_Bus::get(); }
    // The kind number of a decoded instruction object.
    int kindOf(const zjqsim::Kind& k) const {
        for (unsigned i = 0; i < zjqsim::kKindCount; ++i)
            if (dev->table[i].instruction == &k) return int(i);
        return -1;
    }
    zjqsim::Device* dev = nullptr;
};
