// Value classes and the real-time RAM monitor area cache.
#include "util/values.h"

#include <gtest/gtest.h>

namespace {

// Checks the arithmetic, masking and text parsing of the value classes and the range test of the
// area cache. The cases compare raw 32-bit results, so a missing mask or a wrap shows up as a
// different number. Objects are local to their case, but the radix used for texts without one is
// shared by the process, and the text case relies on it still being 16.
TEST(Values, AddressesAreMaskedWhereBuiltButNotByCompoundOperators) {
    EXPECT_EQ(CAdrValue(0x12345).GetValue(), 0x2345u);
    CAdrValue top(0xFFFF);
    CAdrValue sum = top + CNumValue(1);
    EXPECT_EQ(sum.GetValue(), 0u);
    top += CNumValue(1);
    EXPECT_EQ(top.GetValue(), 0x10000u);
    CAdrValue copy;
    copy = CNumValue(0x10000);
    EXPECT_EQ(copy.GetValue(), 0u);
    CAdrValue big(0xFFFF);
    // 0xFFFF + 0x10001 is stored unmasked as 0x20000. The copy that the postfix step returns is
    // masked to 0, while big itself moves on to 0x20001.
    big += CNumValue(0x10001);
    CAdrValue old = big++;
    EXPECT_EQ(old.GetValue(), 0u); // the old value, masked
    EXPECT_EQ(big.GetValue(), 0x20001u);
    EXPECT_EQ((CAdrValue(0xFFFF) / 2u).GetValue(), 0x7FFFu);
    EXPECT_EQ(CAdrValue::GetAddrMask(), 0xFFFFu);
}

TEST(Values, UnsignedArithmeticAndComparison) {
    // 5 - 6 wraps to the largest 32-bit value. Read as signed it would be -1, and the next three
    // checks would come out the other way round.
    CNumValue d = CNumValue(5) - CNumValue(6);
    EXPECT_EQ(d.GetValue(), 0xFFFFFFFFu);
    EXPECT_TRUE(d > CNumValue(1));
    EXPECT_EQ(CNumValue::Min(d, CNumValue(1)).GetValue(), 1u);
    EXPECT_EQ(d.Max(CNumValue(1)).GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(d.GetDouble(), 4294967295.0);
    EXPECT_EQ(d.GetWord(), 0xFFFF);
    CNumValue seven(7);
    EXPECT_EQ((seven++).GetValue(), 7u);
    EXPECT_EQ(seven.GetValue(), 8u);
    EXPECT_EQ((++seven).GetValue(), 9u);
    EXPECT_EQ(CNumValue(5).AlignUp(4).GetValue(), 8u);
    EXPECT_EQ(CNumValue(8).AlignUp(4).GetValue(), 8u);
    EXPECT_EQ(CNumValue(7).AlignDown(4).GetValue(), 4u);
    EXPECT_EQ(std::string(CNumValue(0xAB0).ToText()), "ab0");
    EXPECT_EQ(std::string(CNumValue::FormatOct(8)), "10");
    EXPECT_EQ(std::string(CNumValue::FormatDec(0xFFFFFFFF)), "4294967295");
}

TEST(Values, TextsReadLikeStrtoul) {
    const struct {
        const char* text;
        int radix;
        uint32_t value;
    } cases[] = {{"1F", 16, 31},   {"  0x1f", 16, 31}, {"zz", 16, 0},  {"", 10, 0},
                 {"017", 0, 15},   {"0x10", 0, 16},    {"12ab", 10, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(CNumValue::FromText(c.text, c.radix).GetValue(), c.value) << c.text;
    EXPECT_EQ(CAdrValue("12345", 16).GetValue(), 0x2345u);
    // Without a radix argument the shared one applies, so "10" reads as 16; the last check passes
    // 10 explicitly and gets ten.
    CRadixValue r("10");
    EXPECT_EQ(r.GetValue(), 16u);
    EXPECT_EQ(CRadixValue::GetRadix(), 16);
    r = "123456";
    EXPECT_EQ(r.GetValue(), 0x123456u); // not masked
    EXPECT_EQ(r.ToAdrValue().GetValue(), 0x3456u);
    EXPECT_EQ(CRadixValue("10", 10).GetValue(), 10u);
}

TEST(RrmAreas, ContainsIsHalfOpenAndInvalidateEmpties) {
    CRrmAreaList list;
    EXPECT_EQ(list.IsInvalid(), 1);
    EXPECT_EQ(list.Contains(CNumValue(0)), 0);
    // Pairs of start and length. The second area ends exactly at 2^32, where start plus length no
    // longer fits in 32 bits.
    const uint32_t areas[] = {0xF000, 0x100, 0xFFFFFF00, 0x100};
    list.SetAreas(areas, 2);
    EXPECT_EQ(list.IsInvalid(), 0);
    EXPECT_EQ(list.Contains(CNumValue(0xF000)), 1);
    EXPECT_EQ(list.Contains(CNumValue(0xF0FF)), 1);
    EXPECT_EQ(list.Contains(CNumValue(0xF100)), 0);
    EXPECT_EQ(list.Contains(CNumValue(0xFFFFFFFF)), 1); // no wrap past the top
    EXPECT_EQ(list.Contains(CNumValue(0)), 0);
    uint32_t many[20] = {};
    // Ten pairs are offered, which is why the array has 20 entries, and the list keeps the first
    // eight.
    list.SetAreas(many, 10);
    EXPECT_EQ(list.GetCount(), 8);
    list.Invalidate();
    EXPECT_EQ(list.IsInvalid(), 1);
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
