// Memory fill, copy, search and compare on the banked sample chip: what goes
// to the driver and what the kernel does itself, the pattern's phase, block
// edges, the refusals and the user interrupt between blocks.
#include "crn_position.h"
#include "err_text.h"
#include "map_list.h"
#include "mem_access.h"
#include "test_session_util.h"

#include <cstring>

namespace {

class MemOps : public SessionTest {
  protected:
    // df0148 (banks 0-5 in 0x8000-0xBFFF, RAM 0xF400-0xFEDF, not a flash
    // chip) with two external areas of access size 2 and one EEPROM-class
    // area of access size 2.
    void SetUp() override {
        devPath = MVX_DEVICE_AT("/df0148.zjq");
        connect("fake_ocd.so");
        ASSERT_EQ(DbgInit(&arg), 0);
        CrnSetCpuStat();
        CmnResetInterrupt();
        DbgResetErrAddr();
        cfgMapPut(MapEntry{0xC000, 0xCFFF, kMapTypeExt, kMapClassTarget, 0, 0, 2, 1});
        cfgMapPut(MapEntry{0xD000, 0xDFFF, kMapTypeExt, kMapClassTarget, 0, 0, 2, 1});
        cfgMapPut(MapEntry{0xE000, 0xEFFF, kMapTypeIram, 0x80, 0, 0, 2, 1});
        for (uint32_t i = 0; i < 0x100000; ++i)
            mem()[i] = uint8_t(i * 7 + (i >> 16) + 3);
        fake->clear();
    }
    void TearDown() override {
        CmnResetInterrupt();
        SessionTest::TearDown();
    }
    uint8_t* mem() const { return fake->fn<fake_memory_fn>("fake_memory")(); }
    // The memory requests of one driver function since the last clear().
    std::vector<ExMemReq> sent(const char* name) const {
        std::vector<ExMemReq> out;
        const std::vector<FakeCall> all = fake->calls();
        for (size_t i = size_t(fake->calls_seen); i < all.size(); ++i) {
            if (std::string(all[i].name) != name) continue;
            const std::vector<uint8_t> d = fake->data(int(i));
            ExMemReq r{};
            std::memcpy(&r, d.data(), std::min(d.size(), sizeof r));
            out.push_back(r);
        }
        return out;
    }
    void run() {
        ASSERT_EQ(call_ex_run(0, 0, 0), 0);
        CrnSetCpuStat();
        ASSERT_EQ(CrnChkRun(), 1);
    }
};

TEST_F(MemOps, FillKeepsThePatternPhaseAcrossBlocksAndAreas) {
    const uint8_t pat[3] = {0x11, 0x22, 0x33};
    // Odd start and even end over two areas of access size 2 (driver fill),
    // then the same length over the EEPROM-class area (written by the kernel).
    const uint32_t len = 0xC02;
    const uint8_t below = mem()[0xC800], above = mem()[0xC801 + len];
    ASSERT_EQ(MemFill(0xC801, 0xC801 + len - 1, 3, pat), 0);
    for (uint32_t i = 0; i < len; ++i)
        ASSERT_EQ(mem()[0xC801 + i], pat[i % 3]) << std::hex << 0xC801 + i;
    EXPECT_EQ(mem()[0xC800], below);
    EXPECT_EQ(mem()[0xC801 + len], above);
    const std::vector<ExMemReq> fills = sent("ex_memfill");
    ASSERT_GE(fills.size(), 3u);
    for (const ExMemReq& r : fills) {
        EXPECT_EQ(uint16_t(r.count), std::min(3u, r.number / 2)) << "a period of 6 bytes in units of 2";
        EXPECT_EQ(uint16_t(r.acc_size), 1);
        EXPECT_EQ(r.addr % 2, 0u);
        EXPECT_LE(uint32_t(r.number), 1024u);
    }
    fake->clear();
    ASSERT_EQ(MemFill(0xE001, 0xE001 + len - 1, 3, pat), 0);
    EXPECT_TRUE(sent("ex_memfill").empty()) << "EEPROM is filled by writes";
    EXPECT_EQ(std::memcmp(mem() + 0xE001, mem() + 0xC801, len), 0);

    DbgResetErrAddr();
    EXPECT_EQ(MemFill(0xF400, 0xF4FF, 0, pat), 0x3005);
    uint8_t long65[65] = {};
    EXPECT_EQ(MemFill(0xF400, 0xF4FF, 65, long65), 0x3005);
    EXPECT_EQ(MemFill(0xF4FF, 0xF400, 1, pat), 0x3005);
    EXPECT_EQ(MemFill(0xF000, 0xF3FF, 1, pat), 0x3000) << "an area that cannot be written";
    CmnSetInterrupt();
    fake->clear();
    EXPECT_EQ(MemFill(0xF400, 0xFBFF, 1, pat), 0);
    EXPECT_TRUE(sent("ex_memfill").empty()) << "interrupted before the first block";
    CmnResetInterrupt();
    run();
    EXPECT_EQ(MemFill(0xF400, 0xF4FF, 1, pat), 0x3006);
}

TEST_F(MemOps, FillFaultsLeaveTheFailingAddress) {
    // The driver's fill (0xC000, access size 2), the kernel's writes
    // (EEPROM-class 0xE000) and the merged head unit each meet a guard;
    // the guards stay, so each case keeps clear of the earlier ones.
    const struct {
        uint32_t first, guard;
        int32_t code;
        uint32_t errAddr;
        const char* why;
    } cases[] = {
        {0xC000, 0xC102, 0x0200, 0xC102, "driver fill, verify"},
        {0xE000, 0xE102, 0x0200, 0xE102, "slow fill, verify"},
        {0xE400, 0xE502, 0x0C34, 0xE502, "slow fill, reserved area"},
        {0xC001, 0xC000, 0x0200, 0xC001, "head unit read"},
    };
    const uint8_t pat[3] = {1, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(c.guard, c.guard, c.code);
        DbgResetErrAddr();
        EXPECT_EQ(MemFill(c.first, c.first + 0x3FF, 3, pat), ErrCode(c.code));
        uint32_t at = 0;
        EXPECT_NE(DbgGetErrAddr(&at), 0);
        EXPECT_EQ(at, c.errAddr);
    }
    // The driver's copy: the failing destination address.
    fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(0xF900, 0xF900, 0x0200);
    DbgResetErrAddr();
    EXPECT_EQ(MemCopy(0x1000, 0x13FF, 0xF800), 0x0200);
    uint32_t at = 0;
    EXPECT_NE(DbgGetErrAddr(&at), 0);
    EXPECT_EQ(at, 0xF900u);
}

TEST_F(MemOps, CopyThroughTheDriverOrTheKernel) {
    EXPECT_EQ(MemCopy(0xF400, 0xF4FF, 0xF480), 0x030E);
    EXPECT_EQ(MemCopy(0xF400, 0xF4FF, 0xF380), 0x030E) << "the destination's end inside";

    // Aligned, readable and writable: the driver in 1024-byte requests.
    fake->clear();
    ASSERT_EQ(MemCopy(0x1000, 0x1000 + 2499, 0xF400), 0);
    EXPECT_EQ(std::memcmp(mem() + 0xF400, mem() + 0x1000, 2500), 0);
    std::vector<uint32_t> numbers, dests;
    for (const ExMemReq& r : sent("ex_memcopy"))
        numbers.push_back(uint32_t(r.number)), dests.push_back(uint32_t(r.addr2));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1024, 1024, 452}));
    EXPECT_EQ(dests, (std::vector<uint32_t>{0xF400, 0xF800, 0xFC00}));

    // A banked source: the kernel's own reads and writes, 2048 bytes a step.
    fake->clear();
    ASSERT_EQ(MemCopy(0x38000, 0x38000 + 3999, 0xE000), 0);
    EXPECT_TRUE(sent("ex_memcopy").empty());
    std::vector<uint16_t> counts;
    for (const ExMemReq& r : sent("ex_memwrite"))
        counts.push_back(uint16_t(r.count));
    EXPECT_EQ(counts, (std::vector<uint16_t>{2048, 1952}));
    EXPECT_EQ(std::memcmp(mem() + 0xE000, mem() + 0x38000, 4000), 0);

    EXPECT_EQ(MemCopy(0xF000, 0xF0FF, 0xF400), 0x3002) << "a source that cannot be read";
    EXPECT_EQ(MemCopy(0xF400, 0xF4FF, 0xFF00), 0x3003) << "a destination that cannot be written";
}

