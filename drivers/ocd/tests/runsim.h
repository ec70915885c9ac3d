// For run-control tests: a session on a TAPSTICK2 in a private hwsim,
// opened through the exports, PC 0x1234 from the reset vector and a RETI where the selected monitor
// has it (its break entry lies inside the chip's monitor body).
#pragma once
#include "ocdsession.h"
#include "session.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class RunSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{boardSpec()});
        ASSERT_TRUE(sim->ready());
        board("poke 0 3412");
        tgt_reset_all();
        prepareBoard();
        if (HasFatalFailure()) return;
        const std::array<uint8_t, 10> id = chipId();
        ASSERT_EQ(ocdtest::openThroughExports(devFile(), id.data()), 0);
        pokeByte(run_reti_address(), 0x8F);
        stat_endrun(0);
    }
    void TearDown() override {
        if (stat_endrun(0) & 1) tgt_stop();
        if (sess_is_open()) {
            EXPECT_EQ(ocd::ex_exit(1), 0);
        }
        tgt_reset_all();
        ocdtest::closeSession();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    virtual std::string boardSpec() { return "tapstick2:instance=T1"; }
    // The board before the open: the flat chip's memory size registers as a
    // laid-out chip comes out of reset.
    virtual void prepareBoard() {
        board("poke fff0 cf");
        board("poke fff4 0c");
    }
    // The device file that the open reads and the security ID it checks:
    // df0520 and the flat chip's zeros.
    virtual std::string devFile() { return std::string(MVX_DEVICE_DIR) + "/df0520.zjq"; }
    virtual std::array<uint8_t, 10> chipId() { return {}; }
    void board(const std::string& cmd) { ASSERT_TRUE(sim->ok("board T1 " + cmd)) << cmd; }
    std::string ask(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 " + cmd, &rest)) << cmd;
        return rest;
    }
    std::string peek(uint32_t addr, uint32_t n) {
        return hwsimtest::Board(*sim, "T1").peek(addr, n);
    }
    // The byte V at ADDR on the board: "poke" or (in flash) "program".
    void pokeByte(uint32_t addr, uint8_t v, const char* verb = "poke") {
        char cmd[48];
        std::snprintf(cmd, sizeof cmd, "%s %04x %02x", verb, unsigned(addr), unsigned(v));
        board(cmd);
    }
    // The bytes HEX at ADDR through ex_memwrite, as a download writes them,
    // so that the driver's cache holds them.
    void code(uint32_t addr, const std::string& hex) {
        std::vector<uint8_t> b;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            b.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        ExMemReq q{};
        q.addr = addr;
        q.number = uint32_t(b.size());
        q.count = uint16_t(b.size());
        q.data = b.data();
        ASSERT_EQ(ocd::ex_memwrite(&q), 0) << std::hex << addr;
    }
    // The break entry as the little-endian bytes of a CALLT vector.
    std::string entryVector() {
        char v[8];
        const uint16_t e = run_break_entry();
        std::snprintf(v, sizeof v, "%02x%02x", e & 0xFF, e >> 8);
        return v;
    }
    unsigned long executed() { return std::stoul(ask("cpu count"), nullptr, 16); }
    // Until the chip stops by itself; the status reading re-attaches the
    // monitor at the first reading after it and reports the stop at the next.
    void waitStop() {
        board("cpu wait");
        stat_endrun(0);
        EXPECT_EQ(stat_endrun(0) & 1, 0u);
    }
    uint32_t pc() {
        uint32_t v = 0;
        EXPECT_EQ(prim_reg_read(0xC000, &v), 0);
        return v;
    }
    void setPc(uint32_t v) { ASSERT_EQ(prim_reg_write(0xC000, v), 0); }
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};
