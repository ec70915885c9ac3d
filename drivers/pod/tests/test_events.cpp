// Event table, channel choice and detector registers against hwsim's ORBPOD.
#include "pod_test_util.h"

#include <exdrv.h>
#include <podevn.h>

#include <cstring>

namespace {

// Defines events, break lists, integrated conditions, DMM entries and stubs through the driver's
// exports, then checks return codes, channel numbers and the detector words on the simulated
// board. An event gets its channel when it is defined, but the registers are written later, by
// pod_evn_reprogram or by a run, and only for events that some list uses. The tests therefore
// define events, put them in a list, reprogram and then read words back. PodExec goes further and
// runs small programs, checking where they stop, why, and after how many instructions.
ExEvnCond2 evnExec(uint32_t s, uint32_t e = 0, uint16_t cond = 1, uint16_t pass = 0) {
    ExEvnCond2 r{};
    r.s_addr = s;
    r.e_addr = e;
    r.stat = 1;
    // The match modes used here are 1 for one address, 5 for a range, 6 for outside a range and 7
    // for any address.
    r.match_mode = cond;
    r.pass_count = pass;
    return r;
}

ExEvnCond2 evnAccess(uint16_t type, uint32_t s, uint32_t data, uint16_t cond, uint16_t size = 0) {
    ExEvnCond2 r{};
    r.s_addr = s;
    r.sdata = data;
    // Type 7 is a read and 8 a write; type 6 sets the access bits of both in the registers.
    r.stat = type;
    r.size = size;
    // Two digits: the low one matches the address and the high one the data. 0x71 is one address
    // with any data, 0x15 an address range with one data value.
    r.match_mode = cond;
    return r;
}

class PodEvents : public PodSim {
  protected:
    void SetUp() override {
        PodSim::SetUp();
        openSession();
    }
    // Mode 0 defines or redefines an event; the record comes by value, so a caller can pass a
    // temporary.
    int32_t set(uint16_t id, ExEvnCond2 r) { return pod::ex_evncond2(0, id, &r); }
    // Mode 2 deletes by id and needs no record, hence the null.
    int32_t del(uint16_t id) { return pod::ex_evncond2(2, id, nullptr); }
    // 16 KB of internal ROM at 0.
    void rom() { word(0x8040224, (wordAt(0x8040224) & ~0xFu) | 4); }
    // Modes used here: 0 sets break usage, 2 removes it. The vector is a copy, so its data stays
    // valid and writable for the length of the call.
    int32_t brk(uint16_t mode, std::vector<uint16_t> ids) {
        ExIdList l{uint16_t(ids.size()), ids.data()};
        return pod::ex_hwbrkevent(mode, &l);
    }
};

TEST_F(PodEvents, RangeExecutionEventWrapsToChannelZero) {
    for (uint16_t id = 1; id <= 7; ++id)
        ASSERT_EQ(set(id, evnExec(0x100 * id)), 0);
    ASSERT_EQ(del(1), 0); // channel 0 free, 1-6 used
    // A range takes two neighbouring channels. Only 7 and 0 are free, so the pair wraps round the
    // end of the eight.
    ASSERT_EQ(set(20, evnExec(0x2000, 0x2FFF, 5, 3)), 0);
    EXPECT_EQ(pod_evn_channel(20), 7);
    ASSERT_EQ(brk(0, {20}), 0);
    ASSERT_NE(pod_evn_reprogram(POD_USE_BREAK, 0), 0);
    // The event's own channel, 7, holds the end of the range, and the channel after it, here 0,
    // holds the start.
    EXPECT_EQ(wordAt(0x801001C), 0x2FFFu);
    EXPECT_EQ(wordAt(0x8010000), 0x2000u);
    // 0x375 is the pass count 3 above bit 8, then 0x70, then match mode 5. The partner channel
    // keeps the off value 0x100, so that it does not hit by itself.
    EXPECT_EQ(wordAt(0x801021C), 0x375u);
    EXPECT_EQ(wordAt(0x8010200), 0x100u);
    EXPECT_EQ(wordAt(POD_EVN_MATRIX), 0x80u); // break word: channel 7 only
}

TEST_F(PodEvents, ByteReadEventRegisters) {
    ASSERT_EQ(set(1, evnAccess(8, 0xFE00, 0, 0x71)), 0);
    ASSERT_EQ(set(2, evnAccess(6, 0xFE10, 0, 0x71)), 0);
    ASSERT_EQ(set(3, evnAccess(7, 0xFE20, 0x12, 0x11)), 0);
    // Byte accesses have channels of their own, numbered from 0: events 1, 2 and 3 get 0, 1 and 2.
    ASSERT_EQ(pod_evn_channel(3), 2);
    ASSERT_EQ(brk(0, {1, 3}), 0);
    pod_evn_reprogram(POD_USE_BREAK, 0);
    EXPECT_EQ(wordAt(0x8011008), 0xFE20u);
    // The data value 0x12 with the access code above it: 1 for a read, here in bit 8. The write
    // event on channel 0 has code 2, hence 0x200 below.
    EXPECT_EQ(wordAt(0x8011034), 0x112u);
    EXPECT_EQ(wordAt(0x8011068), 0x111u);
    EXPECT_EQ(wordAt(0x8011000), 0xFE00u);
    EXPECT_EQ(wordAt(0x801102C), 0x200u); // write access code
    // Byte access channels start at bit 10 of the matrix word. Event 2 is defined but not in the
    // break list, so bit 11 stays 0.
    EXPECT_EQ(wordAt(POD_EVN_MATRIX), (1u << 10) | (1u << 12));
}

TEST_F(PodEvents, WordAndPreExecutionRegistersWithBankedAddresses) {
    ExEvnCond2 w = evnAccess(6, 0xFE30, 0x1000, 0x55, 1);
    w.e_addr = 0xFE3F;
    w.edata = 0x2000;
    w.data_mask = 0xF;
    ASSERT_EQ(set(1, w), 0); // pair 0,1 of the word channels
    ExEvnCond2 p = evnExec(0x29000, 0x29FFF, 5);
    p.stat = 38;
    ASSERT_EQ(set(2, p), 0);
    ASSERT_EQ(brk(0, {1, 2}), 0);
    pod_evn_reprogram(POD_USE_BREAK, 0);
    EXPECT_EQ(wordAt(0x8011020), 0xFE3Fu);
    EXPECT_EQ(wordAt(0x8011024), 0xFE30u);
    // Word channels have 16 bits of data, so the access code moves up to bit 16: 3 for read and
    // write, above the upper data bound 0x2000. The lower bound goes to the partner channel.
    EXPECT_EQ(wordAt(0x801104C), 0x32000u);
    EXPECT_EQ(wordAt(0x8011050), 0xFu);
    EXPECT_EQ(wordAt(0x8011054), 0x31000u);
    EXPECT_EQ(wordAt(0x8011080), 0x155u);
    EXPECT_EQ(wordAt(0x8011084), 0x100u);
    // Banked addresses are stored linear: 0x29FFF is bank 2, 0x9FFF, and becomes 0x9FFF + 2 *
    // 0x4000 + 0x4000 = 0x15FFF.
    EXPECT_EQ(wordAt(0x8010020), 0x15FFFu);
    EXPECT_EQ(wordAt(0x8010024), 0x15000u);
    EXPECT_EQ(wordAt(0x8010300), 5u);
    // Bit 18 is word channel 0. The pre-execution event is in the break list too but has no bit
    // here; its own control word at 0x8010300 arms it.
    EXPECT_EQ(wordAt(POD_EVN_MATRIX), 1u << 18);
}

TEST_F(PodEvents, NinthSingleExecutionEventHasNoChannel) {
    for (uint16_t id = 1; id <= 8; ++id)
        ASSERT_EQ(set(id, evnExec(0x100 * id)), 0);
    EXPECT_EQ(set(9, evnExec(0x900)), 0x404);
    EXPECT_EQ(set(3, evnExec(0x333)), 0); // a redefinition keeps its channel
    EXPECT_EQ(pod_evn_channel(3), 2);
}

TEST_F(PodEvents, PairNeedsCompactionWhileStopped) {
    for (uint16_t id = 1; id <= 8; ++id)
        ASSERT_EQ(set(id, evnExec(0x100 * id)), 0);
    // Three channels are free but no two of them are neighbours, so a range event fits only if
    // other events move.
    for (uint16_t id : {1, 3, 5})
        ASSERT_EQ(del(id), 0); // channels 0, 2, 4 free
    // The first argument is the mask of bits to keep, the second the bits to set. Bit 0 means
    // running, and while it is set no channel may be moved.
    pod_set_cached_status(~0u, 1);
    EXPECT_EQ(set(20, evnExec(0x1000, 0x1FFF, 5)), 0x404);
    pod_set_cached_status(~1u, 0);
    ASSERT_EQ(set(20, evnExec(0x1000, 0x1FFF, 5)), 0);
    EXPECT_EQ(pod_evn_channel(20), 5);
    // The survivors close up in id order: 2, 4, 6, 7 and 8 leave channels 1, 3, 5, 6 and 7 for 0
    // to 4. That frees 5 and 6 for the pair.
    const uint8_t moved[] = {0, 1, 2, 3, 4};
    const uint16_t ids[] = {2, 4, 6, 7, 8};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pod_evn_channel(ids[i]), moved[i]) << ids[i];
}

