// The monitor against hwsim's ORBPOD: the image file, the mailbox commands
// with their retries and time-out, the break-in areas and the registers.
#include "pod_test_util.h"

#include <podmem.h>
#include <podmon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Exercises the driver's monitor layer against the simulated pod and checks each call from the
// other side. SetUp opens the device, then the session, and only then sends board commands and the
// memory layout word that later address checks depend on. Tests either prepare a store with
// board() or word() and read it through a mon_ call, or write through a mon_ call and inspect the
// raw word with wordAt(). Calls that need a running program go through running() first. Return
// codes are part of the contract, so refused arguments are tested next to accepted ones.
class PodMon : public PodSim {
  protected:
    void SetUp() override {
        PodSim::SetUp();
        open();
        openSession();
        board("monitor 1");
        // ROM 0-0xEFFF packed, high-speed RAM from 0xFB00.
        word(POD_LAYOUT_CODES, 0x000C00CF);
    }
    // The name is fixed, so each call replaces the previous image, and TMPDIR must be set. The
    // temporary stream closes at the end of its statement, so the text is on disk before the path
    // is returned.
    std::string writeFile(const std::string& text) {
        const std::string p = std::string(std::getenv("TMPDIR")) + "/img.MON";
        std::ofstream(p) << text;
        return p;
    }
    // The simulated status changes first, then the driver is asked for the run state; the other
    // way round it would see the old one.
    void running(bool on) {
        board(on ? "status 1" : "status 0");
        pod_run_state(0);
    }
};

TEST_F(PodMon, ImageBesideTheDriverLoadsByteForByte) {
    ASSERT_EQ(mon_load_image(nullptr), 0);
    EXPECT_EQ(board("peek 80000 4"), "030a1118");
    EXPECT_EQ(wordAt(0x80000 + 0xBFF0), 0x01080000u);
    EXPECT_EQ(wordAt(0x90298), 0x0Cu);
    EXPECT_EQ(wordAt(0x90318), 0x0Cu);
    // Samples 16 bytes at the start of each 0x100 block up to 0x700. Each snprintf writes two
    // digits and a terminator that the next one overwrites, so 16 bytes need 33 characters of
    // want.
    for (uint32_t a = 0; a < 0x800; a += 0x100) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "peek %x 10", 0x80000 + a);
        char want[40] = {};
        for (int i = 0; i < 16; ++i)
            std::snprintf(want + 2 * i, 3, "%02x", podmon_byte(a + uint32_t(i)));
        EXPECT_EQ(board(cmd), want) << a;
    }
}

TEST_F(PodMon, ImageFaults) {
    const uint8_t d[2] = {0x12, 0x34};
    // The valid form of the record used here is :020100001234B7. Its bytes 02+01+00+00+12+34 add
    // up to 0x49, and B7 brings the sum to 0x100, so B8 must fail. Cutting the line to 13
    // characters drops just the checksum.
    struct Case {
        std::string text;
        int32_t rc;
    } cases[] = {
        {podmon_record(0, 0xF900, d, 2) + "\n", 0x0C00},
        {podmon_record(0, 0xFEE0, d, 1) + "\n", 0x0C00},
        {"1000000\n", 0x0C00},
        {podmon_record(0, 0x100, d, 2).substr(0, 13) + "\n", 0x0C00},   // count above the line
        {podmon_record(0, 0x100, d, 2) + "00\n", 0x0C00},               // count below the line
        {":0201000012G4B7\n", 0x0C00},
        {":020100001234B8\n", 0x0C00},                                  // checksum
        {std::string(":") + std::string(100, '0') + "\n", 0x0C00},      // longer than 99
        {podmon_record(1, 0, nullptr, 0) + "\n" + podmon_record(0, 0xFD00, d, 2) + "\r\n", 0},
        {podmon_record(4, 0, d, 2) + "\n", 0},                          // no data for the driver
    };
    for (const Case& c : cases)
        EXPECT_EQ(mon_load_image(writeFile(c.text).c_str()), c.rc) << c.text;
    // The data bytes went to 0xFD00 and 0xFD01, one byte to a word, so the second, 0x34, is at
    // 0xA2C00 + 0x3F404 = 0xE2004. That case also ends its line with CR LF.
    EXPECT_EQ(wordAt(0xA2C00 + 4 * 0xFD01), 0x34u); // after the end-of-file record
    EXPECT_EQ(mon_load_image("/nonexistent/poddrv.MON"), 0x0C00);
}

