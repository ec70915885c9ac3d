// The Tcl console as a person meets it: opened from the Browse menu by
// clicks, commands typed with real keys, their answers; the start-up
// script run in it.
#include "accept_session.h"
#include "../tcltest.h"

#include <chrono>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <sstream>

using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;

namespace accept {

namespace {

using tcltest::readFile;

uint64_t cpuCount(hwsimtest::Hwsim& sim) {
    std::string n;
    return sim.ok("board T1 cpu count", &n) ? std::stoull(n, nullptr, 16) : 0;
}

struct Console {
    explicit Console(Session& session) : t(session) {}
    tcltest::TempDir tmp;
    Session& t;
    std::optional<Win> frame;
    static constexpr uint32_t kLoop = 0xFB00;

    // Connected to a chip that loops in RAM from its reset vector.
    bool connect() {
        auto dlg = t.configDialog();
        if (!dlg || !t.sim->ok("board T1 poke FB00 00FAFD") ||
            !t.sim->ok("board T1 program 0 00FB"))
            return false;
        if (!t.connectWithOk(*dlg, 5000)) return false;
        return waitUntil([&] { return (frame = t.mainFrame()) && frame->active; });
    }
    bool menuItem(const std::string& menu, const std::string& text) {
        return t.pickMenu(*frame, menu, text);
    }
    std::vector<Win> consoles() {
        std::vector<Win> out;
        for (const Win& w : t.gui->windows())
            if (w.parent && w.text == "Console" && w.visible) out.push_back(w);
        return out;
    }
    // A click into the console, as a person does before typing; true once
    // Tk gives it the keys (on two looks in a row: the toolkit may take the
    // X focus back a moment, and the console takes it again).
    bool clickIn() {
        t.screen->click(consoles().at(0).r);
        int looks = 0;
        return waitUntil([&] {
            looks = t.gui->value("tkfocus").empty() ? 0 : looks + 1;
            return looks >= 2;
        });
    }
    // A line typed into the console; what it wrote into OUT once it is there.
    std::string answer(const std::string& script, int ms = 10000) {
        const std::string out = tmp.dir + "/answer" + std::to_string(++n_) + ".txt";
        t.screen->type("set f [open " + out + " w]; puts $f [" + script + "]; close $f\n");
        std::string text;
        waitUntil(
            [&] {
                text = readFile(out);
                return !text.empty();
            },
            ms);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    int n_ = 0;
};

} // namespace

// Browse > Console shows tkcon in an MDI window; typed commands answer;
// "go" and "stop" run and stop the chip; the stop's cause is printed; a
// second Browse > Console raises the same window.
TEST_P(Session, ConsoleFromTheBrowseMenuRunsTypedCommands) {
    // A window manager gives the focus to the main window first and the
    // console takes it back a moment later: keys typed at once may miss it.
    if (GetParam()) GTEST_SKIP() << "typing races the window manager's focus";
    Console c(*this);
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.menuItem("Browse", "Console"));
    ASSERT_TRUE(waitUntil([&] { return c.consoles().size() == 1; }, 20000)) << gui->log();
    ASSERT_TRUE(c.clickIn()) << "the console never took the keyboard";
    EXPECT_EQ(c.answer("expr {6*7}"), "42");
    screen->grab(bin_ + "/console-" + testName() + ".png");
    EXPECT_EQ(c.answer("catch stop r; set r"), "Program has been stopped.");

    const uint64_t before = cpuCount(*sim);
    EXPECT_EQ(c.answer("go"), "");
    EXPECT_TRUE(waitUntil([&] { return cpuCount(*sim) > before + 100; }));
    EXPECT_EQ(c.answer("catch go r; set r"), "Program is running.");
    EXPECT_EQ(c.answer("stop"), "");
    const uint64_t stoppedAt = cpuCount(*sim);
    EXPECT_EQ(cpuCount(*sim), stoppedAt);
    const std::string shown = c.answer("tkcon console get 1.0 end");
    EXPECT_NE(shown.find(" at 0xfb0"), std::string::npos) << shown;

    // "mdi": a reserved title, and a size that keeps the corner.
    EXPECT_EQ(c.answer("catch {mdi title console} r; set r"), "A reserved name.");
    const Win before1 = c.consoles().at(0);
    // The window opened at its kind's size, 450 x 200; the client area follows.
    EXPECT_EQ(c.answer("mdi geometry 300 250"), "");
    ASSERT_TRUE(waitUntil([&] {
        auto w = c.consoles();
        return !w.empty() && w[0].r.w == before1.r.w - 150 && w[0].r.h == before1.r.h + 50;
    })) << c.consoles().at(0).r.w
        << "x" << c.consoles().at(0).r.h << " was " << before1.r.w << "x" << before1.r.h;
    EXPECT_EQ(c.consoles().at(0).r.x, before1.r.x);
    EXPECT_EQ(c.consoles().at(0).r.y, before1.r.y);

    ASSERT_TRUE(c.menuItem("Browse", "Console"));
    ASSERT_TRUE(c.clickIn());
    EXPECT_EQ(c.answer("expr 1"), "1");
    EXPECT_EQ(c.consoles().size(), 1u);
}

// "-SCRIPT:" runs its file in the console once the session is open: a
// download into the chip's RAM, a run and a stop; "dbgexit" ends with 0.
TEST_P(Session, StartupScriptRunsInTheConsoleAndDbgexitEnds) {
    tcltest::TempDir tmp;
    const std::string out = tmp.dir + "/startup.txt";
    const std::string bin = tmp.dir + "/loop.bin";
    const std::string script = tmp.dir + "/start.tcl";
    // NOP, then BR back to it.
    std::ofstream(bin, std::ios::binary) << std::string("\x00\xFA\xFD", 3);
    std::ofstream(script) << "set f [open " << out << " w]\n"
                          << "puts $f [list download [catch {download -binary " << bin
                          << " 0xFE00} r] $r]\n"
                          << "puts $f [list go [catch go r] $r]\n"
                          << "after 300\n"
                          << "puts $f [list stop [catch stop r] $r]\n"
                          << "close $f\n"
                          << "dbgexit\n";
    gui.reset();
    ASSERT_TRUE(instanceMutexFree()) << "the first program's mutex is still held";
    gui = std::make_unique<guidrive::Gui>(*screen, bin_ + "/mvxgui",
                                          std::vector<std::string>{"-SCRIPT:" + script});
    ASSERT_TRUE(gui->ready()) << gui->log();
    ASSERT_TRUE(sim->ok("board T1 program 0 00FE"));
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    const uint64_t before = cpuCount(*sim);
    // Only OK: the script's dbgexit may end the program before the frame
    // could be seen enabled.
    auto ok = gui->control(*dlg, IDOK);
    ASSERT_TRUE(ok);
    screen->click(ok->r);
    int status = -1;
    ASSERT_TRUE(gui->process().waitExit(60000, &status)) << gui->log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = readFile(out);
    EXPECT_NE(text.find("download 0 {}"), std::string::npos) << text;
    EXPECT_NE(text.find("go 0 {}"), std::string::npos) << text;
    EXPECT_NE(text.find("stop 0 {}"), std::string::npos) << text;
    std::string bytes;
    EXPECT_TRUE(sim->ok("board T1 peek FE00 3", &bytes));
    EXPECT_EQ(strcasecmp(bytes.c_str(), "00FAFD"), 0) << bytes;
    EXPECT_GT(cpuCount(*sim), before + 100); // it ran
}

INSTANTIATE_TEST_SUITE_P(Wm, Session, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace accept
