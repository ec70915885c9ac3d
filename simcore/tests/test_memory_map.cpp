// Memory map through the instance API.
#include "sim_fixture.h"

namespace {

using Map_Test = Sim_Test;

// 255 stands for an address that no area covers.
uint8_t at(zjqsim::Device* d, uint32_t a) {
    return d->map.areaType(a);
}

TEST_F(Map_Test, NewDeviceIsUnmappedEverywhere) {
    for (uint32_t a : {0x00000u, 0x0FFFFu, 0xF0000u, 0xF1234u, 0xFFFFFu}) {
        EXPECT_EQ(at(dev, a), 255);
        EXPECT_FALSE(dev->map.isRam(a));
    }
}

TEST_F(Map_Test, KindsMarkTheirAreaTypes) {
    zjqsim::set_mapping(*dev, 17, 0xFEF00, 0xFFEFF);
    EXPECT_TRUE(dev->map.isRam(0xFEF00));
    EXPECT_TRUE(dev->map.isRam(0xFFEFF));
    EXPECT_EQ(at(dev, 0xFFF00), 255);
    EXPECT_EQ(at(dev, 0xFEEFF), 255);
    zjqsim::set_mapping(*dev, 18, 0xFFF00, 0xFFFFF);
    EXPECT_EQ(at(dev, 0xFFFFF), 8);
    // 0x10011 marks the same type as 17 (0x11), so its bit 16 does not count. Kind 7 has no type,
    // and it turns the range back to 255 although the row before had left it at 3.
    const std::pair<unsigned, uint8_t> kinds[] = {{16, 1},  {33, 2},      {34, 5}, {35, 9},
                                                  {36, 10}, {0x10011, 3}, {7, 255}};
    for (auto [kind, type] : kinds) {
        zjqsim::set_mapping(*dev, kind, 0x100, 0x1FF);
        EXPECT_EQ(at(dev, 0x100), type) << kind;
        EXPECT_EQ(at(dev, 0x1FF), type) << kind;
    }
}

TEST_F(Map_Test, RemappingReplacesTheOverlappedAreaAndAddsSeparateOnes) {
    zjqsim::set_mapping(*dev, 17, 0xFEF00, 0xFFEFF);
    // The new range overlaps the old one, so the old area goes as a whole: FEF00 to FEFFF is not
    // kept as a remainder.
    zjqsim::set_mapping(*dev, 17, 0xFF000, 0xFFEFF);
    EXPECT_EQ(at(dev, 0xFEF00), 255);
    EXPECT_EQ(at(dev, 0xFEFFF), 255);
    EXPECT_TRUE(dev->map.isRam(0xFF000));
    zjqsim::set_mapping(*dev, 17, 0xF0000, 0xF00FF);
    EXPECT_TRUE(dev->map.isRam(0xF0000));
    EXPECT_TRUE(dev->map.isRam(0xFF000));
    // A range that reaches into the area from below replaces it too.
    zjqsim::set_mapping(*dev, 17, 0xFE000, 0xFF000);
    EXPECT_TRUE(dev->map.isRam(0xFE000));
    EXPECT_EQ(at(dev, 0xFF001), 255);
    EXPECT_TRUE(dev->map.isRam(0xF0000));
}

TEST_F(Map_Test, EmptyAndOutOfSpaceRangesAreClampedOrIgnored) {
    // A start above the end maps nothing.
    zjqsim::set_mapping(*dev, 16, 0xFFFFFFFF, 0);
    for (uint32_t a : {0x00000u, 0xFFFFFu})
        EXPECT_EQ(at(dev, a), 255);
    zjqsim::set_mapping(*dev, 16, 0x100000, 0x1FFFFF);
    EXPECT_EQ(at(dev, 0xFFFFF), 255);
    // The end is cut to FFFFF and does not wrap to 00000.
    zjqsim::set_mapping(*dev, 18, 0xFFF00, 0xFFFFFFFF);
    EXPECT_EQ(at(dev, 0xFFF00), 8);
    EXPECT_EQ(at(dev, 0xFFFFF), 8);
    EXPECT_EQ(at(dev, 0x00000), 255);
    EXPECT_EQ(at(dev, 0x100000), 255);
}

TEST_F(Map_Test, RepeatingTheDriversSequenceChangesNothing) {
    // Kind 18 appears twice with separate ranges, so on the second pass each call has to replace
    // its own area and leave the other alone.
    auto sequence = [&] {
        zjqsim::set_mapping(*dev, 16, 0x00000, 0x0FFFF);
        zjqsim::set_mapping(*dev, 17, 0xFEF00, 0xFFEFF);
        zjqsim::set_mapping(*dev, 18, 0xFFF00, 0xFFFFF);
        zjqsim::set_mapping(*dev, 18, 0xF0000, 0xF07FF);
    };
    sequence();
    std::vector<uint8_t> first;
    for (uint32_t a = 0; a <= 0xFFFFF; ++a)
        first.push_back(at(dev, a));
    sequence();
    // ASSERT stops at the first difference, where EXPECT could report up to a million.
    for (uint32_t a = 0; a <= 0xFFFFF; ++a)
        ASSERT_EQ(at(dev, a), first[a]) << a;
}

TEST_F(Map_Test, MirrorWindowShowsTheLow64K) {
    zjqsim::set_mapping(*dev, 16, 0x00000, 0x0FFFF);
    // No area covers F1234 itself: the window shows the type at 01234. An area mapped inside the
    // window wins, for its own addresses only, as F1235 shows next.
    EXPECT_EQ(at(dev, 0xF1234), 1);
    zjqsim::set_mapping(*dev, 17, 0xF1234, 0xF1234);
    EXPECT_EQ(at(dev, 0xF1234), 3);
    EXPECT_EQ(at(dev, 0xF1235), 1);
}

} // namespace
