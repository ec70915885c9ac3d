// The monitor connect, the break context and resume against hwsim's chip,
// the stack move, the connect ladder and the bootloader recovery.
#include "ocdsession.h"

#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The simulator is started by each test and not in a SetUp, so that a test can choose its board
// and prepare the memory before it opens a session.
class OcdConnect : public ::testing::Test {
  protected:
    void start(const std::string& board = "tapstick2:instance=T1") {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{board});
        ASSERT_TRUE(sim->ready());
    }
    // The session is closed while the simulator still runs. This also covers a test that an ASSERT
    // ended early, and one that never got a simulator.
    void TearDown() override {
        ocdtest::closeSession();
        std::string why;
        if (sim) {
            EXPECT_TRUE(sim->stop(&why)) << why;
        }
    }
    // One string per frame, split at white space, so that tests can compare whole sequences or
    // count from the end.
    std::vector<std::string> log(const char* inst = "T1") {
        std::string rest;
        EXPECT_TRUE(sim->ok(std::string("board ") + inst + " log", &rest));
        std::istringstream in(rest);
        std::vector<std::string> out;
        for (std::string s; in >> s;)
            out.push_back(s);
        return out;
    }
    std::string peek(const char* addr, int n) {
        return hwsimtest::Board(*sim, "T1").peek(uint32_t(std::strtoul(addr, nullptr, 16)),
                                                 uint32_t(n));
    }
    // Declared before sim, which is built with it: members are destroyed in reverse order, so the
    // runtime outlasts the simulator that uses it.
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
};

TEST_F(OcdConnect, ConnectSendsItsCommandsInOrder) {
    start();
    ASSERT_EQ(ocdtest::openSession(0), 0);
    // The log is cleared before the session closes, so the full comparison also proves that
    // closing and reopening send no frame ahead of the reset.
    ASSERT_TRUE(sim->ok("board T1 log clear"));
    ocdtest::closeSession();
    ASSERT_EQ(ocdtest::openSession(0x20), 0);
    // The order matters where one answer feeds the next: the stack pointer gives S = 0xFE1B, the
    // frame is read there, and the stack then moves to S + 5 = 0xFE20, sent as 0xFE1D because
    // register 0 is set three below the address asked for.
    const std::vector<std::string> want = {
        "00ff000b53",       // the reset into the monitor
        "00ff00100200",     // SETRATE 0x200
        "000100043e",       // GETCTX
        "000100013f",       // CONFIRM
        "0001000240",       // IDENT of the context read
        "0001000149fffb01", // the four clock registers
        "0001000149ffa101", "0001000149ffa001", "0001000149f8d701",
        "000100024b00",     // the stack pointer
        "0001000149fede01", // the monitor's own 0xFEDE
        "0001000549fe1b05", // the frame at S; clearing bit 6 of 0xF8D7 changes
                            // nothing that the cache holds
        "000100014c00fe1d", // the stack moved to S + 5
        "000100014af8d701", // bit 6 set
        "0001000449fefa04", // the register area
        "0001000149fff001", // IMS
        "0001000149fff401", // IXS
        "0001000240",       // IDENT
    };
    std::vector<std::string> got = log();
    // Frames are cut to 16 digits, which keeps command, address and count but drops the data
    // behind them, such as the byte written to 0xF8D7.
    for (std::string& s : got)
        s = s.substr(0, std::min<size_t>(s.size(), 16));
    EXPECT_EQ(got, want);
    EXPECT_EQ(ocd_link_rate(), 0x0200);
}