TEST_F(PodMon, MailboxCommandsReachTheStores) {
    uint8_t b = 0;
    board("poke 1234 5a");
    ASSERT_EQ(mon_read_byte(0x1234, &b), 0);
    EXPECT_EQ(b, 0x5A);
    ASSERT_EQ(mon_write_byte(0xFB10, 0x77), 0);
    // RAM from 0xF800 takes one word a byte: 0xFB10 is 0x310 bytes in, so its word is 0xE0C40.
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFB10 - 0xF800)), 0x77u);
    uint8_t blk[300];
    // 300 bytes need a count that does not fit in one byte. The pattern wraps at 256: i = 86 gives
    // 258, stored as 2.
    for (int i = 0; i < 300; ++i)
        blk[i] = uint8_t(i * 3);
    ASSERT_EQ(mon_write_block(0x2000, 300, blk), 0);
    uint8_t back[300] = {};
    ASSERT_EQ(mon_read_block(0x2000, 300, back), 0);
    EXPECT_EQ(std::memcmp(back, blk, 300), 0);
    ASSERT_EQ(mon_write_sfr16(0xFF20, 0xBEEF), 0);
    uint16_t w = 0;
    ASSERT_EQ(mon_read_sfr16(0xFF20, &w), 0);
    EXPECT_EQ(w, 0xBEEF);
    // The done word differs by command: 0xE2 after the 16-bit SFR read, 0xE4 after the 8-bit one
    // below.
    EXPECT_EQ(pod_read_word(POD_MB_DONE), 0xE2u);
    ASSERT_EQ(mon_write_sfr8(0xFF30, 0x42), 0);
    ASSERT_EQ(mon_read_sfr8(0xFF30, &b), 0);
    EXPECT_EQ(b, 0x42);
    EXPECT_EQ(pod_read_word(POD_MB_DONE), 0xE4u);
    ASSERT_EQ(mon_write_reg8(2, 0, 0x99), 0);
    // Bank 2 starts at 0xFEE8, which is 0x6E8 above 0xF800; four times that gives 0xE1BA0.
    EXPECT_EQ(wordAt(0xE1BA0), 0x99u);
    ASSERT_EQ(mon_write_reg16(0, 3, 0x1234), 0); // HL of bank 0 at 0xFEFE
    EXPECT_EQ(wordAt(0xE1BF8), 0x34u);
    EXPECT_EQ(wordAt(0xE1BFC), 0x12u);
    uint16_t id = 0;
    ASSERT_EQ(mon_read_id(&id), 0);
    EXPECT_NE(id, 0);
    EXPECT_EQ(mon_rearm(), 0);
}

TEST_F(PodMon, StagingRetriesThenGivesUp) {
    // 4 is the highest count the retries absorb; 5 at the same address already fails with 0x0C43.
    board("unstable 90088 4");
    uint8_t b = 0;
    EXPECT_EQ(mon_read_byte(0x10, &b), 0);
    board("unstable 90088 5");
    EXPECT_EQ(mon_read_byte(0x10, &b), 0x0C43);
    board("unstable e24c0 9");
    EXPECT_EQ(mon_read_byte(0x10, &b), 0x0C43); // the result never reads the same twice
}

TEST_F(PodMon, NoDoneFlagTimesOutAfterMonTimeOut) {
    board("nodone 1");
    uint32_t t = 2;
    ASSERT_EQ(pod::ex_m_montimeout(0, uintptr_t(&t)), 0);
    // Mode 0 sets and mode 1 reads back. The refused 0x10000 stays in t, so the 2 read below can
    // only come from the driver, which kept the earlier setting.
    t = 0x10000;
    EXPECT_EQ(pod::ex_m_montimeout(0, uintptr_t(&t)), 0x0400);
    EXPECT_EQ(pod::ex_m_montimeout(2, uintptr_t(&t)), 0x0400);
    ASSERT_EQ(pod::ex_m_montimeout(1, uintptr_t(&t)), 0);
    EXPECT_EQ(t, 2u);
    uint8_t b = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mon_read_byte(0x10, &b), 0x01A0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The setting counts seconds: 2 must really be waited for, and the upper bound leaves room for
    // a slow machine.
    EXPECT_GE(s, 1.5);
    EXPECT_LT(s, 4.0);
    EXPECT_EQ(mon_read_sfr8(0xFF30, &b), 0x01A0); // the watched command
}