TEST_F(PodEvents, RefusedRecords) {
    struct Case {
        const char* what;
        ExEvnCond2 r;
    };
    // The bank window runs from 0x8000 to 0xBFFF, so an end of 0x2C000 is one address past it.
    ExEvnCond2 crossing = evnExec(0x28000, 0x2C000, 5);
    ExEvnCond2 banks = evnExec(0x18000, 0x28000, 5);
    ExEvnCond2 below = evnExec(0x2000, 0x1000, 5);
    ExEvnCond2 bounds = evnAccess(7, 0xFE00, 0x20, 0x51);
    bounds.edata = 0x10;
    // The size is 0, a byte, and 0x100 does not fit in one.
    ExEvnCond2 wide = evnAccess(7, 0xFE00, 0x100, 0x11);
    // 255 is the highest pass count; 256 would need a ninth bit.
    ExEvnCond2 pass = evnExec(0x100, 0, 1, 256);
    ExEvnCond2 size = evnAccess(6, 0xFE00, 0, 0x71, 2);
    ExEvnCond2 type = evnExec(0x100);
    type.stat = 9;
    const Case cases[] = {
        {"exec any address", evnExec(0x100, 0, 7)},
        {"cond 2", evnExec(0x100, 0, 2)},
        {"start too high", evnExec(0xE0000)},
        {"range crosses the bank window", crossing},
        {"range over two banks", banks},
        {"end below start", below},
        {"access any data, any address", evnAccess(7, 0xFE00, 0, 0x77)},
        {"data cond 0x80", evnAccess(7, 0xFE00, 0, 0x81)},
        {"data cond 0", evnAccess(7, 0xFE00, 0, 0x01)},
        {"upper below lower", bounds},
        {"value over a byte", wide},
        {"pass count", pass},
        {"data size", size},
        {"type", type},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set(1, c.r), 0x400) << c.what;
    ExEvnCond2 r = evnExec(0x100);
    EXPECT_EQ(pod::ex_evncond2(3, 1, &r), 0x400);
    EXPECT_EQ(pod::ex_evncond2(0, 0, &r), 0x400);
    // Ids with bit 15 belong to integrated conditions and cannot name a plain event.
    EXPECT_EQ(pod::ex_evncond2(0, 0x8000, &r), 0x400);
    // Every refused record above used id 1. Reading it must report an unknown event, so a refusal
    // stores nothing.
    EXPECT_EQ(pod::ex_evncond2(1, 1, &r), 0x310);
    EXPECT_EQ(del(1), 0x310);
    // ex_evncond answers 2 even for a record that ex_evncond2 accepts.
    EXPECT_EQ(pod::ex_evncond(0, 1, &r), 2);
}

