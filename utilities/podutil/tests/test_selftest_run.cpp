// The self-test page's START as a person meets it: podutil as a process
// under Xvfb with the real poddrv against a private hwsim ORBPOD ZJQ0, boxes
// answered by clicks and keys, the log file read afterwards.
#include "podgui.h"

#include <windows.h>

#include <regex>
#include <unistd.h>

using guidrive::waitUntil;
using guidrive::Win;
using utiltest::readFile;

namespace {

// hwsim's ORBPOD ZJQ0 as poddrv reports it: its status record (model
// 0x0101, revision 1, firmware 0x0108, the control board 0x0201 with the
// word 0x8000010 as its second version, the I/O board 0x0301 V1.00, entry 2
// empty, counting bytes from 32 on), the driver's and the monitor's version.
const char kZjq0Info[] =
    "ORBPOD ZJQ0:\t0101 A   F/W: V1.08     (EXEC: V1.08, %MON%)\nMain Board:\t0201 01.00 "
    "00.00\nI/O Board:\t0301 01.00\nOption2 Board:\t2120 23.22 25.24\nOption3 Board:\t2928 2B.2A "
    "2D.2C\nExt1 Board:\t3130 33.32 35.34\nExt2 Board:\t3938 3B.3A 3D.3C\nExt3 Board:\t4140 43.42 "
    "45.44";

const char* const kZjq0Tests[] = {"ICE register test", "IROM test", "IRAM test",
                                  "Emulation ROM test", "BANK ROM test", "Trace memory test",
                                  "Coverage memory test", "EXEC start", "CPU register test"};

class SelfTestRun : public PodGui {
  protected:
    // podutil on the SELF-TEST tab with BOARDS attached and the monitor
    // image beside the driver.
    // An ORBPOD's status word tells that no target is connected.
    std::optional<Win> open(const std::string& board) {
        auto dlg = start(board, "", "SELF-TEST", IDC_START);
        if (dlg && symlink((utiltest::binDir() + "/poddrv.MON").c_str(),
                           (env->prog.dir() + "/poddrv.MON").c_str()) != 0)
            return std::nullopt;
        if (dlg && board.rfind("orbpod:instance=P1", 0) == 0 && !env->sim->ok("board P1 status 600"))
            return std::nullopt;
        return dlg;
    }
    std::string text(const Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        return c ? c->text : "?";
    }
    static std::string logPath() {
        char tmp[MAX_PATH] = {};
        GetTempPathA(sizeof tmp, tmp);
        return std::string(tmp) + "podutil.log";
    }
    // The run ended: START enabled again, 1076 showing RESULT.
    void ended(const Win& dlg, const std::string& result) {
        ASSERT_TRUE(waitUntil([&] {
            auto s = run->gui->control(dlg, IDC_START);
            return s && s->enabled;
        }));
        EXPECT_EQ(text(dlg, IDC_ST_LOG_PATH), result);
    }
    // The information text expected of hwsim's ORBPOD ZJQ0.
    static std::string zjq0Info(const std::string& monitor) {
        std::string s = kZjq0Info;
        return s.replace(s.find("%MON%"), 5, monitor);
    }
    // A shown window whose text begins with PREFIX, within MS.
    bool shows(const std::string& prefix, int ms = 60000) {
        return waitUntil(
            [&] {
                for (const Win& w : run->gui->windows())
                    if (w.visible && w.text.rfind(prefix, 0) == 0) return true;
                return false;
            },
            ms);
    }
    // The box showing PREFIX shot as NAME once it is active and painted
    // (two grabs alike).
    void shotBox(const std::string& prefix, const std::string& name) {
        uint64_t box = 0;
        ASSERT_TRUE(waitUntil([&] {
            for (const Win& w : run->gui->windows())
                if (w.visible && w.text.rfind(prefix, 0) == 0) box = w.parent;
            for (const Win& w : run->gui->windows())
                if (box && w.hwnd == box) return w.active;
            return false;
        })) << prefix;
        std::string last;
        EXPECT_TRUE(waitUntil([&] {
            const std::string now = readFile(run->shot(name));
            const bool same = !now.empty() && now == last;
            last = now;
            return same;
        }));
    }
    // The question box is up (shot as SHOT); the information text then shown.
    std::string question(const Win& dlg, const char* shot) {
        EXPECT_TRUE(shows("Start self-tests ?"));
        if (shot) shotBox("Start self-tests ?", shot);
        return text(dlg, IDC_ST_INFO);
    }
    // The next message box over DLG: its text, closed with Return (its
    // default button).
    std::string nextBox(const Win& dlg) {
        std::string seen;
        uint64_t box = 0;
        const bool up = waitUntil(
            [&] {
                for (const Win& w : run->gui->windows())
                    if (!w.parent && w.visible && w.text == "podutil" && w.hwnd != dlg.hwnd) {
                        box = w.hwnd;
                        seen.clear();
                        for (const Win& c : run->gui->windows())
                            if (c.parent == box && c.text.size() > seen.size()) seen = c.text;
                        return !seen.empty();
                    }
                return false;
            },
            120000);
        if (!up) return "?";
        answerBox(seen);
        return seen;
    }
    void tab(const Win& dlg, const std::string& name) {
        auto tabs = run->gui->control(dlg, IDC_TAB);
        ASSERT_TRUE(tabs);
        for (const guidrive::Item& i : run->gui->items(tabs->hwnd))
            if (i.text == name) run->screen->click(i.r);
    }
};

TEST_F(SelfTestRun, Zjq0RunsItsNineTestsLogsThemAndEndsOK) {
    auto dlg = open("orbpod:instance=P1");
    ASSERT_TRUE(dlg);
    // The first show: the path of the temporary folder stored and shown.
    EXPECT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_LOG_PATH) == logPath(); }))
        << text(*dlg, IDC_ST_LOG_PATH);
    EXPECT_EQ(storedLogFile(), logPath());
    EXPECT_EQ(text(*dlg, IDC_ST_ALL_PERCENT), "  0 %");

    click(*dlg, IDC_START);
    const std::string info = question(*dlg, "podutil-selftest-question");
    // The monitor version as the preparation read it: "V" or "E" and digits.
    const size_t at = info.find(", ");
    ASSERT_NE(at, std::string::npos) << info;
    const std::string monitor = info.substr(at + 2, info.find(')') - at - 2);
    EXPECT_TRUE(std::regex_match(monitor, std::regex("[VE][0-9]+\\.[0-9A-Za-z.]+"))) << monitor;
    EXPECT_EQ(info, zjq0Info(monitor));
    answerBox("Start self-tests ?", IDOK);

    std::string summary;
    // The summary box, shot while it is up.
    ASSERT_TRUE(shows("ORBPOD ZJQ0 TEST", 120000));
    shotBox("ORBPOD ZJQ0 TEST", "podutil-selftest-summary");
    answerBox("ORBPOD ZJQ0 TEST", 0, true, &summary);
    std::string expected = "ORBPOD ZJQ0 TEST  : OK\n----------------------";
    for (const char* name : kZjq0Tests)
        expected += std::string("\n + ") + name + "  : OK ";
    EXPECT_EQ(summary, expected);
    ASSERT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_LOG_PATH) == "OK"; }))
        << text(*dlg, IDC_ST_LOG_PATH);
    EXPECT_EQ(text(*dlg, IDC_ST_ALL_PERCENT), "100 %");
    auto start = run->gui->control(*dlg, IDC_START);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->enabled);

    std::string pattern = "== \\d{1,2}/\\d{1,2}/\\d{4} [ \\d]\\d:\\d\\d:\\d\\d  Test start\\. ==\n\n" +
                          std::regex_replace(zjq0Info(monitor), std::regex("[.()?+]"), "\\$&") + "\n";
    for (const char* name : kZjq0Tests)
        pattern += std::string("\n-- [ \\d]\\d:\\d\\d:\\d\\d \\+ ") + name +
                   "\n-- [ \\d]\\d:\\d\\d:\\d\\d \\+- OK\n";
    pattern += "\nOK\n";
    const std::string log = readFile(logPath());
    EXPECT_TRUE(std::regex_match(log, std::regex(pattern))) << log;

    // Later shows keep the result and the text.
    tab(*dlg, "   F/W   ");
    ASSERT_TRUE(waitUntil([&] {
        auto c = run->gui->control(*dlg, IDC_ST_INFO);
        return !c || !c->visible;
    }));
    tab(*dlg, "SELF-TEST");
    // The page's controls are shown one after another: wait for the last read.
    ASSERT_TRUE(waitUntil([&] {
        auto c = run->gui->control(*dlg, IDC_START);
        return c && c->visible && run->gui->control(*dlg, IDC_ST_LOG_PATH) &&
               run->gui->control(*dlg, IDC_ST_INFO);
    }));
    EXPECT_EQ(text(*dlg, IDC_ST_LOG_PATH), "OK");
    EXPECT_EQ(text(*dlg, IDC_ST_INFO), zjq0Info(monitor));

    // A second START loads the driver again; Cancel at the question leaves
    // the log as it was and the result empty.
    click(*dlg, IDC_START);
    EXPECT_EQ(question(*dlg, nullptr), zjq0Info(monitor));
    answerBox("Start self-tests ?", IDCANCEL);
    ASSERT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_LOG_PATH).empty(); }))
        << text(*dlg, IDC_ST_LOG_PATH);
    EXPECT_EQ(readFile(logPath()), log);
}

