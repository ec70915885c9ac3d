// The emulator driver against a private hwsim with one ORBPOD (P1).
#pragma once
#include "pod_test_ops.h"

#include <hwsimtest.h>
#include <pod.h>
#include <podmem.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

inline const char kPodPath[] =
    "\\\\?\\usb#vid_0409&pid_01c0#P1#{0bba41a1-63f1-4f58-bf9c-47a01b7d4796}";

class PodSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim =
            std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{"orbpod:instance=P1"});
        ASSERT_TRUE(sim->ready());
        frame_init(pod_frame_ops());
        pod_reset_state_all();
        // The connection check hands the command mutex over; tests that
        // open the link themselves get one here.
        mutex = CreateMutexA(nullptr, FALSE, "poddrv hCmdExecutMutexFlag");
        cmdlock_set_mutex(mutex);
    }
    void TearDown() override {
        pod_reset_state_all();
        pod_close_link();
        dropMutex();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    // For tests of the driver's own connection check.
    void dropMutex() {
        cmdlock_set_mutex(nullptr);
        if (mutex) CloseHandle(mutex);
        mutex = nullptr;
    }
    // Opens the link here; the connection check then finds it open.
    void open() {
        ASSERT_TRUE(pod_open_link(kPodPath));
        ops.install();
        linked = true;
    }
    // A session as the memory-side tests need it, without the opening
    // sequence: the link, the state reset and the status timer.
    void openSession() {
        if (!linked) open();
        cfg_montimeout();
        pod_reset_state();
        pod_reset_layout();
        pod_set_session(true);
        ASSERT_EQ(pod_timer_start(), 0);
    }
    // The board's answer after "ok ".
    std::string board(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(sim->ok("board P1 " + cmd, &rest)) << cmd;
        return rest;
    }
    // The writes hwsim received since the last call, as LENGTH:HEX.
    std::vector<std::string> batches() {
        std::istringstream in(board("batches"));
        std::vector<std::string> out;
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    }
    void word(uint32_t addr, uint32_t value) {
        char b[48];
        std::snprintf(b, sizeof b, "word %x %x", addr, value);
        board(b);
    }
    uint32_t wordAt(uint32_t addr) {
        char b[32];
        std::snprintf(b, sizeof b, "word %x", addr);
        return uint32_t(std::stoul(board(b), nullptr, 16));
    }
    PodTestOps ops;
    HANDLE mutex = nullptr;
    bool linked = false;
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};
