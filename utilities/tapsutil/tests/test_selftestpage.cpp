// The self-test page as a person meets it: tapsutil as a process with a
// private hwsim TAPSTICK2, START pressed, the question, the notice dialog
// and the message boxes answered by clicks and keys; the log file and the
// debug output looked at afterwards.
#include "tapsgui.h"

#include <windows.h>

#include <chrono>
#include <unistd.h>

namespace {

using namespace tapstest;

class SelfTestPage : public TapsGui {
  protected:
    // tapsutil with BOARDS, the board commands SETUP given, "LogFile" in
    // the program folder, ARGS on its command line.
    std::optional<Win> open(const std::vector<std::string>& boards, const std::vector<std::string>& setup,
                            const std::vector<std::string>& args = {}) {
        env = std::make_unique<utiltest::UtilEnv>("tapsutil", boards);
        if (!env->ready()) return std::nullopt;
        for (const std::string& s : setup)
            if (!env->sim->ok("board T1 " + s)) return std::nullopt;
        logPath = env->prog.dir() + "/selftest.log";
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\ORQ Electronics Tools\\tapsutil", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        RegSetValueExA(key, "LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(logPath.c_str()),
                       DWORD(logPath.size() + 1));
        RegCloseKey(key);
        run = std::make_unique<utiltest::GuiRun>(*env, false, args);
        if (!run->ready()) return std::nullopt;
        auto dlg = run->waitSettled(kCaption);
        if (dlg && !waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == logPath; })) return std::nullopt;
        return dlg;
    }
    std::string text(const Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        return c ? c->text : "?";
    }
    // The box beginning with TEXT is up.
    bool boxUp(const std::string& t) {
        return waitUntil([&] {
            for (const Win& w : run->gui->windows())
                if (w.visible && w.text.rfind(t, 0) == 0) return true;
            return false;
        });
    }
    // The self-test page's own "Wireless Unit" box (the firmware page has
    // one too) clicked until it shows checked. A loaded program takes a
    // click late: clicked again only while the box has not taken the
    // keyboard and some seconds after the last click, lest it clear it.
    void clickRadio(const Win& dlg) {
        auto info = run->gui->control(dlg, IDC_ST_INFO);
        ASSERT_TRUE(info);
        auto last = std::chrono::steady_clock::time_point{};
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const Win& w : run->gui->windows())
                    if (w.id == IDC_FW_RADIO && w.parent == info->parent) {
                        if (w.checked) return true;
                        const auto now = std::chrono::steady_clock::now();
                        if (!w.focus && now - last > std::chrono::seconds(5)) {
                            run->screen->click(w.r);
                            last = now;
                        }
                    }
                return false;
            },
            60000));
    }
    std::string log() { return utiltest::readFile(logPath); }
    std::string logPath;
};

// A good adapter: its identity and firmware shown, the question, the
// result lines in the notice dialog, "OK" on the page, and the log with
// heading, information and result; the debug output told.
TEST_F(SelfTestPage, AGoodAdapterRunsShowsItsResultAndLogs) {
    auto dlg = open({"tapstick2:instance=T1"}, {});
    ASSERT_TRUE(dlg);
    click(*dlg, IDC_START);
    ASSERT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_INFO).find("\tF/W :\tV6.00\r\n") != std::string::npos; }))
        << text(*dlg, IDC_ST_INFO);
    const std::string info = text(*dlg, IDC_ST_INFO);
    EXPECT_EQ(info.rfind("TAPSTICK2 :\t", 0), 0u) << info;
    EXPECT_EQ(info.find("WRITER"), std::string::npos) << "no /VER";
    ASSERT_TRUE(waitUntil([&] { return run->gui->top("tapsutil").has_value(); }));
    run->shot("tapsutil-selftest-question");
    answerBox("Start self-tests ?", IDOK);
    std::string result;
    answerBox("TAPSTICK2 SELF-TEST : OK\r\n", 0, &result, true);
    EXPECT_NE(result.find("+ USB power test : OK (5.0V)\r\n"), std::string::npos) << result;
    EXPECT_NE(result.find("+ RESET port test : OK"), std::string::npos) << result;
    EXPECT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == "OK"; })) << text(*dlg, IDC_ST_STATUS);
    const std::string written = log();
    EXPECT_EQ(written.rfind("== ", 0), 0u) << written;
    EXPECT_NE(written.find("  Test start. ==\n\n" + info + "\n" + result + "\nOK\n"), std::string::npos)
        << written;
    EXPECT_NE(run->gui->log().find("LOG OUTPUT\n"), std::string::npos) << run->gui->log();
    auto startBtn = run->gui->control(*dlg, IDC_START);
    ASSERT_TRUE(startBtn);
    EXPECT_TRUE(waitUntil([&] { return run->gui->control(*dlg, IDC_START)->enabled; }));
    EXPECT_EQ(env->sim->call("board T1 selftest"), "ok 0");
}