TEST_F(PodEvents, RecordReadBackAndAccepted) {
    ExEvnCond2 r = evnAccess(8, 0x1234, 0x55, 0x31);
    r.data_mask = 0x0F;
    ASSERT_EQ(set(7, r), 0);
    ExEvnCond2 back{};
    ASSERT_EQ(pod::ex_evncond2(1, 7, &back), 0);
    // All bytes are compared, so the fields this test does not name must come back unchanged as
    // well.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(set(8, evnAccess(6, 0xFE00, 0, 0x73)), 0); // any data at or above
}

TEST_F(PodEvents, BreakListAndHits) {
    std::vector<uint16_t> many(39, 1);
    // Event 1 is not defined yet, so the answer 0x400 and not 0x310 shows that the length is
    // checked before the ids are looked up.
    EXPECT_EQ(brk(0, many), 0x400);
    EXPECT_EQ(brk(0, {}), 0x400);
    EXPECT_EQ(brk(0, {5}), 0x310);
    // The driver writes the ids here without regard to the count passed in, which is 0, so the
    // array has to hold a full break list.
    uint16_t out[40] = {};
    ExIdList l{0, out};
    EXPECT_EQ(pod::ex_hwbrkevent(1, &l), 0x307);
    ASSERT_EQ(set(1, evnExec(0x100)), 0);
    ASSERT_EQ(set(2, evnAccess(7, 0xFE20, 0, 0x71)), 0);
    ASSERT_EQ(set(3, evnExec(0x300)), 0);
    EXPECT_EQ(brk(2, {1}), 0x307);
    ASSERT_EQ(brk(0, {1, 2}), 0);
    ASSERT_EQ(pod::ex_hwbrkevent(1, &l), 0);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    // Execution channel 0 and kind-2 channel 0 hit; channel 1 (id 3) has
    // no break usage.
    word(POD_EVN_HITS, 0x01000300);
    pod_evn_collect_hits();
    ASSERT_EQ(pod::ex_hwbrkevent(8, &l), 0);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    ASSERT_EQ(brk(2, {1}), 0);
    word(POD_EVN_HITS, 0);
    // Collecting from a cleared word must leave the hit list empty and not keep the earlier hits.
    pod_evn_collect_hits();
    ASSERT_EQ(pod::ex_hwbrkevent(8, &l), 0);
    EXPECT_EQ(l.count, 0);
    uint16_t stage[] = {3, 0};
    ExEvnIntg in{};
    // An integrated condition needs at least one stage list. Event 3 has no break usage of its own
    // and serves only as input.
    in.lists[0] = stage;
    ASSERT_EQ(pod::ex_evnintgcond2(0, 0x8001, &in), 0);
    ASSERT_EQ(brk(0, {0x8001}), 0);
    word(POD_EVN_HITS + 4, 0x10u << 16); // byte 6 bit 4: integrated channel 0
    pod_evn_collect_hits();
    ASSERT_EQ(pod::ex_hwbrkevent(8, &l), 0);
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(out[0], 0x8001);
    EXPECT_EQ(pod::ex_hwbrkevent(3, &l), 0x400);
}

TEST_F(PodEvents, ClearingTurnsEveryChannelOff) {
    ASSERT_EQ(set(1, evnExec(0x100)), 0);
    ASSERT_EQ(brk(0, {1}), 0);
    pod_evn_reprogram(POD_USE_BREAK, 0);
    // A pass count of 0 is written as 1, which gives 0x171 for a single address. The off value is
    // 0x100.
    ASSERT_EQ(wordAt(0x8010200), 0x171u);
    ASSERT_NE(pod_evn_clear_hw(), 0);
    EXPECT_EQ(wordAt(0x8010200), 0x100u);
    // Word channel 1 and integrated channel 1 were never used here; clearing must still write
    // their off values.
    EXPECT_EQ(wordAt(0x8011084), 0x100u);
    EXPECT_EQ(wordAt(0x801202C), 0x100u);
    EXPECT_EQ(wordAt(POD_EVN_MATRIX), 0u);
    EXPECT_EQ(wordAt(0x8012030), 0u);
}

