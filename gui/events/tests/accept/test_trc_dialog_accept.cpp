// The Trace dialog as a person meets it, on an ORBPOD with df0520 and
// demo0520: Event > Trace..., Add Event... opens the Event dialog adding
// for the qualify list, an Execution range over add (0x40-0x49) typed in,
// OK and Set make the trace event; Run > Cond. Trace ON and Go to the
// break on util.c#9: Browse > Trace shows only add's cycles, then the stop.
// Event > Snap Shot... on util.c#9 with AX of the current bank, SFR P0 and
// the word total, Set: after Go the trace shows a snap line for each with
// hwsim's values.
#include "evdlg_drive.h"
#include "pod_accept.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace accept {
namespace {

using guidrive::waitUntil;

class TrcDialogAccept : public EventDialogDriver<PodAccept> {
  public:
    // Any status: the break's line reads "Event Break".
    std::string breakStatus() const override { return "0"; }
    // The texts of the trace window's shown rows (the title row left out);
    // false while the window shows none.
    bool rowTexts(std::vector<std::string>* out) {
        std::istringstream in(gui->value("trcrows"));
        std::string l;
        if (!std::getline(in, l)) return false;
        out->clear();
        while (std::getline(in, l)) {
            const size_t b1 = l.find('|'), b2 = l.find('|', b1 + 1), b3 = l.rfind('|');
            if (b1 == std::string::npos || b2 == std::string::npos || b3 <= b2) return false;
            out->push_back(l.substr(b2 + 1, b3 - b2 - 1));
        }
        return !out->empty();
    }
    // The fetch addresses of the trace window's opcode-fetch rows, and its
    // last row.
    bool fetches(std::vector<uint32_t>* out, std::string* last) {
        std::vector<std::string> texts;
        if (!rowTexts(&texts)) return false;
        *last = texts.back();
        out->clear();
        for (const std::string& text : texts) {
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
    ASSERT_TRUE(openAddEvent("Trace", ev)) << gui->log();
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

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", unsigned(v));
    return b;
}

// The emulator's RAM and SFR mirror: a byte a word from 0xF800.
constexpr uint32_t mirror(uint32_t address) {
    return 0xE0000 + 4 * (address - 0xF800);
}
// P0, PSW and demo0520's total.
constexpr uint32_t kP0 = 0xFF00, kPsw = 0xFF1E, kTotal = 0xFC08;

// The snap lines of the rows without their frame column.
std::vector<std::string> snapLines(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const std::string& text : rows) {
        const size_t sp = text.find(' ');
        if (sp == std::string::npos || text.find(" SNAP") == std::string::npos) continue;
        if (text.find_first_not_of("0123456789") != sp) continue;
        out.push_back(trimRight(text.substr(sp + 1)));
    }
    return out;
}

// A snap line as the trace shows it: the name and the value each in a
// column of the "Address" and "Data" titles' width.
std::string snapLine(std::string name, std::string value) {
    name.resize(8, ' ');
    value.resize(8, ' ');
    return name + " " + value + " SNAP";
}

TEST_P(TrcDialogAccept, ASnapMadeInTheDialogShowsHwsimsValuesInTheTrace) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(arm()) << slurp(log_);
    const std::string snp = "Snap Shot";
    ASSERT_TRUE(menu("Event", "Snap Shot..."));
    ASSERT_TRUE(waitUntil([&] { return ctlOf(snp, 701).has_value(); })) << gui->log();
    const std::string ev = "Event - Snap Shot";
    ASSERT_TRUE(openAddEvent(snp, ev)) << gui->log();
    // The default name; the fields typed once the dialog is active.
    ASSERT_TRUE(waitUntil([&] {
        auto d = top(ev);
        return d && d->active && textOf(ev, 102) == "Evt00001";
    })) << textOf(ev, 102);
    ASSERT_TRUE(fill(ev, 201, "Execution")) << textOf(ev, 201);
    ASSERT_TRUE(fill(ev, 205, "util.c#9")) << textOf(ev, 205);
    ASSERT_TRUE(clickIn(ev, IDOK));
    ASSERT_TRUE(waitUntil([&] { return gui->value("snpevents") == "Evt00001"; }))
        << gui->value("snpevents") << gui->log();
    EXPECT_TRUE(waitUntil([&] { return !top(ev); }));

