// Break events as a person meets them today: an add-on's command sets a
// break before execution (nothing else a person reaches sets one yet), Run >
// Go stops there and the status bar names the event, Run > Delete All Break
// Points deletes it (the add-on hears of it) and the next Go runs on.
#include "accept_session.h"
#include "res/filedlg_ids.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace accept {
namespace {

using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;

constexpr uint32_t kLoop = 0xFB00;
constexpr uint32_t kBreakAt = 0xFB02;

uint64_t cpuCount(hwsimtest::Hwsim& sim) {
    std::string n;
    return sim.ok("board T1 cpu count", &n) ? std::stoull(n, nullptr, 16) : 0;
}

class EventsAccept : public Session {
  public:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        ASSERT_TRUE(tmp);
        log_ = std::string(tmp) + "/brkaddon.log";
        unlink(log_.c_str());
        // Not in the test add-ons' folder, which the add-on manager's tests load whole.
        registerAddon(hwsimtest::binDir() + "/addon-tests/events/brkaddon.so");
        if (HasFatalFailure()) return;
        guiEnv = {"MVX_BRKADDON_CMD=" + std::to_string(ID_OPT_DEBUGGER), "MVX_BRKADDON_LOG=" + log_,
                  "MVX_BRKADDON_ADDR=" + breakAt()};
        Session::SetUp();
    }
    // Where the add-on sets its break: an address or FILE#LINE.
    virtual std::string breakAt() const {
        char addr[16];
        std::snprintf(addr, sizeof addr, "0x%X", kBreakAt);
        return addr;
    }
    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "add-on log:\n%s\n", addonLog().c_str());
        Session::TearDown();
    }
    std::string addonLog() {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The add-on's line that begins with PREFIX; empty when none.
    std::string logged(const std::string& prefix) {
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);)
            if (l.rfind(prefix, 0) == 0) return l;
        return "";
    }
    // Connected to a chip that loops in RAM from its reset vector: NOP NOP
    // NOP, then BR back to the first.
    bool open() {
        auto dlg = configDialog();
        if (!dlg || !sim->ok("board T1 poke FB00 000000FAFB") ||
            !sim->ok("board T1 program 0 00FB"))
            return false;
        if (!connectWithOk(*dlg, 5000)) return false;
        return waitUntil([&] { return (frame = mainFrame()) && frame->active; });
    }
    // The add-on's break set by the pick of its command; false when it failed.
    bool arm() {
        if (!menu("Option", "Debugger Option...")) return false;
        waitUntil([&] { return !logged("armed").empty() || !logged("failed").empty(); });
        return !logged("armed").empty();
    }
    bool menu(const std::string& popup, const std::string& item) {
        waitUntil([&] {
            auto f = mainFrame();
            return f && f->active;
        });
        return pickMenu(*frame, popup, item);
    }
    std::string log_;
    std::optional<Win> frame;
};

TEST_P(EventsAccept, DeleteAllBreakPointsRemovesTheBreakThatStoppedGo) {
    ASSERT_TRUE(open()) << gui->log();
    // Nothing to delete yet: the command asks nothing and the chip runs on.
    ASSERT_TRUE(menu("Run", "Delete All Break Points"));
    ASSERT_TRUE(arm()) << addonLog();
    const std::string armed = logged("armed");
    unsigned cond = 0, kernelBreak = 0;
    ASSERT_EQ(std::sscanf(armed.c_str(), "armed %u %u", &cond, &kernelBreak), 2) << armed;

    // Go stops before the NOP at the break; the status bar names the event.
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(waitUntil([&] { return stoppedPane(statusPane(5)) && pc() == kBreakAt; }))
        << gui->value("statusbar") << " pc " << std::hex << pc();
    EXPECT_TRUE(waitUntil([&] { return statusPane(6) == "Before Execution: \"AddonEvt\""; }))
        << gui->value("statusbar");
    char pcText[16];
    std::snprintf(pcText, sizeof pcText, "%04X", kBreakAt);
    EXPECT_EQ(statusPane(3), pcText);

    // Delete All Break Points: the add-on hears of the kernel break.
    ASSERT_TRUE(menu("Run", "Delete All Break Points"));
    ASSERT_TRUE(waitUntil([&] { return !logged("1381 ").empty(); })) << addonLog();
    EXPECT_EQ(logged("1381 "), "1381 " + std::to_string(kernelBreak) + " 0");
    EXPECT_EQ(logged("1380 "), "");
    // No box: nothing was refused.
    for (const Win& w : gui->windows())
        EXPECT_FALSE(!w.parent && w.visible && w.cls == "#32770") << w.text;

    // Go now runs through the loop, the address of the break again and again.
    const uint64_t before = cpuCount(*sim);
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(waitUntil([&] { return statusPane(5) == "RUN"; })) << gui->value("statusbar");
    ASSERT_TRUE(waitUntil([&] { return cpuCount(*sim) > before + 1000; }))
        << "the chip does not run: pc " << std::hex << pc();
    EXPECT_EQ(statusPane(5), "RUN") << gui->value("statusbar");
    const uint32_t p = pc();
    EXPECT_TRUE(p >= kLoop && p < kLoop + 5) << std::hex << p;
    ASSERT_TRUE(menu("Run", "Stop"));
    EXPECT_TRUE(waitUntil([&] { return statusPane(6) == "Manual Break"; }))
        << gui->value("statusbar");
    screen->grab(bin_ + "/accept-events-" + testName() + ".png");
}

