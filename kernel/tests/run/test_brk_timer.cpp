// Timer measurements: the checks of a set, the record sent, the events'
// references and arming, the results with their overflow bits, and the
// stop and restart around a change while the target runs.
#include <exdrv.h>

#include "crn_position.h"
#include "test_brk_util.h"

namespace {

// Builds a timer with a single start and a single end event and null lists. A test that wants a
// list sets the pointer itself and leaves the single number at 0.
BrkTim Tim(uint16_t start, uint16_t end, uint16_t mode = 0) {
    BrkTim t{};
    t.mode = mode;
    t.start_evn = start;
    t.end_evn = end;
    return t;
}

// The mode argument becomes the driver's overflow bits. The maximum 40 and minimum 10 are fixed,
// so a test sees at once when the kernel replaces one of them.
ExTimeRead Counted(uint64_t count, uint64_t total, uint16_t mode = 0) {
    ExTimeRead r{};
    r.mode = mode;
    r.clock_unit = 100000;
    r.count = count;
    r.timer_total = total;
    r.timer_max = 40;
    r.timer_min = 10;
    return r;
}

class BrkTimers : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
    // Takes the record by value because BrkSetTim writes the chosen number into it; the caller's
    // record keeps its old number.
    uint16_t timer(BrkTim t) {
        EXPECT_EQ(BrkSetTim(&t), 0);
        return t.tim_no;
    }
    // Plants the result that the fake driver returns for this timer number at the next read.
    void result(uint16_t no, const ExTimeRead& r) const {
        fake->fn<fake_set_timer_result_fn>("fake_set_timer_result")(no, &r);
    }
};

TEST_F(BrkTimers, SetChecks) {
    const uint16_t a = event("1000"), b = event("1010"), c = event("1020");
    // Both lists end with 0, and b stands in each. One common event is enough for 0x401D, just as
    // with two equal single events.
    uint16_t starts[] = {a, b, 0}, ends[] = {c, b, 0};
    BrkTim shared = Tim(0, 0);
    shared.start_list = starts;
    shared.end_list = ends;
    BrkTim high = Tim(a, b);
    high.tim_no = 0x8000;
    struct Case {
        const char* what;
        BrkTim rec;
        ErrCode want;
    } cases[] = {
        {"same single", Tim(a, a), 0x401D},  {"lists share one", shared, 0x401D},
        {"unknown end", Tim(a, 99), 0x400E}, {"unknown link", Tim(0x8001, b), 0x400E},
        {"number bit 15", high, 0x400B},
    };
    for (Case& k : cases)
        EXPECT_EQ(BrkSetTim(&k.rec), k.want) << k.what;
    int16_t count = 9, used = 9;
    ASSERT_EQ(BrkGetTblCnt(5, &count, &used), 0);
    EXPECT_EQ(count, 0);

    // Lists are copied out only for the side that uses one; modes 0, 1
    // and others read back as 1, 2 and 3.
    BrkTim listed = Tim(0, c, 1);
    uint16_t two[] = {a, b, 0};
    listed.start_list = two;
    EXPECT_EQ(timer(Tim(a, b)), 1);
    EXPECT_EQ(timer(listed), 2);
    EXPECT_EQ(timer(Tim(a, c, 6)), 3);
    EXPECT_EQ(BrkDelEvent(b), 0x4000) << "a timer refers to it";
    BrkTim out[3] = {};
    // Each row serves as both buffers: the start list at slot 0 and the end list at slot 2. For
    // the second timer the start list a, b, 0 runs into slot 2, which is free because its end is a
    // single event.
    uint16_t got[3][4] = {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}};
    for (int i = 0; i < 3; ++i) {
        out[i].start_list = got[i];
        out[i].end_list = got[i] + 2;
    }
    ASSERT_EQ(BrkGetTim(0, out), 0);
    EXPECT_EQ(out[0].mode, 1);
    EXPECT_EQ(out[1].mode, 2);
    EXPECT_EQ(out[2].mode, 3);
    EXPECT_EQ(got[0][0], 7) << "single start: the buffer untouched";
    EXPECT_EQ(got[1][0], a);
    EXPECT_EQ(got[1][1], b);
    EXPECT_EQ(got[1][2], 0);
    EXPECT_EQ(got[1][3], 7) << "single end: nothing copied";
    EXPECT_EQ(out[1].start_list, got[1]) << "the caller's buffer kept";

    // Reusing the entries withdraws their references.
    BrkTim reuse = Tim(a, c);
    reuse.tim_no = 1;
    ASSERT_EQ(BrkSetTim(&reuse), 0);
    reuse.tim_no = 2;
    ASSERT_EQ(BrkSetTim(&reuse), 0);
    EXPECT_EQ(BrkDelEvent(b), 0);
    ASSERT_EQ(BrkDelTim(0), 0);
    EXPECT_EQ(BrkDelEvent(a), 0) << "deleted timers keep no references";
}