TEST_F(PodEvents, IntegratedConditionSlotsAndRegisters) {
    ASSERT_EQ(set(1, evnExec(0x100)), 0);
    ASSERT_EQ(set(2, evnExec(0x200)), 0);
    ASSERT_EQ(set(3, evnAccess(7, 0xFE20, 0, 0x71)), 0);
    uint16_t l0[] = {1, 0}, l1[] = {2, 3, 2, 0}, q[] = {3, 0};
    ExEvnIntg in{};
    in.lists[0] = l0;
    // Lists 0 to 3 are the stages in order and list 4 is the qualifier.
    in.lists[1] = l1;
    in.lists[4] = q;
    in.w[0] = 1;
    in.pass_count = 4;
    ASSERT_EQ(pod::ex_evnintgcond2(0, 0x8001, &in), 0);
    // Break usage makes it reprogrammable; its control word and inputs.
    ASSERT_EQ(brk(0, {0x8001}), 0);
    pod_evn_reprogram(POD_USE_BREAK, 0x1F00);
    EXPECT_EQ(wordAt(POD_EVN_MATRIX), 1u << 20);
    // The pass count 4 sits from bit 16 up, and 0x800 is the flag of slot 3. Used lists are packed
    // towards the last slot, so two lists take slots 3 and 4.
    EXPECT_EQ(wordAt(0x8012028), 0x40813u); // slots 3 and 4, list 0's flag
    EXPECT_EQ(wordAt(0x8012000), 1u << 10); // qualifier: kind-2 channel 0
    EXPECT_EQ(wordAt(0x801200C), 1u << 0);  // slot 3: event 1
    // Inputs use the bit numbers of the matrix: event 2 is execution channel 1, and event 3 is
    // byte access channel 0 at bit 10.
    EXPECT_EQ(wordAt(0x8012010), (1u << 1) | (1u << 10));
    uint16_t o0[40], o1[40], o2[40], o3[40], o4[40];
    // Reading fills the caller's five buffers, each ended by a zero, so none of the pointers is
    // left null.
    ExEvnIntg back{{o0, o1, o2, o3, o4}, {}, 0, 0};
    ASSERT_EQ(pod::ex_evnintgcond2(1, 0x8001, &back), 0);
    EXPECT_EQ(o0[0], 1);
    EXPECT_EQ(o0[1], 0);
    EXPECT_EQ(o1[0], 2);
    EXPECT_EQ(o1[1], 3);
    EXPECT_EQ(o1[2], 0); // the duplicate is dropped
    EXPECT_EQ(o2[0], 0);
    EXPECT_EQ(back.w[0], 1);
    EXPECT_EQ(back.pass_count, 4);
    // Deleting an event that feeds slot 4 takes it out of list 1.
    ASSERT_EQ(del(2), 0);
    ASSERT_EQ(pod::ex_evnintgcond2(1, 0x8001, &back), 0);
    EXPECT_EQ(o1[0], 3);
    EXPECT_EQ(o1[1], 0);
    // A second condition linking to the first takes channel 1 and marks it.
    uint16_t m0[] = {1, 0};
    ExEvnIntg in2{};
    in2.lists[3] = m0;
    // w6 names the condition this one links to, which must exist already.
    in2.w6 = 0x8001;
    in2.w[3] = 1;
    ASSERT_EQ(pod::ex_evnintgcond2(0, 0x8002, &in2), 0);
    ASSERT_EQ(brk(0, {0x8002}), 0);
    pod_evn_reprogram(POD_USE_BREAK, 0x3FF00);
    EXPECT_EQ(wordAt(0x8012028) & 0x20, 0x20u);
    // 0x11017 has the pass count 0 written as 1 at bit 16. The flag is now 0x1000, one bit above
    // that of slot 3.
    EXPECT_EQ(wordAt(0x801202C), 0x11017u); // slot 4 only, its flag
    // Two integrated channels exist and both are taken.
    EXPECT_EQ(pod::ex_evnintgcond2(0, 0x8003, &in2), 0x40A);
}

TEST_F(PodEvents, RefusedIntegratedConditions) {
    ASSERT_EQ(set(1, evnExec(0x100)), 0);
    ASSERT_EQ(set(2, evnExec(0x200, 0, 1, 2)), 0);
    // Event 2 was defined with pass count 2, and an event that counts by itself cannot be a stage.
    uint16_t known[] = {1, 0}, unknown[] = {9, 0}, counted[] = {2, 0};
    struct Case {
        const char* what;
        uint16_t mode, id;
        uint16_t* list;
        uint16_t flag, pass, link;
        int32_t result;
    } cases[] = {
        {"id without bit 15", 0, 1, known, 0, 0, 0, 0x400},
        {"mode", 3, 0x8001, known, 0, 0, 0, 0x400},
        {"flag", 0, 0x8001, known, 2, 0, 0, 0x400},
        {"pass count", 0, 0x8001, known, 0, 256, 0, 0x400},
        {"link without bit 15", 0, 0x8001, known, 0, 0, 5, 0x400},
        {"link to nothing", 0, 0x8001, known, 0, 0, 0x8009, 0x400},
        {"no stage list", 0, 0x8001, nullptr, 0, 0, 0, 0x400},
        {"unknown event", 0, 0x8001, unknown, 0, 0, 0, 0x310},
        {"counted event", 0, 0x8001, counted, 0, 0, 0, 0x402},
        {"get unknown", 1, 0x8001, known, 0, 0, 0, 0x307},
        {"delete unknown", 2, 0x8001, known, 0, 0, 0, 0x307},
    };
    for (const Case& c : cases) {
        ExEvnIntg in{};
        // List 2 alone is filled, so a valid row needs no other stage; the null row leaves the
        // condition without any.
        in.lists[2] = c.list;
        in.w[2] = c.flag;
        in.pass_count = c.pass;
        in.w6 = c.link;
        EXPECT_EQ(pod::ex_evnintgcond2(c.mode, c.id, &in), c.result) << c.what;
    }
    EXPECT_EQ(pod::ex_evnintgcond(0, 0x8001, nullptr), 2);
}

