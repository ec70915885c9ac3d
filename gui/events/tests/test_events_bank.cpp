// The bank rules and event positions on the banked bank0148 behind a
// TAPSTICK2 (df0148).
#include "evt_test_util.h"

#include "bnk_rules.h"

#include "session/kif.h"

#include <mvxerr.h>

using namespace evttest;

namespace {

TEST(BankEventModel, BankedAddressesFollowTheKernelsBankArea) {
    guitest::SessionOptions o;
    o.chip = "df0148";
    auto& s = guitest::session(o);
    ASSERT_TRUE(s.ready()) << s.why();
    uint32_t first = 0, last = 0, size = 0, lastEnd = 0;
    uint8_t lastBank = 0;
    ASSERT_EQ(SymGetBkArea(&first, &last, &size, &lastBank, &lastEnd), 0);
    EXPECT_EQ(bnkAddrDigits(), 5);
    EXPECT_EQ(bnkGetMaxAddr(), (uint32_t(lastBank) << 16) | 0xFFFF);
    EXPECT_EQ(bnkGetMaxAddr(), 0x5FFFFu);
    EXPECT_EQ(bnkClampAddr(0x72345), 0x5FFFFu);

    const struct {
        const char* start;
        int rc;
    } positions[] = {{"0x10000", EVT_E_BADEVTADDR}, {"0x5A000", EVT_E_BADEVTADDR},
                     {"0x60000", kEvtBadStart},     {"0x59FFF", 0},
                     {"0x18000", 0},                {"0x1C000", EVT_E_BADEVTADDR}};
    for (const auto& p : positions) {
        evtCond c;
        evtCondInit(&c);
        strcpy(c.StartAdr.szPointAdr, p.start);
        EXPECT_EQ(evtCondResolvePos(&c, nullptr), p.rc) << p.start;
    }

    EXPECT_EQ(bnkIsValidAddr(0x28000), 1);
    EXPECT_EQ(bnkIsAccessibleAddr(0x1C000), 0);
    EXPECT_EQ(bnkIsSameBankRange(0x18000, 0x1BFFF), 1);
    EXPECT_EQ(bnkIsSameBankRange(0x18000, 0x28000), 0);
    uint32_t end = 0;
    ASSERT_EQ(bnkGetBankEnd(0x18000, &end), 1);
    EXPECT_EQ(end, 0x10000u + last);
    ASSERT_EQ(bnkGetBankEnd(0x58000, &end), 1);
    EXPECT_EQ(end, 0x50000u + lastEnd);
    EXPECT_EQ(bnkIsBeyondBankEnd(0x5A000), 1);
    EXPECT_EQ(bnkIsBeyondBankEnd(0x59FFF), 0);
    EXPECT_EQ(bnkGetBankEnd(0x10000, &end), 0);

    // A condition in a bank carries its banked address (the program's
    // symbols alone: the bank area is the device file's).
    ASSERT_TRUE(downloaded(uint32_t(kifLoadSymbols("bank0148.lmf", MVX_PROGRAM_AT("/bank0148.lmf"), 0))));
    const uint16_t n = addCond("far", 16, "far_two");
    EXPECT_EQ(nodeAddr(n, EVT_K_COND), 0x28000u);
    EXPECT_EQ(dbEvtGetAddrMarks(0x28000), 1u) << "a condition no break uses";
    clearEvents();
}

} // namespace