// demo0103, which its project downloads at the start, with the add-on's
// break before util.c line 9 (0x0044).
class ProgramEventsAccept : public EventsAccept {
  public:
    std::vector<std::string> startArgs() override {
        return {writeProject("demo", "F0103", "File1=" + demo() + "\nLoadFilter1=5\n")};
    }
    std::string breakAt() const override { return "util.c#9"; }
    std::string demo() const {
        char real[PATH_MAX];
        return realpath((bin_ + "/../programs/demo0103.lmf").c_str(), real) ? real : "";
    }
    // The program's symbols known once the project's download is done.
    bool loaded() {
        if (!waitUntil([&] { return gui->value("main") == "10"; })) return false;
        return (frame = activeFrame()).has_value();
    }
    // Run > CPU Reset, then Run > Go; true once the chip runs or has stopped
    // again. GOAT, when given, gets the chip's instruction count as the Go is picked.
    bool goFromReset(uint64_t* goAt = nullptr) {
        if (!menu("Run", "CPU Reset") || !waitUntil([&] { return pc() == 0x10; })) return false;
        const uint64_t before = cpuCount(*sim);
        if (goAt) *goAt = before;
        return menu("Run", "Go") && waitUntil([&] { return cpuCount(*sim) > before; });
    }
    // File > Debugger Reset... with Symbol (ticked by a click unless the
    // dialog keeps it from its last OK); true once the box that the event's
    // symbol cannot be evaluated is answered and the symbols are gone.
    bool resetSymbols(bool ticked) {
        if (!menu("File", "Debugger Reset...")) return false;
        auto reset = dialog("Reset Debugger");
        auto symbol = reset ? gui->control(*reset, IDC_RST_SYMBOL) : std::nullopt;
        if (!symbol) return false;
        // The click that ticks it gives it the keyboard.
        if (!ticked) {
            screen->click(symbol->r);
            if (!waitUntil([&] {
                    auto b = gui->control(*reset, IDC_RST_SYMBOL);
                    return b && b->focus;
                }))
                return false;
        }
        if (!press(reset, IDOK) || !press(boxSaying("can't be evaluated"), IDOK)) return false;
        return waitUntil([&] {
            auto f = mainFrame();
            return gui->value("main").empty() && f && f->enabled && f->active;
        });
    }
    bool stoppedAtTheBreak() {
        return waitUntil([&] {
            return stoppedPane(statusPane(5)) && pc() == 0x44 &&
                   statusPane(6) == "Before Execution: \"AddonEvt\"";
        });
    }
};

// Debugger Reset of the symbols leaves the line without an address (the
// box says so); downloaded again the break stops Go there again; after
// another symbol reset Go runs past it. (The program's free run pushes its
// stack down through RAM until it overwrites the chip's debug control byte,
// whose one-step bit then stops it at add's entry, about 19 ms after the Go
// on hwsim's CPU: it comes last, and its instructions count from the Go.)
TEST_P(ProgramEventsAccept, SymbolResetInvalidatesTheBreakAndADownloadRevalidatesIt) {
    // The project's settings connect without the Configuration dialog.
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(arm()) << addonLog();
    ASSERT_TRUE(goFromReset());
    ASSERT_TRUE(stoppedAtTheBreak()) << gui->value("statusbar") << " pc " << std::hex << pc();

    ASSERT_TRUE(resetSymbols(false));
    ASSERT_TRUE(menu("File", "Download..."));
    auto dl = dialog("Download");
    ASSERT_TRUE(dl);
    ASSERT_TRUE(typeInto(*dl, IDC_FDLG_NAME, demo()));
    ASSERT_TRUE(press(dl, IDOK));
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(goFromReset());
    ASSERT_TRUE(stoppedAtTheBreak()) << gui->value("statusbar") << " pc " << std::hex << pc();

    ASSERT_TRUE(resetSymbols(true));
    uint64_t goAt = 0;
    ASSERT_TRUE(goFromReset(&goAt));
    ASSERT_TRUE(waitUntil([&] { return cpuCount(*sim) > goAt + 1000; }))
        << gui->value("statusbar") << " pc " << std::hex << pc();
    // F2 stops it unless the chip has stopped on its own by now.
    EXPECT_TRUE(waitUntil([&] {
        auto f = mainFrame();
        return f && f->active;
    }));
    screen->key("F2");
    ASSERT_TRUE(waitUntil([&] { return stoppedPane(statusPane(5)); })) << gui->value("statusbar");
    EXPECT_NE(statusPane(6), "Before Execution: \"AddonEvt\"") << gui->value("statusbar");
    screen->grab(bin_ + "/accept-events-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, ProgramEventsAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

INSTANTIATE_TEST_SUITE_P(Wm, EventsAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
