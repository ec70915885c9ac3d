// ocddrvr's code-flash programming against hwsim's second-core chip laid
// out from the sample chip (four 16 KB blocks, 256-byte write chunks): the
// clock window, the preconditions, the chip's flash routines and the
// memory engine's block writes, erases and downloads.
#include "ocdr_clock.h"
#include "ocdr_fixture.h"
#include "ocdr_flash.h"

#include <exdrv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The simulated chip and the driver's tables come from the same device file, so their block
// layouts agree. Tests write through ex_memwrite or call the flash functions directly, then
// compare the chip's bytes with peek and the commands sent with the trail.
class Flash : public ocdrtest::Driver {
  protected:
    void SetUp() override {
        openSession({std::string("tapstick2:instance=T1,chip=") + MVX_DEVICE_DIR + "/dr1088.zjq"});
        // The readers run in the session's order, and the block count is checked before anything
        // depends on block addresses.
        ASSERT_EQ(ocdr::dev_readev(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        ASSERT_EQ(ocdr::dev_readtables(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        ASSERT_EQ(ocdr::dev_blockcount(), 4u);
        connectAccepted();
        mon_selectimage();
        kc_setcacheable(0, 0xFFFF, true); // as the session marks code flash
        trail("T1");
    }
    void TearDown() override {
        ocdr_set_id_accepted(false);
        // Settings, chip record, clock ratio, option byte, saved vector and the flash states are
        // shared by the whole test program. They go back to their defaults here, so that no test
        // starts with a prepared flash or a vector from another.
        ocdr_settings() = OcdrSettings{};
        mon_chip() = MonChip{};
        mon_setclockratio(0);
        mon_setoptbyte(0xFF);
        mon_savevector(0xFF, 0xFF, true, true);
        ocdr_reset_flash();
        ocdr_reset_flashmem();
        ocdr_reset_dflash();
        kc_setcacheable(0, 0xFFFFF, false);
        Driver::TearDown();
    }
    static std::string hexOf(const uint8_t* p, size_t n) {
        std::string h;
        char b[3];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, "%02x", p[i]);
            h += b;
        }
        return h;
    }
    // The search goes on one character behind each match, so overlapping occurrences count as
    // well.
    static size_t count(const std::string& t, const std::string& token) {
        size_t n = 0;
        for (size_t at = t.find(token); at != std::string::npos; at = t.find(token, at + 1))
            ++n;
        return n;
    }
    // The data is taken by value, and the request points into this copy, which lives until the
    // call returns. The count field has 16 bits, so a request stays below 0x10000 bytes.
    int32_t write(uint8_t mode, uint32_t addr, std::vector<uint8_t> data) {
        ExMemReq r{};
        r.mode = mode;
        r.addr = addr;
        r.count = uint16_t(data.size());
        r.data = data.data();
        return ocdr_ex::ex_memwrite(&r);
    }
    int32_t erase(uint8_t mode, uint32_t addr, uint32_t n) {
        // The erase modes take only an address and a length. One byte stands behind the data
        // pointer however long the range is, so these modes must not read through it.
        std::vector<uint8_t> none(1);
        ExMemReq r{};
        r.mode = mode;
        r.addr = addr;
        r.count = uint16_t(n);
        r.data = none.data();
        return ocdr_ex::ex_memwrite(&r);
    }
};

TEST_F(Flash, ClockWindow) {
    ocdr::chip_setkind(0x01020001); // other flash type: the 950 kHz window
    // The low digit of ckc divides the main clock by a power of two: 3600 with 32 is 3600 / 4 =
    // 900 kHz, under 950, so the divider drops to 31 and 1800 kHz. At 900 kHz with divider 0
    // nothing is left to lower, and the register stays as it was. FFFFFFFF means no setting by the
    // user.
    struct Case {
        uint32_t mainKhz;
        uint8_t ckc;
        uint32_t setting;
        int32_t rc;
        const char* ckcAfter;
    } cases[] = {
        {3600, 0x32, 0xFFFFFFFF, 0, "31"},    // 900 kHz: one step to 1.8 MHz
        {3600, 0x34, 0xFFFFFFFF, 0, "31"},    // 225 kHz: three steps
        {900, 0x30, 0xFFFFFFFF, kOcdrNoFlashClock, "30"},  // divider 0 already
        {3600, 0xD1, 0xFFFFFFFF, 0, "31"},    // off the sub clock, back to the main clock
        {3600, 0xC2, 0xFFFFFFFF, 0, "02"},    // off the sub clock to the oscillator
        {0, 0x03, 0x01, 0, "01"},             // the setting of the same high nibble
        {0, 0x03, 0x11, 0, "03"},             // another high nibble is ignored
    };
    board("poke f00f0 01"); // the chip's clock registers are not all 0
    for (const Case& c : cases) {
        ocdr::clk_set(c.mainKhz, 32768);
        ocdr_settings().flashClockSetting = c.setting;
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "poke fffa4 %02x", c.ckc);
        board(cmd);
        // The poke changes the chip without the driver knowing, so remembered content is dropped
        // before the driver looks at the clock register again.
        kc_invalidate(1);
        EXPECT_EQ(ocdr::flash_enter(1), c.rc) << c.mainKhz << " " << int(c.ckc);
        EXPECT_EQ(peek(0xFFFA4, 1), c.ckcAfter) << c.mainKhz << " " << int(c.ckc);
    }
    // A communication clock derived from the adapter's counters: the
    // divider goes to 0 however fast the clock already is.
    ocdr_settings().flashClockSetting = 0xFFFFFFFF;
    ocdr::clk_set(3600, 32768);
    // The last argument decides: with 0x00 the clock counts as derived, with 0x40 in the second
    // call below it does not, and then 02 may stay.
    ocdr::clk_derive(1, 6400, 0x00);
    ASSERT_TRUE(ocdr::clk_derived());
    board("poke fffa4 02");
    kc_invalidate(1);
    EXPECT_EQ(ocdr::flash_enter(1), 0);
    EXPECT_EQ(peek(0xFFFA4, 1), "00") << "derived";
    ocdr::clk_derive(1, 6400, 0x40); // not derived: the 2 MHz of 8 MHz / 4 stays
    kc_invalidate(1);
    board("poke fffa4 02");
    EXPECT_EQ(ocdr::flash_enter(1), 0);
    EXPECT_EQ(peek(0xFFFA4, 1), "02");
}

TEST_F(Flash, DisabledAndVoltage) {
    ocdr::chip_setkind(0x01020001);
    ocdr::clk_set(3600, 32768);
    // With the main clock at 3600 this is 900 kHz, too slow for flash work. flash_enter therefore
    // has to change the clock, which is the step it refuses while programming is disabled.
    board("poke fffa4 32");
    ocdr_settings().disableFlashProgram = 1;
    ocdr::clk_setsuppressing(false); // unit 273's switch (on at session open)
    EXPECT_EQ(ocdr::flash_enter(1), kOcdrFlashDisabled) << "the clock would change";
    ocdr::clk_setsuppressing(true); // unit 273's switch
    EXPECT_EQ(ocdr::flash_enter(1), 0);
    EXPECT_EQ(peek(0xFFFA4, 1), "31");
    // With the switch on, entering no longer fails, so the disabled setting has to be caught by
    // the precheck instead.
    EXPECT_EQ(ocdr::flash_precheck(), kOcdrFlashDisabled);
    ocdr_settings().disableFlashProgram = 0;
    EXPECT_EQ(ocdr::flash_leave(), 0);
    EXPECT_EQ(peek(0xFFFA4, 1), "32") << "the saved clock back";
    ocdr::clk_setsuppressing(false);

    // 5 V on the board: 100 x V is about 4970.
    ocdr_settings().flashLowestVoltage = 4900;
    // About 4970 is above 4900 and passes; against 6000 the same voltage is too low.
    EXPECT_EQ(ocdr::flash_precheck(), 0);
    ocdr_settings().flashLowestVoltage = 6000;
    EXPECT_EQ(ocdr::flash_precheck(), 3127);
    // The GUI's forced-low bit: too low for any lowest voltage above 0.
    ocdr_set_gui_status(1);
    // Both functions see the same low voltage but report it with different codes, 3127 from the
    // precheck and 416 from the voltage check, so a caller must not compare one with the other's
    // code.
    for (uint32_t lowest : {4900u, 150u, 50u}) {
        ocdr_settings().flashLowestVoltage = lowest;
        EXPECT_EQ(ocdr::flash_precheck(), 3127) << lowest;
        EXPECT_EQ(ocdr::flash_voltcheck(), 416) << lowest;
    }
    ocdr_settings().flashLowestVoltage = 0;
    EXPECT_EQ(ocdr::flash_precheck(), 0);
    ocdr_set_gui_status(0);
    ocdr_settings().flashLowestVoltage = 6000;
    trail("T1");
    // The same 3127 comes out through the memory call. The bytes stay blank and no write command
    // is sent, so the refusal comes before the chip is touched.
    EXPECT_EQ(write(56, 0x4100, {1, 2, 3, 4}), 3127);
    EXPECT_EQ(peek(0x4100, 4), "ffffffff");
    const std::string t = trail("T1");
    EXPECT_EQ(t.find("05:f04"), std::string::npos) << t;
    EXPECT_FALSE(ocdr::flash_modeopen()) << "released on the error";
    EXPECT_FALSE(ocdr::flash_prepared());
}

TEST_F(Flash, ChunksAndBlockState) {
    // A full chunk that is FF except for bytes 10 to 1B. The FF words at both ends are left out,
    // so 12 bytes or three words go out from 4110, shown as 04110#03.
    std::vector<uint8_t> d(256, 0xFF);
    for (int i = 0x10; i < 0x1C; ++i)
        d[size_t(i)] = uint8_t(i);
    ASSERT_EQ(write(0, 0x4100, d), 0);
    std::string t = trail("T1");
    EXPECT_EQ(count(t, "05:f04"), 1u) << "one command for the middle words: " << t;
    EXPECT_NE(t.find("05:f04@04110#03"), std::string::npos) << t;
    EXPECT_EQ(t.find("05:f03"), std::string::npos) << "known blank: not erased " << t;
    EXPECT_EQ(t.find("05:f08"), std::string::npos) << "nor blank-checked " << t;
    EXPECT_EQ(peek(0x410C, 20), "ffffffff101112131415161718191a1bffffffff");

    // The block read holds data now: erased, then the chunk's words.
    kc_invalidate(1);
    // The first word with data is still at 4110, and the last is now the one at 4140. The span
    // 4110 to 4143 is 0x34 bytes, or 13 words, shown as #0d; the FF words between them go along.
    d[0x40] = 0x00;
    ASSERT_EQ(write(0, 0x4100, d), 0);
    t = trail("T1");
    EXPECT_NE(t.find("05:f03.b1"), std::string::npos) << t;
    EXPECT_EQ(count(t, "05:f04"), 1u) << t;
    EXPECT_NE(t.find("05:f04@04110#0d"), std::string::npos) << t;
    EXPECT_NE(t.find("05:f06.b1"), std::string::npos) << "verified " << t;
    EXPECT_EQ(peek(0x4140, 1), "00");

    // The same bytes again: read (from the known content) and nothing programmed.
    ASSERT_EQ(write(0, 0x4100, d), 0);
    // An unchanged write must send no flash command at all, not even the start of the routines.
    t = trail("T1");
    EXPECT_EQ(t.find("05"), std::string::npos) << t;
}

TEST_F(Flash, FlashRoutineStatuses) {
    board("program 4000 00");
    // A switch names a flash routine, the status it answers and, where given, how often in hex: "3
    // 1a a" makes the erase answer 1a ten times. An erase count of 0 means that the row does not
    // check it.
    struct Case {
        const char* sw;
        int32_t rc;
        size_t erases;
    } cases[] = {
        {"fstatus 3 1a a", 3114, 10}, // busy ten times
        {"fstatus 3 10", 3111, 1},    // security flag
        {"fstatus 4 18", 3110, 0},    // FLMD
        {"fstatus 6 1b", 3116, 0},    // verify
        {"fstatus 0 5", 3119, 0},     // the start answers wrong
    };
    for (const Case& c : cases) {
        board(c.sw);
        kc_invalidate(1);
        // The 00 at 4000 makes the block not blank, so that writing 4001 has to erase first and
        // passes through the routines under test.
        board("program 4000 00ff");
        ASSERT_EQ(write(0, 0x4001, {0x12}), c.rc) << c.sw;
        const std::string t = trail("T1");
        if (c.erases) {
            EXPECT_EQ(count(t, "05:f03"), c.erases) << c.sw << t;
        }
        // Whatever step failed, the error path must end the flash mode and the preparation, or the
        // next row would start in a half-open session.
        EXPECT_FALSE(ocdr::flash_prepared()) << c.sw;
        EXPECT_FALSE(ocdr::flash_modeopen()) << c.sw;
    }
    board("fstatus 3 1a 9");
    kc_invalidate(1);
    board("program 4000 00ff");
    EXPECT_EQ(write(0, 0x4001, {0x12}), 0) << "ready at the tenth try";
    // The 00 was erased with the block and programmed back from the content read before; only the
    // second byte is new.
    EXPECT_EQ(peek(0x4000, 2), "0012");
}

TEST_F(Flash, WholeBlocksOfFF) {
    board("program 4000 12");
    board("program 8010 34");
    // 0x8000 bytes from 4000 cover blocks 1 and 2 completely. Each holds one byte that is not FF,
    // so both need an erase, and after it nothing is left to program.
    const std::vector<uint8_t> ff(0x8000, 0xFF);
    ASSERT_EQ(write(0, 0x4000, ff), 0);
    const std::string t = trail("T1");
    EXPECT_NE(t.find("05:f03.b1"), std::string::npos) << t;
    EXPECT_NE(t.find("05:f03.b2"), std::string::npos) << t;
    EXPECT_EQ(t.find("05:f04"), std::string::npos) << "nothing programmed " << t;
    EXPECT_EQ(peek(0x4000, 1), "ff");
    EXPECT_EQ(peek(0x8010, 1), "ff");
    EXPECT_FALSE(ocdr::flash_modeopen());
}

TEST_F(Flash, MonitorBytesKept) {
    // The write falls in the last block, C000 to FFFF, which also holds the monitor's image from
    // FC00 and its record at the very end. Both must come through unchanged.
    ASSERT_EQ(write(0, 0xC000, {0x11, 0x22, 0x33, 0x44}), 0);
    EXPECT_EQ(peek(0xC000, 4), "11223344");
    EXPECT_EQ(peek(0x10000 - 1024, OCDR_MON_IMAGE), hexOf(mon_image(), OCDR_MON_IMAGE));
    EXPECT_EQ(peek(0x10000 - OCDR_MON_RECORD, OCDR_MON_RECORD),
              hexOf(mon_record(), OCDR_MON_RECORD));
    trail("T1");

    std::vector<uint8_t> block0(256, 0xFF);
    // Starts from a blank copy of the first 256 bytes and lets the monitor fill in the bytes it
    // reserves. The chip must then agree with the copy at those places.
    mon_fillreserved(block0.data());
    ASSERT_EQ(write(0, 0x0100, {0xAB}), 0);
    EXPECT_EQ(peek(0x100, 1), "ab");
    EXPECT_EQ(peek(0, 4), hexOf(block0.data(), 4)) << "vectors";
    // 206 is CE in hex and 195 is C3, the addresses the other tests use.
    EXPECT_EQ(peek(206, 10), hexOf(block0.data() + 206, 10)) << "entry jumps";
    EXPECT_EQ(peek(195, 1), hexOf(block0.data() + 195, 1)) << "option bits";
    const std::string t = trail("T1");
    EXPECT_NE(t.find("a02"), std::string::npos) << "the ID bytes " << t;
}

TEST_F(Flash, UserBytesOfBlockZero) {
    // The reset vector at 0-1 is kept for the monitor at CE-CF; the
    // monitor's vector stays at 0.
    ASSERT_EQ(write(0, 0x0000, {0x12, 0x34}), 0);
    EXPECT_EQ(peek(0xCE, 2), "1234");
    EXPECT_EQ(peek(0, 2), "d000");
    // A single byte at address 1 changes half of the kept vector: 12 stays from the first write
    // and 34 becomes 56.
    ASSERT_EQ(write(0, 0x0001, {0x56}), 0);
    EXPECT_EQ(peek(0xCE, 2), "1256");
    // Four bytes from C0 on, so the 85 lands on C3, the option byte that the monitor keeps a copy
    // of.
    ASSERT_EQ(write(0, 0x00C0, {0xFF, 0xFF, 0xFF, 0x85}), 0);
    EXPECT_EQ(mon_optbyte(), 0x85);
    // An erase of block 0 forgets both.
    ASSERT_EQ(erase(57, 0x0000, 0x100), 0);
    EXPECT_EQ(mon_optbyte(), 0xFF);
    EXPECT_EQ(peek(0xCE, 2), "ffff");

    // Bit 2 of the programmed option byte chooses the break mode (the
    // monitor leaves the byte alone while hot attach is set).
    ocdr_settings().hotAttachMode = 1;
    // 84 has bit 2 set and gives no break mode; 80 has it clear and gives break mode. The return
    // to 84 shows that the mode also switches back.
    for (uint8_t c3 : {0x84, 0x80, 0x84}) {
        ASSERT_EQ(write(0, 0x00C3, {c3}), 0) << int(c3);
        EXPECT_EQ(mon_chip().breakMode, (c3 & 4) == 0) << int(c3);
    }
}

TEST_F(Flash, BreaksElsewhereInTheBlockStay) {
    // A break written into block 1 away from the range written.
    board("program 4010 ff00");
    OcdrSwbEntry *set = nullptr, *del = nullptr;
    ocdr::swb_tables(&set, &del);
    // The entry describes a two-byte break at 4010 and keeps 12 34 for that place. The table row
    // counts only once swb_setcounts gives the number of entries.
    set[0] = OcdrSwbEntry{1, 0, 0x4010, 0, 2, {0x12, 0x34}, 1};
    ocdr::swb_setcounts(1, 0);
    ASSERT_EQ(write(0, 0x4100, {1, 2, 3, 4}), 0);
    // The block is written back with ff00 as the chip held it, and not with the 12 34 of the
    // entry, so the break is still armed afterwards.
    EXPECT_EQ(peek(0x4010, 2), "ff00") << "the block reprogrammed with the break";
    EXPECT_EQ(peek(0x4100, 4), "01020304");
    // The break tables are shared with other tests, so the entry is dropped again by setting the
    // counts to 0.
    ocdr::swb_setcounts(0, 0);
}

TEST_F(Flash, LastBlockResetsTheClockRatio) {
    ocdr::chip_setkind(0x01020001); // feature 1
    // 500 is a marker that differs from the 800 expected later, so that a reset can be told from a
    // value left alone.
    mon_setclockratio(500);
    ASSERT_EQ(write(0, 0x4000, {1, 2, 3, 4}), 0);
    EXPECT_EQ(ocdr::clk_ratio(), 500u) << "not the monitor's block";
    ASSERT_EQ(write(0, 0xC000, {1, 2, 3, 4}), 0);
    EXPECT_EQ(ocdr::clk_ratio(), 800u);
    // The same write to the last block, now with a flash type that lacks feature 1: the marker
    // must survive.
    ocdr::chip_setkind(0x01010001);
    mon_setclockratio(500);
    ASSERT_EQ(write(0, 0xC000, {5, 6, 7, 8}), 0);
    EXPECT_EQ(ocdr::clk_ratio(), 500u) << "without feature 1";
}

TEST_F(Flash, DownloadKeepsTheSessionOpen) {
    board("poke fffe4 1234"); // MK0: masked during the work, then put back
    std::vector<uint8_t> d(256, 0x5A);
    // Mode 48 leaves the flash mode and the preparation open for the next chunk; the last chunk
    // goes out with mode 56, which closes both. Ending a download with 48 would leave the chip in
    // flash mode.
    ASSERT_EQ(write(48, 0x4000, d), 0);
    EXPECT_TRUE(ocdr::flash_modeopen());
    EXPECT_TRUE(ocdr::flash_prepared());
    ASSERT_EQ(write(48, 0x4100, d), 0);
    ASSERT_EQ(write(56, 0x4200, d), 0);
    EXPECT_FALSE(ocdr::flash_modeopen());
    EXPECT_FALSE(ocdr::flash_prepared());
    const std::string t = trail("T1");
    EXPECT_EQ(count(t, "05:f00"), 1u) << "the routines started once " << t;
    EXPECT_EQ(count(t, "a0a"), 2u) << "flash mode entered and left once " << t;
    EXPECT_EQ(peek(0x42FF, 1), "5a");
    // Two writes of the two mask bytes: one sets the mask before the work, the other brings 1234
    // back.
    EXPECT_EQ(count(t, "93@fffe4#02"), 2u) << t;
    EXPECT_EQ(peek(0xFFFE4, 2), "1234");
    std::string rest;
    ASSERT_TRUE(sim->ok("board T1 resident", &rest));
    EXPECT_EQ(rest, "0");
}

TEST_F(Flash, EraseModes) {
    // One byte that is not FF in block 1, block 2 and block 0, so that each block touched below
    // really needs its erase.
    board("program 4000 12");
    board("program 8000 56");
    board("program 0100 34");
    // 0x8000 bytes from 4000 are blocks 1 and 2. Their state is not known yet, so the blank check
    // runs ahead of the erase.
    ASSERT_EQ(erase(49, 0x4000, 0x8000), 0);
    EXPECT_TRUE(ocdr::flash_prepared()) << "mode 49 keeps it open";
    const std::string t = trail("T1");
    EXPECT_NE(t.find("05:f08.b1"), std::string::npos) << "unknown: blank-checked " << t;
    EXPECT_NE(t.find("05:f03.b1"), std::string::npos) << t;
    EXPECT_NE(t.find("05:f03.b2"), std::string::npos) << t;
    EXPECT_EQ(peek(0x8000, 1), "ff");
    // Mode 57 erases as mode 49 does but ends the work, so the preparation is gone afterwards.
    ASSERT_EQ(erase(57, 0x0000, 0x4000), 0);
    EXPECT_FALSE(ocdr::flash_prepared());
    EXPECT_EQ(peek(0x4000, 1), "ff");
    EXPECT_EQ(peek(0x100, 1), "ff");
    std::vector<uint8_t> block0(256, 0xFF);
    mon_fillreserved(block0.data());
    EXPECT_EQ(peek(0, 4), hexOf(block0.data(), 4)) << "block 0 keeps the monitor's bytes";
}

TEST_F(Flash, ChunkSizeMustDivideTheRange) {
    // 300 bytes are one chunk of 256 and 44 left over, and flash_write takes only whole chunks.
    std::vector<uint8_t> d(300, 0x00);
    // The functions below are called without the memory engine, so the test has to enter the flash
    // mode itself.
    ASSERT_EQ(ocdr::flash_enter(1), 0);
    EXPECT_EQ(ocdr::flash_write(1, 1, 0x4000, d.data(), 300), 3115);
    std::string t = trail("T1");
    EXPECT_EQ(t.find("05:f04"), std::string::npos) << t;
    EXPECT_EQ(peek(0x4000, 4), "ffffffff");
    board("program 4000 00");
    kc_invalidate(1);
    // flash_program erases before it writes, so the length must be refused before the erase;
    // otherwise the 00 at 4000 would be lost for a write that cannot follow.
    EXPECT_EQ(ocdr::flash_program(1, 1, 0x4000, d.data(), 300), 3115);
    t = trail("T1");
    EXPECT_EQ(t.find("05:f0"), std::string::npos) << "not even erased " << t;
    EXPECT_EQ(peek(0x4000, 1), "00");
}

TEST_F(Flash, DataFlash) {
    // Written through the routine and read back.
    std::vector<uint8_t> d(300);
    // The pattern does not repeat within 256 bytes, so data written to a wrong offset inside a
    // chunk would show. The range also starts off a 256-byte boundary, at F1010.
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(i * 7);
    ASSERT_EQ(write(0, 0xF1010, d), 0);
    std::string t = trail("T1");
    EXPECT_NE(t.find("93@f0c00"), std::string::npos) << "the routine loaded " << t;
    EXPECT_NE(t.find("cc12"), std::string::npos) << t;
    EXPECT_NE(t.find("cc84"), std::string::npos) << t;
    EXPECT_NE(t.find("ccdb.b800"), std::string::npos) << "verified " << t;
    EXPECT_NE(t.find("cc1f"), std::string::npos) << "finished " << t;
    EXPECT_FALSE(ocdr::dflash_session());
    std::vector<uint8_t> back(300);
    ExMemReq r{};
    r.addr = 0xF1010;
    // A read takes its length from number, while the write helpers above fill count.
    r.number = 300;
    r.data = back.data();
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(back, d);
    EXPECT_EQ(peek(0xF1010, 4), "00070e15");

    // Erased by mode 57.
    ASSERT_EQ(erase(57, 0xF1000, 0x800), 0);
    t = trail("T1");
    EXPECT_NE(t.find("cc5a.b800"), std::string::npos) << t;
    EXPECT_EQ(peek(0xF1010, 4), "ffffffff");

    // A verify that answers 27.
    board("dfstatus f0cdb 1b");
    // A failed verify gives 3116 here as it does for code flash, where the status was 1b, or 27,
    // too.
    EXPECT_EQ(write(0, 0xF1800, {1, 2, 3, 4}), 3116);
    EXPECT_FALSE(ocdr::dflash_session()) << "closed on the error";
    std::string rest;
    ASSERT_TRUE(sim->ok("board T1 resident", &rest));
    EXPECT_EQ(rest, "0");
}

TEST_F(Flash, DataFlashAfterCodeFlashReleasesIt) {
    // Mode 48 leaves the code flash prepared on purpose, so that the data-flash write meets an
    // open preparation.
    ASSERT_EQ(write(48, 0x4000, {1, 2, 3, 4}), 0);
    EXPECT_TRUE(ocdr::flash_prepared());
    ASSERT_EQ(write(0, 0xF1000, {5, 6, 7, 8}), 0);
    EXPECT_FALSE(ocdr::flash_prepared()) << "the code-flash preparation released first";
    const std::string t = trail("T1");
    const size_t leave = t.find("05:f06.b1"), load = t.find("93@f0c00");
    ASSERT_NE(load, std::string::npos) << t;
    // Block 1 is verified when the preparation is released, and that must come before the
    // data-flash routine is loaded. A missing verify also fails here, because npos is larger than
    // any position.
    EXPECT_LT(leave, load) << t;
    EXPECT_EQ(peek(0x4000, 4), "01020304");
    EXPECT_EQ(peek(0xF1000, 4), "05060708");
}

TEST_F(Flash, BlockNumbersByFlashType) {
    struct Case {
        uint32_t kind;
        const char* hwType;
    } cases[] = {{0x01030001, "103"}, {0x01020001, "102"}, {0x01010001, "101"}};
    uint8_t v = 0x10;
    std::vector<uint8_t> block(0x4000);
    for (const Case& c : cases) {
        // The driver's kind and the simulator's flash type change together. Block 2, at 2 x 4000 =
        // 8000, must come out with the same number for each type.
        ocdr::chip_setkind(c.kind);
        board(std::string("ftype ") + c.hwType);
        board("program 8000 00");
        kc_invalidate(1);
        ExMemReq r{};
        r.addr = 0x8000;
        r.number = 0x4000;
        r.data = block.data();
        ASSERT_EQ(ocdr_ex::ex_memread(&r), 0); // the block known: erased at once
        trail("T1");
        // A new first byte on each pass, so that the write differs from what the pass before may
        // have left at 8004.
        ++v;
        ASSERT_EQ(write(0, 0x8004, {v, 0x34, 0x56, 0x78}), 0) << c.hwType;
        const std::string t = trail("T1");
        EXPECT_NE(t.find("05:f03.b2"), std::string::npos) << c.hwType << t;
        EXPECT_NE(t.find("05:f06.b2"), std::string::npos) << c.hwType << t;
        char want[20];
        std::snprintf(want, sizeof want, "00ffffff%02x345678", v); // the rest of the block kept
        EXPECT_EQ(peek(0x8000, 8), want) << c.hwType;
    }
}

TEST_F(Flash, DataFlashBlankMarks) {
    // A word marked blank must be erased: the routine refuses it ten times.
    board("program f1004 00");
    // One mark for each 4-byte word, 256 / 4 = 64, with 0x40 saying that the word is blank. The
    // caller vouches for the marks; the 00 at F1004 makes the second one untrue.
    std::vector<uint8_t> d(256, 0xFF), marks(64, 0x40);
    d[0] = 0x11;
    d[4] = 0x22;
    EXPECT_EQ(ocdr::dflash_write(0xF1000, d.data(), marks.data(), 256), 3115);
    EXPECT_EQ(count(trail("T1"), "cc84@b800#02=01"), 10u);
    // The refusal of the second word holds back the first as well: the 11 for F1000 has not been
    // written.
    EXPECT_EQ(peek(0xF1000, 1), "ff");
    marks[1] = 0; // the word at F1004 is not taken as blank
    ASSERT_EQ(ocdr::dflash_write(0xF1000, d.data(), marks.data(), 256), 0);
    // With its mark at 0 the second word is passed over: the call succeeds, but F1004 still reads
    // 00 and not the 22 in d[4].
    EXPECT_EQ(peek(0xF1000, 8), "11ffffff00ffffff");
}

TEST_F(Flash, DataFlashBracket) {
    // Access enabled already: the wait for F0528 and the saved registers.
    board("poke f00f1 01");
    board("poke f050e 3412");
    board("dfbusy 3");
    ASSERT_EQ(ocdr::dflash_open(), 0);
    // Stands for work that changes the register while access is open; closing must bring back the
    // 3412 saved by dflash_open.
    board("poke f050e 0000");
    ASSERT_EQ(ocdr::dflash_close(2), 0);
    EXPECT_EQ(peek(0xF050E, 2), "3412") << "written back";

    // With the time limit at 0 and the chip busy for much longer than before, the wait gives up
    // with 416 instead of going on.
    ocdr_settings().monTimeOut = 0;
    board("dfbusy 100");
    EXPECT_EQ(ocdr::dflash_open(), 416) << "the wait is bounded";

    // Access off before: enabled for the work and put back.
    board("poke f00f1 00");
    board("poke f00f3 00");
    ASSERT_EQ(ocdr::dflash_open(), 0);
    EXPECT_EQ(peek(0xF00F1, 1), "01");
    EXPECT_EQ(peek(0xF00F3, 1), "04");
    // Both registers were 00 before opening, so closing must return them to 00 and not leave
    // access enabled.
    ASSERT_EQ(ocdr::dflash_close(2), 0);
    EXPECT_EQ(peek(0xF00F1, 1), "00");
    EXPECT_EQ(peek(0xF00F3, 1), "00");

    // The argument goes to F0514, and F0510 receives a5 along with it.
    ASSERT_EQ(ocdr::dflash_setctl(0x3C), 0);
    EXPECT_EQ(peek(0xF0510, 1), "a5");
    EXPECT_EQ(peek(0xF0514, 1), "3c");
}

} // namespace
