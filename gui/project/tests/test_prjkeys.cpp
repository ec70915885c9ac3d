/*
 * Checks the keyed text layer of the settings file: keys written from numbered templates and read
 * back, and the parsers for the texts found there. The fixture tests share one context that holds
 * the file path and the current section, and they compare either the whole file text or a key read
 * back. Numbers such as 9001 choose the key name and the form of its value.
 */
#include "prj_test_util.h"
#include "prjkeys.h"

#include <guitest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

class PrjKeys : public ::testing::Test {
  protected:
    prjKeyCtx ctx{};
    std::string path = testFile("keys.ini");
    void SetUp() override {
        mvxtest::startGui();
        // A file left from an earlier run would add its keys to the exact file texts compared
        // below.
        remove(path.c_str());
        strcpy(ctx.path, path.c_str());
        prjSetSection(&ctx, 9006);
    }
};

TEST_F(PrjKeys, TemplatesNumberedAndIndexedKeys) {
    EXPECT_EQ(prjWriteTmpl2(&ctx, 9001, "0000", "7FFF"), 0);
    // Here the key is the number 0 and the padded name becomes part of the value, so reading key 0
    // returns everything after the first equals sign, the second one included.
    EXPECT_EQ(prjWriteNumKey(&ctx, 0, 9001, "0000", "7FFF"), 0);
    EXPECT_EQ(prjWriteIndexed2(&ctx, 12, 3, 9002, "A", "B"), 0);
    EXPECT_EQ(prjWriteHex16Idx(&ctx, 3, 9003, 0xAB), 0);
    EXPECT_EQ(prjWriteHex32(&ctx, 9004, 0x12AB), 0);
    EXPECT_EQ(prjWriteCount(&ctx, 2), 0);
    EXPECT_EQ(fileText(path), "[Mapping]\n"
                              "Target=0000 - 7FFF\n"
                              "0=Target       =0000 - 7FFF\n"
                              "Register12_3=A,B\n"
                              "Name3=00AB\n"
                              "Mode=000012AB\n"
                              "Count=2\n");
    char buf[PRJ_TEXT_MAX];
    EXPECT_EQ(prjReadIndexed2(&ctx, 12, 3, 9002, buf), 0);
    EXPECT_STREQ(buf, "A,B");
    EXPECT_EQ(prjReadNumKey(&ctx, 0, buf), 0);
    EXPECT_STREQ(buf, "Target       =0000 - 7FFF");
    EXPECT_EQ(prjReadKey(&ctx, 9001, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "0000 - 7FFF");
    int count = 0;
    EXPECT_EQ(prjReadCount(&ctx, &count), 0);
    EXPECT_EQ(count, 2);
    // A missing key reads empty, as -1.
    EXPECT_EQ(prjReadIndexed(&ctx, 4, 9003, buf), -1);
    EXPECT_STREQ(buf, "");
}

TEST_F(PrjKeys, DelayCountTemplateTakesTheTraceSetting) {
    prjSetTraceDelayCount(250);
    prjWriteIndexed(&ctx, 1, PRJS_DELAY_COUNT, "7");
    // Reset before the read: the 250 that comes back was put in place of "7" when the key was
    // written.
    prjSetTraceDelayCount(0);
    char buf[PRJ_TEXT_MAX];
    ASSERT_EQ(prjReadIndexed(&ctx, 1, PRJS_DELAY_COUNT, buf), 0);
    EXPECT_STREQ(buf, "250");
}

TEST_F(PrjKeys, PlacementRoundTripAndAddressForm) {
    // The rectangle holds edges, the file holds position and size: 310 - 10 = 300 and 220 - 20 =
    // 200. Of the address the low 16 bits are kept, so 0x12345 is written as 2345.
    const prjWndPlacement p{RECT{10, 20, 310, 220}, 2, 0x12345, 1};
    ASSERT_EQ(prjWriteWndPlacement(&ctx, 9007, &p), 0);
    EXPECT_EQ(fileText(path), "[Memory]\nGeometry=10, 20, 300, 200\nWindow=Max\nAddress=2345\n");
    prjWndPlacement back{};
    back.hasAddress = 7;
    ASSERT_EQ(prjReadWndPlacement(&ctx, 9007, &back), 0);
    EXPECT_EQ(back.rect.left, 10);
    EXPECT_EQ(back.rect.top, 20);
    EXPECT_EQ(back.rect.right, 310);
    EXPECT_EQ(back.rect.bottom, 220);
    EXPECT_EQ(back.showState, 2);
    EXPECT_EQ(back.address, 0x2345u);
    EXPECT_EQ(back.hasAddress, 7); // left alone
    RECT r{1, 1, 1, 1};
    prjParseRect("", &r);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
    // Values or edges outside LONG give an empty rectangle.
    for (const char* text : {"9223372036854775807,0,9223372036854775807,0", "2147483648, 0, 1, 1",
                             "2147483647, 0, 1, 1", "0, -2147483648, 0, -1", "-5, 0, 4294967296, 1"}) {
        r = RECT{1, 1, 1, 1};
        prjParseRect(text, &r);
        EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) << text;
    }
    // The edges are sums: -2147483648 + 2147483647 = -1 and 2147483647 - 2147483647 = 0. A
    // negative height is accepted as long as the edge fits.
    prjParseRect("-2147483648, 2147483647, 2147483647, -2147483647", &r);
    EXPECT_TRUE(r.left == INT32_MIN && r.top == INT32_MAX && r.right == -1 && r.bottom == 0);
}