TEST_F(OcdConnect, BreakContextAndResumeFollowTheChip) {
    start();
    // PC 0x1234 from the reset vector, X A C B E D L H and 0xFEDF.
    ASSERT_TRUE(sim->ok("board T1 poke 0 3412"));
    // The memory is filled before the session opens, because the connect resets the chip, which
    // loads the PC from the vector, and then reads the registers into the context.
    ASSERT_TRUE(sim->ok("board T1 poke fef8 1122334455667788"));
    ASSERT_TRUE(sim->ok("board T1 poke fedf 99"));
    ASSERT_EQ(ocdtest::openSession(0x20), 0); // resets the chip: PSW 0x02, SP 0xFE20
    const OcdBreakContext& bc = ocd_break_context();
    // The registers end up in three places: the frame holds X, A, PC low, PC high and PSW, the
    // area C, E and D, and the monitor context H, L, B and the byte from 0xFEDF.
    const uint8_t frame[5] = {0x11, 0x22, 0x34, 0x12, 0x02};
    EXPECT_EQ(std::vector<uint8_t>(bc.frame, bc.frame + 5), std::vector<uint8_t>(frame, frame + 5));
    EXPECT_EQ(std::vector<uint8_t>(bc.area, bc.area + 3), (std::vector<uint8_t>{0x33, 0x55, 0x66}));
    const uint8_t* ctx = ocd_mon_context();
    EXPECT_EQ(std::vector<uint8_t>(ctx, ctx + 4), (std::vector<uint8_t>{0x88, 0x77, 0x44, 0x99}));
    EXPECT_EQ(ocd_work_bytes()[1], 0x99);
    EXPECT_EQ(bc.stack_word, 0xFE20) << "the user's stack pointer before the break";
    EXPECT_EQ(bc.stack_base, 0xFE20);

    // The register Parts change the context; resume gives the chip it.
    OcdBreakContext& w = ocd_break_context();
    // These change X to 0xA1, the low byte of the PC from 0x34 to 0x78 and C to 0xC3; A, E, D and
    // the PC's high byte stay, which the peek after the resume checks too.
    w.frame[0] = 0xA1;
    w.frame[2] = 0x78;
    w.area[0] = 0xC3;
    // In the order H, L, B. The fourth byte is not what 0xFEDF ends up with: the work bytes set
    // next put 0x5F there.
    const uint8_t four[4] = {0xB1, 0xB2, 0xB3, 0x00};
    ocd_set_mon_context(four);
    ocd_set_work_bytes(0x5E, 0x5F);
    // The chip runs after the resume: a branch to itself keeps its PC.
    ASSERT_TRUE(sim->ok("board T1 poke 1278 9b7812"));
    ASSERT_EQ(ocd_mon_resume(), 1);
    // Register 0 is back at 0xFE20, low byte first: the resume has taken the break's frame off the
    // user's stack.
    EXPECT_EQ(peek("ff1c", 2), "20fe");
    EXPECT_EQ(peek("fef8", 8), "a122c3b35566b2b1") << "X A C B E D L H";
    EXPECT_EQ(peek("fede", 2), "5e5f");
    ASSERT_EQ(ocd_adp_break(), 1);
    uint8_t sp[2];
    // The frame is fetched by hand from where the break pushed it: five bytes below 0xFE20 is
    // 0xFE1B, the value register 0 must show as well.
    ASSERT_EQ(ocd_mon_read_raw(0xFE1B, 5, w.frame), 1);
    EXPECT_EQ(w.frame[2], 0x78) << "BREAK pushes the PC the resume gave";
    ASSERT_EQ(ocd_mon_read_raw(0xFF1C, 2, sp), 1);
    EXPECT_EQ(sp[0] | sp[1] << 8, 0xFE1B);
}

TEST_F(OcdConnect, StackMoveSetsRegisterZero) {
    start();
    ASSERT_EQ(ocdtest::openSession(0x20), 0);
    // Register 0 gets 0xFED0 - 3 = 0xFECD, while stack_word keeps the address that was asked for.
    ASSERT_EQ(ocd_mon_move_stack(0xFED0), 1);
    std::string rest;
    ASSERT_TRUE(sim->ok("seen T1 requests", &rest));
    // Only the text after the first blank is the request; without a blank, npos + 1 is 0 and the
    // whole answer is compared.
    EXPECT_EQ(rest.substr(rest.find(' ') + 1), "000100014c00fecd");
    EXPECT_EQ(ocd_break_context().stack_word, 0xFED0);
    uint16_t sp = 0;
    ASSERT_EQ(ocd_mon_sp(&sp), 1);
    EXPECT_EQ(sp, 0xFECD) << "from the cache, as set";
}

