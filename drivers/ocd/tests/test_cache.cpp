// The memory cache and the link rate against hwsim: the cacheable layout,
// reads and writes that the cache saves, the read-back of a clock register,
// and the rate that follows the clock registers.
#include "ocd_sim.h"

#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The cases sit on both sides of each edge, such as 0xFEF7 inside and 0xFEF8 just past the
// high-speed RAM, so an off-by-one in the layout shows up.
TEST(OcdCacheLayout, CacheableByImsAndIxs) {
    ocd_reset_state();
    struct Case {
        // The top three bits of ims select the high-speed RAM start: 0xC8 >> 5 = 6 gives 0xFB00,
        // 0x88 >> 5 = 4 gives 0xFE00, and 0xA8 >> 5 = 5 leaves 0xFEF7 uncached. The low four bits
        // times 0x1000 are the ROM end, so 0x0F gives 0xF000, and expansion RAM below that end is
        // not cacheable.
        uint8_t ims, ixs;
        uint32_t addr;
        int cacheable;
    } cases[] = {
        {0xC8, 0x0C, 0xFB00, 1}, // high-speed RAM code 6 starts at 0xFB00
        {0xC8, 0x0C, 0xFEF7, 1}, {0xC8, 0x0C, 0xFEF8, 0}, {0xC8, 0x0C, 0xF7FF, 0},
        {0x88, 0x0C, 0xFE00, 1}, // code 4 at 0xFE00
        {0x88, 0x0C, 0xFDFF, 0}, {0x88, 0x0C, 0xFB00, 0}, {0xA8, 0x0C, 0xFEF7, 0}, // 0xFF00: none
        {0x08, 0x00, 0xE000, 1},                          // IXS 0: expansion RAM from 0xE000
        {0x08, 0x00, 0xDFFF, 0}, {0x0F, 0x10, 0xEFFF, 0}, // ROM end 0xF000 above 0xC000
        {0x0F, 0x10, 0xF000, 1}, {0x08, 0x1F, 0xDE00, 1}, {0x08, 0x0C, 0xF7FF, 0},
        {0xC8, 0x0C, 0xF8D3, 1}, // the fixed set
        {0xC8, 0x0C, 0xFF1D, 1}, {0xC8, 0x0C, 0xFFF3, 1}, {0xC8, 0x0C, 0xFFF1, 0},
    };
    // The reset comes before each layout so that a range from the previous case cannot stay behind
    // and turn an expected 0 into a 1.
    for (const Case& c : cases) {
        ocd_cache_reset();
        ocd_cache_layout(c.ims, c.ixs);
        EXPECT_EQ(ocd_cache_cacheable(c.addr), c.cacheable)
            << std::hex << int(c.ims) << " " << int(c.ixs) << " " << c.addr;
    }
    // The last case has left 0xFB00 to 0xFEF7 cacheable, so the reset has to take 0xFE00 out
    // again, while the address given here must survive it as part of the fixed set.
    ocd_cache_set_flpmc(0xF840);
    ocd_cache_reset();
    EXPECT_EQ(ocd_cache_cacheable(0xF840), 1);
    EXPECT_EQ(ocd_cache_cacheable(0xFE00), 0) << "a reset keeps only the fixed set";
}

// A banked address carries its bank above bit 15, and bank b at offset o is cached at b * 0x4000 +
// o. Offsets below 0x8000 are common to the banks and use the offset alone.
TEST(OcdCacheLayout, RomCacheOfBankedChips) {
    ocd_reset_state();
    ocd_banks_set(0, 0, ocd_bank_pages_of(6, 0xBFFF));
    ASSERT_EQ(ocd_cache_alloc(), 0);
    // The highest index is bank 6 at offset 0xBFFF: 6 * 0x4000 + 0xBFFF = 0x23FFF, one less than
    // this size.
    EXPECT_EQ(ocd_cache_rom_size(), 0x24000u);
    ocd_region_set(0, 0x7FFF, 0);
    ocd_cache_layout(0x08, 0x0C);
    const uint8_t a[1] = {0x11}, b[1] = {0x22};
    ocd_cache_store(0x38123, 1, a); // bank 3: index 3 * 0x4000 + 0x8123
    // The same offset in bank 1 lands at 1 * 0x4000 + 0x8123 = 0xC123, away from bank 3's 0x14123,
    // so the second store must not overwrite the first.
    ocd_cache_store(0x18123, 1, b);
    uint8_t got = 0;
    ASSERT_EQ(ocd_cache_fetch(0x38123, 1, &got, 1), 1);
    EXPECT_EQ(got, 0x11);
    ASSERT_EQ(ocd_cache_fetch(0x18123, 1, &got, 1), 1);
    EXPECT_EQ(got, 0x22) << "banks kept apart";
    ASSERT_EQ(ocd_cache_fetch(0x30123, 1, &got, 1), 0) << "below 0x8000 the bank is ignored";
    // Stored without a bank and fetched with bank 3: both mean index 0x0123, so the fetch that
    // missed just before now hits.
    ocd_cache_store(0x0123, 1, a);
    ASSERT_EQ(ocd_cache_fetch(0x30123, 1, &got, 1), 1);
    EXPECT_EQ(ocd_cache_fetch(0xFFFFF, 1, &got, 1), 0) << "outside the cache";
    ocd_cache_free();
}

