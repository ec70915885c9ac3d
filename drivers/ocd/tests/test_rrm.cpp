// The real-time RAM monitor against hwsim's flash chip: area checks, the
// extension installed behind the monitor and removed, samples while the
// program runs, and the failures.
#include "flash_sim.h"
#include "rrm.h"
#include "run.h"

#include <drvframe.h>
#include <exdrv.h>
#include <ocd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class Rrm : public Flash {
  protected:
    void SetUp() override {
        Flash::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so without this check
        // the setup would go on with a board that is not ready.
        if (HasFatalFailure()) return;
        // The open's connect wrote the monitor and its extension.
        ASSERT_EQ(mon_check_block0(), 1);
        // The tests below use 252 as a literal base for the extension's addresses, so a different
        // start has to fail here first.
        ASSERT_EQ(mon_ext_start(), 252u);
    }
    static int32_t map(uint16_t fn, std::vector<ExRrmMap> areas) {
        uint16_t n = uint16_t(areas.size());
        // The call frame holds plain integers, so the count and the list go in as addresses. Both
        // are locals and are valid for this one call only.
        const FrameCall c{98, 3, {fn, uintptr_t(&n), uintptr_t(areas.data())}, 0};
        return rrm_op_mapping(c);
    }
    static int32_t read(uint32_t addr, uint32_t size, uint8_t* out, uint8_t* attr = nullptr) {
        const FrameCall c{100, 5, {0, addr, size, uintptr_t(out), uintptr_t(attr)}, 0};
        return rrm_op_read(c);
    }
    static std::string hex(const uint8_t* p, size_t n) {
        std::string s;
        char b[3];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, "%02x", p[i]);
            s += b;
        }
        return s;
    }
    // This changes only the status the board reports, and no program is started. The last byte 32
    // is 50 tenths of a volt.
    void running(bool on) {
        board(on ? "status 01 02 02 02 32" : "status 00 01 02 02 32");
    } // 5.0 V
    std::string rrm() {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 rrm", &rest));
        return rest;
    }
};

ExRrmMap area(uint32_t at, uint32_t size) {
    return ExRrmMap{at, size, 0xFFFF, 0xFFFF, 0, 0};
}