TEST_F(MemOps, SearchFindsAPatternAcrossABlockEdgeBothWays) {
    const uint8_t pat[2] = {0xA5, 0x5A};
    // Upwards the first block is 0xF400-0xF7FF; downwards the second block
    // from the last start position 0xFEDE ends at 0xFADE.
    for (uint32_t at : {0xF7FFu, 0xFADEu}) {
        SCOPED_TRACE(at);
        std::memset(mem() + 0xF400, 0, 0xAE0);
        mem()[at] = 0xA5;
        mem()[at + 1] = 0x5A;
        uint32_t f = 0xF400, l = 0xFEDF;
        EXPECT_EQ(MemSrch(&f, &l, 0, 2, pat), 0x3001);
        EXPECT_EQ(f, at);
        EXPECT_EQ(l, 0xFEDFu);
        f = 0xF400, l = 0xFEDF;
        EXPECT_EQ(MemSrch(&f, &l, 2, 2, pat), 0x3001);
        EXPECT_EQ(l, at);
        EXPECT_EQ(f, 0xF400u);
    }
    // Not found: downwards the last address falls back to the first.
    std::memset(mem() + 0xF400, 0, 0xAE0);
    uint32_t f = 0xF400, l = 0xFEDF;
    EXPECT_EQ(MemSrch(&f, &l, 2, 2, pat), 0);
    EXPECT_EQ(l, 0xF400u);
    // Longer than the range: not found without a read.
    fake->clear();
    f = l = 0xF400;
    EXPECT_EQ(MemSrch(&f, &l, 0, 2, pat), 0);
    EXPECT_EQ(fake->newCount("ex_memread"), 0);
    // A banked range goes to the driver.
    mem()[0x38100] = 0xA5;
    mem()[0x38101] = 0x5A;
    fake->clear();
    f = 0x38000, l = 0x38FFF;
    EXPECT_EQ(MemSrch(&f, &l, 0, 2, pat), 0x3001);
    EXPECT_EQ(f, 0x38100u);
    const std::vector<ExMemReq> s = sent("ex_memsearch");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(uint32_t(s[0].number), 0xFFFu);
    EXPECT_EQ(uint16_t(s[0].count), 2);
    // The refusals and the interrupt.
    f = 0xF401, l = 0xF400;
    EXPECT_EQ(MemSrch(&f, &l, 0, 2, pat), 0x3000);
    EXPECT_EQ(MemSrch(nullptr, &l, 0, 2, pat), 0x3005);
    f = 0xF400, l = 0xFEDF;
    EXPECT_EQ(MemSrch(&f, &l, 0, 0, pat), 0x3005);
    CmnSetInterrupt();
    mem()[0xF400] = 0xA5;
    mem()[0xF401] = 0x5A;
    EXPECT_EQ(MemSrch(&f, &l, 0, 2, pat), 0) << "interrupted before the first block";
}