// The cases build on each other and must keep their order: 0x10 starts the chip only because 0x01
// has just put it into held reset, and 0x12 does nothing because 0x10 has ended that.
TEST_F(OcdConnect, ResetCodesAsTheChipTakesThem) {
    start();
    ASSERT_EQ(ocdtest::openSession(0x20), 0);
    struct Case {
        uint8_t code;
        const char* reg0; // after the code, register 0 having been 0
        uint8_t held;     // status byte 2: 1 while reset is held, else 2
    } cases[] = {
        {0x03, "fe1b", 2}, {0x13, "fe1b", 2}, {0x83, "fe1b", 2},
        {0x01, "0000", 1}, {0x10, "fe1b", 2}, // leaving the held reset starts in the monitor
        {0x12, "0000", 2},                    // not held: nothing happens
    };
    for (const Case& c : cases) {
        std::string rest;
        // Register 0 is cleared before each code, so fe1b afterwards proves that this code, and
        // not an earlier one, brought the chip into the monitor.
        ASSERT_TRUE(sim->ok("board T1 reg0 0"));
        uint8_t res = 0xEE;
        ASSERT_EQ(ocd_adp_reset(c.code, &res), 1) << int(c.code);
        ASSERT_TRUE(sim->ok("board T1 reg0", &rest));
        EXPECT_EQ(rest, c.reg0) << int(c.code);
        uint8_t run, mon, third, fourth, fifth;
        ASSERT_EQ(ocd_adp_status(&run, &mon, &third, &fourth, &fifth), 1);
        EXPECT_EQ(third, c.held) << int(c.code);
        EXPECT_EQ(mon, c.held == 1 ? 2 : 1) << int(c.code) << ": in the monitor unless reset is held";
    }
    ASSERT_TRUE(sim->ok("board T1 reg0 0"));
    ASSERT_EQ(ocd_adp_break(), 1) << "the held reset locked monitor commands out";
    const uint8_t one = 0x01;
    ASSERT_EQ(ocd_mon_write_raw(0xF8C4, 1, &one), 1);
    // The peek shows memory order, low byte first, so 1bfe is the same 0xFE1B that the reg0
    // command prints as fe1b.
    EXPECT_EQ(peek("ff1c", 2), "1bfe") << "0x01 at 0xF8C4 resets into the monitor";
}

// The ladder takes a plain function without arguments, so the count has to live outside the test;
// it is set back to 0 for each case.
int linkSetups = 0;
int countLinkSetup() {
    ++linkSetups;
    return 1;
}

TEST_F(OcdConnect, LadderCodesByWhenTheMonitorAnswers) {
    // An answer of 73 instead of 53 adds 0x40 to the code, and an answer that comes only after a
    // link setup adds 1: "erase 73" gives 0x20 + 0x40 + 1 = 0x61. The setups column tells how far
    // the ladder went: 0, 1 or 2 setups, with failure after the second.
    struct Case {
        const char* ladder;
        int32_t rc;
        uint8_t code;
        int setups;
    } cases[] = {
        {"always 53", 0, 0x20, 0},  {"always 73", 0, 0x60, 0}, {"erase 53", 0, 0x21, 1},
        {"erase 73", 0, 0x61, 1},   {"block0 53", 0, 0x21, 2}, {"block0 73", 0, 0x61, 2},
        {"never", 0x01A0, 0x00, 2},
    };
    start();
    for (const Case& c : cases) {
        // Plugging in again gives each case a new board, so that block 0 as an earlier case
        // rewrote it does not help the next one.
        ASSERT_TRUE(sim->ok("unplug T1"));
        ASSERT_TRUE(sim->ok("plug tapstick2:instance=T1"));
        ASSERT_TRUE(sim->ok(std::string("board T1 ladder ") + c.ladder));
        // This succeeds even for "never", so opening with code 0 does not need the monitor; the
        // ladder does the connecting.
        ASSERT_EQ(ocdtest::openSession(0), 0) << c.ladder;
        linkSetups = 0;
        EXPECT_EQ(ocd_connect_ladder(countLinkSetup), c.rc) << c.ladder;
        EXPECT_EQ(linkSetups, c.setups) << c.ladder;
        if (c.rc == 0) {
            EXPECT_EQ(ocd_session_facts().conn_code, c.code) << c.ladder;
            EXPECT_EQ(ocd_mon_version(), 120u) << c.ladder;
        }
        if (std::string(c.ladder).rfind("block0", 0) == 0) {
            // Address 0x82 is 130, so the middle byte is the one at 131, with a blank 0xFF on each
            // side.
            EXPECT_EQ(peek("82", 3), "ffedff") << "block 0 rewritten with V at 131";
        }
        ocdtest::closeSession();
    }
}

