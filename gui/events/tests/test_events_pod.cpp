// The event model on demo0520 behind an ORBPOD (df0520): the detail text of
// a data condition, a break on three execution conditions and bit
// conditions.
#include "evt_test_util.h"

#include "brk_dialogs.h"
#include "evt_utils.h"

#include "stubs/stubs.h"
#include "util/hmem.h"

using namespace evttest;

namespace {

class PodEventModel : public SessionTest {
  protected:
    void SetUp() override { start(podOptions(), "demo0520"); }
};

TEST_F(PodEventModel, ADataConditionReadsAsItsDetailText) {
    auto c = cond(10, "table");
    c->DataSize = 8;
    c->MatchMode = 0x11;
    c->DataStart = c->DataEnd = 5;
    c->PassCnt = 3;
    ASSERT_EQ(dbEvtSetCond(c.get(), "read5", 1), 0);
    char text[4096];
    dbEvtCondFormatDetail(c->event_no, text);
    EXPECT_STREQ(text, "[S]R [Z]B [AR]EQ [A]table(0xfb04) [DR]EQ [D]0x5 [P]3 ");
    uint8_t kind = 0;
    uint32_t addr = 0;
    dbEvtGetAddr(dbEvtFindByName(dbEvtList(), "read5"), &addr, &kind);
    EXPECT_EQ(addr, 0xFB04u);
    EXPECT_EQ(kind, 1) << "a data access";
    char name[16] = "";
    dbEvtGetNameByAddr(dbEvtList(), 0xFB04, name);
    EXPECT_STREQ(name, "read5");
    EXPECT_EQ(dbEvtGetAddrMarks(0xFB04), 0u) << "data accesses give no break marks";

    // A range with a mask and a pass count of 1.
    auto r = cond(12, "0xFB00", "0xFB0F");
    r->DataSize = 16;
    r->MatchMode = 0x55;
    r->DataStart = 1;
    r->DataEnd = 9;
    r->DataMask = 0x0F;
    ASSERT_EQ(dbEvtSetCond(r.get(), "rng", 1), 0);
    dbEvtCondFormatDetail(r->event_no, text);
    EXPECT_STREQ(text, "[S]RW [Z]W [AR]IN [A]0xFB00,0xFB0F [DR]IN [D]0x1,0x9 [M]0x0F ");
}

TEST_F(PodEventModel, ABreakOnThreeConditionsStopsAtTheFirstReached) {
    const uint16_t a = addCond("line30", 0, "main.c#30");
    const uint16_t b = addCond("fadd", 0, "add");
    const uint16_t c = addCond("line10", 0, "util.c#10");
    EXPECT_EQ(nodeAddr(a, EVT_K_COND), 0x0018u);
    EXPECT_EQ(nodeAddr(b, EVT_K_COND), 0x0040u);
    EXPECT_EQ(nodeAddr(c, EVT_K_COND), 0x0047u);
    evtBrkRec rec{};
    rec.events[0] = a;
    rec.events[1] = b;
    rec.events[2] = c;
    ASSERT_EQ(dbEvtAddBreak(&rec, "three"), 0);
    EXPECT_EQ(dbBrkGetEventNo(rec.number), c) << "the third kernel break's number";
    EXPECT_EQ(dbBrkIsEnabled(rec.number), 0) << "a new break starts disabled";
    EXPECT_EQ(dbEvtGetAddrMarks(0x0040), 0x00000005u);
    ASSERT_EQ(dbEvtEnable(rec.number, EVT_K_BREAK), 0);
    EXPECT_EQ(dbEvtGetAddrMarks(0x0040), 0x00040005u);
    dbEvtRefreshStates();
    EXPECT_EQ(dbEvtGetStatus(0, b, EVT_K_COND) & EVT_S_STATE, 1) << "used by an enabled break";

    // 0x0018 lies inside main's call of add: add is the first one reached.
    EXPECT_EQ(goFromReset(), 0x0040u);

    ASSERT_EQ(dbEvtDisable(rec.number, EVT_K_BREAK), 0);
    EXPECT_EQ(dbBrkIsEnabled(rec.number), 0);
    stubCalls().clear();
    ASSERT_EQ(dbEvtDelete(rec.number, EVT_K_BREAK, 1), 0);
    std::vector<uint64_t> addresses;
    for (const StubCall& n : stubCallsOf("addonNotify"))
        if (n.a == EVT_ADDON_BRKDELADDR) addresses.push_back(n.b);
    EXPECT_EQ(addresses, (std::vector<uint64_t>{0x0018, 0x0040, 0x0047}));
    EXPECT_EQ(kernelCount(3), 0);
    EXPECT_FALSE(dbEvtFindByName(dbEvtList(), "three"));
    EXPECT_TRUE(dbEvtFindByName(dbEvtList(), "fadd")) << "its conditions stay";
}

TEST_F(PodEventModel, ABitConditionShowsItsBitOnARange) {
    char text[32] = "0xFB04.3";
    const int bit = evtCondSplitBit(text);
    ASSERT_EQ(bit, 3);
    auto c = cond(10, text, "0xFB05");
    c->DataSize = 8;
    c->MatchMode = 0x15;
    c->DataStart = c->DataEnd = 0x08;
    c->DataMask = ~(1u << bit) & 0xFF;
    EXPECT_EQ(val(c->DataMask), 0xF7u);
    ASSERT_EQ(dbEvtSetCond(c.get(), "bit3", 1), 0);
    evtCondExt ext{};
    ext.bit = 1;
    evtCondStoreExt(c->event_no, 1, &ext);
    EXPECT_NE(dbEvtGetBlock(dbEvtList(), c->event_no, EVT_K_COND), 0u);
    char detail[4096];
    dbEvtCondFormatDetail(c->event_no, detail);
    EXPECT_STREQ(detail, "[S]R [Z]1 [AR]IN [A]0xFB04.3,0xFB05.3 [DR]EQ [D]0x8 ");
    evtCondStoreExt(c->event_no, 0, nullptr);
    EXPECT_EQ(dbEvtGetBlock(dbEvtList(), c->event_no, EVT_K_COND), 0u);
    dbEvtCondFormatDetail(c->event_no, detail);
    EXPECT_STREQ(detail, "[S]R [Z]B [AR]IN [A]0xFB04,0xFB05 [DR]EQ [D]0x8 [M]0xF7 ");
}

} // namespace