TEST_F(PodMon, BreakInWhileRunning) {
    uint16_t r = 0;
    static const uint8_t kReadSfr[5] = {0x00, 0x8E, 0x30, 0xFF, 0x00};
    // A break-in needs a running program, so the same bytes that work below are refused with
    // 0x0301 here.
    EXPECT_EQ(mon_breakin_exec(kReadSfr, 5, 1, &r), 0x0301);
    running(true);
    static const uint8_t kWriteSfr[7] = {0xA1, 0x5C, 0x00, 0x9E, 0x30, 0xFF, 0x00};
    ASSERT_EQ(mon_breakin_exec(kWriteSfr, 7, 0, nullptr), 0);
    ASSERT_EQ(mon_breakin_exec(kReadSfr, 5, 1, &r), 0);
    // The 0x5C carried by the write sequence comes back in the high byte of the result.
    EXPECT_EQ(r >> 8, 0x5C);
    const uint8_t data[3] = {1, 2, 3};
    uint32_t fail = 0;
    ASSERT_EQ(mon_rt_write(0xFB40, 3, data, true, &fail), 0);
    uint8_t back[3] = {};
    ASSERT_EQ(mon_rt_read(0xFB40, 3, back), 0);
    EXPECT_EQ(std::memcmp(back, data, 3), 0);
    // Unmapped space keeps nothing: the verify reports the first byte.
    EXPECT_EQ(mon_rt_write(0xF100, 2, data, true, &fail), 0x0200);
    EXPECT_EQ(fail, 0xF100u);
}

TEST_F(PodMon, RegistersByIdStoppedAndRunning) {
    EXPECT_EQ(mon_reg_write(0, 0xC008, 0xFF10), 0);
    // The two halves are in separate words, low byte first. 0xFF10 was written but 0xFB10 is held:
    // bit 10 is cleared.
    EXPECT_EQ(wordAt(0x98008) | wordAt(0x9800C) << 8, 0xFB10u);
    EXPECT_EQ(mon_reg_write(0, 0x8010, 0x2E), 0);
    uint32_t v = 0;
    ASSERT_EQ(mon_reg_read(0, 0x8010, &v), 0);
    EXPECT_EQ(v, 0x2Au); // bit 2 cleared
    EXPECT_EQ(mon_reg_write(0, 0x0020, 0x66), 0); // bank 2, X
    EXPECT_EQ(wordAt(0xE1BA0), 0x66u);
    // The low bits are four times the offset from 0xFEE0, where bank 3 starts. BC of bank 0 is at
    // offset 0x1A, hence 0x68.
    ASSERT_EQ(mon_reg_write(0, 0x4068, 0xABCD), 0); // bank 0 BC
    ASSERT_EQ(mon_reg_read(0, 0x4068, &v), 0);
    EXPECT_EQ(v, 0xABCDu);
    EXPECT_EQ(mon_reg_write(0, 0xC004, 1), 0x0400);
    // Mixes register pairs, single registers and control registers; the values must come back in
    // the order of the list.
    const uint32_t list[4] = {0x4068, 0xC008, 0x0020, 0x8010};
    uint32_t got[4] = {};
    ASSERT_EQ(mon_reg_list_read(4, list, got), 0);
    EXPECT_EQ(std::vector<uint32_t>(got, got + 4),
              (std::vector<uint32_t>{0xABCD, 0xFB10, 0x66, 0x2A}));
    board("word 98010 28"); // PSW with RBS1 and RBS0: bank 3
    uint32_t ids[260];
    uint16_t n = 0;
    ASSERT_EQ(mon_reg_ids(0xFBFF, ids, &n), 0);
    const std::vector<uint32_t> want = {0x4000, 0x4008, 0x4010, 0x4018, 0xC000, 0xC008, 0x8010};
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + n), want);
    n = 0;
    // Bits 11 and up select the bank and the low bits the register: 0x0801 is bank 1, register 1.
    // Register 8 and bank 4 (0x2000) are refused below.
    ASSERT_EQ(mon_reg_ids(0x0801, ids, &n), 0); // A of bank 1
    EXPECT_EQ(ids[0], 0x44u);
    EXPECT_EQ(mon_reg_ids(0x0808, ids, &n), 0x0400);
    EXPECT_EQ(mon_reg_ids(0x2000, ids, &n), 0x0400);
    EXPECT_EQ(mon_reg_ids(0x2001 | 4 << 11, ids, &n), 0x0400);
    // n is read as well as written: with 254 ids already counted, the call refuses to add to the
    // list.
    n = 254;
    EXPECT_EQ(mon_reg_ids(0x0001, ids, &n), 0x0400);
    running(true);
    ASSERT_EQ(mon_reg_write(2, 0xC008, 0xFE20), 0);
    ASSERT_EQ(mon_reg_read(2, 0xC008, &v), 0);
    EXPECT_EQ(v, 0xFE20u);
    ASSERT_EQ(mon_reg_write(2, 0x0000, 0x5A), 0); // bank 3 X by break-in
    EXPECT_EQ(wordAt(0xE1B80), 0x5Au);
}

} // namespace