// The cache is laid out by the connect of the security check; until the
// check the target is not touched.
class OcdCache : public OcdSim {
  protected:
    // The rate that the board holds, as four hex digits from position 6 of its answer, high byte
    // first: "0100" stands for 0x0100. An answer shorter than six characters makes substr throw.
    std::string rate() {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 stored", &rest));
        return rest.substr(6, 4);
    }
};

// The request count is the evidence here: an access that the cache serves leaves requests() as it
// was, one that reaches the chip adds 1. Each step therefore takes a new n first.
TEST_F(OcdCache, ReadsAndWritesSavedWhileStopped) {
    EXPECT_EQ(ocd_cache_cacheable(0xFE10), 1) << "the high-speed RAM of IMS 0xCF";
    uint8_t v = 0;
    unsigned n = requests();
    ASSERT_EQ(ocd_mon_read(0xFE10, 1, &v), 1);
    ASSERT_EQ(ocd_mon_read(0xFE10, 1, &v), 1);
    EXPECT_EQ(requests(), n + 1) << "the second read from the cache";
    // The poke changes the byte without the driver knowing, so a later 0x12 can only have been
    // read from the chip and not from a stale cache.
    ASSERT_TRUE(sim->ok("board T1 poke fe10 12"));
    ASSERT_EQ(ocd_mon_resume(), 1);
    ASSERT_EQ(ocd_adp_break(), 1);
    n = requests();
    ASSERT_EQ(ocd_mon_read(0xFE10, 1, &v), 1);
    EXPECT_EQ(requests(), n + 1) << "the run threw the cache away";
    EXPECT_EQ(v, 0x12);
    const uint8_t same = 0x12, other = 0x13;
    n = requests();
    ASSERT_EQ(ocd_mon_write(0xFE10, 1, &same), 1);
    EXPECT_EQ(requests(), n) << "the byte holds it already";
    // The changed byte goes to the chip and into the cache as well; the checksummed read below
    // depends on that to return 0x13 without a request.
    ASSERT_EQ(ocd_mon_write(0xFE10, 1, &other), 1);
    EXPECT_EQ(requests(), n + 1);
    n = requests();
    ASSERT_EQ(ocd_mon_read_sum(0xFE10, 1, &v), 1);
    EXPECT_EQ(requests(), n);
    EXPECT_EQ(v, 0x13) << "the checksummed forms share the cache";
}

TEST_F(OcdCache, ClockRegisterWritesAndTheRate) {
    // With the records forgotten the driver cannot know the old value of 0xFFFB, which is what
    // makes the first write need its read-back.
    ocd_clk_forget();
    std::string last;
    unsigned n = requests();
    const uint8_t pcc = 0x02;
    ASSERT_EQ(ocd_mon_write(0xFFFB, 1, &pcc), 1);
    EXPECT_EQ(requests(&last), n + 2) << "written and read back";
    // The last request is the one-byte read: 49, the address fffb, the count 01.
    EXPECT_EQ(last, "0001000149fffb01");
    n = requests();
    ASSERT_EQ(ocd_mon_write(0xFFFB, 1, &pcc), 1);
    // One request remains because the write itself is sent even though the value is unchanged,
    // unlike the RAM byte in the test before.
    EXPECT_EQ(requests(), n + 1) << "known now, with bits 4-5 clear: no read-back";

    ocd_clk_forget();
    EXPECT_EQ(rate(), "0200");
    // The first record passes 0 as its last argument and the second 1, so the rate is looked at
    // only when both registers are known.
    ocd_clk_record(0xFFA1, 1, 0x07, 0);
    ocd_clk_record(0xFFFB, 1, 0x02, 1);
    EXPECT_EQ(ocd_link_rate(), 0x0100);
    EXPECT_EQ(rate(), "0100");
    ocd_clk_record(0xFFFB, 1, 0x05, 1);
    EXPECT_EQ(rate(), "0200") << "PCC 5 gives SETRATE 0x200";
    n = requests();
    ocd_clk_record(0xFFFB, 1, 0x06, 1);
    EXPECT_EQ(requests(), n) << "the same rate is not sent again";
}