TEST_F(SelfTestRun, AStuckIromBitIsRetriedAndTheRunEndsNG) {
    auto dlg = open("orbpod:instance=P1");
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->sim->ok("board P1 stuck 1234 5 1"));
    click(*dlg, IDC_START);
    question(*dlg, nullptr);
    answerBox("Start self-tests ?", IDOK);
    // The first finding, after the ICE register test's 70,000 register
    // calls (over a minute on a loaded machine): the bit freed while the
    // box is up, Retry.
    ASSERT_TRUE(shows("IROM error.\naddress:00001234", 120000));
    shotBox("IROM error.\naddress:00001234", "podutil-selftest-irom-error");
    ASSERT_TRUE(env->sim->ok("board P1 stuck 1234 5 off"));
    answerBox("IROM error.\naddress:00001234", IDRETRY, true);

    // During BANK ROM test: the page as it runs; another tab refused.
    ASSERT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_LOG_PATH) == "BANK ROM test"; }, 120000))
        << text(*dlg, IDC_ST_LOG_PATH);
    run->shot("podutil-selftest-bank-rom");
    auto start = run->gui->control(*dlg, IDC_START);
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->enabled);
    tab(*dlg, "   F/W   ");
    std::string summary;
    answerBox("ORBPOD ZJQ0 TEST", 0, true, &summary);
    EXPECT_EQ(summary.substr(0, 60).rfind("ORBPOD ZJQ0 TEST  : NG", 0), 0u) << summary;
    EXPECT_NE(summary.find("\n + IROM test  : NG "), std::string::npos) << summary;
    EXPECT_NE(summary.find("\n + BANK ROM test  : OK "), std::string::npos) << summary;
    ASSERT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_LOG_PATH) == "NG"; }))
        << text(*dlg, IDC_ST_LOG_PATH);
    // The tab stayed on the page.
    auto info = run->gui->control(*dlg, IDC_ST_INFO);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->visible);
    const std::string log = readFile(logPath());
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.substr(log.size() - 4), "\nNG\n");
    EXPECT_NE(log.find(" + IROM test\nIROM error.\naddress:00001234"), std::string::npos) << log;
}

