// Source folders, the files found through them and their cached lines, in
// the slot no program owns.
#include "mvxcore.h"
#include "test_lmf_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kFree = 0xFFFFFFFFu;

class CmnSrcPath : public ::testing::Test {
  protected:
    TempDir dir;
    std::string one, two, three;
    void SetUp() override {
        one = dir.path + "/one";
        two = dir.path + "/with blank, comma";
        three = dir.path + "/three";
        for (const std::string* d : {&one, &two, &three})
            std::filesystem::create_directory(*d);
    }
    void TearDown() override { CmnFreeSrcPath(kFree); }
    void put(const std::string& folder, const char* name, const std::string& bytes) const {
        TempDir::write_to(folder + "/" + name, bytes);
    }
};

TEST_F(CmnSrcPath, ListEntries) {
    char out[320];
    EXPECT_EQ(CmnGetSrcPath(kFree, 1, out), 0xA008);
    const std::string list = one + ";\"" + two + "\"," + three;
    ASSERT_EQ(CmnSetSrcPath(kFree, list.c_str()), 0);
    ASSERT_EQ(CmnGetSrcPath(kFree, 2, out), 0);
    EXPECT_EQ(out, two);
    ASSERT_EQ(CmnGetSrcPath(kFree, 3, out), 0);
    EXPECT_EQ(out, three);
    EXPECT_EQ(CmnGetSrcPath(kFree, 4, out), 0xA003);
    EXPECT_EQ(CmnGetSrcPath(0, 1, out), 0xA007);
    EXPECT_EQ(CmnSetSrcPath(21, list.c_str()), 0xA007);
    EXPECT_EQ(CmnSetSrcPath(kFree, ";,"), 0xA006);

    put(one, "f.c", "x\n");
    EXPECT_EQ(CmnSetSrcPath(kFree, (one + ";" + one + "/f.c").c_str()), 0xA022);
    EXPECT_EQ(CmnGetSrcPath(kFree, 1, out), 0xA008) << "no list after the error";
}

TEST_F(CmnSrcPath, FindAndReadLines) {
    ASSERT_EQ(CmnSetSrcPath(kFree, (one + ",\"" + two + "\"").c_str()), 0);
    const std::string longLine(400, 'x');
    put(two, "m.c", "first\r\n" + longLine + "\n\nlast\x1A" "after\n\x1Agone\n");
    char out[320];
    uint16_t n = 0;
    ASSERT_EQ(CmnGetSrcNum(kFree, "m.c", &n), 0);
    EXPECT_EQ(n, 5) << "Ctrl-Z ends a line, and the file at a line's start";
    ASSERT_EQ(CmnGetSrcLine(kFree, "m.c", 1, out), 0);
    EXPECT_STREQ(out, "first");
    ASSERT_EQ(CmnGetSrcLine(kFree, "m.c", 2, out), 0);
    EXPECT_EQ(std::string(out), longLine.substr(0, 319));
    ASSERT_EQ(CmnGetSrcLine(kFree, "M.C", 4, out), 0); // cached names compare without case
    EXPECT_STREQ(out, "last");
    ASSERT_EQ(CmnGetSrcLine(kFree, "m.c", 5, out), 0);
    EXPECT_STREQ(out, "after");
    EXPECT_EQ(CmnGetSrcLine(kFree, "m.c", 6, out), 0xA00E);
    EXPECT_EQ(CmnGetSrcLine(kFree, "m.c", 0, out), 0xA00E);

    // Read before: deleted, the cache still answers; dropped, it is searched again.
    std::filesystem::remove(two + "/m.c");
    EXPECT_EQ(CmnGetSrcLine(kFree, "m.c", 1, out), 0);
    ASSERT_EQ(CmnFreeSrcLine(kFree), 0);
    EXPECT_EQ(CmnGetSrcLine(kFree, "m.c", 1, out), 0xA009);

    EXPECT_EQ(CmnGetSrcLine(kFree, "late.c", 1, out), 0xA009);
    put(one, "late.c", "xy\n");
    EXPECT_EQ(CmnGetSrcLine(kFree, "late.c", 1, out), 0xA009) << "not searched again";
    ASSERT_EQ(CmnSetSrcPath(kFree, one.c_str()), 0);
    EXPECT_EQ(CmnGetSrcLine(kFree, "late.c", 1, out), 0);

    put(one, "two.c", "ab");
    put(one, "bin.c", std::string("\x01\x02xyz", 5));
    put(one, "bom.c", "\xEF\xBB\xBFok\n");
    put(one, "sjis.c", "\x88\x9F\n");
    EXPECT_EQ(CmnGetSrcLine(kFree, "two.c", 1, out), 0xA00C);
    EXPECT_EQ(CmnGetSrcLine(kFree, "bin.c", 1, out), 0xA014);
    EXPECT_EQ(CmnGetSrcLine(kFree, "bom.c", 1, out), 0);
    EXPECT_EQ(CmnGetSrcLine(kFree, "sjis.c", 1, out), 0);
    EXPECT_EQ(CmnGetSrcLine(kFree, "", 1, out), 0xA006);
    EXPECT_EQ(CmnGetSrcLine(kFree, std::string(257, 'a').c_str(), 1, out), 0xA006);
}

TEST_F(CmnSrcPath, EucToShiftJis) {
    ASSERT_EQ(CmnSetSrcPath(kFree, one.c_str()), 0);
    put(one, "e.c", "a\xB0\xA1z\xB0\n");
    char out[320];
    int16_t on = 1, v = 0;
    ASSERT_EQ(CmnSrcSjisConv(0, &on), 0);
    ASSERT_EQ(CmnGetSrcLine(kFree, "e.c", 1, out), 0);
    EXPECT_STREQ(out, "a\x88\x9Fz") << "a lead byte at the end is dropped";
    v = 2;
    EXPECT_EQ(CmnSrcSjisConv(0, &v), 0xFFFF);
    ASSERT_EQ(CmnSrcSjisConv(1, &v), 0);
    EXPECT_EQ(v, 1);
    v = 0;
    CmnSrcSjisConv(0, &v);
    ASSERT_EQ(CmnGetSrcLine(kFree, "e.c", 1, out), 0);
    EXPECT_STREQ(out, "a\xB0\xA1z\xB0");
}

} // namespace