TEST(PrjTexts, ShowStatesSwitchesAndResourceTexts) {
    mvxtest::startGui();
    const struct {
        const char* text;
        int state;
    } states[] = {{"Normal", 0}, {"Icon", 1}, {"Max", 2}, {"Hide", 3}, {"", 3}, {"max", 3}};
    for (const auto& c : states) EXPECT_EQ(prjParseShowState(c.text), c.state) << c.text;
    EXPECT_EQ(prjParseOnOff("OFF"), 0);
    EXPECT_EQ(prjParseOnOff("off"), 1);
    EXPECT_EQ(prjParseOnOff("ON"), 1);
    EXPECT_EQ(prjMatchResText("  Max", PRJS_ICON, PRJS_NORMAL), PRJS_MAX);
    EXPECT_EQ(prjMatchResText("max", PRJS_ICON, PRJS_NORMAL), 0xFFFF);
    char t[] = "  Hide";
    // The leading blanks are removed in place, so the text has to be a writable array and not a
    // literal.
    EXPECT_EQ(resFindString(t, PRJS_ICON, PRJS_HIDE), PRJS_HIDE);
    EXPECT_STREQ(t, "Hide");
    char field[16];
    // The first 6 characters are the field and its blanks, the comma is at index 6, and the result
    // 7 is the position after it.
    EXPECT_EQ(strCutField(" ab   ,cd", 6, field), 7);
    EXPECT_STREQ(field, "ab");
}

TEST_F(PrjKeys, OnOffReadsOnlyUpperCaseOn) {
    prjWriteOnOff(&ctx, 9003, 1);
    EXPECT_EQ(prjReadOnOff(&ctx, 9003), 1);
    FILE* f = fopen(path.c_str(), "w");
    fputs("[Mapping]\nName=   ON\nMode=on\n", f);
    fclose(f);
    EXPECT_EQ(prjReadOnOff(&ctx, 9003), 1);
    // Lower-case "on" reads as 0 here, whereas prjParseOnOff takes all but "OFF" as 1 in the cases
    // above: the two fall to opposite sides on unknown text.
    EXPECT_EQ(prjReadOnOff(&ctx, 9004), 0);
}

TEST_F(PrjKeys, PerUserProfileLeavesTheFileAlone) {
    CWinApp app("PrjKeysTest");
    EXPECT_EQ(prjAppWriteTmpl(&ctx, 9003, "abc"), 0);
    char buf[PRJ_TEXT_MAX];
    EXPECT_EQ(prjAppReadKey(&ctx, 9003, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(prjAppReadKey(&ctx, 9004, buf, sizeof buf), -1);
    EXPECT_EQ(fileText(path), "");
}

} // namespace
