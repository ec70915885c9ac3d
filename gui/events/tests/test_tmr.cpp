// Timers: the time texts, and timers measuring on demo0520 behind an ORBPOD
// (hwsim counts 100 ns an instruction).
#include "evt_test_util.h"

#include "brk_dialogs.h"
#include "node_lock.h"
#include "tmr_events.h"
#include "tmr_results.h"

#include "app/globals.h"
#include "app/statusbar.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstring>
#include <string>
#include <vector>

using namespace evttest;

namespace {

// All in nanoseconds. An hour is 3.6e12 of them, far beyond 32 bits, so the products have to be
// 64-bit throughout.
constexpr uint64_t kUs = 1000, kMs = 1000 * kUs, kSec = 1000 * kMs, kMin = 60 * kSec,
                   kHour = 60 * kMin;

// The text starts at the largest unit that is not zero, and lower digits are cut, not rounded: 12
// s 345.678 ms gives "12s 345.6ms". A leading value with two digits leaves room for fewer
// decimals, so 2 min 3.045 s keeps its milliseconds while 12 min 3.45 s shows hundredths of a
// second.
TEST(TmrTexts, TheStatusBarsShortForms) {
    const struct {
        uint64_t ns;
        const char* text;
    } cases[] = {
        {kHour + 2 * kMin + 3 * kSec + 4 * kMs + 5 * kUs + 6, "1h 02m 03.0s"},
        {12 * kHour + 5 * kMin + 7 * kSec, "12h 05m 07s"},
        {12 * kMin + 3 * kSec + 450 * kMs, "12m 03.45s"},
        {2 * kMin + 3 * kSec + 45 * kMs, "2m 03s 045ms"},
        {12 * kSec + 345 * kMs + 678 * kUs, "12s 345.6ms"},
        {kSec + 5 * kMs + 670 * kUs, "1s 005.67ms"},
        {123 * kMs + 45 * kUs, "123ms 045us"},
        {12 * kMs + 345 * kUs + 678, "12ms 345.6us"},
        {kMs + 2 * kUs + 30, "1ms 002.03us"},
        {999, "999ns"},
        {1000, "1us 000ns"},
        {0, "0ns"},
    };
    for (const auto& c : cases) {
        char text[64] = "";
        tmrFormatShort(c.ns, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.ns;
    }
    // The largest time stays bounded.
    char small[8];
    // Eight bytes hold seven characters and the terminator, so the length of 7 shows that the text
    // was cut to fill the buffer exactly.
    tmrFormatShort(~0ull, small, sizeof small);
    EXPECT_EQ(strlen(small), 7u);
}

// Units 0 to 4 are nsec, usec, msec, sec and min, and an unknown unit such as 9 falls back to
// nsec. The fraction keeps each nanosecond: 1500 in unit 1 is "1.500 usec". Only unit 4 splits the
// value in two, so 75 s becomes 1 min and 15 s, and the minutes are written even when they are 0.
TEST(TmrTexts, TheFieldsInEachUnit) {
    const struct {
        uint64_t ns;
        uint32_t unit;
        const char* text;
    } cases[] = {
        {1500, 0, "1500 nsec"},
        {1500, 1, "1.500 usec"},
        {12 * kMs + 345678, 2, "12.345678 msec"},
        {kSec + 1, 3, "1.000000001 sec"},
        {75 * kSec, 4, "1 min 15.000000000 sec"},
        {0, 4, "0 min 0.000000000 sec"},
        {5, 9, "5 nsec"},
    };
    for (const auto& c : cases) {
        char text[64] = "";
        tmrFormatTime(c.ns, c.unit, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.ns << " in " << c.unit;
    }
    char text[64];
    tmrFormatTime(~0ull, 4, text, sizeof text);
    EXPECT_LE(strlen(text), size_t(TMR_TEXT_MAX));
}

// Bit 0 of valid stands for the minimum and bit 1 for the maximum. With valid 1, minNs shows as
// "20 nsec" while maxNs stays dashed although the record holds 300. Pass, total and average do not
// depend on these bits.
TEST(TmrTexts, MaxAndMinShowDashesUnlessMeasured) {
    const std::string dashes(TMR_DASHES, '-');
    tmrResult r{};
    r.count = 12;
    r.totalNs = 1200;
    r.averageNs = 100;
    r.maxNs = 300;
    r.minNs = 20;
    const struct {
        uint16_t valid;
        const char *max, *min;
    } cases[] = {{0, dashes.c_str(), dashes.c_str()},
                 {1, dashes.c_str(), "20 nsec"},
                 {2, "300 nsec", dashes.c_str()},
                 {3, "300 nsec", "20 nsec"}};
    for (const auto& c : cases) {
        r.valid = c.valid;
        tmrResultTexts t;
        tmrFillTexts(5, r, 0, &t);
        EXPECT_STREQ(t.pass, "12 time(s)");
        EXPECT_STREQ(t.total, "1200 nsec");
        EXPECT_STREQ(t.average, "100 nsec");
        EXPECT_STREQ(t.max, c.max) << c.valid;
        EXPECT_STREQ(t.min, c.min) << c.valid;
    }
    // The Run-Break timer shows only its total.
    r.valid = 3;
    tmrResultTexts t;
    // Unit 1 turns the 1200 ns total into "1.200 usec". Both valid bits are set here, so the
    // dashes for max and min come from the timer number alone.
    tmrFillTexts(TMR_RUNBREAK_NO, r, 1, &t);
    EXPECT_STREQ(t.total, "1.200 usec");
    for (const char* s : {t.pass, t.average, t.max, t.min})
        EXPECT_EQ(s, dashes);
}

// The last space of a value becomes the tab before its unit. In the Average row the first 19
// characters end with the space before "sec", so the unit column comes out empty. A value without
// a space, like the dashes, gets no second tab, and an empty label gives an empty line whose value
// "x" is dropped.
TEST(TmrTexts, CopiedLinesSplitTheUnitWithATab) {
    const char* labels[5] = {"Pass:", "Total:", "Average:", "", "Min:"};
    const std::string dashes(TMR_DASHES, '-');
    const char* values[5] = {"12 time(s)", "1.500 usec", "1 min 15.000000000 sec", "x",
                             dashes.c_str()};
    char text[256];
    tmrCopyText(labels, values, text, sizeof text);
    EXPECT_STREQ(text, "Pass:\t12\ttime(s)\n"
                       "Total:\t1.500\tusec\n"
                       "Average:\t1 min 15.000000000\t\n" // the value cut at 19 characters
                       "\n"
                       "Min:\t-------------------\n");
}

TEST(TmrTexts, RatesAndTimesConvert) {
    // A rate is the length of one count in ns, 20 doubled once per index: 20 * 2^3 = 160 and 20 *
    // 2^11 = 40960.
    EXPECT_EQ(tmrIndexToRate(3), 160u);
    EXPECT_EQ(tmrIndexToRate(11), 40960u);
    for (uint32_t i = 0; i <= 11; ++i)
        EXPECT_EQ(tmrRateToIndex(tmrIndexToRate(i)), i);
    // Neither 60 nor 30 is 20 times a power of two, and such rates map to index 0.
    EXPECT_EQ(tmrRateToIndex(60), 0u);
    EXPECT_EQ(tmrRateToIndex(30), 0u);
    // The arguments after the rate run from hours down to nanoseconds. One second is 1,000,000,000
    // ns, and divided by 160 ns a count that gives 6,250,000.
    const uint64_t count = tmrTimeToCount(160, 0, 0, 1, 0, 0, 0);
    EXPECT_EQ(count, 6250000u);
    const tmrTime t = tmrSplitTime(count, 160);
    EXPECT_EQ(t.h, 0u);
    EXPECT_EQ(t.m, 0u);
    EXPECT_EQ(t.s, 1u);
    EXPECT_EQ(t.ms + t.us + t.ns, 0u);
    // The dialog's largest time-out, exactly.
    EXPECT_EQ(tmrTimeToCount(20, 24, 1000, 1000, 1000, 1000, 1000),
              (24 * kHour + 1000 * kMin + 1000 * kSec + 1000 * kMs + 1000 * kUs + 1000) / 20);
    // 64-bit products: 1000 hours at the slowest rate.
    const tmrTime big = tmrSplitTime(1000 * kHour / 40960, 40960);
    EXPECT_EQ(big.h, 1000u);
    EXPECT_EQ(big.m, 0u);
}

class PodTimers : public SessionTest {
  protected:
    void SetUp() override { start(podOptions(), "demo0520"); }
    void TearDown() override {
        // The measure switch is put back to off even when a test ends early, since
        // TheMeasureSwitchFollowsTheFrame expects to start from 0.
        guiSetTimerOn(0);
        SessionTest::TearDown();
    }
    // A timer from the execution of add to that of util.c#9.
    uint16_t addTimer(tmrEvtRec* rec) {
        const uint16_t a = addCond("tadd", 0, "add");
        const uint16_t b = addCond("tutil9", 0, "util.c#9");
        *rec = tmrEvtRec{};
        // The event lists end at a zero entry. The record was zeroed just before, so filling the
        // first slot of each side makes a list of one.
        rec->start[0] = a;
        rec->end[0] = b;
        rec->rate = 20;
        // A fatal assertion cannot be used in a function that returns a value, so the callers
        // check the returned number against 0 themselves.
        EXPECT_EQ(dbTmrAdd(rec, "Tmr00001"), 0);
        return rec->number;
    }
    // A break at the PASSES-th execution of WHERE.
    uint16_t breakAt(const char* where, uint16_t passes) {
        auto c = cond(0, where);
        c->PassCnt = passes;
        // The order matters: setting the condition fills in event_no, which the break record
        // needs, and adding the break fills in the number that is then enabled.
        EXPECT_EQ(dbEvtSetCond(c.get(), "tbrk", 1), 0);
        evtBrkRec brk{};
        brk.events[0] = c->event_no;
        EXPECT_EQ(dbEvtAddBreak(&brk, "tstop"), 0);
        EXPECT_EQ(dbEvtEnable(brk.number, EVT_K_BREAK), 0);
        return brk.number;
    }
};

TEST_F(PodTimers, ATimerCountsEachPassBetweenItsEvents) {
    tmrEvtRec rec;
    const uint16_t n = addTimer(&rec);
    ASSERT_NE(n, 0);
    EXPECT_EQ(dbTmrIsSet(n), 0) << "a new timer starts disabled";
    // With 0 as second argument a disabled timer is found too; with 1 the search answers only for
    // one that is set. The same call with 1 therefore succeeds after the enable below, there
    // through the end event.
    EXPECT_EQ(dbTmrFindByEvent(rec.start[0], 0), n);
    EXPECT_EQ(dbTmrFindByEvent(rec.start[0], 1), 0) << "not set";
    ASSERT_EQ(dbEvtEnable(n, EVT_K_TIMER), 0);
    EXPECT_EQ(dbTmrIsSet(n), 1);
    EXPECT_EQ(dbTmrFindByEvent(rec.end[0], 1), n);
    // add's return (the program calls add once).
    breakAt("0x0046", 1);

    ASSERT_NE(goFromReset(), 0xFFFFFFFFu);
    tmrResult r;
    ASSERT_EQ(dbTmrRead(n, &r), 0);
    EXPECT_EQ(r.count, 1u);
    EXPECT_GT(r.totalNs, 0u);
    // The kernel's raw count times the length of one count in ns gives the time that the texts are
    // made from.
    EXPECT_EQ(r.totalNs, r.total * r.clockUnit);
    tmrResultTexts t;
    tmrFillTexts(n, r, 0, &t);
    EXPECT_STREQ(t.pass, "1 time(s)");
    EXPECT_EQ(r.totalNs % 100, 0u) << "whole instructions";

    // The Run-Break time: hwsim's 100 ns an instruction, in the short form.
    tmrResult rb;
    ASSERT_EQ(dbTmrRead(TMR_RUNBREAK_NO, &rb), 0);
    EXPECT_GT(rb.totalNs, 0u);
    EXPECT_EQ(rb.totalNs % 100, 0u);
    char text[64] = "", want[64] = "";
    ASSERT_EQ(dbTmrFormatResult(text, sizeof text), 0);
    // The expected text is formatted from the reading itself, because the run's length depends on
    // how many instructions it took.
    tmrFormatShort(rb.totalNs, want, sizeof want);
    EXPECT_STREQ(text, want);
    EXPECT_STREQ(stbGetBar()->GetPaneText(STB_RUN), want) << "in place of BREAK";

    // The record reads back from the kernel; clearing empties the results.
    tmrEvtRec back{};
    // The number is the key for the lookup; the other fields start at zero, so what is compared
    // below was filled in by the call.
    back.number = n;
    ASSERT_EQ(dbTmrToRecord(&back), 0);
    EXPECT_EQ(back.start[0], rec.start[0]);
    EXPECT_EQ(back.end[0], rec.end[0]);
    EXPECT_EQ(back.rate, 20u);
    char detail[256];
    ASSERT_EQ(dbTmrFormatDetail(n, detail), 0);
    EXPECT_STREQ(detail, "[S]tadd [E]tutil9 [U]nsec [R]x1 [B]OFF");
    // An unknown number answers -1 and also empties the buffer, so the previous timer's detail
    // does not linger in it.
    EXPECT_EQ(dbTmrFormatDetail(999, detail), -1);
    EXPECT_STREQ(detail, "");
    ASSERT_EQ(dbTmrClear(n), 0);
    const int rc = dbTmrRead(n, &r);
    // Either answer will do for a cleared timer: no measurement at all, or a successful read with
    // no passes.
    EXPECT_TRUE(rc == TMR_E_NOMEASURE || (rc == 0 && r.count == 0)) << rc;

    // A marked-invalid timer reads as not measured without the kernel.
    dbEvtSetInvalid(0, n, EVT_K_TIMER, EVT_S_INVALID, 0);
    EXPECT_EQ(dbTmrRead(n, &r), TMR_E_NOMEASURE);
    // The mark is taken off again so that the disable and delete below work on an ordinary timer.
    dbEvtSetInvalid(0, n, EVT_K_TIMER, 0, 0);

    ASSERT_EQ(dbEvtDisable(n, EVT_K_TIMER), 0);
    EXPECT_EQ(dbTmrIsSet(n), 0);
    ASSERT_EQ(dbEvtDelete(n, EVT_K_TIMER, 1), 0);
    EXPECT_FALSE(hlstFind(*dbTmrGetListHead(), n));
}

TEST_F(PodTimers, APassAboveTheTimeOutStopsTheRun) {
    tmrEvtRec rec;
    const uint16_t a = addCond("tadd", 0, "add");
    const uint16_t b = addCond("tutil9", 0, "util.c#9");
    rec = tmrEvtRec{};
    rec.start[0] = a;
    rec.end[0] = b;
    rec.rate = 20;
    rec.mode = 2;
    // 100 ns at 20 ns a count is 5 counts. One instruction already takes 100 ns, so a pass of more
    // than one goes over the limit. The detail text turns the 5 counts back into 100ns.
    rec.timeout = tmrTimeToCount(20, 0, 0, 0, 0, 0, 100);
    ASSERT_EQ(dbTmrAdd(&rec, "Tmr00001"), 0);
    char detail[256];
    ASSERT_EQ(dbTmrFormatDetail(rec.number, detail), 0);
    EXPECT_STREQ(detail, "[S]tadd [E]tutil9 [U]nsec [R]x1 [B]ON 0h 0m 0s 0ms 0us 100ns");
    ASSERT_EQ(dbEvtEnable(rec.number, EVT_K_TIMER), 0);
    auto& s = guitest::session();
    s.chooseMenu(ID_RUN_CPURESET);
    // Stops noted up to here are dropped, so the wait below reports the one that follows Go.
    s.forgetStops();
    s.chooseMenu(ID_RUN_GO);
    uint32_t word = 0, pc = 0;
    ASSERT_TRUE(s.waitAfterStop(10000, &word, &pc));
    EXPECT_EQ(pc, 0x0046u) << "after the instruction that ended the pass";
    EXPECT_STREQ(stbGetBar()->GetPaneText(STB_CAUSE), "Timer Over Break");
    tmrResult r;
    // The read itself succeeds, so a caller has to look at the count to notice the overflow.
    ASSERT_EQ(dbTmrRead(rec.number, &r), 0);
    EXPECT_EQ(r.count, 0xFFFFFFFFu) << "the pass above the limit reads as the count's overflow";
}

TEST_F(PodTimers, TheRateGoesToTheKernelsTimerMode) {
    tmrEvtRec rec;
    const uint16_t n = addTimer(&rec);
    ASSERT_NE(n, 0);
    // The rate is changed in the list's node only, and dbTmrEnable has to carry it to the kernel.
    // The lock lasts just for this statement and is released before that call. 160 is 20 * 8,
    // which is index 3.
    if (NodeLock<tmrNode> node(hlstFind(*dbTmrGetListHead(), n)); node) node->rate = 160;
    ASSERT_EQ(dbTmrEnable(n), 0);
    uint16_t flags = 0, index = 0;
    ASSERT_EQ(tmrGetMode(n, &flags, &index), 0);
    EXPECT_EQ(index, 3) << "x8";
    // The flags just read are passed back unchanged, so the index is the only thing that this call
    // alters.
    ASSERT_EQ(tmrSetMode(n, flags, 12), 0);
    ASSERT_EQ(tmrGetMode(n, &flags, &index), 0);
    EXPECT_EQ(index, 0) << "an index above 11 is sent as 0";
}

TEST(TmrRun, TheLastCommandIsStopUntilARepeatStarts) {
    runSetRepeatCommand(0);
    EXPECT_EQ(runGetLastCommand(), UINT(ID_RUN_STOP));
    runSetRepeatCommand(ID_RUN_GOGO);
    EXPECT_EQ(runGetLastCommand(), UINT(ID_RUN_GOGO));
    // The repeat command outlives the test, so it is set back to none.
    runSetRepeatCommand(0);
}

TEST_F(PodTimers, TheMeasureSwitchFollowsTheFrame) {
    // Option > Timer switches measuring off and back on while stopped.
    ASSERT_EQ(guiGetTimerOn(), 0);
    guitest::session().chooseMenu(ID_OPT_TIMER);
    EXPECT_EQ(guiGetTimerOn(), 1);
    guitest::session().chooseMenu(ID_OPT_TIMER);
    EXPECT_EQ(guiGetTimerOn(), 0);
    // Switching off what is already off still answers success.
    EXPECT_EQ(tmrSetMeasure(0), 0);
}

// A kernel timer an add-on set with lists longer than ours reads back cut to
// our length; the kernel refuses a side it could not hand back whole.
TEST_F(PodTimers, AKernelTimerWithLongListsReadsBackCut) {
    const uint16_t a = addCond("tadd", 0, "add");
    const uint16_t b = addCond("tutil9", 0, "util.c#9");
    // Both lists need a closing zero after their 3000 entries, as the kernel gets only pointers
    // and no lengths.
    std::vector<uint16_t> starts(3000, a), ends(3000, b);
    starts.push_back(0);
    ends.push_back(0);
    BrkTim tim{};
    tim.start_list = starts.data();
    tim.end_list = ends.data();
    // The timer goes straight to the kernel, past dbTmrAdd. That is why its number comes from
    // tim_no and why BrkDelTim, not dbEvtDelete, removes it.
    ASSERT_EQ(BrkSetTim(&tim), 0);
    tmrEvtRec rec{};
    rec.number = tim.tim_no;
    ASSERT_EQ(dbTmrToRecord(&rec), 0);
    for (int i = 0; i < TMR_LIST_MAX; ++i) {
        EXPECT_EQ(rec.start[i], a) << i;
        EXPECT_EQ(rec.end[i], b) << i;
    }
    // The slot after the last kept entry holds the terminator, so a cut list can still be walked
    // to its zero.
    EXPECT_EQ(rec.start[TMR_LIST_MAX], 0);
    EXPECT_EQ(rec.end[TMR_LIST_MAX], 0);
    EXPECT_EQ(BrkDelTim(tim.tim_no), 0);

    // 0x10000 entries are one more than a 16-bit count can express. The end side is a single
    // event, so the start list alone is what gets the timer refused.
    std::vector<uint16_t> tooLong(0x10000, a);
    tooLong.push_back(0);
    BrkTim over{};
    over.start_list = tooLong.data();
    over.end_evn = b;
    EXPECT_EQ(BrkSetTim(&over), kEvtBadSetting);
}

} // namespace
