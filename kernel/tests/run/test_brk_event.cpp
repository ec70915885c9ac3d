// Event conditions: the check before storing on the emulator and on an
// adapter, the record sent to the driver (bit events among them), changes
// of armed and linked events, the pass count and the trigger mode.
#include "test_brk_util.h"

namespace {

// One row of a check table. Rows are filled by position, so the field order must stay as it is:
// the text positions, status and match mode, the data condition, the ext range, the data text, and
// last the answer expected from BrkSetEvent.
struct EventCase {
    const char* what;
    const char* start;
    const char* end;
    uint16_t sts, match;
    uint32_t dataStart, dataEnd, dataMask;
    uint16_t dataSize, extStart, extEnd;
    const char* data;
    ErrCode rc;
};

// The match mode and data fields of the row replace whatever InsEvent put there, zeros included.
BrkEvent caseEvent(const EventCase& c) {
    BrkEvent ev = InsEvent(c.start, c.end, c.sts);
    ev.MatchMode = c.match;
    ev.DataStart = c.dataStart;
    ev.DataEnd = c.dataEnd;
    ev.DataMask = c.dataMask;
    ev.DataSize = c.dataSize;
    ev.ExtStart = c.extStart;
    ev.ExtEnd = c.extEnd;
    snprintf(ev.Data, sizeof ev.Data, "%s", c.data);
    return ev;
}

// Each case on a fresh table: its answer, and whether it was stored.
void runCases(const EventCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const EventCase& c = cases[i];
        BrkEvent ev = caseEvent(c);
        EXPECT_EQ(BrkSetEvent(&ev), c.rc) << c.what;
        int16_t count = 0, used = 0;
        ASSERT_EQ(BrkGetTblCnt(1, &count, &used), 0);
        // 0x4318 is the one non-zero answer that still leaves the event in the table; after any
        // other the count must stay 0.
        const bool stored = c.rc == 0 || c.rc == 0x4318;
        EXPECT_EQ(count, stored ? 1 : 0) << c.what;
        if (stored) {
            // Empties the table again, because the next case expects to count from zero.
            ASSERT_EQ(BrkDelEvent(0), 0);
        }
    }
}

class BrkEventPod : public BrkTest {
  protected:
    void SetUp() override { startOn("poddrv.so"); }
};

class BrkEventOcd : public BrkTest {
  protected:
    void SetUp() override { startOn("fake_ocd.so"); }
};

TEST_F(BrkEventPod, Checks) {
    // Neighbouring rows differ in little, to pin down one rule each. Match mode and range must
    // agree: 0x75 is refused for 1000 to 1000 and 0x71 for 1000 to 1010, both with 0x4003. A
    // 16-bit access at the odd address 1001 gives 0x4017 with mask 0x00FF, but passes with mask
    // 0xFFFF, with size 8, or at 0FE21. The data text "nosuch" is ignored under status 3 and
    // refused under status 7.
    const EventCase cases[] = {
        {"execution", "1000", "1000", 0, 0x71, 0, 0, 0, 0, 0, 0, "", 0},
        {"no address", "nosuch", "", 17, 0, 0, 0, 0, 0, 0, 0, "", 0},
        {"bad start", "nosuch", "1000", 0, 0x71, 0, 0, 0, 0, 0, 0, "", 0x4002},
        {"bad end", "1000", "nosuch", 0, 0x71, 0, 0, 0, 0, 0, 0, "", 0x4003},
        {"start above end", "1002", "1000", 0, 0x77, 0, 0, 0, 0, 0, 0, "", 0x4003},
        {"status 2", "1000", "1000", 2, 0x71, 0, 0, 0, 0, 0, 0, "", 0x4004},
        {"status 13", "1000", "1000", 13, 0x71, 0, 0, 0, 0, 0, 0, "", 0x4004},
        {"status 41", "1000", "1000", 41, 0x71, 0, 0, 0, 0, 0, 0, "", 0},
        {"data text cleared", "1000", "1000", 3, 0x71, 0, 0, 0, 0, 0, 0, "nosuch", 0},
        {"data text bad", "1000", "1000", 7, 0x71, 0, 0, 0, 0, 0, 0, "nosuch", 0x4005},
        {"data text good", "1000", "1000", 7, 0x71, 0, 0, 0, 0, 0, 0, "12", 0},
        {"data size", "1000", "1000", 7, 0x71, 0, 0, 0, 12, 0, 0, "", 0x4009},
        {"odd word", "1001", "1001", 7, 0x71, 0, 0, 0x00FF, 16, 0, 0, "", 0x4017},
        {"odd word masked", "1001", "1001", 7, 0x71, 0, 0, 0xFFFF, 16, 0, 0, "", 0},
        {"odd byte", "1001", "1001", 7, 0x71, 0, 0, 0, 8, 0, 0, "", 0},
        {"odd word in window", "0FE21", "0FE21", 7, 0x71, 0, 0, 0, 16, 0, 0, "", 0},
        {"data order", "1000", "1000", 7, 0x75, 5, 4, 0, 8, 0, 0, "", 0x4005},
        {"ext order", "1000", "1000", 7, 0x71, 0, 0, 0, 8, 5, 4, "", 0x4318},
        {"exec range match", "1000", "1000", 0, 0x75, 0, 0, 0, 0, 0, 0, "", 0x4003},
        {"exec range", "1000", "1010", 0, 0x75, 0, 0, 0, 0, 0, 0, "", 0},
        {"exec single range", "1000", "1010", 0, 0x71, 0, 0, 0, 0, 0, 0, "", 0x4003},
        {"exec bad match", "1000", "1000", 0, 0x72, 0, 0, 0, 0, 0, 0, "", 0x4005},
        {"exec ext", "1000", "1000", 0, 0x71, 0, 0, 0, 0, 1, 2, "", 0x4318},
        {"read data single", "1000", "1000", 7, 0x11, 1, 2, 0, 8, 0, 0, "", 0x4005},
        {"read data range", "1000", "1000", 7, 0x51, 1, 1, 0, 8, 0, 0, "", 0x4005},
        {"read data bad", "1000", "1000", 8, 0x81, 1, 1, 0, 8, 0, 0, "", 0x4005},
        {"status 14 mode", "1000", "1000", 14, 0x0071, 0, 0, 0, 0, 0, 0, "", 0x4005},
        {"status 14 ext", "1000", "1000", 14, 0x1000, 0, 0, 0, 0, 3, 3, "", 0x4318},
    };
    runCases(cases, std::size(cases));
    BrkEvent link = InsEvent("1000", "1000");
    // An event number with the top bit set is refused with 0x400C, although the positions
    // themselves are valid.
    link.event_no = 0x8001;
    EXPECT_EQ(BrkSetEvent(&link), 0x400C);
}

