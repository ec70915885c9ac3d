// ocddrvr's device-file reading over small files of the test's own: the
// refusals, the SFR tables with aliases, flash blocks, mirror and values.
#include "devfile_builder.h"
#include "ocdr_fixture.h"
#include "ocdr_flash.h"

#include <exdrv.h>
#include <unistd.h>

namespace {

using ocdrtest::DevFile;
using Bytes = DevFile::Bytes;

// The parts are joined in the order given, which becomes the order of the records in the section.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Kinds and values of the sample chip unless a test changes them.
struct Chip {
    // These three decide whether the EV, SN and FL sections are written at all, which is a
    // different case from a section that is there with a count of 0.
    bool ev = true, sn = true, fl = true;
    // The count stored with the SN section; 0 also leaves its body empty.
    uint16_t snCount = 8;
    // Value of FL item 0. Refusals puts 0x00050000 here and gets 3235.
    uint32_t ocdItem = 0x00020000;
    // Value of FL item 1. The block ends in item 2 stay at two whatever is set here, so 3 makes a
    // file that contradicts itself.
    uint32_t blockCount = 2;
    // Chooses between the four OD items and item 1 alone, which leaves out the default for the
    // lowest flash voltage in item 9.
    bool od9 = true;
    uint32_t sfr2End = 0xF07FF;
};

// Builds the sample file section by section. It returns the DevFile and not its bytes, so that a
// test can still append a section, as Refusals does with FL.
DevFile chipFile(const Chip& c = Chip{}) {
    DevFile f;
    // Each area is first address, last address and kind, both ends included: kind 0 up to 7FFF
    // gives a ROM size of 0x8000, kind 10 a data flash of 0x1000. Kinds 39 and 41 are the two
    // equally long halves that MirrorBothWays translates between.
    f.section("MI", 6,
              cat({DevFile::area(0, 0x7FFF, 0), DevFile::area(0xFF300, 0xFFEFF, 1),
                   DevFile::area(0xF1000, 0xF1FFF, 10), DevFile::area(0xF0000, c.sfr2End, 36),
                   DevFile::area(0xF0F00, 0xF0FFF, 39), DevFile::area(0xFEF00, 0xFEFFF, 41)}));
    // SN holds 16-bit addresses that the reader places in the top page: FFAA becomes FFFAA. WONLY
    // and HIDDEN carry the rights and the attribute that SfrTablesWithAliases expects to be
    // refused or redirected.
    if (c.sn)
        f.section("SN", c.snCount,
                  c.snCount ? cat({DevFile::sfr("FLPMC", 4, 0xFFAA, 0x30),
                                   DevFile::sfr("MK0", 4, 0xFFE4, 0x30),
                                   DevFile::sfr("MK1", 4, 0xFFE6, 0x30),
                                   DevFile::sfr("MK2", 4, 0xFFD4, 0x30),
                                   DevFile::sfr("MK3", 4, 0xFFD6, 0x30),
                                   DevFile::sfr("SHARED", 4, 0xFF10, 0x10),
                                   DevFile::sfr("WONLY", 4, 0xFF20, 0x20),
                                   DevFile::sfr("HIDDEN", 4, 0xFF30, 0x31, 0x04, 0x1)})
                              : Bytes{});
    // ES addresses count from F0000, so 0x0010 is F0010. FAR at 0x1000 lies behind the area's end
    // F07FF and must not be found later.
    f.section("ES", 3,
              cat({DevFile::sfr("SHARED", 2, 0x0010, 0xC0), DevFile::sfr("PLAIN", 4, 0x0020, 0x31, 0, 0xC),
                   DevFile::sfr("FAR", 4, 0x1000, 0x30)}));
    // Aliases are joined to registers by name. SHARED stands in both SN and ES, and the alias goes
    // to the SN entry; NOWHERE matches no register and must not make the read fail.
    f.section("SC", 3,
              cat({DevFile::alias("SHARED", 0x0400), DevFile::alias("WONLY", 0x0410),
                   DevFile::alias("NOWHERE", 0x0420)}));
    if (c.fl) {
        // An item is number, index, value. Item 2 holds one last address for each block: 3FFF and
        // 7FFF make two blocks of 0x4000 bytes, the second starting at 3FFF + 1.
        std::initializer_list<std::array<uint32_t, 3>> two = {
            {0, 0, c.ocdItem}, {1, 0, c.blockCount}, {2, 0, 0x3FFF}, {2, 1, 0x7FFF}, {3, 0, 0x55}, {49, 0, 1}};
        f.section("FL", 6, DevFile::items(two));
    }
    if (c.ev) f.section("EV", 1, DevFile::ev(0x0001, 0x01));
    // A record of zeros but for the 16-bit 1 at offset 32, which is enough for dev_checkzt to
    // accept the file.
    Bytes zt(44);
    DevFile::put16(zt, 32, 1);
    f.section("ZT", 1, zt);
    if (c.od9)
        f.section("OD", 4,
                  DevFile::items({{1, 0, 330}, {4, 0, 3}, {9, 0, 270}, {14, 0, 0x00210001}}));
    else
        f.section("OD", 1, DevFile::items({{1, 0, 330}}));
    return f;
}

// No adapter is started, because the readers need only files. What they read stays in the driver
// until the next read, so a test calls readAll before it asks for values.
class DevRead : public ocdrtest::Driver {
  protected:
    void SetUp() override { start({}); }
    std::string file(const Bytes& b, const char* name = "chip.zjq") {
        const std::string p = dir + "/" + name;
        // A new file each time: one truncated and written again waits for the disk.
        unlink(p.c_str());
        // EXPECT and not ASSERT, since a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_TRUE(DevFile::write(p, b));
        return p;
    }
    // The session's order: the first failing reader's code, or 0.
    static int32_t readAll(const std::string& p) {
        const char* path = p.c_str();
        // A reader runs only when those before it returned 0, so a result names the first failure.
        // The device values of OD come last and are not reached for a file refused earlier.
        if (const int32_t rc = ocdr::dev_readev(path)) return rc;
        if (const int32_t rc = ocdr::dev_readtables(path)) return rc;
        if (const int32_t rc = ocdr::dev_checkzt(path)) return rc;
        return ocdr::dev_readod(path);
    }
    static int sfrRead(uint32_t addr, uint16_t size, uint32_t* to, uint32_t* value,
                       uint32_t bit = 0) {
        // The value starts as 0x12345678. A table row that expects this number shows that the
        // driver left the field alone, while 0 or 0xFFFFFFFF shows that it wrote there.
        ExSfrItem it{size, bit, addr, 0x12345678};
        const int rc = ocdr::sfr_readaddr(&it, to);
        *value = it.value;
        return rc;
    }
};

// Item 14 is the chip kind: its flash type and features; feature 64 keeps
// the voltage limit at its floor outside the break mode.
TEST_F(DevRead, FlashTypeItemSetsTheChipKind) {
    struct Case {
        uint32_t code;
        uint16_t type;
        bool feature1;
        uint32_t limit;
    } cases[] = {
        {0x01020001, 0x102, true, 1200}, // 1000 x 110 / 100 + 100
        {0x01020004, 0x102, true, 1100}, // feature 64
        {0x01030001, 0x103, false, 1200},
    };
    mon_chip().breakMode = false;
    for (const Case& c : cases) {
        // The kind outlives a read, so it is reset before each row; otherwise a row could pass on
        // the type or features of the one before.
        ocdr::chip_resetkind();
        DevFile f;
        // Item 1 is the voltage behind the limit and item 14 the code: the high half of 0x01020001
        // is the flash type 0x102. Feature 1 is there with type 0x102 and not with 0x103, although
        // the low halves are equal.
        f.section("OD", 2, DevFile::items({{1, 0, 1000}, {14, 0, c.code}}));
        ASSERT_EQ(ocdr::dev_readod(file(f.bytes()).c_str()), 0);
        EXPECT_EQ(ocdr::chip_flashtype(), c.type) << std::hex << c.code;
        EXPECT_EQ(ocdr::chip_feature(1), c.feature1) << std::hex << c.code;
        EXPECT_EQ(ocdr::volt_limit(), c.limit) << std::hex << c.code;
    }
    // The chip record and the kind are shared by the whole test program, so both go back to their
    // defaults for the tests that follow.
    mon_chip() = MonChip{};
    ocdr::chip_resetkind();
}

TEST_F(DevRead, TheSampleChipIsReadWhole) {
    ASSERT_EQ(readAll(file(chipFile().bytes())), 0);
    EXPECT_EQ(ocdr::dev_blockcount(), 2u);
    OcdrBlock b{};
    // dev_block and dev_blockof answer 1 for found and 0 for not found, while dev_flitem further
    // down answers 0 for found and -1 for absent. The two conventions must not be mixed up.
    ASSERT_EQ(ocdr::dev_block(1, &b), 1);
    EXPECT_EQ(b.first, 0x4000u);
    EXPECT_EQ(b.size, 0x4000u);
    EXPECT_EQ(ocdr::dev_block(2, &b), 0) << "beyond the count";
    // 3FFF is the last byte of block 0, which shows that a block's end address still belongs to
    // it.
    ASSERT_EQ(ocdr::dev_blockof(0x3FFF, &b), 1);
    EXPECT_EQ(b.number, 0u);
    uint32_t v = 0;
    EXPECT_EQ(ocdr::dev_flitem(49, 0, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ocdr::dev_flitem(7, 0, &v), -1);
    EXPECT_EQ(ocdr::dev_flvalue3(), 0x55u);
    EXPECT_EQ(ocdr::dev_flpmc(), 0xFFFAAu);
    EXPECT_EQ(ocdr::dev_mask(3), 0xFFFD6u);
    EXPECT_EQ(ocdr::dev_sfr2end(), 0xF07FFu);
    EXPECT_EQ(ocdr::map_romsize(), 0x8000u);
    EXPECT_EQ(ocdr::map_dflashsize(), 0x1000u);
    EXPECT_EQ(ocdr::dev_voltage(), 330);
    EXPECT_EQ(ocdr::dev_commodes(), 3u);
    EXPECT_EQ(ocdr::dev_flashtype(), 0x21) << "the high half of the code";
    char ver[16], name[32];
    ocdr::dev_texts(ver, sizeof ver, name, sizeof name);
    EXPECT_STREQ(ver, "V1.02");
    EXPECT_STREQ(name, "ZJQ0R-TEST-CHIP(SECONDX)") << "15 and 7 characters";
    // This special name stands for no device file and passes through the readers with 0, unlike a
    // path that cannot be opened, which gives 261.
    EXPECT_EQ(readAll("\\NODEVFILE\\"), 0);
    EXPECT_EQ(readAll(""), 261);
    EXPECT_EQ(readAll(dir + "/absent.zjq"), 261);
}

// The second core's chip as the generator writes it for every program.
TEST_F(DevRead, TheGeneratedSecondCoreChip) {
    ASSERT_EQ(readAll(MVX_DEVICE_AT("/dr1088.zjq")), 0);
    EXPECT_EQ(ocdr::dev_ocdopt(), 0x01);
    ASSERT_EQ(ocdr::dev_blockcount(), 4u);
    OcdrBlock b{};
    ASSERT_EQ(ocdr::dev_block(3, &b), 1);
    EXPECT_EQ(b.number, 3u);
    EXPECT_EQ(b.first, 0xC000u);
    EXPECT_EQ(b.last, 0xFFFFu);
    EXPECT_EQ(b.size, 0x4000u);
    uint32_t v = 0;
    EXPECT_EQ(ocdr::dev_flitem(49, 0, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ocdr::dev_flvalue3(), 0x100u);
    EXPECT_EQ(ocdr::dev_flpmc(), 0xFFFAAu);
    EXPECT_EQ(ocdr::dev_mask(0), 0xFFFE4u);
    EXPECT_EQ(ocdr::dev_mask(3), 0xFFFD6u);
    EXPECT_EQ(ocdr::dev_sfr2end(), 0xF07FFu);
    EXPECT_EQ(ocdr::map_romsize(), 0x10000u);
    EXPECT_EQ(ocdr::dev_commodes(), 3u);
    EXPECT_EQ(ocdr::dev_flashtype(), 0x0102);
    EXPECT_EQ(ocdr::dev_clock(), 20000u);
    // The two addresses differ by F0000 and translate in both directions, so one call serves
    // either side of the mirror.
    ASSERT_EQ(ocdr::dev_mirror(0xF3010, &v), 1);
    EXPECT_EQ(v, 0x03010u);
    ASSERT_EQ(ocdr::dev_mirror(0x03010, &v), 1);
    EXPECT_EQ(v, 0xF3010u);
    uint32_t to = 0, value = 0;
    // The page address FFF20 is accepted, but the address handed back for the read is the alias.
    EXPECT_EQ(sfrRead(0xFFF20, 0, &to, &value), 0);
    EXPECT_EQ(to, 0xF0120u) << "PM0's alias";
    char ver[16], name[32];
    ocdr::dev_texts(ver, sizeof ver, name, sizeof name);
    EXPECT_STREQ(ver, "E1.03A");
    EXPECT_STREQ(name, "ZJQ0R1088(R1088)");
}

TEST_F(DevRead, Refusals) {
    struct Case {
        const char* what;
        Chip chip;
        int32_t result;
    };
    // Each variant changes one thing in the sample chip, so the result can be put down to that
    // change alone.
    Chip noSn, snZero, noFl, fewBlocks, noEv, badItem;
    noSn.sn = false;
    snZero.snCount = 0;
    noFl.fl = false;
    fewBlocks.blockCount = 3;
    noEv.ev = false;
    badItem.ocdItem = 0x00050000;
    const Case cases[] = {
        {"no SN", noSn, 261},       {"SN count 0", snZero, 261},
        {"no FL: no OCD item", noFl, 3234}, {"block count 3, two blocks", fewBlocks, 261},
        {"no EV", noEv, 3234},      {"OCD item 0x0005xxxx", badItem, 3235},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(file(chipFile(c.chip).bytes())), c.result) << c.what;
    // An FL section without a count item.
    DevFile f = chipFile(noFl);
    // This FL section has a block end but neither the OCD item nor the count. It gives 261, where
    // leaving out the whole section gives 3234.
    f.section("FL", 1, DevFile::items({{2, 0, 0x3FFF}}));
    EXPECT_EQ(readAll(file(f.bytes())), 261);
}

// The second SFR area lies inside the chip's 1 MB: a larger one is refused
// before anything is sized for it, the files that asked 789 MB too.
TEST_F(DevRead, SecondSfrAreaBeyondTheChipIsRefused) {
    const auto withArea = [](uint32_t end) {
        Chip c;
        c.sfr2End = end;
        return chipFile(c).bytes();
    };
    // FFFFF is the last address of the 1 MB and still passes; 100000 is the first one refused.
    // With FFFFFFFF a length worked out as end + 1 would wrap to 0 in 32 bits, so the end itself
    // has to be checked.
    ASSERT_EQ(readAll(file(withArea(0xFFFFF))), 0);
    EXPECT_EQ(ocdr::dev_sfr2end(), 0xFFFFFu);
    EXPECT_EQ(readAll(file(withArea(0x100000))), 261);
    EXPECT_EQ(readAll(file(withArea(0xFFFFFFFF))), 261);
    for (const char* f : {"ocdr-mi36-sfr2-64m.zjq", "ocdr-mi36-sfr2-fuzzed.zjq"}) {
        const std::string p = std::string("kernel/fuzz/regressions/ocdr_dev_file/") + f;
        EXPECT_EQ(readAll(mvx_test_paths_detail::path(p.c_str(), true)), 261) << f;
    }
}

TEST_F(DevRead, FileCutAnywhereIsRefused) {
    const Bytes whole = chipFile().bytes();
    // The loop takes every proper prefix, from no bytes at all to one byte short, so cuts that
    // fall exactly between two sections are covered too.
    for (size_t n = 0; n < whole.size(); ++n) {
        const Bytes cut(whole.begin(), whole.begin() + long(n));
        ASSERT_EQ(readAll(file(cut)), 261) << "cut at " << n;
    }
}

TEST_F(DevRead, SfrTablesWithAliases) {
    uint32_t to = 0, v = 0;
    // Before a file is read the answer is 2, and the value is set to 0 instead of keeping the
    // 0x12345678 it came with.
    EXPECT_EQ(sfrRead(0xFFF10, 0, &to, &v), 2) << "no tables";
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(readAll(file(chipFile().bytes())), 0);
    // Result 0 gives an address to read, 1 means the register is known but not readable this way,
    // 2 that it is not offered. The bit column is a mask: 2 is bit 1 and 1 is bit 0, and PLAIN's
    // last value 0xC admits the first but not the second.
    struct Case {
        const char* what;
        uint32_t addr;
        uint16_t size;
        uint32_t bit;
        int result;
        uint32_t to, value;
    } cases[] = {
        {"SN and ES name: the page entry's alias", 0xFFF10, 0, 0, 0, 0xF0400, 0x12345678},
        {"the ES entry keeps none", 0xF0010, 1, 0, 0, 0xF0010, 0x12345678},
        {"write only, with an alias", 0xFFF20, 0, 0, 0, 0xF0410, 0x12345678},
        {"attribute bit 2, no alias", 0xFFF30, 0, 0, 2, 0, 0},
        {"not readable at 16 bits", 0xFFF30, 1, 0, 1, 0, 0xFFFFFFFF},
        {"bit 1 readable by its rights", 0xF0020, 3, 2, 0, 0xF0020, 0x12345678},
        {"bit 0 not", 0xF0020, 3, 1, 1, 0, 0xFFFFFFFF},
        {"ES record beyond the area", 0xF1000, 0, 0, 2, 0, 0},
        {"outside both areas", 0xFFE00, 0, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that an address left by the row before cannot pass for a
        // result.
        to = 0;
        EXPECT_EQ(sfrRead(c.addr, c.size, &to, &v, c.bit), c.result) << c.what;
        EXPECT_EQ(to, c.to) << c.what;
        EXPECT_EQ(v, c.value) << c.what;
    }
    ExSfrItem w{0, 0, 0xFFF20, 0};
    EXPECT_EQ(ocdr::sfr_writeaddr(&w, &to), 0);
    EXPECT_EQ(to, 0xFFF20u) << "aliases are not used for writing";
    w.offset = 0xFFF30;
    w.data_size = 1;
    EXPECT_EQ(ocdr::sfr_writeaddr(&w, &to), 1) << "no 16-bit access";
    // The rights belong to the entry and not to the name: SHARED answers 1 through its ES address
    // and 0 through its page address.
    ExSfrItem bw{3, 1, 0xF0010, 0};
    EXPECT_EQ(ocdr::sfr_bitwidth_read(&bw), 1);
    bw.offset = 0xFFF10;
    EXPECT_EQ(ocdr::sfr_bitwidth_read(&bw), 0);
    EXPECT_EQ(ocdr::sfr_bitwidth_write(&bw), 0xFFFF);
}

TEST_F(DevRead, MirrorBothWays) {
    ASSERT_EQ(readAll(file(chipFile().bytes())), 0);
    // The offset inside the area is kept: FEF10 is 0x10 into the one area and F0F10 is 0x10 into
    // the other.
    uint32_t out = 0;
    ASSERT_EQ(ocdr::dev_mirror(0xFEF10, &out), 1);
    EXPECT_EQ(out, 0xF0F10u);
    ASSERT_EQ(ocdr::dev_mirror(0xF0F10, &out), 1);
    EXPECT_EQ(out, 0xFEF10u);
    // F1000 is the first address behind the area that ends at F0FFF.
    EXPECT_EQ(ocdr::dev_mirror(0xF1000, &out), 0);
}

TEST_F(DevRead, DeviceValueDefaultsYieldToTheUsersSetting) {
    ASSERT_EQ(readAll(file(chipFile().bytes())), 0);
    // 270 is the file's own item 9, taken while the user has set nothing.
    EXPECT_EQ(ocdr_settings().flashLowestVoltage, 270u);
    iniSet("ZJQ0R.EX", "FlashLowestVoltage", "300");
    // Only the OD reader runs again, since it is the one that weighs the file's value against the
    // user's setting.
    ASSERT_EQ(ocdr::dev_readod(file(chipFile().bytes()).c_str()), 0);
    EXPECT_EQ(ocdr_settings().flashLowestVoltage, 300u);
}

} // namespace
