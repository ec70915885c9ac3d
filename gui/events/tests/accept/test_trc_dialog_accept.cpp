// The Trace dialog as a person meets it, on an ORBPOD with df0520 and
// demo0520: Event > Trace..., Add Event... opens the Event dialog adding
// for the qualify list, an Execution range over add (0x40-0x49) typed in,
// OK and Set make the trace event; Run > Cond. Trace ON and Go to the
// break on util.c#9: Browse > Trace shows only add's cycles, then the stop.
#include "evdlg_drive.h"
#include "pod_accept.h"

#include <sstream>
#include <vector>

namespace accept {
namespace {

using guidrive::waitUntil;

class TrcDialogAccept : public EventDialogDriver<PodAccept> {
  public:
    // Any status: the break's line reads "Event Break".
    std::string breakStatus() const override { return "0"; }
    // The fetch addresses of the trace window's opcode-fetch rows, and its
    // last row.
    bool fetches(std::vector<uint32_t>* out, std::string* last) {
        std::istringstream in(gui->value("trcrows"));
        std::string l;
        if (!std::getline(in, l)) return false;
        out->clear();
        while (std::getline(in, l)) {
            const size_t b1 = l.find('|'), b2 = l.find('|', b1 + 1), b3 = l.rfind('|');
            if (b1 == std::string::npos || b2 == std::string::npos || b3 <= b2) return false;
            const std::string text = l.substr(b2 + 1, b3 - b2 - 1);
            *last = text;
            if (text.find(" M1 ") == std::string::npos) continue;
            std::istringstream t(text);
            std::string frame, address;
            t >> frame >> address;
            out->push_back(uint32_t(std::stoul(address, nullptr, 16)));
        }
        return !out->empty();
    }
};

TEST_P(TrcDialogAccept, AQualifyOverAddMadeInTheDialogTracesOnlyAdd) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(arm()) << slurp(log_);
    ASSERT_TRUE(menu("Event", "Trace..."));
    ASSERT_TRUE(waitUntil([&] { return ctlOf("Trace", 701).has_value(); })) << gui->log();
    const std::string ev = "Event - Trace";
    ASSERT_TRUE(waitUntil([&] {
        if (ctlOf(ev, 102)) return true;
        clickIn("Trace", 701);
        return waitUntil([&] { return ctlOf(ev, 102).has_value(); }, 3000);
    })) << gui->log();
    ASSERT_TRUE(fill(ev, 102, "inAdd")) << textOf(ev, 102);
    ASSERT_TRUE(fill(ev, 201, "Execution")) << textOf(ev, 201);
    ASSERT_TRUE(fill(ev, 205, "0x40")) << textOf(ev, 205);
    // The address compare, the field before A: "A <= x <= B" picked by its
    // first letter.
    screen->key("shift+Tab");
    screen->type("A");
    ASSERT_TRUE(waitUntil([&] { return textOf(ev, 233) == "A <= x <= B"; })) << textOf(ev, 233);
    ASSERT_TRUE(fill(ev, 207, "0x49")) << textOf(ev, 207);
    ASSERT_TRUE(clickIn(ev, IDOK));
    // The qualify list (the ninth of the ten) took it.
    ASSERT_TRUE(waitUntil([&] { return gui->value("trclists") == "||||||||inAdd|"; }))
        << gui->value("trclists") << gui->log();
    EXPECT_TRUE(waitUntil([&] { return !top(ev) && !top("Event"); }));
    ASSERT_TRUE(clickIn("Trace", 901)); // Set
    EXPECT_TRUE(waitUntil([&] { return textOf("Trace", 902) == "Disable"; }))
        << textOf("Trace", 902);
    screen->grab(bin_ + "/accept-trcdlg-" + testName() + ".png");
    ASSERT_TRUE(clickIn("Trace", IDOK));
    ASSERT_TRUE(waitUntil([&] { return !top("Trace"); }));

    ASSERT_TRUE(waitUntil([&] {
        if (gui->value("trccond") == "1") return true;
        menu("Run", "Cond. Trace ON");
        return waitUntil([&] { return gui->value("trccond") == "1"; }, 3000);
    })) << gui->value("trccond");
    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return statusPane(4) == "RESET"; })) << gui->value("statusbar");
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(stoppedAtTheBreak()) << gui->value("statusbar");
    ASSERT_TRUE(menu("Browse", "Trace"));
    std::vector<uint32_t> at;
    std::string last;
    // The rows once the window shows the stop last.
    const std::string stop = std::string(20, ' ') + "Event Break";
    ASSERT_TRUE(waitUntil([&] { return fetches(&at, &last) && last == stop; }, 15000))
        << gui->value("trcrows");
    EXPECT_GE(at.size(), 3u) << gui->value("trcrows");
    for (uint32_t a : at)
        EXPECT_TRUE(a >= 0x40 && a <= 0x49) << std::hex << a << "\n" << gui->value("trcrows");
    screen->grab(bin_ + "/accept-trcdlg-trace-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, TrcDialogAccept, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

} // namespace
} // namespace accept
