// The driver's parts joined, end to end against hwsim: the registers of the
// break context the connect read, the cached read path of the memory
// engine, ex_mapping following a run, and the status's saved PC.
#include "ocd_sim.h"
#include "status.h"

#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opened through the exports, the ID checked.
class OcdWhole : public OcdSim {
  protected:
    void prepareBoard() override {
        // PC 0x1234 from the reset vector; X A C B E D L H.
        board("poke 0 3412");
        board("poke fef8 1122334455667788");
        OcdSim::prepareBoard();
    }
    unsigned requests() { return ocdtest::requests(*sim, "T1"); }
    std::string peek(const char* addr, int n) {
        return hwsimtest::Board(*sim, "T1")
            .peek(uint32_t(std::strtoul(addr, nullptr, 16)), uint32_t(n));
    }
};

TEST_F(OcdWhole, RegistersAreTheConnectsBreakContext) {
    const uint16_t all = 1023;
    uint32_t v[7] = {};
    ASSERT_EQ(ocd::ex_regread(0, 1, const_cast<uint16_t*>(&all), v), 0);
    // AX, BC, DE, HL, PC, SP (before the break: the stack the connect
    // moved after the reset), PSW after the reset.
    const uint32_t want[7] = {0x2211, 0x4433, 0x6655, 0x8877, 0x1234, 0xFED0, 0x02};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(v[i], want[i]) << i;

    // A write lands in the connect's context, and the resume gives it to the chip.
    const uint16_t ax = 0x0020, pc = 0x0200; // AX of bank 0, PC
    uint32_t axValue = 0xBEEF, pcValue = 0x1278;
    ASSERT_EQ(ocd::ex_regwrite(0, 1, const_cast<uint16_t*>(&ax), &axValue), 0);
    ASSERT_EQ(ocd::ex_regwrite(0, 1, const_cast<uint16_t*>(&pc), &pcValue), 0);
    EXPECT_EQ(ocd_break_context().frame[0], 0xEF);
    EXPECT_EQ(ocd_break_context().frame[1], 0xBE);
    EXPECT_EQ(stat_saved_pc(), 0x1278u) << "the status's saved PC is the context's";
    ASSERT_TRUE(sim->ok("board T1 poke 1278 9b7812")); // a branch to itself
    ASSERT_EQ(ocd_mon_resume(), 1);
    ASSERT_EQ(ocd_adp_break(), 1);
    uint8_t frame[5];
    ASSERT_EQ(ocd_mon_read_raw(uint16_t(v[5] - 5), 5, frame), 1);
    EXPECT_EQ(frame[2] | frame[3] << 8, 0x1278) << "the chip ran from the written PC";
    EXPECT_EQ(peek("fef8", 2), "efbe");
}

TEST_F(OcdWhole, CachedRamIsReadOnce) {
    uint8_t a[4] = {}, b[4] = {};
    ExMemReq q{};
    q.addr = 0xFE10;
    q.number = 4;
    q.data = a;
    ASSERT_TRUE(sim->ok("board T1 poke fe10 a1a2a3a4"));
    ASSERT_TRUE(sim->ok("board T1 log clear"));
    ASSERT_EQ(ocd::ex_memread(&q), 0);
    std::string log;
    ASSERT_TRUE(sim->ok("board T1 log", &log));
    EXPECT_NE(log.find("0001000449fe1004"), std::string::npos) << log << ": the first read reads";
    q.data = b;
    ASSERT_TRUE(sim->ok("board T1 log clear"));
    const unsigned n = requests();
    ASSERT_EQ(ocd::ex_memread(&q), 0);
    ASSERT_TRUE(sim->ok("board T1 log", &log));
    // At most the entry's status poll (none within 5 ms of the last answer).
    log.erase(0, log.find_first_not_of(' ') == std::string::npos ? log.size()
                                                                 : log.find_first_not_of(' '));
    const bool polled = log == "00ff0007";
    EXPECT_TRUE(log.empty() || polled) << log << ": the second read sends no READ";
    EXPECT_EQ(requests() - n, polled ? 1u : 0u) << log;
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
}

// D_Command's read-out codes through the monitor (a failed read: zeros).
TEST_F(OcdWhole, DebugCommandReadsThroughTheMonitor) {
    // The registers change while the chip runs: the driver knows nothing of them then.
    ASSERT_TRUE(sim->ok("board T1 poke 1234 9b3412")); // a branch to itself
    ASSERT_EQ(ocd_mon_resume(), 1);
    ASSERT_TRUE(sim->ok("board T1 poke ffa0 3322"));
    ASSERT_TRUE(sim->ok("board T1 poke fffb 11"));
    ASSERT_TRUE(sim->ok("board T1 poke f8d0 4455"));
    ASSERT_EQ(ocd_adp_break(), 1);
    const struct {
        uint32_t code;
        uint8_t expect[4];
    } cases[] = {
        {0x0FFFFFF4, {0x11, 0x22, 0x33, 0}},
        {0x0FFFFFF0, {0x44, 0x55, 0, 0}},
        {0x0FFFFFE0, {0x11, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(ocd::D_Command(c.code, 4, buf), 0) << std::hex << c.code;
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), std::vector<uint8_t>(c.expect, c.expect + 4))
            << std::hex << c.code;
    }
}

TEST_F(OcdWhole, MappingFollowsARun) {
    ExMapReq r{0, 1, 0x1000, 0x1FFF};
    EXPECT_EQ(ocd::ex_mapping(&r), 0);
    ASSERT_TRUE(sim->ok("board T1 poke 1234 9b3412")); // a branch to itself
    ASSERT_EQ(ocd_mon_resume(), 1);
    stat_cpustat(0); // the timer's poll reads the status
    EXPECT_EQ(ocd::ex_mapping(&r), 0x0300) << "the status says it runs";
    ASSERT_EQ(ocd_adp_break(), 1);
    stat_cpustat(0);
    EXPECT_EQ(ocd::ex_mapping(&r), 0);
}

} // namespace
