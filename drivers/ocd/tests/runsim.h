// For run-control tests: a session on a TAPSTICK2 in a private hwsim,
// opened through the exports, PC 0x1234 from the reset vector and a RETI where the selected monitor
// has it (its break entry lies inside the chip's monitor body).
#pragma once
#include "ocd_sim.h"
#include "run.h"
#include "tgt.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

class RunSim : public OcdSim {
  protected:
    void SetUp() override {
        OcdSim::SetUp();
        if (HasFatalFailure()) return;
        pokeByte(run_reti_address(), 0x8F);
        stat_endrun(0);
    }
    void TearDown() override {
        if (stat_endrun(0) & 1) tgt_stop();
        OcdSim::TearDown();
    }
    // The flat chip's board: PC 0x1234 in the reset vector.
    void prepareBoard() override {
        board("poke 0 3412");
        OcdSim::prepareBoard();
    }
    std::string ask(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 " + cmd, &rest)) << cmd;
        return rest;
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
    // Until the board has run past COUNT instructions (a busy machine may
    // keep its run thread waiting): false after ten seconds.
    bool ranPast(unsigned long count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (executed() <= count)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::yield();
        return true;
    }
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
};
