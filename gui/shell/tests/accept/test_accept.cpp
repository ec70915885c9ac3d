// The main job through real input: the Configuration dialog at start-up,
// connecting, Go, Stop and Step, the About box and File > Exit.
#include "accept_session.h"

#include <algorithm>
#include <chrono>
#include <functional>

using guidrive::Item;
using guidrive::Rect;
using guidrive::waitUntil;
using guidrive::Win;

namespace accept {

namespace {

uint64_t cpuCount(hwsimtest::Hwsim& sim) {
    std::string n;
    return sim.ok("board T1 cpu count", &n) ? std::stoull(n, nullptr, 16) : 0;
}

} // namespace

// Clicks work at once: the chip list opens on the first click, F0520 is
// picked by clicks and OK connects.
TEST_P(Session, ChipPickedByClicksAndOkConnects) {
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    screen->grab(bin_ + "/accept-configuration-" + testName() + ".png");
    // Centred on the main frame, which it fits in.
    auto frame0 = mainFrame();
    ASSERT_TRUE(frame0);
    EXPECT_NEAR(dlg->r.cx(), frame0->r.cx(), 2);
    EXPECT_NEAR(dlg->r.cy(), frame0->r.cy(), 2);
    EXPECT_LE(dlg->r.h, frame0->r.h);
    // The Target group (emulator only) is hidden and takes no room: Mask
    // follows Target Power Off at once.
    EXPECT_FALSE(gui->control(*dlg, IDC_CONF_TARGET_GROUP));
    auto powerOff = gui->control(*dlg, IDC_CONF_POWER_GROUP),
         mask = gui->control(*dlg, IDC_CONF_MASK_GROUP);
    ASSERT_TRUE(powerOff && mask);
    EXPECT_LT(mask->r.y - (powerOff->r.y + powerOff->r.h), 20);
    // The probe keeps the security ID code to itself.
    auto idCode = gui->control(*dlg, IDC_CONF_IDCODE);
    ASSERT_TRUE(idCode);
    EXPECT_EQ(idCode->text, std::string(20, '*'));
    // The list opens at the first click on its arrow.
    ASSERT_TRUE(pickChip(*dlg, "F0520")) << "F0520 not picked";
    // Its 1 KB of internal RAM, marked as the chip's own size.
    EXPECT_TRUE(waitUntil([&] {
        auto ram = gui->control(*dlg, IDC_CONF_RAM);
        return ram && ram->text == "1024*";
    })) << gui->control(*dlg, IDC_CONF_RAM)->text;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(connectWithOk(*dlg, 1000)) << "OK did not connect within 1 s";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    // The tool bar shows a stopped, connected target: Go on, Stop off.
    auto bar = gui->ofClass(*frame, "ToolbarWindow32");
    ASSERT_TRUE(bar);
    std::vector<Item> buttons;
    ASSERT_TRUE(waitUntil([&] {
        buttons = gui->items(bar->hwnd);
        auto go = itemNamed(buttons, "▶");
        return go && go->enabled;
    }));
    auto stop = itemNamed(buttons, "■");
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->enabled);
}

// A chip chosen that is not the board's (F0520 of the other monitor family
// on a board with F0103): OK connects with the chosen chip's description
// and no box comes up.
TEST_P(Session, OtherChipThanTheBoardsConnects) {
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(pickChip(*dlg, "F0520"));
    EXPECT_TRUE(connectWithOk(*dlg, 5000)) << "not connected";
    for (const Win& w : gui->windows())
        EXPECT_FALSE(!w.parent && w.visible && w.cls == "#32770") << "a box is up: " << w.text;
}

// About... opens the About box; OK, Return and Escape each close it, and the
// dialog takes clicks afterwards.
TEST_P(Session, AboutOpensAndClosesThreeWays) {
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    for (const char* how : {"click", "Return", "Escape"}) {
        SCOPED_TRACE(how);
        // Keys once it has the keyboard, as a person sees it.
        const std::optional<Win> box = openAbout(*dlg);
        ASSERT_TRUE(box);
        // The adapter named by its model code.
        auto text = gui->control(*box, IDC_ABOUT_TEXT);
        ASSERT_TRUE(text);
        EXPECT_NE(text->text.find("TAPSTICK2 4100 "), std::string::npos) << text->text;
        if (std::string(how) == "click") {
            auto ok = gui->control(*box, IDOK);
            ASSERT_TRUE(ok);
            screen->click(ok->r);
        } else {
            screen->key(how);
        }
        ASSERT_TRUE(waitUntil([&] { return !gui->top("About"); })) << "About did not close";
        ASSERT_TRUE(waitUntil([&] {
            auto d = gui->top("Configuration");
            return d && d->enabled;
        }));
    }
    // Still takes clicks: the chip list opens.
    EXPECT_FALSE(openChipList(*dlg).empty());
    screen->key("Escape");
}