TEST_F(MemOps, CompareGivesTheFirstDifferenceOrAList) {
    // RAM (access size 1) is compared by the driver, the external area of
    // access size 2 by the kernel.
    struct Case {
        uint32_t first, second;
        const char* by;
    } cases[] = {{0xF400, 0xF800, "ex_memcompare"}, {0xC000, 0xD000, "ex_memread"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        std::memcpy(mem() + c.second, mem() + c.first, 0x400);
        uint32_t f = c.first, s = c.second;
        uint8_t b1 = 0, b2 = 0;
        fake->clear();
        EXPECT_EQ(MemCmpr(&f, c.first + 0x3FF, &s, &b1, &b2), 0);
        EXPECT_GT(fake->newCount(c.by), 0);
        mem()[c.second + 0x123] ^= 0xFF;
        mem()[c.second + 0x200] ^= 0xFF;
        f = c.first, s = c.second;
        EXPECT_EQ(MemCmpr(&f, c.first + 0x3FF, &s, &b1, &b2), 0x3001);
        EXPECT_EQ(f, c.first + 0x123);
        EXPECT_EQ(s, c.second + 0x123);
        EXPECT_EQ(b1, mem()[c.first + 0x123]);
        EXPECT_EQ(b2, mem()[c.second + 0x123]);
    }
    // The list: no room stops at the first difference with nothing listed.
    uint32_t f = 0xF400, s = 0xF800, n = 0;
    MemDiffRec recs[4] = {};
    EXPECT_EQ(MemCmprPlus(&f, 0xF7FF, &s, &n, recs), 0x3001);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(f, 0xF523u);
    EXPECT_EQ(s, 0xF923u);
    f = 0xF400, s = 0xF800, n = 4;
    EXPECT_EQ(MemCmprPlus(&f, 0xF7FF, &s, &n, recs), 0);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(uint32_t(recs[1].addr), 0xF600u);
    EXPECT_EQ(uint32_t(recs[1].addr2), 0xFA00u);
    EXPECT_EQ(recs[1].value, mem()[0xF600]);
    EXPECT_EQ(recs[1].value2, mem()[0xFA00]);
    f = 0xF400, s = 0xF800;
    EXPECT_EQ(MemCmprPlus(&f, 0xF3FF, &s, &n, recs), 0x3000);
    EXPECT_EQ(MemCmprPlus(&f, 0xF7FF, &s, nullptr, recs), 0x3005);
    CmnSetInterrupt();
    f = 0xC000, s = 0xD000, n = 4;
    uint8_t b1 = 0, b2 = 0;
    EXPECT_EQ(MemCmpr(&f, 0xC3FF, &s, &b1, &b2), 0) << "interrupted before the first block";
    EXPECT_EQ(MemCmprPlus(&f, 0xC3FF, &s, &n, recs), 0);
    EXPECT_EQ(n, 0u);
}

// From address 0 to the top address: the compare walks the blocks from 0
// and stops at the first difference, its buffers intact.
TEST_F(MemOps, CompareOverTheWholeAddressSpace) {
    uint32_t f = 0, s = 0x401, n = 0;
    MemDiffRec recs[1] = {};
    EXPECT_EQ(MemCmprPlus(&f, 0xFFFFFFFF, &s, &n, recs), 0x3001);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(s, 0x401u);
    // The kernel compares an area of access size 2 itself.
    cfgMapPut(MapEntry{0, 0xFFF, kMapTypeExt, kMapClassTarget, 0, 0, 2, 1});
    f = 0, s = 0x401;
    uint8_t b1 = 0, b2 = 0;
    EXPECT_EQ(MemCmpr(&f, 0xFFFFFFFF, &s, &b1, &b2), 0x3001);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(b1, mem()[0]);
    EXPECT_EQ(b2, mem()[0x401]);
}

} // namespace
