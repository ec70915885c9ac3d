// The driver's device-file reader over the sample chips and small
// descriptions: what it keeps, what it refuses, and damaged files.
#include "devfile.h"
#include "tgt.h"

#include <ctrc.h>

#include <devgen.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string chip(const char* name) {
    return std::string(MVX_DEVICE_DIR) + "/" + name;
}

// A path that cannot be opened gives an empty vector and no error, so the tests assert a size
// above 80 before they index or cut the bytes.
Bytes readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Gives the tests small device files in the temporary directory. write() notes each path in `made`
// and TearDown unlinks what is noted there, so a file made in another way has to be added to the
// list as well.
class DevFile : public ::testing::Test {
  protected:
    // The process id in the base name keeps test processes that run side by side off each other's
    // files. devf_free() is called because the reader's state is reached through free functions
    // and so outlives a fixture.
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        base = std::string(tmp ? tmp : "/tmp") + "/devf" + std::to_string(getpid());
        devf_free();
    }
    void TearDown() override {
        for (const std::string& p : made)
            unlink(p.c_str());
    }
    // The number of files made so far goes into the name, so two writes in one test get different
    // paths. A LEN below the size cuts the file short; the default SIZE_MAX loses against b.size()
    // in std::min, and the whole file is written. The stream closes on return, before the caller
    // can open the path.
    std::string write(const Bytes& b, size_t len = SIZE_MAX) {
        std::string p = base + "_" + std::to_string(made.size()) + ".zjq";
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(std::min(len, b.size())));
        made.push_back(p);
        return p;
    }
    // A small device: a debug unit with flash, one SFR, and EXTRA lines.
    std::string mini(const std::string& extra, const std::string& ev = "ev 0 0x01 0x01 0x01\n") {
        Bytes out;
        std::string err;
        // P0 is part of each small device. SnNamesMarksAndVoltageSettings counts it as the first
        // of its five names and expects its address, 0xFF00, as the port, so a change here reaches
        // that test too.
        const std::string text = "device\nchip ZJQ0F0001\nformat 0x0205\n" + ev +
                                 "sfr P0 0xFF00 4 access=0x30\n" + extra;
        // A gtest ASSERT needs a function returning void, so a failed build is noted here with the
        // builder's text and the file is written all the same.
        EXPECT_TRUE(devgen::Build(text, out, err)) << err;
        return write(out);
    }
    std::string base;
    std::vector<std::string> made;
};

std::vector<std::string> names(const std::vector<DevfName>& list) {
    std::vector<std::string> v;
    for (const DevfName& n : list)
        v.emplace_back(n.name);
    return v;
}

