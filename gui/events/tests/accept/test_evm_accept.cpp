// The Event Manager as a person meets it: an ORBPOD with df0520 and
// demo0520 downloaded; the test add-on sets two breaks on
// Execution conditions at `add` and main.c#30; Event > Event Manager lists
// them, its context menu switches to detail mode and sorts them, clicks
// select, the buttons follow, Jump > Assemble shows the condition's address
// and Delete asks first.
#include "accept_session.h"
#include "res/filedlg_ids.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace accept {
namespace {

using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;

class EvmAccept : public Session {
  public:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        ASSERT_TRUE(tmp);
        log_ = std::string(tmp) + "/evmaddon.log";
        unlink(log_.c_str());
        registerAddon(hwsimtest::binDir() + "/addon-tests/events/brkaddon.so");
        if (HasFatalFailure()) return;
        guiEnv = {"MVX_BRKADDON_CMD=" + std::to_string(ID_OPT_DEBUGGER), "MVX_BRKADDON_LOG=" + log_,
                  "MVX_BRKADDON_ADDR=add@0x40;main.c#30", "MVX_BRKADDON_STS=0"};
        Session::SetUp();
    }
    std::string board() const override {
        return "orbpod:instance=T1,chip=" + devices() + "/df0520.zjq";
    }
    std::vector<std::string> startArgs() override {
        // The emulator's target board powered (bit 6 of its status word).
        std::string v;
        if (sim->ok("board T1 word 8000008", &v)) {
            char cmd[48];
            std::snprintf(cmd, sizeof cmd, "board T1 status %x",
                          unsigned(std::stoul(v, nullptr, 16) | 0x40));
            sim->ok(cmd);
        }
        return {};
    }
    std::string program() const {
        char real[PATH_MAX];
        return realpath((bin_ + "/../programs/demo0520.lmf").c_str(), real) ? real : "";
    }
    std::string addonLog() {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // F0520 connected, demo0520 downloaded by File > Download...; true once
    // its symbols are known (any box on the way answered with OK).
    bool loaded() {
        auto dlg = configDialog();
        step_ = "connect";
        if (!dlg || !pickChip(*dlg, "F0520") || !connectWithOk(*dlg, 10000)) return false;
        step_ = "frame";
        if (!waitUntil([&] {
                answerOpenBoxes();
                auto f = mainFrame();
                return f && f->enabled && (frame = f)->active;
            }))
            return false;
        step_ = "menu";
        if (!menu("File", "Download...")) {
            for (const Item& i : gui->items(frame->hwnd)) step_ += " [" + i.text + "]";
            for (const Item& i : gui->popup()) step_ += " {" + i.text + (i.enabled ? "+" : "-") + "}";
            return false;
        }
        step_ = "download dialog";
        auto dl = dialog("Download");
        if (!dl || !typeInto(*dl, IDC_FDLG_NAME, program()) || !press(dl, IDOK)) return false;
        step_ = "symbols";
        return waitUntil([&] {
            answerOpenBoxes();
            auto f = mainFrame();
            return !gui->value("main").empty() && f && f->enabled && (frame = f)->active;
        });
    }
    void answerOpenBoxes() {
        for (const Win& w : gui->windows())
            if (!w.parent && w.visible && w.enabled && w.cls == "#32770" && w.text != "Download")
                if (auto b = gui->control(w, IDOK)) screen->click(b->r);
    }
    // MENU > ITEM of the main frame by clicks, the menu clicked again should
    // the first click not arrive; false when the item is not there.
    bool menu(const std::string& popup, const std::string& item) {
        waitUntil([&] {
            auto f = mainFrame();
            return f && f->enabled && (frame = f)->active;
        });
        if (!frame) return false;
        auto m = itemNamed(gui->items(frame->hwnd), popup);
        if (!m) return false;
        std::vector<Item> items;
        for (int tries = 0; tries < 3 && items.empty(); ++tries) {
            screen->click(m->r);
            waitUntil([&] { return !(items = gui->popup()).empty(); }, 3000);
        }
        auto it = itemNamed(items, item);
        if (!it) return false;
        screen->click(it->r);
        return waitUntil([&] { return gui->popup().empty(); });
    }
    // The two breaks set by the add-on's command.
    bool arm() {
        if (!menu("Option", "Debugger Option...")) return false;
        return waitUntil([&] {
            std::istringstream in(addonLog());
            int armed = 0;
            for (std::string l; std::getline(in, l);) {
                if (l.rfind("failed", 0) == 0) return true;
                armed += l.rfind("armed", 0) == 0;
            }
            return armed == 2;
        }) && addonLog().find("failed") == std::string::npos;
    }
    // The rows of the Event Manager's list: name, detail, status, selected.
    std::vector<std::vector<std::string>> rows() {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(gui->value("evmrows"));
        for (std::string l; std::getline(in, l);) {
            std::vector<std::string> cells;
            std::istringstream c(l);
            for (std::string cell; std::getline(c, cell, '|');)
                cells.push_back(cell);
            out.push_back(cells);
        }
        return out;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& r : rows())
            out.push_back(r.at(0));
        return out;
    }
    std::optional<Win> manager() {
        for (const Win& w : gui->windows())
            if (w.visible && w.text.rfind("Event Manager", 0) == 0 && w.cls != "#32768") return w;
        return std::nullopt;
    }
    std::optional<Win> list() {
        for (const Win& w : gui->windows())
            if (w.visible && w.id == 201 && (w.cls == "listbox" || w.cls == "ListBox")) return w;
        return std::nullopt;
    }
    // A pick from the list's context menu.
    bool context(const std::string& item) {
        auto l = list();
        if (!l) return false;
        // Below the items, well inside the window.
        screen->click(l->r.x + 250, l->r.y + 100, 3);
        std::vector<Item> items;
        if (!waitUntil([&] { return !(items = gui->popup()).empty(); })) return false;
        auto it = itemNamed(items, item);
        if (!it || !it->enabled) return false;
        screen->click(it->r);
        return waitUntil([&] { return gui->popup().empty(); });
    }
    std::string log_, step_;
    std::optional<Win> frame;
};