TEST_F(PodEvents, DmmEntriesAndTheirTable) {
    ASSERT_EQ(set(1, evnExec(0x100)), 0);
    ASSERT_EQ(set(2, evnAccess(7, 0xFE20, 0, 0x71)), 0);
    uint16_t ids[] = {1, 2};
    std::vector<PodDmmItem> items(101, PodDmmItem{0xFE00, 0x55, 0});
    uint16_t n = 2, m = 101;
    // The counts and lists are captured by reference, so each call sends their current values and
    // a read, mode 1, writes back into them.
    auto dmm = [&](uint16_t mode, uint16_t id) {
        return pod::ex_setdmm2(mode, id, uintptr_t(&n), uintptr_t(ids), uintptr_t(&m),
                               uintptr_t(items.data()));
    };
    EXPECT_EQ(dmm(0, 5), 0x400); // 101 items
    m = 1;
    EXPECT_EQ(dmm(0, 0), 0x400);
    // 0xFEE0 is the first address refused. The next row starts one below it with a word, whose
    // second byte would land there.
    items[0] = {0xFEE0, 1, 0};
    EXPECT_EQ(dmm(0, 5), 0x400);
    items[0] = {0xFEDF, 1, 1};
    EXPECT_EQ(dmm(0, 5), 0x400);
    items[0] = {0x1235, 0xABCD, 1};
    ids[1] = 9;
    EXPECT_EQ(dmm(0, 5), 0x310);
    ids[1] = 2;
    ASSERT_EQ(dmm(0, 5), 0);
    // After a leading word, an item has six words: its kind, three address bytes from the low one
    // up and two data bytes. 0x1235 is stored as 0x34, the even address of the word.
    const uint32_t table[] = {1, 1, 0x34, 0x12, 0, 0xCD, 0xAB};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(wordAt(POD_DMM_TABLE + 4 * i), table[i]) << i;
    // Entry 0's events trigger through matrix word 15.
    pod_evn_reprogram(1u << 15, 0);
    // Word 15 lies 60 bytes into the matrix. Its bits name the channels as in the break word:
    // event 1 is bit 0, event 2 bit 10.
    EXPECT_EQ(wordAt(POD_EVN_MATRIX + 60), (1u << 0) | (1u << 10));
    for (uint16_t id : {6, 7, 8})
        ASSERT_EQ(dmm(0, id), 0);
    // Entries 5 to 8 fill all four places. Deleting 6 below frees one, and the same call for 9
    // then succeeds.
    EXPECT_EQ(dmm(0, 9), 0x4A6);
    ASSERT_EQ(dmm(2, 6), 0);
    EXPECT_EQ(dmm(1, 6), 0x3A4);
    EXPECT_EQ(dmm(0, 9), 0);
    // Zeroed first, so the 2 and 1 checked below must come from the driver.
    n = m = 0;
    ASSERT_EQ(dmm(1, 5), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(items[0].addr, 0x1235u);
    EXPECT_EQ(dmm(3, 5), 0x400);
}

// A change of the memory map writes the kind words of the items whose
// memory kind changed.
TEST_F(PodEvents, DmmKindsFollowTheMemoryMap) {
    ASSERT_EQ(set(1, evnExec(0x100)), 0);
    uint16_t ids[] = {1};
    PodDmmItem items[] = {{0x1235, 1, 1}, {0x2000, 2, 0}, {0x31000, 3, 0}};
    uint16_t n = 1, m = 3;
    ASSERT_EQ(pod::ex_setdmm2(0, 5, uintptr_t(&n), uintptr_t(ids), uintptr_t(&m), uintptr_t(items)),
              0);
    auto kinds = [&] {
        std::vector<uint32_t> k;
        for (uint32_t i = 0; i < 3; ++i)
            k.push_back(wordAt(POD_DMM_TABLE + 4 + 24 * i));
        return k;
    };
    EXPECT_EQ(kinds(), (std::vector<uint32_t>{1, 0, 0}));
    auto map = [](uint16_t type, uint32_t first, uint32_t last) {
        ExMapReq r{0, type, first, last};
        return pod::ex_mapping(&r);
    };
    ASSERT_EQ(map(17, 0x1000, 0x1FFF), 0);
    ASSERT_EQ(map(2, 0x2000, 0x2FFF), 0);
    // Bit 0 is the item's word size and stays. Target memory adds 2, which makes 3 for the first
    // item, and emulation memory adds 6. The item at 0x31000 is in neither range.
    EXPECT_EQ(kinds(), (std::vector<uint32_t>{3, 6, 0})) << "target and emulation memory";
    ASSERT_EQ(map(0, 0, 0xFFFF), 0);
    EXPECT_EQ(kinds(), (std::vector<uint32_t>{1, 0, 0})) << "the map cleared";
    board("unstable 9b004 5"); // the kind word never reads back
    // A write is tried five times. Five bad reads use up all of them and make the mapping call
    // fail.
    EXPECT_EQ(map(17, 0x1000, 0x1FFF), 0xC43);
    board("unstable 9b004 4");
    EXPECT_EQ(map(0, 0, 0xFFFF), 0) << "the fifth try reads back";
}

TEST_F(PodEvents, StubsAndTheirTable) {
    ASSERT_EQ(set(1, evnExec(0x100)), 0);
    uint16_t ids[] = {1};
    PodStubRec r{1, 0, ids, 0x2345};
    EXPECT_EQ(pod::ex_stubset2(0, 0, &r), 0x400);
    // One address past 16 bits and two inside the refused upper area.
    for (uint32_t bad : {0x10000u, 0xF900u, 0xFEE0u}) {
        r.addr = bad;
        EXPECT_EQ(pod::ex_stubset2(0, 1, &r), 0x400) << bad;
    }
    r.addr = 0x2345;
    for (uint16_t id : {1, 2, 3})
        ASSERT_EQ(pod::ex_stubset2(0, id, &r), 0);
    // Three stubs are the limit; a fourth id is refused although its record is valid.
    EXPECT_EQ(pod::ex_stubset2(0, 4, &r), 0x406);
    // The address is stored one byte to a word, low byte first: 0x2345 gives 0x45 and then 0x23.
    EXPECT_EQ(wordAt(POD_STUB_TABLE + 32), 0x45u);
    EXPECT_EQ(wordAt(POD_STUB_TABLE + 36), 0x23u);
    pod_evn_reprogram(1u << 24, 0);
    EXPECT_EQ(wordAt(POD_EVN_MATRIX + 96), 1u);
    // With a null list pointer the read still returns the count and the address.
    PodStubRec back{0, 0, nullptr, 0};
    ASSERT_EQ(pod::ex_stubset2(1, 2, &back), 0);
    EXPECT_EQ(back.count, 1);
    EXPECT_EQ(back.addr, 0x2345u);
    // Id 0 is refused when setting a stub, but when deleting it stands for all of them.
    ASSERT_EQ(pod::ex_stubset2(2, 0, nullptr), 0);
    for (uint16_t id : {1, 2, 3})
        EXPECT_EQ(pod::ex_stubset2(1, id, &back), 0x30C);
    // The matrix follows only when it is written again; deleting the stubs is not what this test
    // relies on to clear the word.
    pod_evn_reprogram(1u << 24, 0);
    EXPECT_EQ(wordAt(POD_EVN_MATRIX + 96), 0u);
    pod_set_cached_status(~0u, 1);
    EXPECT_EQ(pod::ex_stubset2(0, 1, &r), 0x300);
    pod_set_cached_status(~1u, 0);
}

TEST_F(PodEvents, RunArmsBreakEventsAndForcedBreakStopsIt) {
    board("monitor 1");
    ASSERT_EQ(set(1, evnExec(0x2345)), 0);
    ASSERT_EQ(set(2, evnExec(0x3000)), 0);
    ASSERT_EQ(brk(0, {2}), 0);
    EXPECT_EQ(pod::ex_stop(), 0x301);
    EXPECT_EQ(pod::ex_run(10, 0, 0), 0x400);
    EXPECT_EQ(pod::ex_run(3, 0xE0000, 0), 0x400);
    rom();
    board("poke 2345 fafe"); // BR $: the program loops in place
    // The program counter has 16 bits, so a start at 0x12345 runs from 0x2345, where the loop was
    // put.
    ASSERT_EQ(pod::ex_run(3, 0x12345, 0), 0);
    EXPECT_EQ(wordAt(0x8000008) & 1, 1u);
    EXPECT_EQ(wordAt(POD_EVN_MATRIX), 1u << 1); // event 2 on channel 1
    EXPECT_EQ(wordAt(0x8010204), 0x171u);
    // Defining an event does not arm it; the run writes detectors only for the events in the break
    // list.
    EXPECT_EQ(wordAt(0x8010200), 0x100u); // event 1 has no usage: off
    EXPECT_EQ(pod::ex_run(1, 0, 0), 0x300);
    ASSERT_EQ(pod::ex_stop(), 0);
    EXPECT_EQ(wordAt(0x8000008) & 1, 0u);
    EXPECT_TRUE(pod_break_factor(1) & POD_CAUSE_FORCED);
    uint32_t pc = 0;
    ASSERT_EQ(mon_reg_read(0, 0xC000, &pc), 0);
    EXPECT_EQ(pc, 0x2345u);
    // Run kind 8 arms pre-execution channel 0 with the linear address.
    EXPECT_EQ(pod::ex_run(8, 0, 0xF900), 0x400);
    EXPECT_EQ(pod::ex_run(8, 0, 0xE9000), 0x400);
    ASSERT_EQ(pod::ex_run(8, 0, 0x29000), 0);
    EXPECT_EQ(wordAt(0x8010020), 0x15000u);
    EXPECT_EQ(wordAt(0x8010300), 1u);
    EXPECT_EQ(wordAt(POD_EVN_MATRIX), 0u); // kind 8 arms no break events
    ASSERT_EQ(pod::ex_stop(), 0);
    // The target is already stopped here, so the answer is the same as for the first stop in this
    // test.
    word(0x8000000, 0x2E);
    EXPECT_EQ(pod::ex_stop(), 0x301);
}

TEST_F(PodEvents, ForcedBreakRefused) {
    board("monitor 1");
    ASSERT_EQ(pod::ex_run(0, 0, 0), 0);
    word(0x8000000, 0x2);
    EXPECT_EQ(pod::ex_stop(), 0x2A2);
    word(0x8000000, 0x2C);
    // Bit 0 says running and bit 15 that the break cannot take effect, so the stop is refused and
    // not waited for.
    board("status 8001"); // running, break cannot take effect
    EXPECT_EQ(pod::ex_stop(), 0x2A2);
    board("status 1");
    board("nodone 1"); // it stops but the monitor never answers
    EXPECT_EQ(pod::ex_stop(), 0x1A0);
    // The forced status is set back to stopped, so that the tear-down does not meet a target that
    // seems to run.
    board("status 0");
}

TEST_F(PodEvents, StackWindowInsideTheStackArea) {
    // The window must lie inside this range, with its start not above its end. The three calls
    // below break one of these rules each.
    pod_area_table().area[2] = PodRange{0xFB00, 0xFEFF};
    EXPECT_EQ(pod::ex_stkmapping(0, 0xFE00, 0xFD00), 0x313);
    EXPECT_EQ(pod::ex_stkmapping(0, 0xFA00, 0xFD00), 0x313);
    EXPECT_EQ(pod::ex_stkmapping(0, 0xFB00, 0xFF00), 0x313);
    EXPECT_EQ(pod::ex_stkmapping(1, 0xFB00, 0xFD00), 0x400);
    word(0x8000034, 0x7FFF);
    ASSERT_EQ(pod::ex_stkmapping(0, 0xFD00, 0xFE00), 0);
    // One word holds both bounds, the upper one in the high half.
    EXPECT_EQ(wordAt(0x8000030), 0xFE00FD00u);
    // Setting the window clears bits 8 and 9: 0x7FFF becomes 0x7CFF.
    EXPECT_EQ(wordAt(0x8000034), 0x7CFFu);
    ExEnv env{};
    ASSERT_EQ(pod::ex_setenv(1, &env), 0);
    EXPECT_EQ(env.flsafe_sw, 0xF1FE | 0x600); // the stored guard word gains bits 9 and 10
}

// Programs in internal ROM at 0x100 with the stack at 0xFE00 (SP in the
// SFR mirror): CALL !0x200, NOPs; at 0x200 four NOPs and RET.
class PodExec : public PodEvents {
  protected:
    void SetUp() override {
        PodEvents::SetUp();
        board("monitor 1");
        rom();
        board("poke 100 9a00020000000000");
        board("poke 200 00000000af");
        // The SFR mirror gives one word to each byte from 0xF800 on, so 0xFF1C is at 0xE0000 + 4 *
        // 0x71C.
        word(0xE0000 + 4 * (0xFF1C - 0xF800), 0x00);
        word(0xE0000 + 4 * (0xFF1D - 0xF800), 0xFE);
    }
    uint32_t pc() {
        uint32_t v = 0;
        EXPECT_EQ(mon_reg_read(0, 0xC000, &v), 0);
        return v;
    }
    // The board answers in hex. The count keeps growing across runs, so tests compare differences.
    uint64_t executed() { return std::stoull(board("count"), nullptr, 16); }
};

TEST_F(PodExec, RunStopsAtBreakEvents) {
    ASSERT_EQ(set(1, evnExec(0x202)), 0);
    ASSERT_EQ(brk(0, {1}), 0);
    const uint64_t before = executed();
    ASSERT_EQ(pod::ex_run(3, 0x100, 0), 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pod_break_factor(0) & 0x1000001, 0x1000001u); // execution event: after it
    EXPECT_EQ(pc(), 0x203u);
    // CALL and the NOPs at 0x200, 0x201 and 0x202.
    EXPECT_EQ(executed() - before, 4u);
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFDFE - 0xF800)), 0x03u); // the call's return address
    // Kind 9: the temporary break stops before the instruction at 0x104.
    ASSERT_EQ(pod::ex_run(9, 0x100, 0x104), 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    // The run passes 0x202 again without stopping and the cause is 8 alone, so kind 9 leaves the
    // break list unarmed.
    EXPECT_EQ(pod_break_factor(0), 0x8u);
    EXPECT_EQ(pc(), 0x104u);
    // Kind 0 arms no break event: it runs until the break request.
    ASSERT_EQ(pod::ex_run(0, 0, 0), 0);
    EXPECT_EQ(pod_run_state(0) & 1, 1u);
    ASSERT_EQ(pod::ex_stop(), 0);
}