TEST_F(DevFile, FlashChipGivesEveryTable) {
    ASSERT_EQ(devf_read(chip("df0520.zjq").c_str()), 0);
    const DevfState& s = devf_state();
    EXPECT_STREQ(s.version_text, "E3.05B");
    EXPECT_STREQ(s.device_text, "ZJQ0F0520(F0520)");
    EXPECT_EQ(s.ev_word, 0x0101);
    EXPECT_EQ(s.ev_flags, 1);
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[1].first, 0x4000u);
    EXPECT_EQ(s.blocks[1].last, 0x7FFFu);
    // The last address is inclusive, so the size is last - first + 1: 0x7FFF - 0x4000 + 1 =
    // 0x4000.
    EXPECT_EQ(s.blocks[1].size, 0x4000u);
    EXPECT_EQ(s.write_unit, 4u);
    EXPECT_EQ(s.fl.size(), 5u);
    EXPECT_EQ(s.voltage, 33u) << "from the selected ZT setting; OD 1 is 0";
    EXPECT_EQ(s.pcc_after_reset, 2);
    EXPECT_EQ(s.unit_code, 0x03010000u);
    EXPECT_EQ(s.conn_code, 32);
    EXPECT_EQ(s.flpmc, 0xFFC4);
    EXPECT_EQ(s.amph, 0xFFA0);
    EXPECT_EQ(s.port, 0xFF02);
    EXPECT_EQ(s.rom_end, 0x7FFFu);
    EXPECT_EQ(s.hsram_start, 0xFB00u);
    EXPECT_EQ(s.xram.last, 0xF7FFu);
    EXPECT_EQ(s.extram.first, 0x10000u);
    EXPECT_EQ(s.shortaddr.first, 0xFF00u);
    EXPECT_EQ(s.page[0x14].read_addr, 0xFF16);
    EXPECT_EQ(s.page[0xC4].byte_attr, 0x04);
    EXPECT_EQ(s.ext[0x0A0].flags, 0xC0);
    // The extended table is indexed from 0xF800: 0xFAFF has index 0x2FF, and index 0x0A0 above is
    // 0xF8A0. Comparing the whole entry with a zeroed one covers its fields at once.
    const DevfSfrAttr zero{};
    EXPECT_EQ(std::memcmp(&s.ext[0x2FF], &zero, sizeof zero), 0) << "0xFAFF stays out";
    EXPECT_EQ(s.es_names.size(), 3u) << "but enters the name list";
    // ADCR is word and byte readable and so is the next address: no routine.
    EXPECT_EQ(names(s.list1r), (std::vector<std::string>{"TM00", "CR01"}));
    EXPECT_EQ(names(s.list1w), (std::vector<std::string>{"CR01"}));
    EXPECT_EQ(names(s.list2r), (std::vector<std::string>{"DBGW"}));
    EXPECT_FALSE(devf_usb_chip());
    EXPECT_EQ(devf_chip_case(), 0);

    // Indexes start at 1 and run through list1r and on into list2r: TM00 is 1, CR01 is 2 and DBGW
    // is 3. Writes are numbered on their own, so 0xFF14 is 2 for reading but 1 for writing. -1
    // means no routine in that direction, as for a write to 0xFF10.
    struct Index {
        uint16_t addr;
        bool write;
        int want;
    } idx[] = {{0xFF10, false, 1}, {0xFF14, false, 2}, {0xF8A0, false, 3}, {0xFF18, false, -1},
               {0xFF14, true, 1},  {0xF8A0, true, 2},  {0xFF10, true, -1}};
    for (const Index& i : idx)
        EXPECT_EQ(devf_routine_index(i.addr, i.write), i.want) << std::hex << i.addr << i.write;

    // The end is the last address of the area that holds the address, so 0xF9FF gives itself. Kind
    // 255 is the answer outside the special areas and goes with an end of 0; `end` is set to 0
    // again for each row so that an earlier answer cannot pass for it.
    struct Area {
        uint32_t addr;
        uint8_t kind;
        uint32_t end;
    } areas[] = {{0xF880, 16, 0xF8FF}, {0xF9FF, 17, 0xF9FF}, {0xFA10, 255, 0}, {0xFB00, 255, 0}};
    for (const Area& a : areas) {
        uint32_t end = 0;
        EXPECT_EQ(devf_special_area(a.addr, &end), a.kind) << std::hex << a.addr;
        EXPECT_EQ(end, a.end);
    }
}

TEST_F(DevFile, BankedAndSecondFamilyChips) {
    ASSERT_EQ(devf_read(chip("df0262.zjq").c_str()), 0);
    // This refers to the reader's own state, not to a copy: the checks after the second
    // devf_read() look at the second chip through the same name.
    const DevfState& s = devf_state();
    // The byte holds the last bank times 4 plus the top digit of its last address less 8: 12 + 3 =
    // 15 for bank 3 ending at 0xBFFF.
    EXPECT_EQ(s.bank_byte, 3 * 4 + 0xB - 8);
    EXPECT_EQ(s.bank_last, 0xBFFFu);
    EXPECT_EQ(s.port, 0xFF0C) << "P12 holds against a later P3";
    EXPECT_EQ(s.conn_code, 17);
    // 0xFFFFFFFF means that no voltage is known; the state holds the same value when there is no
    // device file.
    EXPECT_EQ(s.voltage, 0xFFFFFFFFu);
    EXPECT_TRUE(s.blocks.empty());

    ASSERT_EQ(devf_read(chip("df9216.zjq").c_str()), 0);
    EXPECT_EQ(s.voltage, 50u);
    EXPECT_EQ(s.conn_code, 17);
    // The chip read before left 15 here, so the 0 shows that a new read starts from cleared
    // values.
    EXPECT_EQ(s.bank_byte, 0);
    EXPECT_TRUE(devf_usb_chip());
    EXPECT_EQ(s.page[0xA8].usb_block, 1);
    EXPECT_EQ(s.page[0xA1].usb_block, 0);
    EXPECT_EQ(names(s.list1r), (std::vector<std::string>{"UF0CTL", "FLR2H", "FLR2L"}));
    EXPECT_EQ(devf_chip_case(), 1);
}

