// The checker's packet forms and link against a private hwsim: the bytes
// each builder sends, the success tests and their log lines, the LT/PX-1's
// firmware query and the serial settings left behind.
#include "../src/link.h"
#include "../src/packets.h"
#include "../src/selfprog.h"
#include "serial.h"

#include <utiltest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string hex(const std::vector<uint8_t>& v, size_t n = 64) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < v.size() && i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", v[i]);
        s += b;
    }
    return s;
}

class Packets : public ::testing::Test {
  protected:
    bool start(const std::vector<std::string>& boards) {
        env = std::make_unique<utiltest::UtilEnv>("ocdprobe", boards);
        return env->ready();
    }
    void TearDown() override {
        chkLinkClose();
        std::string why;
        if (env) {
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
    }
    std::unique_ptr<utiltest::UtilEnv> env;
    std::string logged;
    ChkCommands cmd{[this](const std::string& t) { logged += t; }};
};

TEST(PacketForms, Pieces32AndRegisterCodes) {
    struct Case {
        uint8_t unit;
        uint32_t len;
        std::vector<std::pair<uint32_t, uint8_t>> pieces; // bytes, count byte
    };
    const Case cases[] = {
        {4, 3000, {{1024, 0}, {1024, 0}, {952, 238}}},
        {1, 256, {{256, 0}}},
        {2, 514, {{512, 0}, {2, 1}}},
        {1, 0, {}},
        {3, 12, {}}, // no such unit
    };
    for (const Case& c : cases) {
        const auto got = chkPieces32(c.unit, c.len);
        ASSERT_EQ(got.size(), c.pieces.size()) << int(c.unit) << " " << c.len;
        uint32_t off = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].offset, off);
            EXPECT_EQ(got[i].bytes, c.pieces[i].first);
            EXPECT_EQ(got[i].count, c.pieces[i].second);
            off += got[i].bytes;
        }
    }
    EXPECT_EQ(hex(chkForm32(2, {0x4E, 0, 0}, 1)), "0002000300014e0000");
    EXPECT_EQ(chkReg32Code(0), 0);
    EXPECT_EQ(chkReg32Code(31), 124);
    EXPECT_EQ(chkReg32Code(32), 0x80);
    EXPECT_EQ(chkReg32Code(49), 0x80 + 6 * 17);
}

// Against the first core's TAPSTICK2: what goes out and what is logged.
TEST_F(Packets, AdapterAndMonitorCommands) {
    ASSERT_TRUE(start({"tapstick2:instance=T1"}));
    ASSERT_TRUE(env->sim->ok("board T1 version V4.03"));
    ASSERT_TRUE(env->sim->ok("board T1 hwversion 0102"));
    ASSERT_EQ(chkLinkOpen(CHK_LINK_TAPSTICK2), 1);

    uint8_t text[48] = {};
    EXPECT_EQ(cmd.adapter(0x01, nullptr, text), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "V4.03");
    uint8_t board[4] = {};
    EXPECT_EQ(cmd.adapter(0x0E, nullptr, board), 0);
    EXPECT_EQ(hex({board, board + 4}), "01024100");
    EXPECT_EQ(cmd.selectFirmware(2), 1);
    EXPECT_EQ(hex(cmd.request()), "00cc000102");

    // 0B answered with a status byte in place of the header.
    struct ModeCase {
        uint8_t mode;
        const char* log;
    };
    for (const ModeCase& c : {ModeCase{0x01, "Emulator Command(0B) error:ret=02H\r\n"},
                              ModeCase{0x23, ""}, ModeCase{0x63, ""}}) {
        char line[40];
        std::snprintf(line, sizeof line, "board T1 resetreply %02x 02", c.mode);
        ASSERT_TRUE(env->sim->ok(line));
        logged.clear();
        EXPECT_EQ(cmd.adapterMode(c.mode), 2) << int(c.mode);
        EXPECT_EQ(logged, c.log) << int(c.mode);
    }
    ASSERT_TRUE(env->sim->ok("board T1 resetreply off"));
    EXPECT_EQ(cmd.adapterMode(0x01), 0);

    // A read of 256 bytes: count byte 0, RL 256.
    std::vector<uint8_t> data(256);
    EXPECT_EQ(cmd.monRead49(0xFE00, 256, data.data()), 1);
    EXPECT_EQ(hex(cmd.request()), "0001010049fe0000");
    EXPECT_EQ(cmd.reply().size(), 258u);

    // A refused echo fails with the command's line.
    ASSERT_TRUE(env->sim->ok("unplug T1"));
    logged.clear();
    EXPECT_EQ(cmd.adapter(0x0E, nullptr, board), -1);
    EXPECT_EQ(cmd.selectFirmware(0), 0);
    EXPECT_EQ(logged, "Emulator Command(0E) Error\r\n")
        << "firmware select logs no failed transfer";
}

