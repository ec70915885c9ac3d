// A TAPSTICK2 in a private hwsim with the link open and a session marked
// open, until the start-up and session exist; status and notification
// state are reset around each test.
#pragma once
#include "notify.h"
#include "ocdsession.h"
#include "session.h"
#include "status.h"

#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class OcdSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{boardSpec()});
        ASSERT_TRUE(sim->ready());
        ocd_reset_state();
        stat_reset_all();
        notify_reset_all();
        ocd_set_listed_class(&OCD_CLASS_TAPS);
        ASSERT_EQ(
            ocd_open_link("\\\\?\\usb#vid_0409&pid_01c8#T1#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}"),
            1);
        ocdtest::markOpen();
    }
    void TearDown() override {
        notify_reset_all();
        stat_reset_all();
        sess_set_open(false);
        ocd_close_link();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    // The board of the private hwsim; a fixture may name a chip= file.
    virtual std::string boardSpec() { return "tapstick2:instance=T1"; }
    void board(const std::string& cmd) { ASSERT_TRUE(sim->ok("board T1 " + cmd)) << cmd; }
    // The re-attaches since the board's log was cleared: reset requests 0x03.
    unsigned reattaches() {
        std::string log;
        EXPECT_TRUE(sim->ok("board T1 log", &log));
        unsigned n = 0;
        for (size_t at = log.find("00ff000b33"); at != std::string::npos;
             at = log.find("00ff000b33", at + 1))
            ++n;
        return n;
    }
    // The requests the board took, and the last one in hex.
    unsigned requests(std::string* last = nullptr) { return ocdtest::requests(*sim, "T1", last); }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};