// The last bank ends at 0x8FFF + (bank byte AND 3) x 4096; past it is no
// bank memory.
TEST_F(DevFile, LastBankEndsWhereTheBankByteSays) {
    const std::string flash = "item FL 0 0 0x00010000\n";
    // Traced for byte 9, which is 2 x 4 + 1: bank 2 gives 0x20000 and the low two bits give 0x8FFF
    // + 0x1000 = 0x9FFF, together 0x29FFF. `past` is the very next address, so each row tests both
    // sides of the edge.
    const struct {
        const char* bank;
        uint8_t byte;
        uint32_t last, past;
    } cases[] = {
        {"bank 0x8000 0xBFFF 1 0x8FFF\n", 4, 0x18FFF, 0x19000},
        {"bank 0x8000 0xBFFF 2 0x9FFF\n", 9, 0x29FFF, 0x2A000},
        {"bank 0x8000 0xBFFF 3 0xBFFF\n", 15, 0x3BFFF, 0x3C000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bank);
        ASSERT_EQ(devf_read(mini(c.bank + flash).c_str()), 0);
        ASSERT_EQ(devf_state().bank_byte, c.byte);
        mem_set_layout(0xCF, 0x0C);
        uint32_t end = 0;
        EXPECT_EQ(mem_kind(c.last, true, &end), kAreaBank);
        EXPECT_EQ(end, c.last);
        EXPECT_EQ(mem_kind(c.past, true, &end), kAreaOther);
    }
    // The layout set in the loop belongs to no object and would still hold in the tests that run
    // after this one.
    mem_layout_defaults();
}

TEST_F(DevFile, VersionTextWithoutEdition) {
    Bytes b = readBytes(chip("df0520.zjq"));
    ASSERT_GT(b.size(), 80u);
    // Clearing this one byte changes both ends of the text: E3.05B becomes V3.05, with another
    // first letter and no last letter. The file must still be accepted.
    b[42] = 0;
    ASSERT_EQ(devf_read(write(b).c_str()), 0);
    EXPECT_STREQ(devf_state().version_text, "V3.05");
}

TEST_F(DevFile, NoDeviceFileAndBadPaths) {
    // A real chip is read first, so that the empty lists below prove that the tables were dropped
    // and not just never filled.
    ASSERT_EQ(devf_read(chip("df0520.zjq").c_str()), 0);
    ASSERT_EQ(devf_read(kDevfNoFile), 0);
    const uint8_t* trace = ctrc_section();
    ASSERT_TRUE(trace);
    // The 16-bit value is stored low byte first and need not be aligned, so it is put together
    // from bytes: 0x34 followed by 0x12 would give 0x1234. It serves as the offset of the path
    // text from the start of the section.
    const uint16_t at = uint16_t(trace[CTRC_OFF_SIZE] | trace[CTRC_OFF_SIZE + 1] << 8);
    EXPECT_STREQ(reinterpret_cast<const char*>(trace + at), kDevfNoFile)
        << "the path is stored in the call trace as for a file";
    const DevfState& s = devf_state();
    EXPECT_FALSE(s.tables);
    EXPECT_TRUE(s.sn_names.empty());
    EXPECT_TRUE(s.blocks.empty());
    EXPECT_TRUE(s.areas.empty());
    EXPECT_EQ(s.voltage, 0xFFFFFFFFu);
    EXPECT_EQ(s.conn_code, 17);
    // Only the kDevfNoFile text asks for work without a device file. An empty path, a null one and
    // a missing file are errors.
    EXPECT_EQ(devf_read(""), kDrvBadFile);
    EXPECT_EQ(devf_read(nullptr), kDrvBadFile);
    EXPECT_EQ(devf_read((base + "_none.zjq").c_str()), kDrvBadFile);
}

