// A TAPSTICK2 in a private hwsim with a session opened through the
// exports: ex_initexec with df0520 on the flat chip unless a fixture names
// its own board and device file, then the security check (its connect)
// unless `checkId` is cleared.
#pragma once
#include "notify.h"
#include "ocdsession.h"
#include "session.h"
#include "status.h"

#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class OcdSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{boardSpec()});
        ASSERT_TRUE(sim->ready());
        prepareBoard();
        if (HasFatalFailure()) return;
        open();
    }
    void TearDown() override {
        close();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    virtual void open() {
        const std::array<uint8_t, 10> id = chipId();
        ASSERT_EQ(ocdtest::openThroughExports(devFile(), checkId ? id.data() : nullptr), 0);
    }
    virtual void close() {
        if (sess_is_open()) {
            EXPECT_EQ(ocd::ex_exit(1), 0);
        }
        ocdtest::closeSession();
    }
    // The board of the private hwsim; a fixture may name a chip= file.
    virtual std::string boardSpec() { return "tapstick2:instance=T1"; }
    // The board before the open: the flat chip's memory size registers as a
    // laid-out chip comes out of reset.
    virtual void prepareBoard() {
        board("poke fff0 cf");
        board("poke fff4 0c");
    }
    // The device file that the open reads and the security ID it checks.
    virtual std::string devFile() { return std::string(MVX_DEVICE_DIR) + "/df0520.zjq"; }
    virtual std::array<uint8_t, 10> chipId() { return {}; }
    bool checkId = true;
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

// OcdSim with the link open and the session only marked open, status and
// notification state fresh: the status and notification tests, which set
// the status words' facts themselves.
class MarkedSim : public OcdSim {
  protected:
    void prepareBoard() override {}
    void open() override {
        ocd_reset_state();
        ocd_set_listed_class(&OCD_CLASS_TAPS);
        ASSERT_EQ(
            ocd_open_link("\\\\?\\usb#vid_0409&pid_01c8#T1#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}"),
            1);
        ocdtest::markOpen();
    }
    void close() override {
        notify_reset_all();
        stat_reset_all();
        sess_set_open(false);
        ocd_close_link();
    }
};
