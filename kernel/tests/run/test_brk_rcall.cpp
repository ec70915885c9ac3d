// RCall entries: the stub check, the record sent, the driver's limit and
// the marks on their events.
#include "test_brk_util.h"

#include <cstdlib>

namespace {

// rec.events points into this object, so the record is valid only while the RcallRec stays where
// it is. Up to three events fit before the closing 0.
struct RcallRec {
    uint16_t events[4] = {};
    BrkRCall rec{};
    RcallRec(std::initializer_list<uint16_t> evs, const char* stub) {
        std::copy(evs.begin(), evs.end(), events);
        rec.events = events;
        rec.kind = BR_M_INS;
        snprintf(rec.stub.szPointAdr, sizeof rec.stub.szPointAdr, "%s", stub);
    }
};

class BrkRcalls : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
};

// Refused records come first and must leave table 7 empty. Then one entry goes through set,
// enable, read and delete, and further entries run into the limit.
TEST_F(BrkRcalls, SetEnableAndLimits) {
    const uint16_t a = event("1000"), b = event("1010");
    // The stub's address is resolved when the entry is set, so a bad name fails here and not at
    // the enable.
    RcallRec bad({a}, "nosuch");
    EXPECT_EQ(BrkSetRCall(&bad.rec), 0x4010);
    RcallRec unknown({a, 99}, "2000");
    EXPECT_EQ(BrkSetRCall(&unknown.rec), 0x400E);
    RcallRec high({a}, "2000");
    high.rec.rcall_no = 0x8000;
    EXPECT_EQ(BrkSetRCall(&high.rec), 0x400B);
    int16_t count = 9, used = 9;
    ASSERT_EQ(BrkGetTblCnt(7, &count, &used), 0);
    EXPECT_EQ(count, 0);

    RcallRec r({a, b}, "2000");
    ASSERT_EQ(BrkSetRCall(&r.rec), 0);
    EXPECT_EQ(r.rec.rcall_no, 1);
    EXPECT_EQ(BrkDelEvent(b), 0x4000);
    ASSERT_EQ(BrkEnableRCall(1), 0);
    const std::vector<uint8_t> d = lastData("ex_stubset2");
    // The event count 2, the stub address 0x2000 as 32 bits, then the event numbers, low bytes
    // first. The count replaces a closing 0.
    const std::vector<uint8_t> want = {2, 0, 0x00, 0x20, 0, 0, uint8_t(a), 0, uint8_t(b), 0};
    EXPECT_EQ(d, want);
    EXPECT_TRUE(held("stub", 1));
    EXPECT_TRUE(held("event", b));
    RcallRec again({a}, "3000");
    again.rec.rcall_no = 1;
    EXPECT_EQ(BrkSetRCall(&again.rec), 0x400B) << "enabled";

    uint16_t evs[4] = {9, 9, 9, 9};
    BrkRCall out{};
    out.rcall_no = 1;
    out.events = evs;
    ASSERT_EQ(BrkGetRCall(1, &out), 0);
    EXPECT_EQ(evs[1], b);
    EXPECT_EQ(evs[2], 0);
    EXPECT_EQ(uint32_t(out.stub.address), 0x2000u);

    // The emulator holds three.
    for (uint16_t n = 2; n <= 4; ++n) {
        RcallRec more({a}, "2000");
        more.rec.rcall_no = n;
        ASSERT_EQ(BrkSetRCall(&more.rec), 0);
    }
    EXPECT_EQ(BrkEnableRCall(2), 0);
    EXPECT_EQ(BrkEnableRCall(3), 0);
    EXPECT_EQ(BrkEnableRCall(4), 0x4023);
    // Number 0 disables every enabled entry. Event a is shared by them, so it is disarmed only
    // once the last has gone.
    ASSERT_EQ(BrkDisableRCall(0), 0);
    EXPECT_FALSE(held("stub", 1));
    EXPECT_FALSE(held("event", a));
    // Entry 1 is the only one that lists b, so deleting it alone frees that event.
    ASSERT_EQ(BrkDelRCall(1), 0);
    EXPECT_EQ(BrkDelEvent(b), 0);
}

TEST_F(BrkTest, RcallNeedsTheEmulator) {
    startOn("fake_ocd.so");
    const uint16_t a = event("1000", 16);
    RcallRec r({a}, "2000");
    ASSERT_EQ(BrkSetRCall(&r.rec), 0);
    // The same code as for a full emulator: here the first entry is already over the limit.
    // Setting the entry worked because it reaches only the table.
    EXPECT_EQ(BrkEnableRCall(1), 0x4023) << "no RCall entries in the adapter";
}

} // namespace