    // A register of the current bank, SFR P0 and the word total.
    ASSERT_TRUE(clickIn(snp, 401));
    ASSERT_TRUE(fill(snp, 421, "AX")) << textOf(snp, 421);
    EXPECT_EQ(textOf(snp, 423), "Current");
    ASSERT_TRUE(clickIn(snp, 451));
    ASSERT_TRUE(waitUntil([&] { return gui->value("snpentries") == "AX[Current]"; }))
        << gui->value("snpentries");
    ASSERT_TRUE(clickIn(snp, 402));
    ASSERT_TRUE(fill(snp, 431, "P0")) << textOf(snp, 431);
    ASSERT_TRUE(clickIn(snp, 451));
    ASSERT_TRUE(waitUntil([&] { return gui->value("snpentries") == "AX[Current]|P0"; }))
        << gui->value("snpentries");
    ASSERT_TRUE(clickIn(snp, 403));
    ASSERT_TRUE(fill(snp, 441, "total")) << textOf(snp, 441);
    ASSERT_TRUE(fill(snp, 445, "Word")) << textOf(snp, 445);
    ASSERT_TRUE(clickIn(snp, 451));
    ASSERT_TRUE(waitUntil([&] {
        return gui->value("snpentries").rfind("AX[Current]|P0|", 0) == 0;
    })) << gui->value("snpentries");
    ASSERT_TRUE(clickIn(snp, 901)); // Set
    EXPECT_TRUE(waitUntil([&] { return textOf(snp, 902) == "Disable"; })) << textOf(snp, 902);
    screen->grab(bin_ + "/accept-snpdlg-" + testName() + ".png");
    ASSERT_TRUE(clickIn(snp, IDOK));
    ASSERT_TRUE(waitUntil([&] { return !top(snp); }));

    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return statusPane(4) == "RESET"; })) << gui->value("statusbar");
    // Values of P0 and total that the snap can tell from the reset's.
    ASSERT_TRUE(sim->ok("board T1 word " + hex(mirror(kP0)) + " A5"));
    ASSERT_TRUE(sim->ok("board T1 word " + hex(mirror(kTotal)) + " 78"));
    ASSERT_TRUE(sim->ok("board T1 word " + hex(mirror(kTotal + 1)) + " 56"));
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(stoppedAtTheBreak()) << gui->value("statusbar");

    // The entries reached slot 0's lists: one register, one SFR, one range.
    const uint32_t counts = 0x97400 + 0x340 + 8;
    EXPECT_EQ(word(counts) & 0xFF, 1u);
    EXPECT_EQ(word(counts + 4) & 0xFF, 1u);
    EXPECT_EQ(word(counts + 8) & 0xFF, 1u);
    // hwsim's values at the stop, which follows the snap's instruction.
    auto byte = [&](uint32_t a) { return word(mirror(a)) & 0xFF; };
    const uint32_t psw = byte(kPsw);
    const uint32_t ax = 0xFEF8 - 8 * ((psw >> 5 & 1) * 2 + (psw >> 3 & 1));
    char want[3][8];
    std::snprintf(want[0], sizeof want[0], "%04X", unsigned(byte(ax) | byte(ax + 1) << 8));
    std::snprintf(want[1], sizeof want[1], "%02X", unsigned(byte(kP0)));
    std::snprintf(want[2], sizeof want[2], "%04X", unsigned(byte(kTotal) | byte(kTotal + 1) << 8));

    ASSERT_TRUE(menu("Browse", "Trace"));
    const std::string stop = std::string(20, ' ') + "Event Break";
    std::vector<std::string> rows;
    ASSERT_TRUE(waitUntil([&] { return rowTexts(&rows) && rows.back() == stop; }, 15000))
        << gui->value("trcrows");
    // In the order of the entries, the word by its address.
    const std::vector<std::string> lines = {snapLine("AX", want[0]), snapLine("P0", want[1]),
                                            snapLine(hex(kTotal), want[2])};
    EXPECT_EQ(snapLines(rows), lines) << gui->value("trcrows");
    screen->grab(bin_ + "/accept-snpdlg-trace-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, TrcDialogAccept, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

} // namespace
} // namespace accept