// At 0x300: MOV A,#0x12; MOV !0xFE20,A; NOP; MOV A,!0xFE20; MOVW
// AX,!0xFE20; BR $ (at 0x30C). Each case arms one break event (or an
// integrated condition over two execution events) and runs from 0x300.
TEST_F(PodExec, EventKindsStopTheRunWhereTheyHit) {
    board("poke 300 a1129e20fe008e20fe0220fefafe");
    // pc and executed pin down the exact instruction. An execution or access event stops after the
    // instruction that hits, a pre-execution event before it.
    struct Case {
        const char* name;
        ExEvnCond2 ev;
        uint32_t pc, cause;
        uint64_t executed;
    } cases[] = {
        {"byte write", evnAccess(8, 0xFE20, 0x12, 0x11), 0x305, 0x1000010, 2},
        {"byte read", evnAccess(7, 0xFE20, 0x12, 0x11), 0x309, 0x1000010, 4},
        {"read of a byte range", evnAccess(7, 0xFE10, 0x12, 0x15), 0x309, 0x1000010, 4},
        {"word read", evnAccess(7, 0xFE20, 0x0012, 0x11, 1), 0x30C, 0x1000010, 5},
        {"execution range", evnExec(0x305, 0x306, 5), 0x306, 0x1000001, 3},
        {"execution outside a range", evnExec(0x300, 0x305, 6), 0x309, 0x1000001, 4},
        {"pass count 3 on the loop", evnExec(0x30C, 0, 1, 3), 0x30C, 0x1000001, 8},
        {"pre-execution", evnExec(0x306), 0x306, 0x8, 3},
    };
    // evnAccess takes no end address and evnExec sets type 1, so these two rows are completed
    // here.
    cases[2].ev.e_addr = 0xFE2F;
    cases[7].ev.stat = 38;
    for (const Case& c : cases) {
        ASSERT_EQ(set(1, c.ev), 0) << c.name;
        ASSERT_EQ(brk(0, {1}), 0) << c.name;
        const uint64_t before = executed();
        ASSERT_EQ(pod::ex_run(3, 0x300, 0), 0) << c.name;
        board("wait");
        EXPECT_EQ(pod_run_state(0) & 1, 0u) << c.name;
        EXPECT_EQ(pc(), c.pc) << c.name;
        EXPECT_EQ(pod_break_factor(0) & c.cause, c.cause) << c.name;
        EXPECT_EQ(executed() - before, c.executed) << c.name;
        uint16_t out[4] = {};
        ExIdList l{0, out};
        ASSERT_EQ(pod::ex_hwbrkevent(8, &l), 0) << c.name;
        EXPECT_EQ(l.count, 1) << c.name;
        EXPECT_EQ(out[0], 1) << c.name;
        // The event is removed so that the next row starts with free channels and an empty break
        // list.
        ASSERT_EQ(del(1), 0);
    }
    // A data value that never passes: the run goes on until the break
    // request, which the status polling sees.
    ASSERT_EQ(set(1, evnAccess(8, 0xFE20, 0x13, 0x11)), 0);
    ASSERT_EQ(brk(0, {1}), 0);
    ASSERT_EQ(pod::ex_run(3, 0x300, 0), 0);
    const uint64_t from = executed();
    // Waiting for 100 more instructions shows that the run really passed the write at 0x302 and
    // reached the loop.
    while (executed() - from < 100) {
        ASSERT_EQ(pod_run_state(0) & 1, 1u);
    }
    ASSERT_EQ(pod::ex_stop(), 0);
    EXPECT_EQ(pc(), 0x30Cu);
    EXPECT_EQ(pod_break_factor(1) & 0x1000010, 0u);
    ASSERT_EQ(del(1), 0);
    // Stage 1 at 0x302, stage 2 at 0x306: the integrated condition hits
    // after the second.
    ASSERT_EQ(set(2, evnExec(0x302)), 0);
    ASSERT_EQ(set(3, evnExec(0x306)), 0);
    uint16_t s1[] = {2, 0}, s2[] = {3, 0};
    ExEvnIntg in{};
    in.lists[0] = s1;
    in.lists[1] = s2;
    ASSERT_EQ(pod::ex_evnintgcond2(0, 0x8001, &in), 0);
    ASSERT_EQ(brk(0, {0x8001}), 0);
    ASSERT_EQ(pod::ex_run(3, 0x300, 0), 0);
    board("wait");
    // The second stage hits after MOV A,!0xFE20, which is three bytes long: 0x306 + 3.
    EXPECT_EQ(pc(), 0x309u);
    EXPECT_EQ(pod_break_factor(0) & 0x1000100, 0x1000100u);
}

