// A bare session on hwsim's ORBPOD with a small program in internal ROM,
// for the run-time tests (software breaks, SFRs, timers).
#pragma once
#include "pod_test_util.h"

#include <devfile.h>

#include <devgen.h>
#include <exdrv.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The SFR tables of a device file made from devgen LINES (sfr, sc) after a
// fixed chip head, read by the device-file reader; devf_free() drops them.
inline void podReadSfrTables(const std::string& lines) {
    const std::string text = "device\nchip ZJQ0F0103\nsuffix F0103\nseries 0\n"
                             "format 0x0205\nversion 0x0110\nedition 0\ncode 0x0103\n"
                             "cn 0x8C4D\narea 24 0xFF00 0xFFFF\n" +
                             lines;
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(devgen::Build(text, bytes, err)) << err;
    const std::string path = std::string(std::getenv("TMPDIR")) + "/sfrtables.zjq";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(devf_read_main(path.c_str()), 0);
}

// Internal ROM of 16 KB at 0 with, at 0x300: MOV A,#0x12; MOV !0xFE20,A;
// NOP; MOV A,!0xFE20; MOVW AX,!0xFE20; BR $.
class PodProgram : public PodSim {
  protected:
    void SetUp() override {
        PodSim::SetUp();
        openSession();
        board("monitor 1");
        word(0x8040224, (wordAt(0x8040224) & ~0xFu) | 4);
        pod_set_area(0, 0, 0x3FFF);
        board("poke 300 a1129e20fe008e20fe0220fefafe");
    }
    uint8_t peek(uint32_t a) {
        char b[32];
        std::snprintf(b, sizeof b, "peek %x 1", a);
        return uint8_t(std::stoul(board(b), nullptr, 16));
    }
    uint32_t pc() {
        uint32_t v = 0;
        EXPECT_EQ(mon_reg_read(0, 0xC000, &v), 0);
        return v;
    }
    void runningCache(bool on) {
        if (on)
            pod_set_cached_status(~0u, 1);
        else
            pod_set_cached_status(~1u, 0);
    }
    uint64_t executed() { return std::stoull(board("count"), nullptr, 16); }
    // Waits until the program started at 0x300 has passed its five leading
    // instructions and sits in its loop at 0x30C.
    void waitForLoop(uint64_t before) {
        for (int i = 0; i < 20000 && executed() - before < 6; ++i)
            std::this_thread::yield();
        ASSERT_GE(executed() - before, 6u) << "the program never reached its loop";
    }
    // An execution event at A.
    static ExEvnCond2 execAt(uint32_t a) {
        ExEvnCond2 r{};
        r.s_addr = a;
        r.stat = 1;
        r.match_mode = 1;
        return r;
    }
};
