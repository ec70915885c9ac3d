// The Break dialog as a person meets it: demo0103 downloaded by its project
// on a TAPSTICK2; Event > Break..., the line number of util.c line 9
// dragged from the source window onto the break's list, Set, and Run > Go
// stops there; Disable lets Go run past; Restore brings an edited list back.
#include "accept_session.h"
#include "res/code_ids.h"

#include <cstdio>
#include <sstream>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

uint64_t cpuCount(hwsimtest::Hwsim& sim) {
    std::string n;
    return sim.ok("board T1 cpu count", &n) ? std::stoull(n, nullptr, 16) : 0;
}

class BrkAccept : public ProjectDemoSession {
  public:
    bool why(const std::string& w) {
        why_ = w;
        for (const Win& x : gui->windows())
            if (x.focus) why_ += " focus " + x.cls + " " + std::to_string(x.id) + " " + x.text;
        return false;
    }
    std::string why_;
    std::optional<Win> visibleCtl(int id, const std::string& cls = "") {
        for (const Win& w : gui->windows())
            if (w.visible && w.id == id && (cls.empty() || w.cls == cls)) return w;
        return std::nullopt;
    }
    std::optional<Win> breakDialog() {
        for (const Win& w : gui->windows())
            if (!w.parent && w.visible && w.text == "Break" && w.cls == "#32770") return w;
        return std::nullopt;
    }
    std::optional<Win> ctl(int id) {
        auto d = breakDialog();
        return d ? gui->control(*d, id) : std::nullopt;
    }
    std::string ctlText(int id) {
        auto c = ctl(id);
        if (!c) return "?";
        std::string t = c->text;
        t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
        return t;
    }
    bool click(int id) {
        std::optional<Win> c;
        if (!waitUntil([&] { return (c = ctl(id)) && c->visible && c->enabled; })) return false;
        screen->click(c->r);
        return true;
    }
    // The source window showing util.c: Browse > SourceText opens it with
    // its SourceText dialog, which moves it to line 9.
    bool showUtil() {
        if (!menu("Browse", "SourceText")) return why("menu");
        // An open source window comes up without the dialog: View > Move... asks.
        if (!waitUntil([&] { return gui->top("SourceText").has_value(); }, 5000) &&
            !menu("View", "Move..."))
            return why("no View > Move...");
        auto move = dialog("SourceText");
        if (!move) return why("no SourceText dialog");
        // The proposed position replaced by the line.
        auto to = gui->control(*move, IDC_STXT_TO);
        if (!to) return why("no To field");
        // Clicked, or reached by its mnemonic, until it has the keyboard.
        int tries = 0;
        if (!waitUntil([&] {
                auto t = gui->control(*move, IDC_STXT_TO);
                if (t && t->focus) return true;
                if (t && tries++ % 2 == 0)
                    screen->click(t->r);
                else
                    screen->key("alt+t");
                return waitUntil(
                    [&] {
                        auto f = gui->control(*move, IDC_STXT_TO);
                        return f && f->focus;
                    },
                    1000);
            }))
            return why("the To field never took the keyboard");
        const auto shown = [&] {
            auto t = gui->control(*move, IDC_STXT_TO);
            return t ? t->text : std::string("?");
        };
        for (int round = 0; round < 3 && !shown().empty(); ++round) {
            screen->key("End");
            for (size_t i = shown().size(); i > 0; --i)
                screen->key("BackSpace");
            waitUntil([&] { return shown().empty(); }, 3000);
        }
        if (!shown().empty()) return why("the To field kept its text");
        if (!typeInto(*move, IDC_STXT_TO, "util.c#9") || !press(move, IDOK)) return why("typing");
        return waitUntil([&] {
            for (const Win& w : gui->windows())
                if (w.visible && w.text.rfind("Source (util.c)", 0) == 0) return true;
            return why("no util.c");
        });
    }
};

