// The Event DMM dialog as a person meets it, on an ORBPOD with df0520 and
// demo0520: Event > Event DMM..., Add Event... names an Execution of add,
// an SFR entry P0 = 0x55 and a memory entry table = 0x1234 (Word) are
// inserted, OK sets the enabled event; Go to the add-on's break at
// util.c#9 leaves both values in the emulator.
#include "evdlg_drive.h"
#include "pod_accept.h"

#include <string>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class DmmAccept : public EventDialogDriver<PodAccept> {};

TEST_P(DmmAccept, AnEventDmmWritesItsEntriesWhenItsConditionOccurs) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(arm()) << slurp(log_);
    const std::string dmm = "Event DMM";
    ASSERT_TRUE(menu("Event", "Event DMM..."));
    ASSERT_TRUE(waitUntil([&] { return ctlOf(dmm, 701).has_value(); })) << gui->log();

    // Add Event... opens the Event dialog adding for this one.
    const std::string ev = "Event - Event DMM";
    ASSERT_TRUE(waitUntil([&] {
        if (ctlOf(ev, 102)) return true;
        clickIn(dmm, 701);
        return waitUntil([&] { return ctlOf(ev, 102).has_value(); }, 3000);
    })) << gui->log();
    ASSERT_TRUE(waitUntil([&] { return textOf(ev, 102) == "Evt00001"; })) << textOf(ev, 102);
    ASSERT_TRUE(fill(ev, 201, "Execution")) << textOf(ev, 201);
    ASSERT_TRUE(fill(ev, 205, "add")) << textOf(ev, 205);
    ASSERT_TRUE(clickIn(ev, IDOK));
    ASSERT_TRUE(waitUntil([&] { return gui->value("dmmconds") == "Evt00001"; }))
        << gui->value("dmmconds");
    EXPECT_TRUE(waitUntil([&] { return !gui->top(ev); }));

    // The SFR entry, then the memory entry.
    ASSERT_TRUE(clickIn(dmm, 109));
    ASSERT_TRUE(fill(dmm, 118, "P0")) << textOf(dmm, 118);
    ASSERT_TRUE(fill(dmm, 120, "0x55")) << textOf(dmm, 120);
    ASSERT_TRUE(clickIn(dmm, 121));
    ASSERT_TRUE(waitUntil([&] { return gui->value("dmmentries") == "P0,0x55"; }))
        << gui->value("dmmentries");
    ASSERT_TRUE(clickIn(dmm, 108));
    ASSERT_TRUE(fill(dmm, 112, "table")) << textOf(dmm, 112);
    ASSERT_TRUE(fill(dmm, 114, "Word")) << textOf(dmm, 114);
    ASSERT_TRUE(fill(dmm, 116, "0x1234")) << textOf(dmm, 116);
    ASSERT_TRUE(clickIn(dmm, 121));
    ASSERT_TRUE(waitUntil([&] {
        return gui->value("dmmentries") == "P0,0x55|0xfb04<table>,0x1234,W";
    })) << gui->value("dmmentries");
    EXPECT_EQ(textOf(dmm, 102), "Dmm00001");
    screen->grab(bin_ + "/accept-dmm-" + testName() + ".png");
    ASSERT_TRUE(clickIn(dmm, IDOK));
    ASSERT_TRUE(waitUntil([&] { return !gui->top(dmm); })) << gui->log();
    // The main frame has the keyboard back, with no window manager too.
    EXPECT_TRUE(waitUntil([&] {
        auto f = mainFrame();
        return f && f->active;
    }));
    EXPECT_EQ(gui->value("dmmdetail"), "[DM]Evt00001 [F]P0 [D]0x55 [M]table [D]0x1234 [Z]Word ");

    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(stoppedAtTheBreak()) << gui->value("statusbar");
    // The emulator's RAM and SFR mirrors hold a byte a word: P0 (0xFF00)
    // and table (0xFB04).
    EXPECT_EQ(word(0xE0000 + 4 * (0xFF00 - 0xF800)) & 0xFF, 0x55u);
    EXPECT_EQ(word(0xE0000 + 4 * (0xFB04 - 0xF800)) & 0xFF, 0x34u);
    EXPECT_EQ(word(0xE0000 + 4 * (0xFB05 - 0xF800)) & 0xFF, 0x12u);
}

INSTANTIATE_TEST_SUITE_P(Wm, DmmAccept, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

} // namespace
} // namespace accept
