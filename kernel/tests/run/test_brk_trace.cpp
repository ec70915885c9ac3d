// Trace conditions and the tracer's modes against the fake emulator: the
// checks and marks of a set, sharing of identical conditions, the record
// sent, the retry with the tracer stopped, and the mode record's fields.
#include <exdrv.h>

#include "faketrc.h"
#include "test_brk_util.h"

namespace {

// Value-initialising leaves trc_no at 0, which BrkSetTrc answers with a number of its own choice.
// Only the pointer to the list is stored, so the caller's array must live until the record has
// been set. A list ends with a 0 entry.
BrkTrc Trc(uint16_t kind, uint16_t evn, uint16_t* list = nullptr) {
    BrkTrc t{};
    t.kind = kind;
    t.evn = evn;
    t.list = list;
    return t;
}

// Fixture for the trace conditions. startOn empties the condition tables and clears the call log,
// so each test starts with no entries and sees only its own driver calls. Kernel results are
// compared with what the fake emulator says it holds.
class BrkTraces : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
    // Takes the record by value, so the number BrkSetTrc writes into trc_no is seen only through
    // the return value. EXPECT is used because ASSERT cannot return from a function with a result.
    uint16_t trace(BrkTrc t) {
        EXPECT_EQ(BrkSetTrc(&t), 0);
        return t.trc_no;
    }
    // Asks the fake, not the kernel's table, which event numbers it holds for one event type. The
    // type is the driver's, not the record's kind: kind 2 is looked up as type 0. There is room
    // for 32 numbers.
    std::vector<uint16_t> heldFor(uint16_t type) const {
        uint16_t out[32] = {};
        const int n = fake->fn<fake_trace_events_fn>("fake_trace_events")(type, out, 32);
        return std::vector<uint16_t>(out, out + n);
    }
    bool tracing() const { return fake->fn<fake_tracer_running_fn>("fake_tracer_running")() != 0; }
    // Reads the record through BrkTraceMode with 1. The last two members stay 0 here because that
    // call has no parameter for them, so they say nothing about the driver's values.
    ExTrcMode mode() const {
        int16_t tcycle = 0, tmode = 0, tmode2 = 0, fullstop = 0;
        uint32_t delay = 0;
        EXPECT_EQ(BrkTraceMode(1, &tcycle, &tmode, &tmode2, &fullstop, &delay), 0);
        return ExTrcMode{
            uint16_t(tcycle), uint16_t(tmode), uint16_t(tmode2), uint16_t(fullstop), delay, 0, 0};
    }
    // The ex_trcevent calls since the last clear: type, count, numbers.
    std::vector<std::vector<uint16_t>> sent() const {
        std::vector<std::vector<uint16_t>> out;
        const std::vector<FakeCall> all = fake->calls();
        // Starts at the first call after the last clear. Each row begins with the call's first
        // argument, 0 when a condition is set and 2 when it is removed, followed by the record
        // bytes.
        for (size_t i = size_t(fake->calls_seen); i < all.size(); ++i) {
            if (std::string(all[i].name) != "ex_trcevent") continue;
            const std::vector<uint8_t> d = fake->data(int(i));
            std::vector<uint16_t> w{uint16_t(all[i].args[0])};
            // Joins bytes low first: 0x0A 0x00 becomes 10. The bound b + 1 keeps the pair inside
            // the data.
            for (size_t b = 0; b + 1 < d.size(); b += 2)
                w.push_back(uint16_t(d[b] | d[b + 1] << 8));
            out.push_back(w);
        }
        return out;
    }
};