TEST_P(EvmAccept, ListsSwitchesSortsSelectsAndJumps) {
    ASSERT_TRUE(loaded()) << step_ << gui->log();
    ASSERT_TRUE(arm()) << addonLog();
    ASSERT_TRUE(menu("Event", "Event Manager"));
    ASSERT_TRUE(waitUntil([&] { return manager() && list(); })) << gui->log();

    // Unsorted: the event list's order.
    const std::vector<std::string> order = {"Evt00001", "Brk00001", "Evt00002", "Brk00002"};
    ASSERT_TRUE(waitUntil([&] { return names() == order; })) << gui->value("evmrows");
    // The breaks are enabled (status 1), the conditions have no state of their own.
    for (auto& r : rows()) {
        if (r.at(0).rfind("Brk", 0) == 0) {
            EXPECT_EQ(r.at(2), "1") << r.at(0);
        }
    }
    // Nothing selected: Open, Delete and Enable off, Delete All on.
    EXPECT_EQ(gui->value("evmbuttons"),
              "New...+|Open-|Enable-|Delete-|Delete All+|Info...+|Close+|");

    // Detail mode shows each event's detail text.
    ASSERT_TRUE(context("Detail"));
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 4 && !rows()[0].at(1).empty(); }))
        << gui->value("evmrows");
    EXPECT_EQ(rows()[0].at(1), "[S]EX [AR]EQ [A]add(0x40) ") << gui->value("evmrows");
    EXPECT_EQ(rows()[1].at(1), "[B]Evt00001");
    EXPECT_EQ(rows()[3].at(1), "[B]Evt00002");
    screen->grab(bin_ + "/accept-evm-detail-" + testName() + ".png");

    // Sort By Kind: conditions first, by name; back to overview.
    ASSERT_TRUE(context("Sort By Kind"));
    const std::vector<std::string> byKind = {"Evt00001", "Evt00002", "Brk00001", "Brk00002"};
    EXPECT_TRUE(waitUntil([&] { return names() == byKind; })) << gui->value("evmrows");
    ASSERT_TRUE(context("Overview"));
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 4 && rows()[0].at(1).empty(); }));

    // One break selected: Open and Disable on.
    auto l = list();
    ASSERT_TRUE(l);
    screen->click(l->r.x + 50, l->r.y + 2 + 2 * 20 + 10);
    ASSERT_TRUE(waitUntil([&] { return rows().at(2).at(3) == "1"; })) << gui->value("evmrows");
    EXPECT_TRUE(waitUntil([&] {
        return gui->value("evmbuttons") ==
               "New...+|Open+|Disable+|Delete+|Delete All+|Info...+|Close+|";
    })) << gui->value("evmbuttons");
    // Shift+Down takes the next break in too: two selected, Open off.
    screen->key("shift+Down");
    EXPECT_TRUE(waitUntil([&] {
        return rows().at(2).at(3) == "1" && rows().at(3).at(3) == "1";
    })) << gui->value("evmrows");
    EXPECT_TRUE(waitUntil([&] {
        return gui->value("evmbuttons").find("Open-|Disable+") != std::string::npos;
    })) << gui->value("evmbuttons");
    // Jump > Assemble and Memory greyed with two selected.
    ASSERT_TRUE(frame);
    {
        auto jump = itemNamed(gui->items(frame->hwnd), "Jump");
        ASSERT_TRUE(jump);
        screen->click(jump->r);
        std::vector<Item> items;
        ASSERT_TRUE(waitUntil([&] { return !(items = gui->popup()).empty(); }));
        auto as = itemNamed(items, "Assemble");
        auto mem = itemNamed(items, "Memory");
        ASSERT_TRUE(as && mem);
        EXPECT_FALSE(as->enabled);
        EXPECT_FALSE(mem->enabled);
        screen->key("Escape");
        ASSERT_TRUE(waitUntil([&] { return gui->popup().empty(); }));
    }

    // The condition at `add` alone: Jump > Assemble shows 0x0040 at the top.
    screen->click(l->r.x + 50, l->r.y + 2 + 0 * 20 + 10);
    ASSERT_TRUE(waitUntil([&] {
        auto r = rows();
        return r.at(0).at(3) == "1" && r.at(2).at(3) == "0" && r.at(3).at(3) == "0";
    })) << gui->value("evmrows");
    ASSERT_TRUE(menu("Jump", "Assemble"));
    EXPECT_TRUE(waitUntil([&] { return gui->value("dastop").find("0040") != std::string::npos; }))
        << gui->value("dastop");

    // Back in the Event Manager, Delete asks first; Cancel keeps the event.
    ASSERT_TRUE(menu("Event", "Event Manager"));
    ASSERT_TRUE(waitUntil([&] { return list().has_value(); }));
    l = list();
    screen->click(l->r.x + 50, l->r.y + 2 + 2 * 20 + 10);
    ASSERT_TRUE(waitUntil([&] { return rows().at(2).at(3) == "1"; })) << gui->value("evmrows");
    screen->key("Delete");
    auto box = boxSaying("Delete: Brk00001?");
    ASSERT_TRUE(box) << gui->log();
    ASSERT_TRUE(press(box, IDCANCEL));
    EXPECT_EQ(names(), byKind);
    // The Delete button asks the same; OK deletes the break.
    ASSERT_EQ(rows().at(2).at(3), "1");
    // The buttons follow the selection again once the box has closed.
    auto del = gui->control(*frame, 2131);
    ASSERT_TRUE(waitUntil([&] {
        del = gui->control(*frame, 2131);
        return del && del->enabled;
    })) << gui->value("evmrows");
    screen->click(del->r);
    ASSERT_TRUE(press(boxSaying("Delete: Brk00001?"), IDOK));
    const std::vector<std::string> left = {"Evt00001", "Evt00002", "Brk00002"};
    EXPECT_TRUE(waitUntil([&] { return names() == left; })) << gui->value("evmrows");
    // A click on the break's image switches it off; on a condition's, nothing.
    ASSERT_EQ(rows().at(2).at(2), "1");
    screen->click(l->r.x + 11, l->r.y + 2 * 20 + 10);
    EXPECT_TRUE(waitUntil([&] { return rows().at(2).at(2) == "0"; })) << gui->value("evmrows");
    screen->click(l->r.x + 11, l->r.y + 0 * 20 + 10);
    EXPECT_TRUE(waitUntil([&] { return rows().at(0).at(3) == "1"; })) << gui->value("evmrows");
    EXPECT_EQ(rows().at(2).at(2), "0");
    screen->grab(bin_ + "/accept-evm-" + testName() + ".png");
}

