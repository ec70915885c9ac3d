/*
 * Checks how the monitor image is chosen, assembled and shielded from the user. mon_select_build()
 * picks a template from the settings, chip family and version, then appends access routines for
 * the word SFRs of the loaded device file. The tests look at the result directly or poke parts of
 * it into simulated flash and run them. Device file and settings must be in place before that
 * call. The image and settings are module-wide state, which the fixture resets before and after
 * each test.
 */
#include "devfile.h"
#include "monimage.h"
#include "tgt_sim.h"

#include <devgen.h>
#include <exdrv.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class MonImage : public TgtSim {
  protected:
    void SetUp() override {
        TgtSim::SetUp();
        mon_reset();
    }
    void TearDown() override {
        mon_reset();
        TgtSim::TearDown();
    }
    // A chip with R word SFRs readable only, B readable and writable, all in
    // the SFR page from 0xFF10; the short-address range and the expansion
    // RAM as given.
    void chip(int r, int b, const char* xram, const char* shortRange) {
        std::string text = "device\nchip ZJQ0F0001\nformat 0x0205\nev 0 0x01 0x01 0x01\n";
        text += std::string("area 3 ") + xram + "\narea 24 " + shortRange + "\n";
        // The read list gets all r + b registers and the write list the last b. Register i sits at
        // 0xFF10 + 2 * i, so i = 14 is 0xFF2C.
        for (int i = 0; i < r + b; ++i) {
            char line[80];
            std::snprintf(line, sizeof line, "sfr W%d 0x%X 8 access=0x%X\n", i, 0xFF10 + 2 * i,
                          i < r ? 0x40 : 0xC0);
            text += line;
        }
        std::vector<uint8_t> out;
        std::string err;
        // An ASSERT in a helper leaves just the helper, so a test goes on after a failed chip();
        // look at the first failure reported.
        ASSERT_TRUE(devgen::Build(text, out, err)) << err;
        const std::string path = std::string(std::getenv("TMPDIR")) + "/mon.zjq";
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read back.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        ASSERT_EQ(devf_read_mi(path.c_str()), 0);
        ASSERT_EQ(devf_read_main(path.c_str()), 0);
    }
    static uint16_t at16(uint32_t off) {
        return uint16_t(mon_built_image()[off] | mon_built_image()[off + 1] << 8);
    }
    // Puts BYTES of the image at OFF into hwsim's block 0.
    void install(uint32_t off, uint32_t n) {
        std::string hex;
        char two[3];
        for (uint32_t i = 0; i < n; ++i) {
            std::snprintf(two, sizeof two, "%02x", mon_built_image()[off + i]);
            hex += two;
        }
        char at[16];
        std::snprintf(at, sizeof at, "%x", off);
        board(std::string("poke ") + at + " " + hex);
    }
};

TEST_F(MonImage, TemplateChoice) {
    // The pairs 119/120 and 199/200 sit on either side of the version limits. Legacy wins over the
    // other inputs, and the patch setting makes a difference for the first family alone.
    struct Case {
        uint32_t legacy, patch;
        bool second;
        uint16_t version;
        int want;
    } cases[] = {
        {1, 1, true, 300, kMonLegacy},    {1, 0, false, 300, kMonLegacy},
        {0, 1, true, 110, kMonSecondOld}, {0, 0, true, 119, kMonSecondOld},
        {0, 1, true, 120, kMonSecondMid}, {0, 1, true, 199, kMonSecondMid},
        {0, 1, true, 200, kMonSecondNew}, {0, 1, false, 110, kMonPatched},
        {0, 0, false, 300, kMonPlain},
    };
    for (const Case& c : cases) {
        MonSettings s;
        s.legacy = c.legacy;
        s.patch = c.patch;
        EXPECT_EQ(mon_choose(s, c.second, c.version), c.want)
            << c.legacy << c.patch << c.second << " " << c.version;
    }
}

