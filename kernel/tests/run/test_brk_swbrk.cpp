// Software breaks: their switch, the driver's sberr answers, the table
// patterns without events and their place in the address map.
#include "crn_position.h"
#include "test_brk_util.h"

#include <cstdlib>

namespace {

// Leaves sw_no at 0, which makes BrkSetSwBrk choose a number and write it back. Tests that want a
// certain entry fill sw_no in afterwards.
BrkSwBrk SwAt(const char* addr, uint8_t kind = BR_M_INS) {
    BrkSwBrk b{};
    b.kind = kind;
    snprintf(b.point.szPointAdr, sizeof b.point.szPointAdr, "%s", addr);
    return b;
}

class BrkSwBrks : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
    uint16_t sw(const char* addr) {
        BrkSwBrk b = SwAt(addr);
        EXPECT_EQ(BrkSetSwBrk(&b), 0) << addr;
        return b.sw_no;
    }
    // Mode 0 writes the switch. The call takes pointers for both directions, so the arguments are
    // passed as local copies.
    ErrCode setSwitch(int16_t state, uint32_t addr = 0, uint32_t data = 0) {
        return BrkSwBrkSW(0, &state, &addr, &data);
    }
};

// The driver reports in two ways: the call's return code and the sberr field of the item. Both
// must be clean before the kernel counts the break as enabled.
TEST_F(BrkSwBrks, EnableSendsTheBreakAndTheDriversAnswerDecides) {
    const uint16_t a = sw("1000");
    ASSERT_EQ(BrkEnableSwBrk(a), 0);
    EXPECT_TRUE(held("swbrk", a));
    ExSwBrkItem it;
    memcpy(&it, lastData("ex_swbrkcond").data(), sizeof it);
    EXPECT_EQ(it.sbno, a);
    EXPECT_EQ(it.sbaddr, 0x1000u);
    EXPECT_EQ(fake->calls().back().args[0], 0u);
    BrkSwBrk again = SwAt("1002");
    again.sw_no = a;
    EXPECT_EQ(BrkSetSwBrk(&again), 0x400B) << "enabled";
    ASSERT_EQ(BrkDisableSwBrk(a), 0);
    EXPECT_FALSE(held("swbrk", a));

    // The driver call itself succeeds in these cases, and the kernel turns sberr into its own
    // code. After each one, reading the enabled breaks (mode 2) finds none.
    const struct {
        uint16_t sberr;
        ErrCode rc;
    } answers[] = {{2, 0x401C}, {3, 0x04A0}, {1, 0x4008}, {7, 0x0400}};
    auto setSberr = fake->fn<fake_set_sberr_fn>("fake_set_sberr");
    for (const auto& c : answers) {
        setSberr(c.sberr);
        EXPECT_EQ(BrkEnableSwBrk(a), c.rc) << c.sberr;
        BrkSwBrk out{};
        EXPECT_EQ(BrkGetSwBrk(2, &out), 0x4008) << "stays disabled";
    }
    // With sberr back at 0, the forced return code is the only reason left for the failure.
    setSberr(0);
    fake->answer("ex_swbrkcond", 0x0300, 1);
    EXPECT_EQ(BrkEnableSwBrk(a), 0x0300) << "the driver's code first";
}

// Three refusals that must not leave an entry, then one accepted break under a number of the
// test's choosing. The stored entry has both the resolved address and the text it came from.
TEST_F(BrkSwBrks, SetChecks) {
    BrkSwBrk b = SwAt("1000", 5);
    EXPECT_EQ(BrkSetSwBrk(&b), 0x400A);
    b = SwAt("nosuch");
    EXPECT_EQ(BrkSetSwBrk(&b), 0x4002);
    b = SwAt("1000", BR_M_SRC);
    EXPECT_EQ(BrkSetSwBrk(&b), 0x4002) << "no source position";
    int16_t count = 9, used = 9;
    ASSERT_EQ(BrkGetTblCnt(8, &count, &used), 0);
    EXPECT_EQ(count, 0);
    b = SwAt("1000");
    b.sw_no = 6;
    ASSERT_EQ(BrkSetSwBrk(&b), 0);
    BrkSwBrk out{};
    out.sw_no = 6;
    ASSERT_EQ(BrkGetSwBrk(1, &out), 0);
    EXPECT_EQ(uint32_t(out.point.address), 0x1000u);
    EXPECT_STREQ(out.point.szPointAdr, "1000");
}

