// A break on an event link as a person makes it, on an ORBPOD with df0520
// and demo0520: Event > Break..., Add Link... opens the Event Link dialog
// adding for the Break dialog; its Add Event... opens the Event dialog
// adding for the link's active phase: an Execution at main in phase 1, one
// at add in phase 2; OK hands the link to the break, Set arms it and Run >
// Go stops in add.
#include "evdlg_drive.h"

#include <pod_accept.h>

namespace accept {
namespace {

using guidrive::waitUntil;

class LnkAccept : public EventDialogDriver<PodAccept> {
  public:
    // A condition NAME executing at ADDRESS made in the Event dialog that
    // Add Event... of the Event Link dialog opens.
    bool addCondition(const std::string& name, const std::string& address) {
        const std::string ev = "Event - Event Link - Break";
        if (!opens(kLink, 701, ev, 102)) return false;
        if (!fill(ev, 102, name) || !fill(ev, 201, "Execution") || !fill(ev, 205, address))
            return false;
        if (!clickIn(ev, 1)) return false;
        return waitUntil([&] { return !top(ev); });
    }
    const std::string kLink = "Event Link - Break";
};

TEST_P(LnkAccept, ABreakOnATwoPhaseLinkStopsInAdd) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(menu("Event", "Break..."));
    ASSERT_TRUE(waitUntil([&] { return ctlOf("Break", 702).has_value(); })) << gui->log();
    ASSERT_TRUE(opens("Break", 702, kLink, 201)) << gui->log();
    EXPECT_TRUE(waitUntil([&] { return textOf(kLink, 102) == "Lnk00001"; })) << textOf(kLink, 102);

    // Phase 1 is the active list at first; a click on phase 2 activates it.
    ASSERT_TRUE(addCondition("p1", "main")) << gui->log();
    ASSERT_TRUE(waitUntil([&] { return gui->value("lnklists") == "p1////"; }))
        << gui->value("lnklists");
    ASSERT_TRUE(clickIn(kLink, 203));
    ASSERT_TRUE(addCondition("p2", "add")) << gui->log();
    ASSERT_TRUE(waitUntil([&] { return gui->value("lnklists") == "p1/p2///"; }))
        << gui->value("lnklists");
    screen->grab(bin_ + "/accept-lnk-" + testName() + ".png");

    // OK sets the link and hands it to the break; the dialog opened for the
    // add mode closes.
    ASSERT_TRUE(clickIn(kLink, 1));
    ASSERT_TRUE(waitUntil([&] { return gui->value("brklist") == "Lnk00001"; }))
        << gui->value("brklist") << gui->log();
    EXPECT_TRUE(waitUntil([&] { return !top(kLink) && !top("Event Link"); }));
    ASSERT_TRUE(clickIn("Break", 901));
    EXPECT_TRUE(waitUntil([&] { return textOf("Break", 902) == "Disable"; }))
        << textOf("Break", 902);

    // The frame given the keyboard first: the Break dialog has it.
    ASSERT_TRUE(activeFrame());
    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(menu("Run", "Go"));
    // Stopped in add by the link: function and break panes.
    ASSERT_TRUE(waitUntil([&] {
        return statusPane(2) == "add" && statusPane(6).find("Lnk00001") != std::string::npos;
    })) << gui->value("statusbar");
    screen->grab(bin_ + "/accept-lnk-stop-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, LnkAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