// Follows one timer with a single start and a listed end through enable, disable and a failed
// enable.
TEST_F(BrkTimers, EnableSendsAndDisableWithdraws) {
    const uint16_t a = event("1000"), b = event("1010"), c = event("1020");
    uint16_t ends[] = {b, c, 0};
    BrkTim t = Tim(a, 0, 2);
    t.end_list = ends;
    // The halves of each setting differ, so swapped words would show: setting1 goes out as 4, 5
    // and setting2 as 6, 7.
    t.setting1 = 0x0000000500000004ull;
    t.setting2 = 0x0000000700000006ull;
    const uint16_t no = timer(t);
    ASSERT_EQ(BrkEnableTim(no), 0);
    // Mode; start list; end list; the settings' words, low first.
    std::vector<uint8_t> want = {2, 0, uint8_t(a), 0, 0, 0, uint8_t(b), 0, uint8_t(c), 0, 0, 0};
    for (uint8_t w : {4, 5, 6, 7})
        want.insert(want.end(), {w, 0, 0, 0});
    EXPECT_EQ(lastData("ex_timeevent2"), want);
    EXPECT_TRUE(held("timer", no));
    EXPECT_TRUE(held("event", a));
    EXPECT_TRUE(held("event", c));
    t.tim_no = no;
    EXPECT_EQ(BrkSetTim(&t), 0x0307) << "enabled";

    ASSERT_EQ(BrkDisableTim(no), 0);
    EXPECT_FALSE(held("timer", no));
    EXPECT_FALSE(held("event", a));
    EXPECT_FALSE(held("event", b));
    // Looked up by name, since the withdrawal of the events may follow the timer's in the call
    // log.
    const FakeCall del = fake->calls()[size_t(fake->lastIndex("ex_timeevent2"))];
    EXPECT_EQ(del.args[0], 2u);
    EXPECT_EQ(del.args[1], no);

    // The second event's arming fails: the first is disarmed again.
    fake->fn<fake_set_answer_from_fn>("fake_set_answer_from")("ex_evncond2", 0x0400, 2, 1);
    EXPECT_EQ(BrkEnableTim(no), 0x0400);
    EXPECT_FALSE(held("event", a));
    EXPECT_FALSE(held("timer", no));
    ASSERT_EQ(BrkEnableTim(no), 0) << "the forced answer was used up";
}

// Checks which timers can be read, how overflow bits change the numbers, and how a read of several
// timers ends on a failure.
TEST_F(BrkTimers, ReadResults) {
    const uint16_t a = event("1000"), b = event("1010");
    BrkTimResult r[3] = {};
    EXPECT_EQ(BrkTimRead(0, r), 0x4008) << "nothing enabled";
    BrkTim capped = Tim(a, b, 2);
    // In this mode the second setting is the upper limit, which replaces the maximum when the
    // overflow bit for it is set.
    capped.setting2 = 500;
    const uint16_t t1 = timer(Tim(a, b)), t2 = timer(Tim(a, b)), t3 = timer(capped);
    ASSERT_EQ(BrkEnableTim(t1), 0);
    ASSERT_EQ(BrkEnableTim(t3), 0);
    r[0].tim_no = t2;
    EXPECT_EQ(BrkTimRead(1, r), 0x4001) << "not enabled";
    EXPECT_EQ(BrkTimRead(3, r), 0x400A);

    // Each case starts from count 3, total 60 and maximum 40 and sets one bit. The bit puts the
    // count at 0xFFFFFFFF, adds 0x1FFFFFFFF as the total, or replaces the maximum with 500 or
    // 0xFFFFFFFF.
    struct Case {
        const char* what;
        uint16_t timer, bits;
        uint64_t count, total, max;
    } cases[] = {
        {"count overflow", t1, 0x0001, 0xFFFFFFFF, 60, 40},
        {"total overflow", t1, 0x0004, 3, 0x1FFFFFFFF, 40},
        {"maximum: none given", t1, 0x0002, 3, 60, 0xFFFFFFFF},
        {"maximum: the second setting", t3, 0x0002, 3, 60, 500},
    };
    for (const Case& k : cases) {
        result(k.timer, Counted(3, 60, k.bits));
        r[0] = BrkTimResult{};
        r[0].tim_no = k.timer;
        ASSERT_EQ(BrkTimRead(1, r), 0) << k.what;
        EXPECT_EQ(r[0].count, k.count) << k.what;
        EXPECT_EQ(r[0].total, k.total) << k.what;
        EXPECT_EQ(r[0].max, k.max) << k.what;
        // The average is a whole-number division of the corrected values: 60 / 3 is 20, and with
        // the count overflow 60 / 0xFFFFFFFF is 0.
        EXPECT_EQ(r[0].average, k.total / k.count) << k.what;
        EXPECT_EQ(r[0].mode, k.bits) << k.what;
        EXPECT_EQ(r[0].unit, 3) << k.what;
    }

    // Every enabled timer in table order; one that counted nothing stops it.
    result(t1, Counted(3, 60));
    // A count of 0 has no average, so the kernel reports 0x0308 instead of dividing. The results
    // before it stay valid, and the failing timer's own record is filled with an average of 0.
    result(t3, Counted(0, 0));
    r[2].tim_no = 77;
    EXPECT_EQ(BrkTimRead(0, r), 0x0308);
    EXPECT_EQ(r[0].tim_no, t1);
    EXPECT_EQ(r[0].average, 20u);
    EXPECT_EQ(r[1].tim_no, t3);
    // t2 is set but not enabled, so t3 follows t1 directly in the results.
    EXPECT_EQ(uint64_t(r[1].average), 0u);
    EXPECT_EQ(r[2].tim_no, 77) << "nothing after the failure";
    result(t3, Counted(1, 8));
    EXPECT_EQ(BrkTimRead(0, r), 0);
    EXPECT_EQ(uint64_t(r[1].min), 10u);

    EXPECT_EQ(BrkTimClear(99), 0x400E);
    ASSERT_EQ(BrkTimClear(0), 0);
    r[0].tim_no = t1;
    EXPECT_EQ(BrkTimRead(1, r), 0x0308) << "cleared";
}