TEST_F(BrkTraces, SetChecksAndMarks) {
    const uint16_t a = event("1000"), b = event("1010");
    // The first number exists and the second does not, so the check has to go through the list and
    // not stop at its head.
    uint16_t unknown[] = {a, 99, 0};
    BrkTrc high = Trc(2, a);
    high.trc_no = 0x8000;
    struct Case {
        const char* what;
        BrkTrc rec;
        ErrCode want;
    } cases[] = {
        {"kind 5", Trc(5, a), 0x400A},
        {"kind 0", Trc(0, a), 0x400A},
        {"number bit 15", high, 0x400B},
        {"unknown event", Trc(2, 77), 0x400E},
        {"unknown in list", Trc(2, 0, unknown), 0x400E},
        {"unknown link", Trc(1, 0x8001), 0x400E},
    };
    // By reference and not const, since BrkSetTrc takes a record it may write to.
    for (Case& k : cases)
        EXPECT_EQ(BrkSetTrc(&k.rec), k.want) << k.what;
    // Both start at 9 so that a count of 0 must have been written by the call. It also shows that
    // none of the refused records left an entry behind.
    int16_t count = 9, used = 9;
    ASSERT_EQ(BrkGetTblCnt(4, &count, &used), 0);
    EXPECT_EQ(count, 0);

    // Kinds 2 and 12 share a mark: a stays referred to until both let go.
    uint16_t ab[] = {a, b, 0};
    // After this a is referred to twice, by t1 directly and by t2's list, and b once, by the list.
    // The deletions below follow these references.
    const uint16_t t1 = trace(Trc(2, a)), t2 = trace(Trc(12, 0, ab));
    EXPECT_EQ(BrkDelEvent(b), 0x4000);
    // Moving t1 to b must drop its reference to a and add one to b. The final deletions depend on
    // both.
    BrkTrc moved = Trc(3, b);
    moved.trc_no = t1;
    ASSERT_EQ(BrkSetTrc(&moved), 0) << "a disabled entry is reused";
    EXPECT_EQ(BrkDelEvent(a), 0x4000) << "the list still refers to a";
    ASSERT_EQ(BrkEnableTrc(t1), 0);
    // Refused because t1 is now enabled. The entry must keep kind 3 on b, which the read below
    // confirms.
    BrkTrc again = Trc(2, a);
    again.trc_no = t1;
    EXPECT_EQ(BrkSetTrc(&again), 0x0307) << "enabled";

    // Get copies the list only for the entry that uses one.
    BrkTrc out[2] = {};
    // The 7s are sentinels: a list that is not written keeps them. Two records are enough because
    // the table holds just t1 and t2.
    uint16_t lists[2][4] = {{7, 7, 7, 7}, {7, 7, 7, 7}};
    out[0].list = lists[0];
    out[1].list = lists[1];
    ASSERT_EQ(BrkGetTrc(0, out), 0);
    EXPECT_EQ(out[0].kind, 3);
    EXPECT_EQ(out[0].evn, b);
    EXPECT_EQ(lists[0][0], 7);
    EXPECT_EQ(out[1].trc_no, t2);
    EXPECT_EQ(out[1].evn, 0);
    // Three elements are compared so that the terminating 0 is checked as well.
    EXPECT_EQ(std::vector<uint16_t>(lists[1], lists[1] + 3), (std::vector<uint16_t>{a, b, 0}));
    EXPECT_EQ(static_cast<unsigned short*>(out[1].list), lists[1]);

    // Deleting t2 releases its whole list. For a that was the last reference, while b is still
    // held by t1.
    ASSERT_EQ(BrkDelTrc(t2), 0);
    EXPECT_EQ(BrkDelEvent(a), 0) << "nothing refers to a any more";
    EXPECT_EQ(BrkDelEvent(b), 0x4000);
}

TEST_F(BrkTraces, IdenticalConditionsShareTheDriversOne) {
    const uint16_t a = event("1000"), b = event("1010"), c = event("1020");
    const uint16_t s1 = trace(Trc(2, a)), s2 = trace(Trc(2, a)), q = trace(Trc(1, a));
    ASSERT_EQ(BrkEnableTrc(s1), 0);
    ASSERT_EQ(BrkEnableTrc(s2), 0);
    ASSERT_EQ(BrkEnableTrc(q), 0);
    // Kind 2 is event type 0, kind 1 type 2; one number each.
    EXPECT_EQ(sent(), (std::vector<std::vector<uint16_t>>{{0, 0, 1, a}, {0, 2, 1, a}}));
    EXPECT_TRUE(held("event", a));
    fake->clear();
    ASSERT_EQ(BrkDisableTrc(s1), 0);
    EXPECT_TRUE(sent().empty()) << "s2 still uses it";
    ASSERT_EQ(BrkDisableTrc(s2), 0);
    // The leading 2 marks the removal, sent only when the last user of the condition is disabled.
    EXPECT_EQ(sent(), (std::vector<std::vector<uint16_t>>{{2, 0, 1, a}}));
    EXPECT_TRUE(heldFor(0).empty());
    EXPECT_EQ(heldFor(2), (std::vector<uint16_t>{a}));

    // Lists are the same only with the same numbers in the same order.
    uint16_t ab[] = {a, b, 0}, ab2[] = {a, b, 0}, ac[] = {a, c, 0}, ba[] = {b, a, 0};
    const uint16_t l1 = trace(Trc(17, 0, ab)), l2 = trace(Trc(17, 0, ab2)),
                   l3 = trace(Trc(17, 0, ac)), l4 = trace(Trc(17, 0, ba));
    fake->clear();
    for (uint16_t n : {l1, l2, l3, l4})
        ASSERT_EQ(BrkEnableTrc(n), 0);
    // Four enables, three calls: l2 shares with l1. The driver then lists a, b and c once each,
    // though a and b stand in several lists.
    EXPECT_EQ(sent(), (std::vector<std::vector<uint16_t>>{
                          {0, 10, 2, a, b}, {0, 10, 2, a, c}, {0, 10, 2, b, a}}));
    EXPECT_EQ(heldFor(10), (std::vector<uint16_t>{a, b, c}));
}

