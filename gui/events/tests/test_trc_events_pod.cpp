// Trace and snap events on demo0520 behind an ORBPOD (df0520): the kernel
// entries made for the roles, the refused enable rolled back, the tracer
// words of the trace modes, the delay position and the "Trace" section.
#include "evt_test_util.h"

#include "brk_dialogs.h"
#include "delay_dialog.h"
#include "trc_events.h"
#include "trc_reader.h"

#include "app/globals.h"
#include "stubs/stubs.h"

#include <exdrv.h>
#include <prjkeys.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

using namespace evttest;

namespace {

// Number, function and condition of one kernel trace entry. The test of the roles shows the
// function codes: 1 for qualify, 2 for section start, 3 for section end and 4 for delay.
struct KEntry {
    uint16_t no, func, evn;
    bool operator==(const KEntry&) const = default;
};

// The kernel's trace entries in number order.
std::vector<KEntry> kernelTraces() {
    std::vector<KEntry> out;
    // The numbers 1 to 199 are tried one after the other and those the kernel refuses are skipped,
    // so gaps do no harm, but an entry numbered 200 or higher would not be seen.
    for (uint16_t n = 1; n < 200; ++n) {
        // Declared before the BrkTrc and zeroed for each number, because the structure carries a
        // pointer to it during the call.
        uint16_t list[256] = {};
        BrkTrc t{n, 0, 0, list};
        if (BrkGetTrc(1, &t) == 0) out.push_back({n, val(t.kind), val(t.evn)});
    }
    return out;
}

int16_t enabledTraces() {
    int16_t used = 0;
    kernelCount(4, &used);
    return used;
}

// The word starts as 0xFFFF so that a call which writes nothing cannot pass for 0 or 5, the two
// values the tests expect.
uint16_t allTrcWord() {
    uint16_t v = 0xFFFF;
    EXPECT_EQ(BrkAllTrc(1, &v), 0);
    return v;
}

// The WM_FR_ADDONNOTIFY notices the add-ons heard: (wParam, lParam).
std::vector<std::pair<uint64_t, uint64_t>> notices() {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    // The calls keep their recorded order, so a test can compare the whole vector and notice an
    // extra or swapped notice as well as a missing one.
    for (const StubCall& c : stubCallsOf("addonNotify"))
        if (c.a == WM_FR_ADDONNOTIFY) out.emplace_back(c.b, c.c);
    return out;
}

// Runs each test on a pod session that begins in unconditional trace. The tracer's mode and the
// GUI's conditional flag are set by two separate calls, so a test that changes one must change the
// other as well.
class TraceEvents : public SessionTest {
  protected:
    void SetUp() override {
        start(podOptions(), "demo0520");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs in an
        // unknown trace mode.
        ASSERT_EQ(trcSetMode(0), 0);
        guiSetCondTrace(0);
    }
    // The modes are put back after the session has ended, so a test that finished or failed in
    // conditional trace does not pass that on to the next one.
    void TearDown() override {
        SessionTest::TearDown();
        trcSetMode(0);
        guiSetCondTrace(0);
    }
    // Makes a trace event from (role, condition) pairs. Pairs of the same role fill its list in
    // the order given: {S1_START, a}, {S1_START, b}, {S1_END, c} puts a and b at positions 0 and 1
    // of the start list and c at position 0 of the end list. The result is the event's number, or
    // 0 when the add failed, which callers check with ASSERT_NE.
    static uint16_t trace(const char* name,
                          std::initializer_list<std::pair<int, uint16_t>> entries) {
        evtTrcRec rec;
        // The next free position of each role, all starting at 0.
        int at[TRC_ROLES] = {};
        for (auto [role, ev] : entries)
            rec.lists[role][at[role]++] = ev;
        const int rc = dbTrcEvtAdd(&rec, name, EVT_K_TRACE);
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_EQ(rc, 0) << name;
        return rc ? 0 : rec.number;
    }
};

TEST_F(TraceEvents, EntriesAreMadePositionByPositionAcrossTheRolesEachDisabled) {
    const uint16_t a = addCond("a", 0, "add");
    const uint16_t b = addCond("b", 0, "util.c#10");
    const uint16_t c = addCond("c", 0, "main.c#30");
    // Taken before the event is made, so that the entries added by it can be told from those
    // already there.
    const std::vector<KEntry> before = kernelTraces();
    const uint16_t t = trace("Trc1", {{TRC_R_S1_START, a},
                                      {TRC_R_S1_START, b},
                                      {TRC_R_S1_END, c},
                                      {TRC_R_QUALIFY, a},
                                      {TRC_R_DELAY, b},
                                      {TRC_R_DELAY, c}});
    ASSERT_NE(t, 0);
    std::vector<KEntry> made = kernelTraces();
    // Cutting off the old count from the front leaves the new entries, provided they were numbered
    // after the existing ones, since kernelTraces lists by number.
    made.erase(made.begin(), made.begin() + long(before.size()));
    // Position 0 of every role in role order, then position 1.
    ASSERT_EQ(made.size(), 6u);
    // Pairs of function code and condition. Position 0 yields four entries (start a, end c,
    // qualify a, delay b) and position 1 two more (start b, delay c), as the end and qualify lists
    // have just one condition.
    const uint16_t f[][2] = {{2, a}, {3, c}, {1, a}, {4, b}, {2, b}, {4, c}};
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].func, f[i][0]) << i;
        EXPECT_EQ(made[i].evn, f[i][1]) << i;
    }
    EXPECT_EQ(t, made.back().no) << "the event's number is its last entry's";
    EXPECT_EQ(enabledTraces(), 0) << "every entry made disabled";
    EXPECT_EQ(dbTrcEvtIsSet(t), 0);

    // Reading back needs just the number in the record; the lists are rebuilt from the event.
    evtTrcRec back;
    back.number = t;
    ASSERT_EQ(dbTrcEvtToRecord(&back), 0);
    EXPECT_EQ(back.lists[TRC_R_S1_START][0], a);
    EXPECT_EQ(back.lists[TRC_R_S1_START][1], b);
    EXPECT_EQ(back.lists[TRC_R_DELAY][1], c);
    char detail[4096];
    ASSERT_EQ(dbTrcEvtFormatDetail(t, detail), 0);
    // The text has an order of its own: delay triggers first under [T], then the section and the
    // qualify, with a blank after each group.
    EXPECT_STREQ(detail, "[T]b,c [S1]a,b [E1]c [Q]a ");
    EXPECT_EQ(dbTrcEvtFormatDetail(999, detail), -1);
    // Condition c is used by the second entry (section end) and by the sixth (delay). The answer
    // names the second entry by its own number, not by the event's, with the kind 8 in the upper
    // 16 bits.
    EXPECT_EQ(dbTrcEvtFindByEvent(c, 0), uint32_t(made[1].no) | 8u << 16) << "the first user";
    // With 1 as the second argument just enabled events count, and this one was never enabled.
    EXPECT_EQ(dbTrcEvtFindByEvent(c, 1), 0u) << "not set";

    // Deleted through the event list: every entry gone, the conditions stay.
    ASSERT_EQ(dbEvtDelete(t, EVT_K_TRACE, 0), 0);
    EXPECT_EQ(kernelTraces().size(), before.size());
    EXPECT_EQ(dbTrcEvtIsSet(t), 0);
    EXPECT_TRUE(dbEvtFindByName(dbEvtList(), "a"));
}