// Changes a timer while the target runs. The filter keeps only the timer calls, because the events
// are armed and disarmed in between.
TEST_F(BrkTimers, ChangeWhileRunningStopsAndRestarts) {
    const uint16_t a = event("1000"), b = event("1010");
    const uint16_t no = timer(Tim(a, b));
    ASSERT_EQ(ExcSysGo(ExcGoReq{3, 0, 0}), 0);
    // Lets the kernel take in the running state; without it the timer would be handled as on a
    // halted target.
    CrnSetCpuStat();
    fake->clear();
    ASSERT_EQ(BrkEnableTim(no), 0);
    ASSERT_EQ(BrkDisableTim(no), 0);
    std::vector<std::string> order;
    for (const std::string& n : fake->newNames())
        if (n == "ex_timeevent2" || n == "ex_timerun") order.push_back(n);
    // With a single timer, no ex_timerun comes before the record is sent or after it is withdrawn.
    // Both fall between the two, so the timers do not run while the record changes.
    const std::vector<std::string> want = {"ex_timeevent2", "ex_timerun", "ex_timerun",
                                           "ex_timeevent2"};
    EXPECT_EQ(order, want);
    ASSERT_EQ(ExcSysStop(), 0);
}

TEST_F(BrkTimers, RunToBreakTimeAndPassThroughs) {
    const ExTimeRead run = Counted(0, 1234);
    // Timer number 0 is the run-to-break time. It arrives with count 0, which BrkTimRead would
    // refuse, but here it is reported as one measurement, so the average equals the total of 1234.
    result(0, run);
    BrkTimResult r{};
    ASSERT_EQ(BrkGoBrkTimRead(&r), 0);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.average, 1234u);
    EXPECT_EQ(r.clock_unit, 100000u);
    EXPECT_EQ(BrkTimeRate(1, 2), 0xFFFF);
    EXPECT_EQ(BrkTimeCond(2, 5), 0xFFFF);
    // Condition 2 is passed on and brings back the driver's 0xFFFF, while 3 is refused by the
    // kernel's own check.
    EXPECT_EQ(BrkTimeCond(3, 5), 0x400B);
}

// The adapter offers only the run-to-break time. A timer can still be set, since that reaches only
// the table, but its enable fails with the driver's 2 and the events armed for it must be
// released.
TEST_F(BrkTest, TimersOnTheAdapter) {
    startOn("fake_ocd.so");
    BrkTimResult r{};
    ASSERT_EQ(BrkGoBrkTimRead(&r), 0) << "the run-to-break time in every driver";
    EXPECT_EQ(r.count, 1u);
    const uint16_t a = event("1000", 16), b = event("1010", 16);
    BrkTim t = Tim(a, b);
    ASSERT_EQ(BrkSetTim(&t), 0);
    EXPECT_EQ(BrkEnableTim(t.tim_no), 2);
    EXPECT_FALSE(held("event", a)) << "disarmed again";
}

} // namespace
