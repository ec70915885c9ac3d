// ocddrvr's region table and the exports that check and register areas.
#include "ocdr_fixture.h"

#include <exdrv.h>

namespace {

// The execution state that the hook in SetUp reports; at namespace scope the captureless lambda
// can read it. It outlives a test, so SetUp puts it back to 0.
uint32_t g_exestat;

class Regions : public ocdrtest::Driver {
  protected:
    void SetUp() override {
        start({"tapstick2:instance=T1,core=r"});
        ASSERT_EQ(ocdr::exstate_check(), 0);
        ocdr_facts().sessionOpen = true;
        g_exestat = 0;
        ocdr_status_model().exestat = [](int) { return g_exestat; };
    }
};

TEST_F(Regions, TableAndItsSizes) {
    EXPECT_EQ(ocdr::map_romsize(), 0u) << "no ROM region";
    EXPECT_EQ(ocdr::map_dflashsize(), 0u);
    ocdr::map_set(0, 0xFFFF, OCDR_MAP_ROM);
    ocdr::map_set(0xF1000, 0xF1FFF, OCDR_MAP_DFLASH);
    ocdr::map_set(0xFB00, 0xFEFF, OCDR_MAP_RAM);
    ocdr::map_set(1, 2, 7); // not a region kind
    // Region ends are inclusive: FFFF - 0 + 1 = 10000, and for the data flash F1FFF - F1000 + 1 =
    // 1000.
    EXPECT_EQ(ocdr::map_romsize(), 0x10000u);
    EXPECT_EQ(ocdr::map_dflashsize(), 0x1000u);
    EXPECT_EQ(ocdr::map_dflashstart(), 0xF1000u);
    // The end sits in the high half and the start in the low one, giving FEFFFB00.
    EXPECT_EQ(ocdr::map_ramwindow(), 0xFEFFu * 65536 + 0xFB00);
    uint32_t s = 5, e = 6;
    // Kind 7 was not taken into the table, so s keeps its preset 5.
    ocdr::map_get(7, &s, &e);
    EXPECT_EQ(s, 5u);
    EXPECT_FALSE(ocdr::map_cached(OCDR_MAP_ROM, &s, &e)) << "until refreshed";
    ocdr::map_refresh();
    EXPECT_TRUE(ocdr::map_cached(OCDR_MAP_ROM, &s, &e));
    EXPECT_EQ(e, 0xFFFFu);
    EXPECT_FALSE(ocdr::map_cached(OCDR_MAP_MEM2, &s, &e));
}

TEST_F(Regions, MappingOnlyValidates) {
    // The order of the checks shows in rows that break several rules: "type 2" also has mode 7,
    // start 5 above end 1 and execution state 1, yet the type's code 2 wins.
    struct Case {
        const char* what;
        ExMapReq req;
        uint32_t exestat;
        int32_t result;
    } cases[] = {
        {"type 0", {0, 0, 5, 1}, 1, 2},
        {"type 2", {7, 2, 5, 1}, 1, 2},
        {"running", {0, 1, 0, 0xFF}, 1, 768},
        {"mode 1", {1, 1, 0, 0xFF}, 0, 1024},
        {"start above end", {0, 1, 0x200, 0x1FF}, 0, 787},
        {"past FFFFF", {0, 1, 0, 0x100000}, 0, 787},
        {"no power", {0, 1, 0, 0xFFFFF}, 4, 928},
        {"fits", {0, 1, 0, 0xFFFFF}, 0, 0},
    };
    for (Case& c : cases) {
        g_exestat = c.exestat;
        EXPECT_EQ(ocdr_ex::ex_mapping(&c.req), c.result) << c.what;
    }
}

TEST_F(Regions, InternalMemoryChecksAndRegisters) {
    // RAM must start at FB00 or above and end at FF00: FB00 + 400 fits, while FA00 + 500 ends
    // right but starts too low. FB00 + FFFFFC00 wraps to F700 in 32 bits. Expansion RAM, unless
    // its size is 0, must end at F800, as F000 + 800 does.
    struct Case {
        const char* what;
        ExIMem m;
        int32_t result;
    } cases[] = {
        {"ROM above 60 KB", {64, 0xFB00, 1024, 0, 0}, 787},
        {"ROM not a multiple of 4", {30, 0xFB00, 1024, 0, 0}, 1024},
        {"RAM below FB00", {32, 0xFA00, 1280, 0, 0}, 787},
        {"RAM not ending at FF00", {32, 0xFC00, 1024, 0, 0}, 787},
        {"RAM size unit", {32, 0xFB00, 1000, 0, 0}, 1024},
        {"RAM size wrapping", {32, 0xFB00, 0xFFFFFC00, 0, 0}, 787},
        {"expansion RAM unit", {32, 0xFB00, 1024, 0xF000, 0x700}, 1024},
        {"expansion RAM not ending at F800", {32, 0xFB00, 1024, 0xE000, 0x1000}, 787},
        {"expansion RAM above F7FF", {32, 0xFB00, 1024, 0xF800, 0x200}, 787},
        {"no expansion RAM: its start is not looked at", {32, 0xFB00, 1024, 0xF800, 0}, 0},
    };
    for (Case& c : cases)
        EXPECT_EQ(ocdr_ex::ex_initimem(reinterpret_cast<uintptr_t>(&c.m)), c.result) << c.what;

    ExIMem good{32, 0xFB00, 1024, 0xF000, 0x800};
    // Even a request that would fit is refused with 768 while the state is 1.
    g_exestat = 1;
    EXPECT_EQ(ocdr_ex::ex_initimem(reinterpret_cast<uintptr_t>(&good)), 768);
    g_exestat = 0;
    ASSERT_EQ(ocdr_ex::ex_initimem(reinterpret_cast<uintptr_t>(&good)), 0);
    EXPECT_EQ(ocdr::map_romsize(), 32u * 1024);
    ExIMem2 r{};
    EXPECT_EQ(ocdr_ex::ex_initimem2(3, &r), 1024);
    EXPECT_EQ(ocdr_ex::ex_initimem2(0, &r), 0);
    ocdr::map_set_extension(1);
    ASSERT_EQ(ocdr_ex::ex_initimem2(1, &r), 0);
    EXPECT_EQ(r.rom_size, 32u * 1024);
    // The registered FB00 comes back with F0000 added, while the expansion RAM's start stays F000.
    EXPECT_EQ(r.ram_sadr, 0xFFB00u);
    EXPECT_EQ(r.ram_size, 1024u);
    EXPECT_EQ(r.bank_size, 2u * 4096);
    EXPECT_EQ(r.xram_sadr, 0xF000u);
    EXPECT_EQ(r.xram_size, 0x800u);
}

} // namespace