TEST_F(BrkTraces, ChangesWhileTracingStopTheTracer) {
    const uint16_t a = event("1000");
    const uint16_t t = trace(Trc(4, a));
    ASSERT_EQ(ExcTrc(0), 0);
    ASSERT_TRUE(tracing());
    fake->clear();
    ASSERT_EQ(BrkEnableTrc(t), 0);
    // Keeps only calls whose name starts with ex_trc and appends the first argument as a digit,
    // which works for 0 to 9. The expected order is a refused set, the stop, the repeated set and
    // the restart.
    std::vector<std::string> trc;
    for (const FakeCall& c : fake->newCalls())
        if (std::string(c.name).rfind("ex_trc", 0) == 0)
            trc.push_back(std::string(c.name) + char('0' + c.args[0]));
    EXPECT_EQ(trc, (std::vector<std::string>{"ex_trcevent0", "ex_trcrun1", "ex_trcevent0",
                                             "ex_trcrun0"}));
    EXPECT_TRUE(tracing());
    EXPECT_EQ(heldFor(3), (std::vector<uint16_t>{a}));

    // A mode change likewise; a retry that fails leaves the tracer stopped
    // and the entry as it was.
    uint16_t full = 3;
    EXPECT_EQ(BrkTrcMode(0, &full), 0);
    EXPECT_TRUE(tracing());
    EXPECT_EQ(mode().fullstop, 3) << "read while stopped";
    // The tracer must be running before the next step, or finding it stopped afterwards would
    // prove nothing.
    ASSERT_EQ(ExcTrc(0), 0);
    // Two refusals are needed: one for the first attempt and one for the retry after the stop.
    // With one, the retry would succeed.
    fake->answer("ex_trcevent", 0x0302, 2);
    EXPECT_EQ(BrkDisableTrc(t), 0x0302);
    EXPECT_FALSE(tracing());
    BrkTrc back{};
    back.trc_no = t;
    ASSERT_EQ(BrkGetTrc(2, &back), 0) << "still enabled";
    EXPECT_EQ(heldFor(3), (std::vector<uint16_t>{a}));
}

