// The window environment store over both back ends, the input histories
// and the file layer.
#include "util/envstore.h"
#include "util/hist.h"
#include "util/root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The process id keeps two runs at the same time apart, and an empty TMPDIR counts as unset.
std::string tempPath(const char* name) {
    const char* d = std::getenv("TMPDIR");
    return std::string(d && *d ? d : "/tmp") + "/envstore-" + std::to_string(getpid()) + "-" + name;
}

// Gives each test an empty set of histories. The root block comes first because the histories hang
// in one of its typed slots, and the rootExit ahead of rootInit drops whatever an earlier test
// left in the process.
class History : public ::testing::Test {
  protected:
    void SetUp() override {
        rootExit();
        ASSERT_EQ(rootInit(), 0);
        ASSERT_EQ(histCreate(), 0);
    }
    void TearDown() override { rootExit(); }
    // The buffer starts out unset and the result code is not looked at, so n must name an entry
    // that exists.
    std::string at(uint16_t kind, int n) {
        char b[HIST_TEXT_MAX];
        histGetEntry(kind, n, b);
        return b;
    }
    static constexpr uint16_t kSrcAddr = 0x102;
};

TEST_F(History, MostRecentFirstWithSixteenAtMost) {
    // Each new text goes to the front, so the three adds leave c, b, a.
    for (const char* t : {"a", "b", "c"})
        ASSERT_EQ(histAddEntry(kSrcAddr, t), 0);
    // A text already in the list is moved, not added twice: the order becomes a, c, b and the
    // count stays 3.
    ASSERT_EQ(histAddEntry(kSrcAddr, "a"), 0); // third moves to the front
    EXPECT_EQ(histGetCount(kSrcAddr), 3);
    EXPECT_EQ(at(kSrcAddr, 0), "a");
    EXPECT_EQ(at(kSrcAddr, 1), "c");
    EXPECT_EQ(at(kSrcAddr, 2), "b");
    // Fourteen new texts on top of three make seventeen. That leaves t13 at 0, t0 at 13, a at 14
    // and c at 15, with b gone.
    for (int i = 0; i < 14; ++i)
        histAddEntry(kSrcAddr, ("t" + std::to_string(i)).c_str());
    EXPECT_EQ(histGetCount(kSrcAddr), 16);
    EXPECT_EQ(at(kSrcAddr, 15), "c") << "the seventeenth dropped the oldest";
    // Valid positions are 0 to 15. The null buffer below goes with a position that is refused.
    EXPECT_EQ(histInsertEntry(kSrcAddr, 16, "x"), -1);
    EXPECT_EQ(histGetEntry(kSrcAddr, 16, nullptr), -1);
    // A long text is cut.
    histClearKind(kSrcAddr);
    // Of the 900 characters 771 are kept. The buffer in at() has to hold them and the terminator.
    histAddEntry(kSrcAddr, std::string(900, 'z').c_str());
    EXPECT_EQ(at(kSrcAddr, 0).size(), 771u);
}

TEST_F(History, TenKindsAtMost) {
    // The kinds run 0x102, 0x202 and so on up to 0xA02. The eleventh, 0xB02, is refused and reads
    // as an empty history, not as an error.
    for (int k = 1; k <= 10; ++k)
        ASSERT_EQ(histAddEntry(uint16_t(0x100 * k + 2), "x"), 0) << k;
    EXPECT_EQ(histAddEntry(0x0B02, "x"), -1);
    EXPECT_EQ(histGetCount(0x0B02), 0);
}