TEST_F(SelfTestRun, AFailedBoardInformationAsksAndTheRunEndsNG) {
    auto dlg = open("orbpod:instance=P1");
    ASSERT_TRUE(dlg);
    // The status word's reads unstable: the driver's board information
    // answers 0xC43 with the status record read.
    ASSERT_TRUE(env->sim->ok("board P1 unstable s 50"));
    click(*dlg, IDC_START);
    const std::string info = question(*dlg, nullptr);
    const size_t at = info.find(", ");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(info, zjq0Info(info.substr(at + 2, info.find(')') - at - 2)));
    answerBox("Start self-tests ?", IDOK);
    answerBox("ICE register cannot be accessed. (F0c43)\nContinue the next test?", IDYES);
    // The tests run; whatever they find, the run is NG.
    for (int boxes = 0; boxes < 50; ++boxes) {
        const std::string seen = nextBox(*dlg);
        if (HasFatalFailure() || seen == "?" || seen.rfind("ORBPOD ZJQ0 TEST  : ", 0) == 0) break;
    }
    ASSERT_TRUE(waitUntil([&] { return text(*dlg, IDC_ST_LOG_PATH) == "NG"; }))
        << text(*dlg, IDC_ST_LOG_PATH);
    const std::string log = readFile(logPath());
    EXPECT_NE(log.find("ICE register cannot be accessed. (F0c43)\n\n-- "), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 4), "\nNG\n");
}

