// ocdprobe as a person meets it: the program as a process under Xvfb with a
// private hwsim, the Test button pressed, the log box, the log file and the
// OK/NG box read back; the input checks and the start-up refusals.
#include "../res/ocdprobe_ids.h"

#include "serial.h"

#include <utilbox.h>
#include <utiltest.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using guidrive::waitUntil;
using guidrive::Win;

namespace {

const char kCaption[] = "OCD Checker";
const char kIdCode[] = "5A3C1E7B9D2F4A6C8E0B"; // DefaultIdCode of the build's mvxgui.ini

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(tolower(c)); });
    return s;
}

// The box's text with the file's line ends.
std::string crlfOf(const std::string& box) {
    std::string out;
    for (char c : box) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string wyq0DeviceFile() {
    std::string head(80, '\0');
    head[0] = 0x1A;
    head.replace(52, 5, "CHIPW");
    return head;
}
// A ZJQ0S device file whose "SN" record reads FLAVOUR.
std::string zjq0sDeviceFile(const std::string& name, const std::string& flavour) {
    std::string f(92, '\0');
    f[0] = 0x1A;
    f[36] = 9;
    f.replace(52, name.size(), name);
    f[76] = 1;
    f.replace(80, 2, "SN");
    f[82] = 1;
    f[84] = 92;
    std::string rec(40, '\0');
    rec.replace(0, flavour.size(), flavour);
    return f + rec;
}
// Mode 1 with the 32-bit device and its one port.
const char kWyq0[] = "Emulator=1\nDeviceDir=@DIR@/w\nDevice=CHIPW\n";
const char kWyq0Ports[] = "[WYxxx]\nWY1234=TableW\n[TableW]\nPort1=UARTA0\n";

class CheckerGui : public ::testing::Test {
  protected:
    // ocdprobe with BOARDS and its profile's PROFILE lines (after
    // [Profile]); the log file in its folder unless PROFILE names one.
    std::optional<Win> start(const std::vector<std::string>& boards, const std::string& profile,
                             const std::vector<std::string>& sim = {}) {
        env = std::make_unique<utiltest::UtilEnv>("ocdprobe", boards);
        if (!env->ready()) return std::nullopt;
        for (const std::string& line : sim)
            if (!env->sim->ok(line)) return std::nullopt;
        logPath = env->prog.dir() + "/test.log";
        // "@DIR@" stands for the program's folder; a 32-bit family device
        // file (CHIPW, its port table UARTA0) lies in its "w" folder.
        std::string text = profile;
        for (size_t at; (at = text.find("@DIR@")) != std::string::npos;)
            text.replace(at, 5, env->prog.dir());
        // Two ZJQ0S devices in its "s" folder: ZJQ0S3 of the PIF3 flavour, ZJQ0S1 not.
        if (mkdir((env->prog.dir() + "/w").c_str(), 0700) != 0 ||
            !env->prog.write("w/WY1234.800", wyq0DeviceFile()) ||
            mkdir((env->prog.dir() + "/s").c_str(), 0700) != 0 ||
            !env->prog.write("s/S3.zjq", zjq0sDeviceFile("ZJQ0S3", "PIF3")) ||
            !env->prog.write("s/S1.zjq", zjq0sDeviceFile("ZJQ0S1", "PIF1")))
            return std::nullopt;
        std::string ini = "[Profile]\n";
        if (profile.find("LogFile=") == std::string::npos) ini += "LogFile=" + logPath + "\n";
        ini += text;
        if (!env->prog.write("ocdprobe.ini", ini) || !env->prog.copyGuiIni()) return std::nullopt;
        run = std::make_unique<utiltest::GuiRun>(*env, false);
        if (!run->ready()) return std::nullopt;
        return run->waitSettled(kCaption);
    }
    void TearDown() override {
        utiltest::reportFailure(run.get(), "ocdprobe");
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
    void answer(const std::string& text, std::string* seen = nullptr, bool ends = false) {
        std::string why;
        ASSERT_TRUE(utiltest::answerBox(*run, text, 0, seen, ends, &why)) << why;
    }
    std::string logBox(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_LOG);
        return c ? c->text : "?";
    }
    // Exit pressed; the program ends and leaves its profile.
    void exitProgram(const Win& dlg) {
        click(dlg, IDOK);
        int status = -1;
        ASSERT_TRUE(run->waitExit(15000, &status)) << run->describe();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Test pressed, the end box BOX answered (then NG when it is another
    // box); the log's lines after the time line, checked for LINES in order
    // and none of ABSENT. SHOT names a screenshot of the first box.
    std::string pressTest(const Win& dlg, const std::string& box,
                          const std::vector<std::string>& lines,
                          const std::vector<std::string>& absent, const std::string& shot = "");
    std::string withUtilityMutex(const std::string& board, const std::string& profile,
                                 const std::vector<std::string>& sim);
    // The ID Code box checked; true once its edit is enabled.
    bool checkIdBox(const Win& dlg) {
        click(dlg, IDC_IDCHECK);
        return waitUntil([&] {
            auto e = run->gui->control(dlg, IDC_IDCODE);
            return e && e->enabled;
        });
    }
    // hwsim control lines and their answers (after "ok").
    void expectAnswers(const std::vector<std::pair<std::string, std::string>>& after);
    // No window the probe sees shows the ID code.
    void codeNotShown() {
        for (const Win& w : run->gui->windows())
            EXPECT_EQ(lower(w.text).find(lower(kIdCode)), std::string::npos)
                << w.cls << " " << w.id;
    }

    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::GuiRun> run;
    std::string logPath;
};

// A TAPSTICK2 with firmware V4.03 in the ZJQ0R mode: the board line, the
// version message, the end line and NG; the file holds the box's text.
TEST_F(CheckerGui, OldFirmwareEndsNG) {
    auto dlg = start({"tapstick2:instance=T1"}, "Emulator=3\n", {"board T1 version V4.03"});
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    auto id = run->gui->control(*dlg, IDC_IDCODE);
    ASSERT_TRUE(id);
    EXPECT_FALSE(id->enabled) << "the code edit follows the unchecked box";
    codeNotShown();
    run->shot("ocdprobe-before");
    click(*dlg, IDC_TEST);
    std::string box;
    ASSERT_TRUE(waitUntil([&] { return run->gui->top("ocdprobe").has_value(); }, 60000))
        << run->describe();
    run->shot("ocdprobe-ng");
    answer("NG", &box);
    EXPECT_EQ(box, "NG");
    const std::string text = logBox(*dlg);
    run->shot("ocdprobe-log");
    // The time line, then the lines of the run.
    ASSERT_GE(text.size(), 9u) << text;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[0])) && text[2] == ':' &&
                text[5] == ':')
        << text;
    const std::string after = text.substr(text.find('\n') + 1);
    EXPECT_EQ(after, "TAPSTICK2 4100 A V4.03\nUse the firmware version V4.05 or later\n"
                     "Emulator Test End\n\n");
    EXPECT_EQ(readFile(logPath), crlfOf(text));
    // The adapter was left with no firmware selected.
    EXPECT_EQ(env->sim->call("seen T1 requests").substr(0, 3), "ok ");
    codeNotShown();
    exitProgram(*dlg);
    const std::string ini = readFile(env->prog.dir() + "/ocdprobe.ini");
    EXPECT_NE(ini.find("Emulator=3"), std::string::npos) << ini;
    EXPECT_EQ(lower(ini).find(lower(kIdCode)), std::string::npos) << ini;
    EXPECT_EQ(lower(readFile(logPath)).find(lower(kIdCode)), std::string::npos);
}