TEST_F(Rrm, AreasAreCheckedBeforeTheTarget) {
    const unsigned before = requests();
    // Each refused row aims at one rule. Ten and seven bytes are fine alone but exceed 16
    // together, while nine areas of one byte stay under 16 bytes and fail on the count. 0x018F is
    // 399, the last of the monitor's 400 bytes.
    struct Case {
        std::vector<ExRrmMap> areas;
        const char* why;
    } cases[] = {
        {{area(0xFB00, 10), area(0xFC00, 7)}, "17 bytes in all"},
        {std::vector<ExRrmMap>(9, area(0xFB00, 1)), "9 areas"},
        {{area(0xFB00, 17)}, "one area above 16"},
        {{area(0x0080, 16)}, "flash 0x0083, 0x0084, 0x008F"},
        {{area(0x0001, 2)}, "flash 0x0002"},
        {{area(0x018F, 1)}, "flash inside the monitor's 400 bytes"},
        {{area(300, 2)}, "flash inside the extension"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map(EX_SET, c.areas), kDrvBadCondition) << c.why;
    // This has to come before the accepted mapping at the end, which does talk to the target.
    EXPECT_EQ(requests(), before) << "nothing asked of the target";
    EXPECT_EQ(map(7, {}), kDrvBadCondition) << "an unknown function";
    EXPECT_EQ(map(EX_SET, {area(0xFB80, 16)}), 0) << "the same offsets in RAM pass";
}

TEST_F(Rrm, InstallReadWhileRunningAndRemove) {
    ASSERT_EQ(map(EX_SET, {area(0xFB00, 4), area(0x0070, 2)}), 0);
    // In hex, 0064 is the 100 and fc is 252.
    EXPECT_EQ(rrm(), "0 00640002 fc") << "SETREC 0 100 0 2; the extension found at 252";
    // An area is spread into one little-endian address for each of its bytes: four for 0xFB00, two
    // for 0x0070, and zero in the seventh slot, which has no byte to sample.
    EXPECT_EQ(peek(252 + 2, 14), "00fb01fb02fb03fb70007100"
                                 "0000")
        << "the address slots";
    // 9b is a branch with its address low byte first: 0x0129 is 297, or 252 + 45.
    EXPECT_EQ(peek(mon_entry(1), 4), "9b290100") << "the branch to 252 + 45";
    // Low byte first this is 0x04FA, or 1274, which is 252 + 1022.
    EXPECT_EQ(peek(252 + 90, 2), "fa04") << "252 + 1022 at entry 8";
    EXPECT_EQ(peek(252 + 71, 1), "9b") << "the way back";
    EXPECT_TRUE(tgt_flags().rrm_areas);
    EXPECT_EQ(rrm_area_count(), 2);
    uint16_t n = 0;
    ExRrmMap back[8] = {};
    const FrameCall ref{98, 3, {EX_REF, uintptr_t(&n), uintptr_t(back)}, 0};
    ASSERT_EQ(rrm_op_mapping(ref), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(back[1].s_addr, 0x70u);
    EXPECT_EQ(back[1].w0, 0xFFFF) << "kept as given";

    // Stopped: read through the memory engine.
    board("poke fb00 11223344");
    // The attributes start at 9 so that the zeros can only come from the read.
    uint8_t v[4] = {}, attr[4] = {9, 9, 9, 9};
    ASSERT_EQ(read(0xFB00, 4, v, attr), 0);
    EXPECT_EQ(hex(v, 4), "11223344");
    EXPECT_EQ(hex(attr, 4), "00000000");

    // Running: the samples the adapter's copy holds, fetched when used.
    rrm_refresh(); // as the program's start does
    running(true);
    board("poke fb00 55667788");
    ASSERT_EQ(read(0xFB00, 4, v), 0);
    EXPECT_EQ(hex(v, 4), "55667788") << "the RAM of hwsim";
    board("poke fb01 aa");
    // A read may start inside an area: two bytes from 0xFB01 give the new aa and the 77 still in
    // 0xFB02.
    ASSERT_EQ(read(0xFB01, 2, v), 0);
    EXPECT_EQ(hex(v, 2), "aa77") << "used samples fetched again";
    uint8_t w[2] = {};
    ASSERT_EQ(read(0x0070, 2, w), 0);
    EXPECT_EQ(hex(w, 2), "ffff") << "blank flash sampled";

    for (uint32_t bad : {0u, 17u})
        EXPECT_EQ(read(0xFB00, bad, v), kDrvBadCondition) << bad;
    // Four bytes from 0xFB02 reach 0xFB05, but the area ends at 0xFB03.
    EXPECT_EQ(read(0xFB02, 4, v), kDrvBadCondition) << "over the area's end";
    EXPECT_EQ(read(0xFB10, 1, v), kDrvBadCondition) << "in no area";

    board("rrm flag 1");
    EXPECT_EQ(read(0xFB01, 1, v), kDrvRealTimeRam) << "three tries, no delivery";
    board("rrm flag 0");

    // Removing: the extension gone, the branches off, SETREC 0 100 0 1.
    running(false);
    ASSERT_EQ(map(EX_SET, {}), 0);
    EXPECT_EQ(rrm(), "0 00640001 none");
    // The extension's 105 bytes are blank again, two hex digits to a byte.
    EXPECT_EQ(peek(252, 105), std::string(210, 'f'));
    EXPECT_EQ(peek(mon_entry(1), 4), "71f271c3");
    EXPECT_FALSE(tgt_flags().rrm_areas);
    EXPECT_EQ(read(0xFB00, 1, v), kDrvBadCondition) << "the table is empty";
}

// The legacy variant's extension: one group a slot, entered at 44.
TEST_F(Rrm, LegacyExtensionDeliversItsSlots) {
    // The first variant's extension is taken out while that variant is still selected. Block 0
    // then no longer matches the selected monitor, which is why the check returns 0 and the block
    // is rewritten before the next mapping.
    ASSERT_EQ(map(EX_SET, {}), 0);
    mon_settings().legacy = 1;
    mon_flash_connected(200);
    ASSERT_EQ(mon_selected(), kMonLegacy);
    ASSERT_EQ(mon_check_block0(), 0);
    ASSERT_EQ(mon_rewrite_block0(2, true), 0);
    ASSERT_EQ(map(EX_SET, {area(0xFB00, 3)}), 0);
    board("poke fb00 c0ffee");
    rrm_refresh();
    running(true);
    uint8_t v[3] = {};
    ASSERT_EQ(read(0xFB00, 3, v), 0);
    EXPECT_EQ(hex(v, 3), "c0ffee") << "handed over by the extension";
    running(false);
    ASSERT_EQ(map(EX_SET, {}), 0);
    mon_settings().legacy = 0;
}

TEST_F(Rrm, SoftwareBreaksHideTheirBytes) {
    ASSERT_EQ(map(EX_SET, {area(0x007E, 2), area(0xFB00, 1)}), 0);
    // The break is put into the list by hand at 0x1000, outside the area. Its mere presence
    // forbids 0x007E, and the refusal leaves the earlier table in force, so the read below still
    // finds its area.
    tgt_swbreaks().push_back({0x1000, 0, 0x12, 1});
    EXPECT_EQ(map(EX_SET, {area(0x007E, 2)}), kDrvBadCondition) << "forbidden while breaks exist";
    rrm_refresh();
    running(true);
    uint8_t v[2] = {};
    ASSERT_EQ(read(0x007E, 2, v), 0);
    EXPECT_EQ(hex(v, 2), "ffff");
    running(false);
    tgt_swbreaks().clear(); // set above, not placed by the session
}

TEST_F(Rrm, UserCodeBehindTheMonitor) {
    // 0xFE is 254, two bytes into the place of the extension, where its address slots would go.
    board("program fe 00aa");
    // Without this the driver could go by its stored copy of the block and miss the new bytes.
    mon_forget_copy(); // a download put user code there
    EXPECT_EQ(map(EX_SET, {area(0xFB00, 1)}), kDrvExtMonNotBlank);
    EXPECT_EQ(peek(mon_entry(1), 4), "71f271c3") << "the branches off again";
    EXPECT_FALSE(tgt_flags().rrm_areas);
    EXPECT_EQ(rrm(), "0 00000000 none") << "nothing told the adapter";
}

TEST_F(Rrm, RunningTargetIsBrokenIntoAndResumed) {
    board("poke f100 9b00f1");     // a branch to itself
    // The frame is X, A, PC low, PC high, PSW, so bytes 00 f1 in the middle give 0xF100.
    board("poke fe00 000000f100"); // the frame at the user's stack: PC 0xF100
    connect();
    const FrameCall go{18, 3, {0, 0, 0}, 0};
    ASSERT_EQ(run_op_run(go), 0);
    ASSERT_EQ(stat_endrun(0) & 1, 1u);
    // Installing needs a stopped target, so the mapping breaks in, does its work and resumes. The
    // checks after it look at the driver's status and at the chip itself.
    ASSERT_EQ(map(EX_SET, {area(0xFB00, 2)}), 0);
    EXPECT_EQ(rrm_area_count(), 1);
    EXPECT_EQ(stat_endrun(0) & 1, 1u) << "running again";
    EXPECT_FALSE(sim->ok("board T1 cpu run 1")) << "the chip runs on";
    ASSERT_EQ(map(EX_SET, {}), 0);
    EXPECT_EQ(rrm_area_count(), 0);
    EXPECT_FALSE(sim->ok("board T1 cpu run 1")) << "the chip runs on";
    EXPECT_EQ(tgt_stop(), 0);
    EXPECT_EQ(peek(0xFE02, 2), "00f1") << "stopped in its loop";
}

TEST_F(Rrm, SessionEndRemovesTheExtension) {
    ASSERT_EQ(map(EX_SET, {area(0xFB00, 2)}), 0);
    EXPECT_EQ(rrm_session_end(), 0);
    EXPECT_EQ(peek(252, 4), "ffffffff");
    EXPECT_EQ(peek(mon_entry(1), 4), "71f271c3");
    EXPECT_EQ(rrm_area_count(), 0);
    // A second end must succeed as well, since the area table is already empty.
    EXPECT_EQ(rrm_session_end(), 0) << "nothing left to do";
}

} // namespace