// An add without conditions must leave neither a kernel entry nor a name in the event list.
TEST_F(TraceEvents, ARecordWithoutConditionsIsRefusedAndMakesNothing) {
    evtTrcRec rec;
    const size_t before = kernelTraces().size();
    EXPECT_EQ(dbTrcEvtAdd(&rec, "none", EVT_K_TRACE), TRC_E_NOCOND);
    EXPECT_EQ(kernelTraces().size(), before);
    EXPECT_FALSE(dbEvtFindByName(dbEvtList(), "none"));
}

// Six execution channels held by a break leave two: the third entry's
// enable is refused by the emulator.
TEST_F(TraceEvents, ARefusedEnableDisablesTheEntriesBeforeIt) {
    evtBrkRec brk{};
    const char* held[] = {"0x0002", "0x0004", "0x0006", "0x0008", "0x000A", "0x000C"};
    for (int i = 0; i < 6; ++i) {
        char name[8];
        snprintf(name, sizeof name, "h%d", i);
        brk.events[i] = addCond(name, 0, held[i]);
    }
    ASSERT_EQ(dbEvtAddBreak(&brk, "hold"), 0);
    ASSERT_EQ(dbEvtEnable(brk.number, EVT_K_BREAK), 0);
    const uint16_t a = addCond("a", 0, "add");
    const uint16_t b = addCond("b", 0, "util.c#10");
    const uint16_t c = addCond("c", 0, "main.c#30");
    // One condition in each of three roles gives three entries, all at position 0. With two
    // channels left the first two can be enabled and the third cannot.
    const uint16_t t = trace("Trc1", {{TRC_R_S1_START, a}, {TRC_R_S1_END, b}, {TRC_R_QUALIFY, c}});
    ASSERT_NE(t, 0);
    // Forgets the calls made during the setup, so that notices() holds just what the enable below
    // causes.
    stubCalls().clear();
    const int rc = dbEvtEnable(t, EVT_K_TRACE);
    EXPECT_NE(rc, 0) << "the third entry refused";
    EXPECT_EQ(enabledTraces(), 0) << "the two before disabled again";
    EXPECT_EQ(dbTrcEvtIsSet(t), 0);
    // A single notice with wParam 7, the one a disable sends, and no 6 before it. The lParam holds
    // the event's number below and the kind 8 above.
    EXPECT_EQ(notices(), (std::vector<std::pair<uint64_t, uint64_t>>{{7, t | 8u << 16}}));

    // With the break gone the same event switches on and off.
    ASSERT_EQ(dbEvtDelete(brk.number, EVT_K_BREAK, 0), 0);
    stubCalls().clear();
    ASSERT_EQ(dbEvtEnable(t, EVT_K_TRACE), 0);
    EXPECT_EQ(enabledTraces(), 3);
    EXPECT_EQ(dbTrcEvtIsSet(t), 1);
    ASSERT_EQ(dbEvtDisable(t, EVT_K_TRACE), 0);
    EXPECT_EQ(enabledTraces(), 0);
    EXPECT_EQ(notices(),
              (std::vector<std::pair<uint64_t, uint64_t>>{{6, t | 8u << 16}, {7, t | 8u << 16}}));
}

