// Event links and DMM entries: the checks, arming a link with its events
// once for several users, the address map through a link, and the DMM
// entry's evaluation, record and refusals.
#include "test_brk_util.h"

namespace {

// Each test starts a session on poddrv.so, sets records through the kernel's Brk calls and then
// compares three things: the returned code, the table counts, and what the fake driver recorded or
// still holds. Setting a record only marks the events it names. Enabling it arms those events in
// the driver, so the tests check marks and armed state separately.
class BrkLinkPod : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
};

// Runs one table of refusals and one accepted link through BrkSetELink. A refused link must leave
// no entry behind, which the count of table 2 shows after each case.
TEST_F(BrkLinkPod, Checks) {
    const uint16_t a = event("1000"), b = event("1002");
    BrkEvent counted = InsEvent("1004", "1004");
    // An event with a pass count is a valid event by itself. It is refused only when a link lists
    // it, with 0x401F.
    counted.PassCnt = 2;
    ASSERT_EQ(BrkSetEvent(&counted), 0);
    BrkELink full = Link(0, {a});
    // Fills the list with non-zero numbers so that no 0 closes it. Only three events are set, so
    // most of 1 to 19 name nothing, yet 0x040A is expected rather than 0x400E: the missing
    // terminator is reported ahead of the unknown events.
    for (int i = 0; i < 19; ++i)
        full.phase[2][i] = uint16_t(i + 1);
    // The same event twice in one list is refused, while the same event in two different phases is
    // accepted. Link numbers carry bit 15, so 5 is no valid link number, and 0x8005 is no valid
    // member of a list.
    const struct {
        const char* what;
        BrkELink link;
        ErrCode rc;
    } cases[] = {
        {"empty phase 1", Link(0, {}, {a}), 0x0310},
        {"repeat", Link(0, {a}, {b, b}), 0x400B},
        {"repeat across lists", Link(0, {a}, {a}), 0},
        {"pass count", Link(0, {a, counted.event_no}), 0x401F},
        {"unknown", Link(0, {a, 99}), 0x400E},
        {"a link listed", Link(0, {0x8005}), 0x400C},
        {"number without bit 15", Link(5, {a}), 0x400C},
        {"no terminator", full, 0x040A},
    };
    for (const auto& c : cases) {
        // The cases are const and BrkSetELink fills in the link number, so each call gets its own
        // copy.
        BrkELink l = c.link;
        EXPECT_EQ(BrkSetELink(&l), c.rc) << c.what;
        int16_t count = 0, used = 0;
        ASSERT_EQ(BrkGetTblCnt(2, &count, &used), 0);
        EXPECT_EQ(count, c.rc ? 0 : 1) << c.what;
        // Number 0 deletes every link, which returns the table to empty, so the next case can
        // again expect a count of 0 or 1.
        if (!c.rc) {
            ASSERT_EQ(BrkDelELink(0), 0);
        }
    }
}

