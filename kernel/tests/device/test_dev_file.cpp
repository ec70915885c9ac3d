// Device file reader: the sample chips, refusals, version text, SFR
// post-processing, and damaged files at every length.
#include "test_dev_util.h"

#include <random>

namespace {

using DevRead_ = DevFiles;

TEST_F(DevRead_, SampleChipsLoadWithTheirVersionText) {
    struct Case {
        const char* file;
        const char* text;
        // Expected record counts of sections 2 and 12.
        uint16_t sn, mi;
    } cases[] = {
        {"df0103.zjq", "ZJQ/0[ZJQ0F0103] V1.10", 15, 7},
        {"df0148.zjq", "ZJQ/0[ZJQ0F0148] E2.01B", 6, 7},
        {"df0547.zjq", "ZJQ/0[ZJQ0F0547] V3.04", 6, 6},
        {"dr1021.zjq", "MFS[ZJQ0R1021] V1.02", 76, 7},
        {"df0520.zjq", "ZJQ/0[ZJQ0F0520] E3.05B", 13, 11},
        {"df0262.zjq", "ZJQ/0[ZJQ0F0262] V1.02", 5, 6},
        {"df9216.zjq", "ZJQ/0[zCX78F9216] V2.00", 7, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The second argument 1 loads the sections; with 0 just the version text and path are
        // taken.
        ASSERT_EQ(DevRead(SampleChip(c.file).c_str(), 1), 0);
        EXPECT_STREQ(devVersionText(), c.text);
        EXPECT_EQ(devFilePath(), SampleChip(c.file));
        uint16_t n = 0;
        void* p = nullptr;
        ASSERT_TRUE(devSection(2, &n, &p));
        EXPECT_EQ(n, c.sn);
        ASSERT_TRUE(devSection(12, &n, &p));
        EXPECT_EQ(n, c.mi);
        // After the release a known section is still answered with true, but with a count of 0 and
        // a null pointer, so callers have to look at the count.
        devReleaseSections();
        ASSERT_TRUE(devSection(2, &n, &p));
        EXPECT_EQ(n, 0);
        EXPECT_EQ(p, nullptr);
    }
}

TEST_F(DevRead_, RefusalsGiveTheirCodes) {
    // The extra sfr and mk lines give the file more sections than the bare device has.
    Bytes good = Gen(MiniDevice("sfr P0 0xFF00 4 bits=1:0\nmk 2\n"));
    // Pairs of neighbours mark the limits: format 0x0205 loads and 0x0301 does not, series 20
    // loads and 19 does not. The series is a signed byte, so 0xFF counts as negative. A bad
    // section offset has its own code, 0x5003, while a bad count gives 0x5005.
    const FilePatch cases[] = {
        {"first byte not 0x1A", 0, 1, 0x1B, 0x5005},
        {"format major 3", 38, 2, 0x0301, 0x500A},
        {"format 0x0205 loads", 38, 2, 0x0205, 0},
        {"series 8", 36, 1, 8, 0x5005},
        {"series 12", 36, 1, 12, 0x5005},
        {"series 19", 36, 1, 19, 0x5005},
        {"negative series", 36, 1, 0xFF, 0x5005},
        {"series 20 loads", 36, 1, 20, 0},
        {"short file", 1, 0, 0, 0x5005},
        {"short header", 79, 0, 0, 0x5005},
        {"directory count past the end", 76, 2, 0xFFFF, 0x5005},
        {"section offset past the end", 80 + 4, 4, 0x7FFFFFFF, 0x5003},
        {"section count past the end", 80 + 2, 2, 0xFFFF, 0x5005},
    };
    for (const FilePatch& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Write(Patched(good, c), PatchedLength(c));
        EXPECT_EQ(DevRead(path.c_str(), 1), c.code);
        // Some of the cases load, so the sections are dropped before the next one.
        devReleaseSections();
    }
    EXPECT_EQ(DevRead(nullptr, 1), 0x5008);
    EXPECT_EQ(DevRead((dir + "/none.zjq").c_str(), 1), 0x5008);
    EXPECT_EQ(DevRead(dir.c_str(), 1), 0x5008) << "a folder is not a device file";
}

TEST_F(DevRead_, OffsetsInsideSectionsAreChecked) {
    Bytes b = Gen(MiniDevice("sfr P0 0xFF00 4 bits=1:0,2:0\nmk 1\nmk 1\n"));
    size_t sn = Get32(b, DirEntry(b, "SN") + 4);
    // The two entries take 4 bytes each, so a table that starts 4 bytes before the end has just
    // its first entry inside the file. The other offset lies far outside.
    for (uint32_t off : {uint32_t(b.size() - 4), 0xFFFFFFF0u}) {
        // A bit table of 8 bytes past the end: the record loads without one.
        Bytes bad = b;
        Put32(bad, sn + 36, off);
        ASSERT_EQ(DevRead(Write(bad).c_str(), 1), 0) << off;
        uint16_t n = 0;
        void* p = nullptr;
        ASSERT_TRUE(devSection(2, &n, &p));
        ASSERT_EQ(n, 1);
        // A bad bit table costs the record its table, not the whole load, and the count of 0 tells
        // users not to touch bits.
        EXPECT_EQ(static_cast<const DevSecSN*>(p)->bitCount, 0);
        devReleaseSections();
    }
    {
        Bytes bad = b;
        size_t mk = Get32(bad, DirEntry(bad, "MK") + 4);
        // An MK record is a 20-byte head followed by sub-records of 24 bytes, with their number at
        // head offset 16. The first record has one, so the second starts at 44. A count of 200
        // runs past the end, and here the whole file is refused.
        bad.at(mk + 20 + 24 + 16) = 200; // second record's sub-record count
        EXPECT_EQ(DevRead(Write(bad).c_str(), 1), 0x5005);
        devReleaseSections();
    }
}

// The high byte of the version is a single hex digit in the text and the low byte two digits, so
// 0x0A01 becomes "A.01". An edition letter turns V into E and is added at the end: 0x0304 with B
// gives "E3.04B". Edition 0 and none both leave the V form. The series picks the words in front of
// the chip name.
TEST_F(DevRead_, VersionText) {
    struct Case {
        const char* desc;
        const char* text;
    } cases[] = {
        {"series 0\nversion 0x0304\nedition B\nchip X", "ZJQ/0[X] E3.04B"},
        {"series 0\nversion 0x0304\nedition 0\nchip X", "ZJQ/0[X] V3.04"},
        {"series 7\nversion 0x0A01\nedition none\nchip X", "ZJQ/7[X] VA.01"},
        {"series 9\nchip Y", "ZJQ/0S[Y] V1.00"},
        {"series 10\nchip Y", "MFT[Y] V1.00"},
        {"series 11\nchip Y", "MFS[Y] V1.00"},
        {"series 27\nchip 0123456789ABCDEF", "WYQ0 Device File [0123456789ABCDEF] V1.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        std::string path = Write(Gen(std::string("device\n") + c.desc + "\n"));
        ASSERT_EQ(DevRead(path.c_str(), 0), 0);
        EXPECT_STREQ(devVersionText(), c.text);
        EXPECT_EQ(devHeader(), nullptr) << "the header is not kept";
    }
}

// The loaded data stay; the path is that of the file read last.
TEST_F(DevRead_, ReadingOnlyTheVersionKeepsTheLoadedData) {
    ASSERT_EQ(DevRead(SampleChip("df0103.zjq").c_str(), 1), 0);
    // Kept to show by address that the version-only read below neither frees nor replaces the
    // loaded header.
    const uint8_t* h = devHeader();
    ASSERT_EQ(DevRead(SampleChip("df0148.zjq").c_str(), 0), 0);
    EXPECT_EQ(devHeader(), h);
    // The chip name starts at header offset 52 and still belongs to the first file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h) + 52), "ZJQ0F0103");
    EXPECT_EQ(devFilePath(), SampleChip("df0148.zjq"));
    EXPECT_STREQ(devVersionText(), "ZJQ/0[ZJQ0F0148] E2.01B");
    // A failed read clears the path even when it was asked for the version only.
    EXPECT_EQ(DevRead((dir + "/none.zjq").c_str(), 0), 0x5008);
    EXPECT_STREQ(devFilePath(), "");
}

// Returns the records of a section with SFR layout and stores their number in n. The pointer is
// null when the loaded file has no such section, so n must be checked before use.
const DevSecSN* Sfrs(uint16_t kind, uint16_t& n) {
    void* p = nullptr;
    EXPECT_TRUE(devSection(kind, &n, &p));
    return static_cast<const DevSecSN*>(p);
}

// Looks a record up by at most 16 characters of its name. The reference points into the loaded
// section and is good until the next load or release. A miss reports a failure and returns the
// first record, so the list must not be empty.
const DevSecSN& Named(const DevSecSN* s, uint16_t n, const char* name) {
    for (uint16_t i = 0; i < n; ++i)
        if (std::strncmp(s[i].name, name, 16) == 0) return s[i];
    ADD_FAILURE() << name;
    return s[0];
}

// Loads a device made to show each flag rule, then looks at records by name. The W16 and E16
// groups are covered by sc lines, while the P16 and P17 groups and NEXT are not, so the two
// outcomes can be compared.
TEST_F(DevRead_, SfrFlagsAndBitTables) {
    std::string desc = MiniDevice(R"(
sfr W16   0xFF10 8  flags=0x04 bits=0x00FF:0x0012,0xFF00:0x3400
sfr W16.0 0xFF10 1  flags=0x00
sfr W16H  0xFF11 4  flags=0x04
sfr W16H.1 0xFF11 1 flags=0x20
sfr NEXT  0xFF12 4  flags=0x04
sfr P16   0xFF20 8  flags=0x04
sfr P16.0 0xFF20 1  flags=0x00
sfr P17   0xFF21 4  flags=0x00
sfr P17.0 0xFF21 1  flags=0x00
sfr PLAIN 0xFF30 4  bits=
sc W16
es E16 0xF000 8 flags=0x04
es E16.0 0xF000 1 flags=0x00
es E16H 0xF001 4 flags=0x20
sc E16
)");
    ASSERT_EQ(DevRead(Write(Gen(desc)).c_str(), 1), 0);
    uint16_t n = 0;
    const DevSecSN* sn = Sfrs(2, n);
    ASSERT_EQ(n, 10);
    // The SC entry covers W16 and W16+1, named bits included, and lifts read-protect.
    EXPECT_EQ(Named(sn, n, "W16").flags, 0x21);
    // The bit had no flags in the file and takes 0x20 and 0x01 from the entry for its address.
    EXPECT_EQ(Named(sn, n, "W16.0").flags, 0x21);
    EXPECT_EQ(Named(sn, n, "W16H").flags, 0x21);
    // The file value 0x20 becomes 0x40, the SC entry adds 0x20 again, and with 0x02 the sum is
    // 0x62.
    EXPECT_EQ(Named(sn, n, "W16H.1").flags, 0x62) << "file mark moved to 0x40, class 0x02";
    // 0xFF12 is one past the two addresses that W16 covers, so its read-protect flag 0x04 stays.
    EXPECT_EQ(Named(sn, n, "NEXT").flags, 0x04);
    // Read-protect spreads to the named bits of the same address only.
    EXPECT_EQ(Named(sn, n, "P16.0").flags, 0x04);
    // P17 lies at 0xFF21, the second address of the 16-bit P16, and still does not inherit its
    // protection.
    EXPECT_EQ(Named(sn, n, "P17").flags, 0x00);
    EXPECT_EQ(Named(sn, n, "P17.0").flags, 0x00);
    // Bit tables are widened; a record without one keeps its file offset.
    const DevSecSN& w = Named(sn, n, "W16");
    ASSERT_EQ(w.bitCount, 2);
    EXPECT_EQ(w.bits[0].mask, 0x00FFu);
    EXPECT_EQ(w.bits[0].match, 0x0012u);
    EXPECT_EQ(w.bits[1].mask, 0xFF00u);
    EXPECT_EQ(w.bits[1].match, 0x3400u);
    EXPECT_EQ(Named(sn, n, "PLAIN").bitCount, 0);
    EXPECT_EQ(Named(sn, n, "PLAIN").fileOffset, 0u);
    // ES: SC marks, read-protect spreads, no flags moved.
    const DevSecSN* es = Sfrs(26, n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Named(es, n, "E16").flags, 0x21);
    EXPECT_EQ(Named(es, n, "E16.0").flags, 0x21);
    // The 0x20 from the file stays where it is; moved as in the SN section, it would have left
    // 0x40 here.
    EXPECT_EQ(Named(es, n, "E16H").flags, 0x21);
}

TEST_F(DevRead_, RecordsSharingABitTableShareOneCopy) {
    Bytes b = Gen(MiniDevice("sfr A 0xFF00 4 bits=1:2,3:4,5:6\nsfr B 0xFF01 4 bits=9:9\n"
                             "sfr C 0xFF02 4 bits=9:9\nsfr D 0xFF03 4 bits=9:9\n"));
    // An SN record is 40 bytes long, with the bit entry count at +24 and the table offset at +36.
    const size_t sn = Get32(b, DirEntry(b, "SN") + 4);
    const uint32_t table = Get32(b, sn + 36);
    // B: A's entries 1 and 2; C: all of A's; D: two bytes into A's table.
    const struct {
        size_t rec;
        uint32_t at;
        uint16_t count;
    } patches[] = {{1, table + 4, 2}, {2, table, 3}, {3, table + 2, 1}};
    // The table of A holds the 16-bit values 1 to 6. B starts 4 bytes in and gets 3:4 and 5:6,
    // while D starts 2 bytes in and gets 2:3.
    for (auto& p : patches) {
        Put32(b, sn + 40 * p.rec + 36, p.at);
        Put16(b, sn + 40 * p.rec + 24, p.count);
    }
    ASSERT_EQ(DevRead(Write(b).c_str(), 1), 0);
    uint16_t n = 0;
    const DevSecSN* s = Sfrs(2, n);
    const DevSecSN &a = Named(s, n, "A"), &bb = Named(s, n, "B"), &c = Named(s, n, "C"),
                   &d = Named(s, n, "D");
    DevBitEntry *const aBits = a.bits, *const bBits = bb.bits, *const cBits = c.bits;
    // One 4-byte entry further in the file is one element further in the shared copy.
    EXPECT_EQ(bBits, aBits + 1);
    EXPECT_EQ(cBits, aBits);
    EXPECT_EQ(bb.bits[1].mask, 5u);
    EXPECT_EQ(bb.bits[1].match, 6u);
    // Another alignment: read on its own.
    ASSERT_EQ(d.bitCount, 1);
    EXPECT_EQ(d.bits[0].mask, 2u);
    EXPECT_EQ(d.bits[0].match, 3u);
    // Reloading frees the shared copy once.
    ASSERT_EQ(DevRead(Write(b).c_str(), 1), 0);
}

// A second file read in place of the first keeps nothing of the first:
// a section the second lacks reads empty.
TEST_F(DevRead_, ReadingAnotherFileDropsTheSectionsOfTheFirst) {
    ASSERT_EQ(DevRead(Write(Gen(MiniDevice("sfr A 0xFF00 1\nsfr B 0xFF01 1\n"))).c_str(), 1), 0);
    uint16_t n = 0;
    ASSERT_NE(Sfrs(2, n), nullptr);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(DevRead(Write(Gen(MiniDevice())).c_str(), 1), 0);
    // The second device has no sfr line, so the pointer must be null and not the one left from the
    // first load.
    EXPECT_EQ(Sfrs(2, n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST_F(DevRead_, DirectoryTagsAndLargeSections) {
    // An unknown tag is skipped; of two MI entries the later one counts.
    Bytes b = Gen(MiniDevice("area 1 0xF000 0xF0FF\nitem FL 1 0 1\nvector V 0 0\n"));
    size_t vn = DirEntry(b, "VN");
    // Renames the VN entry, so the directory holds a second MI entry after the one made by the
    // area line.
    b.at(vn) = 'M', b.at(vn + 1) = 'I';
    Put16(b, vn + 2, 1);
    size_t vnAt = Get32(b, vn + 4);
    // Overwrites the start of the former VN data with two 32-bit values, so the record that was
    // kept can be told by its first field.
    Put32(b, vnAt, 0x1234), Put32(b, vnAt + 4, 0x5678);
    ASSERT_EQ(DevRead(Write(b).c_str(), 1), 0);
    uint16_t n = 0;
    void* p = nullptr;
    ASSERT_TRUE(devSection(12, &n, &p));
    // One record, not two: the later entry replaces the earlier one instead of adding to it.
    ASSERT_EQ(n, 1);
    EXPECT_EQ(static_cast<DevSecMI*>(p)->first, 0x1234u);
    devReleaseSections();

    std::string many = MiniDevice();
    // The name and the address both carry the index, so the last record shows whether any was lost
    // or shifted on the way.
    for (int i = 0; i < 3000; ++i) many += "sfr S" + std::to_string(i) + " " + std::to_string(i) + " 4\n";
    ASSERT_EQ(DevRead(Write(Gen(many)).c_str(), 1), 0);
    const DevSecSN* sn = Sfrs(2, n);
    ASSERT_EQ(n, 3000);
    EXPECT_STREQ(sn[2999].name, "S2999");
    EXPECT_EQ(sn[2999].addr, 2999);
}

TEST_F(DevRead_, SubRecordsOfMkAndMt) {
    ASSERT_EQ(DevRead(SampleChip("df0148.zjq").c_str(), 1), 0);
    uint16_t n = 0;
    void* p = nullptr;
    ASSERT_TRUE(devSection(14, &n, &p));
    ASSERT_EQ(n, 1);
    auto* mk = static_cast<DevSecMK*>(p);
    // Number of sub-records in this MK record. They lie one after another in sub, 24 bytes each,
    // so two of them end at sub[47].
    EXPECT_EQ(mk->head[16], 2);
    EXPECT_EQ(mk->sub[0], 1);
    EXPECT_EQ(mk->sub[47], 48);
    ASSERT_TRUE(devSection(15, &n, &p));
    EXPECT_EQ(static_cast<DevSecMT*>(p)->sub[27], 28);
}

// Every truncation of every sample chip and a few thousand flipped bytes:
// refused or read, never past the end (run under the sanitizers as well).
TEST_F(DevRead_, DamagedFilesAreRefused) {
    for (const char* chip : {"df0103.zjq", "df0148.zjq", "df0547.zjq", "dr1021.zjq", "df0520.zjq",
                             "df0262.zjq", "df9216.zjq"}) {
        SCOPED_TRACE(chip);
        Bytes b = ReadBytes(SampleChip(chip));
        // The header alone takes 80 bytes, so a sample that is no longer would leave the directory
        // and sections untested.
        ASSERT_GT(b.size(), 80u);
        std::string path = dir + "/cut.zjq";
        // A single file is rewritten for each length, and no cut may load.
        for (size_t len = 0; len < b.size(); ++len) {
            Rewrite(path, b, len);
            EXPECT_NE(DevRead(path.c_str(), 1), 0) << "length " << len;
            devReleaseSections();
            uint32_t v[4];
            // These take a path and read the file by themselves, so they have to cope with the cut
            // as well; their results are not compared.
            DevGetRomRamSize(path.c_str(), &v[0], &v[1], &v[2], &v[3]);
            DevIsRelocateIram(path.c_str());
            DevExtMemRangeNum(path.c_str(), &v[0]);
        }
        // The fixed seed makes the sequence the same on each run, so a failure can be repeated.
        std::mt19937 rng(7);
        for (int round = 0; round < 300; ++round) {
            Bytes bad = b;
            // The XOR value lies between 1 and 255 and so changes the byte it hits.
            for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
            std::string p = Write(bad);
            // Not compared with a code, since the damage may leave a readable file; the point is
            // to get through loading and releasing.
            DevRead(p.c_str(), 1);
            devReleaseSections();
            uint8_t ev[8];
            uint16_t sr;
            DevGetEV(p.c_str(), ev);
            DevGetSR(p.c_str(), &sr);
            unlink(p.c_str());
        }
    }
}

} // namespace