TEST_F(BrkEventOcd, AdapterRules) {
    // The adapter takes status 16 at a single address and refuses a range under 0x71 and 0x75
    // alike. The row with status 0 is the one that the emulator accepts as "execution". Data may
    // be a single value, 3 to 3, but neither 3 to 4 under 0x11 nor a range under 0x51.
    const EventCase cases[] = {
        {"execution status", "1000", "1000", 16, 0x71, 0, 0, 0, 0, 0, 0, "", 0},
        {"execution range", "1000", "1010", 16, 0x71, 0, 0, 0, 0, 0, 0, "", 0x4015},
        {"range match", "1000", "1010", 16, 0x75, 0, 0, 0, 0, 0, 0, "", 0x4015},
        {"no address", "", "", 17, 0x71, 0, 0, 0, 0, 0, 0, "", 0x4005},
        {"emulator status", "1000", "1000", 0, 0x71, 0, 0, 0, 0, 0, 0, "", 0x4005},
        {"access any data", "1000", "1000", 7, 0x71, 0, 0, 0, 8, 0, 0, "", 0},
        {"access one value", "1000", "1000", 8, 0x11, 3, 3, 0, 8, 0, 0, "", 0},
        {"access two values", "1000", "1000", 8, 0x11, 3, 4, 0, 8, 0, 0, "", 0x4005},
        {"access data range", "1000", "1000", 9, 0x51, 3, 4, 0, 8, 0, 0, "", 0x4005},
    };
    runCases(cases, std::size(cases));
}

TEST_F(BrkEventPod, NoAddressIsStoredAndSentAsZero) {
    BrkEvent ev = InsEvent("nosuch", "", 17);
    ASSERT_EQ(BrkSetEvent(&ev), 0);
    BrkEvent out{};
    // The number set here tells BrkGetEvent which record to fetch. Status 17 keeps the
    // unconvertible text and gives address 0.
    out.event_no = ev.event_no;
    ASSERT_EQ(BrkGetEvent(1, &out), 0);
    EXPECT_EQ(uint32_t(out.StartAdr.address), 0u);
    EXPECT_STREQ(out.StartAdr.szPointAdr, "nosuch");
}

// The sample chip with the port bit P0.1.
class BrkEventBits : public BrkTest {
  protected:
    void SetUp() override {
        // Set before startOn, so that the session opens with this chip's device data, from which
        // "P0.1" is resolved.
        devPath = MVX_DEVICE_AT("/df0103.zjq");
        startOn("poddrv.so");
    }
};

