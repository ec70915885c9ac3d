// The self-test's services in process: the driver binding, messages and
// log file, and the ICE register and memory tests through the real poddrv
// against hwsim's ORBPOD (fault switch: a stuck bit).
#include "../src/selftest.h"

#include <utilpath.h>
#include <utiltest.h>

#include <guitest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <unistd.h>

namespace {

// The page window's part: bars recorded, every box recorded and answered
// with ANSWER.
struct RecordingHost : SelfTestHost {
    struct Box {
        std::string text, caption;
        unsigned type;
    };
    void SetTestProgress(int p) override { bars.push_back(p); }
    void SetOverallProgress(int p) override { overall.push_back(p); }
    void BeginTest(int, const char*) override {}
    int Box(const char* text, const char* caption, unsigned type) override {
        boxes.push_back({text, caption, type});
        if (script.empty()) return answer;
        const int a = script.front();
        script.erase(script.begin());
        return a;
    }
    std::vector<int> bars, overall;
    std::vector<struct Box> boxes;
    int answer = IDRETRY;
    std::vector<int> script; // answered first, in order
};

using utiltest::readFile;

class SelfTest : public ::testing::Test {
  protected:
    SelfTest() : env("podutil", {"orbpod:instance=P1"}), in(env.prog), page(host) {}
    void SetUp() override {
        ASSERT_TRUE(env.ready());
        drvSetKind(EMU_ORBPOD_ZJQ0);
    }
    void TearDown() override {
        drvCall::ex_exit(1);
        drvSetKind(EMU_NONE);
    }
    std::string board(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(env.sim->ok("board P1 " + cmd, &rest)) << cmd;
        return rest;
    }
    // A test run as the sequence runs it: OK unless a message was shown.
    int run(const std::function<int()>& test, const char* name) {
        page.m_testResult = 1;
        page.LogTestStart(name);
        const int rc = test();
        page.LogTestResult();
        return rc;
    }
    utiltest::UtilEnv env;
    utiltest::InProcess in;
    RecordingHost host;
    SelfTestCore page;
};

TEST_F(SelfTest, BindingLoadsTheKindsLibraryFromTheProgramFolder) {
    EXPECT_EQ(drvCall::ex_exit(1), 2); // nothing loaded
    uint8_t info[kBoardInfoSize];
    std::memset(info, 0xAA, sizeof info);
    EXPECT_EQ(drvCall::ex_boardinfo(info), 0);
    EXPECT_TRUE(drvLoaded());
    EXPECT_FALSE(drvSessionOpen());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info)), "V1.08");
    EXPECT_EQ(drvCall::DebugMemTestDataWrite(1, 0, 0, 0), 2); // not exported by poddrv
    // No session: the guarded exit unloads without calling the driver.
    EXPECT_EQ(drvCall::ex_exit(1), 0);
    EXPECT_FALSE(drvLoaded());
    EXPECT_EQ(drvCall::D_Command(0, 4, info), 2);

    // Kinds without a library in the folder; kind 5 tries the WYQ0 one.
    drvSetKind(EMU_ORBPOD_ZJQ0R);
    EXPECT_EQ(drvEnsureLoaded(), kDrvNotLoaded);
    drvSetKind(EMU_TAPSTICK_WYQ0);
    EXPECT_EQ(drvEnsureLoaded(), kDrvNotLoaded);
    EXPECT_EQ(drvKind(), EMU_TAPSTICK_WYQ0);
    ASSERT_EQ(symlink((utiltest::binDir() + "/poddrv.so").c_str(),
                      (env.prog.dir() + "/poddrvw.so").c_str()),
              0);
    EXPECT_EQ(drvEnsureLoaded(), 0);
    EXPECT_EQ(drvKind(), EMU_ORBPOD_WYQ0);
    drvUnload();

    // A library in the current folder is not what the program loads.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(env.prog.dir().c_str()), 0);
    unlink((env.prog.dir() + "/poddrvw.so").c_str());
    utilSetProgramPath(env.rt.dir() + "/podutil");
    EXPECT_EQ(drvLoad("poddrvw.dll"), kDrvNotLoaded);
    ASSERT_EQ(chdir(cwd), 0);
    utilSetProgramPath(env.prog.programPath());
}