// Bank 2's window: the program at 0x8000 with the bank register 2 runs
// from bank 2's store, and an event on the banked address stops it.
TEST_F(PodExec, BankedProgramAndEvent) {
    word(0x8040224, (wordAt(0x8040224) & ~0xFF00u) | 0x0C00); // three banks
    // The bank register is an SFR as well and is set through its mirror word.
    word(0xE0000 + 4 * (0xFFF3 - 0xF800), 2);
    board("poke 14000 0000fafe"); // bank 2, 0x8000: NOP, NOP, BR $
    ASSERT_EQ(set(1, evnExec(0x28001)), 0);
    ASSERT_EQ(brk(0, {1}), 0);
    const uint64_t before = executed();
    ASSERT_EQ(pod::ex_run(3, 0x8000, 0), 0);
    board("wait");
    // The event hits after the second NOP, at 0x8001, so the program counter is one further.
    EXPECT_EQ(pc(), 0x8002u);
    EXPECT_EQ(executed() - before, 2u);
    EXPECT_EQ(wordAt(0x8010000), 0x14001u); // 0x8001 + 2 * 0x4000 + 0x4000
    EXPECT_EQ(pod_break_factor(0) & 0x1000001, 0x1000001u);
}

TEST_F(PodExec, StepsOverAndIntoCalls) {
    // For the range kinds the count of 9 is only an upper limit; each of these rows ends sooner by
    // its range.
    struct Case {
        uint8_t kind;
        uint16_t count;
        uint32_t lower, upper, pc;
        uint64_t executed;
    } cases[] = {
        {5, 1, 0, 0, 0x103, 6},           // over the call: CALL, four NOPs, RET
        {1, 2, 0, 0, 0x201, 2},           // into it
        {3, 9, 0x100, 0x1FF, 0x200, 1},   // while in range: the call leaves it
        {13, 9, 0x203, 0x203, 0x203, 4},  // until in range
        {7, 9, 0x100, 0x104, 0x105, 8},   // over the call while in range
        {3, 9, 0x180, 0x1FF, 0x100, 0},   // starts below the range: none
    };
    for (const Case& c : cases) {
        const uint64_t before = executed();
        // The cause is cleared first, or the step bit of the row before would satisfy the check
        // below.
        pod_clear_break_factor();
        ASSERT_EQ(pod::ex_step(c.kind, c.count, 0x100, c.lower, c.upper), 0) << int(c.kind);
        EXPECT_EQ(pc(), c.pc) << int(c.kind);
        EXPECT_EQ(executed() - before, c.executed) << int(c.kind);
        // A row that executes nothing has no step to report, so its cause is not checked.
        if (c.executed) {
            EXPECT_TRUE(pod_break_factor(1) & 0x100000) << int(c.kind);
        }
    }
    EXPECT_EQ(wordAt(0x8000020) & 2, 0u); // single-step mode is off again
    EXPECT_EQ(pod::ex_step(8, 1, 0, 0, 0), 0x400);
    // A lower bound above the upper one is refused before anything runs.
    EXPECT_EQ(pod::ex_step(2, 1, 0, 5, 4), 0x400);
    ASSERT_EQ(pod::ex_run(0, 0, 0), 0);
    EXPECT_EQ(pod::ex_step(0, 1, 0, 0, 0), 0x300);
    ASSERT_EQ(pod::ex_stop(), 0);
}

} // namespace
