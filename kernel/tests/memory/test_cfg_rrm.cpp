// RAM-monitor areas (what reaches the driver, the marks in the map) and the
// bus-size table.
#include "cfg_target.h"
#include "map_list.h"
#include "test_map_util.h"
#include "test_session_util.h"

#include <cstring>

namespace {

// Sets monitor areas, the monitor window and bus-size entries through the kernel's calls, then
// compares the return code, the bytes the fake driver recorded and the resulting map or table. For
// the areas, rrm sends address and length pairs, recorded reads back what the kernel kept, and at
// fetches the map entry over an address to see its mark and limits. Steps within a test build on
// the state left by the earlier ones, so they cannot be reordered freely.
class CfgRrm : public SessionTest {
  protected:
    void startChip(const char* lib) {
        devPath = MVX_DEVICE_AT("/df0103.zjq");
        start(lib);
    }
    ErrCode rrm(std::vector<uint32_t> pairs) {
        uint16_t n = uint16_t(pairs.size() / 2);
        return CfgRRM(0, pairs.data(), &n);
    }
    // There is room for eight pairs, as nine areas are refused; the preset 99 shows up if the
    // count is not written.
    std::vector<uint32_t> recorded() {
        uint32_t p[16] = {};
        uint16_t n = 99;
        EXPECT_EQ(CfgRRM(1, p, &n), 0);
        return std::vector<uint32_t>(p, p + 2 * n);
    }
};

// A failed lookup marks the test as failed but still returns a zeroed entry, so the caller's
// checks go on.
MapEntry at(uint32_t addr) {
    MapEntry e{};
    EXPECT_TRUE(cfgMapFind(addr, &e)) << addr;
    return e;
}

TEST_F(CfgRrm, AreasAreJoinedCheckedSentAndMarked) {
    startChip("fake_ocd.so");
    fake->clear();
    // 0xFB00 + 0x80 is 0xFB80, where the second area begins, so the two go out as one of 0x100
    // bytes.
    EXPECT_EQ(rrm({0xFB00, 0x80, 0xFB80, 0x80}), 0);
    const int i = fake->lastIndex("ex_rrmmapping");
    // lastIndex also finds calls made before clear(); an index of calls_seen or more proves a new
    // one.
    ASSERT_GE(i, fake->calls_seen);
    std::vector<uint8_t> want = {1, 0};
    const std::vector<uint8_t> area = bytesOf(ExRrmMap{0xFB00, 0x100, 0xFFFF, 0xFFFF, 0, 0});
    want.insert(want.end(), area.begin(), area.end());
    EXPECT_EQ(fake->data(i), want) << "one joined area";
    EXPECT_EQ(fake->calls()[size_t(i)].args[0], 0u);
    EXPECT_EQ(recorded(), (std::vector<uint32_t>{0xFB00, 0x100}));
    MapEntry e = at(0xFB00);
    EXPECT_EQ(e.first, 0xFB00u);
    EXPECT_EQ(e.last, 0xFBFFu);
    EXPECT_EQ(e.mapFlags, kMapRrm);
    EXPECT_EQ(e.subAttr, 5);

    // Refusals leave the record and the marks in place.
    const struct {
        const char* what;
        std::vector<uint32_t> pairs;
        ErrCode rc;
    } bad[] = {
        {"into the SFR area", {0xFEF0, 0x20}, 0x200E},
        {"over NonMap", {0x7000, 0x10}, 0x0C20},
        {"nine areas", std::vector<uint32_t>(18, 0x10), 0x1006},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        fake->clear();
        uint16_t n = uint16_t(b.pairs.size() / 2);
        std::vector<uint32_t> p = b.pairs;
        EXPECT_EQ(CfgRRM(0, p.data(), &n), b.rc);
        EXPECT_TRUE(fake->newNames().empty()) << "nothing sent";
        EXPECT_EQ(recorded(), (std::vector<uint32_t>{0xFB00, 0x100}));
        EXPECT_EQ(at(0xFB00).mapFlags, kMapRrm);
    }
    // This refusal comes from the driver, after the kernel's own checks have passed. Its code is
    // returned unchanged and the old areas stay recorded.
    fake->answer("ex_rrmmapping", 0x400, 1);
    EXPECT_EQ(rrm({0xFC00, 0x10}), 0x400);
    EXPECT_EQ(recorded(), (std::vector<uint32_t>{0xFB00, 0x100}));

    // New areas move the marks; the RAM joins again where they left.
    EXPECT_EQ(rrm({0xFC00, 0x10, 0xFD00, 0x10}), 0);
    EXPECT_EQ(recorded(), (std::vector<uint32_t>{0xFC00, 0x10, 0xFD00, 0x10}));
    e = at(0xFB00);
    EXPECT_EQ(e.first, 0xFB00u);
    EXPECT_EQ(e.last, 0xFBFFu);
    EXPECT_EQ(e.mapFlags, 0);
    EXPECT_EQ(e.subAttr, 1);
    EXPECT_EQ(at(0xFC00).mapFlags, kMapRrm);
    EXPECT_EQ(at(0xFD0F).mapFlags, kMapRrm);
    // 0xFD00 + 0x10 ends at 0xFD0F, so the next entry starts at 0xFD10.
    EXPECT_EQ(at(0xFD10).first, 0xFD10u);
    // Switched off: no areas, the RAM is one entry again.
    EXPECT_EQ(rrm({}), 0);
    EXPECT_TRUE(recorded().empty());
    e = at(0xFC00);
    EXPECT_EQ(e.first, 0xFB00u);
    EXPECT_EQ(e.last, 0xFEDFu);
}

TEST_F(CfgRrm, EmulatorHasNoMonitorAreas) {
    startChip("poddrv.so");
    // On the emulator the call succeeds but sends and records nothing.
    EXPECT_EQ(rrm({0xFB00, 0x80}), 0);
    EXPECT_TRUE(fake->newNames().empty());
    uint32_t p[2] = {7, 7};
    uint16_t n = 5;
    EXPECT_EQ(CfgRRM(1, p, &n), 0);
    EXPECT_EQ(n, 0);
    // Without a map list even reading the areas is refused.
    CfgExitMapList();
    EXPECT_EQ(CfgRRM(1, p, &n), 0x100A);
}

TEST_F(CfgRrm, MonitorWindow) {
    startChip("fake_ocd.so");
    uint32_t f = 1, l = 1;
    EXPECT_EQ(CfgGetRIRM(&f, &l), 0x1014) << "the build's window was refused (2)";
    EXPECT_EQ(f, 0u);
    // The fake refuses this call with 2 unless told otherwise, so success has to be armed first.
    fake->answer("ex_initrirm", 0, 1);
    // Given as first and last address, sent as address and length: 0xFBFF - 0xFB00 + 1 = 0x100.
    EXPECT_EQ(CfgSetRIRM(0xFB00, 0xFBFF), 0);
    EXPECT_EQ(fake->data(fake->lastIndex("ex_initrirm")), bytesOf(ExRirmReq{0xFB00, 0x100}));
    fake->clear();
    EXPECT_EQ(CfgSetRIRM(0xFB00, 0xFBFF), 0);
    EXPECT_EQ(fake->lastIndex("ex_initrirm") < fake->calls_seen, true) << "sent once";
    EXPECT_EQ(CfgGetRIRM(&f, &l), 0);
    EXPECT_EQ(f, 0xFB00u);
    EXPECT_EQ(l, 0xFBFFu);
    EXPECT_EQ(at(0xFB80).mapFlags, kMapRrm);
    fake->answer("ex_initrirm", 0x300, 1);
    EXPECT_EQ(CfgSetRIRM(0xFC00, 0xFCFF), 0x100B);
    // Mode 2: a 2 KB window from the RAM's first address (its last
    // address wraps within 16 bits).
    fake->answer("ex_initrirm", 0, 1);
    uint16_t n = 0;
    EXPECT_EQ(CfgRRM(2, nullptr, &n), 0);
    // 0xFB00 + 0x800 - 1 is 0x102FF, or 0x02FF in 16 bits; the length sent is still the full
    // 0x800.
    EXPECT_EQ(fake->data(fake->lastIndex("ex_initrirm")), bytesOf(ExRirmReq{0xFB00, 0x800}));
    fake->clear();
    EXPECT_EQ(CfgRRM(2, nullptr, &n), 0);
    EXPECT_EQ(fake->lastIndex("ex_initrirm") < fake->calls_seen, true) << "the same window";
}

TEST_F(CfgRrm, AttributeClear) {
    startChip("fake_ocd.so");
    const uint32_t areas[] = {0xFB00, 0x10, 0xFC00, 0x20};
    fake->clear();
    // Mode 1 sends one clear with 0 and 0xFFFF, whatever the areas, and accepts the count of 0
    // that mode 0 refuses.
    EXPECT_EQ(CfgRRMAtrClear(1, areas, 0), 2) << "the adapter's answer";
    EXPECT_EQ(CfgRRMAtrClear(0, areas, 0), 0x1006);
    EXPECT_EQ(CfgRRMAtrClear(0, areas, 9), 0x1006);
    // The first of the two area clears gets 0 and the second the fake's usual 2, which shows that
    // the last result is the one returned.
    fake->answer("ex_rrmclear", 0, 1);
    EXPECT_EQ(CfgRRMAtrClear(0, areas, 2), 2) << "the last driver result";
    const std::vector<FakeCall> c = fake->newCalls();
    ASSERT_EQ(c.size(), 3u);
    const uint64_t want[3][3] = {{1, 0, 0xFFFF}, {0, 0xFB00, 0x10}, {0, 0xFC00, 0x20}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(c[i].name, "ex_rrmclear");
        EXPECT_EQ(memcmp(c[i].args, want[i], sizeof want[i]), 0) << i;
    }
}

// The 0xAB fill makes fields that CfgRefBusSize leaves unwritten visible; a state of 0xFF marks
// the end of the list when room is left.
std::vector<CfgBszReport> report(int8_t mode, uint16_t n) {
    std::vector<CfgBszReport> out(n);
    memset(out.data(), 0xAB, n * sizeof(CfgBszReport));
    CfgRefBusSize(mode, n, out.data());
    return out;
}

// Going by the results, mode 1 of CfgBusSize registers and enables an entry, 2 removes one, 3
// removes all, 4 enables, 5 disables and 0 disables all.
TEST_F(CfgRrm, BusSizeTable) {
    startChip("fake_ocd.so");
    EXPECT_EQ(CfgBusSize(2, 1, 0, 0, 0), 0x1001) << "empty";
    EXPECT_EQ(CfgGetBszFreeNum(), 0);
    // Registered as 3, 1, 2 to show that the report comes in number order; number 3 covers 0x6300
    // to 0x63FF.
    for (uint16_t n : {3, 1, 2})
        EXPECT_EQ(CfgBusSize(1, n, 1, 0x6000 + n * 0x100, 0x60FF + n * 0x100), 0);
    for (uint16_t n = 4; n <= 9; ++n)
        EXPECT_EQ(CfgBusSize(1, n, 1, 0x6000 + n * 0x100, 0x60FF + n * 0x100), 0);
    EXPECT_EQ(CfgGetBusSizeNum(), 9);
    EXPECT_EQ(CfgGetBszEnaMax(), 8);
    // Mode -2 also reports entries that are registered but not enabled; mode 0 below ends after
    // the eight enabled ones.
    const std::vector<CfgBszReport> all = report(-2, 10);
    for (uint16_t i = 0; i < 9; ++i) {
        EXPECT_EQ(uint16_t(all[i].number), i + 1);
        EXPECT_EQ(all[i].state, i < 8 ? 4 : 5) << "the ninth is registered only";
        EXPECT_EQ(all[i].first, 0x6000u + (i + 1) * 0x100);
    }
    EXPECT_EQ(all[9].state, 0xFF);
    EXPECT_EQ(uint16_t(all[9].number), 0xABAB) << "only the state byte is written";
    const std::vector<CfgBszReport> ena = report(0, 10);
    EXPECT_EQ(uint16_t(ena[7].number), 8);
    EXPECT_EQ(ena[8].state, 0xFF);
    EXPECT_EQ(CfgGetBszFreeNum(), 0) << "numbers start at 1";
    EXPECT_EQ(CfgBusSize(4, 9, 0, 0, 0), 0x100E);

    CfgBszReport r{};
    EXPECT_EQ(CfgRefBusSizeByNum(9, &r), 0);
    EXPECT_EQ(r.state, 5);
    EXPECT_EQ(CfgRefBusSizeByNum(10, &r), 0x1004);
    EXPECT_EQ(CfgIsBusSize(0x6250), 1);
    EXPECT_EQ(CfgIsBusSize(0x5000), 0);
    // The range touches the RAM with its last address, 0xFB00.
    EXPECT_EQ(CfgBusSize(1, 20, 1, 0xFA00, 0xFB00), 0x1006) << "over the internal RAM";
    EXPECT_EQ(CfgBusSize(1, 20, 1, 0x9000, 0x8000), 0x1006);
    EXPECT_EQ(CfgBusSize(2, 20, 0, 0, 0), 0x1004);
    EXPECT_EQ(CfgBusSize(5, 1, 0, 0, 0), 0);
    // Disabling number 1 has left a slot for number 9.
    EXPECT_EQ(CfgBusSize(4, 9, 0, 0, 0), 0);
    EXPECT_EQ(CfgBusSize(4, 9, 0, 0, 0), 0x100E) << "eight enabled: checked first";
    EXPECT_EQ(CfgBusSize(5, 9, 0, 0, 0), 0);
    EXPECT_EQ(CfgBusSize(5, 9, 0, 0, 0), 0) << "registered only";
    EXPECT_EQ(CfgBusSize(4, 9, 0, 0, 0), 0);
    EXPECT_EQ(CfgBusSize(2, 9, 0, 0, 0), 0);
    EXPECT_EQ(CfgGetBusSizeNum(), 8);
    EXPECT_EQ(CfgBusSize(0, 0, 0, 0, 0), 0) << "disable all";
    EXPECT_EQ(report(0, 1)[0].state, 0xFF);
    EXPECT_EQ(CfgIsBusSize(0x6250), 0) << "nothing enabled";
    EXPECT_EQ(CfgBusSize(3, 0, 0, 0, 0), 0);
    EXPECT_EQ(CfgGetBusSizeNum(), 0);
    EXPECT_EQ(CfgBusSize(3, 0, 0, 0, 0), 0x1001);

    // A different size over an enabled range.
    ASSERT_EQ(CfgBusSize(1, 0, 1, 0x8800, 0x88FF), 0);
    // Number 0 is enabled with size 1 inside this range, so size 2 conflicts. Once number 0 is
    // disabled the same call goes through.
    EXPECT_EQ(CfgBusSize(1, 1, 2, 0x8000, 0x8FFF), 0x100C);
    ASSERT_EQ(CfgBusSize(5, 0, 0, 0, 0), 0);
    ASSERT_EQ(CfgBusSize(1, 1, 2, 0x8000, 0x8FFF), 0);
    ASSERT_EQ(CfgBusSize(5, 1, 0, 0, 0), 0);
    ASSERT_EQ(CfgBusSize(4, 0, 0, 0, 0), 0);
    // Enabling repeats the check, and number 0 is enabled again by now.
    EXPECT_EQ(CfgBusSize(4, 1, 0, 0, 0), 0x100C);
    ASSERT_EQ(CfgBusSize(1, 3, 1, 0x9000, 0x90FF), 0);
    // Numbers 0, 1 and 3 are registered, enabled or not, so the first free one is 2.
    EXPECT_EQ(CfgGetBszFreeNum(), 2);
}

} // namespace