TEST_F(TraceEvents, TheTraceModesSwitchTheDelayTriggersAndTheTracerWord) {
    const uint16_t a = addCond("a", 0, "add");
    const uint16_t b = addCond("b", 0, "util.c#10");
    const uint16_t d = trace("Dly", {{TRC_R_DELAY, a}});
    ASSERT_NE(d, 0);
    // The enable succeeds although no kernel entry is switched on: the event counts as set and its
    // delay trigger waits for conditional trace.
    ASSERT_EQ(dbEvtEnable(d, EVT_K_TRACE), 0);
    EXPECT_EQ(enabledTraces(), 0) << "unconditional: the delay trigger stays off";
    EXPECT_EQ(allTrcWord(), 0);

    // Switching the mode turns on the trigger of the event that was set earlier, without another
    // enable.
    ASSERT_EQ(trcSetMode(1), 0);
    guiSetCondTrace(1);
    EXPECT_EQ(enabledTraces(), 1) << "conditional: the delay trigger on";
    EXPECT_EQ(allTrcWord(), 0) << "only delay triggers set";

    // In conditional trace the word depends on which roles are set: 5 with nothing set, 0 with
    // delay triggers alone, 5 again once a qualify joins them. The steps below pass through each
    // case.
    const uint16_t q = trace("Qual", {{TRC_R_QUALIFY, b}});
    ASSERT_EQ(dbEvtEnable(q, EVT_K_TRACE), 0);
    EXPECT_EQ(allTrcWord(), 5) << "a qualify entry set";
    ASSERT_EQ(dbEvtDisable(q, EVT_K_TRACE), 0);
    EXPECT_EQ(allTrcWord(), 0);
    ASSERT_EQ(dbEvtDisable(d, EVT_K_TRACE), 0);
    EXPECT_EQ(allTrcWord(), 5) << "nothing set";

    // Set once more, so that the way back to unconditional trace has a trigger to switch off.
    ASSERT_EQ(dbEvtEnable(d, EVT_K_TRACE), 0);
    ASSERT_EQ(trcSetMode(0), 0);
    guiSetCondTrace(0);
    EXPECT_EQ(enabledTraces(), 0) << "back to unconditional";
    EXPECT_EQ(trcSetMode(7), 0) << "another mode does nothing";
}

