// Snapshots: the check of areas, registers and SFRs, the record sent with
// its width and size codes, and the driver's limit.
#include "test_brk_util.h"

#include <memory>

namespace {

// Builds a snapshot record piece by piece; slots left zero count as unused. rec.events points into
// the object, so it must not be copied or moved between filling and use.
struct SnapRec {
    uint16_t events[4] = {};
    BrkSnap rec{};
    explicit SnapRec(std::initializer_list<uint16_t> evs) {
        std::copy(evs.begin(), evs.end(), events);
        rec.events = events;
    }
    void area(int i, const char* start, const char* end, uint8_t width) {
        snprintf(rec.areas[i].start, sizeof rec.areas[i].start, "%s", start);
        snprintf(rec.areas[i].end, sizeof rec.areas[i].end, "%s", end);
        rec.areas[i].width = width;
    }
    void reg(int i, const char* name, uint16_t bank = 0) {
        snprintf(rec.regs[i].name, sizeof rec.regs[i].name, "%s", name);
        rec.regs[i].bank = bank;
    }
    void sfr(int i, const char* name) { snprintf(rec.sfrs[i], sizeof rec.sfrs[i], "%s", name); }
};

class BrkSnaps : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
};

// One record is changed step by step. Each fault is repaired before the next is put in, so each
// refusal has a single cause. Problems in the record's own content give 0x4025, an unknown event
// 0x400E.
TEST_F(BrkSnaps, Checks) {
    const uint16_t a = event("1000");
    auto s = std::make_unique<SnapRec>(std::initializer_list<uint16_t>{a});
    EXPECT_EQ(BrkSetSnap(&s->rec), 0x4025) << "nothing to record";
    s->area(0, "2000", "1FFF", 8);
    EXPECT_EQ(BrkSetSnap(&s->rec), 0x4025) << "end below start";
    s->area(0, "2000", "2010", 12);
    EXPECT_EQ(BrkSetSnap(&s->rec), 0x4025) << "width";
    // Empty start and end texts take the area out of use again, and the width left in it no longer
    // matters.
    s->area(0, "", "", 8);
    s->sfr(0, "NOSFR");
    EXPECT_EQ(BrkSetSnap(&s->rec), 0x4025);
    s->sfr(0, "");
    s->reg(0, "nope");
    EXPECT_EQ(BrkSetSnap(&s->rec), 0x4025);
    s->reg(0, "pc");
    ASSERT_EQ(BrkSetSnap(&s->rec), 0) << "one register alone";
    s->rec.snap_no = 0x8001;
    EXPECT_EQ(BrkSetSnap(&s->rec), 0x4025);
    // The number goes back to 0 so that the unknown event 99 is the only fault left.
    s->rec.snap_no = 0;
    s->events[1] = 99;
    EXPECT_EQ(BrkSetSnap(&s->rec), 0x400E);
    int16_t count = 0, used = 0;
    ASSERT_EQ(BrkGetTblCnt(6, &count, &used), 0);
    // Only the register record was stored. Its mark on event a also outlives the refused calls
    // that followed.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(BrkDelEvent(a), 0x4000);
}

// Fills 17 areas, registers and SFRs, so that each part of the record has a known length and its
// offset can be computed.
TEST_F(BrkSnaps, FullRecordIsSentWithItsCodes) {
    const uint16_t a = event("1000");
    auto s = std::make_unique<SnapRec>(std::initializer_list<uint16_t>{a});
    const uint8_t widths[] = {8, 16, 32, 64};
    for (int i = 0; i < 17; ++i) {
        s->area(i, "0FB00", "0FB0F", widths[i % 4]);
        s->reg(i, "a", 3);
        s->sfr(i, i % 2 ? "TM01" : "P0.0");
    }
    ASSERT_EQ(BrkSetSnap(&s->rec), 0);
    ASSERT_EQ(BrkEnableSnap(s->rec.snap_no), 0);
    EXPECT_TRUE(held("snap", s->rec.snap_no));
    const std::vector<uint8_t> d = lastData("ex_trcsnap2");
    // Four 16-bit counts (1 event and three times 17), the event number, 2 bytes for each
    // register, 4 for each SFR, one size byte for each SFR, one width code for each area, then the
    // 32-bit starts and ends: 282 bytes.
    ASSERT_EQ(d.size(), 8u + 2 + 17 * 2 + 17 * 4 + 17 + 17 + 17 * 4 * 2);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[2], 17);
    EXPECT_EQ(d[4], 17);
    EXPECT_EQ(d[6], 17);
    EXPECT_EQ(d[10] | d[11] << 8, 0x1811) << "register id";
    // Sizes begin at 10 + 34 + 68 = 112 and width codes at 129. The start addresses follow at 146
    // and the end addresses 68 bytes later at 214.
    const size_t sizes = 10 + 34 + 68, codes = sizes + 17;
    EXPECT_EQ(d[sizes], 0) << "a bit SFR";
    EXPECT_EQ(d[sizes + 1], 1) << "a byte SFR";
    // Widths 8, 16, 32 and 64 become 0, 1, 2 and 4. The code is the width in bytes halved, not a
    // running index, so 3 does not occur.
    EXPECT_EQ((std::vector<uint8_t>(d.begin() + long(codes), d.begin() + long(codes) + 4)),
              (std::vector<uint8_t>{0, 1, 2, 4}));
    uint32_t start = 0, end = 0;
    memcpy(&start, &d[codes + 17], 4);
    memcpy(&end, &d[codes + 17 + 68], 4);
    EXPECT_EQ(start, 0xFB00u);
    EXPECT_EQ(end, 0xFB0Fu);

    auto out = std::make_unique<BrkSnap>();
    uint16_t evs[4] = {9, 9, 9, 9};
    out->snap_no = s->rec.snap_no;
    out->events = evs;
    ASSERT_EQ(BrkGetSnap(1, out.get()), 0);
    EXPECT_EQ(evs[0], a);
    EXPECT_EQ(evs[1], 0);
    EXPECT_STREQ(out->sfrs[1], "TM01");
    // An enabled snapshot has to be disabled before it can be set again.
    EXPECT_EQ(BrkSetSnap(&s->rec), 0x4025) << "enabled";
}

// Four entries can be set but only three enabled, so the limit is checked at the enable and not
// when the table is filled.
TEST_F(BrkSnaps, DriversLimit) {
    const uint16_t a = event("1000");
    for (uint16_t n = 1; n <= 4; ++n) {
        auto s = std::make_unique<SnapRec>(std::initializer_list<uint16_t>{a});
        s->reg(0, "pc");
        s->rec.snap_no = n;
        ASSERT_EQ(BrkSetSnap(&s->rec), 0);
    }
    for (uint16_t n = 1; n <= 3; ++n)
        ASSERT_EQ(BrkEnableSnap(n), 0);
    EXPECT_EQ(BrkEnableSnap(4), 0x0405);
    // The three enabled entries share event a; it is disarmed once none of them uses it.
    ASSERT_EQ(BrkDisableSnap(0), 0);
    EXPECT_FALSE(held("event", a));
}

} // namespace