// The 32-bit family's mode without the port's monitor file: the version
// check, then the test ends with no line before the board and end lines.
TEST_F(CheckerGui, MissingMonitorFileEndsQuietly) {
    auto dlg = start({"tapstick2:instance=T1"}, std::string(kWyq0) + "MainOsc=8.0\n" + kWyq0Ports);
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    auto port = run->gui->control(*dlg, IDC_PORT);
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->enabled);
    EXPECT_EQ(port->text, "UARTA0");
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    click(*dlg, IDC_TEST);
    answer("NG");
    const std::string text = logBox(*dlg);
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "TAPSTICK2 4100 A V4.06a\nEmulator Test End\n\n");
    auto test = run->gui->control(*dlg, IDC_TEST);
    ASSERT_TRUE(test);
    EXPECT_TRUE(waitUntil([&] {
        auto t = run->gui->control(*dlg, IDC_TEST);
        return t && t->enabled;
    }));
    exitProgram(*dlg);
    EXPECT_NE(readFile(env->prog.dir() + "/ocdprobe.ini").find("MainOsc=8.0"), std::string::npos);
}

// The first test of a run starts the file afresh, the next one appends;
// a link put in the file's place is not followed.
TEST_F(CheckerGui, LogFileRecreatedThenAppendedNeverThroughALink) {
    auto dlg = start({"tapstick2:instance=T1"}, "Emulator=3\n", {"board T1 version V4.03"});
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    {
        std::ofstream old(logPath);
        old << "an older run\r\n";
    }
    click(*dlg, IDC_TEST);
    answer("NG");
    const std::string first = logBox(*dlg);
    EXPECT_EQ(readFile(logPath), crlfOf(first));
    click(*dlg, IDC_TEST);
    answer("NG");
    const std::string both = logBox(*dlg);
    ASSERT_GT(both.size(), first.size());
    EXPECT_EQ(readFile(logPath), crlfOf(both));
    // Another file linked in its place: refused like a file that does not
    // open, the other file untouched, the test goes on.
    const std::string other = env->prog.dir() + "/other.txt";
    {
        std::ofstream o(other);
        o << "keep";
    }
    ASSERT_EQ(unlink(logPath.c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), logPath.c_str()), 0);
    click(*dlg, IDC_TEST);
    std::string seen;
    answer("Log file open error.(", &seen);
    EXPECT_NE(seen.find("[" + logPath + "]"), std::string::npos) << seen;
    answer("NG");
    EXPECT_EQ(readFile(other), "keep");
    exitProgram(*dlg);
}

// A log folder that does not exist: the open error once, the run goes on.
TEST_F(CheckerGui, MissingLogFolderToldOnce) {
    auto dlg = start({"tapstick2:instance=T1"}, "Emulator=3\nLogFile=/nonexistent-mvx/a/test.log\n",
                     {"board T1 version V4.03"});
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    click(*dlg, IDC_TEST);
    std::string seen;
    answer("Log file open error.(", &seen);
    EXPECT_NE(seen.find("[/nonexistent-mvx/a/test.log]"), std::string::npos) << seen;
    answer("NG");
    const std::string text = logBox(*dlg);
    EXPECT_NE(text.find("Emulator Test End"), std::string::npos) << text;
    EXPECT_FALSE(run->gui->top("ocdprobe").has_value()) << "told once";
    exitProgram(*dlg);
}

