// Device data queries: the sample chips' answers, the session's tables and
// the direct section readers.
#include "test_dev_util.h"

#include <vector>

namespace {

using DevQuery = DevFiles;

// One row of expected answers per sample chip, compared field by field in
// SampleChipsAnswerTheirDescriptions. Address pairs are inclusive, so 0xFE00 to 0xFEFF goes with a
// size of 0x100, and a pair of zeros stands for an absent area. `reloc` is the exact code
// DevIsRelocateIram returns, 0 or 0x500B. `ext` may hold at most four ranges, because the test
// reads them into arrays of four.
struct ChipFacts {
    const char* file;
    uint32_t rom, ram, banked, xram;
    uint32_t addr[8]; // ROM, RAM, bank window, extended RAM: first and last
    uint16_t cn, sr;
    ErrCode reloc;
    std::vector<std::pair<uint32_t, uint32_t>> ext;
    uint8_t ev3;
    const char* cpu;
    uint32_t sfrEnd;
    uint32_t iramFirst; // of the area list, where touching pieces merge
};

// The banked size counts full windows plus a part of the last one: df0148 has five windows of
// 0x4000 and then 0x2000, which is 0x16000 bytes. The dr1021 row has RAM addresses above 0xFFFF,
// so an answer cut to 16 bits would fail there.
const ChipFacts kChips[] = {
    // Two RAM records: the later one gives the file's RAM, the area list joins them.
    {"df0103.zjq", 0x6000, 0x100, 0, 0, {0, 0x5FFF, 0xFE00, 0xFEFF, 0, 0, 0, 0}, 0x8C4D, 0,
     0x500B, {}, 0x03, "zCXvkF0103", 0xFFFF, 0xFB00},
    // A banked chip: the internal ROM spans the bank window.
    {"df0148.zjq", 0xC000, 0xB00, 5 * 0x4000 + 0x2000, 0,
     {0, 0xBFFF, 0xF400, 0xFEFF, 0x8000, 0xBFFF, 0, 0}, 0x8C4D, 0, 0x500B,
     {{0xC000, 0xDFFF}, {0xE000, 0xEFFF}}, 0x00, "zCXvkF0148", 0xFFFF, 0xF400},
    {"df0547.zjq", 0xF000, 0x400, 0, 0x400, {0, 0xEFFF, 0xFB00, 0xFEFF, 0, 0, 0xF000, 0xF3FF},
     0x8C4D, 0, 0, {}, 0x13, "zCXvkF0547", 0xFFFF, 0xFB00},
    {"dr1021.zjq", 0x10000, 0x1000, 0, 0, {0, 0xFFFF, 0xFEF00, 0xFFEFF, 0, 0, 0, 0}, 0x996F, 11,
     0x500B, {}, 0x03, "zCXvkR1021", 0xFFFFF, 0xFEF00},
    // The internal RAM (kind 1) and the same range as high-speed RAM (kind 2).
    {"df0520.zjq", 0x8000, 0x400, 0, 0x800, {0, 0x7FFF, 0xFB00, 0xFEFF, 0, 0, 0xF000, 0xF7FF}, 0x8C4D,
     0, 0x500B, {{0x10000, 0x13FFF}}, 0x01, "zCXvkF0520", 0xFFFF, 0xFB00},
};

// The hooks capture nothing and exchange values with the tests through these globals. They keep
// their values from one test to the next, so a test zeroes a counter before relying on it and puts
// changed settings back.
uint32_t g_spaceEnd;
int g_ieType = 8;
int g_envReads;
uint32_t g_flAsks;
bool g_mapBuilt;

void InstallHooks() {
    DevSessionHooks h{};
    h.readEnv = [] {
        ++g_envReads;
        return ErrCode(0);
    };
    h.setSpaceClass = [](uint32_t end) { g_spaceEnd = end; };
    h.ieType = [] { return g_ieType; };
    h.mapBuilt = [] { return g_mapBuilt; };
    // Answers two kinds of request: item 0x120 gives the count 3, and other items fill the list.
    // On the list request `*size` is taken as a number of 32-bit entries, not bytes, and `rec`
    // must have room for that many.
    h.socUnitInfo2 = [](uint32_t item, uint32_t* size, void* rec) -> ErrCode {
        ++g_flAsks;
        auto* r = static_cast<uint32_t*>(rec);
        if (item == 0x120) {
            r[0] = 3;
            return 0;
        }
        // Three entries come out as 0x0FFF, 0x1FFF and 0x2FFF, the values
        // FlashBlockListIsAskedOnce looks for.
        for (uint32_t i = 0; i < *size; ++i) r[i] = 0x0FFF + 0x1000 * i;
        return 0;
    };
    devSetSessionHooks(h);
}

// For each chip the direct readers run first, with only a path and no session. Then DevInitData
// loads the session tables and the Cfg functions are checked against the same row. Both resets at
// the end of the loop are needed before the next chip.
TEST_F(DevQuery, SampleChipsAnswerTheirDescriptions) {
    InstallHooks();
    for (const ChipFacts& c : kChips) {
        SCOPED_TRACE(c.file);
        std::string path = SampleChip(c.file);
        // Starting from 9 makes an output that was never written differ from the expected zeros.
        uint32_t rom = 9, ram = 9, banked = 9, xram = 9;
        ASSERT_EQ(DevGetRomRamSize(path.c_str(), &rom, &ram, &banked, &xram), 0);
        EXPECT_EQ(rom, c.rom);
        EXPECT_EQ(ram, c.ram);
        EXPECT_EQ(banked, c.banked);
        EXPECT_EQ(xram, c.xram);
        uint32_t a[8];
        ASSERT_EQ(DevGetRomRamAddr(path.c_str(), &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6],
                                   &a[7]),
                  0);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], c.addr[i]) << i;
        uint16_t cn = 0, sr = 0;
        ASSERT_EQ(DevGetCN(path.c_str(), &cn), 0);
        EXPECT_EQ(cn, c.cn);
        ASSERT_EQ(DevGetSR(path.c_str(), &sr), 0);
        EXPECT_EQ(sr, c.sr);
        EXPECT_EQ(DevIsRelocateIram(path.c_str()), c.reloc);
        uint32_t n = 99;
        ASSERT_EQ(DevExtMemRangeNum(path.c_str(), &n), 0);
        ASSERT_EQ(n, c.ext.size());
        uint32_t first[4] = {9}, last[4] = {9};
        // This call takes no path: it hands out the ranges that DevExtMemRangeNum has just
        // collected, so the two must stay in this order. With nothing collected since the last
        // database reset, the answer is 0x500D.
        ASSERT_EQ(DevGetExtMemRange(first, last), c.ext.empty() ? 0x500D : 0);
        for (size_t i = 0; i < c.ext.size(); ++i) {
            EXPECT_EQ(first[i], c.ext[i].first);
            EXPECT_EQ(last[i], c.ext[i].second);
        }
        uint8_t ev[8];
        ASSERT_EQ(DevGetEV(path.c_str(), ev), 0);
        EXPECT_EQ(ev[3], c.ev3);

        ASSERT_EQ(DevInitData(path.c_str()), 0);
        // A second load without a reset is refused, and the checks below show that the tables of
        // the first load remain usable.
        EXPECT_EQ(DevInitData(path.c_str()), 0x5006);
        EXPECT_EQ(g_spaceEnd, c.sfrEnd);
        uint32_t f = 0, l = 0;
        EXPECT_TRUE(CfgGetIromArea(&f, &l));
        EXPECT_EQ(f, c.addr[0]);
        EXPECT_EQ(l, c.addr[1]);
        // Only the first address is compared, since the session's area list can start lower than
        // the direct answer: for df0103 it is 0xFB00 against 0xFE00.
        EXPECT_TRUE(CfgGetIramArea(&f, &l));
        EXPECT_EQ(f, c.iramFirst);
        char cpu[16];
        CfgGetCpuName(cpu);
        EXPECT_STREQ(cpu, c.cpu);
        // The same EV bytes are applied twice. With type 32 the low bit of byte 3 decides, so 0x13
        // gives 1 and 0x00 gives 0; with type 8 the result is 0 whatever the byte holds.
        g_ieType = 32;
        DevSetFeatureFlags(ev);
        EXPECT_EQ(CfgIsFlashDev(), c.ev3 & 1);
        g_ieType = 8;
        DevSetFeatureFlags(ev);
        EXPECT_EQ(CfgIsFlashDev(), 0) << "the emulator has no feature flags";
        // After the reset the area query answers false, and the name falls back to a placeholder
        // rather than keeping the last chip's.
        DevResetData();
        EXPECT_FALSE(CfgGetIromArea(nullptr, nullptr));
        CfgGetCpuName(cpu);
        EXPECT_STREQ(cpu, "zCXvk????");
        // Frees the collected external ranges. Without it, a chip with no ranges that follows
        // df0148 would get 0 from DevGetExtMemRange instead of 0x500D, as the end of
        // DirectQueryRefusals shows.
        DBResetData();
    }
}