// The line number of main.c line 31 dragged from the source window onto the
// Event Manager makes the next condition there: Execution at that line.
TEST_P(EvmAccept, ALineNumberDroppedOnTheManagerBecomesACondition) {
    ASSERT_TRUE(loaded()) << step_ << gui->log();
    ASSERT_TRUE(arm()) << addonLog();
    ASSERT_TRUE(menu("Event", "Event Manager"));
    ASSERT_TRUE(waitUntil([&] { return names().size() == 4; })) << gui->value("evmrows");
    auto l = list();
    ASSERT_TRUE(l && frame);
    std::optional<Win> numbers;
    for (const Win& w : gui->windows())
        if (w.visible && w.id == 112 && w.cls == "viewchar") numbers = w;
    ASSERT_TRUE(numbers);
    // The view shows main.c from line 13 with the PC at 27: line 31's row.
    const int x = numbers->r.x + numbers->r.w / 2, y = numbers->r.y + (31 - 13) * 15 + 7;
    ASSERT_GT(y, l->r.y + l->r.h) << "line 31 lies under the Event Manager";
    screen->move(x, y);
    screen->button(1, true);
    const int tx = l->r.x + 250, ty = l->r.y + 100;
    for (int i = 1; i <= 8; ++i)
        screen->move(x + (tx - x) * i / 8, y + (ty - y) * i / 8);
    screen->button(1, false);
    ASSERT_TRUE(waitUntil([&] { return names().size() == 5; })) << gui->value("evmrows");
    EXPECT_EQ(names().back(), "Evt00003");
    // The press brought the source window up; Event > Event Manager raises it again.
    ASSERT_TRUE(menu("Event", "Event Manager"));
    ASSERT_TRUE(context("Detail"));
    EXPECT_TRUE(waitUntil([&] {
        auto r = rows();
        return r.size() == 5 && r[4].at(1).rfind("[S]EX [AR]EQ [A]main.c#31", 0) == 0;
    })) << gui->value("evmrows");
}

