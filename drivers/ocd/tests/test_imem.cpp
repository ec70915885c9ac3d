// ex_initimem end to end against hwsim: checks, size codes in 0xFFF0/0xFFF4.
#include "ocd_sim.h"

#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opened up to ex_initexec: the security check not made.
class OcdImem : public OcdSim {
  protected:
    // Set in the constructor because gtest runs it before SetUp.
    OcdImem() { checkId = false; }
    std::string peek(const char* addr) {
        return hwsimtest::Board(*sim, "T1").peek(uint32_t(std::strtoul(addr, nullptr, 16)), 1);
    }
};

// Each ExIMem gives the ROM size in KB, then start and size of the RAM and of the extra RAM. In
// 0xFFF0 the low four bits are the ROM size divided by 4: 60 gives f and 8 gives 2; the top bits
// stand for the RAM size. 0xFFF4 holds the code for the extra RAM. In the accepted cases RAM ends
// just below 0xFF00 and extra RAM just below 0xF800.
TEST_F(OcdImem, SizeCodesAndChecks) {
    struct Case {
        ExIMem m;
        int32_t result;
        const char *fff0, *fff4;
    } cases[] = {
        {{0, 0xFB00, 1024, 0, 0}, 0, "c0", "0c"},
        {{0, 0xFC00, 768, 0, 0}, 0, "00", "0c"},
        {{60, 0xFE00, 256, 0xF000, 2048}, 0, "8f", "08"},
        {{8, 0xFB00, 1024, 0xC000, 0x3800}, 0, "c2", "10"},
        {{64, 0xFB00, 1024, 0, 0}, 0x0313, nullptr, nullptr},
        {{6, 0xFB00, 1024, 0, 0}, 0x0400, nullptr, nullptr},
        {{0, 0xFA00, 1280, 0, 0}, 0x0313, nullptr, nullptr},
        {{0, 0xFC20, 0x2E0, 0, 0}, 0x0400, nullptr, nullptr},
        {{0, 0xFC00, 512, 0, 0}, 0x0313, nullptr, nullptr},
        {{0, 0xFB00, 1024, 0xB000, 0x4800}, 0x0313, nullptr, nullptr},
        {{0, 0xFB00, 1024, 0xF700, 0x100}, 0x0400, nullptr, nullptr},
        {{0, 0xFA00, 1280, 0xF700, 0x100}, 0x0313, nullptr, nullptr}, // RAM checked first
    };
    for (const Case& c : cases) {
        // Both registers start at 55, so a refused case, marked by null pointers, proves that
        // neither was written.
        ASSERT_TRUE(sim->ok("board T1 poke fff0 55"));
        ASSERT_TRUE(sim->ok("board T1 poke fff4 55"));
        // The call takes the address of a writable ExIMem, so it gets a copy of the const case.
        ExIMem m = c.m;
        EXPECT_EQ(ocd::ex_initimem(reinterpret_cast<uintptr_t>(&m)), c.result) << m.ram_sadr;
        EXPECT_EQ(peek("fff0"), c.fff0 ? c.fff0 : "55") << m.ram_sadr;
        EXPECT_EQ(peek("fff4"), c.fff4 ? c.fff4 : "55") << m.ram_sadr;
    }
}

TEST_F(OcdImem, SizesReadBackFromTheWindows) {
    struct Case {
        ExIMem set;
        uint8_t bankPages;
        ExIMem2 want;
    } cases[] = {
        {{8, 0xFB00, 1024, 0xC000, 0x3800}, 0, {0, 8192, 0, 0, 0xFB00, 1024, 0xC000, 0x3800}},
        {{60, 0xFE00, 256, 0, 0}, 7, {0, 61440, 0, 32768, 0xFE00, 256, 0, 0}},
    };
    for (const Case& c : cases) {
        ExIMem m = c.set;
        ASSERT_EQ(ocd::ex_initimem(reinterpret_cast<uintptr_t>(&m)), 0);
        // The bank pages are set apart from the sizes: 0 pages must report no bank memory, 7 pages
        // 32768 bytes.
        ocd_banks_set(0, 0, c.bankPages);
        ExIMem2 got;
        // The whole struct is compared, so the 0x5A filling exposes a field that mode 1 fails to
        // set, even one expected to be 0.
        std::memset(&got, 0x5A, sizeof got);
        ASSERT_EQ(ocd::ex_initimem2(1, &got), 0);
        EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0)
            << got.rom_size << " " << got.bank_size << " " << got.ram_sadr << " " << got.ram_size
            << " " << got.xram_sadr << " " << got.xram_size;
    }
    ExIMem2 untouched{};
    EXPECT_EQ(ocd::ex_initimem2(0, &untouched), 0) << "mode 0 sets nothing";
    EXPECT_EQ(untouched.rom_size, 0u);
    EXPECT_EQ(ocd::ex_initimem2(2, &untouched), 0x0400);
    EXPECT_EQ(ocd::ex_initimem2(1, nullptr), 0x0400);
}

} // namespace
