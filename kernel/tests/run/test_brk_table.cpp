// The condition tables: numbering, counts, the read modes, sharing of one
// driver condition by identical breakpoints, reference marks, the reset and
// the break-mode switch.
#include "test_brk_util.h"

namespace {

// These tests share one pattern: fill the tables, enable or change entries, then compare the
// kernel's counts with the fake driver's calls. The driver is reached on enable and disable, so
// tests that only set entries check the tables alone.
class BrkTables : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
};

TEST_F(BrkTables, NumberingAndCounts) {
    // 77 cannot come from these tables, so it shows that a refused table number writes neither
    // result.
    int16_t count = 77, used = 77;
    EXPECT_EQ(BrkGetTblCnt(9, &count, &used), 0x400B);
    EXPECT_EQ(BrkGetTblCnt(11, &count, &used), 0x400B);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(used, 77);
    // Entered out of order and with a gap at 3. A new event takes the lowest free number: first 3,
    // and then 5 because 4 is in use.
    for (uint16_t n : {4, 1, 2}) {
        BrkEvent ev = InsEvent("1000", "1000");
        ev.event_no = n;
        ASSERT_EQ(BrkSetEvent(&ev), 0);
    }
    EXPECT_EQ(event("1002"), 3);
    EXPECT_EQ(event("1004"), 5);
    ASSERT_EQ(BrkGetTblCnt(1, &count, &used), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(used, 0);
    BrkELink l = Link(0, {1});
    ASSERT_EQ(BrkSetELink(&l), 0);
    // Link numbers start at 0x8000; bit 15 keeps them apart from event numbers, so one field can
    // name either.
    EXPECT_EQ(l.link_no, 0x8000);
    // Number 0 asks for the lowest free breakpoint number, and 3 is the event that filled the gap.
    BrkTbl b{0, 3};
    ASSERT_EQ(BrkSetBrk(&b), 0);
    EXPECT_EQ(b.BrkNo, 1);
    const BrkEntry* e = nullptr;
    EXPECT_EQ(BrkSrchTblNo(3, 1, &e), 0);
    EXPECT_NE(e, nullptr);
    // An unknown entry in a valid table gives 0x400E, an invalid table 0x400B.
    EXPECT_EQ(BrkSrchTblNo(3, 2, &e), 0x400E);
    EXPECT_EQ(BrkSrchTblNo(9, 1, &e), 0x400B);
}

// Mode 0 reads the whole table, 1 the entry whose number is in the record, 2 only the enabled
// ones. Mode 3 is refused.
TEST_F(BrkTables, ReadModes) {
    BrkTbl out[4] = {};
    EXPECT_EQ(BrkGetBrk(0, out), 0x4008) << "empty table";
    const uint16_t a = event("1000"), b = event("1010");
    // Breakpoint 7 is set before 3, but the read returns them in order of number.
    brk(b, 7);
    brk(a, 3);
    ASSERT_EQ(BrkGetBrk(0, out), 0);
    EXPECT_EQ(out[0].BrkNo, 3);
    EXPECT_EQ(out[0].EvnNo, a);
    EXPECT_EQ(out[1].BrkNo, 7);
    EXPECT_EQ(out[1].EvnNo, b);
    BrkTbl one{7, 0};
    ASSERT_EQ(BrkGetBrk(1, &one), 0);
    EXPECT_EQ(one.EvnNo, b);
    one = BrkTbl{5, 0};
    EXPECT_EQ(BrkGetBrk(1, &one), 0x400E);
    EXPECT_EQ(BrkGetBrk(2, out), 0x4008) << "nothing enabled";
    EXPECT_EQ(BrkGetBrk(3, out), 0x400A);
    ASSERT_EQ(BrkEnableBrk(7), 0);
    out[0] = BrkTbl{};
    ASSERT_EQ(BrkGetBrk(2, out), 0);
    EXPECT_EQ(out[0].BrkNo, 7);
    // An event has no enable of its own; it counts as in use because breakpoint 7 armed it.
    BrkEvent evs[2] = {};
    ASSERT_EQ(BrkGetEvent(2, evs), 0) << "the armed event";
    EXPECT_EQ(evs[0].event_no, b);
    EXPECT_EQ(uint32_t(evs[0].StartAdr.address), 0x1010u) << "address of the arming";
    EXPECT_EQ(BrkDisableBrk(0), 0);
    EXPECT_EQ(BrkDisableBrk(0), 0x4008) << "none enabled";
}

// Two breakpoints on one event need one condition in the driver. The second enable sends nothing,
// and the first disable sends nothing either, because the other breakpoint still relies on the
// entry.
TEST_F(BrkTables, IdenticalBreakpointsShareTheDriversEntry) {
    const uint16_t ev = event("1000");
    const uint16_t b1 = brk(ev), b2 = brk(ev);
    ASSERT_EQ(BrkEnableBrk(b1), 0);
    ASSERT_EQ(BrkEnableBrk(b2), 0);
    EXPECT_EQ(fake->newCount("ex_hwbrkevent"), 1);
    EXPECT_EQ(fake->newCount("ex_evncond2"), 1);
    int16_t refs = 0, count = 0, used = 0;
    ASSERT_EQ(BrkRefEvent(ev, &refs), 0);
    EXPECT_EQ(refs, 2);
    ASSERT_EQ(BrkGetTblCnt(3, &count, &used), 0);
    EXPECT_EQ(used, 2);
    const std::vector<uint8_t> sent = lastData("ex_hwbrkevent");
    EXPECT_EQ(sent, (std::vector<uint8_t>{1, 0, uint8_t(ev), 0}));

    // Forgets the calls of the enables, so the lists below hold only what the disables cause.
    fake->clear();
    ASSERT_EQ(BrkDisableBrk(b1), 0);
    EXPECT_EQ(fake->newCount("ex_hwbrkevent"), 0);
    EXPECT_EQ(fake->newCount("ex_evncond2"), 0);
    EXPECT_TRUE(held("hwbrk", ev));
    ASSERT_EQ(BrkDisableBrk(b2), 0);
    const std::vector<FakeCall> calls = fake->newCalls();
    // Exactly two calls, in the reverse order of arming: first the break that uses the event, then
    // the event itself.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_STREQ(calls[0].name, "ex_hwbrkevent");
    EXPECT_EQ(calls[0].args[0], 2u);
    EXPECT_STREQ(calls[1].name, "ex_evncond2");
    EXPECT_EQ(calls[1].args[0], 2u) << "the event's delete";
    EXPECT_FALSE(held("hwbrk", ev));
    EXPECT_FALSE(held("event", ev));
}

// The event is armed before the break is sent. When the break fails, the event must be taken back,
// or it would stay in the driver with no user and no reference count.
TEST_F(BrkTables, FailedEnableDisarmsTheEventAgain) {
    const uint16_t ev = event("1000");
    const uint16_t b = brk(ev);
    fake->answer("ex_hwbrkevent", 0x0400, 1);
    EXPECT_EQ(BrkEnableBrk(b), 0x0400);
    EXPECT_FALSE(held("event", ev));
    int16_t refs = 9, count = 0, used = 9;
    ASSERT_EQ(BrkRefEvent(ev, &refs), 0);
    EXPECT_EQ(refs, 0);
    ASSERT_EQ(BrkGetTblCnt(3, &count, &used), 0);
    EXPECT_EQ(used, 0);
    // A withdrawal the driver refuses keeps the breakpoint enabled.
    ASSERT_EQ(BrkEnableBrk(b), 0);
    // Now it is the withdrawal that fails. The kernel must keep the breakpoint as enabled, with
    // its event armed, since the driver still holds it.
    fake->answer("ex_hwbrkevent", 0x0400, 1);
    EXPECT_EQ(BrkDisableBrk(b), 0x0400);
    BrkTbl out{};
    EXPECT_EQ(BrkGetBrk(2, &out), 0);
    EXPECT_TRUE(held("event", ev));
}

// An event can be deleted only when no breakpoint names it, enabled or not. Here free is an event
// number that hides the C function of that name.
TEST_F(BrkTables, MarksKeepUsedEventsAlive) {
    const uint16_t used = event("1000"), free = event("1002"), other = event("1004");
    const uint16_t b = brk(used);
    EXPECT_EQ(BrkDelEvent(used), 0x4000);
    // Moving the breakpoint to another event frees the first.
    BrkTbl moved{b, other};
    ASSERT_EQ(BrkSetBrk(&moved), 0);
    EXPECT_EQ(BrkDelEvent(used), 0);
    EXPECT_EQ(BrkDelEvent(other), 0x4000);
    // A second breakpoint keeps the mark when the first moves away.
    const uint16_t b2 = brk(other);
    // Both breakpoints name the event other at this point, so moving one away must not drop the
    // mark that the second still needs.
    moved = BrkTbl{b, free};
    ASSERT_EQ(BrkSetBrk(&moved), 0);
    EXPECT_EQ(BrkDelEvent(other), 0x4000);
    ASSERT_EQ(BrkDelBrk(b2), 0);
    // Number 0 deletes what it can: other is unmarked by now and goes, free stays. The call still
    // returns 0x4000 because one event was left.
    EXPECT_EQ(BrkDelEvent(0), 0x4000) << "the breakpoint's event stays";
    int16_t count = 0, n = 0;
    ASSERT_EQ(BrkGetTblCnt(1, &count, &n), 0);
    EXPECT_EQ(count, 1);
    BrkEvent left{};
    ASSERT_EQ(BrkGetEvent(0, &left), 0);
    EXPECT_EQ(left.event_no, free);
    // Refusals of BrkSetBrk change nothing.
    BrkTbl bad{0, 99};
    EXPECT_EQ(BrkSetBrk(&bad), 0x400E);
    bad = BrkTbl{0x8000, free};
    EXPECT_EQ(BrkSetBrk(&bad), 0x400B);
    ASSERT_EQ(BrkEnableBrk(b), 0);
    // Even the unchanged event is refused, since the breakpoint is enabled.
    bad = BrkTbl{b, free};
    EXPECT_EQ(BrkSetBrk(&bad), 0x0307) << "enabled";
    ASSERT_EQ(BrkGetTblCnt(3, &count, &n), 0);
    EXPECT_EQ(count, 1);
}

// Builds a chain of event, link and breakpoint next to a plain breakpoint and resets while both
// are armed. The tables must end up empty and the driver must hold none of it, although single
// deletes would be refused by the marks.
TEST_F(BrkTables, ResetEmptiesEveryTableAndTheDriver) {
    const uint16_t e1 = event("1000"), e2 = event("1010");
    BrkELink l = Link(0, {e1});
    ASSERT_EQ(BrkSetELink(&l), 0);
    ASSERT_EQ(BrkEnableBrk(brk(l.link_no)), 0);
    ASSERT_EQ(BrkEnableBrk(brk(e2)), 0);
    ASSERT_TRUE(held("link", l.link_no));
    ASSERT_EQ(BrkTblReset(), 0);
    for (uint8_t type : {1, 2, 3, 10}) {
        int16_t count = 9, used = 9;
        ASSERT_EQ(BrkGetTblCnt(type, &count, &used), 0);
        EXPECT_EQ(count, 0) << int(type);
        EXPECT_EQ(used, 0) << int(type);
    }
    EXPECT_FALSE(held("link", l.link_no));
    EXPECT_FALSE(held("event", e1));
    EXPECT_FALSE(held("hwbrk", e2));
    // A further reset over the empty tables must also succeed.
    EXPECT_EQ(DbgReset(), 0);
}

TEST_F(BrkTables, BreakModeSwitch) {
    uint8_t v = 2;
    EXPECT_EQ(BrkModeSW(0, &v), 0x400B);
    EXPECT_EQ(fake->newCount("ex_setenv"), 1) << "read, not written";
    v = 0;
    ASSERT_EQ(BrkModeSW(0, &v), 0);
    const FakeCall set = fake->calls().back();
    EXPECT_STREQ(set.name, "ex_setenv");
    EXPECT_EQ(set.args[0], 0u);
    // Overwrites the variable so that the 0 read back must come from the kernel.
    v = 9;
    ASSERT_EQ(BrkModeSW(1, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(BrkModeSW(2, &v), 0x400B);
    // The kernel may store the new mode only after the driver accepts it; otherwise the read below
    // would give 1 while the driver still works with 0.
    fake->answer("ex_setenv", 0x0300, 1);
    v = 1;
    EXPECT_EQ(BrkModeSW(0, &v), 0x0300);
    ASSERT_EQ(BrkModeSW(1, &v), 0);
    EXPECT_EQ(v, 0) << "a failed switch keeps the kernel's copy";
    // This switch stores on or off and not the value itself: 5 reads back as 1.
    v = 5;
    ASSERT_EQ(BrkPevModeSW(0, &v), 0);
    ASSERT_EQ(BrkPevModeSW(1, &v), 0);
    EXPECT_EQ(v, 1);
}

TEST_F(BrkTables, EventsOfTheLastBreak) {
    uint16_t ids[8] = {};
    // The count is a result, not a limit: the 5 becomes 0 here, and the later call returns two
    // numbers although 0 went in.
    ExIdList list{5, ids};
    EXPECT_EQ(BrkGetBrkCondNo(1, &list), 0x400A);
    EXPECT_EQ(BrkGetBrkCondNo(0, nullptr), 0x1004);
    ASSERT_EQ(BrkGetBrkCondNo(0, &list), 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(fake->newCount("ex_hwbrkevent"), 0) << "nothing enabled: no call";
    const uint16_t ev = event("1000");
    ASSERT_EQ(BrkEnableBrk(brk(ev)), 0);
    // Event 9 was not set in this test. The driver's list is passed on as it is, without a check
    // against the table.
    const uint16_t last[] = {ev, 9};
    fake->fn<fake_set_last_break_fn>("fake_set_last_break")(last, 2);
    ASSERT_EQ(BrkGetBrkCondNo(0, &list), 0);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(ids[0], ev);
    EXPECT_EQ(ids[1], 9);
    EXPECT_EQ(fake->calls().back().args[0], 8u);
}

} // namespace