// The status bar's run-state pane shows the Run-Break time in place of
// BREAK: hwsim counts 100 ns an instruction.
TEST_P(EvmAccept, GoToABreakShowsTheRunBreakTimeOnTheStatusBar) {
    ASSERT_TRUE(loaded()) << step_ << gui->log();
    ASSERT_TRUE(arm()) << addonLog();
    std::string v;
    ASSERT_TRUE(sim->ok("board T1 count", &v));
    const unsigned long long before = std::stoull(v, nullptr, 16);
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(waitUntil([&] {
        return statusPane(6).rfind("Event Break", 0) == 0 && statusPane(5) != "RUN";
    })) << gui->value("statusbar");
    ASSERT_TRUE(sim->ok("board T1 count", &v));
    const unsigned long long ns = (std::stoull(v, nullptr, 16) - before) * 100;
    ASSERT_GT(ns, 0u);
    ASSERT_LT(ns, 1000000u) << "the rows below a millisecond";
    char want[32];
    if (ns >= 1000)
        std::snprintf(want, sizeof want, "%lluus %03lluns", ns / 1000, ns % 1000);
    else
        std::snprintf(want, sizeof want, "%lluns", ns);
    EXPECT_TRUE(waitUntil([&] { return statusPane(5) == want; }))
        << gui->value("statusbar") << " want " << want;
}

