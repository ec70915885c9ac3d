/*
 * Tests the reading and writing of sectioned key=value text through stdio streams. The fixture
 * writes a sample to a scratch file and reopens it read-only as f, which the envf calls and line()
 * then share. Each check therefore depends on where the call before it left the stream. The writer
 * test goes the other way, closing its own stream and comparing the whole file.
 */
#include "prj_test_util.h"
#include "prjkeys.h"

#include <guitest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

class EnvFile : public ::testing::Test {
  protected:
    std::string path = testFile("view.env");
    FILE* f = nullptr;
    void SetUp() override { mvxtest::startGui(); }
    void TearDown() override {
        if (f) fclose(f);
    }
    // The write stream is closed first, so the buffered text is on disk before f reads it;
    // TearDown closes f.
    void open(const char* text) {
        FILE* w = fopen(path.c_str(), "w");
        fputs(text, w);
        fclose(w);
        f = fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
    }
    // Any nonzero result reads as "<eof>", so a check on line() shows both the next text and the
    // stream's position.
    std::string line() {
        char buf[PRJ_TEXT_MAX];
        return envfGetLine(f, buf, sizeof buf) == 0 ? buf : "<eof>";
    }
};

const char kSample[] = "[Memory]\n"
                       "Address1=00FF\n"
                       "Address  = 1234\n"
                       "[Source]\n"
                       "Window=Max\n";

TEST_F(EnvFile, KeyLinesStopAtTheNextSection) {
    open(kSample);
    char buf[PRJ_TEXT_MAX];
    // -2 reports a section header, which stays unread: line() still gets "[Memory]".
    EXPECT_EQ(envfGetKeyLine(f, buf, sizeof buf), -2);
    EXPECT_EQ(line(), "[Memory]");
    // The whole key decides: Address1 is not Address.
    EXPECT_EQ(envfReadKey(f, "Address", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "1234");
    // A missing key leaves the stream where it was.
    const long at = envfTell(f);
    EXPECT_EQ(envfReadKey(f, "Window", buf, sizeof buf), -1);
    EXPECT_EQ(envfTell(f), at);
    EXPECT_EQ(line(), "[Source]");
    EXPECT_EQ(envfReadKeyRes(f, PRJS_KEY_WINDOW, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Max");
    EXPECT_EQ(line(), "<eof>");
}

TEST_F(EnvFile, SectionsAreFoundBehindAndAhead) {
    open(kSample);
    EXPECT_EQ(envfSeekSection(f, "Source"), 0);
    EXPECT_EQ(line(), "Window=Max");
    // Before the position: searched from the start.
    EXPECT_EQ(envfSeekSection(f, "Memory"), 0);
    EXPECT_EQ(line(), "Address1=00FF");
    const long at = envfTell(f);
    EXPECT_EQ(envfSeekSection(f, "Trace"), -1);
    EXPECT_EQ(envfTell(f), at);
    EXPECT_EQ(envfFindSection(f, 9007), 0xFFFF); // forward only, at the end
    // [Memory] lies behind the stream, so the forward search needs a rewind that envfSeekSection
    // did not.
    envfSeek(f, 0);
    EXPECT_EQ(envfFindSection(f, 9007), 0);
    EXPECT_EQ(line(), "Address1=00FF");
}

TEST_F(EnvFile, MatchKeyTreatsEveryTemplateAlike) {
    // A writable array, because a match replaces the line with its value, leading blanks dropped;
    // a mismatch leaves it whole.
    char bank[] = "Bank= 3";
    EXPECT_EQ(envfMatchKey(9005, "=", bank), 0);
    EXPECT_STREQ(bank, "3");
    char mode[] = "Mode=1";
    EXPECT_NE(envfMatchKey(9005, "=", mode), 0);
    EXPECT_STREQ(mode, "Mode=1");
    char colon[] = "Mode:  2";
    EXPECT_EQ(envfMatchKey(9004, ":", colon), 0);
    EXPECT_STREQ(colon, "2");
}

TEST_F(EnvFile, WritersMakeTheLineForms) {
    FILE* w = fopen(path.c_str(), "w");
    // Written as left, top, width and height: 310 - 10 = 300 and 220 - 20 = 200.
    const RECT r{10, 20, 310, 220};
    EXPECT_EQ(envfWriteSection(w, 9007), 0);
    EXPECT_EQ(envfWriteGeometry(w, &r), 0);
    EXPECT_EQ(envfWriteShowState(w, 1), 0);
    EXPECT_EQ(envfWriteShowState(w, 9), 0);
    // Four digits keep only the low part, ABCD; five keep 1ABCD.
    EXPECT_EQ(envfWriteAddress(w, 0x1ABCD), 0);
    prjSetEnvAddrDigits(5);
    EXPECT_EQ(envfWriteAddress(w, 0x1ABCD), 0);
    // The digit count outlasts the call, so it is put back for later tests.
    prjSetEnvAddrDigits(4);
    EXPECT_EQ(envfWriteKey2(w, 9001, "0000", "7FFF"), 0);
    EXPECT_EQ(envfWriteKeyRes(w, 9008, "5"), 0);
    EXPECT_EQ(envfWriteEmptyLine(w), 0);
    fclose(w);
    EXPECT_EQ(fileText(path), "[Memory]\nGeometry=10, 20, 300, 200\nWindow=Icon\nWindow=Hide\n"
                              "Address=ABCD\nAddress=1ABCD\nTarget       =0000 - 7FFF\n"
                              "Address=5\n\n");
    // A stream that cannot take the line.
    f = fopen(path.c_str(), "r");
    EXPECT_EQ(envfPutLine(f, "x"), ENVF_WRITE_FAILED);
}

} // namespace
