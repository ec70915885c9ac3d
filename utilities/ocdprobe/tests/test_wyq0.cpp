// Modes 1 and 7 as a person meets them: ocdprobe under Xvfb with a private
// hwsim whose WYQ0 chip (core=w) takes the patched monitor image through
// its programming interface and runs the break tests under the monitor.
#include "../res/ocdprobe_ids.h"
#include "wyq0files.h"

#include <utilbox.h>
#include <utiltest.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

using guidrive::waitUntil;
using guidrive::Win;

namespace {

const char kCaption[] = "OCD Checker";
const char kUserCode[] = "00112233445566778899";
const char kDefaultCode[] = "5A3C1E7B9D2F4A6C8E0B"; // DefaultIdCode of the build's mvxgui.ini

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(tolower(c)); });
    return s;
}

std::string afterTime(const std::string& text) {
    return text.substr(text.find('\n') + 1);
}

void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t found = text.find(l, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << l << "\n" << text;
        if (found != std::string::npos) at = found + l.size();
    }
}

class Wyq0Gui : public ::testing::Test {
  protected:
    // ocdprobe in mode MODE with BOARD (instance T1), the device WY1234 with
    // PORTS and their monitor files, PROFILE lines after [Profile]; CODE
    // typed into the checked ID Code box unless empty.
    std::optional<Win> start(const std::string& board, int mode, const std::string& profile,
                             const std::vector<std::string>& sim, const std::string& code,
                             const std::vector<std::string>& ports = {"UARTA0"},
                             const std::string& mon = wyq0test::monitorFile()) {
        env = std::make_unique<utiltest::UtilEnv>("ocdprobe",
                                                  std::vector<std::string>{board + ",instance=T1"});
        if (!env->ready()) return std::nullopt;
        for (const std::string& line : sim)
            if (!env->sim->ok(line)) return std::nullopt;
        const std::string dir = env->prog.dir();
        logPath = dir + "/test.log";
        if (mkdir((dir + "/w").c_str(), 0700) != 0 ||
            !env->prog.write("w/WY1234.800", wyq0test::deviceFile("WYQ0W1234")))
            return std::nullopt;
        for (const std::string& p : ports)
            if (!env->prog.write("TableW_" + p + ".mon", mon)) return std::nullopt;
        const std::string ini = "[Profile]\nLogFile=" + logPath +
                                "\nEmulator=" + std::to_string(mode) + "\nDeviceDir=" + dir +
                                "/w\nDevice=WYQ0W1234\n" + profile + wyq0test::portTables(ports);
        if (!env->prog.write("ocdprobe.ini", ini) || !env->prog.copyGuiIni()) return std::nullopt;
        run = std::make_unique<utiltest::GuiRun>(*env, false);
        if (!run->ready()) return std::nullopt;
        auto dlg = run->waitSettled(kCaption);
        if (dlg && !code.empty()) {
            click(*dlg, IDC_IDCHECK);
            if (!waitUntil([&] {
                    auto e = run->gui->control(*dlg, IDC_IDCODE);
                    if (e && e->enabled && e->focus) return true;
                    if (e && e->enabled) run->screen->click(e->r);
                    return false;
                }))
                return std::nullopt;
            run->screen->key("End");
            for (int i = 0; i < 24; ++i)
                run->screen->key("BackSpace");
            run->screen->type(code);
        }
        return dlg;
    }
    void TearDown() override {
        utiltest::reportFailure(run.get(), "ocdprobe-wyq0");
        run.reset();
        std::string why;
        if (env) {
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
    }
    void click(const Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        ASSERT_TRUE(c) << id;
        run->screen->click(c->r);
    }
    std::string logBox(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_LOG);
        return c ? c->text : "?";
    }
    // Test pressed and the end box BOX answered; the box's lines of this run.
    std::string pressTest(const Win& dlg, const std::string& box) {
        const size_t before = logBox(dlg).size();
        click(dlg, IDC_TEST);
        std::string seen, why;
        EXPECT_TRUE(utiltest::answerBox(*run, box, 0, &seen, false, &why, 120000)) << why;
        EXPECT_EQ(seen, box);
        return afterTime(logBox(dlg).substr(before));
    }
    std::string board(const std::string& line) {
        std::string rest;
        EXPECT_TRUE(env->sim->ok("board T1 " + line, &rest)) << line;
        return rest;
    }
    void exitProgram(const Win& dlg) {
        click(dlg, IDOK);
        int status = -1;
        ASSERT_TRUE(run->waitExit(15000, &status)) << run->describe();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::GuiRun> run;
    std::string logPath;
};

// A blank chip behind a TAPSTICK2 with an ID code entered: the connection
// without the ID check, the download with its dots in the box only, the
// break tests and the erase; the dialog busy until the worker's end.
TEST_F(Wyq0Gui, Tapstick2BlankChipPasses) {
    auto dlg = start("tapstick2:core=w", 1, "MainOsc=5.0\n", {}, kUserCode);
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    run->shot("ocdprobe-wyq0-before");
    click(*dlg, IDC_TEST);
    ASSERT_TRUE(waitUntil(
        [&] { return logBox(*dlg).find("Program Download: .") != std::string::npos; }, 60000))
        << logBox(*dlg);
    auto test = run->gui->control(*dlg, IDC_TEST);
    ASSERT_TRUE(test);
    EXPECT_FALSE(test->enabled) << "busy while the worker runs";
    std::string seen, why;
    ASSERT_TRUE(waitUntil([&] { return run->gui->top("ocdprobe").has_value(); }, 120000));
    run->shot("ocdprobe-wyq0-ok");
    ASSERT_TRUE(utiltest::answerBox(*run, "OK", 0, &seen, false, &why)) << why;
    EXPECT_EQ(seen, "OK");
    const std::string text = afterTime(logBox(*dlg));
    expectInOrder(text,
                  {"Target Power: 5.0V\n", "Target Reset: HIGH\n", "TAPSTICK2 4100 A V1.00w\n",
                   "Program Download: .", "OK\n", "Run Test: OK\n", "Flash Erase: OK\n", "ALL OK\n",
                   "Emulator Test End\n\n"});
    EXPECT_EQ(text.find("Incorrect"), std::string::npos) << text;
    const std::string file = utiltest::readFile(logPath);
    EXPECT_NE(file.find("Program Download: OK\r\nRun Test: OK\r\n"), std::string::npos) << file;
    const std::string log = board("wyq0 log");
    // The speed trial (a = 40, b = 9) tries 41, 40, 42 on the blank chip,
    // twice; after the download 41 answers.
    EXPECT_EQ(log.find("s16 s41 s40 s42 s16 s41 s40 s42 m10 m15 m11 m16 c00 c90:05000004 c9A m12 "
                       "c00 c20 c40:0-1fff d0 d1 "),
              0u)
        << log;
    EXPECT_NE(log.find(" d31 s16 s41 go@1012 go@1012 go@1014 go@1016 go@101e go@1022 go@1024 "
                       "go@1026 m10 m15 m11 m16 c00 c90:05000004 c9A m12 c00 c20"),
              std::string::npos)
        << log;
    EXPECT_EQ(board("wyq0 flash 0 8"), "ffffffffffffffff") << "erased at the end";
    test = run->gui->control(*dlg, IDC_TEST);
    EXPECT_TRUE(test && test->enabled);
    exitProgram(*dlg);
}

// A run that stops in its break tests leaves the image in the flash: the
// ID code's bytes at 0x70; the next run finds the speed again, reuses it
// for the comparison and skips the download.
TEST_F(Wyq0Gui, ImageInTheFlashSkipsTheDownload) {
    auto dlg = start("tapstick2:core=w", 1, "MainOsc=5.0\n", {"board T1 nostop"}, kUserCode);
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    std::string text = pressTest(*dlg, "NG");
    expectInOrder(
        text, {"Program Download: ", "OK\n", "Run Test: Break Timeout\n", "Emulator Test End\n\n"});
    EXPECT_EQ(text.find("Flash Erase"), std::string::npos) << text;
    EXPECT_EQ(board("wyq0 flash 70 a"), lower(kUserCode));
    EXPECT_EQ(board("wyq0 flash 4 4"), "8007fc0f");
    EXPECT_EQ(board("wyq0 flash 1050 4"), "00010203") << "the RAM block at 0x1000";
    board("nostop off");
    board("wyq0 log");
    text = pressTest(*dlg, "OK");
    expectInOrder(text,
                  {"Program Download: SKIP\n", "Run Test: OK\n", "Flash Erase: OK\n", "ALL OK\n"});
    EXPECT_EQ(board("wyq0 log").find("s16 s41 s41 go@"), 0u);
    exitProgram(*dlg);
}

struct Case {
    const char* name;
    std::string board;
    int mode;
    std::string profile;
    std::vector<std::string> sim;
    std::string code;
    std::vector<std::string> ports;
    std::vector<std::string> lines;  // in order, after the time line
    std::vector<std::string> absent; // not in the run's lines
    std::string box;
    // hwsim control lines afterwards and a text their answers hold (with
    // "$" at its end, end with; with "!" first, do not hold).
    std::vector<std::pair<std::string, std::string>> after = {};
    // The monitor files' edits and size.
    std::vector<wyq0test::Field> monEdits = {};
    size_t monSize = 4096;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Wyq0Cases : public Wyq0Gui, public ::testing::WithParamInterface<Case> {};

TEST_P(Wyq0Cases, Run) {
    const Case& c = GetParam();
    auto dlg = start(c.board, c.mode, c.profile, c.sim, c.code, c.ports,
                     wyq0test::monitorFile(c.monEdits, c.monSize));
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    const std::string text = pressTest(*dlg, c.box);
    expectInOrder(text, c.lines);
    for (const std::string& a : c.absent)
        EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
    for (const auto& [line, holds] : c.after) {
        const std::string got = board(line);
        if (holds[0] == '!') {
            EXPECT_EQ(got.find(holds.substr(1)), std::string::npos) << line << ": " << got;
        } else if (holds.back() == '$') {
            const std::string end = holds.substr(0, holds.size() - 1);
            EXPECT_TRUE(got.size() >= end.size() && got.substr(got.size() - end.size()) == end)
                << line << ": " << got;
        } else {
            EXPECT_NE(got.find(holds), std::string::npos) << line << ": " << got;
        }
    }
    exitProgram(*dlg);
}

const std::vector<std::string> kUart = {"UARTA0"};

INSTANTIATE_TEST_SUITE_P(
    Wyq0, Wyq0Cases,
    ::testing::Values(
        // The LT/PX-1: no power line; its channel 00 FC, command 21 twice.
        Case{"Ltpx1Passes",
             "ltpx1:core=w",
             7,
             "MainOsc=12.5\n",
             {},
             kUserCode,
             kUart,
             {"Target Reset: HIGH\n", "TAPSTICK2 4100 A V1.00w\n", "Program Download: ", "OK\n",
              "Run Test: OK\n", "Flash Erase: OK\n", "ALL OK\n"},
             {"Target Power"},
             "OK",
             {{"wyq0 log", " s832 a21 a21 c00 c90:01020505 c9A s208 c00 c20 c40:0-1fff d0"}}},
        Case{"LowPowerFails",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {"board T1 volt 980"},
             kUserCode,
             kUart,
             {"Target Power: 0.9V [NG]\n", "Target Reset: HIGH\n", "TAPSTICK2 4100 A V1.00w\n",
              "Emulator Test End\n\n"},
             {"Program Download", "ALL OK"},
             "NG"},
        // Without the break function only break test 2 runs.
        Case{"NoBreakFunction",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {"board T1 nobreakfn"},
             kUserCode,
             kUart,
             {"Run Test: OK\n", "ALL OK\n"},
             {},
             "OK",
             {{"wyq0 log", " s16 s41 go@1026 m10"}}},
        // A read break that never matches: the wrong stop told. The box
        // unchecked: the setting's code in the flash that stays programmed.
        Case{"WrongStopWithTheDefaultCode",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {"board T1 wyq0 nodetect read"},
             "",
             kUart,
             {"Program Download: ", "OK\n", "Run Test: ERROR:Read Access Break Test\n",
              "Emulator Test End\n\n"},
             {"Flash Erase"},
             "NG",
             {{"wyq0 flash 70 a", lower(kDefaultCode)}, {"wyq0 flash 0 8", "800700018007fc0f"}}},
        // The clocked-serial port: every chip command polled for its answer,
        // no speed frame, no clock patch.
        Case{"ClockedPortPolls",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\nComType=1\n",
             {},
             kUserCode,
             {"UARTA0", "CSIB0"},
             {"Run Test: OK\n", "ALL OK\n"},
             {},
             "OK",
             {{"wyq0 log", "m10 m15 m11 m16 c00 c70 c90:05000004 c70 c20 c70 c40:0-1fff c70 d0 "
                           "c70 d1 c70"},
              {"wyq0 log", "!c9A"}}},
        Case{"TrialTooSlowFails",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {"board T1 trial 12 3"},
             kUserCode,
             kUart,
             {"Target Power: 5.0V\n", "Emulator Test End\n\n"},
             {"Program Download"},
             "NG",
             {{"wyq0 log", "s16$"}}},
        // Below 1 MHz the programming clock's divisor is 0: NG, no chip command.
        Case{"MainOscBelowOneMHz",
             "tapstick2:core=w",
             1,
             "MainOsc=0.5\n",
             {},
             kUserCode,
             kUart,
             {"Program Download: ", "NG\n", "Emulator Test End\n\n"},
             {"ALL OK"},
             "NG",
             {{"wyq0 log", " s42 m10$"}}},
        // The last block refused three times (the LT/PX-1 looks at it).
        Case{"LastBlockRefusedThrice",
             "ltpx1:core=w",
             7,
             "MainOsc=5.0\n",
             {"board T1 wyq0 nak 31 3"},
             kUserCode,
             kUart,
             {"Program Download: ", "NG\n", "Emulator Test End\n\n"},
             {"Run Test"},
             "NG",
             {{"wyq0 log", " d30 d31! d31! d31!$"}}},
        // A chip whose monitor answers but refuses the code.
        Case{"IdCodeRefused",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {"board T1 wyq0 program 4 8007fc0f"},
             kUserCode,
             kUart,
             {"TAPSTICK2 4100 A V1.00w\n", "Incorrect ID code\n", "Emulator Test End\n\n"},
             {"Program Download"},
             "NG"},
        // A short monitor file, and one whose jump slot lies outside the
        // image: the test ends without a line of its own.
        Case{"ShortMonitorFile",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {},
             kUserCode,
             kUart,
             {"TAPSTICK2 4100 A V4.06a\nEmulator Test End\n\n"},
             {"Target Power"},
             "NG",
             {{"wyq0 log", "!s"}},
             {},
             4095},
        Case{"SlotOutsideTheImage",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {},
             kUserCode,
             kUart,
             {"TAPSTICK2 4100 A V4.06a\nEmulator Test End\n\n"},
             {"Target Power"},
             "NG",
             {{"wyq0 log", "!s"}},
             {{0x740, 0x1FFE}}},
        // A block the TAPSTICK2 never answers: three attempts, then NG.
        Case{"BlockUnansweredThrice",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {"board T1 wyq0 mute 7 3"},
             kUserCode,
             kUart,
             {"Program Download: ", "NG\n", "Emulator Test End\n\n"},
             {"Run Test"},
             "NG",
             {{"wyq0 log", " d6 d7- d7- d7-$"}}},
        Case{"BoardCommandFails",
             "tapstick2:core=w",
             1,
             "MainOsc=5.0\n",
             {"board T1 wyq0 fail a07 1"},
             kUserCode,
             kUart,
             {"Emulator Command(07H) Error\n", "Emulator Test End\n\n"},
             {"Target Power"},
             "NG"},
        Case{"LastBlockRefusedTwice",
             "ltpx1:core=w",
             7,
             "MainOsc=5.0\n",
             {"board T1 wyq0 nak 31 2"},
             kUserCode,
             kUart,
             {"ALL OK\n"},
             {},
             "OK",
             {{"wyq0 log", " d30 d31! d31! d31 s16 s41"}}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