TEST_F(TraceEvents, TheTracerSwitchesAndTheDelayPosition) {
    // The delay of each position for 8 K frames, and for the board's memory.
    const struct {
        int pos;
        uint32_t delay;
    } cases[] = {{0, 8191}, {1, 4095}, {2, 0}, {5, 0}};
    // Position 0 leaves all frames but one after the trigger (8192 - 1 = 8191), position 1 half of
    // them less one (8192 / 2 - 1 = 4095), and position 2 or anything higher leaves none.
    for (const auto& c : cases)
        EXPECT_EQ(trcDelayOf(8192, c.pos), c.delay) << c.pos;
    uint32_t frames = 0;
    ExEnvInfo env{};
    ASSERT_EQ(CmnGetEnv(&env), 0);
    // The kernel's delay is checked against the frame count the environment reports, so the test
    // does not depend on a fixed memory size.
    frames = env.trcmem_size;
    ASSERT_EQ(trcSetDelayPos(1), 0);
    uint32_t delay = 0;
    ASSERT_EQ(BrkTrcDelay(1, &delay), 0);
    EXPECT_EQ(delay, frames / 2 - 1);

    // Stopped: the switch answers; the control modes reach the kernel.
    EXPECT_EQ(trcSetMeasure(0), 0);
    EXPECT_EQ(trcSetMeasure(1), 0);
    ASSERT_EQ(dbTrcEvtSetMode(3), 0);
    // Starts at -1 so that a call which leaves it alone cannot be taken for mode 3. The values
    // passed as nullptr are not asked for.
    int16_t fullstop = -1;
    ASSERT_EQ(BrkTraceMode(1, nullptr, nullptr, nullptr, &fullstop, nullptr), 0);
    EXPECT_EQ(fullstop, 3);
    ASSERT_EQ(dbTrcEvtSetMode(0), 0);
}