// A click on the dialog under a modal box brings the box back to the front,
// where it takes the next click; the click waits until the window manager
// has made the box active and the X server shows it at its OK button.
TEST_P(Session, ClickOnTheOwnerKeepsTheModalBoxInFront) {
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    const std::optional<Win> box = openAbout(*dlg);
    ASSERT_TRUE(box);
    auto ok = gui->control(*box, IDOK);
    ASSERT_TRUE(ok);
    const Win& d = *dlg;
    // The window manager keeps the box above the dialog it belongs to.
    EXPECT_EQ(screen->transientOwnerTitle("About"), d.text);
    // A place of the dialog that the box does not cover.
    const int x = d.r.x + 10, y = d.r.y + d.r.h - 10;
    ASSERT_FALSE(box->r.contains(Rect{x, y, 1, 1}));
    screen->click(x, y);
    EXPECT_TRUE(waitUntil([&] {
        auto b = gui->top("About");
        return b && b->active && screen->titleAt(ok->r.cx(), ok->r.cy()) == "About" &&
               (!screen->windowManager() || screen->activeTitle() == "About");
    })) << "in front at OK: \""
        << screen->titleAt(ok->r.cx(), ok->r.cy()) << "\"";
    // Still the one that takes clicks.
    screen->click(ok->r);
    EXPECT_TRUE(waitUntil([&] { return !gui->top("About"); })) << [&] {
        std::string s = "at OK: " + screen->titleAt(ok->r.cx(), ok->r.cy()) + "\n";
        for (const Win& w : gui->windows())
            if (!w.parent || w.focus)
                s += w.cls + " " + w.text + (w.active ? " active" : "") +
                     (w.focus ? " focus" : "") + (w.enabled ? " enabled\n" : "\n");
        return s;
    }();
}

// A session whose chip loops in RAM from its reset vector: NOP, then BR
// back to it, put there before the debugger connects.
struct RunSession {
    explicit RunSession(Session& session) : t(session) {}
    Session& t;
    std::optional<Win> frame, bar;
    static constexpr uint32_t kLoop = 0xFB00;

    bool open() {
        auto dlg = t.configDialog();
        if (!dlg || !t.sim->ok("board T1 poke FB00 00FAFD") ||
            !t.sim->ok("board T1 program 0 00FB"))
            return false;
        if (!t.connectWithOk(*dlg, 5000)) return false;
        // Keys once it has the keyboard, as a person sees it.
        if (!waitUntil([&] { return (frame = t.mainFrame()) && frame->active; })) return false;
        EXPECT_EQ(t.pc(), kLoop);
        return (bar = t.gui->ofClass(*frame, "ToolbarWindow32")).has_value();
    }
    std::optional<Item> button(const char* glyph) {
        return itemNamed(t.gui->items(bar->hwnd), glyph);
    }
    bool running() {
        auto stop = button("■");
        return stop && stop->enabled;
    }
    bool stopped() {
        auto go = button("▶");
        return go && go->enabled;
    }
    bool frameActive() {
        return waitUntil([&] {
            auto f = t.mainFrame();
            return f && f->active;
        });
    }
    // Keys to the frame once it has the keyboard.
    void press(const char* keys) {
        EXPECT_TRUE(frameActive());
        t.screen->key(keys);
    }
    bool runMenuItem(const std::string& text) {
        frameActive();
        return t.pickMenu(*frame, "Run", text);
    }
    // GO runs the chip (its instruction count grows), STOP stops it.
    void goes(const std::function<void()>& go, const std::function<void()>& stop) {
        const uint64_t before = cpuCount(*t.sim);
        go();
        // What the chip did, for a failure.
        auto diag = [&] {
            char x[80];
            std::snprintf(x, sizeof x, ": pc %x, %llu instructions", t.pc(),
                          static_cast<unsigned long long>(cpuCount(*t.sim) - before));
            return std::string(x);
        };
        ASSERT_TRUE(waitUntil([&] { return running(); })) << "not running" << diag();
        ASSERT_TRUE(waitUntil([&] { return cpuCount(*t.sim) > before + 100; }))
            << "the chip does not run" << diag();
        const uint32_t p = t.pc();
        EXPECT_TRUE(p >= kLoop && p < kLoop + 3) << std::hex << p;
        stop();
        ASSERT_TRUE(waitUntil([&] { return stopped(); })) << "not stopped";
    }
};