// The second core's monitor: 92 and 93 send the address low byte first.
TEST_F(Packets, PageCommandsLowByteFirst) {
    ASSERT_TRUE(start({"tapstick2:instance=T2,core=r"}));
    ASSERT_EQ(chkLinkOpen(CHK_LINK_TAPSTICK2), 1);
    const uint8_t bytes[3] = {0x11, 0x22, 0x33};
    EXPECT_EQ(cmd.monWrite93(0xFE12, 3, bytes), 1);
    EXPECT_EQ(hex(cmd.request()), "000100019312fe03112233");
    uint8_t back[3] = {};
    EXPECT_EQ(cmd.monRead92(0xFE12, 3, back), 1);
    EXPECT_EQ(hex(cmd.request()), "000100039212fe03");
    EXPECT_EQ(hex({back, back + 3}), "112233");
    EXPECT_EQ(logged, "");
}

// The LT/PX-1: its kind by the query, the selected firmware, the port's
// settings when the link closes.
TEST_F(Packets, LtFirmwareKindAndSerialSettings) {
    ASSERT_TRUE(start({"ltpx1:instance=L1,com=COM7,fwkind=4"}));
    EXPECT_EQ(chkLtProbe(), 1);
    ASSERT_EQ(chkLinkOpen(CHK_LINK_LTPX1), 1);
    struct Case {
        int select; // -1: none
        uint8_t want;
        int result;
        const char* log;
    };
    const Case cases[] = {
        {-1, 2, 0, "F/W : OCD ZJQ0R\r\n"}, {-1, 4, 1, ""}, {3, 3, 1, ""},
        {3, 5, 0, "F/W : OCD ZJQ0S\r\n"},  {0, 4, 1, ""}, // no firmware selected: the board's own
                                                          // kind
    };
    for (const Case& c : cases) {
        if (c.select >= 0) {
            ASSERT_EQ(cmd.selectFirmware(uint8_t(c.select)), 1);
        }
        logged.clear();
        EXPECT_EQ(cmd.ltFirmwareKind(c.want), c.result) << c.select << " " << int(c.want);
        EXPECT_EQ(hex(cmd.request()), "00ce");
        EXPECT_EQ(logged, c.log);
    }
    chkLinkClose();
    std::string dcb;
    ASSERT_TRUE(env->sim->ok("seen L1 dcb", &dcb));
    EXPECT_TRUE(serialLeftOff(dcb)) << dcb;
}

// Each kind opens its own adapter; a TAPSTICK2 that another program holds
// is passed over for the next one.
TEST_F(Packets, KindsFindTheirAdapterAndSkipAHeldOne) {
    ASSERT_TRUE(
        start({"tapstick2:instance=T1", "tapstick2:instance=T2", "ltpx1:instance=L1,com=COM6"}));
    auto ioctls = [&](const std::string& inst) {
        std::string seen;
        EXPECT_TRUE(env->sim->ok("seen " + inst + " ioctls", &seen));
        return seen;
    };
    ASSERT_EQ(chkLinkOpen(CHK_LINK_TAPSTICK2), 1);
    EXPECT_NE(ioctls("T1"), "");
    EXPECT_EQ(ioctls("T2"), "");
    ASSERT_EQ(chkLinkOpen(CHK_LINK_LTPX1), 1);
    EXPECT_EQ(cmd.ltFirmwareKind(4), 1);
    chkLinkClose();
    EXPECT_EQ(ioctls("T1"), "") << "the LT/PX-1 kind leaves the pipes alone";

    hwsimtest::Child helper = env->helper();
    ASSERT_EQ(
        helper.call("open \\\\?\\usb#vid_0409&pid_01c8#T1#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}"),
        "ok 0");
    ASSERT_EQ(chkLinkOpen(CHK_LINK_TAPSTICK2), 1);
    EXPECT_EQ(ioctls("T1"), "");
    EXPECT_NE(ioctls("T2"), "");
    EXPECT_EQ(cmd.selectFirmware(0), 1);
}

TEST_F(Packets, NoLtpxNothingSent) {
    ASSERT_TRUE(start({"tapstick2:instance=T1"}));
    EXPECT_EQ(chkLtProbe(), 0);
    EXPECT_EQ(chkLinkOpen(CHK_LINK_LTPX1), 0);
    EXPECT_EQ(chkLinkOpen(CHK_LINK_TAPSTICK), 0);
    std::string seen;
    ASSERT_TRUE(env->sim->ok("seen T1 requests", &seen));
    EXPECT_EQ(seen.substr(0, 2), "0 ");
    EXPECT_EQ(chkLinkOpen(CHK_LINK_ANY), 1) << "the first present of the pipe kinds";
}

} // namespace