// The section written and read back; an old file's "All Trace" keys fill
// the delay-trigger list.
TEST_F(TraceEvents, TheTraceSectionRoundTripsAndReadsAllTraceKeys) {
    const uint16_t a = addCond("a", 0, "add");
    const uint16_t b = addCond("b", 0, "util.c#10");
    const uint16_t t = trace("Trc1", {{TRC_R_S1_START, a}, {TRC_R_QUALIFY, b}, {TRC_R_DELAY, b}});
    ASSERT_EQ(dbEvtEnable(t, EVT_K_TRACE), 0);
    // Stores the position without setting the kernel's delay; saving the project needs no more
    // than the stored value.
    trcStoreDelayPos(1);
    const char* tmp = std::getenv("TMPDIR");
    // The process id in the name keeps test runs that go on at the same time from sharing one
    // file.
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/trc-" + std::to_string(getpid()) + ".prj";
    auto ctx = std::make_unique<prjKeyCtx>();
    snprintf(ctx->path, sizeof ctx->path, "%s", path.c_str());
    ASSERT_EQ(dbTrcEvtSaveProject(ctx.get()), 0);
    auto key = [&](const char* k) {
        char v[256] = "";
        GetPrivateProfileStringA("Trace", k, "<none>", v, sizeof v, path.c_str());
        return std::string(v);
    };
    EXPECT_EQ(key("Name0"), "Trc1");
    // Conditions are saved by name, not by number. "Delay Count0" further down holds the position
    // 1, not a count of frames.
    EXPECT_EQ(key("Section Start0"), "a");
    EXPECT_EQ(key("Qualify0"), "b");
    EXPECT_EQ(key("Delay Trigger0"), "b");
    EXPECT_EQ(key("Delay Count0"), "1");
    EXPECT_EQ(key("Trace Full Mode0"), "0000");
    EXPECT_EQ(key("Set0"), "ON");
    EXPECT_EQ(key("Count"), "1");
    EXPECT_EQ(key("Window"), "Hide");

    // An old file: "All Trace" in place of "Delay Trigger", position 0.
    WritePrivateProfileStringA("Trace", "Delay Trigger0", nullptr, path.c_str());
    WritePrivateProfileStringA("Trace", "All Trace0", "a b", path.c_str());
    WritePrivateProfileStringA("Trace", "Delay Count0", "0", path.c_str());
    // A decoy: the position must come from index 0, so a loader that also took index 1 would end
    // at 2 instead of 0.
    WritePrivateProfileStringA("Trace", "Delay Count1", "2", path.c_str());
    // The event goes before the load so that the load has to make it anew. The conditions a and b
    // stay, and the names in the file are resolved against them.
    ASSERT_EQ(dbEvtDelete(t, EVT_K_TRACE, 0), 0);
    auto in = std::make_unique<prjKeyCtx>();
    snprintf(in->path, sizeof in->path, "%s", path.c_str());
    ASSERT_EQ(dbTrcEvtLoadProject(in.get()), 0);
    EXPECT_EQ(trcGetDelayPos(), 0) << "index 0 only";
    uint16_t n = 0, k = 0;
    // Looked up by name, because the loaded event need not get the number it had before.
    ASSERT_EQ(dbEvtGetKeyByName(dbEvtList(), "Trc1", &n, &k), 0);
    EXPECT_EQ(dbTrcEvtIsSet(n), 1);
    evtTrcRec back;
    back.number = n;
    ASSERT_EQ(dbTrcEvtToRecord(&back), 0);
    EXPECT_EQ(back.lists[TRC_R_DELAY][0], a);
    EXPECT_EQ(back.lists[TRC_R_DELAY][1], b);
    EXPECT_EQ(back.lists[TRC_R_QUALIFY][0], b);
    // Saving over the same file shows that the old key is removed and not left beside the new one.
    ASSERT_EQ(dbTrcEvtSaveProject(ctx.get()), 0);
    EXPECT_EQ(key("All Trace0"), "<none>");
    EXPECT_EQ(key("Delay Trigger0"), "a b") << "saved as delay triggers";
    // Position 2 is put back because the stored position outlives this test, and the delay
    // dialog's tests expect it when they start.
    trcStoreDelayPos(2);
    std::remove(path.c_str());
}

} // namespace

namespace {

// A qualify over add's code in conditional trace: the emulator records
// only the cycles of add's instructions (main's before the call are
// dropped), then the break at util.c#9.
TEST_F(TraceEvents, AQualifyKeepsOnlyTheCyclesOfItsRange) {
    auto range = cond(0, "0x0040", "0x0049");
    // Keeps the upper four bits of the match mode and replaces the lower four with 5.
    range->MatchMode = uint8_t((range->MatchMode & 0xF0) | 5); // the address inside
    ASSERT_EQ(dbEvtSetCond(range.get(), "inAdd", 1), 0);
    // Read after dbEvtSetCond, which gives the condition its number.
    const uint16_t q = range->event_no;
    const uint16_t t = trace("Trc1", {{TRC_R_QUALIFY, q}});
    ASSERT_NE(t, 0);
    ASSERT_EQ(dbEvtEnable(t, EVT_K_TRACE), 0);
    evtBrkRec brk{};
    brk.events[0] = addCond("line9", 0, "util.c#9");
    ASSERT_EQ(dbEvtAddBreak(&brk, "b9"), 0);
    ASSERT_EQ(dbEvtEnable(brk.number, EVT_K_BREAK), 0);
    // Conditional, then unconditional: fetches outside add, and how many.
    for (int mode : {1, 0}) {
        ASSERT_EQ(trcSetMode(mode), 0);
        guiSetCondTrace(mode);
        // Emptied before each run, so that the second pass does not count frames of the first.
        ASSERT_EQ(BrkTrcClear(), 0);
        ASSERT_NE(goFromReset(), 0xFFFFFFFFu);
        dbTrcDatReset(4, HWND());
        TrcDecodedFrame f[256];
        // Reading goes up from the bottom, so f[0] is the newest frame and older ones follow.
        TrcPosition pos{DBTRC_ORG_BOTTOM, 0, DBTRC_DIR_UP, 0};
        uint32_t got = 0;
        const int rc = dbTrcDllReadFrames(TRC_MODE_CACHE, &pos, 256, DBTRC_DIR_UP, f, &got);
        // Both 0 and -1 are accepted; the number of frames to look at comes from got, not from the
        // return code.
        ASSERT_TRUE(rc == 0 || rc == -1) << rc;
        ASSERT_GT(got, 4u);
        EXPECT_EQ(f[0].type, TRC_REC_BREAK) << "the stop last";
        int inside = 0, outside = 0;
        for (uint32_t i = 1; i < got; ++i) {
            // Leaves out the frames that are not bus cycles and those whose content bit 0 is
            // clear, as just the others count as fetches.
            if (f[i].type != TRC_REC_BUS || !(f[i].bus.content & 1)) continue;
            const uint32_t a = f[i].bus.fetchAddr;
            // The conditional picks the counter to raise. Both ends belong to the range: 0x40 and
            // 0x49 count as inside, 0x4A as outside.
            ++(a >= 0x40 && a <= 0x49 ? inside : outside);
        }
        EXPECT_GE(inside, 4) << "add's code up to the break, mode " << mode;
        if (mode == 1)
            EXPECT_EQ(outside, 0) << "only the qualified cycles";
        else
            EXPECT_GT(outside, 0) << "unconditional: main's cycles too";
    }
}

} // namespace

