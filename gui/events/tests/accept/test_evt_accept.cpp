// The Event dialog's add mode as a person meets it: demo0103 downloaded by
// its project on a TAPSTICK2; Event > Break..., Add Event... opens the Event
// dialog adding for the Break dialog, a Write of a byte at total typed in as
// "cnt", OK puts it into the break's list, Set arms it, and Run > Go stops.
#include "dlg_accept.h"

namespace accept {
namespace {

using guidrive::waitUntil;

using EvtAccept = EventDialogs<ProjectDemoSession>;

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