namespace {

// The self-programming calls on the chip's flash (the FE layout of the
// monitor's control code V1.02, flash kind 1): the word count of a write, blank check and erase,
// the flash information, and the failure lines.
TEST_F(Packets, SelfProgrammingCalls) {
    ASSERT_TRUE(
        start({"tapstick2:instance=T1,chip=" + std::string(MVX_DEVICE_DIR) + "/df0103.zjq"}));
    ASSERT_EQ(chkLinkOpen(CHK_LINK_TAPSTICK2), 1);
    ChkSelfProg sp(
        cmd, [this](const std::string& t) { logged += t; }, 1, 5000000);
    EXPECT_EQ(sp.env(), 1);
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 1);
    EXPECT_EQ(sp.blankCheck(0), 1);
    EXPECT_EQ(sp.write(0x0040, data.data(), 64), 1);
    std::string log;
    ASSERT_TRUE(env->sim->ok("board T1 flash log", &log));
    EXPECT_NE(log.find("w 40 10"), std::string::npos) << log << ": 64 bytes are 16 words";
    uint8_t four[4] = {};
    EXPECT_EQ(sp.read(0x0044, four), 1);
    EXPECT_EQ(hex({four, four + 4}), hex({data.begin() + 4, data.begin() + 8}));
    EXPECT_EQ(sp.blankCheck(0), 2) << "0x1B: not blank";
    EXPECT_EQ(sp.erase(0), 1);
    EXPECT_EQ(sp.blankCheck(0), 1);
    EXPECT_EQ(sp.verify(0), 1);
    uint8_t info[8] = {};
    EXPECT_EQ(sp.info(1, 0, info), 1);
    EXPECT_GT(info[5], 0);
    EXPECT_EQ(info[0] & 1, 0);
    ASSERT_TRUE(env->sim->ok("board T1 flash bootswap on"));
    EXPECT_EQ(sp.info(4, 0, info), 1);
    EXPECT_EQ(info[0] & 1, 1);
    EXPECT_EQ(logged, "");

    struct Fail {
        const char* sim;
        std::function<int()> call;
        const char* line;
    };
    const Fail fails[] = {
        {"board T1 flash fail 3 5", [&] { return sp.erase(2); },
         "_FlashBlockErase Error: ret=05H,block=2\r\n"},
        {"board T1 flash fail 4 7", [&] { return sp.write(0x0100, data.data(), 8); },
         "_FlashWordWrite Error: ret=07H,adr=0100H\r\n"},
        {"board T1 flash fail 8 2", [&] { return sp.blankCheck(1); },
         "_FlashBlockBlankCheck Error: ret=02H\r\n"},
        {"board T1 flash fail 9 1", [&] { return sp.info(1, 0, info); },
         "_FlashGetInfo Error: ret=01H\r\n"},
        {"board T1 flash refuse on", [&] { return sp.env(); }, "Test Rom Command(46H) Error\r\n"},
    };
    for (const Fail& f : fails) {
        ASSERT_TRUE(env->sim->ok("board T1 flash fail off"));
        ASSERT_TRUE(env->sim->ok("board T1 flash refuse off"));
        ASSERT_TRUE(env->sim->ok(f.sim));
        logged.clear();
        EXPECT_EQ(f.call(), 0) << f.sim;
        EXPECT_EQ(logged, f.line) << f.sim;
    }
}

} // namespace

// The second core's programming channel: the synchronise and the probe's
// two requests byte for byte; the probe acknowledged only when the chip
// answers command 14 with 06 and its four bytes match.
TEST_F(Packets, ChipResetAndProtectionProbe) {
    ASSERT_TRUE(start({"tapstick2:instance=T2,chip=" + std::string(MVX_DEVICE_DIR) + "/dr1088.zjq"}));
    ASSERT_EQ(chkLinkOpen(CHK_LINK_TAPSTICK2), 1);
    ASSERT_EQ(cmd.selectFirmware(1), 1);
    EXPECT_EQ(cmd.chipReset(), 1);
    EXPECT_EQ(hex(cmd.request()), "0002000d01000501000f4240010100ff03");
    EXPECT_EQ(cmd.zjq0rProbe(), 0) << "a blank chip answers 14 with 10";
    EXPECT_EQ(hex(cmd.previousRequest()), "0002000d0100050101000000010114eb03");
    EXPECT_EQ(hex(cmd.request()), "0002001001000601010000000204ffffffff0003");
    ASSERT_EQ(env->sim->call("board T2 pstatus 14 6"), "ok");
    EXPECT_EQ(cmd.zjq0rProbe(), 1);
    ASSERT_EQ(env->sim->call("board T2 pstatus 0 15"), "ok");
    EXPECT_EQ(cmd.chipReset(), 0);
    EXPECT_EQ(logged, "");
}
