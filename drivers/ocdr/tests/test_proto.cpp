// The adapter protocol against hwsim's second-core TAPSTICK2: the packets of
// the memory wrappers, the monitor's RAM window, the stack-pointer stub, the
// known-content cache, the failure latch and its faults, resident mode.
#include "ocdr_fixture.h"

#include <cstring>

namespace {

// Each test gets a fresh simulated adapter T1 with core r. SetUp ends by reading the trail and
// dropping the result: a read returns what was sent since the one before, so later comparisons see
// only the test's own packets.
class Proto : public ocdrtest::Driver {
  protected:
    void SetUp() override {
        start({"tapstick2:instance=T1,core=r"});
        ASSERT_EQ(ocdr::exstate_check(), 0);
        trail("T1");
    }
    // The count is the first space-separated field of the simulator's answer, read as decimal.
    // Without a space the whole answer is parsed, and an empty one makes std::stoul throw, which
    // also ends the test.
    uint32_t requests() {
        std::string rest;
        EXPECT_TRUE(sim->ok("seen T1 requests", &rest));
        return uint32_t(std::stoul(rest.substr(0, rest.find(' '))));
    }
};

TEST_F(Proto, ReadsBelowThePageRunTheStubPerBlock) {
    uint8_t buf[300];
    ASSERT_EQ(mon_read(0x1000, 300, buf), 1);
    // 300 bytes are 0x12C, so the read splits into 0x100 at 01000 and 0x2C at 01100. The two 93
    // packets go out once, then each block has its own 94 and 01. The length after # is one byte,
    // in which 256 shows as 00.
    EXPECT_EQ(trail("T1"), "93@ffb00#f6 93@f07f0#04 94 01@01000#00:0100 94 01@01100#2c:002c");
    ASSERT_TRUE(sim->ok("board T1 poke 12345 a1b2"));
    ASSERT_EQ(mon_read(0x12345, 2, buf), 1);
    EXPECT_EQ(buf[0], 0xA1);
    EXPECT_EQ(buf[1], 0xB2);
}

TEST_F(Proto, TheRamWindowReadsFromTheShadow) {
    // The 16 bytes cross the window's start at FFB00: FFAF8-FFAFF must come from the chip and
    // FFB00-FFB07 from the shadow. The chip holds 09 to 10 in the window here, so a missed overlay
    // shows up as a mismatch.
    ASSERT_TRUE(sim->ok("board T1 poke ffaf8 0102030405060708090a0b0c0d0e0f10"));
    for (int i = 0; i < 8; ++i)
        ocdr_ram_shadow()[i] = uint8_t(0xE0 + i);
    uint8_t buf[16];
    ASSERT_EQ(mon_read(0xFFAF8, 16, buf), 1);
    const uint8_t want[16] = {1,    2,    3,    4,    5,    6,    7,    8,
                              0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7};
    EXPECT_EQ(std::memcmp(buf, want, 16), 0);
    EXPECT_EQ(trail("T1"), "92@ffaf8#10");
    const uint8_t w[2] = {0x99, 0x98};
    ASSERT_EQ(mon_write(0xFFB04, 2, w), 1);
    EXPECT_EQ(ocdr_ram_shadow()[4], 0x99) << "a write updates the shadow as well";
}

TEST_F(Proto, StackPointerGoesThroughItsStub) {
    // Low byte first: 20 FE is the address FE20 that the chip's sp reports below.
    const uint8_t sp[2] = {0x20, 0xFE};
    ASSERT_EQ(mon_write(0xFFFF8, 2, sp), 1);
    EXPECT_EQ(trail("T1"), "93@f07f0#09 94");
    std::string rest;
    ASSERT_TRUE(sim->ok("board T1 sp", &rest));
    EXPECT_EQ(rest, "fe20");
}

TEST_F(Proto, EsReadStubFetchesAnyByte) {
    ASSERT_TRUE(sim->ok("board T1 poke 3abcd 5a"));
    uint8_t b = 0;
    ASSERT_EQ(mon_readbyte_es(0x3ABCD, &b), 1);
    EXPECT_EQ(b, 0x5A);
}

TEST_F(Proto, KnownBytesSendNothing) {
    kc_setcacheable(0, 0xFFFF, true);
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(mon_write(0x0100, 4, data), 1);
    // Drops the packets of the first write, so that the repeated write and the read must add none
    // of their own.
    trail("T1");
    ASSERT_EQ(mon_write(0x0100, 4, data), 1);
    uint8_t back[4] = {};
    ASSERT_EQ(mon_read(0x0100, 4, back), 1);
    EXPECT_EQ(std::memcmp(back, data, 4), 0);
    EXPECT_EQ(trail("T1"), "") << "equal writes and known reads stay local";
    kc_invalidate(2);
    ASSERT_EQ(mon_read(0x0100, 4, back), 1);
    EXPECT_EQ(trail("T1"), "") << "code flash survives level 2";
    kc_invalidate(1);
    ASSERT_EQ(mon_read(0x0100, 4, back), 1);
    EXPECT_NE(trail("T1"), "");
}

TEST_F(Proto, MirrorWritesForgetTheFlashByteAndClockControlIsTracked) {
    kc_setcacheable(0, 0xFFFF, true);
    // E0000-EFFFF mirrors 0-FFFF, so E0100 stands for flash 0100. Outside that range the hook
    // returns false and leaves *flash alone.
    ocdr_facts().mirror = [](uint32_t a, uint32_t* flash) {
        if (a < 0xE0000 || a >= 0xF0000) return false;
        *flash = a - 0xE0000;
        return true;
    };
    const uint8_t v = 0x42;
    ASSERT_EQ(mon_write(0x0100, 1, &v), 1);
    EXPECT_TRUE(kc_known(0x0100, nullptr));
    ASSERT_EQ(mon_write(0xE0100, 1, &v), 1);
    EXPECT_FALSE(kc_known(0x0100, nullptr)) << "seen through the mirror: no longer known";
    uint8_t clock = 0;
    bool written = true;
    // The poke bypasses the driver, so the 7 has to be learned by the read after it. That read
    // leaves written false; the write of 9 further down turns it true.
    ASSERT_TRUE(sim->ok("board T1 poke fffa4 07"));
    ASSERT_EQ(mon_read(0xFFFA4, 1, &clock), 1);
    ASSERT_TRUE(ocdr_clockctl(&clock, &written));
    EXPECT_EQ(clock, 7);
    EXPECT_FALSE(written);
    const uint8_t c = 0x09;
    ASSERT_EQ(mon_write(0xFFFA4, 1, &c), 1);
    ASSERT_TRUE(ocdr_clockctl(&clock, &written));
    EXPECT_EQ(clock, 9);
    EXPECT_TRUE(written);
}

TEST_F(Proto, BadReplyLatchesUntilTheGateClearsIt) {
    struct Case {
        const char* what;
        std::string fault;
    };
    const Case cases[] = {
        {"bad header", "fault T1 flip 1 0"},
        {"bad echo", "fault T1 flip 1 2"},
    };
    for (const Case& c : cases) {
        uint8_t b;
        ASSERT_EQ(mon_runstub(), 1) << c.what;
        ASSERT_TRUE(sim->ok(c.fault));
        EXPECT_EQ(mon_runstub(), 0) << c.what;
        EXPECT_TRUE(ocdr_link_failed());
        // Counted after the failed run, so the two commands below must fail without raising it.
        const uint32_t n = requests();
        EXPECT_EQ(mon_read(0x2000, 1, &b), 0);
        EXPECT_EQ(adp_option(&b), 0);
        EXPECT_EQ(requests(), n) << c.what << ": nothing sent while latched";
        ocdr_clear_link_failed();
        EXPECT_EQ(mon_read(0x2000, 1, &b), 1) << c.what;
    }
    // Bad replies set the latch but not the error count, unlike the refused write in
    // WriteRefusedAtOnceLosesTheLink.
    EXPECT_EQ(link_errcount(), 0);
}

TEST_F(Proto, GateTurnsTheLatchInto416) {
    const FrameCall call{12, 0, {}, 0};
    auto readOp = [](const FrameCall&) -> int32_t {
        uint8_t b[4];
        return mon_read(0x3000, 4, b) ? 0 : 1;
    };
    ocdr_facts().sessionOpen = true;
    ASSERT_TRUE(sim->ok("fault T1 flip 1 1"));
    // The operation itself returns 1 here; the gate replaces that with 416 and clears the latch,
    // so the same call succeeds next time. The plus turns the captureless lambda into a plain
    // function pointer.
    EXPECT_EQ(frame_run_quiet(call, +readOp), 416);
    EXPECT_FALSE(ocdr_link_failed());
    EXPECT_EQ(frame_run_quiet(call, +readOp), 0);
}

TEST_F(Proto, WriteRefusedAtOnceLosesTheLink) {
    ASSERT_TRUE(sim->ok("fault T1 refusewrite 1"));
    EXPECT_EQ(mon_runstub(), 0);
    EXPECT_EQ(link_errcount(), 1);
    EXPECT_TRUE(ocdr_link_failed()) << "a failed transfer latches like a bad reply";
    const FrameCall info{104, 0, {}, 0};
    auto op = [](const FrameCall&) -> int32_t { return 0; };
    // The operation returns 0, so 265 comes from the gate. Clearing the latch does not bring the
    // link back, whereas after a bad reply it does.
    EXPECT_EQ(frame_run_quiet(info, +op), 265);
    ocdr_clear_link_failed();
    EXPECT_EQ(frame_run_quiet(info, +op), 265) << "for good";
}

TEST_F(Proto, ReadTimeOutIsNotALinkFailure) {
    ASSERT_TRUE(sim->ok("fault T1 noreply 1"));
    const uint8_t req[5] = {0x00, 0x01, 0x00, 0x01, 0x94};
    uint8_t reply[3];
    EXPECT_EQ(ocd_exchange(req, 5, 1000, reply, 3, 100), 0);
    EXPECT_EQ(link_errcount(), 0);
    // Latched commands return 0, so a 1 here also proves that the time-out left the latch clear.
    EXPECT_EQ(mon_runstub(), 1) << "the next command still runs";
}

TEST_F(Proto, ResidentModeSkipsStubRuns) {
    ASSERT_EQ(mon_enter_resident(), 1);
    std::string rest;
    ASSERT_TRUE(sim->ok("board T1 resident", &rest));
    EXPECT_EQ(rest, "1");
    trail("T1");
    EXPECT_EQ(mon_runstub(), 1);
    EXPECT_EQ(mon_loadresident(), 1);
    EXPECT_EQ(trail("T1"), "");
    // Preset to EE so that the 0 checked below must have been stored by mon_call, although the
    // call itself returns 0.
    uint8_t r = 0xEE;
    EXPECT_EQ(mon_call(0x12345, &r), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(trail("T1"), "00 93@f07f0#04 94 93@ffb00#f6 93@f07f0#04 94 06")
        << "a call leaves resident mode and comes back";
    ASSERT_EQ(mon_leave_resident(), 1);
    EXPECT_FALSE(ocdr_resident());
}

TEST_F(Proto, ResidentWritesKeepTheMonitorsBytes) {
    uint8_t data[2] = {0x11, 0x22};
    ASSERT_EQ(mon_write_resident(0xFFB00, 2, data), 1);
    EXPECT_EQ(ocdr_ram_shadow()[0], 0x11);
    // peek asks the simulator directly, past the driver's shadow: the shadow has the new 11 while
    // the chip keeps the first two bytes of mon_resident().
    const std::string rest = hwsimtest::Board(*sim, "T1").peek(0xFFB00, 2);
    char want[8];
    std::snprintf(want, sizeof want, "%02x%02x", mon_resident()[0], mon_resident()[1]);
    EXPECT_EQ(rest, want);
}

TEST_F(Proto, AdapterCommandsAndTheirLocalAnswers) {
    uint32_t number = 0, suffix = 0, hz = 0;
    ASSERT_EQ(adp_versionnumber(&number, &suffix), 1);
    EXPECT_EQ(number, 406u);
    EXPECT_EQ(suffix, 1u);
    ASSERT_EQ(adp_clockcount(&hz), 1);
    EXPECT_EQ(hz, 8000000u);
    uint16_t mv = 0;
    ASSERT_EQ(adp_monversion(&mv), 1);
    EXPECT_EQ(mv, 937);
    uint8_t conn[5];
    // The second byte decides: 2 marks the target lost once adp_connstate has read it, and the 1
    // set further down lifts that again.
    ASSERT_TRUE(sim->ok("board T1 conn 1 2 0 0 70"));
    ASSERT_EQ(adp_connstate(conn), 1);
    EXPECT_TRUE(ocdr_target_lost());
    uint8_t b;
    EXPECT_EQ(mon_read(0x100, 1, &b), 0) << "a lost target latches every monitor command";
    EXPECT_TRUE(ocdr_link_failed());
    ocdr_clear_link_failed();
    ASSERT_TRUE(sim->ok("board T1 conn 1 1 0 0 70"));
    ASSERT_EQ(adp_connstate(conn), 1);
    EXPECT_FALSE(ocdr_target_lost());
    trail("T1");
    ASSERT_EQ(adp_setmodes(0, 0xFF), 1);
    EXPECT_EQ(trail("T1"), "") << "a request that changes nothing";
    ASSERT_EQ(adp_setmodes(2, 5), 1);
    EXPECT_EQ(trail("T1"), "a0a");
    ocdr_facts().hotAttach = 2;
    ASSERT_EQ(adp_connstate(conn), 1);
    const uint8_t hot[5] = {2, 1, 2, 2, 0x70};
    EXPECT_EQ(std::memcmp(conn, hot, 5), 0);
    ASSERT_EQ(adp_break(), 1);
    ocdr_hot_begin();
    uint8_t img[2];
    // The read straddles F0000: FF for the last byte below it, 00 for the first byte from it on.
    // The empty trail afterwards covers the state query and the break too, since the trail was
    // last read before hotAttach became 2.
    ASSERT_EQ(mon_read(0xEFFFF, 2, img), 1);
    EXPECT_EQ(img[0], 0xFF);
    EXPECT_EQ(img[1], 0x00);
    EXPECT_EQ(trail("T1"), "") << "hot attach 2 answers locally";
    ocdr_facts().hotAttach = 0;
    uint8_t st = 0xFF;
    const uint8_t data[300] = {};
    // The data goes out in two pieces, fd and 2f in the trail: 253 + 47 = 300.
    ASSERT_EQ(dcu_write(0x1234, 300, data, &st), 1);
    EXPECT_EQ(trail("T1"), "d01 d01 dfd d2f");
}

} // namespace
