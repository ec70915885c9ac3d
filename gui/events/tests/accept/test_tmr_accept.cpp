// Timers as a person meets them, on an ORBPOD with df0520 and demo0520
// (hwsim counts 100 ns an instruction; the program calls add once): the
// test add-on sets a break after add's return; Event > Timer... with a start
// event at add and an end event at util.c#9, both typed in through Add
// Event..., Set; Go stops at the break with one pass measured; View Always
// opens "Timer - Tmr00001" with the same values and its Copy puts them on
// the clipboard; a time-out of 100 ns makes Go stop with "Timer Over Break".
#include "evdlg_drive.h"
#include "pod_accept.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class TmrAccept : public EventDialogDriver<PodAccept> {
  public:
    std::string breakAddress() const override { return "0x0046"; }
    // Add Event... of the Timer dialog: an Execution condition NAME at
    // WHERE typed into the Event dialog, OK; true once the Timer dialog's
    // lists read LISTS.
    bool addEvent(const std::string& name, const std::string& where, const std::string& lists) {
        const std::string ev = "Event - Timer";
        if (!waitUntil([&] {
                if (ctlOf(ev, 102)) return true;
                clickIn("Timer", 701);
                return waitUntil([&] { return ctlOf(ev, 102).has_value(); }, 3000);
            }))
            return false;
        if (!fill(ev, 102, name) || !fill(ev, 201, "Execution") || !fill(ev, 205, where))
            return false;
        if (!clickIn(ev, 1)) return false;
        return waitUntil([&] { return gui->value("tmrlists") == lists && !top(ev); });
    }
    // The Timer dialog's result texts: Pass, Total, Average, Max, Min.
    std::vector<std::string> results(const std::string& probe) {
        std::vector<std::string> out;
        std::istringstream in(probe);
        for (std::string f; std::getline(in, f, '|');)
            out.push_back(f);
        return out;
    }
    bool go() {
        if (!frameMenu("Run", "CPU Reset")) return false;
        if (!waitUntil([&] { return statusPane(3) != "0046"; })) return false;
        return frameMenu("Run", "Go");
    }
    // A shown window with PHRASE in its text, now.
    bool shownText(const std::string& phrase) {
        for (const Win& w : gui->windows())
            if (w.visible && w.text.find(phrase) != std::string::npos) return true;
        return false;
    }
    bool frameMenu(const std::string& popup, const std::string& item) {
        return activeFrame() && menu(popup, item);
    }
};

TEST_P(TmrAccept, TimerDialogResultWindowCopyAndTimeOut) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(arm()) << slurp(log_);
    ASSERT_TRUE(frameMenu("Event", "Timer..."));
    ASSERT_TRUE(waitUntil([&] { return ctlOf("Timer", 701).has_value(); })) << gui->log();

    // The start event into the start list, the end list clicked, the end event.
    ASSERT_TRUE(addEvent("tadd", "add", "tadd;")) << gui->value("tmrlists") << gui->log();
    EXPECT_EQ(textOf("Timer", 102), "Tmr00001") << "a default name with the first entry";
    ASSERT_TRUE(clickIn("Timer", 203));
    ASSERT_TRUE(addEvent("tend", "util.c#9", "tadd;tend")) << gui->value("tmrlists");
    ASSERT_TRUE(clickIn("Timer", 901));
    ASSERT_TRUE(waitUntil([&] { return textOf("Timer", 902) == "Disable"; }))
        << textOf("Timer", 902) << " state " << gui->value("tmrstate");

    ASSERT_TRUE(go());
    ASSERT_TRUE(waitUntil([&] { return stoppedPane(statusPane(5)) && statusPane(3) == "0046"; }))
        << gui->value("statusbar");
    ASSERT_TRUE(waitUntil([&] { return results(gui->value("tmrresults")).at(0) == "1 time(s)"; }))
        << gui->value("tmrresults");
    const std::vector<std::string> shown = results(gui->value("tmrresults"));
    EXPECT_NE(shown.at(1).find(" nsec"), std::string::npos) << shown.at(1);
    // The Run-Break time in the status bar: whole instructions of 100 ns.
    const std::string runBreak = statusPane(5);
    EXPECT_NE(runBreak, "BREAK");
    EXPECT_TRUE(runBreak.size() > 2 && runBreak.substr(runBreak.size() - 2) == "ns" &&
                runBreak.find("00ns") != std::string::npos)
        << runBreak;

    // View Always: the result window with the same values.
    ASSERT_TRUE(clickIn("Timer", 401));
    ASSERT_TRUE(waitUntil([&] { return top("Timer - Tmr00001").has_value(); })) << gui->log();
    EXPECT_TRUE(waitUntil([&] {
        return gui->value("tmrwindows") == "Timer - Tmr00001=" + gui->value("tmrresults") + "\n";
    })) << gui->value("tmrwindows")
        << " / " << gui->value("tmrresults");
    screen->grab(bin_ + "/accept-tmr-result-" + testName() + ".png");
    ASSERT_TRUE(clickIn("Timer - Tmr00001", 402));
    EXPECT_TRUE(waitUntil([&] {
        return gui->value("clipboard").rfind("Pass:\t1\ttime(s)\n", 0) == 0;
    })) << gui->value("clipboard");
    const std::string clip = gui->value("clipboard");
    EXPECT_NE(clip.find("Total:\t" + shown.at(1).substr(0, shown.at(1).find(' ')) + "\tnsec\n"),
              std::string::npos)
        << clip;

    // A time-out of 100 ns: the timer replaced (its window stays), Go stops
    // after the pass with "Timer Over Break".
    ASSERT_TRUE(clickIn("Timer", 1018));
    ASSERT_TRUE(waitUntil([&] {
        auto c = ctlOf("Timer", 1011);
        return c && c->enabled;
    }));
    ASSERT_TRUE(fill("Timer", 1011, "100"));
    ASSERT_TRUE(clickIn("Timer", 901));
    // The replace question answered OK (pressed again should a click go astray).
    ASSERT_TRUE(boxSaying("already exist")) << gui->log();
    ASSERT_TRUE(waitUntil([&] {
        if (!shownText("already exist")) return true;
        press(boxSaying("already exist"), IDOK);
        return waitUntil([&] { return !shownText("already exist"); }, 2000);
    }));
    ASSERT_TRUE(waitUntil([&] { return textOf("Timer", 902) == "Disable"; }))
        << gui->value("tmrstate");
    EXPECT_TRUE(top("Timer - Tmr00001").has_value()) << "the window stays with the new timer";
    ASSERT_TRUE(go());
    EXPECT_TRUE(waitUntil([&] {
        return statusPane(6).find("Timer Over Break") != std::string::npos;
    })) << gui->value("statusbar");
    screen->grab(bin_ + "/accept-tmr-timeout-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, TmrAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
