// The hardware event table and the chip's detectors, against hwsim.
#include "notify.h"
#include "runsim.h"

#include <exdrv.h>

#include <cstring>

namespace {

// The default condition 0x70 does not compare data: with it a store of 5 stops the program
// although the event's data is 0. With 0x10 the data and the mask take part. Type 38 is the
// pre-execution event and type 8 reacts to writes.
ExEvnCond2 eventOf(uint16_t type, uint32_t addr, uint16_t cond = 0x70, uint32_t data = 0,
                   uint32_t mask = 0) {
    ExEvnCond2 e{};
    e.s_addr = addr;
    e.stat = type;
    e.match_mode = cond;
    e.sdata = data;
    e.data_mask = mask;
    return e;
}

// ExIdList as the kernel passes it: a count and a pointer, packed.
struct Ids {
    // `raw` is zeroed before this body runs, so what set() writes stays. The pointer in `raw`
    // leads into `ids`: do not resize `ids` afterwards, and do not copy an Ids, as the copy would
    // point to the first one's vector.
    explicit Ids(std::vector<uint16_t> v) : ids(std::move(v)) { set(uint16_t(ids.size())); }
    // When ids are read out, the count says on entry how many the list has room for.
    void set(uint16_t n) {
        std::memcpy(raw, &n, 2);
        uint16_t* p = ids.data();
        std::memcpy(raw + 2, &p, sizeof p);
    }
    // Taken from `raw` and not from ids.size(), because the driver writes its own count there.
    uint16_t count() const {
        uint16_t n;
        std::memcpy(&n, raw, 2);
        return n;
    }
    void* list() { return raw; }
    std::vector<uint16_t> ids;
    // Two bytes of count and eight of pointer with no padding between them; the pointer is
    // therefore not aligned and is moved with memcpy.
    uint8_t raw[10] = {};
};

class Events : public RunSim {
  protected:
    int32_t set(uint16_t id, ExEvnCond2 e) { return ocd::ex_evncond2(0, id, &e); }
    // Mode 0 gives events the break usage, 1 lists those that have it, 2 takes it away and 8 lists
    // those that caused the stop.
    int32_t brk(uint16_t mode, std::vector<uint16_t> ids) {
        Ids l(std::move(ids));
        return ocd::ex_hwbrkevent(mode, l.list());
    }
};

TEST_F(Events, RecordsAreChecked) {
    // The rows share one event table and depend on their order. Id 1 takes the access detector, so
    // id 2 gets 0x0404; id 3 takes the pre-execution detector, so id 4 gets 0x0404, and so does id
    // 1 when it tries to change its type.
    struct Case {
        const char* what;
        uint16_t id;
        ExEvnCond2 e;
        int32_t want;
    } cases[] = {
        {"below the RAM and SFR region", 1, eventOf(6, 0xF7FF), 0x0400},
        {"bank 14", 1, eventOf(6, 0xE0000 | 0xF800), 0x0400},
        {"data above a byte", 1, eventOf(8, 0xFE20, 0x10, 0x100, 0xFF), 0x0400},
        {"mask neither a byte nor all ones", 1, eventOf(8, 0xFE20, 0x10, 1, 0x1FF), 0x0400},
        {"data condition 0x20", 1, eventOf(8, 0xFE20, 0x20), 0x0400},
        {"execution type", 1, eventOf(1, 0x1000), 0x0400},
        {"id 0", 0, eventOf(6, 0xFE20), 0x0400},
        {"id 0x8000", 0x8000, eventOf(6, 0xFE20), 0x0400},
        {"access at 0xFE20", 1, eventOf(6, 0xFE20), 0},
        {"the same id redefined, bank 1", 1, eventOf(7, 0x1F800), 0},
        {"a second access event", 2, eventOf(8, 0xFE30), 0x0404},
        {"a pre-execution event", 3, eventOf(38, 0x1240), 0},
        {"a second pre-execution event", 4, eventOf(38, 0x1250), 0x0404},
        {"the access event turned pre-execution", 1, eventOf(38, 0x1250), 0x0404},
        {"pre-execution above bank 13", 3, eventOf(38, 0xE0000), 0x0400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set(c.id, c.e), c.want) << c.what;
    ExEvnCond2 back{};
    ASSERT_EQ(ocd::ex_evncond2(1, 1, &back), 0);
    // The refused change of type left the record of id 1 as the redefinition had set it.
    EXPECT_EQ(back.s_addr, 0x1F800u);
    EXPECT_EQ(ocd::ex_evncond2(1, 9, &back), 0x0310);
    EXPECT_EQ(ocd::ex_evncond2(2, 9, nullptr), 0x0310);
    EXPECT_EQ(ocd::ex_evncond2(3, 1, &back), 0x0400);
}

TEST_F(Events, BreakUsageIsGivenAllOrNothing) {
    ASSERT_EQ(set(1, eventOf(6, 0xFE20)), 0);
    ASSERT_EQ(set(2, eventOf(38, 0x1240)), 0);
    Ids out({0, 0, 0, 0});
    EXPECT_EQ(ocd::ex_hwbrkevent(1, out.list()), 0x0307);
    EXPECT_EQ(out.count(), 0);
    EXPECT_EQ(brk(0, {1, 2, 1, 2, 1, 2, 1, 2}), 0x0400) << "eight ids";
    EXPECT_EQ(brk(0, {}), 0x0400);
    // Id 1 exists and comes first in the list, yet it must not keep the usage when id 7 is found
    // to be unknown; the 0x0307 of the next call proves that.
    EXPECT_EQ(brk(0, {1, 7}), 0x0310);
    EXPECT_EQ(brk(2, {1}), 0x0307) << "nothing gained the usage";
    EXPECT_EQ(brk(3, {1}), 0x0400);
    ASSERT_EQ(brk(0, {2, 1}), 0);
    // The failed read above wrote a count of 0, so the room for four ids has to be stated again.
    out.set(4);
    ASSERT_EQ(ocd::ex_hwbrkevent(1, out.list()), 0);
    ASSERT_EQ(out.count(), 2);
    EXPECT_EQ(out.ids[0], 1) << "table order";
    EXPECT_EQ(out.ids[1], 2);
    ASSERT_EQ(brk(2, {1}), 0);
    ASSERT_EQ(set(2, eventOf(38, 0x1244)), 0);
    EXPECT_TRUE(evtbl_preexec_armed()) << "a redefinition keeps the usage";
}

TEST_F(Events, AccessEventArmsTheDetectorAndHits) {
    // MOV A,#5; MOV !0FE30H,A; then a branch to itself.
    board("poke 1234 a1059e30fe9b3912");
    ASSERT_EQ(set(1, eventOf(8, 0xFE30, 0x10, 0x05, 0xFFFF)), 0);
    ASSERT_EQ(brk(0, {1}), 0);
    EXPECT_EQ(peek(0xF8D2, 5), "00f8000000") << "not written before a run";
    ASSERT_EQ(ocd::ex_run(2, 0, 0), 0);
    // Address 0xFE30 low byte first, then the data 05 and the mask. The last byte is 00 while the
    // detector is off.
    EXPECT_EQ(peek(0xF8D2, 5), "30fe05ff02") << "mask 0xFFFF is written as 0xFF";
    waitStop();
    EXPECT_EQ(stat_brkfact(1), 0x01000010u);
    Ids hit({0, 0, 0, 0});
    ASSERT_EQ(ocd::ex_hwbrkevent(8, hit.list()), 0);
    ASSERT_EQ(hit.count(), 1);
    EXPECT_EQ(hit.ids[0], 1);
}

// A write break stops right after the instruction that writes its address,
// a CALL's push of the return address too; one the program only reads or
// never touches lets it run.
TEST_F(Events, WriteBreakStopsAfterTheInstructionThatWritesItsAddress) {
    // MOV A,#5; MOV !0FE30H,A; MOV A,!0FE34H; CALL !1240H; at 0x1240 a
    // branch to itself.
    board("poke 1234 a1059e30fe8e34fe9a4012");
    board("poke 1240 9b4012");
    struct Case {
        const char* what;
        uint32_t addr;
        uint32_t stopPc; // 0: it runs on
    } cases[] = {
        {"the store", 0xFE30, 0x1239},     {"the return address's low byte", 0xFE4E, 0x1240},
        {"its high byte", 0xFE4F, 0x1240}, {"read only", 0xFE34, 0},
        {"never touched", 0xFB04, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(set(1, eventOf(8, c.addr, 0x70, 0, 0xFFFFFFFF)), 0) << c.what;
        ASSERT_EQ(brk(0, {1}), 0) << c.what;
        // The row before left the program at another address with a used stack, so both registers
        // are set for each run.
        setPc(0x1234);
        // With the stack pointer at 0xFE50 the CALL pushes its return address to 0xFE4E and
        // 0xFE4F, the two addresses that the table watches.
        ASSERT_EQ(prim_reg_write(0xC008, 0xFE50), 0);
        const unsigned long from = executed();
        ASSERT_EQ(ocd::ex_run(2, 0, 0), 0) << c.what;
        if (c.stopPc) {
            waitStop();
            EXPECT_EQ(pc(), c.stopPc) << c.what;
            EXPECT_EQ(stat_brkfact(1), 0x01000010u) << c.what;
        } else {
            ASSERT_TRUE(ranPast(from + 1000)) << c.what;
            EXPECT_EQ(stat_endrun(0) & 1, 1u) << c.what << ": still running";
            // A break event cannot be redefined while the program runs, so it is stopped before
            // the next row. It is in the branch to itself by then, which makes the address exact.
            ASSERT_EQ(ocd::ex_stop(), 0);
            EXPECT_EQ(pc(), 0x1240u) << c.what;
        }
    }
}

TEST_F(Events, PreExecutionEventStopsTheProgram) {
    board("poke 1234 0000000000009b3a12"); // NOPs, then a loop at 0x123A
    ASSERT_EQ(set(5, eventOf(38, 0x1238)), 0);
    ASSERT_EQ(brk(0, {5}), 0);
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0) << "kind 0 leaves the events off";
    EXPECT_EQ(peek(0xF8D0, 2), "ffff");
    ASSERT_EQ(ocd::ex_stop(), 0);
    // The first run passed 0x1238 and ended in the loop at 0x123A, from where the event's address
    // would not be reached again.
    setPc(0x1234);
    ASSERT_EQ(ocd::ex_run(2, 0, 0), 0);
    waitStop();
    // The stop comes before the instruction at the event's address is executed, so the program
    // counter equals that address.
    EXPECT_EQ(pc(), 0x1238u);
    EXPECT_EQ(stat_brkfact(1), 0x01000008u);
    EXPECT_EQ(notify_cause(stat_brkfact(1), stat_last_run_kind()), 0x10);
    Ids hit({0, 0, 0, 0});
    ASSERT_EQ(ocd::ex_hwbrkevent(8, hit.list()), 0);
    ASSERT_EQ(hit.count(), 1);
    EXPECT_EQ(hit.ids[0], 5);
}

TEST_F(Events, ChangesWhileRunningReachTheDetectorsAtOnce) {
    board("poke 1234 9b3412"); // a branch to itself
    ASSERT_EQ(set(1, eventOf(6, 0xFE40)), 0);
    ASSERT_EQ(brk(0, {1}), 0);
    ASSERT_EQ(ocd::ex_run(2, 0, 0), 0);
    EXPECT_EQ(set(1, eventOf(6, 0xFE42)), 0x0300) << "a break event cannot change while running";
    // Event 2 has no break usage yet, which is why it can be defined while the program runs.
    ASSERT_EQ(set(2, eventOf(38, 0x1300)), 0);
    ASSERT_EQ(brk(0, {2}), 0);
    // 0x1300, low byte first; ffff is the value of a detector that is off.
    EXPECT_EQ(peek(0xF8D0, 2), "0013") << "armed inside a break-in";
    EXPECT_EQ(stat_endrun(0) & 1, 1u) << "and running again";
    ASSERT_EQ(ocd::ex_evncond2(2, 1, nullptr), 0);
    EXPECT_EQ(peek(0xF8D2, 5), "00f8000000") << "the deleted event's detector is off";
    ASSERT_EQ(brk(2, {2}), 0);
    EXPECT_EQ(peek(0xF8CF, 3), "0fffff");
    EXPECT_EQ(stat_endrun(0) & 1, 1u);
}

} // namespace