TEST_F(MonImage, SettingsComeFromTheEnvironment) {
    ::setenv("IEZJQ0_LEGACYMON", "1", 1);
    ::setenv("IEZJQ0_SHOWMONICODE", "1", 1);
    mon_load_settings();
    ::unsetenv("IEZJQ0_LEGACYMON");
    ::unsetenv("IEZJQ0_SHOWMONICODE");
    EXPECT_EQ(mon_settings().legacy, 1u);
    EXPECT_EQ(mon_settings().patch, 1u);
    EXPECT_TRUE(tgt_flags().show_moni);
    mon_select_build();
    EXPECT_EQ(mon_selected(), kMonLegacy);
    EXPECT_EQ(mon_entry(0), 327);
    EXPECT_EQ(mon_built_image()[mon_entry(5)], 0x8F) << "RETI at the special-run entry";
    EXPECT_EQ(at16(2), 143);
}

TEST_F(MonImage, FixedRoutineWhenTheListsDoNotFit) {
    // Seven read-only and thirteen read-write registers need 20 read and 13 write routines, 33 in
    // all, one over the limit. A single 39-byte routine then serves both directions, so 148 and
    // 146 hold the same target, stored minus 3.
    chip(7, 13, "0xF000 0xF7FF", "0xFF00 0xFFFF"); // 20 + 13 > 32
    mon_select_build();
    const uint32_t l0 = mon_entry(0);
    EXPECT_EQ(mon_length(), l0 + 39);
    EXPECT_EQ(at16(148), l0 - 3);
    EXPECT_EQ(at16(146), l0 - 3);
    EXPECT_EQ(mon_built_image()[l0], 0xB1);
    EXPECT_EQ(mon_built_image()[l0 + 38], 0xAF);
    EXPECT_EQ(devf_routine_index(0xFF10, false), -3);

    // Run on the chip: index 1 with the address and the opcode at 0xFEFA;
    // the routine builds its access at 0xF7FC and puts back what was there.
    install(146, 4);
    install(l0, 39);
    board("reg0 fe00");
    board("poke f7fc a1a2a3a4");
    board("poke fff4 0c");
    board("poke ff10 3412");
    uint16_t v = 0;
    ASSERT_EQ(sfr_read_word(0xFF10, &v), 0);
    EXPECT_EQ(v, 0x1234);
    ASSERT_EQ(sfr_write_word(0xFF2C, 0xBEEF), 0);
    EXPECT_EQ(peek(0xFF2C, 2), "efbe");
    EXPECT_EQ(peek(0xF7FC, 4), "a1a2a3a4");
    EXPECT_EQ(peek(0xFFF4, 1), "0c");
}

TEST_F(MonImage, ListRoutinesInTheirGroups) {
    chip(1, 1, "0xF000 0xF6FF", "0xFF10 0xFF11"); // 0xFF10 short, 0xFF12 long
    mon_select_build();
    const uint32_t l0 = mon_entry(0);
    const uint8_t* m = mon_built_image() + l0;
    // Three routines of three bytes: the reads of 0xFF10 and 0xFF12, then the write of 0xFF12. The
    // write group starts after two reads, hence l0 + 6 in the word at 146.
    const uint8_t want[] = {0x89, 0x10, 0xAF, 0xA9, 0x12, 0xAF, 0xB9, 0x12, 0xAF};
    EXPECT_EQ(std::vector<uint8_t>(m, m + 9), std::vector<uint8_t>(want, want + 9));
    EXPECT_EQ(mon_length(), l0 + 9);
    EXPECT_EQ(at16(148), l0 - 3);
    EXPECT_EQ(at16(146), l0 + 6 - 3);

    install(146, 4);
    install(l0, 9);
    board("poke ff12 3412");
    uint16_t v = 0;
    ASSERT_EQ(sfr_read_word(0xFF12, &v), 0);
    EXPECT_EQ(v, 0x1234);
    ASSERT_EQ(sfr_write_word(0xFF12, 0xBEEF), 0);
    EXPECT_EQ(peek(0xFF12, 2), "efbe");
}