TEST_F(BrkEventBits, BitEventRecord) {
    BrkEvent ev = InsEvent("P0.1", "P0.1", 7);
    ev.MatchMode = 0x11;
    ev.DataStart = ev.DataEnd = 1;
    ev.AdresMask = 0x10;
    ev.PassCnt = 1;
    ev.usRegCond = 0x55;
    ASSERT_EQ(BrkSetEvent(&ev), 0);
    ASSERT_EQ(BrkEnableBrk(brk(ev.event_no)), 0);
    const std::vector<uint8_t> d = lastData("ex_evncond2");
    // Checked before the copy, since memcpy takes sizeof c bytes from the vector whatever its
    // length.
    ASSERT_EQ(d.size(), 40u);
    ExEvnCond2 c;
    memcpy(&c, d.data(), sizeof c);
    EXPECT_EQ(c.s_addr, 0xFF00u);
    EXPECT_EQ(c.e_addr, 0xFF00u);
    EXPECT_EQ(c.addr_mask, 0x10u);
    // P0.1 is bit 1 of the byte at 0xFF00, so the data value 1 is sent as 1 << 1 = 0x02. The mask
    // 0xFD is its complement: set bits are left out of the comparison.
    EXPECT_EQ(c.sdata, 0x02u);
    EXPECT_EQ(c.edata, 0x02u);
    EXPECT_EQ(c.data_mask, 0xFDu);
    EXPECT_EQ(c.size, 3);
    EXPECT_EQ(c.stat, 7);
    EXPECT_EQ(c.match_mode, 0x11);
    EXPECT_EQ(c.pass_count, 1);
    EXPECT_EQ(c.reg, 0x55);
    // A mask selects the bit and clears the data.
    ASSERT_EQ(BrkTblReset(), 0);
    // The table was just reset, so the old number no longer names an event; 0 asks for a new one.
    ev.event_no = 0;
    ev.DataMask = 0xFF;
    ASSERT_EQ(BrkSetEvent(&ev), 0);
    ASSERT_EQ(BrkEnableBrk(brk(ev.event_no)), 0);
    memcpy(&c, lastData("ex_evncond2").data(), sizeof c);
    // DataStart is still 1 here, yet the record carries data 0, and the mask is the bit itself
    // instead of its complement.
    EXPECT_EQ(c.data_mask, 0x02u);
    EXPECT_EQ(c.sdata, 0u);
}

TEST_F(BrkEventPod, StatusAndSizeCodes) {
    // The first pair is what the event holds, the second what the driver gets. Sizes 8, 16 and 32
    // become 0, 1 and 2, and a size of 0 becomes 0xFFFF.
    const struct {
        uint16_t sts, dataSize;
        uint16_t stat, size;
    } cases[] = {{0, 0, 1, 0xFFFF},  {10, 32, 7, 2}, {11, 16, 8, 1},
                 {12, 8, 6, 0},      {15, 8, 40, 0}, {16, 8, 38, 0}};
    for (const auto& c : cases) {
        BrkEvent ev = InsEvent("1000", "1000", c.sts);
        ev.DataSize = c.dataSize;
        ASSERT_EQ(BrkSetEvent(&ev), 0) << c.sts;
        ASSERT_EQ(BrkEnableBrk(brk(ev.event_no)), 0) << c.sts;
        ExEvnCond2 r;
        memcpy(&r, lastData("ex_evncond2").data(), sizeof r);
        EXPECT_EQ(r.stat, c.stat) << c.sts;
        EXPECT_EQ(r.size, c.size) << c.sts;
        EXPECT_EQ(r.s_addr, 0x1000u);
        ASSERT_EQ(BrkTblReset(), 0);
    }
}

TEST_F(BrkEventPod, UnconvertiblePositionIsNotArmed) {
    // "$SP" reads the stack pointer: it converts while the registers read.
    BrkEvent ev = InsEvent("$SP", "$SP");
    ASSERT_EQ(BrkSetEvent(&ev), 0);
    const uint16_t b = brk(ev.event_no);
    // From here the register read fails, so the position that converted when it was stored no
    // longer converts when the event is enabled.
    fake->answer("ex_regread", 0x0400);
    // Forgets the calls made so far, so that the counts below cover BrkEnableBrk alone. The answer
    // set above stays in force.
    fake->clear();
    EXPECT_EQ(BrkEnableBrk(b), 0x4002);
    EXPECT_EQ(fake->newCount("ex_evncond2"), 0);
    EXPECT_EQ(fake->newCount("ex_hwbrkevent"), 0);
    // Starts at a value other than 0, so the check proves that BrkRefEvent wrote it. A failed
    // enable must leave no reference to the event.
    int16_t refs = 9;
    ASSERT_EQ(BrkRefEvent(ev.event_no, &refs), 0);
    EXPECT_EQ(refs, 0);
    // Takes the failing answer back before the fixture ends the session.
    fake->answer("ex_regread", 0, 0);
}