// Input the test refuses: a message, nothing logged, no file.
TEST_F(CheckerGui, BadInputLogsNothing) {
    struct Case {
        const char* profile;
        bool idCode; // the box checked and 19 digits typed
        const char* box;
    };
    const Case cases[] = {
        {"Emulator=0\n", true, "Invalid data.        "},
        {"Emulator=1\nDeviceDir=@DIR@/w\nDevice=CHIPW\nMainOsc=0\n[WYxxx]\nWY1234=TableW\n"
         "[TableW]\nPort1=UARTA0\n",
         false, "Invalid data.        "},
        {"Emulator=3\nLogFile=\n", false, "No select log file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        run.reset();
        if (env) env->sim->stop();
        auto dlg = start({"tapstick2:instance=T1"}, c.profile);
        ASSERT_TRUE(dlg) << (run ? run->describe() : "");
        if (c.idCode) {
            ASSERT_TRUE(checkIdBox(*dlg));
            ASSERT_TRUE(waitUntil([&] {
                auto e = run->gui->control(*dlg, IDC_IDCODE);
                if (e && e->focus) return true;
                if (e) run->screen->click(e->r);
                return false;
            }));
            run->screen->key("End");
            for (int i = 0; i < 20; ++i)
                run->screen->key("BackSpace");
            run->screen->type("0123456789abcdef012");
        }
        click(*dlg, IDC_TEST);
        std::string seen;
        answer(c.box, &seen);
        EXPECT_EQ(seen, c.box);
        EXPECT_EQ(logBox(*dlg), "");
        struct stat st;
        EXPECT_NE(stat(logPath.c_str(), &st), 0) << "no log file";
        codeNotShown();
        exitProgram(*dlg);
    }
}

// Without an LT/PX-1 six modes; with one answering the ZJQ0R firmware the
// ZJQ0 mode names it and ends NG, the port left at baud 0, DTR and RTS off.
TEST_F(CheckerGui, LtpxFirmwareOfAnotherFamily) {
    auto dlg =
        start({"tapstick2:instance=T1", "ltpx1:instance=L1,com=COM5,fwkind=4"}, "Emulator=6\n");
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    auto mode = run->gui->control(*dlg, IDC_MODE);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->text, "LT emulator ZJQ0");
    click(*dlg, IDC_TEST);
    answer("NG");
    const std::string text = logBox(*dlg);
    // No ZJQ0 device selected: the driver's check has no device file.
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "Error: reading in device file.\nF/W : OCD ZJQ0R\nEmulator Test End\n\n");
    std::string dcb;
    ASSERT_TRUE(env->sim->ok("seen L1 dcb", &dcb));
    EXPECT_TRUE(serialLeftOff(dcb)) << dcb;
    // The TAPSTICK2 was not asked.
    std::string seen;
    ASSERT_TRUE(env->sim->ok("seen T1 requests", &seen));
    EXPECT_EQ(seen.substr(0, 2), "0 ");
    exitProgram(*dlg);
}

TEST_F(CheckerGui, WithoutLtpxSixModes) {
    auto dlg = start({"tapstick2:instance=T1"}, "Emulator=0\n");
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    click(*dlg, IDC_MODE);
    std::vector<guidrive::Item> items;
    ASSERT_TRUE(waitUntil([&] { return !(items = run->gui->popup()).empty(); }));
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[5].text, "ZJQ0S TAPSTICK+");
    run->screen->key("Escape");
    ASSERT_TRUE(waitUntil([&] { return run->gui->popup().empty(); }));
    exitProgram(*dlg);
}

// The system menu's about entry: the checker's caption and version line.
TEST_F(CheckerGui, SystemMenuAbout) {
    auto dlg = start({}, "Emulator=0\n");
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    run->screen->key("alt+space");
    std::vector<guidrive::Item> rows;
    ASSERT_TRUE(waitUntil([&] { return !(rows = run->gui->popup()).empty(); }));
    auto about = std::find_if(rows.begin(), rows.end(), [](const guidrive::Item& i) {
        return i.text.find("About OCD Checker") != std::string::npos;
    });
    ASSERT_NE(about, rows.end());
    run->screen->click(about->r);
    std::optional<Win> box;
    ASSERT_TRUE(waitUntil([&] {
        for (const Win& w : run->gui->windows())
            if (!w.parent && w.visible && w.text == kCaption && w.hwnd != dlg->hwnd) box = w;
        return box.has_value();
    })) << run->describe();
    bool line = false;
    for (const Win& w : run->gui->windows())
        line = line || (w.parent == box->hwnd && w.text == "OCD Checker V1.00");
    EXPECT_TRUE(line) << run->describe();
    run->shot("ocdprobe-about");
    ASSERT_TRUE(waitUntil([&] {
        for (const Win& w : run->gui->windows())
            if (w.hwnd == box->hwnd) return w.active;
        return false;
    }));
    run->screen->key("Return");
    ASSERT_TRUE(waitUntil([&] {
        for (const Win& w : run->gui->windows())
            if (w.hwnd == box->hwnd && w.visible) return false;
        return true;
    }));
    exitProgram(*dlg);
}

const char kTwentyF[] = "FFFFFFFFFFFFFFFFFFFF";

// The lines of a run after its time line.
std::string afterTime(const std::string& text) {
    return text.substr(text.find('\n') + 1);
}

// A ZJQ0 chip behind a TAPSTICK2 (mode 0) or a TAPSTICK (mode 4): the
// profile that selects the sample chip in the build's device folder.
// Its flash comes in 2 KB blocks, as the test program expects.
const std::string kChipDir = std::string(MVX_DEVICE_DIR) + "/checker";
std::string zjq0Profile(int mode, int clock = 0) {
    return "Emulator=" + std::to_string(mode) + "\nDeviceDirQ0=" + kChipDir +
           "\nDeviceQ0=ZJQ0F0104\nClock=" + std::to_string(clock) + "\n";
}
std::string zjq0Board(const std::string& kind, const std::string& id = kIdCode,
                      const std::string& instance = "T1") {
    return kind + (kind.find(':') == std::string::npos ? ":" : ",") + "instance=" + instance +
           ",chip=" + kChipDir + "/df0104.zjq,id=" + id;
}

struct ConnectCase {
    const char* name;
    int mode, clock;
    std::string board;               // hwsim's board
    std::vector<std::string> sim;    // control lines before the start
    bool removeDriver;               // ocddrv.so taken from the program's folder
    std::vector<std::string> lines;  // the lines after the time line, in order
    std::vector<std::string> absent; // lines that must not show
    std::string box;                 // the end box
    std::vector<std::string> flash;  // entries of hwsim's flash log afterwards
    // hwsim control lines afterwards and their answers (after "ok"; hex operands).
    std::vector<std::pair<std::string, std::string>> after = {};
};

class CheckerConnect : public CheckerGui, public ::testing::WithParamInterface<ConnectCase> {};