TEST_F(DevQuery, DevGetDevDataKinds) {
    InstallHooks();
    g_envReads = 0;
    uint16_t n = 7;
    // Both outputs start with non-empty values, so the checks prove that a refused request clears
    // them.
    void* p = &n;
    EXPECT_EQ(DevGetDevData(3, &n, &p), 0x5007);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(DevInitData(SampleChip("df0103.zjq").c_str()), 0);
    // Row counts for df0103 by kind. Refusals come with two codes, 0x5007 for kinds that have
    // nothing to give here and 0x5000 for kind 99, and both set the count to 0.
    struct Case {
        uint16_t kind;
        ErrCode code;
        uint16_t count;
    } cases[] = {{1, 0, 1},       {2, 0, 15},      {3, 0, 27},  {4, 0, 36},      {5, 0, 6},
                 {12, 0, 7},      {13, 0, 1},      {16, 0, 1},  {22, 0, 1},      {23, 0, 4},
                 {25, 0, 5},      {24, 0x5007, 0}, {26, 0x5007, 0}, {14, 0x5007, 0},
                 {17, 0x5007, 0}, {21, 0x5007, 0}, {99, 0x5000, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DevGetDevData(c.kind, &n, &p), c.code) << c.kind;
        EXPECT_EQ(n, c.count) << c.kind;
    }
    // Kind 3 is requested again because the last case above was a refusal and left no rows. It has
    // 27 rows, so index 26 is the last one.
    DevGetDevData(3, &n, &p);
    auto* regs = static_cast<DevRegRow*>(p);
    EXPECT_STREQ(regs[9].name, "rp1");
    EXPECT_EQ(regs[9].id, 257);
    EXPECT_EQ(regs[9].position, 2);
    EXPECT_STREQ(regs[16].name, "e");
    EXPECT_EQ(regs[16].id, 12);
    EXPECT_EQ(regs[26].id, 514);
    EXPECT_EQ(regs[24].size, 3);
    EXPECT_EQ(regs[24].tail, 0);
    EXPECT_EQ(regs[0].tail, 0xFFFF);
    DevGetDevData(4, &n, &p);
    auto* work = static_cast<DevWorkRow*>(p);
    EXPECT_STREQ(work[15].name, "_@KREG15");
    EXPECT_STREQ(work[17].name, "_@NRARG1");
    EXPECT_EQ(work[17].id, 0x1012);
    EXPECT_STREQ(work[27].name, "_@NRAT07");
    EXPECT_STREQ(work[35].name, "_@RTARG7");
    EXPECT_EQ(work[35].addr, 0xFEBF);
    // Default SFR classes: 0x01 unless marked in the file or hidden.
    DevGetDevData(2, &n, &p);
    auto* sn = static_cast<DevSecSN*>(p);
    int seen = 0;
    for (uint16_t i = 0; i < n; ++i) {
        // The comparison includes the terminator of a shorter name, so a longer name that merely
        // begins with "WDTE" does not match. The limit of 16 stops it from running on when a name
        // has no terminator.
        if (!std::strncmp(sn[i].name, "WDTE", 16)) {
            EXPECT_EQ(sn[i].flags, 0x08);
            ++seen;
        }
        if (!std::strncmp(sn[i].name, "CRC00", 16)) {
            EXPECT_EQ(sn[i].flags, 0x40);
            ++seen;
        }
        if (!std::strncmp(sn[i].name, "ADCR", 16)) {
            EXPECT_EQ(sn[i].flags, 0x05);
            ++seen;
        }
        if (!std::strncmp(sn[i].name, "IF0H", 16)) {
            EXPECT_EQ(sn[i].flags, 0x21) << "covered by SC";
            ++seen;
        }
    }
    // Counting the matches catches a missing record, which would otherwise skip its flag check
    // silently, and also a doubled one.
    EXPECT_EQ(seen, 4) << "every record looked at is there";
    EXPECT_EQ(g_envReads, 1) << "no version record held: the environment is read";
}

