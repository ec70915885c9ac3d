// A whole debugging session through the kernel (ocd_kclient) against a
// private hwsim board of one adapter kind: open, the security ID refused
// and accepted, a program downloaded as Intel HEX, RAM written and read
// back, a looping program run and stopped, a step, and the session's end
// with the driver unloaded. Shared by the two on-chip-debug drivers' tests.
#pragma once
#include <hwsimtest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kclient {

// One adapter kind with its chip and program.
struct SessionCase {
    const char* name;
    const char* board;  // hwsim's board kind and keys before chip=
    const char* driver; // DbgOpenConnection's name
    const char* chip;   // sample chip's file name
    const char* initType;
    const char *rightId, *wrongId;
    // hwsim board commands run first (an installed monitor's bytes).
    std::vector<std::string> prepare;
    // The program as HEX records: address and bytes; it stores 5A at
    // MARKER, then loops from LOOPFIRST to LOOPLAST.
    std::vector<std::pair<uint32_t, std::string>> program;
    uint32_t start, loopFirst, loopLast, marker, ram;
    std::vector<std::string> env; // the client's extra environment
    bool serial;                  // the board is a serial port
    // The second core's link speed after the connection (hwsim's `speed`:
    // the last 1B and the monitor's reload), empty for none.
    std::string speed;
};

inline void PrintTo(const SessionCase& k, std::ostream* os) {
    *os << k.name;
}

inline std::string hexRecord(uint32_t addr, const std::string& bytes, uint8_t type = 0) {
    std::vector<uint8_t> b{uint8_t(bytes.size() / 2), uint8_t(addr >> 8), uint8_t(addr), type};
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        b.push_back(uint8_t(std::stoul(bytes.substr(i, 2), nullptr, 16)));
    uint8_t sum = 0;
    std::string line = ":";
    char h[4];
    for (uint8_t v : b) {
        sum = uint8_t(sum + v);
        std::snprintf(h, sizeof h, "%02X", v);
        line += h;
    }
    std::snprintf(h, sizeof h, "%02X", uint8_t(-sum));
    return line + h + "\n";
}

inline std::string hex4(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

// The DCB that hwsim's serial port holds: baud rate and flags word.
inline bool serialSettings(hwsimtest::Hwsim& sim, uint32_t* baud, uint32_t* flags) {
    std::string dcb;
    if (!sim.ok("seen S1 dcb", &dcb) || dcb.size() < 24) return false;
    auto le = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | uint32_t(std::stoul(dcb.substr(2 * (at + size_t(i)), 2), nullptr, 16));
        return v;
    };
    *baud = le(4);
    *flags = le(8);
    return true;
}

class AdapterSession : public ::testing::TestWithParam<SessionCase> {
  protected:
    void SetUp() override {
        const SessionCase& k = GetParam();
        chip = std::string(MVX_DEVICE_DIR) + "/" + k.chip;
        sim = std::make_unique<hwsimtest::Hwsim>(
            rt, std::vector<std::string>{std::string(k.board) + ",instance=S1,chip=" + chip});
        ASSERT_TRUE(sim->ready());
        for (const std::string& cmd : k.prepare)
            ASSERT_TRUE(sim->ok("board S1 " + cmd)) << cmd;
        hexPath = rt.dir() + "/program.hex";
        FILE* f = std::fopen(hexPath.c_str(), "w");
        ASSERT_TRUE(f);
        for (const auto& [addr, bytes] : k.program)
            std::fputs(hexRecord(addr, bytes).c_str(), f);
        std::fputs(":00000001FF\n", f);
        std::fclose(f);
    }
    void TearDown() override {
        std::remove(hexPath.c_str());
        std::string why;
        if (sim) {
            EXPECT_TRUE(sim->stop(&why)) << why;
        }
    }
    // A call and how long its answer took, in ms.
    static std::string timed(hwsimtest::Child& c, const std::string& line, double* ms) {
        const auto t = std::chrono::steady_clock::now();
        std::string r = c.call(line);
        *ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        return r;
    }
    static uint32_t pc(hwsimtest::Child& c) {
        const std::string r = c.call("regget 200");
        EXPECT_EQ(r.substr(0, 4), "0000") << r;
        return r.size() > 5 ? uint32_t(std::stoul(r.substr(5), nullptr, 16)) : 0;
    }