// Both breakpoints name the same link. The driver gets the link, its two events and the break
// once, and the second enable only raises the reference count. Withdrawal mirrors this: nothing is
// sent until the last user goes.
TEST_F(BrkLinkPod, TwoBreakpointsArmTheLinkOnce) {
    const uint16_t a = event("1000"), b = event("1002");
    BrkELink l = Link(0, {a}, {b});
    // The pass count belongs to the link, not to its events, and comes back below as the last word
    // of the record.
    l.pass_count = 3;
    ASSERT_EQ(BrkSetELink(&l), 0);
    const uint16_t b1 = brk(l.link_no), b2 = brk(l.link_no);
    ASSERT_EQ(BrkEnableBrk(b1), 0);
    ASSERT_EQ(BrkEnableBrk(b2), 0);
    EXPECT_EQ(fake->newCount("ex_evnintgcond2"), 1);
    EXPECT_EQ(fake->newCount("ex_evncond2"), 2);
    EXPECT_EQ(fake->newCount("ex_hwbrkevent"), 1);
    int16_t refs = 0;
    ASSERT_EQ(BrkRefELink(l.link_no, &refs), 0);
    EXPECT_EQ(refs, 2);
    // BrkRefEvent takes a link number as well and gives the same count as BrkRefELink.
    ASSERT_EQ(BrkRefEvent(l.link_no, &refs), 0);
    EXPECT_EQ(refs, 2);
    const std::vector<uint8_t> d = lastData("ex_evnintgcond2");
    // Eight 16-bit words, low byte first: a and its closing 0, b and its closing 0, three zero
    // words, then the pass count 3.
    const std::vector<uint8_t> want = {uint8_t(a), 0, 0, 0, uint8_t(b), 0, 0, 0,
                                      0,          0, 0, 0, 0,          0, 3, 0};
    EXPECT_EQ(d, want);
    // Two kinds of mark are at work: the breakpoints hold the link, and the link holds its events.
    // Both refuse deletion with 0x4000.
    EXPECT_EQ(BrkDelELink(l.link_no), 0x4000);
    EXPECT_EQ(BrkDelEvent(a), 0x4000) << "listed by the link";

    // Drops the calls recorded so far, so the checks below see only what the disables send.
    fake->clear();
    ASSERT_EQ(BrkDisableBrk(b1), 0);
    EXPECT_TRUE(fake->newNames().empty());
    ASSERT_EQ(BrkDisableBrk(b2), 0);
    EXPECT_EQ(fake->newCount("ex_evnintgcond2"), 1);
    EXPECT_EQ(fake->calls().back().args[0], 2u) << "the events are withdrawn last";
    EXPECT_FALSE(held("link", l.link_no));
    EXPECT_FALSE(held("event", a));

    BrkELink links[2] = {};
    EXPECT_EQ(BrkGetELink(2, links), 0x4008) << "none in use";
    // The order matters: deleting the breakpoints releases the link, and deleting the link
    // releases event a. Any earlier step would still meet 0x4000.
    ASSERT_EQ(BrkDelBrk(0), 0);
    EXPECT_EQ(BrkDelELink(0), 0);
    EXPECT_EQ(BrkDelEvent(a), 0);
}

// Setting a link that is armed is allowed, unlike setting an enabled breakpoint, DMM or RCall
// entry. The driver is brought in line during the call: events that drop out are disarmed and new
// ones armed.
TEST_F(BrkLinkPod, ArmedLinkTakesNewListsAtOnce) {
    const uint16_t a = event("1000"), b = event("1002"), c = event("1004");
    BrkELink l = Link(0, {a}, {b});
    ASSERT_EQ(BrkSetELink(&l), 0);
    ASSERT_EQ(BrkEnableBrk(brk(l.link_no)), 0);
    BrkELink next = Link(l.link_no, {c});
    ASSERT_EQ(BrkSetELink(&next), 0);
    EXPECT_FALSE(held("event", a));
    EXPECT_FALSE(held("event", b));
    EXPECT_TRUE(held("event", c));
    EXPECT_EQ(BrkDelEvent(a), 0) << "no longer listed";
    // A refused send restores the old arming.
    BrkELink refused = Link(l.link_no, {b});
    // The forced answer serves one call, so the send of the new lists fails while the send that
    // restores the old ones goes through.
    fake->answer("ex_evnintgcond2", 0x0400, 1);
    EXPECT_EQ(BrkSetELink(&refused), 0x0400);
    EXPECT_TRUE(held("event", c));
    EXPECT_FALSE(held("event", b));
    // Mode 1 picks the entry by the number in the record. The table must still list c, matching
    // what the driver holds.
    BrkELink out{};
    out.link_no = l.link_no;
    ASSERT_EQ(BrkGetELink(1, &out), 0);
    EXPECT_EQ(out.phase[0][0], c);
}

