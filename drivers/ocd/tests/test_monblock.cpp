// The monitor's block-0 copy against hwsim's flash: check, rewrites with
// option state, a fresh monitor, the monitor in a user's write, break
// settings, the extension branches, the user program's start, and the
// start-up and connection wiring.
#include "flash_sim.h"
#include "runsim.h"
#include "run.h"
#include "status.h"

#include <hwsimtest.h>
#include <ocd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class FirstFamily : public Flash {
  public:
    FirstFamily() { firstFamily = true; }
};

// The session before the security check, whose connect writes the
// monitor: block 0 still blank.
class BlankBlock0 : public Flash {
  public:
    BlankBlock0() { checkId = false; }
};

uint8_t connCode() {
    return ocd_session_facts().conn_code;
}

// A plain substring count: "e 0" also matches the start of a longer number, and overlapping
// matches count separately.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(BlankBlock0, Block0CheckAndRewriteSecondFamily) {
    mon_flash_connected(200);
    ASSERT_EQ(mon_selected(), kMonSecondNew);
    // The check answers 1 for a match and 0 for a difference, while the rewrite answers 0 for
    // success. On a difference the copy ends up holding the monitor that should be there, not what
    // was read.
    EXPECT_EQ(mon_check_block0(), 0) << "blank block 0 differs";
    ASSERT_TRUE(mon_copy_valid());
    EXPECT_EQ(mon_copy()[2], 0x8F) << "the copy holds the expected monitor";
    EXPECT_EQ(log(), "") << "reading block 0 programs nothing";

    ASSERT_EQ(mon_rewrite_block0(2, true), 0);
    // The length is in hex and counts four-byte words: 3f is 63 words, 252 bytes.
    EXPECT_EQ(log(), "w 0 3f") << "blank block 0 needs no erase; 0-251 written";
    EXPECT_EQ(peek(0, 4), "ffff8f00");
    EXPECT_EQ(peek(132, 1), "02");
    EXPECT_EQ(stat_facts().por_state, 0);
    mon_forget_copy();
    EXPECT_EQ(mon_check_block0(), 1) << "re-read from flash, up to date";

    // Option state 1: 132 = 1 and the branch to entry 17 at entry 18.
    ASSERT_EQ(mon_rewrite_block0(1, false), 0);
    EXPECT_EQ(peek(132, 1), "01");
    // The displacement counts from the end of the three-byte branch: from 166 + 3 to 231 is 62,
    // 0x3e.
    EXPECT_EQ(peek(mon_entry(18), 3), "31c73e") << "231 - 166 - 3";
    EXPECT_EQ(stat_facts().por_state, 1);
    const uint8_t id[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(mon_put_security_id(id), 1);
    ASSERT_EQ(mon_rewrite_block0(2, true), 0);
    EXPECT_EQ(peek(mon_entry(18), 3), "000000") << "restored from the image";
    EXPECT_EQ(peek(133, 10), "0102030405060708090a") << "the security ID with the rewrite";
    EXPECT_FALSE(flash_is_open());
}

TEST_F(Flash, FailedRewriteKeepsTheChange) {
    mon_flash_connected(200);
    ASSERT_EQ(mon_read_block0(), 0);
    const uint8_t brk[5] = {1, 2, 3, 4, 5};
    mon_keep_access_break(brk);
    EXPECT_TRUE(mon_changed());
    board("program 0 00"); // not blank: the erase runs
    board("flash fail 3 1a");
    // Saved before the failing erase, so the comparison below shows that the error path puts the
    // work area back. The change mark must also survive, since it is what makes a later rewrite
    // happen.
    const std::string work = peek(0xFEE0, 8);
    EXPECT_EQ(mon_rewrite_block0(2, true), kDrvFlashErase);
    EXPECT_TRUE(mon_changed()) << "the next start tries again";
    EXPECT_EQ(peek(0xFEE0, 8), work) << "the environment closed";
    board("flash fail off");
    ASSERT_EQ(mon_rewrite_block0(2, true), 0);
    EXPECT_FALSE(mon_changed());
    EXPECT_EQ(peek(mon_entry(11), 5), "0102030405");
}

TEST_F(Flash, LegacyFromVersion120ClearsItsOldCode) {
    mon_settings().legacy = 1;
    board("ident 1 2");
    mon_flash_connected(120);
    ASSERT_EQ(mon_selected(), kMonLegacy);
    ASSERT_EQ(mon_read_block0(), 0);
    const uint8_t* m = mon_built_image();
    EXPECT_EQ(std::vector<uint8_t>(m + mon_entry(23), m + mon_entry(23) + 7),
              std::vector<uint8_t>(7, 0));
    EXPECT_EQ(m[mon_entry(21) + 1], 0);
    EXPECT_EQ(m[mon_entry(22)], 0);
    EXPECT_TRUE(mon_changed());
}