// Covers the switch with its vector and data. State 0 is on and 1 is off, so a zero result means
// software breaks are available.
TEST_F(BrkSwBrks, Switch) {
    int16_t state = 9;
    uint32_t addr = 9, data = 9;
    ASSERT_EQ(BrkSwBrkSW(1, &state, &addr, &data), 0);
    EXPECT_EQ(state, 0) << "on after the session start";
    EXPECT_EQ(setSwitch(0, 0x101, 0), 0x400B) << "odd vector";
    // The data is limited to 16 bits; 0x10000 is the first value above that.
    EXPECT_EQ(setSwitch(0, 0x100, 0x10000), 0x400B);
    EXPECT_EQ(setSwitch(2), 0x400B);
    EXPECT_EQ(BrkSwBrkSW(2, &state, &addr, &data), 0x400B);
    ASSERT_EQ(setSwitch(0, 0x100, 0x1234), 0);
    ASSERT_EQ(BrkSwBrkSW(1, &state, &addr, &data), 0);
    EXPECT_EQ(addr, 0x100u);
    EXPECT_EQ(data, 0x1234u);
    EXPECT_EQ(fake->newCount("ex_swbrkvect"), 0) << "the driver is not called";

    // Off disables every enabled break; on enables none.
    const uint16_t a = sw("1000"), b = sw("1010");
    ASSERT_EQ(BrkEnableSwBrk(a), 0);
    ASSERT_EQ(BrkEnableSwBrk(b), 0);
    // Switching off withdraws both breaks from the driver but keeps their table entries, so only
    // the used count drops to 0.
    ASSERT_EQ(setSwitch(1), 0);
    EXPECT_FALSE(held("swbrk", a));
    EXPECT_FALSE(held("swbrk", b));
    EXPECT_EQ(BrkEnableSwBrk(a), 0x4014);
    // The 77s stay in place if the read writes no vector, which is what it should do while the
    // switch is off.
    addr = data = 77;
    ASSERT_EQ(BrkSwBrkSW(1, &state, &addr, &data), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(addr, 77u) << "no vector while off";
    ASSERT_EQ(setSwitch(0), 0);
    int16_t count = 0, used = 9;
    ASSERT_EQ(BrkGetTblCnt(8, &count, &used), 0);
    EXPECT_EQ(used, 0);

    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    // The kernel must have taken in the running state before the next call; only then is switching
    // refused with 0x0300.
    CrnSetCpuStat(); // the status message of the run
    EXPECT_EQ(setSwitch(1), 0x0300);
    ASSERT_EQ(ExcSysStop(), 0);
}

// Event and software break at 0x1000 merge into one item whose flags are joined: 0x01 for the
// event and 0x20 for the break give 0x21.
TEST_F(BrkSwBrks, AddressMap) {
    const uint16_t a = sw("1000"), b = sw("1010");
    const uint16_t ev = event("1000");
    ASSERT_EQ(BrkEnableBrk(brk(ev)), 0);
    ASSERT_EQ(BrkEnableSwBrk(a), 0);
    ASSERT_EQ(BrkEnableSwBrk(b), 0);
    uint16_t count = 0;
    BrkMapItem* items = nullptr;
    ASSERT_EQ(BrkGetAdrsList(0x1000, 0x100F, &count, &items), 0);
    ASSERT_EQ(count, 1) << "0x1010 lies outside";
    EXPECT_EQ(items[0].flags, 0x21);
    free(items);
    // Both ends of the range count: 0x1010 is found at the upper end, and 0x1000 lies one below
    // the start.
    ASSERT_EQ(BrkGetAdrsList(0x1001, 0x1010, &count, &items), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(items[0].address, 0x1010u);
    EXPECT_EQ(items[0].flags, 0x20);
    free(items);
}

} // namespace