TEST_F(MonImage, UserViewOfBlockZero) {
    mon_select_build();
    mon_set_user_options(0x7E, 0x03);
    board("poke 0 3412");
    // Just the monitor's vector is copied to the board. The user sees FF FF in its place, and the
    // option bytes come from the values set above, until show_moni uncovers the flash.
    install(2, 2);
    std::vector<uint8_t> buf(4);
    ASSERT_EQ(mem_block_read(0, 4, buf.data()), 0);
    EXPECT_EQ(buf, (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0xFF}));
    std::vector<uint8_t> opt(2);
    ASSERT_EQ(mem_block_read(131, 2, opt.data()), 0);
    EXPECT_EQ(opt, (std::vector<uint8_t>{0x7E, 0x03}));

    tgt_flags().show_moni = true;
    ASSERT_EQ(mem_block_read(0, 4, buf.data()), 0);
    EXPECT_EQ(buf, (std::vector<uint8_t>{0x34, 0x12, 0x8F, 0x00}));
}

// With L = 278 the reserved range still runs to 399; 36 routines of 3 bytes push L to 327 + 108 =
// 435 and the last reserved byte to 434. At 132 a zero needs permission, and its address is
// reported even when permission is granted.
TEST_F(MonImage, ReservedAreaCheck) {
    struct Case {
        int legacyRoutines; // -1: plain first-family template (L = 278)
        bool permission, raw;
        uint32_t addr;
        uint8_t value;
        int32_t want;
        uint32_t fail;
    } cases[] = {
        {-1, false, false, 132, 0x00, kDrvOcdOff, 132},
        {-1, true, false, 132, 0x00, 0, 132},
        {-1, false, false, 132, 0x02, 0, 0},
        {-1, false, false, 2, 0x55, kDrvOcdReserved, 2},
        {-1, false, true, 2, 0x55, 0, 0},
        {-1, false, false, 142, 0x00, 0, 0},
        {-1, false, false, 143, 0x00, kDrvOcdReserved, 143},
        {-1, false, false, 399, 0x00, kDrvOcdReserved, 399},
        {-1, false, false, 400, 0x00, 0, 0},
        {36, false, false, 434, 0x00, kDrvOcdReserved, 434}, // L = 327 + 108
        {36, false, false, 435, 0x00, 0, 0},
    };
    for (const Case& c : cases) {
        mon_reset();
        tgt_reset_all();
        if (c.legacyRoutines >= 0) {
            chip(c.legacyRoutines, 0, "0xF000 0xF6FF", "0xFF00 0xFFFF");
            mon_settings().legacy = 1;
        } else {
            // Patching is on by default and would pick another template.
            mon_settings().patch = 0;
        }
        mon_select_build();
        mon_set_permissions(c.permission, c.raw);
        // The tested byte sits between two 0xFF bytes, which pass even inside the reserved range:
        // for 142 the neighbour at 143 is reserved, yet the answer is 0.
        uint8_t data[3] = {0xFF, c.value, 0xFF};
        uint32_t fail = 0;
        EXPECT_EQ(mon_reserved_check(c.addr - 1, c.addr + 1, data, &fail), c.want)
            << c.addr << " L=" << mon_length();
        EXPECT_EQ(fail, c.fail) << c.addr;
    }
}

TEST_F(MonImage, WritesIntoTheMonitorAreRefused) {
    mon_select_build();
    uint8_t b = 0x55;
    ExMemReq q{};
    q.mode = 0;
    q.addr = 2;
    q.number = 1;
    q.count = 1;
    q.data = &b;
    FrameCall c{0, 1, {reinterpret_cast<uintptr_t>(&q)}, 0};
    // The refusal has to come out of the write operation itself, with addr2 naming the reserved
    // byte.
    EXPECT_EQ(tgt_op_memwrite(c), kDrvOcdReserved);
    EXPECT_EQ(uint32_t(q.addr2), 2u);
}

} // namespace