TEST_F(DevQuery, AreaList) {
    InstallHooks();
    // Areas of one kind merge when they touch or overlap: 0xFDFF is followed by 0xFE00 and gives
    // one row, while the gap after 0xFCFF keeps two. In the last case eight lines give four rows
    // in file order: kinds 5 and 99 and the area from 0 to 0 add none, and 0 to 0x7FFF with 0x4000
    // to 0x8FFF becomes 0 to 0x8FFF. `reloc` adds 0x8000 to the attribute.
    struct Case {
        const char* areas;
        std::vector<MemAreaRec> list;
        bool rom;
    } cases[] = {
        {"area 1 0xFB00 0xFDFF\narea 1 0xFE00 0xFEFF\n", {{0xFB00, 0xFEFF, 2, 1, 0, 0}}, false},
        {"area 1 0xFB00 0xFCFF\narea 1 0xFE00 0xFEFF\n",
         {{0xFB00, 0xFCFF, 2, 1, 0, 0}, {0xFE00, 0xFEFF, 2, 1, 0, 0}}, false},
        {"area 16 0xFF00 0xFFFF\narea 5 0x100 0x200\narea 99 1 2\narea 1 0 0\narea 14 0x10 0x1F\n"
         "area 0 0 0x7FFF\narea 0 0x4000 0x8FFF\narea 1 0xF000 0xF0FF reloc\n",
         {{0xFF00, 0xFFFF, 0x40, 2, 0, 0}, {0x10, 0x1F, 0, 0, 0, 0}, {0, 0x8FFF, 1, 1, 0, 0},
          {0xF000, 0xF0FF, 0x8002, 1, 0, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.areas);
        std::string desc = std::string("device\nchip X\n") + c.areas;
        ASSERT_EQ(DevInitData(Write(Gen(desc)).c_str()), 0);
        uint16_t n = 0;
        void* p = nullptr;
        ASSERT_EQ(DevGetDevData(5, &n, &p), 0);
        ASSERT_EQ(n, c.list.size());
        auto* a = static_cast<MemAreaRec*>(p);
        for (size_t i = 0; i < c.list.size(); ++i) {
            MemAreaRec got = a[i], want = c.list[i]; // packed: compare copies
            // EXPECT_EQ takes its arguments by reference, which a packed field may be too
            // misaligned to bind to, hence the plain locals.
            uint32_t gf = got.first, gl = got.last, wf = want.first, wl = want.last;
            uint16_t ga = got.attr, wa = want.attr;
            EXPECT_EQ(gf, wf);
            EXPECT_EQ(gl, wl);
            EXPECT_EQ(ga, wa);
            EXPECT_EQ(got.unit, want.unit);
            EXPECT_EQ(got.zero, 0);
        }
        // Null outputs are accepted, which makes the call a plain test of whether the area exists.
        EXPECT_EQ(CfgGetIromArea(nullptr, nullptr), c.rom);
        EXPECT_TRUE(CfgGetIramArea(nullptr, nullptr));
        // Without this the next case's DevInitData would answer 0x5006.
        DevResetData();
    }
}

TEST_F(DevQuery, BankSettings) {
    InstallHooks();
    // With a window of 0x4000 and last bank 3, there are three full banks plus the used part of
    // the last: 3 * 16384 + 16384 = 65536, or 3 * 16384 + 8192 = 57344 when it ends at 0x9FFF. A
    // bank line placed before the ROM area has no effect. A window over the whole 32-bit space has
    // a size that wraps to 0, so the banked size is 0 although the settings are stored.
    struct Case {
        const char* desc;
        uint32_t banked;
        DevBank bank;
    } cases[] = {
        {"area 0 0 0x7FFF\nbank 0x8000 0xBFFF 3 0xBFFF\n", 65536, {0x8000, 0xBFFF, 3, 0xBFFF}},
        {"area 0 0 0x7FFF\nbank 0x8000 0xBFFF 3 0x9FFF\n", 57344, {0x8000, 0xBFFF, 3, 0x9FFF}},
        {"bank 0x8000 0xBFFF 3 0x9FFF\narea 0 0 0x7FFF\n", 0, {0, 0, 0, 0}},
        {"area 0 0 0x7FFF\nbank 0 0xFFFFFFFF 3 0x9FFF\n", 0, {0, 0xFFFFFFFF, 3, 0x9FFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        // The ones show that the call replaces old settings, even with zeros when no bank line
        // counts.
        devBank() = DevBank{1, 1, 1, 1};
        std::string path = Write(Gen(std::string("device\nchip X\n") + c.desc));
        uint32_t rom, ram, banked = 9, xram;
        ASSERT_EQ(DevGetRomRamSize(path.c_str(), &rom, &ram, &banked, &xram), 0);
        EXPECT_EQ(banked, c.banked);
        EXPECT_EQ(ram, 1u) << "no internal RAM";
        EXPECT_EQ(devBank().first, c.bank.first);
        EXPECT_EQ(devBank().last, c.bank.last);
        EXPECT_EQ(devBank().lastBank, c.bank.lastBank);
        EXPECT_EQ(devBank().lastEnd, c.bank.lastEnd);
    }
    // Once the memory map is built, the file no longer sets the bank settings.
    g_mapBuilt = true;
    // Here the ones must survive: the query still succeeds but leaves the settings alone.
    devBank() = DevBank{1, 1, 1, 1};
    uint32_t v[4];
    ASSERT_EQ(DevGetRomRamSize(SampleChip("df0148.zjq").c_str(), &v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(devBank().first, 1u);
    g_mapBuilt = false;
}

TEST_F(DevQuery, DirectQueryRefusals) {
    uint16_t sr = 0;
    uint8_t ev[8];
    // Among these cases an EV value changes the answer only for series 20: 2 gives 24, 5 gives
    // 0xFFFF, and 0 or no EV record leaves 20. Series 27 keeps its number with the same EV value,
    // and -3 is returned as its 16-bit pattern 0xFFFD.
    struct SrCase {
        const char* desc;
        uint16_t sr;
    } srCases[] = {
        {"series 20\nev 2\n", 24}, {"series 20\nev 0\n", 20}, {"series 20\nev 5\n", 0xFFFF},
        {"series 27\nev 2\n", 27}, {"series 20\n", 20},       {"series -3\nev 6\n", 0xFFFD},
    };
    for (const SrCase& c : srCases) {
        std::string path = Write(Gen(std::string("device\nchip X\n") + c.desc));
        EXPECT_EQ(DevGetSR(path.c_str(), &sr), 0) << c.desc;
        EXPECT_EQ(sr, c.sr) << c.desc;
    }
    std::string noEv = Write(Gen(MiniDevice()));
    // The null output is refused before the lack of an EV record matters, so the code differs from
    // that of the next call.
    EXPECT_EQ(DevGetEV(noEv.c_str(), nullptr), 0x1004);
    EXPECT_EQ(DevGetEV(noEv.c_str(), ev), 0x500E);
    Bytes b = Gen(MiniDevice("ev 1 2 3 4\n"));
    // The entry stays in the directory with its 16-bit field at offset 2 zeroed. That is answered
    // with 0x5005, unlike an absent entry, which gives 0x500E.
    Put16(b, DirEntry(b, "EV") + 2, 0);
    EXPECT_EQ(DevGetEV(Write(b).c_str(), ev), 0x5005);
    std::string missing = dir + "/none.zjq";
    uint32_t v[8];
    EXPECT_EQ(DevGetRomRamSize(missing.c_str(), v, v + 1, v + 2, v + 3), 0x5008);
    EXPECT_EQ(DevGetCN(missing.c_str(), &sr), 0x5008);
    EXPECT_EQ(DevIsRelocateIram(missing.c_str()), 0x5008);
    std::string noMi = Write(Gen("device\nchip X\nev 0\n"));
    EXPECT_EQ(DevGetRomRamSize(noMi.c_str(), v, v + 1, v + 2, v + 3), 0x5005);
    EXPECT_EQ(DevExtMemRangeNum(noMi.c_str(), v), 0x5005);
    // DevIsRelocateIram answers 0x5008 for a missing file, a missing area record and a short
    // header alike, where the other readers tell the last two apart with 0x5005.
    EXPECT_EQ(DevIsRelocateIram(noMi.c_str()), 0x5008);
    // The directory starts at byte 80, so a file of 60 bytes ends inside the header.
    std::string shortHeader = Write(Gen(MiniDevice()), 60);
    EXPECT_EQ(DevGetCN(shortHeader.c_str(), &sr), 0x5005);
    EXPECT_EQ(DevIsRelocateIram(shortHeader.c_str()), 0x5008);
    // Collected ranges are reset by every call and freed with the database.
    ASSERT_EQ(DevExtMemRangeNum(SampleChip("df0148.zjq").c_str(), v), 0);
    ASSERT_EQ(DevExtMemRangeNum(SampleChip("df0103.zjq").c_str(), v), 0);
    EXPECT_EQ(v[0], 0u);
    v[0] = v[1] = 9;
    // The second chip has no ranges, yet the list from these calls is still held, so the answer is
    // 0 and a zero pair overwrites the nines.
    EXPECT_EQ(DevGetExtMemRange(v, v + 1), 0);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 0u);
    DBResetData();
    EXPECT_EQ(DevGetExtMemRange(v, v + 1), 0x500D);
}

TEST_F(DevQuery, FlashBlockListIsAskedOnce) {
    InstallHooks();
    g_flAsks = 0;
    EXPECT_EQ(DevGetFL(), 0);
    EXPECT_EQ(DevGetFL(), 0);
    // The first DevGetFL makes both requests and the second is served from the list already held.
    EXPECT_EQ(g_flAsks, 2u) << "one count and one list request";
    uint32_t n = 0;
    const uint32_t* list = devFlashBlocks(&n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(list[0], 0x0FFFu);
    EXPECT_EQ(list[2], 0x2FFFu);
    // The list has one entry more than its count, a closing zero, so its storage must have room
    // for n + 1 values.
    EXPECT_EQ(list[3], 0u);
    DBResetData();
    EXPECT_EQ(devFlashBlocks(&n), nullptr);
    // The hooks are emptied only after the list was freed, because a held list would let DevGetFL
    // succeed without asking them.
    devSetSessionHooks(DevSessionHooks{});
    EXPECT_EQ(DevGetFL(), 0xFFFF) << "no driver";
}

} // namespace