TEST_F(BrkTraces, ModeRecord) {
    uint16_t v = 9;
    ASSERT_EQ(BrkAllTrc(1, &v), 0);
    EXPECT_EQ(v, 0) << "the reset traces everything";
    EXPECT_EQ(mode().tcycle, 1);
    v = 5;
    // Writing 5 changes tmode to 0 and leaves tcycle at 1, so the call has to read the record
    // before it writes it back.
    ASSERT_EQ(BrkAllTrc(0, &v), 0);
    EXPECT_EQ(mode().tmode, 0);
    EXPECT_EQ(mode().tcycle, 1) << "kept as read";
    ASSERT_EQ(BrkAllTrc(2, &v), 0);
    EXPECT_EQ(v, 5);
    // Sets up a pair of fields that matches no BrkAllTrc value, so reading it back answers 0x0100.
    // The null pointers leave the other fields alone.
    int16_t tmode = 1, tcycle = 0;
    ASSERT_EQ(BrkTraceMode(0, &tcycle, &tmode, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(BrkAllTrc(1, &v), 0x0100) << "tmode 1 without tcycle 1";
    v = 3;
    EXPECT_EQ(BrkAllTrc(0, &v), 0x0400);
    EXPECT_EQ(BrkAllTrc(0, nullptr), 0x400B);

    // Full stop: 2 and values above 4 are refused before the driver.
    struct Case {
        uint16_t value;
        ErrCode want;
    } stops[] = {{2, 0x4005}, {5, 0x4005}, {4, 0}, {1, 0}};
    for (const Case& c : stops) {
        v = c.value;
        fake->clear();
        EXPECT_EQ(BrkTrcMode(0, &v), c.want) << c.value;
        // A refused value still costs one ex_trcmode call and an accepted one two, which fits
        // reading the record first and writing it only if the value passes.
        EXPECT_EQ(fake->newCount("ex_trcmode"), c.want ? 1 : 2) << c.value;
    }
    ASSERT_EQ(BrkTrcMode(1, &v), 0);
    EXPECT_EQ(v, 1);

    // BrkTraceMode writes only the fields it is given; the driver checks.
    uint32_t delay = 0x12345;
    int16_t tmode2 = 6;
    ASSERT_EQ(BrkTraceMode(0, nullptr, nullptr, &tmode2, nullptr, &delay), 0);
    const ExTrcMode m = mode();
    EXPECT_EQ(m.tmode2, 6);
    EXPECT_EQ(m.delay, 0x12345u);
    // Left from the last accepted full stop value above, so the order of those cases matters here.
    EXPECT_EQ(m.fullstop, 1);
    EXPECT_EQ(BrkTraceMode(2, nullptr, nullptr, nullptr, nullptr, nullptr), 0x0400);
    tmode = 2;
    EXPECT_EQ(BrkTraceMode(0, nullptr, &tmode, nullptr, nullptr, nullptr), 0x0400);

    // The time switch is written as part of the record's last word.
    uint16_t sw = 3;
    ASSERT_EQ(BrkTrcTimeSw(0, &sw), 0);
    const std::vector<uint8_t> d = lastData("ex_trcmode");
    ASSERT_EQ(d.size(), 16u);
    EXPECT_EQ(d[12], 3);
    // Cleared first, so that the 3 can only come from the read.
    sw = 0;
    ASSERT_EQ(BrkTrcTimeSw(1, &sw), 0);
    EXPECT_EQ(sw, 3);
    sw = 4;
    EXPECT_EQ(BrkTrcTimeSw(0, &sw), 0x0400);
    EXPECT_EQ(BrkTrcTimeSw(2, &sw), 0x400B);
    EXPECT_EQ(BrkTrcTimeSw(1, nullptr), 0x400B);
}

TEST_F(BrkTraces, ResetEmptiesTheTableAndTracesEverything) {
    const uint16_t a = event("1000");
    ASSERT_EQ(BrkEnableTrc(trace(Trc(2, a))), 0);
    // A value other than 0 is written first, so that the 0 read after the reset shows the mode was
    // reset too.
    uint16_t v = 5;
    ASSERT_EQ(BrkAllTrc(0, &v), 0);
    ASSERT_EQ(BrkTblReset(), 0);
    int16_t count = 9, used = 9;
    ASSERT_EQ(BrkGetTblCnt(4, &count, &used), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(heldFor(0).empty());
    ASSERT_EQ(BrkAllTrc(1, &v), 0);
    EXPECT_EQ(v, 0);
    // Prepared for one call only, so the reset in TearDown is not affected by it.
    fake->answer("ex_trcmode", 0x0400, 1);
    EXPECT_EQ(BrkTblReset(), 0x0400) << "only 2 is taken for success";
}

TEST_F(BrkTraces, PassThroughs) {
    uint32_t delay = 40, rec[4] = {5, 6, 0, 0};
    struct Case {
        const char* what;
        ErrCode (*call)(uint32_t*, uint32_t*);
        const char* drv;
        std::vector<uint64_t> args; // 0xFF..: the second pointer's value
    };
    // Markers for addresses that are not known when the table is built. The comparison loop
    // replaces them with the address of delay and of rec + 2.
    const uint64_t kDelay = 0xFFFFFFFFFFFFFF01ull, kArea = 0xFFFFFFFFFFFFFF02ull;
    const Case cases[] = {
        {"delay",
         [](uint32_t* d, uint32_t*) { return BrkTrcDelay(3, d); },
         "ex_trcdelay",
         {3, kDelay}},
        {"data selection",
         [](uint32_t*, uint32_t*) { return BrkSelTrcData(2, 0xABCD); },
         "ex_trcdatasel",
         {2, 0xABCD}},
        {"data count",
         [](uint32_t*, uint32_t* r) { return BrkGetTrcCount(1, r); },
         "ex_trcdatacount",
         {1, kArea, 5, 6}},
    };
    // Each case calls twice, first with the fake's default answer and then with a prepared one.
    // Both must come back unchanged, and exactly one driver call may be made each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake->clear();
        EXPECT_EQ(c.call(&delay, rec), 2) << "the emulator's answer";
        fake->answer(c.drv, 0x1234, 1);
        EXPECT_EQ(c.call(&delay, rec), 0x1234);
        const std::vector<FakeCall> calls = fake->newCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_STREQ(calls[1].name, c.drv);
        // Checked before the loop, which indexes the call's arguments by the length of the
        // expected list.
        ASSERT_EQ(calls[1].argc, c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i) {
            const uint64_t want = c.args[i] == kDelay  ? uint64_t(uintptr_t(&delay))
                                  : c.args[i] == kArea ? uint64_t(uintptr_t(rec + 2))
                                                       : c.args[i];
            EXPECT_EQ(calls[1].args[i], want) << i;
        }
    }
    EXPECT_EQ(BrkGetTrcCount(1, nullptr), 0x400B);
}

} // namespace