TEST_F(OcdConnect, BootloaderEntryAndItsFailures) {
    uint8_t packet[278];
    ocd_block0_packet(0xED, packet);
    EXPECT_EQ(packet[151], 0xED);
    EXPECT_EQ(packet[277], 0x03);
    // The 256 data bytes start at index 20, as 151 - 131 shows, and are 0xFF apart from the one V.
    // 255 * 0xFF + 0xED ends in 0xEE, so the checksum byte is 0x12 and the sum wraps to 0.
    EXPECT_EQ(uint8_t(255 * 0xFF + 0xED + packet[276]), 0) << "the checksum";

    start();
    ASSERT_EQ(ocdtest::openSession(0), 0);
    ASSERT_TRUE(sim->ok("board T1 log clear"));
    ASSERT_EQ(ocd_prg_enter(), 1);
    EXPECT_EQ(ocd_prg_version(), 103u);
    ASSERT_EQ(ocd_prg_enter(), 1);
    int versions = 0, signatures = 0;
    for (const std::string& s : log()) {
        versions += s == "00020013020005000a02005b";
        signatures += s == "00020013020005001f02005b";
    }
    EXPECT_EQ(signatures, 2);
    EXPECT_EQ(versions, 1) << "the second entry skips the version query";
    // A data frame whose checksum is wrong is refused.
    static const uint8_t program[] = {0x00, 0x02, 0x00, 0x13, 0x01, 0x00, 0x05, 0x01,
                                      0x00, 0x5B, 0x8D, 0x80, 0x01, 0x07, 0x40, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0xFF, 0xBA, 0x03};
    uint8_t r[32];
    ASSERT_EQ(ocd_exchange(program, sizeof program, 1000, r, 12, 1000), 1);
    // Byte 9 of the answer is the verdict: 0x06 for a frame that was taken, 0x15 below for one
    // that was refused.
    EXPECT_EQ(r[9], 0x06);
    ocd_block0_packet(0x11, packet);
    packet[276] ^= 1;
    ASSERT_EQ(ocd_exchange(packet, sizeof packet, 1000, r, 25, 1000), 1);
    EXPECT_EQ(r[9], 0x15);
    // Had the refused packet been programmed, its 0x11 would stand here at 131.
    EXPECT_EQ(peek("83", 1), "00") << "nothing written";
    ocd_prg_exit();

    ASSERT_TRUE(sim->ok("board T1 sync never"));
    // Without synchronisation the erase fails, but it must still take the adapter out of
    // programming mode.
    EXPECT_EQ(ocd_prg_chip_erase(), 0);
    const std::vector<std::string> l = log();
    // The log also holds the earlier entries of this test, so the closing frames are found by
    // counting from its end.
    EXPECT_EQ(l.back(), "00cc000102") << "back in mode 2";
    EXPECT_EQ(l[l.size() - 4], "000100021900") << "programming mode left";
}

TEST_F(OcdConnect, SerialAdapterProgrammingMode) {
    start("ltpx1:instance=S1,com=COM5");
    ASSERT_EQ(ocdtest::openSession(0), 0);
    ASSERT_EQ(ocd_prg_enter(), 1);
    EXPECT_EQ(ocd_prg_version(), 103u);
    ASSERT_EQ(ocd_prg_write_block0(0x5A), 1);
    std::string rest;
    ASSERT_TRUE(sim->ok("board S1 peek 83 1", &rest));
    EXPECT_EQ(rest, "5a");
    ASSERT_TRUE(sim->ok("board S1 log", &rest));
    EXPECT_NE(rest.find("00ff000bff"), std::string::npos) << "entered by reset code 0xFF";
    // This test does not call ocd_prg_exit, yet the leaving code is expected in the log once block
    // 0 has been written.
    EXPECT_NE(rest.find("00ff000bfe"), std::string::npos) << "left by 0xFE";
}

} // namespace