TEST_F(SelfTest, ALibraryWithoutARequiredNameIsFreedWithAMessage) {
    ASSERT_EQ(symlink((utiltest::binDir() + "/Setupapi.so").c_str(),
                      (env.prog.dir() + "/poddrvr.so").c_str()),
              0);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(drvLoad("poddrvr.dll"), kDrvNotLoaded);
    EXPECT_FALSE(drvLoaded());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Error: GetProcAddress: 0x0000007F\nThe specified procedure "
                                     "could not be found.\r\nex_initexec");
    EXPECT_EQ(boxes.shown()[0].caption, "podutil");
    EXPECT_EQ(boxes.shown()[0].type, unsigned(MB_OK | MB_ICONSTOP));
}

TEST_F(SelfTest, CodesFormatAndShowInTheLanguage) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0x1A6, "EXEC already work. (F01a6)"},
        {0x002, "DLL file not found. (F0002)"},
        {0x123, "Error. (F0123)"},
        {0xF09, "%s error.\naddress:%08X  read data:%08X  correct data:%08X"},
    };
    for (const auto& c : cases) {
        page.m_overall = page.m_testResult = page.m_stepResult = 1;
        EXPECT_STREQ(page.FormatError(c.code), c.text);
        EXPECT_EQ(page.m_overall + page.m_testResult + page.m_stepResult, 6);
    }
    // Without a driver: questions stop silently, kinds 1 and 6 still show.
    EXPECT_EQ(page.ShowMessage(MSG_RETRY, "x"), 1);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(page.ShowMessage(MSG_STOP, page.FormatError(0x1A6)), 1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "EXEC already work. (F01a6)\nStop this self-test.");

    ASSERT_EQ(drvEnsureLoaded(), 0);
    const struct {
        int kind, answer, stop;
        unsigned type;
    } kinds[] = {
        {MSG_CONTINUE, IDNO, 1, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2},
        {MSG_RETRY, IDRETRY, 0, MB_RETRYCANCEL | MB_ICONSTOP | MB_DEFBUTTON2},
        {MSG_RETRY, IDCANCEL, 1, MB_RETRYCANCEL | MB_ICONSTOP | MB_DEFBUTTON2},
        {MSG_YESNO_WARN, IDYES, 0, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2},
        {MSG_NOTE, IDOK, 0, MB_OK | MB_ICONEXCLAMATION},
    };
    for (const auto& k : kinds) {
        host.boxes.clear();
        host.answer = k.answer;
        EXPECT_EQ(page.ShowMessage(k.kind, "%s test", "IROM"), k.stop) << k.kind;
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].type, k.type);
        EXPECT_EQ(host.boxes[0].text.rfind("IROM test", 0), 0u);
    }
    host.boxes.clear();
    EXPECT_EQ(page.ShowMessage(MSG_LOG, "quiet"), 0);
    EXPECT_TRUE(host.boxes.empty());

    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_STREQ(page.FormatError(0x1A6), "EXECは既に動作しています。 (F01a6)");
    page.ShowMessage(MSG_CONTINUE, "x");
    EXPECT_EQ(host.boxes.back().text, "x\n次のテストを続けますか?");
    unsetenv("LC_ALL");
}

// A stored path longer than the old 520-byte read is kept, not replaced.
TEST_F(SelfTest, ALongStoredLogPathIsKept) {
    std::string path = std::string(std::getenv("MVX_TEST_DIR"));
    while (path.size() < 700) path += "/a_folder_with_a_long_name";
    path += "/self.log";
    utiltest::storeLogFile("podutil", path);
    page.ResolveLogPath();
    EXPECT_EQ(page.m_logPath, path);
    EXPECT_EQ(utiltest::storedLogFile("podutil"), path);
}

TEST_F(SelfTest, TheLogLiesInTheTemporaryFolderAndIsWrittenPerTest) {
    page.ResolveLogPath();
    char tmp[MAX_PATH] = {};
    GetTempPathA(sizeof tmp, tmp);
    EXPECT_EQ(page.m_logPath, std::string(tmp) + "podutil.log");
    // Stored for the next run.
    EXPECT_EQ(utiltest::storedLogFile("podutil"), page.m_logPath);

    std::ofstream(page.m_logPath) << "an earlier run\n";
    ASSERT_TRUE(page.LogOpen());
    ASSERT_EQ(drvEnsureLoaded(), 0);
    page.LogTestStart("IROM test");
    page.ShowMessage(MSG_RETRY, page.FormatError(0x123));
    page.LogTestResult();
    page.LogClose();
    const std::string log = readFile(page.m_logPath);
    EXPECT_EQ(log.find("an earlier run"), std::string::npos);
    EXPECT_EQ(log.rfind("== ", 0), 0u);
    EXPECT_NE(log.find("  Test start. ==\n\n\n-- "), std::string::npos);
    EXPECT_NE(log.find(" + IROM test\nError. (F0123)\n-- "), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 6), "+- NG\n");
}