// The Event Manager's File > Environment > Save As.. writes the events into
// an event file; after Delete All, File > Open... of it with the event
// filter brings every event back, and Go stops at a break again.
TEST_P(EvmAccept, AnEventFileKeepsTheEventsAndFileOpenBringsThemBack) {
    ASSERT_TRUE(loaded()) << step_ << gui->log();
    ASSERT_TRUE(arm()) << addonLog();
    ASSERT_TRUE(menu("Event", "Event Manager"));
    const std::vector<std::string> order = {"Evt00001", "Brk00001", "Evt00002", "Brk00002"};
    ASSERT_TRUE(waitUntil([&] { return names() == order; })) << gui->value("evmrows");

    // File > Environment > Save As.. while the Event Manager is active.
    ASSERT_TRUE(frame);
    auto file = itemNamed(gui->items(frame->hwnd), "File");
    ASSERT_TRUE(file);
    std::vector<Item> items;
    screen->click(file->r);
    ASSERT_TRUE(
        waitUntil([&] { return itemNamed(items = gui->popup(), "Environment").has_value(); }));
    screen->click(itemNamed(items, "Environment")->r);
    ASSERT_TRUE(
        waitUntil([&] { return itemNamed(items = gui->popup(), "Save As..").has_value(); }));
    auto saveAs = itemNamed(items, "Save As..");
    ASSERT_TRUE(saveAs->enabled);
    screen->click(saveAs->r);
    const std::string evn = std::string(std::getenv("TMPDIR")) + "/accept-events.evn";
    auto save = dialog("Save As");
    ASSERT_TRUE(save) << gui->log();
    ASSERT_TRUE(typeInto(*save, IDC_FDLG_NAME, evn));
    ASSERT_TRUE(press(save, IDOK));
    std::string text;
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream in(evn);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return text.find("[Trace]") != std::string::npos;
    })) << text;
    EXPECT_NE(text.find("[Event Set]"), std::string::npos) << text;
    EXPECT_NE(text.find("Address1=<main.c#30> - <>"), std::string::npos) << text;
    EXPECT_NE(text.find("Element1=Evt00002"), std::string::npos) << text;

    // Delete All, confirmed: no events left.
    auto all = gui->control(*frame, 2134);
    ASSERT_TRUE(all && all->enabled);
    screen->click(all->r);
    auto box = boxSaying("Delete");
    ASSERT_TRUE(box) << gui->log();
    ASSERT_TRUE(press(box, IDOK));
    ASSERT_TRUE(waitUntil([&] { return names().empty(); })) << gui->value("evmrows");

    // File > Open... with the event filter picked in its type box.
    ASSERT_TRUE(menu("File", "Open..."));
    auto open = dialog("Open");
    ASSERT_TRUE(open) << gui->log();
    auto types = gui->control(*open, 1136);
    ASSERT_TRUE(types);
    std::vector<Item> rows;
    for (int tries = 0; tries < 3 && rows.empty(); ++tries) {
        screen->click(types->r.x + types->r.w - 6, types->r.cy());
        waitUntil([&] { return !(rows = gui->popup()).empty(); }, 3000);
    }
    auto event = itemNamed(rows, "Event (*.evn)");
    ASSERT_TRUE(event) << rows.size();
    screen->click(event->r);
    ASSERT_TRUE(waitUntil([&] {
        auto t = gui->control(*open, 1136);
        return t && t->text == "Event (*.evn)" && gui->popup().empty();
    }));
    ASSERT_TRUE(typeInto(*open, IDC_FDLG_NAME, evn));
    ASSERT_TRUE(press(open, IDOK));
    // Conditions are read before the breaks that name them.
    const std::vector<std::string> loadedOrder = {"Evt00001", "Evt00002", "Brk00001", "Brk00002"};
    ASSERT_TRUE(waitUntil([&] { return names() == loadedOrder; })) << gui->value("evmrows");

    // The breaks are armed again: Go stops at one.
    ASSERT_TRUE(menu("Run", "Go"));
    EXPECT_TRUE(waitUntil([&] {
        return statusPane(6).rfind("Event Break", 0) == 0 && statusPane(5) != "RUN";
    })) << gui->value("statusbar");
    screen->grab(bin_ + "/accept-evm-evn-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, EvmAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