namespace {

// A delay trigger at add with the delay at the last frame, in the Delay
// Trigger Break control mode: the program stops right after add's first
// instruction; in Non Stop it runs on.
TEST_F(TraceEvents, ADelayTriggerStopsTheProgramAfterItsCount) {
    const uint16_t a = addCond("a", 0, "add");
    const uint16_t t = trace("Dly", {{TRC_R_DELAY, a}});
    ASSERT_NE(t, 0);
    // Conditional trace comes first, because in unconditional trace an enabled delay trigger stays
    // off in the kernel.
    ASSERT_EQ(trcSetMode(1), 0);
    guiSetCondTrace(1);
    ASSERT_EQ(dbEvtEnable(t, EVT_K_TRACE), 0);
    // Position 2 means a delay of 0 frames, so recording ends at the trigger itself and the stop
    // follows at once.
    ASSERT_EQ(trcSetDelayPos(2), 0);
    ASSERT_EQ(dbTrcEvtSetMode(4), 0);
    ASSERT_EQ(BrkTrcClear(), 0);
    const uint32_t pc = goFromReset();
    // Above 0x40 shows that add's first instruction was executed; at most 0x49 shows that add was
    // not left.
    EXPECT_GT(pc, 0x40u);
    EXPECT_LE(pc, 0x49u) << "stopped inside add";
    ASSERT_EQ(dbTrcEvtSetMode(0), 0);
}

} // namespace