TEST_F(SelfTest, ALinkedOrUnwritableLogIsRefusedThroughItsBoxes) {
    // A symbolic link planted at the log's path is not followed.
    const std::string target = env.prog.dir() + "/victim";
    std::ofstream(target) << "keep";
    page.m_logPath = env.prog.dir() + "/podutil.log";
    ASSERT_EQ(symlink(target.c_str(), page.m_logPath.c_str()), 0);
    host.answer = IDOK;
    EXPECT_TRUE(page.LogOpen()); // OK: the run goes on without a log
    EXPECT_EQ(page.m_logState, 0);
    host.answer = IDCANCEL;
    EXPECT_FALSE(page.LogOpen());
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].text, "Log file open error.(5)\n[" + page.m_logPath +
                                      "]\nAccess is denied.");
    EXPECT_EQ(host.boxes[0].type, unsigned(MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    EXPECT_EQ(readFile(target), "keep");

    // A device is not a log file.
    host.boxes.clear();
    host.answer = IDOK;
    page.m_logPath = "/dev/null";
    EXPECT_TRUE(page.LogOpen());
    EXPECT_EQ(page.m_logState, 0);
    EXPECT_EQ(host.boxes.size(), 1u);

    // A write past the file size limit: one write-error box, then nothing
    // more is written in this run.
    host.boxes.clear();
    page.m_logPath = env.prog.dir() + "/small.log";
    ASSERT_TRUE(page.LogOpen());
    ASSERT_EQ(drvEnsureLoaded(), 0);
    {
        utiltest::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.set());
        page.ShowMessage(MSG_LOG, "%s", std::string(200, 'x').c_str());
        page.ShowMessage(MSG_LOG, "after");
    }
    EXPECT_EQ(page.m_logState, 2);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind("Log file write error.(", 0), 0u);
    EXPECT_EQ(host.boxes[0].type, unsigned(MB_OK | MB_ICONSTOP));
    page.LogClose();
    EXPECT_EQ(readFile(page.m_logPath).find("after"), std::string::npos);
}

TEST_F(SelfTest, IceRegistersPassAndAStuckBitIsReportedOnlyWhereCompared) {
    size_t n = 0;
    const IceRegSpec* rows = iceRegTable(EMU_ORBPOD_ZJQ0, &n);
    ASSERT_EQ(n, 476u);
    EXPECT_EQ(rows[0].address, 0x08000030u);
    EXPECT_EQ(rows[475].address, 0x080413FCu);
    ASSERT_EQ(drvEnsureLoaded(), 0);
    board("word 8000030 fedffb00");
    EXPECT_EQ(run([&] { return IceRegisterTest(page, rows, n); }, "ICE register test"), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(page.m_testResult, 1);
    EXPECT_EQ(host.bars.back(), 100);
    EXPECT_EQ(host.bars.size(), 1u + 2 * 73);
    // In the last pass row r holds P73[(72 + r) mod 73] under its masks.
    for (size_t r : {size_t(2), size_t(100), size_t(300)}) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "word %x", rows[r].address);
        EXPECT_EQ(std::strtoul(board(cmd).c_str(), nullptr, 16),
                  (kP73[(72 + r) % 73] | rows[r].set) & rows[r].writable);
    }

    // Compare mask 0 (0x08010300): written, never reported. 0x08010000:
    // reported (row 2 of pass 0 expects P73[2]), Cancel ends the test with -1.
    // The reset values back, as after a reset.
    board("word 8000030 fedffb00");
    board("poke 8010300 " + std::string(128, '0'));
    board("stuck 8010300 1 0"); // reset value 0 still reads right
    board("stuck 8010000 3 1");
    host.bars.clear();
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return IceRegisterTest(page, rows, n); }, "ICE register test"), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "ICE register error.\naddress:08010000  read data:0000000A  correct data:00000002");
    EXPECT_EQ(page.m_testResult, 2);
    // A reset value off under its mask: 0xF0D before any pattern.
    board("stuck 8010000 3 off");
    board("word 8000030 0");
    host.boxes.clear();
    host.bars.clear();
    EXPECT_EQ(IceRegisterTest(page, rows, n), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ICE register initial value error.\naddress:08000030  read "
                                  "data:00000000  correct data:FEDFFB00");
    EXPECT_TRUE(host.bars.empty());
}

