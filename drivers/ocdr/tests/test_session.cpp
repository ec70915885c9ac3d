// ocddrvr's connection to hwsim's second-core chip laid out from the
// sample chip: the modes, the clock measurement with its growing reset
// hold, the target-control attempts and the monitor check.
#include "ocdr_fixture.h"
#include "ocdr_flash.h"
#include "ocdr_prog.h"
#include "ocdr_session.h"

#include <cstdio>
#include <string>

namespace {

const uint8_t kId[10] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};

class Session : public ocdrtest::Driver {
  protected:
    // The adapter kind and its keys before the chip.
    virtual std::string adapter() const { return "tapstick2:instance=T1"; }
    void SetUp() override {
        start({adapter() + ",chip=" + MVX_DEVICE_DIR + "/dr1088.zjq"});
        ASSERT_EQ(ocdr::exstate_check(), 0);
        ocdr_facts().sessionOpen = true;
        ASSERT_EQ(ocdr::dev_readev(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        ASSERT_EQ(ocdr::dev_readtables(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        ocdr::stat_poll();
        mon_selectimage();
        board("program c4 112233445566778899aa");
        board("program 0 d000d400");
        board("program ce 3412");
    }
    void TearDown() override {
        ocdr_reset_session();
        ocdr_settings() = OcdrSettings{};
        ocdr_reset_prog();
        ocdr_reset_flash();
        ocdr_reset_units();
        Driver::TearDown();
    }
    // The session's mode told to the adapter, then the ID and kind 1.
    int32_t connect(uint16_t mode, const uint8_t* id, uint8_t* status) {
        ocdr::sess_setcommode(mode);
        uint8_t r[3];
        EXPECT_TRUE(adp_linkspeed(uint8_t(mode), 0xFF, 0xFF, r));
        EXPECT_TRUE(adp_idcode(id));
        ocdr::unit_setidcode(id);
        trail("T1");
        return ocdr::sess_connect(0, 1, status);
    }
    void blankChipGetsTheMonitor();
};

TEST_F(Session, ModesAndMeasuredClock) {
    struct Case {
        uint32_t request;
        uint16_t mode;
        int32_t rc;
        uint16_t use;
    };
    const Case cases[] = {{1, 1, 0, 1}, {1, 2, 1024, 0}, {2, 1, 0, 2}, {2, 2, 0, 2},
                          {3, 1, 0, 1}, {3, 2, 0, 2},    {3, 3, 1024, 0}};
    for (const Case& c : cases) {
        ocdr_reset_session();
        ocdr::sess_setcommodes(c.request);
        uint16_t use = 0;
        EXPECT_EQ(ocdr::sess_checkmode(c.mode, &use), c.rc) << c.request << " " << c.mode;
        if (!c.rc) {
            EXPECT_EQ(use, c.use) << c.request << " " << c.mode;
        }
    }
    ocdr_reset_session();
    uint16_t use = 0;
    EXPECT_EQ(ocdr::sess_checkmode(1, &use), 1024); // nothing supported yet
    ocdr::sess_setcommodes(7);
    EXPECT_EQ(ocdr::sess_commodes(), 0u);
    ocdr_settings().hotAttachMode = 1;
    ocdr::sess_setcommodes(3);
    EXPECT_EQ(ocdr::sess_commodes(), 2u);

    EXPECT_EQ(ocdr::sess_clockof(937), 8000000u);
    EXPECT_EQ(ocdr::sess_clockof(1000), 7496000u); // division first
}

TEST_F(Session, FirstConnectionAttachesAndReconnects) {
    uint8_t st = 9;
    ASSERT_EQ(connect(2, kId, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(ocdr_status_model().connected);
    EXPECT_EQ(mon_chip().measuredHz, 8000000u);
    const std::string t = trail("T1");
    // 0C 2, the count, the chip's type and the probes in the programming
    // mode, 0B 23, the monitor, 0B 0, the set-up, 0A 01, 0C 10, a poll.
    EXPECT_EQ(t.find("a0c a1d l01 l01 p10"), 0u) << t;
    EXPECT_EQ(count(t, "f14"), 3u) << t;
    EXPECT_NE(t.find(" a0b 90 a0b "), std::string::npos) << t;
    EXPECT_NE(t.find(" a0a a0c a07"), std::string::npos) << t;
    // The reset context from the vector at CE and the register copies.
    EXPECT_EQ(ocdr::ctx().pc[0], 0x34);
    EXPECT_EQ(ocdr::ctx().pc[1], 0x12);
    EXPECT_EQ(ocdr::ctx().psw, 0x06);
    EXPECT_EQ(peek(0xF07EA, 4), "000f0008");
    // FFF89: bit 6 without hot attach, bits 1 and 2 against the
    // environment flags.
    const unsigned env = ocdr::env_flags();
    EXPECT_EQ(std::stoul(peek(0xFFF89, 1), nullptr, 16) & 0x46,
              0x40u | (env & 1 ? 0 : 2) | (env & 2 ? 0 : 4));
    std::string kept;
    ASSERT_TRUE(sim->ok("board T1 kept", &kept));
    EXPECT_EQ(kept.substr(kept.size() - 2), "00");
    EXPECT_EQ(count(t, "f40"), 0u) << "the monitor matched: nothing written";

    // A reconnection measures again and connects with 3.
    ASSERT_EQ(ocdr::sess_connect(0, 0, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(count(trail("T1"), "a1d"), 1u);
}

TEST_F(Session, RefusedIdAndForcedStatuses) {
    uint8_t wrong[10] = {};
    uint8_t st = 9;
    EXPECT_EQ(connect(2, wrong, &st), 0);
    EXPECT_EQ(st, 2);
    EXPECT_FALSE(ocdr_status_model().connected);

    // Status 1 on a reconnection is 416 at once; an unknown one too.
    board("tstatus 1");
    EXPECT_EQ(ocdr::sess_connect(0, 0, &st), 416);
    board("tstatus 7");
    EXPECT_EQ(ocdr::sess_connect(0, 0, &st), 416);
    // Status 3: the programming mode answers.
    board("tstatus 3");
    EXPECT_EQ(ocdr::sess_connect(0, 0, &st), 0);
    EXPECT_EQ(st, 3);
    // Status 1 on every attempt: installed each time, the third attempt
    // also pulses 24 and 25 first, then the attempts are used up.
    board("tstatus 1");
    EXPECT_EQ(connect(2, kId, &st), 416);
    const std::string t = trail("T1");
    EXPECT_EQ(count(t, "f40@0-ff"), 3u) << t;
    EXPECT_EQ(count(t, "a0b"), 5u) << t;
    EXPECT_EQ(ocdr_settings().manualResetTime, 0u);

    // A broken 0B reply.
    board("tstatus off");
    board("fail a0b 1");
    EXPECT_EQ(connect(2, kId, &st), 416);
}

TEST_F(Session, MonitorOfTheOtherModeIsRewritten) {
    // The one-wire monitor while the session asks for two: the probes mark
    // mode 1, the blocks are erased from the last one down and the monitor
    // written through the programming mode; then the chip connects.
    board("program 0 d400d000");
    uint8_t st = 9;
    ASSERT_EQ(connect(2, kId, &st), 0);
    EXPECT_EQ(st, 0);
    std::string t = trail("T1");
    EXPECT_EQ(count(t, "fsame"), 1u) << t;
    EXPECT_NE(t.find("f22@c000-ffff f22@8000-bfff f22@4000-7fff f22@0-3fff"), std::string::npos) << t;
    EXPECT_NE(t.find("f40@0-ff fdata f40@ff00-ffff fdata"), std::string::npos) << t;
    EXPECT_EQ(peek(0, 4), "d000d400");
    EXPECT_EQ(peek(0xC4, 2), "ffff") << "the ID went with the erase: any one is taken";

    // Matching now: nothing is written again.
    ASSERT_EQ(connect(2, kId, &st), 0);
    EXPECT_EQ(count(trail("T1"), "f40"), 0u);

    // Forcible erase rewrites it at every first connection.
    ocdr_settings().forcibleFlashErase = 1;
    ASSERT_EQ(connect(2, kId, &st), 0);
    t = trail("T1");
    EXPECT_EQ(count(t, "f14"), 0u) << "no probe";
    EXPECT_EQ(count(t, "f40@0-ff"), 1u) << t;
    // Flash programming disabled: the installation is refused.
    ocdr_settings().disableFlashProgram = 1;
    EXPECT_EQ(connect(2, kId, &st), kOcdrFlashDisabled);
}

// A blank area at 0 answers the first probe with 10: installed. Older
// programming firmware and one wire take the whole image (three more frames
// and the last one).
void Session::blankChipGetsTheMonitor() {
    board("program 0 ffffffff");
    board("progver 320");
    uint8_t st = 9;
    ocdr::sess_setcommodes(3);
    ASSERT_EQ(connect(1, kId, &st), 0);
    EXPECT_EQ(st, 0);
    const std::string t = trail("T1");
    EXPECT_EQ(count(t, "f14"), 1u) << t;
    EXPECT_NE(t.find("f40@0-ff fdata f40@fc00-ffff fdata fdata fdata fdata"), std::string::npos)
        << t;
    EXPECT_EQ(peek(0, 4), "d400d000");
    char want[8];
    std::snprintf(want, sizeof want, "%02x%02x", mon_image()[0], mon_image()[1]);
    EXPECT_EQ(peek(0xFC00, 2), want);
}

// The LT/PX-1: the programming firmware entered with reset code FF, every
// frame's statuses in one reply.
class SerialSession : public Session {
    std::string adapter() const override { return "ltpx1:instance=T1,com=COM5"; }
};

TEST_F(SerialSession, BlankChipGetsTheMonitor) {
    blankChipGetsTheMonitor();
}

TEST_F(Session, BlankChipGetsTheMonitor) {
    blankChipGetsTheMonitor();
    uint8_t st = 9;

    // The programming mode cannot be entered: 416.
    board("program 0 ffffffff");
    for (const char* cmd : {"pstatus 110 1 2", "pstatus 114 1 2", "pstatus 111 1 2"})
        board(cmd);
    EXPECT_EQ(connect(1, kId, &st), 416);
}

TEST_F(Session, ChipTypeFromTheSignature) {
    struct Case {
        const char* name;
        const char* version;
        uint16_t type;
    };
    const Case cases[] = {{"KZ9P116", "320", 100}, {"KZ9P116", "330", 330}, {"KZ9P118", "329", 100},
                          {"KZ9P119", "320", 330}, {"KZ9R100", "100", 330}};
    for (const Case& c : cases) {
        board(std::string("progname ") + c.name);
        board(std::string("progver ") + c.version);
        ocdr_reset_prog();
        ocdr::chip_settype(0);
        EXPECT_EQ(ocdr::chip_type(), c.type) << c.name << " " << c.version;
    }
    // Known types stay; hot attach is always 100.
    board("progver 320");
    EXPECT_EQ(ocdr::chip_type(), 330);
    ocdr_settings().hotAttachMode = 1;
    EXPECT_EQ(ocdr::chip_type(), 100);
    // The programming frame ends back in debugging mode with the ID and
    // the line mode sent again.
    const std::string t = trail("T1");
    EXPECT_NE(t.find("fc0 fc5 p19 l01 l01 a07 a02 a1b"), std::string::npos) << t;
}

TEST_F(Session, ResetHoldGrowsUntilTheClockShows) {
    // Shown from the second holding request: 0, 100, then 200 succeeds and
    // is kept (counted, not timed, so that a loaded machine sees the same).
    board("clockhold after 2");
    uint8_t st = 9;
    ASSERT_EQ(connect(2, kId, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ocdr_settings().manualResetTime, 200u);

    // Shown only after five holds: 0 -> 100 -> 200 -> 500 -> 1000, then 416.
    ocdr_settings().manualResetTime = 0;
    board("clockhold after 5");
    EXPECT_EQ(connect(2, kId, &st), 416);
    EXPECT_EQ(st, 4);
    EXPECT_EQ(ocdr_settings().manualResetTime, 1000u);
    const std::string t = trail("T1");
    EXPECT_EQ(count(t, "a1d"), 5u) << t;
    EXPECT_NE(t.find("a0a"), std::string::npos) << t; // released again
}

TEST_F(Session, ResetKeepsTheUsersRam) {
    uint8_t st = 9;
    ASSERT_EQ(connect(2, kId, &st), 0);
    // Without the save the monitor's start-up is seen (FFB00-FFBFF is
    // the driver's own window, kept by its shadow).
    board("poke ffc00 a1a2");
    ASSERT_EQ(ocdr::sess_connect(0, 0, &st), 0);
    EXPECT_EQ(peek(0xFFC00, 2), "eeee");

    board("poke f0800 b1b2");
    board("poke ffc00 a1a2");
    board("poke ffe1e d1d2");
    board("poke ffee0 0102");
    board("poke ffefe 0304");
    ASSERT_EQ(ocdr::sess_resetmon(&st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(peek(0xFFC00, 2), "a1a2");
    EXPECT_EQ(peek(0xFFE1E, 2), "d1d2");
    EXPECT_EQ(peek(0xFFEE0, 2), "0102");
    EXPECT_EQ(peek(0xFFEFE, 2), "0304");
    // The sample chip's mirror window lies at F3000: F0800 is not kept.
    EXPECT_EQ(peek(0xF0800, 2), "eeee");

    // A failed reconnection ends with its code.
    board("tstatus 1");
    EXPECT_EQ(ocdr::sess_resetmon(&st), 416);
}

} // namespace