// Go and Stop one way (0 keys, 1 the Run menu opened by a click, 2 the tool
// bar), on a freshly connected chip.
void runOneWay(Session& t, int way) {
    RunSession s(t);
    ASSERT_TRUE(s.open());
    if (way == 0) s.goes([&] { s.press("F5"); }, [&] { s.press("F2"); });
    if (way == 1)
        s.goes([&] { ASSERT_TRUE(s.runMenuItem("Go")); },
               [&] { ASSERT_TRUE(s.runMenuItem("Stop")); });
    if (way == 2)
        s.goes([&] { t.screen->click(s.button("▶")->r); },
               [&] { t.screen->click(s.button("■")->r); });
}

TEST_P(Session, GoAndStopByKeys) {
    runOneWay(*this, 0);
}

TEST_P(Session, GoAndStopFromTheRunMenu) {
    runOneWay(*this, 1);
}

TEST_P(Session, GoAndStopFromTheToolBar) {
    runOneWay(*this, 2);
}

// The status bar through Run > Go and Run > Stop: RUN while running; after
// the stop the cause, and the PC as the board's registers hold it (the loop
// has no symbols, so no line or function).
TEST_P(Session, StatusBarFollowsGoAndStop) {
    RunSession s(*this);
    ASSERT_TRUE(s.open());
    auto pane = [&](int i) { return statusPane(i); };
    EXPECT_EQ(pane(7), "AUTO");
    EXPECT_EQ(pane(8), "INS");
    s.goes(
        [&] {
            ASSERT_TRUE(s.runMenuItem("Go"));
            EXPECT_TRUE(waitUntil([&] { return pane(5) == "RUN"; })) << gui->value("statusbar");
        },
        [&] { ASSERT_TRUE(s.runMenuItem("Stop")); });
    ASSERT_TRUE(waitUntil([&] { return stoppedPane(pane(5)); })) << gui->value("statusbar");
    EXPECT_TRUE(waitUntil([&] { return pane(6) == "Manual Break"; })) << gui->value("statusbar");
    char pcText[16];
    std::snprintf(pcText, sizeof pcText, "%04X", pc());
    EXPECT_EQ(pane(3), pcText);
    EXPECT_EQ(pane(1), "- - -");
    EXPECT_EQ(pane(2), "- - -");
    screen->grab(bin_ + "/accept-statusbar-" + testName() + ".png");
}

// One session: Go and Stop again and again, Ctrl+F5 (Go ignoring break
// points) among them; each run runs the chip.
TEST_P(Session, GoAndStopAgainInOneSession) {
    RunSession s(*this);
    ASSERT_TRUE(s.open());
    for (const char* go : {"F5", "F5", "ctrl+F5", "F5", "ctrl+F5"}) {
        SCOPED_TRACE(go);
        s.goes([&] { s.press(go); }, [&] { s.press("F2"); });
        if (HasFatalFailure()) return;
    }
}

// F8 steps one instruction: the PC the program reads back through the
// kernel after the stop moves by its length. (The driver keeps the PC that
// a step leaves until the chip runs again, so the monitor's frame on the
// chip's stack still holds the old one.)
TEST_P(Session, StepMovesThePcByOneInstruction) {
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(connectWithOk(*dlg, 5000));
    ASSERT_TRUE(waitUntil([&] {
        auto f = mainFrame();
        return f && f->active;
    }));
    auto stopPc = [&] {
        const std::string v = gui->value("stoppc");
        return v.empty() ? 0xFFFFFFFFu : uint32_t(std::stoul(v, nullptr, 16));
    };
    const uint32_t p0 = stopPc();
    ASSERT_EQ(p0, 0xFFFFu) << "the PC after reset";
    ASSERT_TRUE(sim->ok("board T1 poke FFFF 00"));
    screen->key("F8");
    EXPECT_TRUE(waitUntil([&] { return stopPc() == 0; })) << std::hex << stopPc();
    for (const Win& w : gui->windows())
        EXPECT_FALSE(!w.parent && w.visible && w.cls == "#32770") << "a box is up: " << w.text;
}

