// The tracer switches as a person meets them, on an ORBPOD with df0520 and
// demo0520: Event > Delay Count... with MIDDLE and OK sets the kernel's
// delay count to half the trace memory, Restore and Cancel change nothing;
// Run > Cond. Trace ON and Uncond. Trace ON switch the tracer word.
#include "pod_accept.h"

#include <string>

namespace accept {
namespace {

using guidrive::waitUntil;

class TrcEventsAccept : public PodAccept {
  public:
    // The button ID of the Delay Count dialog clicked.
    bool click(const std::optional<guidrive::Win>& dlg, int id) { return press(dlg, id); }
    // Radio button ID clicked until the dialog shows it checked (a click
    // before the X server has the dialog in its place goes astray).
    bool choose(const std::optional<guidrive::Win>& dlg, int id) {
        const std::string want = std::to_string(id - 304);
        for (int tries = 0; tries < 5; ++tries) {
            if (!press(dlg, id)) return false;
            if (waitUntil([&] { return gui->value("delaychecked") == want; }, 1000)) return true;
        }
        return false;
    }
    // The frame given the keyboard first: without a window manager a closed
    // dialog leaves it nowhere.
    bool frameMenu(const std::string& popup, const std::string& item) {
        return activeFrame() && menu(popup, item);
    }
    bool delayDialog(std::optional<guidrive::Win>& dlg) {
        if (!frameMenu("Event", "Delay Count...")) return false;
        dlg = dialog("Delay Count");
        return dlg.has_value();
    }
};

TEST_P(TrcEventsAccept, DelayCountMiddleAndTheTraceModes) {
    ASSERT_TRUE(loaded()) << gui->log();
    std::optional<guidrive::Win> dlg;
    ASSERT_TRUE(delayDialog(dlg));
    EXPECT_EQ(gui->value("delaypos"), "2") << "LAST at first";
    ASSERT_TRUE(choose(dlg, 305)) << gui->value("delaychecked"); // MIDDLE
    ASSERT_TRUE(click(dlg, IDOK));
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Delay Count"); }));
    // 0x20000 frames of trace memory: the trigger in the middle.
    EXPECT_TRUE(waitUntil([&] { return gui->value("trcdelay") == "65535"; }))
        << gui->value("trcdelay");
    EXPECT_EQ(gui->value("delaypos"), "1");

    // FIRST, then Restore and Cancel: nothing changes.
    ASSERT_TRUE(delayDialog(dlg));
    ASSERT_TRUE(choose(dlg, 304));
    ASSERT_TRUE(click(dlg, 904));
    EXPECT_TRUE(waitUntil([&] { return gui->value("delaychecked") == "1"; }))
        << "Restore checks MIDDLE again";
    ASSERT_TRUE(click(dlg, IDCANCEL));
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Delay Count"); }));
    EXPECT_EQ(gui->value("trcdelay"), "65535");
    EXPECT_EQ(gui->value("delaypos"), "1");

    // Conditional trace with no trace event set traces by the conditions.
    ASSERT_TRUE(frameMenu("Run", "Cond. Trace ON"));
    EXPECT_TRUE(waitUntil([&] { return gui->value("trcword") == "5"; })) << gui->value("trcword");
    ASSERT_TRUE(menu("Run", "Uncond. Trace ON"));
    EXPECT_TRUE(waitUntil([&] { return gui->value("trcword") == "0"; })) << gui->value("trcword");
}

INSTANTIATE_TEST_SUITE_P(Wm, TrcEventsAccept, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

} // namespace
} // namespace accept
