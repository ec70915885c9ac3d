// Kernel file functions, temporary names, RAM-monitor switch and the
// user-interrupt flag.
#include "cmn_interrupt.h"
#include "kernel_test_util.h"
#include "sym_file.h"

#include <mvxcore.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel file functions in a private temporary folder for the duration of
// a test.
class SymFile : public ::testing::Test {
  protected:
    std::string dir;
    // Empty stands for a TMPDIR that was not set; TearDown then removes the variable.
    std::string oldTmp;
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/kfileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        if (const char* t = getenv("TMPDIR")) oldTmp = t;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
};

TEST_F(SymFile, TempNamesAreFreshFilesInTheTemporaryFolder) {
    char a[MAX_PATH], b[MAX_PATH];
    EXPECT_EQ(SymMakeTempName(a), 0);
    EXPECT_EQ(SymMakeTempName(b), 0);
    std::string sa = a, sb = b;
    // The folder comes from TMPDIR, which SetUp has pointed at dir.
    EXPECT_EQ(sa.rfind(dir + "/MV", 0), 0u) << sa;
    EXPECT_NE(sa, sb);
    struct stat st;
    // The name alone is not enough: the file must already exist, and lstat would show a link as a
    // link.
    ASSERT_EQ(lstat(a, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(SymFile, FileFunctions) {
    EXPECT_EQ(dbgFopen("", "rb"), nullptr);
    EXPECT_EQ(dbgFopen(nullptr, "rb"), nullptr);
    std::string p = dir + "/f.bin";
    FILE* f = dbgFopen(p.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    fwrite("12345", 1, 5, f);
    EXPECT_EQ(dbgFclose(f), 0);
    uint32_t size = 0;
    EXPECT_EQ(SymFileSize(p.c_str(), &size), 0u);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(dbgRemoveFile(p.c_str()), 0);
    // The size of a file that is gone is refused with a code, not reported as 0.
    EXPECT_EQ(SymFileSize(p.c_str(), &size), 0xB016u);
    // A folder is no file, and a size past 32 bits is no size.
    EXPECT_EQ(dbgFopen(dir.c_str(), "rb"), nullptr);
    EXPECT_EQ(SymFileSize(dir.c_str(), &size), 0xB016u);
    std::string big = dir + "/big.bin";
    FILE* b = dbgFopen(big.c_str(), "wb");
    ASSERT_NE(b, nullptr);
    // The low 32 bits of this length are 5, so a size cut to 32 bits would look like a valid small
    // file.
    ASSERT_EQ(ftruncate(fileno(b), off_t(0x100000005ll)), 0); // sparse
    EXPECT_EQ(dbgFclose(b), 0);
    // A marker value, to show that the refused call leaves the output alone.
    size = 7;
    EXPECT_EQ(SymFileSize(big.c_str(), &size), 0xB019u);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(dbgGetFileLong(0x12345678u), 0x12345678u);
    EXPECT_EQ(dbgGetFileShort(0xABCD), 0xABCD);
}

TEST(RamMonitorSwitch, SetReadAndRefuse) {
    int32_t v = 1;
    // Mode 0 stores the value, mode 1 reads it back, and any other use tried here gives -1.
    EXPECT_EQ(SymRamMonitorSW(0, &v), 0);
    v = 7;
    EXPECT_EQ(SymRamMonitorSW(2, &v), -1);
    EXPECT_EQ(v, 7) << "mode 2 changes nothing";
    EXPECT_EQ(SymRamMonitorSW(1, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(SymRamMonitorSW(1, nullptr), -1);
    // The switch outlives the test, so it is turned off again.
    v = 0;
    EXPECT_EQ(SymRamMonitorSW(0, &v), 0);
}

TEST(UserInterrupt, RaisedOnceTracedOnceClearedByReset) {
    TestLog log;
    ASSERT_EQ(LogFlag(3, log.name.c_str()), 0);
    EXPECT_EQ(cmnInterruptFlag(), 0u);
    CmnSetInterrupt();
    // The second call finds the flag already raised and writes no trace, which is why the log ends
    // up with one line.
    CmnSetInterrupt();
    EXPECT_EQ(cmnInterruptFlag(), 0xFFFFFFFFu);
    CmnResetInterrupt();
    EXPECT_EQ(cmnInterruptFlag(), 0u);
    EXPECT_EQ(ReadFileText(log.path), "\t*** call ex_cancel()\n");
}

} // namespace