// Three texts save as 16 keys, 13 of them empty, and load back in order;
// through both back ends.
TEST_F(History, SavedAndLoadedThroughBothStores) {
    // Added in reverse, so that "a" ends up in front and is saved as Address1.
    for (const char* t : {"c", "b", "a"})
        histAddEntry(kSrcAddr, t);
    const std::string env = tempPath("h.env"), prj = tempPath("h.pri");
    // Opened for update because the same stream is written here and read back in the loop below.
    FILE* f = std::fopen(env.c_str(), "w+");
    ASSERT_TRUE(f);
    envStore s{};
    envOpenTextStore(&s, f);
    ASSERT_EQ(envSetSection(&s, "Source"), 0);
    ASSERT_EQ(envSaveHistory(kSrcAddr, &s), 0);
    envEndSection(&s);
    // The file is read next through a second stream, which sees only what has left this one's
    // buffer.
    std::fflush(f);
    std::ifstream in(env);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Address1=a\nAddress2=b\nAddress3=c\nAddress4=\n"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("Address16=\n"), std::string::npos);
    envStore p{};
    envOpenProjectStore(&p, prj.c_str());
    envSetSection(&p, "Source");
    ASSERT_EQ(envSaveHistory(kSrcAddr, &p), 0);

    for (envStore* st : {&s, &p}) {
        // Emptied before each load, so the three entries found afterwards can only have come from
        // the store.
        histClearKind(kSrcAddr);
        // The text store left the stream at its end. C also asks for a repositioning between
        // writing and reading on one stream. The project store has its own file and is not
        // affected.
        std::rewind(f);
        ASSERT_EQ(envSelectSection(st, "Source"), 0);
        ASSERT_EQ(envLoadHistory(kSrcAddr, st), 0);
        ASSERT_EQ(histGetCount(kSrcAddr), 3) << int(st->kind);
        EXPECT_EQ(at(kSrcAddr, 0), "a");
        EXPECT_EQ(at(kSrcAddr, 2), "c");
    }
    // The same keys can be loaded into a list object of the caller's. The empty keys are left out
    // here too: sixteen were saved and three come back.
    CInputHistory list;
    ASSERT_EQ(envLoadHistList(kSrcAddr, &p, &list), 0);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list.GetAt(0), "a");
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(envSaveHistory(0x0105, &p), -1) << "a kind the store does not name";
    std::fclose(f);
    unlink(env.c_str());
    unlink(prj.c_str());
}

// The constructor's argument is the maximum. AddHead makes room by dropping the tail, while
// AddTailUnique appends only if there is room once a duplicate has been removed.
TEST(InputHistory, HeadDropsTheTailAndTailStopsAtTheMaximum) {
    CInputHistory h(3);
    // The fourth add pushes out "a" and leaves d, c, b.
    for (const char* t : {"a", "b", "c", "d"})
        h.AddHead(t);
    ASSERT_EQ(h.GetCount(), 3);
    EXPECT_STREQ(h.GetAt(0), "d");
    EXPECT_STREQ(h.GetAt(2), "b");
    // Already in the list, so it moves to the front and nothing is dropped: b, d, c.
    h.AddHead("b");
    EXPECT_STREQ(h.GetAt(0), "b");
    EXPECT_EQ(h.GetCount(), 3);
    h.AddTailUnique("z");
    EXPECT_EQ(h.GetCount(), 3) << "full: nothing appended";
    // Taking out the old "d" frees a place in the full list, so the append succeeds: b, c, d.
    h.AddTailUnique("d"); // removed and appended again
    EXPECT_STREQ(h.GetAt(2), "d");
}