    void runSession() {
        const SessionCase& k = GetParam();
        hwsimtest::Child c(hwsimtest::binDir() + "/ocd_kclient", {}, k.env);
        ASSERT_TRUE(c.started());
        ASSERT_EQ(c.call(std::string("open ") + k.driver), "0000");
        uint32_t baud = 0, flags = 0;
        if (k.serial) {
            ASSERT_TRUE(serialSettings(*sim, &baud, &flags));
            EXPECT_EQ(baud, 0xFFFFFFFFu) << "the port opened for the adapter";
            EXPECT_EQ(flags & 0x3030u, 0u) << "DTR and RTS control off";
        }
        ASSERT_EQ(c.call("init " + chip + " " + k.initType), "0000");
        EXPECT_EQ(c.call(std::string("rsu ") + k.wrongId), "0000 0") << "a wrong ID refused";
        ASSERT_EQ(c.call(std::string("rsu ") + k.rightId), "0000 1") << "the chip's ID";

        ASSERT_EQ(c.call("download " + hexPath + " 2 1"), "0000");
        for (const auto& [addr, bytes] : k.program)
            EXPECT_EQ(
                c.call("memget " + hex4(addr) + " " + hex4(addr + uint32_t(bytes.size() / 2) - 1)),
                "0000 " + bytes);
        ASSERT_EQ(c.call("reset 9"), "0000");
        EXPECT_EQ(pc(c), k.start) << "the program's start after the reset";
        if (!k.speed.empty()) {
            std::string speed;
            EXPECT_TRUE(sim->ok("board S1 speed", &speed));
            EXPECT_EQ(speed, k.speed) << "the fixed ratio of the adapter kind";
        }

        std::string ram;
        for (int i = 0; i < 64; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", (i * 37 + 11) & 0xFF);
            ram += b;
        }
        EXPECT_EQ(c.call("memset " + hex4(k.ram) + " " + ram), "0000");
        EXPECT_EQ(c.call("memget " + hex4(k.ram) + " " + hex4(k.ram + 63)), "0000 " + ram);
        std::string held;
        ASSERT_TRUE(sim->ok("board S1 peek " + hex4(k.ram) + " 40", &held));
        EXPECT_EQ(held, ram) << "on the chip";

        c.call("pump");
        ASSERT_EQ(c.call("go 3"), "0000");
        EXPECT_NE(c.call("pump").find('B'), std::string::npos) << "the run told to the kernel";
        EXPECT_EQ(c.call("cpu"), "7001");
        // The chip runs on its own: stopped once it has set its marker.
        std::string marker;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (marker != "5a" && std::chrono::steady_clock::now() < until)
            ASSERT_TRUE(sim->ok("board S1 peek " + hex4(k.marker) + " 1", &marker));
        EXPECT_EQ(marker, "5a") << "the program ran";
        EXPECT_EQ(c.call("stop"), "0000");
        double notice = 0;
        EXPECT_EQ(timed(c, "waitstop", &notice), "ok") << "the stop told to the kernel";
        // The status poll's period is 100 ms; a loaded machine gets margin.
        EXPECT_LT(notice, 1000.0) << "the stop notice";
        const uint32_t stopped = pc(c);
        EXPECT_TRUE(stopped >= k.loopFirst && stopped <= k.loopLast) << std::hex << stopped;
        EXPECT_EQ(c.call("memget " + hex4(k.marker) + " " + hex4(k.marker)), "0000 5a")
            << "the program's marker";
        EXPECT_EQ(c.call("step 1"), "0000");
        const uint32_t stepped = pc(c);
        EXPECT_TRUE(stepped >= k.loopFirst && stepped <= k.loopLast && stepped != stopped)
            << std::hex << stopped << " -> " << stepped;
        EXPECT_EQ(c.call("memget " + hex4(k.ram) + " " + hex4(k.ram + 63)), "0000 " + ram)
            << "RAM kept over the run";

        // The end: no exchange on the way out waits for a time-out (the
        // shortest there, the mode change's send, is 1000 ms).
        double exitMs = 0, unloadMs = 0;
        EXPECT_EQ(timed(c, "exit", &exitMs), "ok");
        EXPECT_LT(exitMs, 1000.0) << "DbgExit";
        const auto t = std::chrono::steady_clock::now();
        c.send("quit");
        EXPECT_EQ(c.wait(), 0);
        unloadMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        EXPECT_LT(unloadMs, 1000.0) << "the driver's unloading";
        std::printf("[ %s ] stop notice %.1f ms, DbgExit %.1f ms, unloading %.1f ms\n", k.name,
                    notice, exitMs, unloadMs);
        if (k.serial) {
            ASSERT_TRUE(serialSettings(*sim, &baud, &flags));
            EXPECT_EQ(baud, 0u) << "the port's baud rate reset";
            EXPECT_EQ(flags & 0x3030u, 0u) << "DTR and RTS control off";
        }
    }

    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    std::string chip, hexPath;
};

inline std::string caseName(const ::testing::TestParamInfo<SessionCase>& i) {
    return i.param.name;
}

} // namespace kclient