TEST_F(SelfTestRun, RefusalsStopBeforeTheQuestionWithAnEmptyResult) {
    const struct {
        const char* board;  // "" : nothing attached (poddrvw absent)
        const char* box;
    } cases[] = {
        {"tapstick:instance=T1", "Connection of emulator cannot be performed. (F0100)\nStop this self-test."},
        {"", "Connection of emulator cannot be performed. (F0100)\nStop this self-test."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        run.reset();
        if (env) env->sim->stop();
        auto dlg = open(c.board);
        ASSERT_TRUE(dlg);
        unlink(logPath().c_str());
        click(*dlg, IDC_START);
        answerBox(c.box, IDOK);
        ended(*dlg, "");
        EXPECT_EQ(access(logPath().c_str(), F_OK), -1);
    }
}

TEST_F(SelfTestRun, ADebuggersMutexRefusesUntilItIsGoneThenIsNotCheckedAgain) {
    auto dlg = open("orbpod:instance=P1");
    ASSERT_TRUE(dlg);
    hwsimtest::Child helper = env->helper();
    ASSERT_EQ(helper.call("mutex poddrv hCmdExecutMutexFlag").rfind("ok", 0), 0u);
    click(*dlg, IDC_START);
    answerBox("EXEC already work. (F01a6)\nStop this self-test.", IDOK);
    ended(*dlg, "");
    EXPECT_EQ(text(*dlg, IDC_ST_INFO), "");

    ASSERT_EQ(helper.call("close poddrv hCmdExecutMutexFlag").rfind("ok", 0), 0u);
    unlink(logPath().c_str());
    click(*dlg, IDC_START);
    EXPECT_EQ(question(*dlg, nullptr), zjq0Info("V1.08"));
    answerBox("Start self-tests ?", IDCANCEL);
    ended(*dlg, "");
    // Cancel at the question writes no log.
    EXPECT_EQ(access(logPath().c_str(), F_OK), -1);

    // Held again: the page's passed check is not repeated; the driver's own
    // refusal (0x10A) is what stops the run now.
    ASSERT_EQ(helper.call("mutex poddrv hCmdExecutMutexFlag").rfind("ok", 0), 0u);
    click(*dlg, IDC_START);
    answerBox("EXEC already work. (F010a)\nStop this self-test.", IDOK);
    ended(*dlg, "");
}

} // namespace