// The defaults of missing keys, the value forms, and a window record
// whose one failing key still lets the others be written.
TEST(EnvStore, DefaultsFormsAndWindowRecords) {
    const std::string path = tempPath("w.env");
    FILE* f = std::fopen(path.c_str(), "w+");
    ASSERT_TRUE(f);
    envStore s{};
    envOpenTextStore(&s, f);
    // The caret line is -1 to show that a negative number survives being written as text and read
    // back.
    const envWndInfo info{{10, 20, 110, 220}, 2, 42, 3, -1};
    ASSERT_EQ(envWriteWndInfoIdx(&s, 4910, 1, &info), 0);
    envWriteSaveRange(&s, 1);
    envWriteStatus(&s, 2);
    // A status of 3 is refused and writes nothing that counts: the status read back below is still
    // 2.
    EXPECT_EQ(envWriteStatus(&s, 3), -1);
    // Written as raw text, not through a typed writer. envReadCase must turn it into 0, where a
    // missing key would give 1.
    envWriteKey(&s, 4942, "OFF");
    envWriteKey(&s, 4952, "screen");
    envEndSection(&s);
    // A section without keys, added by hand, so that every reader below has to fall back on its
    // default.
    std::fputs("[Empty]\n\n", f);
    std::fflush(f);
    std::rewind(f);

    envWndInfo back{};
    ASSERT_EQ(envReadWndInfoIdx(&s, 4910, 1, &back), 0);
    EXPECT_EQ(back.rect.right, 110);
    EXPECT_EQ(back.rect.bottom, 220);
    EXPECT_EQ(back.showState, 2);
    EXPECT_EQ(back.dispStart, 42u);
    EXPECT_EQ(back.caretColumn, 3u);
    EXPECT_EQ(back.caretLine, -1);
    int16_t v = -1;
    envReadStatus(&s, &v);
    EXPECT_EQ(v, 2);
    envReadCase(&s, &v);
    EXPECT_EQ(v, 0);
    int32_t range = -1;
    EXPECT_EQ(envReadSaveRange(&s, &range), 0);
    EXPECT_EQ(range, 1) << "compared without case";

    ASSERT_EQ(envSelectSection(&s, "Empty"), 0);
    envReadStatus(&s, &v);
    EXPECT_EQ(v, 1) << "a missing Status reads Static";
    envReadDirection(&s, &v);
    EXPECT_EQ(v, 1) << "a missing Direction reads Down";
    envReadCase(&s, &v);
    EXPECT_EQ(v, 1);
    envReadScan(&s, &v);
    EXPECT_EQ(v, 0);
    uint8_t show = 0;
    envReadShowState(&s, &show);
    EXPECT_EQ(show, 3);
    // This reader has no default: for a missing key it returns nonzero and leaves the caller's
    // variable alone, so the 7 must survive.
    range = 7;
    EXPECT_NE(envReadSaveRange(&s, &range), 0);
    EXPECT_EQ(range, 7) << "left unchanged";
    std::fclose(f);
    unlink(path.c_str());

    // A store whose file cannot take lines: every key is tried, the error
    // of the last comes back.
    FILE* ro = std::fopen("/dev/null", "r");
    ASSERT_TRUE(ro);
    envStore bad{};
    envOpenTextStore(&bad, ro);
    // With no buffer in between, a write cannot be taken in first and fail only at a later flush.
    std::setvbuf(ro, nullptr, _IONBF, 0);
    EXPECT_NE(envWriteWndInfo(&bad, 4910, &info), 0);
    std::fclose(ro);
    envStore none{};
    // A kind that stands for neither back end; both section calls refuse it.
    none.kind = 3;
    EXPECT_EQ(envSetSection(&none, "x"), -1);
    EXPECT_EQ(envSelectSection(&none, "x"), -1);
}

TEST(FileLayer, FlagsMapOntoOpenAndCreatedFilesAreTheOwners) {
    const std::string path = tempPath("f.bin");
    // A file left by an earlier run would make the FILE_EXCL open below fail.
    unlink(path.c_str());
    EXPECT_EQ(fileOpen(path.c_str(), FILE_READ), -1);
    int fd = fileOpen(path.c_str(), FILE_READ | FILE_WRITE | FILE_CREATE | FILE_EXCL);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileWrite(fd, "abcd", 4), 4);
    fileClose(fd);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Read and write for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // With FILE_EXCL an existing file is an error, not something to open or overwrite.
    EXPECT_EQ(fileOpen(path.c_str(), FILE_WRITE | FILE_CREATE | FILE_EXCL), -1);
    // Appending puts the two bytes behind the four already there, so the read below returns 6
    // although it asks for 8.
    fd = fileOpen(path.c_str(), FILE_WRITE | FILE_APPEND);
    fileWrite(fd, "ef", 2);
    fileClose(fd);
    char b[8] = {};
    fd = fileOpen(path.c_str(), FILE_READ);
    EXPECT_EQ(fileRead(fd, b, sizeof b), 6);
    EXPECT_EQ(fileWrite(fd, "x", 1), -1) << "read only";
    fileClose(fd);
    fd = fileOpen(path.c_str(), FILE_WRITE | FILE_TRUNC);
    fileClose(fd);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    unlink(path.c_str());
}

} // namespace