namespace {

// Drives the Delay Count dialog through the menu and clicks, and compares three things: the
// checked button, the stored position and the delay in the kernel.
class DelayCount : public TraceEvents {
  protected:
    void TearDown() override {
        // A test that failed half-way may leave the dialog open. It is destroyed, and its messages
        // are handled, before the session it belongs to ends.
        if (const HWND d = CDelayCountDlg::GetOpenHwnd()) DestroyWindow(d);
        mvxtest::pumpPending();
        TraceEvents::TearDown();
        // The kernel's delay too, once stopped: the next test's trace reads
        // the last frames.
        EXPECT_EQ(trcSetDelayPos(2), 0);
        trcStoreDelayPos(2);
    }
    static HWND item(int id) { return GetDlgItem(CDelayCountDlg::GetOpenHwnd(), id); }
    static bool checked(int id) {
        return IsDlgButtonChecked(CDelayCountDlg::GetOpenHwnd(), id) == 1;
    }
    // Handles the pending messages after the click, so that the caller's next check sees the
    // result.
    static void press(int id) {
        mvxtest::click(item(id));
        mvxtest::pumpPending();
    }
    static void open() {
        guitest::session().chooseMenu(ID_EVENT_DELAYCOUNT);
        mvxtest::pumpPending();
        // An ASSERT here leaves just open(), not the calling test, which goes on with its next
        // statement.
        ASSERT_TRUE(CDelayCountDlg::GetOpenHwnd());
    }
    static uint32_t kernelDelay() {
        // A start value that no expected delay equals, in case the read fails.
        uint32_t d = 0xFFFFFFFFu;
        EXPECT_EQ(BrkTrcDelay(1, &d), 0);
        return d;
    }
    static uint32_t frames() {
        ExEnvInfo env{};
        EXPECT_EQ(CmnGetEnv(&env), 0);
        return env.trcmem_size;
    }
};

TEST_F(DelayCount, OkAppliesTheCheckedPositionAndRestoreGoesBack) {
    open();
    EXPECT_TRUE(checked(DLY_ID_LAST)) << "LAST at first";
    press(DLY_ID_MIDDLE);
    press(IDOK);
    EXPECT_FALSE(CDelayCountDlg::GetOpenHwnd());
    EXPECT_EQ(trcGetDelayPos(), 1);
    EXPECT_EQ(kernelDelay(), frames() / 2 - 1);

    open();
    EXPECT_TRUE(checked(DLY_ID_MIDDLE));
    press(DLY_ID_FIRST);
    press(DLY_ID_RESTORE);
    EXPECT_TRUE(checked(DLY_ID_MIDDLE)) << "the position found at opening";
    EXPECT_FALSE(checked(DLY_ID_FIRST));
    // Changed again after the restore, so that Cancel has a choice to throw away.
    press(DLY_ID_FIRST);
    {
        mvxtest::BoxScript none; // nothing to save: no question
        press(IDCANCEL);
    }
    EXPECT_FALSE(CDelayCountDlg::GetOpenHwnd());
    EXPECT_EQ(trcGetDelayPos(), 1) << "Cancel applies nothing";
    EXPECT_EQ(kernelDelay(), frames() / 2 - 1);
}

TEST_F(DelayCount, OkWhileTheTracerRunsReports770AndKeepsThePosition) {
    auto& s = guitest::session();
    s.chooseMenu(ID_RUN_CPURESET);
    s.chooseMenu(ID_RUN_GO);
    // Without this check a program that had already stopped would let OK succeed, and the test
    // would look at the wrong case.
    ASSERT_TRUE(runIsRunning(runGetStateBits()));
    open();
    press(DLY_ID_FIRST);
    mvxtest::BoxScript boxes;
    // The answer is given in advance, because the box opens and waits inside the press of OK.
    boxes.answer(IDOK);
    press(IDOK);
    ASSERT_EQ(boxes.shown().size(), 1u);
    // 770 is 0x302, which the message shows as four hexadecimal digits.
    EXPECT_NE(boxes.shown()[0].text.find("0302"), std::string::npos) << boxes.shown()[0].text;
    EXPECT_EQ(trcGetDelayPos(), 2) << "the old position kept";
    stopAndReload("demo0520");
}

} // namespace