// "/VER" adds the five functions' versions; the board at MODE2 adds its
// lines; Cancel at the question writes no log and shows the log path.
TEST_F(SelfTestPage, VersionsTheBoardAndCancel) {
    auto dlg = open({"tapstick2:instance=T1"}, {"ocdboard on", "boardclock 8.00"}, {"/VER"});
    ASSERT_TRUE(dlg);
    click(*dlg, IDC_START);
    ASSERT_TRUE(boxUp("Start self-tests ?"));
    const std::string info = text(*dlg, IDC_ST_INFO);
    answerBox("Start self-tests ?", IDCANCEL);
    EXPECT_EQ(text(*dlg, IDC_ST_INFO), "") << "the display reset";
    EXPECT_NE(info.find("\r\n\r\nWRITER :\tV2.10b\r\nOCD ZJQ0 :\tV3.10\r\nOCD ZJQ0S :\tV2.05\r\n"
                        "OCD ZJQ0R :\tV4.06a\r\nOCD WYQ0 :\tV1.40\r\n"),
              std::string::npos)
        << info;
    EXPECT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == logPath; }));
    EXPECT_FALSE(std::ifstream(logPath).good()) << "nothing written";
    click(*dlg, IDC_START);
    answerBox("Start self-tests ?", IDOK);
    ASSERT_TRUE(boxUp("TAPSTICK2 SELF-TEST : OK\r\n"));
    run->shot("tapsutil-selftest-result");
    std::string result;
    answerBox("TAPSTICK2 SELF-TEST : OK\r\n", 0, &result);
    EXPECT_NE(result.find("+ Mode SW test : MODE2\r\n+ ZJQ0 OCD board connect\r\n"
                          "+ ZJQ0 OCD board clock : 8.00 MHz\r\n"),
              std::string::npos)
        << result;
}

// No adapter: the connect error. A debugger's command mutex at the first
// START with an adapter: "(F01a6)"; once a START found none, later STARTs
// do not look. A stuck line with no reported result: the question of the
// target, no notice dialog, "NG".
TEST_F(SelfTestPage, RefusalsAndAStuckLine) {
    auto dlg = open({}, {});
    ASSERT_TRUE(dlg);
    click(*dlg, IDC_START);
    answerBox("TAPSTICK2(USB) connect error.");
    EXPECT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == logPath; })) << "the display reset";
    ASSERT_TRUE(env->sim->ok("plug tapstick2:instance=T1"));
    hwsimtest::Child helper = env->helper();
    ASSERT_EQ(helper.call("mutex ocddrv hCmdExecutMutexFlag").substr(0, 2), "ok");
    click(*dlg, IDC_START);
    std::string seen;
    answerBox("Debugger already running.", 0, &seen);
    EXPECT_EQ(seen, "Debugger already running.\r\nSelf-checking is aborted. (F01a6)");
    EXPECT_EQ(helper.call("close ocddrv hCmdExecutMutexFlag"), "ok");
    click(*dlg, IDC_START);
    answerBox("Start self-tests ?", IDCANCEL);
    ASSERT_EQ(helper.call("mutex ocddrv hCmdExecutMutexFlag").substr(0, 2), "ok");
    ASSERT_TRUE(env->sim->ok("board T1 stucknet hs 0"));
    EXPECT_TRUE(waitUntil([&] { return run->gui->control(*dlg, IDC_START)->enabled; }));
    click(*dlg, IDC_START);
    answerBox("Start self-tests ?", IDOK);
    answerBox("Is the TAPSTICK2 connected to the target system?");
    EXPECT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == "NG"; })) << text(*dlg, IDC_ST_STATUS);
    EXPECT_FALSE(run->gui->top("tpasutil")) << "no notice dialog";
    EXPECT_EQ(helper.call("close ocddrv hCmdExecutMutexFlag"), "ok");
}