TEST_P(BrkAccept, ALineDroppedOnTheListBecomesABreakThatStopsGo) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(showUtil()) << why_ << gui->log();
    auto numbers = visibleCtl(IDC_SRC_NUMBERS, "viewchar");
    ASSERT_TRUE(numbers);
    // util.c fits the window from line 1: line 9's row, 15 pixels a row.
    const int x = numbers->r.x + numbers->r.w / 2, y = numbers->r.y + (9 - 1) * 15 + 7;

    ASSERT_TRUE(menu("Event", "Break..."));
    ASSERT_TRUE(waitUntil([&] { return breakDialog() && ctl(201); })) << gui->log();
    // The dialog settles centred on the frame, clear of the line (a window
    // manager may map it elsewhere first).
    auto list = ctl(201);
    ASSERT_TRUE(waitUntil([&] {
        auto d = breakDialog();
        list = ctl(201);
        return d && list && !d->r.contains(guidrive::Rect{x, y, 1, 1}) &&
               screen->titleAt(x, y) != "Break" &&
               screen->titleAt(list->r.cx(), list->r.cy()) == "Break";
    })) << "line 9 lies under the dialog";
    // Dragged from the line's number onto the list.
    screen->move(x, y);
    screen->button(1, true);
    const int tx = list->r.cx(), ty = list->r.cy();
    for (int i = 1; i <= 8; ++i)
        screen->move(x + (tx - x) * i / 8, y + (ty - y) * i / 8);
    screen->button(1, false);
    ASSERT_TRUE(waitUntil([&] { return gui->value("brklist") == "Evt00001"; }))
        << gui->value("brklist");
    EXPECT_TRUE(waitUntil([&] { return ctlText(102) == "Brk00001"; })) << ctlText(102);
    EXPECT_EQ(ctlText(2), "Cancel");

    // Set arms and enables it.
    ASSERT_TRUE(click(901));
    EXPECT_TRUE(waitUntil([&] { return ctlText(902) == "Disable"; })) << ctlText(902);
    EXPECT_TRUE(waitUntil([&] { return ctlText(2) == "Close"; })) << ctlText(2);
    EXPECT_EQ(gui->value("brkimage"), "B. ff0000");
    screen->grab(bin_ + "/accept-brk-" + testName() + ".png");

    // Go from the reset vector stops before line 9 (the menu bar clicked
    // while the dialog keeps the keyboard).
    ASSERT_TRUE(Session::menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return pc() == 0x10; }));
    ASSERT_TRUE(Session::menu("Run", "Go"));
    ASSERT_TRUE(waitUntil([&] { return stoppedPane(statusPane(5)) && pc() == 0x44; }))
        << gui->value("statusbar") << " pc " << std::hex << pc();

    // Disabled, the break lets Go run on.
    ASSERT_TRUE(click(902));
    ASSERT_TRUE(waitUntil([&] { return ctlText(902) == "Enable"; })) << ctlText(902);
    EXPECT_EQ(gui->value("brkimage"), "B. 000000");
    ASSERT_TRUE(Session::menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return pc() == 0x10; }));
    const uint64_t before = cpuCount(*sim);
    ASSERT_TRUE(Session::menu("Run", "Go"));
    ASSERT_TRUE(waitUntil([&] { return cpuCount(*sim) > before + 1000; }))
        << gui->value("statusbar") << " pc " << std::hex << pc();
    ASSERT_TRUE(Session::menu("Run", "Stop"));
    ASSERT_TRUE(waitUntil([&] { return stoppedPane(statusPane(5)); })) << gui->value("statusbar");

    // Clear empties the list; Restore brings the set condition back.
    ASSERT_TRUE(click(903));
    ASSERT_TRUE(waitUntil([&] { return gui->value("brklist").empty(); }));
    ASSERT_TRUE(click(904));
    EXPECT_TRUE(waitUntil([&] { return gui->value("brklist") == "Evt00001"; }))
        << gui->value("brklist");
    EXPECT_TRUE(waitUntil([&] { return ctlText(902) == "Enable" && ctl(902)->visible; }));
}

INSTANTIATE_TEST_SUITE_P(Wm, BrkAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