TEST_F(SelfTest, MemoryTestsPassAndAStuckCellIsRetriedToTheEnd) {
    ASSERT_EQ(drvEnsureLoaded(), 0);
    // The sequence's step before the list: the CPU held in reset.
    for (uint32_t v : {0x2Fu, 0x2Eu})
        ASSERT_EQ(drvCall::E_Command(0x08000000, 4, &v), 0);
    page.ResolveLogPath();
    ASSERT_TRUE(page.LogOpen());
    for (const char* name : {"IROM test", "IRAM test", "Emulation ROM test", "BANK ROM test"}) {
        host.bars.clear();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(run([&] { return EmuSpaceMemoryTest(page, EMU_ORBPOD_ZJQ0, name); }, name), 0) << name;
        std::printf("%s: %.1f s\n", name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        EXPECT_EQ(page.m_done, page.m_total) << name;
        EXPECT_EQ(host.bars.back(), 100) << name;
    }
    EXPECT_EQ(page.m_total, 0x1DA8000u);
    EXPECT_TRUE(host.boxes.empty());
    // Last pass of IHRAM (0xE0C00, one memory byte a word): P25 from 24.
    EXPECT_EQ(board("word e0c00"), "000000b7");
    EXPECT_EQ(board("word e0c04"), "00000000");

    // Upper bits of an 8-bit cell do not count.
    board("stuck d0010 9 1");
    EXPECT_EQ(run([&] { return EmuSpaceMemoryTest(page, EMU_ORBPOD_ZJQ0, "IRAM test"); }, "IRAM test"), 0);
    EXPECT_TRUE(host.boxes.empty());

    board("stuck 1234 5 1");
    host.boxes.clear();
    host.answer = IDRETRY;
    EXPECT_EQ(run([&] { return EmuSpaceMemoryTest(page, EMU_ORBPOD_ZJQ0, "IROM test"); }, "IROM test"), 0);
    ASSERT_FALSE(host.boxes.empty());
    // Word 0x48D of pass 0 expects P73[0x48D mod 73] = P73[70] (0xCCCCCCCC,
    // bit 5 clear... read with it set).
    const uint32_t expected = kP73[0x48D % 73];
    char text[160];
    std::snprintf(text, sizeof text,
                  "IROM error.\naddress:00001234  read data:%08X  correct data:%08X",
                  expected | 0x20, expected);
    EXPECT_EQ(host.boxes[0].text, text);
    EXPECT_EQ(host.boxes[0].type, unsigned(MB_RETRYCANCEL | MB_ICONSTOP | MB_DEFBUTTON2));
    size_t cleared = 0;
    for (uint32_t p = 0; p < 73; ++p)
        cleared += !(kP73[(p + 0x48D) % 73] & 0x20);
    EXPECT_EQ(host.boxes.size(), cleared);
    EXPECT_EQ(page.m_testResult, 2);
    EXPECT_EQ(page.m_done, page.m_total);
    page.LogClose();
    const std::string log = readFile(page.m_logPath);
    EXPECT_NE(log.find(std::string(text) + "\n"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 6), "+- NG\n");
}

TEST_F(SelfTest, ARetriedFailedFirstReadComparesAgainstZeros) {
    ASSERT_EQ(drvEnsureLoaded(), 0);
    ASSERT_TRUE(env.sim->ok("unplug P1"));
    // The write and the read fail (Retry both); word 1 then expects P73[1].
    host.script = {IDRETRY, IDRETRY, IDCANCEL};
    page.StartWork(2 * 8);
    EXPECT_EQ(AreaTest32(page, {0x100, 0x108, "IROM"}), -1);
    ASSERT_EQ(host.boxes.size(), 3u);
    EXPECT_EQ(host.boxes[0].type, unsigned(MB_RETRYCANCEL | MB_ICONSTOP | MB_DEFBUTTON2));
    EXPECT_NE(host.boxes[0].text.find(" (F"), std::string::npos) << host.boxes[0].text;
    EXPECT_EQ(host.boxes[2].text,
              "IROM error.\naddress:00000104  read data:00000000  correct data:00000001");
}

} // namespace