// Tool-bar tips name the command.
TEST_P(Session, ToolBarTipsNameTheCommands) {
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(connectWithOk(*dlg, 5000));
    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    auto bar = gui->ofClass(*frame, "ToolbarWindow32");
    ASSERT_TRUE(bar);
    std::vector<std::string> tips;
    for (const Item& i : gui->items(bar->hwnd))
        tips.push_back(i.tip);
    EXPECT_EQ(tips, (std::vector<std::string>{"Stop", "Go", "Return Out", "Step In", "Next Over"}));
    auto go = itemNamed(gui->items(bar->hwnd), "▶");
    ASSERT_TRUE(go);
    screen->move(go->r.cx(), go->r.cy());
    EXPECT_TRUE(waitUntil([&] { return gui->tooltip() == "Go"; }));
}

// File > Exit asks whether to save (the option's default), No (the default
// button) answers it and the program ends within a second; the runtime folder keeps only
// hwsim's files.
TEST_P(Session, FileExitEnds) {
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(connectWithOk(*dlg, 5000));
    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    auto file = itemNamed(gui->items(frame->hwnd), "File");
    ASSERT_TRUE(file);
    screen->click(file->r);
    std::vector<Item> items;
    ASSERT_TRUE(waitUntil([&] { return !(items = gui->popup()).empty(); }))
        << "the File menu did not open";
    auto exit = itemNamed(items, "Exit");
    ASSERT_TRUE(exit);
    screen->click(exit->r);
    // Without a project the save question has No as its default button.
    std::optional<Win> box;
    ASSERT_TRUE(waitUntil([&] {
        for (const Win& w : gui->windows())
            if (!w.parent && w.visible && w.cls == "#32770") box = w;
        return box.has_value();
    })) << "no save question";
    auto no = gui->control(*box, IDNO);
    ASSERT_TRUE(no);
    EXPECT_TRUE(no->focus) << "No is not the default button";
    const auto t0 = std::chrono::steady_clock::now();
    screen->click(no->r);
    int status = 0;
    ASSERT_TRUE(gui->process().waitExit(1000, &status)) << "still running 1 s after Exit";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1200));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const std::string& f : rt.leftovers())
        EXPECT_TRUE(f.rfind("hwsim", 0) == 0 || f.rfind("dev/", 0) == 0 || f.rfind("obj/", 0) == 0)
            << f;
}

// While the chip runs, File > Exit asks to stop it: Yes stops it, No to
// saving, and the program ends.
TEST_P(Session, FileExitWhileRunningYesStopsAndEnds) {
    RunSession s(*this);
    ASSERT_TRUE(s.open());
    const uint64_t before = cpuCount(*sim);
    s.press("F5");
    ASSERT_TRUE(waitUntil([&] { return s.running() && cpuCount(*sim) > before + 100; }))
        << "the chip does not run";
    auto file = itemNamed(gui->items(s.frame->hwnd), "File");
    ASSERT_TRUE(file);
    screen->click(file->r);
    std::vector<Item> items;
    ASSERT_TRUE(waitUntil([&] { return !(items = gui->popup()).empty(); }));
    auto exit = itemNamed(items, "Exit");
    ASSERT_TRUE(exit);
    screen->click(exit->r);
    // The box up now whose text names WHAT.
    auto boxWith = [&](const char* what) {
        std::optional<Win> box;
        waitUntil([&] {
            const std::vector<Win> all = gui->windows();
            for (const Win& w : all)
                if (!w.parent && w.visible && w.cls == "#32770")
                    for (const Win& c : all)
                        if (c.parent == w.hwnd && c.text.find(what) != std::string::npos) box = w;
            return box.has_value();
        });
        return box;
    };
    auto click = [&](const std::optional<Win>& box, int id) {
        auto button = box ? gui->control(*box, id) : std::nullopt;
        if (button) screen->click(button->r);
        return button.has_value();
    };
    ASSERT_TRUE(click(boxWith("User program is running"), IDYES)) << "no stop question";
    auto save = boxWith("save the settings");
    ASSERT_TRUE(save) << "no save question";
    // Stopped before the save question, while the program still holds the
    // session: a run of no instructions is refused while the chip runs.
    EXPECT_TRUE(sim->ok("board T1 cpu run 0")) << "the chip still runs";
    ASSERT_TRUE(click(save, IDNO));
    int status = 0;
    ASSERT_TRUE(gui->process().waitExit(5000, &status)) << "still running after Exit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Wm, Session, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace accept