void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t found = text.find(l, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << l << "\n" << text;
        if (found != std::string::npos) at = found + l.size();
    }
}

std::string CheckerGui::pressTest(const Win& dlg, const std::string& box,
                                  const std::vector<std::string>& lines,
                                  const std::vector<std::string>& absent,
                                  const std::string& shot) {
    click(dlg, IDC_TEST);
    if (!shot.empty()) {
        // The box up and active, its text drawn.
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::vector<Win> all = run->gui->windows();
                for (const Win& w : all)
                    if (w.visible && w.text.rfind(box, 0) == 0)
                        for (const Win& p : all)
                            if (p.hwnd == w.parent && p.active) return true;
                return false;
            },
            60000));
        run->shot(shot);
    }
    std::string seen;
    answer(box, &seen);
    EXPECT_EQ(seen, box);
    if (box != "NG" && box != "OK") answer("NG");
    const std::string text = afterTime(logBox(dlg));
    expectInOrder(text, lines);
    for (const std::string& l : absent)
        EXPECT_EQ(text.find(l), std::string::npos) << l << "\n" << text;
    return text;
}

void CheckerGui::expectAnswers(const std::vector<std::pair<std::string, std::string>>& after) {
    for (const auto& [line, want] : after) {
        std::string got;
        env->sim->ok(line, &got);
        EXPECT_EQ(got, want) << line;
    }
}

// The ZJQ0 tests: port pre-check, the driver's check with the utilities
// mutex let go, clock, power, reset, ID code, the board lines; the test
// program downloaded, the break tests, the flash erased; hwsim's faults.
TEST_P(CheckerConnect, LogsTheConnection) {
    const ConnectCase& c = GetParam();
    auto dlg = start({c.board}, zjq0Profile(c.mode, c.clock), c.sim);
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    if (c.removeDriver) {
        ASSERT_EQ(unlink((env->prog.dir() + "/ocddrv.so").c_str()), 0);
    }
    const std::string text = pressTest(*dlg, c.box, c.lines, c.absent);
    const std::string end = "Emulator Test End\n\n";
    EXPECT_TRUE(text.size() >= end.size() && text.substr(text.size() - end.size()) == end) << text;
    EXPECT_EQ(lower(readFile(logPath)).find(lower(kIdCode)), std::string::npos);
    if (!c.flash.empty()) {
        std::string log;
        ASSERT_TRUE(env->sim->ok("board T1 flash log", &log));
        for (const std::string& e : c.flash)
            EXPECT_NE((log + " ").find(" " + e + " "), std::string::npos) << e << ": " << log;
    }
    expectAnswers(c.after);
    codeNotShown();
    exitProgram(*dlg);
}