TEST_F(DevFile, RefusalsGiveTheirCodes) {
    // With the default EV line a file that lacks this item is refused with kDrvNoDebugInfo. Adding
    // it to the rows about other items leaves the tested line as the one cause of the refusal.
    const std::string flash = "item FL 0 0 0x00010000\n";
    // An empty `ev` selects the default line of mini(), which is why the row without any EV passes
    // a remark line instead of an empty text. FL 1 carries the number of blocks and FL 2 one last
    // address per block, numbered from 0. Rows that expect 0 guard against a check that refuses
    // too much.
    struct Case {
        const char* what;
        std::string extra, ev;
        int code;
    } cases[] = {
        {"count 3, two blocks", "item FL 1 0 3\nitem FL 2 0 0xFFF\nitem FL 2 1 0x1FFF\n" + flash,
         "", kDrvBadFile},
        {"block out of order", "item FL 1 0 2\nitem FL 2 1 0x1FFF\nitem FL 2 0 0xFFF\n" + flash, "",
         kDrvBadFile},
        {"block past the count", "item FL 1 0 1\nitem FL 2 0 0xFFF\nitem FL 2 1 0x1FFF\n" + flash,
         "", kDrvBadFile},
        {"count above the records", "item FL 1 0 60000\n" + flash, "", kDrvBadFile},
        {"chip kind 5", "item FL 0 0 0x00050000\n", "ev 0 0x01 0x01 0x01\n", kDrvBadDebugInfo},
        {"flash without chip kind", "item FL 3 0 4\n", "", kDrvNoDebugInfo},
        {"unlisted FL kind", "item FL 14 0 0\n" + flash, "", kDrvBadDebugInfo},
        {"unlisted FL kind 41", "item FL 41 0 0\n" + flash, "", kDrvBadDebugInfo},
        {"no EV at all", "", "# none\n", kDrvNoDebugInfo},
        {"word 0, flags 1", flash, "ev 0 0 0 1\n", kDrvBadDebugInfo},
        {"word bit 0x0080", flash, "ev 0 0x80 0 1\n", kDrvBadDebugInfo},
        {"flags 16", flash, "ev 0 0x01 0 0x10\n", kDrvBadDebugInfo},
        {"no flash needs no FL", "", "ev 0 0x01 0 0x02\n", 0},
        {"14 banks", "bank 0x8000 0xBFFF 14 0xBFFF\n" + flash, "", kDrvBadFile},
        {"bank end past the window", "bank 0x8000 0xBFFF 2 0xC000\n" + flash, "", kDrvBadFile},
        {"ROM from 0x100", "area 0 0x100 0x7FFF\n" + flash, "", kDrvBadFile},
        {"ROM end 0xFFFF", "area 0 0 0xFFFF\n" + flash, "", kDrvBadFile},
        {"ROM end 0x7FFE", "area 0 0 0x7FFE\n" + flash, "", kDrvBadFile},
        {"RAM at 0xFB10", "area 2 0xFB10 0xFEFF\n" + flash, "", kDrvBadFile},
        {"RAM not to 0xFEFF", "area 2 0xFB00 0xFEFE\n" + flash, "", kDrvBadFile},
        {"expansion RAM at 0xB000", "area 3 0xB000 0xBFFF\n" + flash, "", kDrvBadFile},
        {"expansion RAM at 0xBB00", "area 3 0xBB00 0xBFFF\n" + flash, "", kDrvBadFile},
        {"terminal of kind 3", "terminal T 3 1\n" + flash, "", kDrvBadFile},
        {"good flash", "item FL 1 0 1\nitem FL 2 0 0xFFF\n" + flash, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.ev.empty() ? mini(c.extra) : mini(c.extra, c.ev);
        EXPECT_EQ(devf_read(path.c_str()), c.code);
    }
}

TEST_F(DevFile, SnNamesMarksAndVoltageSettings) {
    // UCKCNT before UCKC: no USB function block. A name of 16 characters
    // followed by a bit number stays 16 characters.
    const std::string path =
        mini("sfr UCKCNT 0xFFA6 4\nsfr UCKC 0xFFA1 4\nsfr ABCDEFGHIJKLMNOP 0xFF30 1 bit=5\n"
             "sfr FLR2H 0xFFB0 4\nitem FL 0 0 0x00010000\n"
             "terminal A 1 2 sel=1\nterminal B 2 3 sel=2 volt=18\nterminal C 1 2 sel=2\n");
    ASSERT_EQ(devf_read(path.c_str()), 0);
    const DevfState& s = devf_state();
    EXPECT_FALSE(devf_usb_chip());
    // The state is not zero although the chip does not count as a USB chip, so this field alone
    // does not answer that question.
    EXPECT_EQ(s.usb_state, 1);
    ASSERT_EQ(s.sn_names.size(), 5u);
    EXPECT_STREQ(s.sn_names[3].name, "ABCDEFGHIJKLMNOP");
    EXPECT_TRUE(s.list1r.empty());
    // Only terminal B names a voltage. C comes after it with the same sel and no voltage, and must
    // not wipe out the 18.
    EXPECT_EQ(s.voltage, 18u);
    EXPECT_EQ(s.port, 0xFF00);
}

TEST_F(DevFile, WordListsFitTheMonitor) {
    // Each SFR made here can be read and written as a word and so stands in a read list and a
    // write list. 16 page SFRs make 32 entries and fit beside expansion RAM; 17 make 34 and give
    // -3. 65 make 130, over 128, and give -2. In the small case the write index of 0xF800 follows
    // four page entries: 4 + 1 = 5.
    struct Case {
        const char* what;
        int page, ext;
        bool xram;
        int first, second; // routine index of the first page and ES word SFRs
    } cases[] = {
        {"small lists", 4, 2, false, 1, 5},
        {"over 32 with expansion RAM at 0xF7FF", 17, 0, true, -3, -1},
        {"32 with expansion RAM", 16, 0, true, 1, -1},
        {"page lists over 128", 65, 1, false, -2, -2},
        {"all lists over 128", 40, 13, false, 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string extra = "item FL 0 0 0x00010000\n";
        if (c.xram) extra += "area 3 0xF000 0xF7FF\n";
        // Words take two bytes, hence the step of 2, and the first address leaves 0xFF00 to the P0
        // of mini(). std::to_string writes the address in decimal, which the description accepts
        // as well as hexadecimal.
        for (int i = 0; i < c.page; ++i)
            extra += "sfr W" + std::to_string(i) + " " + std::to_string(0xFF02 + 2 * i) +
                     " 8 access=0xC0\n";
        for (int i = 0; i < c.ext; ++i)
            extra += "es E" + std::to_string(i) + " " + std::to_string(0xF800 + 2 * i) +
                     " 8 access=0xC0\n";
        ASSERT_EQ(devf_read(mini(extra).c_str()), 0);
        // This works on the lists of the last read, so it has to come after devf_read() and before
        // the index look-ups whose answers it changes.
        devf_fit_word_lists();
        EXPECT_EQ(devf_routine_index(0xFF02, false), c.first);
        EXPECT_EQ(devf_routine_index(0xF800, true), c.second);
    }
}

// Every cut of the flash chip is refused, never read past its end.
TEST_F(DevFile, CutFilesAreRefused) {
    const Bytes b = readBytes(chip("df0520.zjq"));
    ASSERT_GT(b.size(), 80u);
    const std::string path = write(b);
    // The lengths run from the empty file to one byte short of the whole; the full length is left
    // out because that file is accepted.
    for (size_t len = 0; len < b.size(); ++len) {
        {
            // A new file each time: one truncated and written again waits for the disk.
            unlink(path.c_str());
            // The inner block ends the stream's life, so the bytes are in the file before
            // devf_read() opens it.
            std::ofstream f(path, std::ios::binary);
            f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(len));
        }
        ASSERT_EQ(devf_read(path.c_str()), kDrvBadFile) << "length " << len;
    }
}

} // namespace