namespace {

// The whole ZJQ0 sequence through the real poddrv against the ORBPOD: the
// preparation, then the nine tests and the summary.
TEST_F(SelfTest, Zjq0SequencePassesAllNineTests) {
    // The monitor image ships beside the driver.
    ASSERT_EQ(symlink((utiltest::binDir() + "/poddrv.MON").c_str(),
                      (env.prog.dir() + "/poddrv.MON").c_str()),
              0);
    ASSERT_EQ(drvEnsureLoaded(), 0);
    ASSERT_EQ(PrepareSequence(page, EMU_ORBPOD_ZJQ0), 0);
    EXPECT_TRUE(page.m_monitorVersion[0] == 'V' || page.m_monitorVersion[0] == 'E')
        << page.m_monitorVersion;
    // The page opens the driver afresh for the tests (the session's
    // writes are out by then).
    ASSERT_EQ(drvCall::ex_exit(1), 0);
    ASSERT_EQ(drvEnsureLoaded(), 0);
    EXPECT_EQ(board("word 8041110"), "00010144");
    EXPECT_EQ(board("word 8041114"), "00010145");
    EXPECT_EQ(board("word 80403d0"), "000000f0");
    page.ResolveLogPath();
    ASSERT_TRUE(page.LogOpen());
    page.m_overall = 1;
    const auto t0 = std::chrono::steady_clock::now();
    RunSequence(page, LIST_ZJQ0);
    std::printf("ZJQ0 sequence: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_FALSE(host.boxes.empty());
    std::string expected = "ORBPOD ZJQ0 TEST  : OK\n----------------------";
    for (const char* name : {"ICE register test", "IROM test", "IRAM test", "Emulation ROM test",
                             "BANK ROM test", "Trace memory test", "Coverage memory test",
                             "EXEC start", "CPU register test"})
        expected += std::string("\n + ") + name + "  : OK ";
    EXPECT_EQ(host.boxes.back().text, expected);
    EXPECT_EQ(host.boxes.size(), 1u) << host.boxes[0].text;
    EXPECT_EQ(host.boxes.back().type, unsigned(MB_OK));
    EXPECT_EQ(host.overall.back(), 100);
    EXPECT_FALSE(drvLoaded());
    page.LogClose();
    const std::string log = readFile(page.m_logPath);
    EXPECT_NE(log.find(" + CPU register test\n-- "), std::string::npos);
    EXPECT_EQ(log.find("+- NG"), std::string::npos);
}

} // namespace

namespace {

// ZJQ0 trace frames compare their first three words only; the coverage
// areas report 0xF0A with the address.
TEST_F(SelfTest, Zjq0TraceAndCoverageFindings) {
    ASSERT_EQ(drvEnsureLoaded(), 0);
    board("stuck 1000000c 0 1"); // the fourth word of frame 0
    EXPECT_EQ(run([&] { return TraceMemoryTest(page, EMU_ORBPOD_ZJQ0); }, "Trace memory test"), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(page.m_done, 0x1000000u);
    board("stuck 10000028 0 1"); // frame 1, word 2 (P73[10] = 0x200)
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return TraceMemoryTest(page, EMU_ORBPOD_ZJQ0); }, "Trace memory test"), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "Trace memory error.\nframe:00000001-2  read data:00000201  correct data:00000200");

    host.boxes.clear();
    board("stuck 240000 0 1"); // second area, word 0 expects 0
    EXPECT_EQ(run([&] { return CoverageMemoryTest(page, EMU_ORBPOD_ZJQ0); }, "Coverage memory test"),
              -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "Coverage memory error.\naddress:00240000  read data:00000001  correct data:00000000");
    EXPECT_EQ(page.m_total, 0x9AC000u);
    EXPECT_EQ(page.m_done, 4u * 0x3E000 + 0xD0000); // the first area, then a write of the second
}

} // namespace
