// The first-core chip laid out from a sample device file: flash and ROM
// that plain writes leave alone, RAM areas, the debug area, extended RAM,
// banks through BANK, and the registers after a reset.
#include "hwsimtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a private hwsim with one tapstick2 board, T1, and checks its memory map by writing through
// control lines and reading the bytes back as hex. A test launches the simulator first, through
// start() or by filling sim itself, because peek() and cmd() dereference sim. TearDown() then
// stops it and reports the reason if it did not end cleanly.
class Chip0Layout : public ::testing::Test {
  protected:
    void start(const char* chip) {
        sim = std::make_unique<hwsimtest::Hwsim>(
            rt, std::vector<std::string>{std::string("tapstick2:instance=T1,chip=") +
                                         MVX_DEVICE_DIR + "/" + chip});
        ASSERT_TRUE(sim->ready());
    }
    void TearDown() override {
        std::string why;
        if (sim) {
            EXPECT_TRUE(sim->stop(&why)) << why;
        }
    }
    // ADDR is hex without a prefix and may exceed 16 bits, as "13fff" does. The result has two hex
    // digits per byte.
    std::string peek(const char* addr, int n = 1) {
        return hwsimtest::Board(*sim, "T1").peek(uint32_t(std::strtoul(addr, nullptr, 16)),
                                                 uint32_t(n));
    }
    void cmd(const std::string& c) { ASSERT_TRUE(sim->ok("board T1 " + c)) << c; }
    // Declared before sim, so the runtime folder exists before hwsim starts and outlives it.
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};

TEST_F(Chip0Layout, AreasOfTheFlashChip) {
    start("df0520.zjq");
    std::string rest;
    ASSERT_TRUE(sim->ok("board T1 layout", &rest));
    EXPECT_EQ(rest, "ZJQ0F0520 flash 2 banks 0");
    struct Case {
        const char* addr;
        const char* before; // what the erased or cleared chip shows
        bool writable;
    } cases[] = {
        {"0100", "ff", false},                         // flash block 0
        {"7fff", "ff", false},                         // flash block 1
        {"9000", "ff", false},                         // nothing there
        {"f000", "00", true},                          // expansion RAM
        {"f8a0", "00", true},                          // debug area
        {"faff", "00", true},  {"fb00", "00", true},   // high-speed RAM
        {"ff10", "00", true},                          // SFR page
        {"10000", "00", true},                         // extended RAM
        {"13fff", "00", true}, {"14000", "ff", false}, // past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(peek(c.addr), c.before);
        // The poke must be answered ok even where it changes nothing. 5a differs from both ff and
        // 00, so a write that lands always shows.
        cmd(std::string("poke ") + c.addr + " 5a");
        EXPECT_EQ(peek(c.addr), c.writable ? "5a" : c.before);
    }
    cmd("program 0100 a5");
    EXPECT_EQ(peek("0100"), "a5") << "flash programming reaches the block";
    // Programming an address outside the areas is accepted too, but leaves ff.
    cmd("program 9000 a5");
    EXPECT_EQ(peek("9000"), "ff");
}

TEST_F(Chip0Layout, RegistersAfterAReset) {
    start("df0520.zjq");
    EXPECT_EQ(peek("fff0"), "cf");
    EXPECT_EQ(peek("fff4"), "0c");
    // Zeroed first, so that the values read afterwards can only come from the reset.
    cmd("poke fff0 00");
    cmd("poke fff4 00");
    cmd("reset 1");
    EXPECT_EQ(peek("fff0"), "cf");
    EXPECT_EQ(peek("fff4"), "0c");
    cmd("poke fff0 00");
    cmd("power off");
    cmd("power on");
    EXPECT_EQ(peek("fff0"), "cf");
}

TEST_F(Chip0Layout, BanksThroughBank) {
    start("df0262.zjq");
    std::string rest;
    ASSERT_TRUE(sim->ok("board T1 layout", &rest));
    EXPECT_EQ(rest, "ZJQ0F0262 flash 0 banks 4");
    // Every bank gets its own marks at both ends of the window, bank 2 for example 12 and 22,
    // before any is read back. If the banks shared storage, the last marks, 13 and 23, would show
    // in all of them.
    for (int bank = 0; bank < 4; ++bank) {
        cmd("poke fff3 0" + std::to_string(bank));
        cmd("program 8000 1" + std::to_string(bank));
        cmd("program bfff 2" + std::to_string(bank));
    }
    for (int bank = 3; bank >= 0; --bank) {
        SCOPED_TRACE(bank);
        cmd("poke fff3 0" + std::to_string(bank));
        EXPECT_EQ(peek("8000"), "1" + std::to_string(bank));
        EXPECT_EQ(peek("bfff"), "2" + std::to_string(bank));
        cmd("poke 8000 ee");
        EXPECT_EQ(peek("8000"), "1" + std::to_string(bank)) << "the window is ROM";
    }
    cmd("poke fff3 04");
    EXPECT_EQ(peek("8000"), "ff") << "no fifth bank";
    // The bank register still holds 04 here, so this also shows that addresses below the window do
    // not depend on it.
    cmd("program 7fff 77");
    EXPECT_EQ(peek("7fff"), "77") << "common ROM below the window";
    cmd("reset 1");
    EXPECT_EQ(peek("fff3"), "00") << "bank 0 after a reset";
}

// The board still comes up and reports "flat", and a plain poke at 0100 lands where the flash
// layout kept ff.
TEST_F(Chip0Layout, WithoutAUsableFileTheChipStaysFlat) {
    sim = std::make_unique<hwsimtest::Hwsim>(
        rt, std::vector<std::string>{"tapstick2:instance=T1,chip=/nonexistent/chip.zjq"});
    ASSERT_TRUE(sim->ready());
    std::string rest;
    ASSERT_TRUE(sim->ok("board T1 layout", &rest));
    EXPECT_EQ(rest, "flat");
    cmd("poke 0100 5a");
    EXPECT_EQ(peek("0100"), "5a");
}

} // namespace
