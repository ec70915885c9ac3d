// The Event dialog's add mode as a person meets it: demo0103 downloaded by
// its project on a TAPSTICK2; Event > Break..., Add Event... opens the Event
// dialog adding for the Break dialog, a Write of a byte at total typed in as
// "cnt", OK puts it into the break's list, Set arms it, and Run > Go stops.
#include "accept_session.h"

#include <algorithm>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class EvtAccept : public ProjectDemoSession {
  public:
    std::optional<Win> top(const std::string& title) {
        for (const Win& w : gui->windows())
            if (!w.parent && w.visible && w.text == title && w.cls == "#32770") return w;
        return std::nullopt;
    }
    std::optional<Win> ctlOf(const std::string& title, int id) {
        auto d = top(title);
        return d ? gui->control(*d, id) : std::nullopt;
    }
    std::string textOf(const std::string& title, int id) {
        auto c = ctlOf(title, id);
        if (!c) return "?";
        std::string t = c->text;
        t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
        return t;
    }
    bool clickIn(const std::string& title, int id) {
        std::optional<Win> c;
        if (!waitUntil([&] { return (c = ctlOf(title, id)) && c->visible && c->enabled; }))
            return false;
        screen->click(c->r);
        return true;
    }
    // The field emptied with the keys and TEXT typed; the shown text is
    // waited for (a combo box may complete what is typed).
    bool fill(const std::string& title, int id, const std::string& text) {
        if (!clickIn(title, id)) return false;
        for (int tries = 0; tries < 3 && !textOf(title, id).empty(); ++tries) {
            screen->key("End");
            for (size_t i = textOf(title, id).size(); i > 0; --i)
                screen->key("BackSpace");
            waitUntil([&] { return textOf(title, id).empty(); }, 3000);
        }
        if (!textOf(title, id).empty()) return false;
        // A key at a time, each waited for: a combo box may complete the
        // text from its list before all of it is typed.
        for (size_t i = 0; i < text.size() && textOf(title, id) != text; ++i) {
            const std::string typed = text.substr(0, i + 1);
            screen->type(text.substr(i, 1));
            if (!waitUntil([&] { return textOf(title, id).rfind(typed, 0) == 0; }, 5000))
                return false;
        }
        return waitUntil([&] { return textOf(title, id) == text; }, 5000);
    }
};

TEST_P(EvtAccept, AddEventPutsATypedConditionIntoTheBreakThatStopsGo) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(menu("Event", "Break..."));
    ASSERT_TRUE(waitUntil([&] { return ctlOf("Break", 701).has_value(); })) << gui->log();
    // Add Event..., pressed again while a busy window manager let the
    // click pass.
    const std::string ev = "Event - Break";
    ASSERT_TRUE(waitUntil([&] {
        if (ctlOf(ev, 102)) return true;
        clickIn("Break", 701);
        return waitUntil([&] { return ctlOf(ev, 102).has_value(); }, 3000);
    })) << gui->log();
    EXPECT_EQ(textOf(ev, 2), "Abort");
    EXPECT_TRUE(waitUntil([&] { return textOf(ev, 102) == "Evt00001"; })) << textOf(ev, 102);
    ASSERT_TRUE(fill(ev, 102, "cnt")) << textOf(ev, 102);
    ASSERT_TRUE(fill(ev, 201, "Write")) << textOf(ev, 201);
    ASSERT_TRUE(fill(ev, 203, "Byte")) << textOf(ev, 203);
    ASSERT_TRUE(fill(ev, 205, "total")) << textOf(ev, 205);
    screen->grab(bin_ + "/accept-evt-" + testName() + ".png");
    ASSERT_TRUE(clickIn(ev, 1));

    // OK closes the Event dialog opened for the add mode; cnt is in the list.
    ASSERT_TRUE(waitUntil([&] { return gui->value("brklist") == "cnt"; }))
        << gui->value("brklist") << gui->log();
    EXPECT_TRUE(waitUntil([&] { return !top(ev) && !top("Event"); }));
    ASSERT_TRUE(clickIn("Break", 901));
    EXPECT_TRUE(waitUntil([&] { return textOf("Break", 902) == "Disable"; }))
        << textOf("Break", 902);

    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return pc() == 0x10; }));
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(waitUntil([&] {
        return stoppedPane(statusPane(5)) && pc() >= 0x40 && pc() < 0x4A;
    })) << gui->value("statusbar")
        << " pc " << std::hex << pc();
    screen->grab(bin_ + "/accept-evt-stop-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, EvtAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