// The lines of a whole test after the connection.
const std::vector<std::string> kTestsPass = {"Program Download: OK\n", "Run Test: OK\n",
                                             "Flash Erase: OK\n", "ALL OK\n"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A sound chip behind a TAPSTICK2 whose OCD board answers, and one fault.
ConnectCase tapstick2Fault(const char* name, std::vector<std::string> sim,
                           std::vector<std::string> lines, std::vector<std::string> absent) {
    sim.insert(sim.begin(), {"board T1 ocdboard on", "board T1 clock 5 0"});
    return ConnectCase{name, 0, 0, zjq0Board("tapstick2"), sim, false, lines, absent, "NG", {}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckerConnect,
    ::testing::Values(
        ConnectCase{"Tapstick2RunsTheTests",
                    0,
                    0,
                    zjq0Board("tapstick2"),
                    {"board T1 ocdboard on", "board T1 clock 5 0"},
                    false,
                    std::vector<std::string>{"Target Clock: 5.00MHz [OK]\n",
                                             "Target Power: 5.0V [OK]\n", "Target Reset: ",
                                             "OCD Control Code V1.02\n",
                                             "TAPSTICK2 4100 A V4.06a\n"} +
                        kTestsPass,
                    {"ZJQ0 OCD board is not connected", "Boot swap", "SKIP", "ERROR"},
                    "OK",
                    {"w 0 10", "w 1fc0 10", "e 0", "e 3"}},
        ConnectCase{"TapstickControlBoard",
                    4,
                    0,
                    zjq0Board("tapstick:core=0"),
                    {"board T1 clock 5 0", "board T1 ctlboard 12340105"},
                    false,
                    std::vector<std::string>{"Target Clock: 5.00MHz [OK]\n", "TAPSTICK ZJQ0 ",
                                             "Control Board    1234 01.05\n"} +
                        kTestsPass,
                    {"TAPSTICK2 "},
                    "OK",
                    {}},
        ConnectCase{"LtpxRunsTheTests",
                    6,
                    0,
                    zjq0Board("ltpx1:com=COM5,fwkind=2", kIdCode, "L1"),
                    {"board L1 clock 5 0"},
                    false,
                    std::vector<std::string>{"OCD Control Code V1.02\n", "TAPSTICK2 "} +
                        kTestsPass,
                    {"Target Power"},
                    "OK",
                    {}},
        ConnectCase{"FlashKind2StepsOnce",
                    0,
                    0,
                    zjq0Board("tapstick2"),
                    {"board T1 ocdboard on", "board T1 clock 5 0", "board T1 ident 2 0"},
                    false,
                    std::vector<std::string>{"OCD Control Code V2.00\n"} + kTestsPass,
                    {"ERROR"},
                    "OK",
                    {}},
        ConnectCase{"FlashKind3",
                    0,
                    0,
                    zjq0Board("tapstick2"),
                    {"board T1 ocdboard on", "board T1 clock 5 0", "board T1 ident 3 0"},
                    false,
                    std::vector<std::string>{"OCD Control Code V3.00\n"} + kTestsPass,
                    {"ERROR"},
                    "OK",
                    {}},
        ConnectCase{"NoOcdBoard",
                    0,
                    0,
                    zjq0Board("tapstick2"),
                    {"board T1 clock 5 0"},
                    false,
                    {"Target Clock: 5.00MHz [OK]\n", "Target Power: 5.0V [OK]\n",
                     "ZJQ0 OCD board is not connected\n"},
                    {"Target Reset"},
                    "NG",
                    {}},
        ConnectCase{"SocketClockWhenInternal",
                    0,
                    1,
                    zjq0Board("tapstick2"),
                    {"board T1 ocdboard on", "board T1 clock 5 0"},
                    false,
                    {},
                    {"Target Clock"},
                    "Select socket clock.",
                    {}},
        ConnectCase{"NoPowerNoBoard",
                    0,
                    0,
                    zjq0Board("tapstick2"),
                    {"board T1 clock 0 0", "board T1 power off"},
                    false,
                    {"Target Clock: 0.00MHz [NG]\n", "Target Power: 0.0V [NG]\n"},
                    {"ZJQ0 OCD board is not connected"},
                    "NG",
                    {}},
        ConnectCase{"DriverMissing",
                    0,
                    0,
                    zjq0Board("tapstick2"),
                    {"board T1 ocdboard on", "board T1 clock 5 0"},
                    true,
                    {"Target Reset: ", "Monitor Write Error: ret=0ca0\n"},
                    {"OCD Control"},
                    "NG",
                    {}},
        ConnectCase{"WrongIdCode",
                    0,
                    0,
                    zjq0Board("tapstick2", kTwentyF),
                    {"board T1 ocdboard on", "board T1 clock 5 0"},
                    false,
                    {"Target Reset: ", "Incorrect ID code\n"},
                    {"OCD Control"},
                    "NG",
                    {}},
        tapstick2Fault("StackDetectorOff", {"board T1 cpu detector sp off"},
                       {"Program Download: OK\n", "Run Test: ERROR:SP Break Test\n"},
                       {"Flash Erase", "ALL OK"}),
        tapstick2Fault("ExecutionDetectorOff", {"board T1 cpu detector exec off"},
                       {"Run Test: Break Timeout\nERROR:Execute Break Test1\n"}, {"Flash Erase"}),
        tapstick2Fault("AccessDetectorOff", {"board T1 cpu detector access off"},
                       {"Run Test: ERROR:SFR Access Break Test\n"}, {"Flash Erase"}),
        // Faults of the self-programming library where only the checker's
        // own calls meet them, not the driver's check.
        tapstick2Fault("FlashWriteFails", {"board T1 flash fail 4 7 1fc0"},
                       {"Program Download: _FlashWordWrite Error: ret=07H,adr=1fc0H\n"},
                       {"Run Test", "Program Download: OK"}),
        tapstick2Fault("EraseFails", {"board T1 flash fail 3 5 3"},
                       {"Run Test: OK\n", "Flash Erase:_FlashBlockErase Error: ret=05H,block=3\n"},
                       {"ALL OK"}),
        // Mode 5, the TAPSTICK+ of the ZJQ0S family: a connection check alone
        // (hwsim's clock bytes in hex: 1 35 is 1.53 MHz).
        ConnectCase{"PlusMajor2RoundsTheClock",
                    5,
                    0,
                    zjq0Board("tapstick:core=s"),
                    {"board T1 clock 1 35", "board T1 ident 2 0", "board T1 ctlboard 12340105"},
                    false,
                    {"Target Clock: 2.00MHz [OK]\n", "Target Power: 5.00V [OK]\n",
                     "Target Reset: ", "OCD Control Code V2.00\n", "TAPSTICK ZJQ0S 4100 A V4.06a\n",
                     "Control Board      1234 01.05\n", "ALL OK\n"},
                    {"I/O Board", "Retry", "Program Download"},
                    "OK",
                    {},
                    {{"board T1 flash log", ""}}},
        ConnectCase{"PlusMajor1IoBoard",
                    5,
                    0,
                    zjq0Board("tapstick:core=s"),
                    {"board T1 clock 1 31", "board T1 ident 1 3", "board T1 poke f8f0 0201341204030002"},
                    false,
                    {"Target Clock: 1.49MHz [OK]\n", "Target Power: ON\n", "Target Reset: ",
                     "OCD Control Code V1.03\n", "TAPSTICK ZJQ0S ", "Control Board      ",
                     "I/O Board           1234 01.02 03.04  \n", "ALL OK\n"},
                    {"Target Power: 5"},
                    "OK",
                    {}},
        ConnectCase{"PlusPowerOnDetection",
                    5,
                    0,
                    zjq0Board("tapstick:core=s"),
                    {"board T1 clock 5 0", "board T1 ident 1 0", "board T1 poc off"},
                    false,
                    {"Target Power: POC\n", "I/O Board ", "ALL OK\n"},
                    {},
                    "OK",
                    {}},
        ConnectCase{"PlusSocketClockWhenInternal",
                    5,
                    1,
                    zjq0Board("tapstick:core=s"),
                    {"board T1 clock 5 0"},
                    false,
                    {"TAPSTICK ZJQ0S 4100 A V4.06a\n"},
                    {"Target Clock", "Target Power"},
                    "Select socket clock.",
                    {}},
        ConnectCase{"PlusNoPower",
                    5,
                    0,
                    zjq0Board("tapstick:core=s"),
                    {"board T1 clock 5 0", "board T1 power off"},
                    false,
                    {"Target Clock: 5.00MHz [OK]\n", "Target Power: OFF\n", "TAPSTICK ZJQ0S "},
                    {"Target Reset"},
                    "NG",
                    {}},
        ConnectCase{"PlusWrongIdCode",
                    5,
                    0,
                    zjq0Board("tapstick:core=s", kTwentyF),
                    {"board T1 clock 5 0"},
                    false,
                    {"Target Clock: 5.00MHz [OK]\n", "Incorrect ID code\n", "TAPSTICK ZJQ0S "},
                    {"Target Reset", "Retry"},
                    "NG",
                    {}},
        ConnectCase{"PlusFlashErasedByTheCheck",
                    5,
                    0,
                    zjq0Board("tapstick:core=s"),
                    {"board T1 clock 5 0", "board T1 security once 23 3"},
                    false,
                    {"Incorrect ID code. Flash erase done.\n", "TAPSTICK ZJQ0S "},
                    {"Target Reset"},
                    "NG",
                    {}},
        // A communication error: the monitor pinged and stopped, the byte at
        // 0xFB0C cleared, the check once more; the chip's flash untouched.
        ConnectCase{"PlusRetriesAfterACommunicationError",
                    5,
                    0,
                    zjq0Board("tapstick:core=s"),
                    {"board T1 clock 5 0", "board T1 security once 23 1",
                     "board T1 poke fb0c 5a"},
                    false,
                    {"Target Clock: 5.00MHz [OK]\n", "Retry...\n", "OCD Control Code V",
                     "ALL OK\n"},
                    {"Communication Error"},
                    "OK",
                    {},
                    {{"board T1 peek fb0c 1", "00"}, {"board T1 flash log", ""}}}),
    [](const ::testing::TestParamInfo<ConnectCase>& i) { return std::string(i.param.name); });

// A run that fails in its break tests leaves the test program in the
// flash: the next run skips the download, and tells the boot swap.
TEST_F(CheckerGui, SecondRunSkipsTheDownload) {
    auto dlg = start({zjq0Board("tapstick2")}, zjq0Profile(0),
                     {"board T1 ocdboard on", "board T1 clock 5 0", "board T1 cpu detector access off"});
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    click(*dlg, IDC_TEST);
    answer("NG");
    const std::string first = logBox(*dlg);
    expectInOrder(first, {"Program Download: OK\n", "Run Test: ERROR:SFR Access Break Test\n",
                          "Emulator Test End\n\n"});
    ASSERT_TRUE(env->sim->ok("board T1 cpu detector access on"));
    ASSERT_TRUE(env->sim->ok("board T1 flash bootswap on"));
    ASSERT_TRUE(env->sim->ok("board T1 flash clear"));
    click(*dlg, IDC_TEST);
    std::string box;
    ASSERT_TRUE(waitUntil([&] { return run->gui->top("ocdprobe").has_value(); }, 60000))
        << run->describe();
    // The box drawn: its text and its button.
    waitUntil([&] {
        auto top = run->gui->top("ocdprobe");
        int n = 0;
        for (const Win& w : run->gui->windows())
            n += top && w.parent == top->hwnd && w.visible && w.text == "OK";
        return n >= 2;
    });
    run->shot("ocdprobe-zjq0-ok");
    answer("OK", &box);
    EXPECT_EQ(box, "OK");
    const std::string second = afterTime(logBox(*dlg).substr(first.size()));
    expectInOrder(second, {"Program Download: SKIP\n", "Run Test: OK\n",
                           "Boot swap: ON\nFlash Erase: OK\n", "ALL OK\n",
                           "Emulator Test End\n\n"});
    std::string log;
    ASSERT_TRUE(env->sim->ok("board T1 flash log", &log));
    EXPECT_EQ(log.find(" w 1fc0"), std::string::npos) << log << ": nothing programmed";
    EXPECT_NE(log.find(" e 3"), std::string::npos) << log;
    run->shot("ocdprobe-zjq0-log");
    exitProgram(*dlg);
}

// A run while a service program holds the utilities mutex: its box, NG,
// the log after the time line; the program ends.
std::string CheckerGui::withUtilityMutex(const std::string& board, const std::string& profile,
                                         const std::vector<std::string>& sim) {
    auto dlg = start({board}, profile, sim);
    EXPECT_TRUE(dlg) << (run ? run->describe() : "");
    if (!dlg) return "";
    hwsimtest::Child helper = env->helper();
    EXPECT_EQ(helper.call("mutex TAPSTICK2 Utilities Mutex Flag").substr(0, 2), "ok");
    click(*dlg, IDC_TEST);
    answer("Related software of TAPSTICK2 already started");
    answer("NG");
    const std::string text = afterTime(logBox(*dlg));
    EXPECT_EQ(helper.call("close TAPSTICK2 Utilities Mutex Flag"), "ok");
    exitProgram(*dlg);
    return text;
}

// A service program that holds the utilities mutex when the driver's check
// ends: the checker cannot claim it back, says so and runs no step.
TEST_F(CheckerGui, UtilityHoldingTheMutexAfterTheDriverCheck) {
    const std::string text = withUtilityMutex(zjq0Board("tapstick2"), zjq0Profile(0),
                                              {"board T1 ocdboard on", "board T1 clock 5 0"});
    EXPECT_EQ(text, "Emulator Test End\n\n") << "no step of the sequence";
}

struct Refused {
    const char* mutex;
    const char* text;
};

class CheckerStartup : public CheckerGui, public ::testing::WithParamInterface<Refused> {};

// Another checker, or another of the adapter's service programs: the
// message, and the program ends.
TEST_P(CheckerStartup, IsRefusedAndEnds) {
    env = std::make_unique<utiltest::UtilEnv>("ocdprobe", std::vector<std::string>{});
    ASSERT_TRUE(env->ready());
    hwsimtest::Child helper = env->helper();
    ASSERT_EQ(helper.call(std::string("mutex ") + GetParam().mutex).substr(0, 2), "ok");
    run = std::make_unique<utiltest::GuiRun>(*env, false);
    ASSERT_TRUE(run->ready()) << run->describe();
    answer(GetParam().text, nullptr, true);
    int status = -1;
    ASSERT_TRUE(run->waitExit(15000, &status)) << run->describe();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(helper.call(std::string("close ") + GetParam().mutex), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Mutexes, CheckerStartup,
    ::testing::Values(Refused{"TAPSTICK2 OCDChecker Mutex Flag", "OCD Checker already started"},
                      Refused{"TAPSTICK2 Utilities Mutex Flag",
                              "Related software of TAPSTICK2 already started"}),
    [](const ::testing::TestParamInfo<Refused>& i) { return std::to_string(i.index); });

} // namespace

// A ZJQ0R chip behind a TAPSTICK2 (mode 3) or an LT/PX-1 (mode 9).
struct Zjq0rCase {
    const char* name;
    int mode;
    bool idCheck;                  // the ID Code box checked (the default code in it)
    std::vector<std::string> sim;  // control lines before the start
    std::vector<std::string> lines;
    std::vector<std::string> absent;
    std::string box;
    // Tokens of hwsim's request trail that must show, and that must not.
    std::vector<std::string> trail, noTrail;
    // hwsim control lines afterwards and their answers (after "ok").
    std::vector<std::pair<std::string, std::string>> after = {};
    const char* chip = "dr1021";
};

class CheckerZjq0r : public CheckerGui, public ::testing::WithParamInterface<Zjq0rCase> {};

TEST_P(CheckerZjq0r, RunsTheTests) {
    const Zjq0rCase& c = GetParam();
    const std::string board =
        (c.mode == 9 ? "ltpx1:com=COM5,fwkind=4,instance=T1" : "tapstick2:instance=T1") +
        std::string(",chip=") + MVX_DEVICE_DIR + "/" + c.chip + ".zjq";
    auto dlg = start({board},
                     "Emulator=" + std::to_string(c.mode) + "\nDeviceDirQ0R=" + MVX_DEVICE_DIR +
                         "\nDeviceQ0R=ZJQ0R" + (c.chip + 2) + "\nClock=0\n",
                     c.sim);
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    if (c.idCheck) {
        ASSERT_TRUE(checkIdBox(*dlg));
    }
    std::string trail;
    ASSERT_TRUE(env->sim->ok("board T1 trail", &trail));
    const std::string text =
        pressTest(*dlg, c.box, c.lines, c.absent, std::string("ocdprobe-zjq0r-") + c.name);
    ASSERT_TRUE(env->sim->ok("board T1 trail", &trail));
    trail = " " + trail + " ";
    for (const std::string& t : c.trail)
        EXPECT_NE(trail.find(" " + t), std::string::npos) << t << ":" << trail;
    for (const std::string& t : c.noTrail)
        EXPECT_EQ(trail.find(" " + t), std::string::npos) << t << ":" << trail;
    expectAnswers(c.after);
    codeNotShown();
    exitProgram(*dlg);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckerZjq0r,
    // The connection's 0B with 1 holds the reset: its line reads low.
    ::testing::Values(Zjq0rCase{"Tapstick2WithIdCode",
                                3,
                                true,
                                {},
                                {"Target Power: 5.0V [OK]\n", "Target Reset: LOW\n", "TAPSTICK2 ",
                                 "Program Download: OK\n", "Run Test:  OK\n", "Flash Erase: OK\n",
                                 "ALL OK\n"},
                                {},
                                "OK",
                                {},
                                {},
                                // The adapter allowed flash programming (unit 292),
                                // the flash erased at the end.
                                {{"board T1 flashperm", "01"},
                                 {"board T1 peek 0 200", std::string(1024, 'f')}}},
                      // No break-byte status: the test program stays in the flash
                      // with the code at 196-205, the NOPs from 0x00180, the break byte.
                      Zjq0rCase{"SecondBreakRunFails",
                                3,
                                true,
                                {"board T1 breakstatus 10"},
                                {"Program Download: OK\n", "Run Test: ERROR:Execute Break Test2\n"},
                                {"Flash Erase", "ALL OK"},
                                "NG",
                                {},
                                {},
                                {{"board T1 peek 180 8", "000000000000ffff"},
                                 {"board T1 peek c4 a", "5a3c1e7b9d2f4a6c8e0b"}}},
                      // The box unchecked: the chip's programming interface never
                      // asked, the default code in the image. The chip of four
                      // blocks: the final erase goes block by block.
                      Zjq0rCase{"NoIdCode",
                                3,
                                false,
                                {},
                                {"Target Reset: ", "Program Download: OK\n", "Run Test:  OK\n",
                                 "Flash Erase: OK\n", "ALL OK\n"},
                                {},
                                "OK",
                                {"f22@0-3fff"},
                                {"a06 l01 p10", "f14", "a02 a1b a0b a0b"},
                                {},
                                "dr1088"},
                      // Unchecked, the run test failing before the erase: the
                      // setting's code stayed in the image.
                      Zjq0rCase{"NoIdCodeKeepsTheDefaultInTheImage",
                                3,
                                false,
                                {"board T1 breakstatus 10"},
                                {"Program Download: OK\n", "Run Test: ERROR:Execute Break Test2\n"},
                                {"Flash Erase"},
                                "NG",
                                {},
                                {},
                                {{"board T1 peek c4 a", "5a3c1e7b9d2f4a6c8e0b"}}},
                      // The chip acknowledges both probe requests: the adapter's ID
                      // check is skipped, the driver's decides.
                      Zjq0rCase{"ProbeAcknowledged",
                                3,
                                true,
                                {"board T1 pstatus 14 6"},
                                {"Program Download: OK\n", "ALL OK\n"},
                                {},
                                "OK",
                                {"p16 f0 f14 fsame l01"},
                                {"fsame l01 a02"}},
                      // The adapter's check answers 3: no prefix, the driver's check agrees.
                      Zjq0rCase{"FlashErasedByTheCheck",
                                3,
                                true,
                                {"board T1 tstatus 3"},
                                {"TAPSTICK2 ", "Incorrect ID code. Flash erase done.\n"},
                                {"Program Download", "Run Test"},
                                "NG",
                                {},
                                {}},
                      Zjq0rCase{"WrongIdCode",
                                3,
                                true,
                                {"board T1 tstatus 2"},
                                {"TAPSTICK2 ", "Incorrect ID code\n"},
                                {"Program Download", "Flash erase done"},
                                "NG",
                                {},
                                {}},
                      // Mode 9: no power line; the driver over the LT/PX-1.
                      Zjq0rCase{"LtpxWithIdCode",
                                9,
                                true,
                                {},
                                {"Target Reset: ", "TAPSTICK2 ", "Program Download: OK\n",
                                 "Run Test:  OK\n", "Flash Erase: OK\n", "ALL OK\n"},
                                {"Target Power"},
                                "OK",
                                // No voltage limit; reset code FF, the chip's reset
                                // and probe frames on the adapter's own form.
                                {"a07 a07 a0b f0 f14 fsame l01 a02"},
                                {}},
                      Zjq0rCase{"NoPower",
                                3,
                                false,
                                {"board T1 power 0"},
                                {"Target Power: 0.0V [NG]\n"},
                                {"Target Reset", "Program Download"},
                                "NG",
                                {},
                                {}}),
    [](const ::testing::TestParamInfo<Zjq0rCase>& i) { return std::string(i.param.name); });

// A service program that takes the utilities mutex while the ZJQ0R driver
// downloads: the box, the prefix line ends " NG", the test ends NG.
TEST_F(CheckerGui, Zjq0rUtilityTakesTheMutexDuringTheDownload) {
    const std::string text = withUtilityMutex(
        std::string("tapstick2:instance=T1,chip=") + MVX_DEVICE_DIR + "/dr1088.zjq",
        std::string("Emulator=3\nDeviceDirQ0R=") + MVX_DEVICE_DIR + "\nDeviceQ0R=ZJQ0R1088\n", {});
    expectInOrder(text, {"TAPSTICK2 ", "Program Download: NG\n", "Emulator Test End\n"});
    EXPECT_EQ(text.find("Run Test"), std::string::npos) << text;
}

// A ZJQ0S chip behind a TAPSTICK2 (mode 2) or an LT/PX-1 (mode 8).
struct Zjq0sCase {
    const char* name;
    int mode;
    const char* device;             // ZJQ0S3 (PIF3) or ZJQ0S1; "": a folder without one
    std::string board;              // the board's keys after its kind
    std::vector<std::string> sim;   // control lines before the start
    std::vector<std::string> lines; // after the time line, in order
    std::vector<std::string> absent;
    std::string box;
    std::vector<std::pair<std::string, std::string>> after = {};
};

class CheckerZjq0s : public CheckerGui, public ::testing::WithParamInterface<Zjq0sCase> {};

TEST_P(CheckerZjq0s, RunsTheTests) {
    const Zjq0sCase& c = GetParam();
    const std::string kind = c.mode == 8 ? "ltpx1:com=COM5,fwkind=3," : "tapstick2:";
    auto dlg = start({kind + "core=s,instance=T1" + c.board},
                     "Emulator=" + std::to_string(c.mode) + "\nDeviceDirQ0S=@DIR@/" +
                         (*c.device ? "s" : "w") + "\nDeviceQ0S=" + c.device + "\n",
                     c.sim);
    ASSERT_TRUE(dlg) << (run ? run->describe() : "");
    pressTest(*dlg, c.box, c.lines, c.absent);
    expectAnswers(c.after);
    exitProgram(*dlg);
}

const std::vector<std::string> kZjq0sPass = {"Target Reset: HIGH\n", "TAPSTICK2 4100 A V1.10\n",
                                             "Program Download: OK\n", "Run Test: OK\n",
                                             "Flash Erase: OK\n", "ALL OK\n"};

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckerZjq0s,
    ::testing::Values(
        // Blank blocks are not erased first; the count 600000 gives 1000 and 326.
        Zjq0sCase{"Pif3DownloadsItsVariant",
                  2,
                  "ZJQ0S3",
                  ",pif=3",
                  {},
                  kZjq0sPass,
                  {"ERROR", "Break Timeout"},
                  "OK",
                  {{"board T1 zjq0s log", "b0 b1 b2 w0 c0 w1 c1 w2 c2 e0 b0 e1 b1 e2 b2"},
                   {"board T1 zjq0s timing", "1000 326"}}},
        // A non-blank block is erased once before the download.
        Zjq0sCase{"NonBlankBlockErasedOnce",
                  2,
                  "ZJQ0S1",
                  "",
                  {"board T1 zjq0s program 1 00"},
                  kZjq0sPass,
                  {},
                  "OK",
                  {{"board T1 zjq0s log", "b0 b1 e1 b1 b2 w0 c0 w1 c1 w2 c2 e0 b0 e1 b1 e2 b2"}}},
        // The PIF1 variant on a PIF3 chip: it stops at 0x00A0.
        Zjq0sCase{"Pif1VariantOnAPif3Chip",
                  2,
                  "ZJQ0S1",
                  ",pif=3",
                  {},
                  {"Program Download: OK\n", "Run Test:ERROR:Execute Break Test1\n"},
                  {"Flash Erase", "ALL OK"},
                  "NG"},
        Zjq0sCase{"ChipNeverStops",
                  2,
                  "ZJQ0S1",
                  "",
                  {"board T1 zjq0s stop off"},
                  {"Run Test:Break Timeout\nERROR:Execute Break Test1\n"},
                  {"Flash Erase"},
                  "NG"},
        Zjq0sCase{"OtherClockCount",
                  2,
                  "ZJQ0S1",
                  "",
                  {"board T1 clockcount 1200000"},
                  kZjq0sPass,
                  {},
                  "OK",
                  {{"board T1 zjq0s timing", "2000 653"}}},
        Zjq0sCase{"NoDeviceInTheFolder",
                  2,
                  "",
                  "",
                  {},
                  {"TAPSTICK2 4100 A V1.10\n", "Error: reading in device file.\n"},
                  {"Program Download"},
                  "NG"},
        Zjq0sCase{"LtpxForms",
                  8,
                  "ZJQ0S3",
                  ",pif=3",
                  {},
                  kZjq0sPass,
                  {},
                  "OK",
                  {{"board T1 zjq0s log", "b0 b1 b2 w0 c0 w1 c1 w2 c2 e0 b0 e1 b1 e2 b2"}}}),
    [](const ::testing::TestParamInfo<Zjq0sCase>& i) { return std::string(i.param.name); });
