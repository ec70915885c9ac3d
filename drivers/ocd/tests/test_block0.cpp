// Block 0 rewritten through the flash service and read back from hwsim's
// flash, with hwsim's own monitor identification: the first-family df0520
// (two 16 KB blocks, a 4-byte write unit), every monitor version of both
// families, and writes that fail or do not land.
#include "flash_sim.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

// N bytes as hwsim's peek answers them.
std::string block0Hex(const uint8_t* p, size_t n) {
    std::string s(2 * n, '0');
    for (size_t i = 0; i < n; ++i)
        std::snprintf(&s[2 * i], 3, "%02x", p[i]);
    return s;
}

class Df0520 : public TgtSim {
  protected:
    // The chip laid out as df0520 with blank flash (its ID ten 0xFF).
    std::string boardSpec() override { return "tapstick2:instance=T1,chip=" + path_; }
    void prepareBoard() override {}
    std::string devFile() override { return path_; }
    std::array<uint8_t, 10> chipId() override { return ocdtest::blankChipId(); }
    void SetUp() override {
        TgtSim::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(devf_state().blocks.size(), 2u);
        board("reg0 fe00");
        // hwsim's monitor answers its identification 01 02 (version 120).
        ASSERT_EQ(ocd_mon_version(), 120u);
        ASSERT_EQ(flash_version(), 300u) << "first family: the service counts 300";
    }
    std::string log() {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 flash log", &rest));
        return rest;
    }
    // Block 0 holds the monitor from the copy.
    void expectMonitor() {
        ASSERT_TRUE(mon_copy_valid());
        const uint32_t n = mon_length();
        EXPECT_EQ(peek(2, 2), block0Hex(mon_copy() + 2, 2)) << "the debug vector";
        EXPECT_EQ(peek(131, n - 131), block0Hex(mon_copy() + 131, n - 131)) << "the monitor";
    }
    // The monitor written into block 0 (blank at first).
    void monitorIn() {
        mon_forget_copy();
        ASSERT_EQ(mon_read_block0(), 0);
        mon_set_driver_options();
        if (mon_check_block0() == 0) {
            ASSERT_EQ(mon_rewrite_block0(2, true), 0);
            expectMonitor();
        }
        board("flash clear");
    }
    std::string path_ = std::string(MVX_DEVICE_DIR) + "/df0520.zjq";
};

TEST_F(Df0520, Version120MonitorRewritesBlockZero) {
    monitorIn();
    EXPECT_EQ(peek(2, 2), block0Hex(mon_built_image() + 2, 2)) << "the monitor written";
    mon_forget_copy();
    EXPECT_EQ(mon_check_block0(), 1) << "re-read from flash: up to date";

    // The user's reset vector and code in block 0, then code in block 1.
    const uint8_t vec[2] = {0x34, 0x12}, code[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    ASSERT_EQ(flash_rewrite(0, 2, vec, false), 0);
    ASSERT_EQ(flash_rewrite(0x2000, 4, code, false), 0);
    ASSERT_EQ(flash_rewrite(0x4100, 4, code, true), 0);
    const std::string l = log();
    EXPECT_EQ(l.find("w 10000"), std::string::npos) << l;
    EXPECT_NE(l.find("w 0 1 "), std::string::npos) << l;
    EXPECT_NE(l.find("w 2000 1"), std::string::npos) << l;
    EXPECT_NE(l.find("w 4100 1"), std::string::npos) << l;
    EXPECT_EQ(peek(0, 2), "3412");
    EXPECT_EQ(peek(0x2000, 4), "a1b2c3d4");
    EXPECT_EQ(peek(0x4100, 4), "a1b2c3d4");
    EXPECT_EQ(peek(2, 2), block0Hex(mon_built_image() + 2, 2)) << "the debug vector";
    EXPECT_EQ(mon_copy()[0x2000], 0xA1) << "the copy re-read";
    mon_forget_copy();
    EXPECT_EQ(mon_check_block0(), 1);
    EXPECT_FALSE(flash_is_open());
}

// A write command that fails, and one that answers success but programs
// nothing: the driver reports the write failed and no longer trusts its copy.
TEST_F(Df0520, FailedWritesIntoBlockZeroAreReported) {
    for (const char* fault : {"flash fail 4 1c", "flash drop on"}) {
        SCOPED_TRACE(fault);
        monitorIn();
        board(fault);
        const uint8_t b = 0x5A;
        EXPECT_EQ(flash_rewrite(0x300, 1, &b, true), kDrvFlashWrite);
        EXPECT_FALSE(mon_copy_valid());
        EXPECT_FALSE(flash_is_open());
        EXPECT_EQ(mon_rewrite_block0(2, true), kDrvFlashWrite) << "the copy read again";
        EXPECT_TRUE(mon_changed()) << "the next start tries again";
        EXPECT_EQ(mon_write_fresh(1, true), kDrvFlashWrite);
        EXPECT_FALSE(mon_copy_valid());
        board("flash fail off");
        board("flash drop off");
        EXPECT_EQ(mon_check_block0(), 0) << "block 0 lost its monitor: rewrite due";
        ASSERT_EQ(mon_write_fresh(0, true), 0);
        mon_forget_copy();
        EXPECT_EQ(mon_check_block0(), 1) << "the monitor back";
    }
}

// Both families through every monitor version's parameter layout.
void everyVersion(const std::function<void(const std::string&)>& board,
                  const std::function<std::string(uint32_t, uint32_t)>& peek) {
    const struct {
        const char* ident;
        uint32_t version;
    } cases[] = {{"0 9", 90}, {"1 2", 120}, {"1 9", 190}, {"2 0", 200}, {"3 1", 310}};
    uint8_t value = 0x10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ident);
        board(std::string("ident ") + c.ident);
        mon_flash_connected(c.version);
        mon_forget_copy();
        ASSERT_EQ(mon_read_block0(), 0);
        mon_set_driver_options();
        mon_check_block0();
        mon_keep_exec_break(0x01234, true); // a change: the rewrite happens
        ASSERT_EQ(mon_rewrite_block0(2, true), 0);
        const uint32_t n = mon_length();
        EXPECT_EQ(peek(131, n - 131), block0Hex(mon_copy() + 131, n - 131));
        ++value;
        ASSERT_EQ(flash_rewrite(0x300, 1, &value, true), 0);
        EXPECT_EQ(peek(0x300, 1), block0Hex(&value, 1));
        mon_forget_copy();
        EXPECT_EQ(mon_check_block0(), 1);
    }
}

TEST_F(Df0520, Block0ThroughEveryMonitorVersion) {
    everyVersion([this](const std::string& c) { board(c); },
                 [this](uint32_t a, uint32_t n) { return peek(a, n); });
}

TEST_F(Flash, Block0ThroughEveryMonitorVersion) {
    everyVersion([this](const std::string& c) { board(c); },
                 [this](uint32_t a, uint32_t n) { return peek(a, n); });
}

} // namespace
