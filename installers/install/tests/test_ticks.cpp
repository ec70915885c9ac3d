// Ticks that follow the products' links, the indented names and the sizes.
#include "inst_ticks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 0 Tools (subs 1, 2); 1 Part A, 2 Part B (sub 3) below it; 3 Part B1;
// 4 alone; 5 and 6 each other's parent and sub-product.
std::vector<ProductRecord> tree() {
    // A row's position is its product number, and parents and subs refer to those positions. Both
    // directions of a link are written by hand, so a row put in the middle means renumbering the
    // links, the bit strings of the cases and the indexes used below.
    const struct {
        const char* name;
        std::vector<unsigned> parents, subs;
        const char* size;
    } rows[] = {{"Tools", {}, {1, 2}, "1234"}, {"Part A", {0}, {}, "0"},
                {"Part B", {0}, {3}, "10"},    {"Part B1", {2}, {}, "5"},
                {"Alone", {}, {}, "1000"},     {"Loop 5", {6}, {6}, "1"},
                {"Loop 6", {5}, {5}, "1"}};
    std::vector<ProductRecord> out;
    for (const auto& r : rows) {
        ProductRecord p;
        p.name = r.name;
        p.parents = r.parents;
        p.subs = r.subs;
        p.size = r.size;
        out.push_back(p);
    }
    return out;
}

// Character i stands for product i. Anything other than '1' reads as unticked.
std::vector<bool> bits(const std::string& s) {
    std::vector<bool> out;
    for (char c : s)
        out.push_back(c == '1');
    return out;
}

// The way back from bits, so that a failed case prints as a string that can be set beside the
// table.
std::string text(const std::vector<bool>& b) {
    std::string s;
    for (bool x : b)
        s += x ? '1' : '0';
    return s;
}

TEST(InstTicks, FollowTheLinks) {
    // Stored holds the ticks before a click and current those after it, so the product where they
    // differ is the one clicked. In the sixth case product 3 goes off: product 2 has no ticked
    // sub-product left and goes too, then product 0 for the same reason, which leaves 0000000.
    const struct {
        const char *stored, *current, *result, *what;
    } cases[] = {
        {"0000000", "1000000", "1111000", "a parent ticks its sub-products and theirs"},
        {"0000000", "0001000", "1011000", "a sub-product ticks its first-parent chain"},
        {"1111000", "1011000", "1011000", "one of two sub-products unticked: the parent stays"},
        {"1100000", "1000000", "0000000", "the last sub-product unticked: the parent goes"},
        {"1111000", "0111000", "0000000", "a parent unticked unticks all below it"},
        {"1011000", "1010000", "0000000", "the walk up unticks each parent left empty"},
        {"0000000", "0000100", "0000100", "no links"},
        {"0000000", "0000010", "0000011", "a cycle ends"},
        {"0000011", "0000001", "0000000", "a cycle ends when unticking"},
    };
    const std::vector<ProductRecord> p = tree();
    for (const auto& c : cases)
        EXPECT_EQ(text(PropagateTicks(p, bits(c.stored), bits(c.current))), c.result) << c.what;
}

TEST(InstTicks, NamesSizesAndTheSum) {
    const std::vector<ProductRecord> p = tree();
    EXPECT_EQ(ShownProductName(p, 0), "Tools");
    EXPECT_EQ(ShownProductName(p, 1), " +-- Part A");
    // Part B1 is two levels down (3, 2, 0), so its mark stands five spaces further in than that of
    // Part A.
    EXPECT_EQ(ShownProductName(p, 3), "      +-- Part B1");
    EXPECT_EQ(ProductDepth(p, 5), 2u); // the loop is walked once
    EXPECT_EQ(ShownProductSize(p[0]), "1,234KB");
    // A stored size of "0" is shown as an empty text, not as "0KB".
    EXPECT_EQ(ShownProductSize(p[1]), "");
    // Products 0, 2 and 4 are ticked: 1234 + 10 + 1000 = 2244.
    EXPECT_EQ(TickedSizeKB(p, bits("1010100")), 2244u);
}

} // namespace