TEST_F(BlankBlock0, StartUnderPowerOffEmulationReadsTheTargetsState) {
    mon_flash_connected(200);
    stat_facts().por_emulation = true;
    ASSERT_EQ(mon_check_block0(), 0);
    // State 2 goes into 132 first, so that the start finds a value it has to change; the log is
    // then cleared to leave just the start's own erase.
    ASSERT_EQ(mon_rewrite_block0(2, true), 0);
    board("flash clear");
    ASSERT_EQ(mon_start_user(), 0);
    EXPECT_EQ(count(log(), "e 0"), 1u) << "132 held 2: rewritten with state 1";
    EXPECT_EQ(peek(132, 1), "01");
    EXPECT_EQ(stat_facts().por_state, 1);
    ASSERT_EQ(ocd_adp_break(), 1);
}

TEST_F(FirstFamily, OptionStatesAndTheConnectionCode) {
    mon_flash_connected(200);
    ASSERT_EQ(mon_selected(), kMonPatched);
    EXPECT_EQ(flash_version(), 300u);
    ASSERT_EQ(mon_read_block0(), 0);
    // 0xFF & 2 is 2, and 2 | 0xED gives 0xEF, the ef read at 131. The byte after it is the option
    // state.
    mon_set_driver_options(); // user's A 0xFF: (A & 2) | 0xED
    ASSERT_EQ(mon_rewrite_block0(1, true), 0);
    EXPECT_EQ(peek(131, 2), "ef01");
    EXPECT_EQ(peek(mon_entry(18), 1), "7c");
    EXPECT_EQ(peek(mon_entry(19), 3), "9be95f");
    EXPECT_EQ(connCode(), 34);

    board("flash clear");
    ASSERT_EQ(mon_rewrite_block0(1, true), 0);
    EXPECT_EQ(log(), "") << "already 34 and nothing changed";

    const uint8_t brk[5] = {1, 2, 3, 4, 5};
    // State 2 leaves both kept breaks out of this family's monitor: the eight bytes from entry 8
    // show the empty values. The plain Flash fixture above does store its access break with state
    // 2.
    mon_keep_exec_break(0x12345, true);
    mon_keep_access_break(brk);
    ASSERT_EQ(mon_rewrite_block0(2, true), 0);
    EXPECT_EQ(connCode(), 35);
    EXPECT_EQ(peek(mon_entry(8), 8), "0fffffffffffff00") << "no execution or access break";
    EXPECT_EQ(peek(mon_entry(18), 1), "00");
    EXPECT_EQ(peek(mon_entry(19), 3), "000000");
}

TEST_F(FirstFamily, FreshMonitorWithOptionBytes) {
    mon_flash_connected(200);
    // The order matters: mon_set_driver_options() derives the new A from the user's, 0x7E & 2 = 2,
    // and the result then replaces it, as mon_user_a() shows at the end.
    mon_set_user_options(0x7E, 0x03);
    mon_set_driver_options();
    board("program 0 1234");
    board("program 800 5678");
    ASSERT_EQ(mon_read_block0(), 0);
    ASSERT_EQ(mon_write_fresh(2, true), 0);
    // Blocks 0 and 2 are the ones programmed above, 0x800 lying in block 2. The writes are 0x40
    // words and 0xa words: 256 + 40 = 296 bytes.
    EXPECT_EQ(log(), "e 0 e 2 w 0 40 w 100 a") << "0-295 written";
    EXPECT_EQ(peek(0, 4), "ffff8f00");
    EXPECT_EQ(peek(131, 2), "ef01") << "(0x7E & 2) | 0xED and B = 1";
    EXPECT_EQ(peek(0x800, 2), "ffff");
    EXPECT_EQ(connCode(), 35);
    EXPECT_EQ(mon_user_a(), 0xEF);
    EXPECT_FALSE(mon_copy_valid());
}

TEST_F(BlankBlock0, UsersWriteIntoBlockZeroKeepsTheMonitor) {
    mon_flash_connected(200);
    ASSERT_EQ(mon_check_block0(), 0);
    ASSERT_EQ(mon_rewrite_block0(2, true), 0);
    // 143 bytes cover 0-142: the vectors, the option bytes at 131 and 132 and the security ID at
    // 133-142. Bytes 2 and 3 are sent as 0xFF and must still read back as the monitor's vector.
    std::vector<uint8_t> data(143, 0xFF);
    data[0] = 0x34;
    data[1] = 0x12;
    data[131] = 0x7E;
    data[132] = 0x03;
    for (int i = 0; i < 10; ++i)
        data[133 + i] = uint8_t(0xA0 + i);
    ASSERT_EQ(flash_rewrite(0, uint32_t(data.size()), data.data(), true), 0);
    EXPECT_EQ(peek(0, 4), "34128f00") << "the user's vector, the monitor's vector";
    EXPECT_EQ(peek(131, 2), "7e03") << "second family: the user's option bytes";
    EXPECT_EQ(peek(143, 2), "0000") << "the body stays";
    std::string param;
    ASSERT_TRUE(sim->ok("board T1 param", &param));
    EXPECT_EQ(param, "a0a1a2a3a4a5a6a7a8a9") << "the security ID to the adapter";
    EXPECT_EQ(mon_user_a(), 0x7E);
    ASSERT_TRUE(mon_copy_valid());
    EXPECT_EQ(mon_copy()[0], 0x34) << "the copy re-read";
    EXPECT_FALSE(flash_is_open());
}

