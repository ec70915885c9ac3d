// API call log: levels, file placement, appending by reopening, refusals.
#include "kernel_test_util.h"
#include "log.h"

#include <mvxcore.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

// Tests the API call log: LogFlag sets a level and a file name, exported calls then write lines,
// and the file is read back and compared. ReadFileText, ProgramDir and TestLog are helpers with
// external linkage, so other tests can use them too. A TestLog supplies a file name of its own in
// the program folder, and its destructor turns the process-wide log off before deleting the file.
std::string ReadFileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // A missing file and an empty one both come back as an empty string.
    s << f.rdbuf();
    return s.str();
}

std::string ProgramDir() {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string p(buf, n);
    // Keeps the trailing slash, so a file name can be appended directly: "/a/b/test" gives
    // "/a/b/".
    return p.substr(0, p.rfind('/') + 1);
}

TestLog::TestLog() {
    // Null when no test is running, hence the fallback name.
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    name = t ? std::string(t->test_suite_name()) + "_" + t->name() : "kernel_test";
    // LogFlag refuses names with folder separators or "..", so other characters are replaced.
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    // The process number keeps test programs that run side by side from sharing a file.
    name += "_" + std::to_string(getpid()) + ".log";
    path = ProgramDir() + name;
}

TestLog::~TestLog() {
    // Has to come before the removal: each line reopens the file, so a later one would create it
    // again.
    LogFlag(0, nullptr);
    remove(path.c_str());
}

namespace {

class LogTest : public ::testing::Test {
  protected:
    TestLog log;
    // Points into log.name, so log must be declared first and its name left unchanged.
    const char* logName = log.name.c_str();
    const std::string& path = log.path;
    // One export that records its entry and writes one trace line.
    static void OneExport() {
        // The reset that follows is needed for the next round too, since a flag that is already
        // raised is not traced again.
        CmnSetInterrupt();
        CmnResetInterrupt();
    }
};

struct LevelCase {
    uint8_t level;
    const char* expected; // regex of the whole file after OneExport()
};

TEST_F(LogTest, EachLevelWritesItsLines) {
    // Level 4 gives the lines of 1 and 3 together; level 5 is accepted but writes nothing.
    const LevelCase cases[] = {
        {1,
         R"(>> CmnSetInterrupt \[\d+:\d+:\d+\.\d+\]\n>> CmnResetInterrupt \[\d+:\d+:\d+\.\d+\]\n)"},
        {2, "\\$CmnSetInterrupt ....\n\\$CmnResetInterrupt ....\n"},
        {3, "\t\\*\\*\\* call ex_cancel\\(\\)\n"},
        {4,
         R"(>> CmnSetInterrupt \[[\d:.]+\]\n\t\*\*\* call ex_cancel\(\)\n>> CmnResetInterrupt \[[\d:.]+\]\n)"},
        {5, ""},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(int(c.level));
        // Each call has to empty the file, which still holds the lines of the previous level.
        ASSERT_EQ(LogFlag(c.level, logName), 0);
        EXPECT_EQ(ReadFileText(path), "") << "created empty";
        OneExport();
        EXPECT_TRUE(std::regex_match(ReadFileText(path), std::regex(c.expected)))
            << ReadFileText(path);
    }
}

TEST_F(LogTest, EveryLineReopensTheFile) {
    ASSERT_EQ(LogFlag(1, logName), 0);
    CmnResetInterrupt();
    remove(path.c_str());
    CmnResetInterrupt(); // recreates the deleted file
    EXPECT_EQ(ReadFileText(path).find(">> CmnResetInterrupt"), 0u);
    // An outside append between two lines is kept: the file is not held open.
    { std::ofstream(path, std::ios::app) << "outside\n"; }
    CmnResetInterrupt();
    std::string text = ReadFileText(path);
    EXPECT_NE(text.find("outside\n>> CmnResetInterrupt"), std::string::npos) << text;
}

TEST_F(LogTest, LevelZeroLeavesTheFileAlone) {
    ASSERT_EQ(LogFlag(4, logName), 0);
    CmnResetInterrupt();
    std::string before = ReadFileText(path);
    // Switching off neither empties the file, although a name is given, nor adds a line.
    EXPECT_EQ(LogFlag(0, logName), 0);
    CmnResetInterrupt();
    EXPECT_EQ(ReadFileText(path), before);
}

TEST_F(LogTest, RefusesNamesOutsideTheProgramFolder) {
    const std::string tooLong(300, 'x');
    const char* refused[] = {"sub/x.log", "..\\x.log", "..", "a..b", "", nullptr, tooLong.c_str()};
    for (const char* name : refused) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_EQ(LogFlag(1, name), -1);
        CmnResetInterrupt();
        EXPECT_EQ(LogLevel(), 0) << "log stays off";
    }
    // Longest name that still fits in the 260-byte path.
    std::string fits = "fits_" + std::to_string(getpid()) + "_";
    // 259 characters and the terminator fill the 260 bytes exactly; one more is refused below.
    fits.resize(259 - ProgramDir().size(), 'y');
    EXPECT_EQ(LogFlag(1, fits.c_str()), 0);
    LogFlag(0, nullptr);
    remove((ProgramDir() + fits).c_str());
    EXPECT_EQ(LogFlag(1, (fits + "y").c_str()), -1);
}

TEST_F(LogTest, TraceHelpersFrameExportsAndDriverCalls) {
    ASSERT_EQ(LogFlag(3, logName), 0);
    {
        KTrace tr(KEntry::NoLog, "FioDownLoadFile", "(%s,type=0x%x)", "a.hex", 2u);
        // The macro logs the call with its result and passes that value through.
        int32_t rc = KLOG_DRV("ex_getstatus()", int32_t(0x1A6));
        EXPECT_EQ(rc, 0x1A6);
        EXPECT_EQ(tr.ret(0x30), 0x30u);
    }
    EXPECT_EQ(ReadFileText(path), "> FioDownLoadFile(a.hex,type=0x2)\n"
                                  "\t*** call ex_getstatus()\tret=0x1a6\n"
                                  "0x30 < FioDownLoadFile()\n");
}

TEST_F(LogTest, LongLinesAreCutTo999Characters) {
    ASSERT_EQ(LogFlag(3, logName), 0);
    std::string big(2000, 'z');
    LogPrint("%s", big.c_str());
    // The cut line also gets no newline.
    EXPECT_EQ(ReadFileText(path), std::string(999, 'z'));
}

} // namespace