// The connection code decides which registers count: the 0x20 cases turn on pcc, mcm and rcm, the
// 0x11 cases on pcc and ctl. A register that counts but is unknown gives 0x0200, as pcc -1 does,
// while one that does not count is ignored: mcm 0x07 gives 0x0100 with rcm unknown.
TEST(OcdRate, Decisions) {
    ocd_reset_state();
    struct Case {
        uint8_t conn;
        int pcc, mcm, rcm, ctl; // -1 unknown
        uint16_t rate;
    } cases[] = {
        {0x20, 0x02, 0x07, -1, -1, 0x0100},   {0x20, 0x00, 0x07, -1, -1, 0x0100},
        {0x20, 0x05, 0x07, -1, -1, 0x0200},   {0x20, 0x12, 0x07, -1, -1, 0x0200},
        {0x20, 0x00, 0x03, 0x80, -1, 0x0000}, {0x20, 0x03, 0x03, 0x80, -1, 0x0100},
        {0x20, -1, 0x03, 0x80, -1, 0x0200},   {0x20, 0x00, 0x03, 0x81, -1, 0x0200},
        {0x11, 0x00, -1, -1, 0x20, 0x0000},   {0x11, 0x04, -1, -1, 0x20, 0x0100},
        {0x11, 0x00, -1, -1, 0x00, 0x0200},   {0x11, 0x00, -1, -1, -1, 0x0200},
    };
    for (const Case& c : cases) {
        OcdSessionFacts f{};
        f.conn_code = c.conn;
        ocd_set_session_facts(&f);
        const uint32_t addrs[4] = {0xFFFB, 0xFFA1, 0xFFA0, 0xF8D7};
        const int vals[4] = {c.pcc, c.mcm, c.rcm, c.ctl};
        // All four records are replaced, an unknown one as "not known" with value 0, so nothing
        // carries over from the previous case. Only the last passes 1, when the set is complete.
        for (int i = 0; i < 4; ++i)
            ocd_clk_record(addrs[i], vals[i] >= 0, uint8_t(vals[i] < 0 ? 0 : vals[i]), i == 3);
        EXPECT_EQ(ocd_link_rate(), c.rate) << std::hex << c.pcc << " " << c.mcm << " " << c.rcm;
    }
    ocd_set_session_facts(nullptr);
}

// For 0xFFFB a value with bits 4-5 clear needs the read-back unless the record has them clear
// already: 0x02 after 0x00 does not, after 0x10 it does. For 0xFFA1 the deciding bit depends on
// the monitor version: bit 0 at 190, where a record of 0x03 is enough, and bit 2 at 200, where
// 0x03 is not but 0x07 is.
TEST(OcdRate, ReadBackRule) {
    ocd_reset_state();
    struct Case {
        uint32_t addr;
        int known; // value of the record, -1 unknown
        uint8_t v;
        uint32_t version;
        int want;
    } cases[] = {
        {0xFFFB, -1, 0x02, 100, 1},   {0xFFFB, 0x00, 0x02, 100, 0}, {0xFFFB, 0x10, 0x02, 100, 1},
        {0xFFFB, -1, 0x12, 100, 0},   {0xFFA1, -1, 0x01, 190, 1},   {0xFFA1, 0x03, 0x01, 190, 0},
        {0xFFA1, 0x03, 0x05, 200, 1}, {0xFFA1, 0x07, 0x05, 200, 0}, {0xFFA1, -1, 0x01, 200, 0},
        {0xFFA0, -1, 0x00, 200, 1},   {0xFFA0, 0x80, 0x00, 200, 0}, {0xFFA0, -1, 0x00, 190, 0},
        {0xF8D7, -1, 0x00, 200, 0},
    };
    for (const Case& c : cases) {
        ocd_set_mon_version(c.version);
        ocd_clk_record(c.addr, c.known >= 0, uint8_t(c.known < 0 ? 0 : c.known), 0);
        EXPECT_EQ(ocd_clk_needs_readback(c.addr, c.v), c.want)
            << std::hex << c.addr << " " << c.known << " " << int(c.v) << std::dec << " "
            << c.version;
    }
}

} // namespace