// Three events are armed but only two fall in the range 0 to 0x2000; the one at 0x3000 is left
// out. Event b is reached twice, through the link and through its own breakpoint, and still gives
// a single item.
TEST_F(BrkLinkPod, AddressMapThroughALink) {
    const uint16_t a = event("1000"), b = event("1010"), outside = event("3000");
    BrkELink l = Link(0, {a}, {b, outside});
    ASSERT_EQ(BrkSetELink(&l), 0);
    uint16_t count = 0;
    BrkMapItem* items = nullptr;
    EXPECT_EQ(BrkGetAdrsList(0, 0x2000, &count, &items), 0x401A) << "nothing enabled";
    ASSERT_EQ(BrkEnableBrk(brk(l.link_no)), 0);
    ASSERT_EQ(BrkEnableBrk(brk(b)), 0);
    ASSERT_EQ(BrkGetAdrsList(0, 0x2000, &count, &items), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(items[0].address, 0x1000u);
    // Bit 0 stands for an armed event, 0x0100 for the link's first list and 0x0200 for its second.
    // The direct breakpoint on b adds no new bit, since 0x0201 | 0x0001 is 0x0201.
    EXPECT_EQ(items[0].flags, 0x0101);
    EXPECT_EQ(uint32_t(items[1].address), 0x1010u);
    EXPECT_EQ(items[1].flags, 0x0201 | 0x0001);
    // The list is allocated for the caller, who releases it with free.
    free(items);
}

// Owns the storage that rec points to, so a DmmRec must stay in place and outlive the call; a copy
// would still point into the original's arrays. The 101 items let a test pass an oversized count
// over real memory, and events holds at most three numbers plus the closing 0.
struct DmmRec {
    uint16_t events[4] = {};
    BrkDmmItem items[101] = {};
    BrkDmm rec{};
    DmmRec(std::initializer_list<uint16_t> evs, std::initializer_list<const char*> addrs) {
        std::copy(evs.begin(), evs.end(), events);
        uint16_t i = 0;
        for (const char* a : addrs) {
            snprintf(items[i].point.szPointAdr, sizeof items[i].point.szPointAdr, "%s", a);
            // Default data is 0x10, 0x11 and so on, which fits the byte size that a zero-filled
            // item has.
            items[i].data = 0x10u + i;
            ++i;
        }
        rec = BrkDmm{0, events, i, items};
    }
};

TEST_F(BrkLinkPod, DmmEntries) {
    const uint16_t a = event("1000");
    DmmRec d({a}, {"0FB00", "0FB02"});
    // Size 1 makes the item a word, so 0x1234 is accepted; as a byte it would be refused.
    d.items[1].size = 1;
    d.items[1].data = 0x1234;
    ASSERT_EQ(BrkSetDmm(&d.rec), 0);
    EXPECT_EQ(d.rec.dmm_no, 1);
    EXPECT_EQ(BrkDelEvent(a), 0x4000);
    ASSERT_EQ(BrkEnableDmm(1), 0);
    const std::vector<uint8_t> sent = lastData("ex_setdmm2");
    // Three 16-bit words (a 1, the event, the item count 2) and then two items of three 32-bit
    // words each: address, data, size. That makes 6 + 24 = 30 bytes.
    ASSERT_EQ(sent.size(), 2u + 2 + 2 + 24);
    uint32_t w[6];
    // The items start at offset 6, which is not aligned for 32-bit access, so they are copied out
    // instead of read in place.
    memcpy(w, sent.data() + 6, sizeof w);
    EXPECT_EQ(sent[0], 1);
    EXPECT_EQ(sent[2], a);
    EXPECT_EQ(sent[4], 2);
    EXPECT_EQ(w[0], 0xFB00u);
    EXPECT_EQ(w[1], 0x10u);
    EXPECT_EQ(w[3], 0xFB02u);
    EXPECT_EQ(w[4], 0x1234u);
    EXPECT_EQ(w[5], 1u);
    EXPECT_TRUE(held("dmm", 1));
    EXPECT_TRUE(held("event", a));
    // Read back: the events into the caller's buffer, the kernel's items.
    uint16_t evs[4] = {9, 9, 9, 9};
    BrkDmm out{1, evs, 0, nullptr};
    ASSERT_EQ(BrkGetDmm(1, &out), 0);
    EXPECT_EQ(evs[0], a);
    EXPECT_EQ(evs[1], 0);
    EXPECT_EQ(out.data_cnt, 2);
    // The record went in with a null items pointer and comes back pointing at the kernel's own
    // array, so the test does not free it.
    ASSERT_NE(static_cast<BrkDmmItem*>(out.items), nullptr);
    EXPECT_EQ(out.items[1].address, 0xFB02u);
    DmmRec other({a}, {"0FB04"});
    other.rec.dmm_no = 1;
    EXPECT_EQ(BrkSetDmm(&other.rec), 0x400B) << "enabled";
    ASSERT_EQ(BrkDisableDmm(1), 0);
    EXPECT_FALSE(held("dmm", 1));
    EXPECT_FALSE(held("event", a));
    ASSERT_EQ(BrkDelDmm(1), 0);
    EXPECT_EQ(BrkDelEvent(a), 0);
}

// Entry 4 is set first and must survive each refusal below unchanged: its data, its event mark and
// the table count.
TEST_F(BrkLinkPod, DmmRefusalsChangeNothing) {
    const uint16_t a = event("1000");
    DmmRec kept({a}, {"0FB00"});
    kept.rec.dmm_no = 4;
    ASSERT_EQ(BrkSetDmm(&kept.rec), 0);
    DmmRec big({a}, {"0FB00"});
    big.rec.data_cnt = 101;
    DmmRec wide({a}, {"0FB00"});
    wide.items[0].data = 0x100;
    DmmRec word({a}, {"0FB00"});
    word.items[0].size = 1;
    word.items[0].data = 0x10000;
    DmmRec odd({a}, {"0FB00"});
    odd.items[0].size = 2;
    // The first item is valid and the second is not, so the whole record has to be checked before
    // anything is stored.
    DmmRec later({a}, {"0FB00", "0FB02"});
    later.items[1].size = 0xFFFF;
    DmmRec unknown({a, 77}, {"0FB00"});
    DmmRec bad({}, {"0FB00", "nosuch"});
    // This record aims at the kept entry itself and lists no events. If it were stored in part,
    // entry 4 would lose its address or its mark on event a, which the checks after the loop would
    // show.
    bad.rec.dmm_no = 4;
    DmmRec high({a}, {"0FB00"});
    high.rec.dmm_no = 0x8001;
    const struct {
        const char* what;
        BrkDmm* rec;
        ErrCode rc;
    } cases[] = {{"101 items", &big.rec, 0x4022},
                 {"byte above 255", &wide.rec, 0x400B},
                 {"word above 0xFFFF", &word.rec, 0x400B},
                 {"size 2", &odd.rec, 0x400B},
                 {"a later item's size", &later.rec, 0x400B},
                 {"unknown event", &unknown.rec, 0x400E},
                 {"bad address", &bad.rec, 0x400B},
                 {"bit 15", &high.rec, 0x400B}};
    for (const auto& c : cases)
        EXPECT_EQ(BrkSetDmm(c.rec), c.rc) << c.what;
    int16_t count = 0, used = 0;
    ASSERT_EQ(BrkGetTblCnt(10, &count, &used), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(BrkDelEvent(a), 0x4000) << "the kept entry's mark stays";
    // A null events pointer is accepted on reading; only the items are wanted here.
    BrkDmm out{4, nullptr, 0, nullptr};
    ASSERT_EQ(BrkGetDmm(1, &out), 0);
    ASSERT_EQ(out.data_cnt, 1);
    EXPECT_EQ(out.items[0].address, 0xFB00u);
    // The driver's limit of enabled entries (4).
    for (uint16_t n = 5; n <= 8; ++n) {
        DmmRec more({a}, {"0FB00"});
        more.rec.dmm_no = n;
        ASSERT_EQ(BrkSetDmm(&more.rec), 0);
    }
    for (uint16_t n = 4; n <= 7; ++n)
        ASSERT_EQ(BrkEnableDmm(n), 0) << n;
    EXPECT_EQ(BrkEnableDmm(8), 0x4022);
    // Repeating an enable succeeds even with the limit reached, since it takes no further slot.
    EXPECT_EQ(BrkEnableDmm(7), 0) << "already enabled";
}

// Uses the base class directly because the link fixture would already have started poddrv.so. The
// DMM calls are refused at once, even a delete of an empty table.
TEST_F(BrkTest, DmmNeedsTheDriversDmm) {
    startOn("fake_ocd.so");
    DmmRec d({}, {"0FB00"});
    EXPECT_EQ(BrkSetDmm(&d.rec), 0x4019);
    EXPECT_EQ(BrkEnableDmm(1), 0x4019);
    EXPECT_EQ(BrkDelDmm(0), 0x4019);
    // The adapter refuses links.
    const uint16_t a = event("1000", 16);
    BrkELink l = Link(0, {a});
    // Setting a link touches only the table, so it succeeds here. The refusal comes at the enable,
    // after the event was armed, and the kernel has to take that arming back.
    ASSERT_EQ(BrkSetELink(&l), 0);
    EXPECT_EQ(BrkEnableBrk(brk(l.link_no)), 2);
    EXPECT_FALSE(held("event", a)) << "disarmed again";
}

} // namespace