namespace {

// A snap on util.c#9 with a register of the current bank, SFR P0 and the
// word `total`: the emulator records them at the condition, and the trace
// shows a register, an SFR and a memory frame with the values of the run.
TEST_F(TraceEvents, ASnapRecordsItsEntriesIntoTheTrace) {
    const uint16_t line9 = addCond("line9", 0, "util.c#9");
    evtTrcRec rec;
    rec.snapLists[0][0] = line9;
    snprintf(rec.regs[0].name, sizeof rec.regs[0].name, "AX");
    // Bank 31 is the value used here for the current bank.
    rec.regs[0].bank = 31;
    snprintf(rec.sfrs[0], sizeof rec.sfrs[0], "P0");
    rec.mem[0].start = "total";
    rec.mem[0].size = 16;
    ASSERT_EQ(dbTrcEvtAdd(&rec, "Snp1", EVT_K_SNAP), 0);
    const uint16_t s = rec.number;
    // Bit 15 marks the numbers of snaps.
    EXPECT_TRUE(s & 0x8000) << "a snap's number";
    EXPECT_EQ(dbTrcEvtFindByEvent(line9, 0) >> 16, uint32_t(EVT_K_SNAP));
    ASSERT_EQ(dbEvtEnable(s, EVT_K_SNAP), 0);
    EXPECT_EQ(dbTrcEvtIsSet(s), 1);

    evtBrkRec brk{};
    // A second condition on the same line under another name, so that the run stops where the snap
    // is taken.
    brk.events[0] = addCond("stop", 0, "util.c#9");
    ASSERT_EQ(dbEvtAddBreak(&brk, "b9"), 0);
    ASSERT_EQ(dbEvtEnable(brk.number, EVT_K_BREAK), 0);
    ASSERT_EQ(BrkTrcClear(), 0);
    ASSERT_NE(goFromReset(), 0xFFFFFFFFu);
    dbTrcDatReset(4, HWND());
    TrcDecodedFrame f[64];
    TrcPosition pos{DBTRC_ORG_BOTTOM, 0, DBTRC_DIR_UP, 0};
    uint32_t got = 0;
    const int rc = dbTrcDllReadFrames(TRC_MODE_CACHE, &pos, 64, DBTRC_DIR_UP, f, &got);
    ASSERT_TRUE(rc == 0 || rc == -1) << rc;
    int kinds[3] = {};
    uint32_t memAddr = 0;
    for (uint32_t i = 0; i < got; ++i) {
        if (f[i].type != TRC_REC_SNAP) continue;
        const uint8_t k = f[i].snap.kind;
        // Kinds 11, 12 and 13 are the register, the SFR and the memory frame, counted in kinds[0]
        // to kinds[2].
        if (k >= 11 && k <= 13) ++kinds[k - 11];
        if (k == 13) memAddr = f[i].snap.mem.addr;
    }
    EXPECT_EQ(kinds[0], 1) << "the register";
    EXPECT_EQ(kinds[1], 1) << "the SFR";
    EXPECT_EQ(kinds[2], 1) << "the word";
    uint32_t total = 0;
    ASSERT_EQ(CmnChgAdr(const_cast<char*>("total"), &total), 0);
    EXPECT_EQ(memAddr, total);

    // Read back; then the snap deleted with the kernel's snap.
    evtTrcRec back;
    back.number = s;
    ASSERT_EQ(dbTrcEvtToRecord(&back), 0);
    EXPECT_EQ(back.snapLists[0][0], line9);
    EXPECT_STREQ(back.regs[0].name, "AX");
    EXPECT_EQ(back.regs[0].bank, 31);
    EXPECT_STREQ(back.sfrs[0], "P0");
    EXPECT_EQ(back.mem[0].start, "total");
    EXPECT_EQ(back.mem[0].size, 16);
    ASSERT_EQ(dbEvtDelete(s, EVT_K_SNAP, 0), 0);
    // The delete must remove the kernel's snap as well as the event.
    EXPECT_EQ(kernelCount(6), 0);
}

// Memory texts longer than an atom's name (255) are kept whole.
TEST_F(TraceEvents, ALongSnapAddressTextIsKeptWhole) {
    const uint16_t line9 = addCond("line9", 0, "util.c#9");
    std::string text = "total";
    // Each round adds two characters that do not change the value: from the 5 of "total", 298
    // rounds give 601, well past 255.
    while (text.size() < 600)
        text += "+0";
    evtTrcRec rec;
    rec.snapLists[0][0] = line9;
    rec.mem[0].start = text;
    rec.mem[0].size = 8;
    ASSERT_EQ(dbTrcEvtAdd(&rec, "Long", EVT_K_SNAP), 0);
    evtTrcRec back;
    back.number = rec.number;
    ASSERT_EQ(dbTrcEvtToRecord(&back), 0);
    EXPECT_EQ(back.mem[0].start, text);
    ASSERT_EQ(dbTrcEvtRevalidate(nullptr, 0, nullptr, 0, 1), 0) << "the text still evaluates";

    // A text the kernel refuses: nothing is left of the snap.
    const int16_t snaps = kernelCount(6);
    evtTrcRec bad;
    bad.snapLists[0][0] = line9;
    bad.mem[0].start = "nosuchsym";
    bad.mem[0].size = 8;
    EXPECT_NE(dbTrcEvtAdd(&bad, "Bad", EVT_K_SNAP), 0);
    EXPECT_FALSE(dbEvtFindByName(dbEvtList(), "Bad"));
    EXPECT_EQ(kernelCount(6), snaps);
}

} // namespace
