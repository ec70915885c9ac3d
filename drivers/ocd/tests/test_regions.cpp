// The memory-map regions and ex_mapping.
#include "ocd_test_ops.h"

#include <exdrv.h>
#include <ocd.h>

#include <gtest/gtest.h>

namespace {

// Types 0, 1, 2 and 5 name the stored ranges here. After a reset a range reads back as first
// 0xFFFFFFFF and last 0, so first lies above last when it is empty.
TEST(OcdRegions, WindowsAndBanks) {
    ocd_reset_state();
    EXPECT_EQ(ocd_rom_size(), 0u);
    EXPECT_EQ(ocd_bank_cache_bytes(), 0u);
    uint32_t first = 1, last = 1;
    ocd_region_get(2, &first, &last);
    EXPECT_EQ(first, 0xFFFFFFFFu);
    EXPECT_EQ(last, 0u);
    ocd_region_set(0, 0xEFFF, 0x100); // the low byte is the type
    EXPECT_EQ(ocd_rom_size(), 0xF000u);
    ocd_region_set(0xFB00, 0xFEFF, 2);
    // The packed form is the last address in the high half and the first in the low half: 0xFEFF
    // << 16 | 0xFB00.
    EXPECT_EQ(ocd_hsram_packed(), 0xFEFFFB00u);
    ocd_region_set(1, 2, 3);
    ocd_region_get(1, &first, &last);
    EXPECT_EQ(first, 0xFFFFFFFFu) << "type 3 changes nothing";
    // The preset 7 shows that asking for type 4 leaves the output as it was.
    first = last = 7;
    ocd_region_get(4, &first, &last);
    EXPECT_EQ(first, 7u);
    // The accepted rows fit banks * 4 + ((end - 0x8000) >> 12): 6 banks to 0xBFFF give 24 + 3 =
    // 27, and 1 bank to 0x8000 gives 4. Bank counts 0 and 14 give 0.
    struct Case {
        uint32_t banks, end;
        uint8_t pages;
    } cases[] = {
        {6, 0xBFFF, 27}, {1, 0x8000, 4}, {13, 0xBFFF, 55}, {0, 0xBFFF, 0}, {14, 0xBFFF, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ocd_bank_pages_of(c.banks, c.end), c.pages) << c.banks;
    // Page number 27 stands for 28 pages of 0x1000 bytes, hence 0x1C000.
    ocd_banks_set(0x10000, 0x5FFFF, 27);
    EXPECT_EQ(ocd_bank_cache_bytes(), 0x1C000u);
    ocd_region_get(5, &first, &last);
    EXPECT_EQ(last, 0x5FFFFu);
    EXPECT_EQ(ocd_map_lookup(0x1234, &last), 6);
    EXPECT_EQ(last, 0xFFFFu) << "the empty list";
}

uint32_t g_stat = 0;
uint32_t stat() {
    return g_stat;
}
int32_t started() {
    return 0;
}

TEST(OcdRegions, Mapping) {
    ocd_reset_state();
    OcdTestOps ops;
    ops.ops.entry_status = started; // a session without a link: no status poll
    ops.install();
    sess_set_open(true);
    ocd_set_exestat_source(stat);
    struct Case {
        uint16_t type, mode;
        uint32_t s, e, stat;
        int32_t rc;
    } cases[] = {
        {1, 0, 0x1000, 0x2000, 0, 0},       {1, 0, 0x2000, 0x1000, 0, 0x0313},
        {1, 0, 0x1000, 0x10000, 0, 0x0313}, {0, 0, 0x1000, 0x2000, 0, 2},
        {0, 0, 0x1000, 0x2000, 1, 2},       {1, 0, 0x1000, 0x2000, 1, 0x0300},
        {1, 1, 0x1000, 0x2000, 0, 0x0400},  {1, 0, 0x1000, 0x2000, 4, 0x03A0},
    };
    for (const Case& c : cases) {
        g_stat = c.stat;
        // The request takes mode before type, the reverse of the table's order.
        ExMapReq r{c.mode, c.type, c.s, c.e};
        EXPECT_EQ(ocd::ex_mapping(&r), c.rc) << c.type << " " << c.s << " " << c.stat;
    }
    EXPECT_EQ(ocd::ex_mapping(nullptr), 0x0400);
    ocd_set_exestat_source(nullptr);
    sess_set_open(false);
    ocd_reset_state();
}

} // namespace
