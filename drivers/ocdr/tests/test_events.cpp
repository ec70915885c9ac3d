// ocddrvr's event conditions against hwsim's second-core TAPSTICK2: the
// condition checks and the one break channel, the break registers as the
// chip receives them, the break-event list (also while an event run goes
// on) and the hit list after a stop.
#include "ocdr_events.h"
#include "ocdr_fixture.h"
#include "ocdr_run.h"
#include "ocdr_swbrk.h"

#include <exdrv.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_evRegsAtResume;

// Conditions, the accepted ID and the chip record are shared driver state, so they are cleared on
// both sides of a test. Tests define a condition with ex_evncond2, put it on the break list with
// list() and then look at the registers or the trail.
class Events : public ocdrtest::Driver {
  protected:
    void SetUp() override {
        openSession({"tapstick2:instance=T1,core=r"});
        ASSERT_EQ(ocdr::dev_readmi(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        connectAccepted();
        ocdr::evt_clearall();
        // Reading the trail also empties it. The result is dropped here, so that a later trail
        // holds only what the test itself caused.
        trail("T1");
    }
    void TearDown() override {
        ocdr::evt_clearall();
        ocdr_set_id_accepted(false);
        mon_chip() = MonChip{};
        Driver::TearDown();
    }
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
    void board(const std::string& cmd) { ASSERT_TRUE(sim->ok("board T1 " + cmd)) << cmd; }
    // Returns the chip's bytes from FFF81 as hex text, two digits a byte. The default of eight
    // covers the whole data condition, of which an execution address uses the first three.
    std::string regs(uint32_t n = 8) {
        return hwsimtest::Board(*sim, "T1").peek(0xFFF81, n);
    }
    static ExEvnCond2 exec(uint32_t addr) {
        ExEvnCond2 c{};
        c.s_addr = addr;
        c.stat = 1;
        return c;
    }
    // Size 0 is a byte and 1 a word. The default 0x10 in bits asks for the data compare; 0x70
    // leaves the compare out.
    static ExEvnCond2 data(uint16_t kind, uint32_t addr, uint16_t size, uint32_t value,
                           uint32_t mask, uint16_t bits = 0x10) {
        ExEvnCond2 c{};
        c.s_addr = addr;
        c.stat = kind;
        c.size = size;
        c.sdata = value;
        c.data_mask = mask;
        c.match_mode = bits;
        return c;
    }
    // ex_hwbrkevent with a packed id list; the count comes back in *count.
    static int32_t list(uint16_t mode, std::initializer_list<uint16_t> ids,
                        uint16_t* count = nullptr, uint16_t* out = nullptr) {
        uint16_t buf[16] = {};
        uint16_t i = 0;
        for (uint16_t id : ids)
            buf[i++] = id;
        // The record is packed: a 2-byte count, then the pointer to the ids. The pointer sits at
        // the odd offset 2, so it is copied with memcpy instead of being assigned through a
        // struct.
        uint8_t rec[10];
        // With out given, the driver gets that buffer instead of the ids in the list, which suits
        // the modes that read ids back.
        uint16_t* p = out ? out : buf;
        std::memcpy(rec, &i, 2);
        std::memcpy(rec + 2, &p, sizeof p);
        const int32_t rc = ocdr_ex::ex_hwbrkevent(mode, rec);
        if (count) std::memcpy(count, rec, 2);
        return rc;
    }
};

TEST_F(Events, ConditionChecks) {
    // Type 0 sets, 1 reads back, 2 deletes. The rows build on each other: "word value" is the
    // first condition accepted and takes the channel, so the next row gets 1028 and not 1024,
    // which also shows that its wide value is no error while nothing is compared.
    struct Case {
        const char* what;
        uint16_t type, id;
        ExEvnCond2 cond;
        int32_t rc;
    } cases[] = {
        {"type 3", 3, 1, exec(0x100), 1024},
        {"id 0", 0, 0, exec(0x100), 1024},
        {"negative id", 0, 0x8001, exec(0x100), 1024},
        {"execution status 7", 0, 1,
         [] {
             auto c = exec(0x100);
             c.match_mode = 7;
             return c;
         }(),
         1024},
        {"kind 2", 0, 1,
         [] {
             auto c = exec(0x100);
             c.stat = 2;
             return c;
         }(),
         1024},
        {"size 2", 0, 1, data(6, 0xFEF00, 2, 0, 0), 1024},
        {"below F0000", 0, 1, data(6, 0xEFFFF, 0, 0, 0), 1024},
        {"odd word", 0, 1, data(7, 0xFEF01, 1, 0, 0), 1024},
        {"byte value too wide", 0, 1, data(8, 0xFEF00, 0, 0x100, 0), 1024},
        {"byte mask too wide", 0, 1, data(8, 0xFEF00, 0, 0, 0x100), 1024},
        {"other status nibble", 0, 1, data(8, 0xFEF00, 0, 0, 0, 0x20), 1024},
        {"word value", 0, 1, data(8, 0xFEF00, 1, 0xFFFF, 0xFFFF), 0},
        {"no data compare", 0, 2, data(8, 0xFEF00, 0, 0x1234, 0x5678, 0x70), 1028},
        {"read back unknown", 1, 9, exec(0), 784},
        {"delete unknown", 2, 9, exec(0), 784},
    };
    for (Case& c : cases)
        EXPECT_EQ(ocdr_ex::ex_evncond2(c.type, c.id, &c.cond), c.rc) << c.what;
    // Id 1 was refused many times before one row was accepted. Reading back that row's word and
    // size shows that the refused ones left nothing behind.
    ExEvnCond2 back{};
    ASSERT_EQ(ocdr_ex::ex_evncond2(1, 1, &back), 0);
    EXPECT_EQ(back.sdata, 0xFFFFu);
    EXPECT_EQ(back.size, 1);
}

TEST_F(Events, OneChannelForExecutionOrData) {
    ExEvnCond2 e = exec(0x1234);
    ASSERT_EQ(ocdr_ex::ex_evncond2(0, 5, &e), 0);
    ASSERT_EQ(list(0, {5}), 0);
    ExEvnCond2 d = data(6, 0xFEF00, 0, 1, 0xFF);
    EXPECT_EQ(ocdr_ex::ex_evncond2(0, 6, &d), 1028) << "data beside execution";
    EXPECT_EQ(ocdr_ex::ex_evncond2(0, 5, &d), 1028) << "same id, other family";
    ExEvnCond2 e2 = exec(0x2345);
    EXPECT_EQ(ocdr_ex::ex_evncond2(0, 6, &e2), 1028) << "second execution break";
    // The same id with the same family replaces the condition in place, where a new id or the
    // other family is refused.
    ASSERT_EQ(ocdr_ex::ex_evncond2(0, 5, &e2), 0) << "replaced";
    EXPECT_EQ(ocdr::evt_count(), 1);
    uint16_t n = 0, ids[8] = {};
    ASSERT_EQ(list(1, {}, &n, ids), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ids[0], 5) << "the replacement keeps its list membership";
    ASSERT_EQ(ocdr_ex::ex_evncond2(2, 5, &e2), 0);
    EXPECT_EQ(ocdr::evt_count(), 0);
    EXPECT_EQ(ocdr_ex::ex_evncond2(0, 6, &d), 0) << "the channel is free again";
}

TEST_F(Events, BreakRegisters) {
    ASSERT_EQ(ocdr::evt_prepare(), 0);
    EXPECT_EQ(regs(), "ffff0f0000000000");
    // Addresses go out low byte first: ABCDE becomes de bc 0a. For a byte compare the parity picks
    // the lane: 5A at FEF11 fills the second value byte, 00 5a, with mask 00 0f, and at FEF10 the
    // first, 5a 00 with 0f 00. A word uses both lanes, 1234 as 34 12.
    struct Case {
        const char* what;
        ExEvnCond2 cond;
        const char* bytes;
    } cases[] = {
        {"execution", exec(0xABCDE), "debc0a"},
        {"byte at an odd address", data(7, 0xFEF11, 0, 0x5A, 0x0F), "11ef0f005a000f81"},
        {"byte at an even address", data(8, 0xFEF10, 0, 0x5A, 0x0F), "10ef0f5a000f0082"},
        {"word", data(6, 0xFEF10, 1, 0x1234, 0xFF00), "10ef0f341200ff87"},
        {"no data compare", data(6, 0xFEF11, 0, 0x12, 0x34, 0x70), "11ef0f0012ffff83"},
    };
    for (Case& c : cases) {
        ocdr::evt_clearall();
        ASSERT_EQ(ocdr::evt_prepare(), 0);
        ASSERT_EQ(ocdr_ex::ex_evncond2(0, 3, &c.cond), 0) << c.what;
        ASSERT_EQ(ocdr::evt_program(1, 0), 0);
        // Defining a condition does not arm it; until its id is on the list, programming writes
        // the same idle pattern as evt_prepare.
        EXPECT_EQ(regs(), "ffff0f0000000000") << c.what << ": not in the list";
        ASSERT_EQ(list(0, {3}), 0);
        ASSERT_EQ(ocdr::evt_program(1, 0), 0);
        const std::string want = c.bytes;
        // Only as many bytes are compared as the row names, three for an execution break and eight
        // for data.
        EXPECT_EQ(regs(uint32_t(want.size() / 2)), want) << c.what;
    }
    // The monitor's copy follows the last programmed block.
    EXPECT_EQ(mon_record()[5], 0xFF);
    EXPECT_EQ(mon_record()[7], 0x83);
}

TEST_F(Events, AFailedRegisterWriteIs416) {
    ExEvnCond2 e = exec(0x100);
    ASSERT_EQ(ocdr_ex::ex_evncond2(0, 1, &e), 0);
    ASSERT_EQ(list(0, {1}), 0);
    // Command 93 is the memory write seen in the trails, here the one that carries the break
    // registers.
    board("fail m93 1");
    EXPECT_EQ(ocdr::evt_program(1, 0), 416);
}

TEST_F(Events, TheBreakEventList) {
    // Starts at 9, so that the 0 expected below must have been written by the driver.
    uint16_t n = 9;
    EXPECT_EQ(list(1, {}, &n), 775);
    EXPECT_EQ(n, 0) << "empty list";
    ExEvnCond2 e = exec(0x100);
    ASSERT_EQ(ocdr_ex::ex_evncond2(0, 1, &e), 0);
    EXPECT_EQ(list(0, {1, 1, 1, 1, 1, 1, 1, 1}), 1024) << "eight ids";
    EXPECT_EQ(list(0, {}), 1024);
    EXPECT_EQ(list(0, {2}), 784);
    // Taking an unknown id off the list gives 775, the same as a known id that is not listed; only
    // adding tells them apart with 784.
    EXPECT_EQ(list(2, {2}), 775);
    EXPECT_EQ(list(2, {1}), 775) << "not in the list";
    EXPECT_EQ(list(5, {1}), 1024);
    ASSERT_EQ(list(0, {1}), 0);
    EXPECT_EQ(list(1, {}, &n), 0);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(list(2, {1}), 0);
    EXPECT_EQ(list(1, {}, &n), 775);
    ocdr_facts().hotAttach = 2;
    EXPECT_EQ(list(0, {1}), 768) << "attached without touching the program";
    EXPECT_EQ(list(1, {}, &n), 775) << "nothing changed";
    ocdr_facts().hotAttach = 0;
    // Deleting or replacing a listed condition while the program runs.
    ASSERT_EQ(list(0, {1}), 0);
    board("go 1");
    // The driver must notice that the chip runs before the next calls, which are refused because
    // of the run.
    ocdr::stat_poll();
    EXPECT_EQ(ocdr_ex::ex_evncond2(2, 1, &e), 768);
    EXPECT_EQ(ocdr_ex::ex_evncond2(0, 1, &e), 768);
}

TEST_F(Events, ListChangesDuringARun) {
    placeSimulator();
    ExEvnCond2 e = exec(0x4321);
    ASSERT_EQ(ocdr_ex::ex_evncond2(0, 1, &e), 0);
    ASSERT_EQ(ocdr::evt_prepare(), 0);
    ocdr::swb_init();
    ocdr::ctx().sp = 0xFEF80;
    board("poke c3 f7"); // the option byte in break mode 0, as the resume wants it
    board("poke fef10 effe"); // BR $
    // The code at FEF10 branches to itself, so the run does not end while the list is changed.
    ASSERT_EQ(ocdr_ex::ex_run(3, 0xFEF10, 0), 0); // an event run
    ocdr::stat_poll();
    // The kind of the last run is overwritten by hand, so that a single run serves for both cases:
    // 0 for a run without events, 2 for an event run.
    ocdr_status_model().lastRunKind = 0;
    trail("T1");
    ASSERT_EQ(list(0, {1}), 0) << "a run without events";
    EXPECT_EQ(trail("T1").find("a09"), std::string::npos) << "no break";
    EXPECT_EQ(regs(3), "ffff0f");
    // Taken off again, so that the next call adds the id anew, this time in an event run.
    ASSERT_EQ(list(2, {1}), 0);
    ocdr_status_model().lastRunKind = 2;
    ASSERT_EQ(list(0, {1}), 0) << "an event run";
    const std::string t = trail("T1");
    EXPECT_NE(t.find("a09"), std::string::npos) << t << ": the momentary break";
    EXPECT_NE(t.find("95"), std::string::npos) << t << ": the resume";
    // 214300 is the address 04321, low byte first.
    EXPECT_EQ(regs(3), "214300") << "reprogrammed";
}

TEST_F(Events, HitsAfterAStop) {
    ExEvnCond2 e = exec(0x100);
    ASSERT_EQ(ocdr_ex::ex_evncond2(0, 4, &e), 0);
    ASSERT_EQ(list(0, {4}), 0);
    // A hit is reported for cause 0x01 after run kind 2. The other rows change either the cause or
    // the kind, and each change alone is enough to empty the list.
    struct Case {
        uint8_t cause, runKind;
        uint16_t hits;
    } cases[] = {{0x01, 2, 1}, {0x02, 2, 0}, {0x01, 8, 0}, {0x01, 9, 0}, {0x08, 2, 0}};
    for (const Case& c : cases) {
        char poke[32];
        std::snprintf(poke, sizeof poke, "poke fff8a %02x", c.cause);
        board(poke);
        ocdr_status_model().lastRunKind = c.runKind;
        board("go 1");
        // Tells the driver that a run is under way, so that the query after the halt sees the
        // change from running to stopped.
        ocdr::stat_setrunstate(1);
        EXPECT_EQ(ocdr::stat_exestat(0), 1u);
        board("halt");
        EXPECT_EQ(ocdr::stat_exestat(0), 0u);
        uint16_t n = 7, ids[4] = {};
        // Mode 8 reads the hits and returns 0 even when there are none, unlike mode 1, which
        // answers 775 for an empty list.
        ASSERT_EQ(list(8, {}, &n, ids), 0);
        EXPECT_EQ(n, c.hits) << int(c.cause) << " kind " << int(c.runKind);
        if (c.hits) {
            EXPECT_EQ(ids[0], 4);
        }
    }
}

} // namespace