TEST_F(BlankBlock0, ExtensionBranches) {
    mon_flash_connected(200);
    ASSERT_EQ(mon_check_block0(), 0);
    ASSERT_EQ(mon_rewrite_block0(2, true), 0);
    EXPECT_EQ(mon_ext_start(), 252u);
    EXPECT_EQ(mon_ext_length(), 105u);
    const uint8_t* x = mon_ext_image();
    EXPECT_EQ(std::string(x + 102, x + 105), "RM3") << "the variant's signature";

    ASSERT_EQ(mon_switch_extension(true), 0);
    // 297 is 0x129, stored low byte first after the opcode: 29 01 00.
    EXPECT_EQ(peek(mon_entry(1), 4), "9b290100") << "252 + 45";
    // The flag tells the check which form to expect. With the branches in flash it matches; after
    // they are switched off it differs, and the copy again holds the expected branch, 0x9B.
    tgt_flags().rrm_areas = true;
    EXPECT_EQ(mon_check_block0(), 1);
    ASSERT_EQ(mon_switch_extension(false), 0);
    EXPECT_EQ(peek(mon_entry(1), 4), "71f271c3");
    EXPECT_EQ(mon_check_block0(), 0) << "areas set, branches off";
    EXPECT_EQ(mon_copy()[mon_entry(1)], 0x9B);
}

TEST_F(FirstFamily, BreakChangesCostOneRewriteAtTheStart) {
    mon_flash_connected(200);
    stat_facts().por_emulation = true;
    ASSERT_EQ(mon_read_block0(), 0);
    mon_set_driver_options();
    ASSERT_EQ(mon_rewrite_block0(1, true), 0);
    board("flash clear");
    // The second call replaces the first, and entry 8 then holds the top address bits followed by
    // the low and middle bytes: 0x05678 gives 00 78 56.
    mon_keep_exec_break(0x01234, true);
    mon_keep_exec_break(0x05678, true);
    EXPECT_EQ(log(), "") << "only marked";
    ASSERT_EQ(mon_start_user(), 0);
    EXPECT_EQ(count(log(), "e 0"), 1u);
    EXPECT_FALSE(mon_changed());
    EXPECT_EQ(peek(mon_entry(8), 3), "007856");
    EXPECT_EQ(peek(0xF8C5, 1), "01");
    std::string stored;
    ASSERT_TRUE(sim->ok("board T1 stored", &stored));
    EXPECT_EQ(stored.substr(11, 2), "02") << "SETSTATE running: " << stored;
    ASSERT_EQ(ocd_adp_break(), 1);
}

// Start-up reads the settings and selects a template; the version the
// connection learns selects again and sets the flash service version.
// A chip of the second family, its flash blank, opened through the exports
// with the legacy monitor set.
class MonWiring : public RunSim {
  protected:
    std::string boardSpec() override { return "tapstick2:instance=T1,chip=" + devFile(); }
    void prepareBoard() override {}
    std::string devFile() override { return std::string(MVX_DEVICE_DIR) + "/df9216.zjq"; }
    std::array<uint8_t, 10> chipId() override { return ocdtest::blankChipId(); }
    // The variable must exist while RunSim::SetUp() starts the driver, which is when the settings
    // are read. It is removed at once so that later tests in the same process do not inherit it.
    void SetUp() override {
        ::setenv("IEZJQ0_LEGACYMON", "1", 1);
        RunSim::SetUp();
        ::unsetenv("IEZJQ0_LEGACYMON");
    }
    // The monitor and flash state outlive the fixture, so both are reset after the base teardown
    // has finished with them.
    void TearDown() override {
        RunSim::TearDown();
        mon_reset();
        flash_reset();
    }
};

TEST_F(MonWiring, StartUpAndConnectionSelect) {
    EXPECT_EQ(mon_settings().legacy, 1u);
    EXPECT_EQ(mon_selected(), kMonLegacy);
    // The version comes from this pair, 2 1 giving 210, and is learned during the connect, so it
    // is set before the reset.
    ASSERT_TRUE(sim->ok("board T1 ident 2 1"));
    uint8_t res = 0xFF;
    ASSERT_EQ(ocd_adp_reset(0x03, &res), 1);
    EXPECT_EQ(mon_version(), 210);
    EXPECT_EQ(flash_version(), 210u) << "second family: the monitor's version";
    EXPECT_EQ(flash_buffer(), 0xFC00);
}

} // namespace