TEST_F(BrkEventPod, ChangesOfArmedAndLinkedEvents) {
    const uint16_t ev = event("1000");
    ASSERT_EQ(BrkEnableBrk(brk(ev)), 0);
    BrkEvent moved = InsEvent("1020", "1020");
    // A number already in the table makes BrkSetEvent change that event instead of adding one.
    moved.event_no = ev;
    fake->clear();
    ASSERT_EQ(BrkSetEvent(&moved), 0);
    ASSERT_EQ(fake->newCount("ex_evncond2"), 1) << "re-sent at once";
    ExEvnCond2 c;
    memcpy(&c, lastData("ex_evncond2").data(), sizeof c);
    EXPECT_EQ(c.s_addr, 0x1020u);
    // A refused re-send keeps the stored record.
    BrkEvent refused = InsEvent("1040", "1040");
    refused.event_no = ev;
    // Refuses one call only. The driver's code comes back as the answer of BrkSetEvent, and the
    // event must still be at 1020, not 1040.
    fake->answer("ex_evncond2", 0x0400, 1);
    EXPECT_EQ(BrkSetEvent(&refused), 0x0400);
    BrkEvent out{};
    out.event_no = ev;
    ASSERT_EQ(BrkGetEvent(1, &out), 0);
    EXPECT_STREQ(out.StartAdr.szPointAdr, "1020");
    EXPECT_EQ(uint32_t(out.StartAdr.address), 0x1020u);
    // An event of a link takes only a single unmasked address.
    BrkELink l = Link(0, {ev});
    ASSERT_EQ(BrkSetELink(&l), 0);
    // The same range with 0x75 is accepted in Checks, so 0x4016 here comes from the link.
    BrkEvent range = InsEvent("1000", "1010");
    range.MatchMode = 0x75;
    range.event_no = ev;
    EXPECT_EQ(BrkSetEvent(&range), 0x4016);
    BrkEvent masked = InsEvent("1000", "1000");
    masked.AdresMask = 1;
    masked.event_no = ev;
    EXPECT_EQ(BrkSetEvent(&masked), 0x4016);
    EXPECT_EQ(BrkDelEvent(ev), 0x4000) << "linked";
}

TEST_F(BrkEventPod, PassCountAndTriggerMode) {
    ASSERT_EQ(BrkPassCountSet(0), 0);
    // The record is sent to the driver even though the answer is 2, so its bytes can still be
    // examined.
    EXPECT_EQ(BrkPassCountSend(), 2) << "the driver does not take it";
    std::vector<uint8_t> d = lastData("ex_evnintgcond");
    ASSERT_EQ(d.size(), 12u);
    EXPECT_EQ(d[10], 1) << "0 stores 1";
    EXPECT_EQ(fake->calls().back().args[0], 6u);
    ASSERT_EQ(BrkPassCountSet(5), 0);
    // The answer is not checked again; only the new count in byte 10 matters.
    BrkPassCountSend();
    EXPECT_EQ(lastData("ex_evnintgcond")[10], 5);
    EXPECT_EQ(BrkSetExtMode(7), 7);
    EXPECT_EQ(BrkGetExtMode(), 7);
    // The mode was set to 7, so reading 2 afterwards shows that the reset restored it.
    ASSERT_EQ(DbgReset(), 0);
    EXPECT_EQ(BrkGetExtMode(), 2);
}

TEST_F(BrkEventPod, SourcePositions) {
    BrkPoint p{};
    uint32_t addr = 0;
    snprintf(p.szFile, sizeof p.szFile, "main.c");
    EXPECT_EQ(BrkChgSrcToAdr(&p, &addr), 0x400B) << "a file alone";
    // Cleared each time, since a file left over from the step before would complete the line. A
    // position needs a file with a line, or a function.
    p = BrkPoint{};
    p.usLine = 3;
    EXPECT_EQ(BrkChgSrcToAdr(&p, &addr), 0x400B) << "a line alone";
    p = BrkPoint{};
    snprintf(p.szFunc, sizeof p.szFunc, "-");
    EXPECT_EQ(BrkChgSrcToAdr(&p, &addr), 0x400B) << "\"-\" is no function";
    // Kind 7 positions that do not convert refuse the event.
    BrkEvent ev{};
    ev.kind = BR_M_SRC;
    snprintf(ev.StartAdr.szFunc, sizeof ev.StartAdr.szFunc, "nosuch");
    EXPECT_EQ(BrkSetEvent(&ev), 0x4002);
}

} // namespace