// The radio unit checked: its identity in the information text and its
// own result lines.
TEST_F(SelfTestPage, TheRadioUnit) {
    auto dlg = open({"tapstick2:instance=T1"}, {"radio eeprom AA 5"});
    ASSERT_TRUE(dlg);
    clickRadio(*dlg);
    click(*dlg, IDC_START);
    ASSERT_TRUE(boxUp("Start self-tests ?"));
    EXPECT_NE(text(*dlg, IDC_ST_INFO).find("\r\nWireless Unit :\tID : 3412\tF/W :\tV1.23\r\n"), std::string::npos)
        << text(*dlg, IDC_ST_INFO);
    answerBox("Start self-tests ?", IDOK);
    std::string result;
    answerBox("Wireless Unit SELF-TEST : NG\r\n", 0, &result);
    EXPECT_NE(result.find("+ EEPROM test : NG\r\n+ RxD/SI port test : OK\r\n"), std::string::npos) << result;
    EXPECT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == "NG"; }));
    EXPECT_NE(log().find("  Test start. ==\r\n"), std::string::npos) << log();
    EXPECT_NE(run->gui->log().find("LOG OUTPUT\r\n"), std::string::npos);
}

} // namespace

namespace {

using namespace tapstest;

// A log path that is a symbolic link is not followed: the open-error box;
// Cancel refuses the start, OK runs without a log.
TEST_F(SelfTestPage, ALinkedLogIsRefusedThroughTheOpenErrorBox) {
    auto dlg = open({"tapstick2:instance=T1"}, {});
    ASSERT_TRUE(dlg);
    const std::string victim = env->prog.dir() + "/victim";
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), logPath.c_str()), 0);
    click(*dlg, IDC_START);
    answerBox("Start self-tests ?", IDOK);
    std::string seen;
    answerBox("Log file open error.", IDCANCEL, &seen);
    EXPECT_EQ(seen, "Log file open error.(5)\n[" + logPath + "]\nAccess is denied.");
    EXPECT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == logPath; }));
    EXPECT_TRUE(waitUntil([&] { return run->gui->control(*dlg, IDC_START)->enabled; }));
    click(*dlg, IDC_START);
    answerBox("Start self-tests ?", IDOK);
    answerBox("Log file open error.", IDOK);
    answerBox("TAPSTICK2 SELF-TEST : OK\r\n");
    EXPECT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == "OK"; }));
    EXPECT_EQ(log(), "keep");
}

} // namespace

namespace {

using namespace tapstest;

// "log": the save dialog with the current name; a typed name is shown,
// stored as "LogFile" and written by the next run.
TEST_F(SelfTestPage, TheLogButtonChoosesTheNextRunsFile) {
    auto dlg = open({"tapstick2:instance=T1"}, {});
    ASSERT_TRUE(dlg);
    click(*dlg, IDC_ST_LOG);
    std::optional<Win> box;
    ASSERT_TRUE(waitUntil([&] {
        box = run->gui->top("Save As");
        return box && box->active;
    }));
    auto name = run->gui->control(*box, 0x480);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text, "selftest.log");
    const std::string chosen = env->prog.dir() + "/chosen.log";
    run->screen->key("ctrl+a");
    run->screen->type(chosen);
    run->screen->key("Return");
    ASSERT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_STATUS) == chosen; })) << text(*dlg, IDC_ST_STATUS);
    EXPECT_EQ(utiltest::storedLogFile("tapsutil"), chosen);
    click(*dlg, IDC_START);
    answerBox("Start self-tests ?", IDOK);
    answerBox("TAPSTICK2 SELF-TEST : OK\r\n");
    logPath = chosen;
    EXPECT_TRUE(waitUntil([&] { return log().find("\nOK\n") != std::string::npos; })) << log();
}

} // namespace
