// Download of text images, binary images and load modules into the fake
// driver's target memory, and the save of Intel HEX and S-records.
#include "fio_download_util.h"
#include "fio_table.h"
#include "fio_text_util.h"
#include "sym_tables.h"

#include <windows.h>

namespace {

// The banked chip df0148 over the emulator: ROM 0-0xBFFF, banks 0-5 in the
// window 0x8000-0xBFFF, RAM 0xF400-0xFEFF; no flash ROM.
class BankedDownload : public DownloadTest {
  protected:
    // Every test on this fixture starts with the banked chip. The last test of the file uses
    // DownloadTest directly because it needs a chip without a bank register.
    void SetUp() override { begin("df0148", "poddrv.so"); }
};

TEST_F(BankedDownload, HexAndSrecBytesLandWhereTheRecordsSay) {
    // The end record stands in the middle on purpose: the record for 0x0110 after it must still be
    // written. Only Ctrl-Z ends the text, so the byte for 0x0200 must not arrive.
    const std::string hex = HexRecord(0x0100, Seq(16)) + "; a comment\r\n" +
                            HexRecord(0xF400, Seq(3, 0x40)) + ":00000001FF\r\n" +
                            HexRecord(0x0110, Seq(2, 0x80)) + "\x1A" + HexRecord(0x0200, {9});
    // The same image as S-records with 24-bit addresses. Here too the S8 end record does not stop
    // the reading.
    const std::string srec = "S00600004844521B\r\n" + S2Record(0x000100, Seq(16)) +
                             S2Record(0x00F400, Seq(3, 0x40)) + "S804000000FB\r\n" +
                             S2Record(0x000110, Seq(2, 0x80)) + "\x1A";
    struct Case {
        const char* name;
        std::string text;
        // Type 2 names Intel HEX and 1 S-records, while 0 leaves the kind to be found from the
        // content.
        uint8_t type;
    } cases[] = {
        {"hex", hex, 2}, {"hex detected", hex, 0}, {"srec", srec, 1}, {"srec detected", srec, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or the bytes of the case before would satisfy the checks.
        std::memset(mem(), 0, 0x10000);
        const std::string p = file("image.txt", c.text);
        EXPECT_EQ(FioDownLoadFile(p.c_str(), c.type, 0x01, 0), 0);
        // The 16 bytes at 0x0100 and the two at 0x0110 touch, so they are compared as one range of
        // 18.
        std::vector<uint8_t> want = Seq(16);
        want.push_back(0x80);
        want.push_back(0x81);
        EXPECT_EQ(at(0x0100, 18), want);
        EXPECT_EQ(at(0xF400, 3), Seq(3, 0x40));
        EXPECT_EQ(mem()[0x0200], 0) << "after Ctrl-Z";
        EXPECT_FALSE(fioFlatRomMode());
    }
}

TEST_F(BankedDownload, LoadOffsetAndRunsOfAtMost1024Bytes) {
    std::string hex;
    // Builds 65 adjoining records, 1040 bytes in all. The offset 0x20 moves them to 0x1020; the
    // first run takes 1024 bytes up to 0x141F and the last 16 go to 0x1420. That last record comes
    // from 0x1400, so its bytes start at 0x40, the low byte of 0x1400 >> 4.
    for (uint32_t a = 0x1000; a < 0x1000 + 1040; a += 16)
        hex += HexRecord(uint16_t(a), Seq(16, uint8_t(a >> 4)));
    const std::string p = file("long.hex", hex);
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 2, 0x01, 0x20), 0);
    EXPECT_EQ(reqs(), (std::vector<DlReq>{{"ex_memwrite", 0, 0x1020, 0, 1024},
                                          {"ex_memwrite", 0, 0x1420, 0, 16}}));
    EXPECT_EQ(at(0x1020, 16), Seq(16, 0x00));
    EXPECT_EQ(at(0x1420, 16), Seq(16, 0x40));
}

TEST_F(BankedDownload, HexAboveFFFFTakesTheBankPath) {
    // Segment 0x1800: the record at 0 is bank 1's 0x8000.
    uint8_t* sfr = fake->fn<fake_sfrs_fn>("fake_sfrs")();
    sfr[0xFFF3] = 3; // the bank selected before
    const std::string p =
        file("bank.hex", ":020000021800E4\r\n" + HexRecord(0x0000, Seq(4)) + ":020000022800D4\r\n" +
                             HexRecord(0x1000, Seq(2, 0x50)));
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 2, 0x01, 0), 0);
    // A segment counts in units of 16: 0x1800 gives 0x18000, bank 1 in the upper digits and 0x8000
    // as the address in the window. Segment 0x2800 plus the record's 0x1000 gives 0x29000 in bank
    // 2.
    EXPECT_EQ(at(0x18000, 4), Seq(4));
    EXPECT_EQ(at(0x29000, 2), Seq(2, 0x50));
    EXPECT_EQ(sfr[0xFFF3], 3) << "the bank before is selected again";
    // Two data records with one select and one restore each make 4 register writes. Restoring just
    // once at the end would give 3, so the count tells the two apart.
    std::vector<std::string> banks;
    for (const FakeCall& c : fake->newCalls())
        if (std::string(c.name) == "ex_sfrwrite") banks.push_back(c.name);
    EXPECT_EQ(banks.size(), 4u) << "select and restore per record";
}

TEST_F(BankedDownload, FlatRomAddressesAreSplitAtEveryBankEdge) {
    // Flat 0xBFFC-0xC003 and 0xFFFE-0x10001: bank 0's window end, bank 1's
    // window start, bank 1's end and bank 2's start.
    const std::string hex = HexRecord(0xBFFC, Seq(8)) + HexRecord(0xFFFE, Seq(4, 0x20));
    const std::string p = file("flat.hex", hex);
    // Type 10 is HEX whose addresses are flat ROM addresses. Flat 0xC000 is the start of bank 1,
    // driver address 0x18000, so the first record's bytes 1 to 4 stay in bank 0 and 5 to 8 go
    // there. No request may cross such an edge, hence four requests for two records.
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 10, 0x01, 0), 0);
    EXPECT_TRUE(fioFlatRomMode());
    EXPECT_EQ(at(0xBFFC, 4), Seq(4));
    EXPECT_EQ(at(0x18000, 4), Seq(4, 5));
    EXPECT_EQ(at(0x1BFFE, 2), Seq(2, 0x20));
    EXPECT_EQ(at(0x28000, 2), Seq(2, 0x22));
    EXPECT_EQ(reqs(), (std::vector<DlReq>{{"ex_memwrite", 0, 0xBFFC, 0, 4},
                                          {"ex_memwrite", 0, 0x18000, 0, 4},
                                          {"ex_memwrite", 0, 0x1BFFE, 0, 2},
                                          {"ex_memwrite", 0, 0x28000, 0, 2}}));
    // The next load sets the switch again.
    const std::string q = file("plain.hex", HexRecord(0x0000, {1}));
    EXPECT_EQ(FioDownLoadFile(q.c_str(), 2, 0x01, 0), 0);
    EXPECT_FALSE(fioFlatRomMode());
}

TEST_F(BankedDownload, InterruptEndsTheDownloadAfterTheCurrentRun) {
    const std::string p = file("two.hex", HexRecord(0x0100, Seq(4)) + HexRecord(0x0200, Seq(4)));
    // Set before the download even starts, yet the first run is still written, because the
    // interrupt takes effect only after a run. The two records do not adjoin, so they are separate
    // runs.
    CmnSetInterrupt();
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 2, 0x01, 0), -1);
    EXPECT_EQ(at(0x0100, 4), Seq(4));
    EXPECT_EQ(at(0x0200, 4), std::vector<uint8_t>(4, 0));
    // Cleared so that the second -1 can come only from the quit message.
    CmnResetInterrupt();
    // A quit message also stops it, and is posted again.
    PostQuitMessage(0);
    std::memset(mem(), 0, 0x1000);
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 2, 0x01, 0), -1);
    EXPECT_EQ(at(0x0200, 4), std::vector<uint8_t>(4, 0));
    MSG m{};
    // Taking the message out of the queue also keeps it from stopping the downloads of later
    // tests.
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
}

TEST_F(BankedDownload, ArgumentsKindsAndDamagedFiles) {
    const std::string hex = file("a.hex", HexRecord(0x0100, {1}));
    const std::string tiny = file("tiny.bin", "S2");
    const std::string bin = file("a.bin", std::string("\x01\x02\x03\x04\x05", 5));
    const std::string empty = file("empty.bin", "");
    // The good record is followed by one with a wrong checksum: 04+01+02+03+04 is 0x0E, which
    // needs F2, and the line says F1.
    const std::string bad = file("bad.hex", HexRecord(0x0100, Seq(4)) + ":0400000001020304F1\r\n");
    const std::string s1 = file("s1.s", S2Record(0x300, {7}) + "S1040100F6\r\n");
    // Detection needs at least 4 bytes and never settles on a binary image: the 5-byte file gives
    // 0xC005 with type 0 but loads with type 6 below. An empty file is fine once its kind is
    // given. The paths point into the strings above, which must outlive this table.
    struct Case {
        const char* name;
        const char* path;
        uint8_t type, flags;
        int32_t want;
    } cases[] = {
        {"flag 0x20", hex.c_str(), 2, 0x21, 0xC00C},
        {"flag 0x10 alone", hex.c_str(), 2, 0x10, 0},
        {"kind 5", hex.c_str(), 5, 0x01, 0xC005},
        {"kind 13", hex.c_str(), 13, 0x01, 0xC005},
        {"empty path", "", 2, 0x01, 0xC00C},
        {"missing file", "/nonexistent/x.hex", 2, 0x01, 0xC001},
        {"fewer than 4 bytes", tiny.c_str(), 0, 0x01, 0xC003},
        {"binary detected", bin.c_str(), 0, 0x01, 0xC005},
        {"checksum", bad.c_str(), 2, 0x01, 0xC012},
        {"S1 record", s1.c_str(), 1, 0x01, 0xC011},
        {"empty binary", empty.c_str(), 6, 0x01, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FioDownLoadFile(c.path, c.type, c.flags, 0), c.want) << c.name;
    // What came before the damaged line stays written.
    EXPECT_EQ(at(0x0100, 4), Seq(4));
    // The S2 record ahead of the refused S1 line has likewise been written.
    EXPECT_EQ(mem()[0x0300], 7);
    // A binary image goes to the load offset.
    EXPECT_EQ(FioDownLoadFile(bin.c_str(), 6, 0x01, 0xF400), 0);
    EXPECT_EQ(at(0xF400, 5), Seq(5));
    uint32_t prog = 0;
    EXPECT_EQ(FioLoadObjFile(hex.c_str(), 2, 0, &prog), 0);
    // An image file registers no program, so the number handed back is all ones. The pointer for
    // it is required even so, as the next call shows.
    EXPECT_EQ(prog, 0xFFFFFFFFu);
    EXPECT_EQ(FioLoadObjFile(hex.c_str(), 2, 0, nullptr), 0xC00C);
}

// Flags 0x03 join the write (0x01) with the symbol load (0x02). Whether an image file then fails
// depends on the kind being detected or given.
TEST_F(BankedDownload, SymbolLoadOfAnImageFile) {
    const std::string p = file("a.hex", HexRecord(0xF400, {1}));
    // Detected as HEX: written, no symbol load.
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 0, 0x03, 0), 0);
    EXPECT_EQ(mem()[0xF400], 1);
    // Given as HEX: the symbol load is attempted and its error returned.
    EXPECT_NE(FioDownLoadFile(p.c_str(), 2, 0x03, 0), 0);
    // A load module given as a text image: the image readers skip what is
    // no record, but its symbols are not entered under program -1.
    FioInit();
    const std::string m = dir.write("m.lmf", Module(kTinyModule, false));
    for (uint8_t type : {1, 2, 9, 10}) {
        EXPECT_EQ(FioDownLoadFile(m.c_str(), type, 0x03, 0), 0xC015) << int(type);
        EXPECT_EQ(symProgCount(), 0u) << int(type);
        EXPECT_EQ(fioCount(), 0u) << int(type);
    }
    // The program table is shared by all tests, so it is emptied again before the next one.
    FioInit();
}

// The refusal must come before the first write, which the untouched byte at 0x0100 shows.
TEST_F(BankedDownload, RunningTargetIsRefused) {
    const std::string p = file("a.hex", HexRecord(0x0100, {1}));
    ASSERT_EQ(call_ex_run(0, 0, 0), 0);
    CrnSetCpuStat();
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 2, 0x01, 0), 0xC00D);
    EXPECT_EQ(mem()[0x0100], 0);
}

TEST(FlatRomAddresses, Conversions) {
    // From flat 0xC000 on, the bank is (address - 0x8000) / 0x4000 and the rest is added to
    // 0x8000. For 0x13FFF that is bank 2 with rest 0x3FFF, so 0x2BFFF. Addresses below 0xC000 stay
    // as they are, and each pair is checked in both directions.
    const uint32_t toBanked[][2] = {{0xBFFF, 0xBFFF},   {0xC000, 0x18000},  {0x10000, 0x28000},
                                    {0x13FFF, 0x2BFFF}, {0x3FFFF, 0xDBFFF}, {0x0100, 0x0100}};
    for (const auto& c : toBanked) {
        EXPECT_EQ(fioFlatToBanked(c[0]), c[1]) << std::hex << c[0];
        EXPECT_EQ(fioBankedToFlat(c[1]), c[0]) << std::hex << c[1];
    }
}

TEST_F(BankedDownload, RomEnd) {
    uint32_t end = 0;
    EXPECT_EQ(FioGetRomEnd(&end), 0);
    // The end is a flat address, 0x1DFFF: bank 5 starts at flat 0x1C000 and 0x9FFF lies 0x1FFF
    // into the window.
    EXPECT_EQ(end, 5u * 0x4000 + 0x9FFF); // last bank 5, filled to 0x9FFF
}

// ---- load modules ----

const char* kBankedModule = R"(
chip 3148
program 0x0148
info naming=0 startup=1 cc=0 cap=1 rlc=0
section .text 0x0100 code
  bytes 11 12 13 14
section .bank1 0x8000 code bank=1
  bytes 21 22
section .bank2 0xBFFE code bank=2
  bytes 31 32
section .bss 0xF400 bss size=4
)";

TEST_F(BankedDownload, LoadModuleIsWrittenAndRegistered) {
    const std::string p = dir.write("m.lmf", Module(kBankedModule, false));
    FioInit();
    // The load offset 0x5555 must have no effect on a load module: its code goes to the section
    // addresses, and the entry's loadOffset stays 0.
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 0, 0x01, 0x5555), 0);
    EXPECT_EQ(at(0x0100, 4), (std::vector<uint8_t>{0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(at(0x18000, 2), (std::vector<uint8_t>{0x21, 0x22}));
    EXPECT_EQ(at(0x2BFFE, 2), (std::vector<uint8_t>{0x31, 0x32}));
    ASSERT_EQ(fioCount(), 1u);
    const uint32_t n = fioCurrent();
    const FioProgEntry* e = nullptr;
    ASSERT_EQ(FioGetPmap(n, &e), 0);
    EXPECT_EQ(e->flags, 3) << "registered, code written";
    EXPECT_EQ(e->progValue, 0x0148u);
    EXPECT_EQ(e->loadOffset, 0u);
    ASSERT_GE(e->sectionCount, 3);
    // The table keeps the address with its bank: 0x8000 in bank 1 becomes 0x18000.
    EXPECT_EQ(e->sections[1].addr, 0x18000u);
    // A second download keeps the number.
    uint32_t again = 0;
    EXPECT_EQ(FioLoadObjFile(p.c_str(), 4, 0, &again), 0);
    EXPECT_EQ(again, n);
    EXPECT_EQ(fioCount(), 1u);
    FioInit();
}

TEST_F(BankedDownload, SymbolsDownloadReadsEveryFunctionAndGlobal) {
    FioInit();
    for (const std::string m : {"demo0103.lmf", "demo0103.lnk"}) {
        const std::string path = std::string(MVX_PROGRAM_AT("/")) + m;
        const int32_t rc = FioDownLoadFile(path.c_str(), 0, 0x03, 0);
        // 0xC01D only warns that the module was built for another chip. The symbols are entered
        // all the same, so the checks below hold for both results.
        EXPECT_TRUE(rc == 0 || rc == 0xC01D) << m << " " << std::hex << rc;
        SymProgRec* p = nullptr;
        ASSERT_EQ(SymGetProg(0, &p), 0u) << m;
        std::vector<std::string> funcs, vars;
        for (auto& f : p->funcs)
            funcs.push_back(f->name);
        for (auto& v : p->vars)
            vars.push_back(v->name);
        EXPECT_EQ(funcs, (std::vector<std::string>{"_main", "_add"})) << m;
        // Every external symbol in address order, functions included; the
        // static ticks is none of them.
        EXPECT_EQ(vars,
                  (std::vector<std::string>{"_main", "_add", "_origin", "_table", "_message_names",
                                            "_shade", "_latch", "_state", "_total"}))
            << m;
        // main's inner-block local is read from the symbol table, not from
        // the stream's function record.
        ASSERT_FALSE(p->funcs.empty());
        EXPECT_EQ(p->funcs[0]->locals.size(), m.ends_with(".lmf") ? 3u : 2u) << m;
    }
    FioInit();
}

TEST_F(BankedDownload, LoadModuleChecks) {
    FioInit();
    const std::string differs = R"(
chip 3103
info naming=1 startup=1 cc=0 cap=1 rlc=0
section .text 0x0100 code
  bytes 01
)";
    // The sample chips' codes are no module chip kinds: byte 4 decides.
    std::string unchecked = differs;
    // Only the naming value changes, which turns the chip comparison off; the chip kind itself
    // still differs.
    unchecked.replace(unchecked.find("naming=1"), 8, "naming=0");
    std::string old = differs;
    old.replace(old.find("chip 3103"), 9, "chip 3103\nversion 0xFF");
    std::string badChip = differs;
    badChip.replace(badChip.find("3103"), 4, "3200");
    std::string notExec = differs;
    notExec.replace(notExec.find("chip 3103"), 9, "chip 3103\nflags 0x1");
    struct Case {
        const char* name;
        std::string text;
        int32_t want;
    } cases[] = {{"chip kind differs", differs, 0xC01D},
                 {"chip kind not checked", unchecked, 0},
                 {"old module", old, 0},
                 {"bad chip kind", badChip, 0xC006},
                 {"not executable", notExec, 0xC007}};
    for (const Case& c : cases) {
        // Each case gets its own file name, since loading the same path again keeps one entry and
        // the count below needs them apart.
        const std::string p = dir.write(std::string(c.name) + ".lmf", Module(c.text, false));
        EXPECT_EQ(FioDownLoadFile(p.c_str(), 4, 0x01, 0), c.want) << c.name;
    }
    // The three are the module with the chip warning and the two that return 0. The bad chip kind
    // and the module that is not executable leave no entry.
    EXPECT_EQ(fioCount(), 3u) << "refused modules register nothing";
    FioInit();
}

TEST_F(BankedDownload, BlockTablesLargerThanTheFileAreRefused) {
    FioInit();
    std::vector<uint8_t> m = Module(R"(
chip 3103
info naming=0 startup=1 cc=0 cap=1 rlc=0
section .text 0x0100 code
  bytes 01 02
section .data 0x0200 code
  bytes 03
)",
                                    false);
    // Each section's table alone lies inside the file; together they claim
    // more block records than the file holds.
    const size_t sects = 20 + (m[16] | m[17] << 8);
    // A block record takes 12 bytes, so one table of this length just fits. With a file of 240
    // bytes each section would claim 19 records, 38 together, where only 20 have room. A check of
    // each section alone would let this pass.
    const uint16_t each = uint16_t(m.size() / 12 - 1);
    // Both section headers, 52 bytes each, are patched: bytes 20 to 23 hold the table's file
    // offset and bytes 40 and 41 its record count, low byte first.
    for (size_t i = 0; i < 2; ++i) {
        uint8_t* h = &m[sects + 52 * i];
        h[20] = h[21] = h[22] = h[23] = 0; // block table at offset 0
        h[40] = uint8_t(each);
        h[41] = uint8_t(each >> 8);
    }
    const std::string p = dir.write("blocks.lmf", m);
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 4, 0x01, 0), 0xC003);
    EXPECT_EQ(fioCount(), 0u);
    FioInit();
}

// ---- save ----

TEST_F(BankedDownload, SaveReadsBackToTheSameBytes) {
    // The values run from 1 to 190 without repeating, so a shifted byte shows and cleared memory
    // cannot pass for saved data.
    for (uint32_t i = 0; i < 0x40; ++i)
        mem()[0x0100 + i] = uint8_t(i * 3 + 1);
    const std::string hex = dir.path + "/save.hex", srec = dir.path + "/save.s";
    ASSERT_EQ(FioSaveObjFile(hex.c_str(), 2, 0x0100, 0x013F), 0);
    ASSERT_EQ(FioSaveObjFile(srec.c_str(), 1, 0x0100, 0x013F), 0);
    const std::vector<uint8_t> want = at(0x0100, 0x40);
    // Cleared before each reload, so that the bytes compared can come only from the file.
    std::memset(mem(), 0, 0x200);
    EXPECT_EQ(FioDownLoadFile(hex.c_str(), 0, 0x01, 0), 0);
    EXPECT_EQ(at(0x0100, 0x40), want);
    std::memset(mem(), 0, 0x200);
    EXPECT_EQ(FioDownLoadFile(srec.c_str(), 0, 0x01, 0), 0);
    EXPECT_EQ(at(0x0100, 0x40), want);
    // Tektronix HEX: saved as kind 3, read back detected and as kind 3.
    const std::string tek = dir.path + "/save.tek";
    ASSERT_EQ(FioSaveObjFile(tek.c_str(), 3, 0x0100, 0x013F), 0);
    for (uint8_t type : {0, 3}) {
        std::memset(mem(), 0, 0x200);
        EXPECT_EQ(FioDownLoadFile(tek.c_str(), type, 0x01, 0), 0);
        EXPECT_EQ(at(0x0100, 0x40), want);
    }
    FILE* f = std::fopen(hex.c_str(), "rb");
    const std::string text = FileText(f);
    std::fclose(f);
    // The last 14 characters are the end record's 11, the CR LF and the closing Ctrl-Z.
    EXPECT_EQ(text.substr(text.size() - 14), ":00000001FF\r\n\x1A");
}

TEST_F(BankedDownload, SaveOfABankInFlatRomForm) {
    // The first and last address are inclusive and are given in banked form, here a single byte.
    // Type 9 writes S-records with flat addresses, so 0x18000 appears as 0xC000, and no end record
    // comes before the Ctrl-Z.
    mem()[0x18000] = 0xAB;
    const std::string p = dir.path + "/bank.s";
    ASSERT_EQ(FioSaveObjFile(p.c_str(), 9, 0x18000, 0x18000), 0);
    FILE* f = std::fopen(p.c_str(), "rb");
    const std::string text = FileText(f);
    std::fclose(f);
    EXPECT_EQ(text, S2Record(0x00C000, {0xAB}) + "\x1A");
}

TEST_F(BankedDownload, SaveRefusals) {
    const std::string p = dir.path + "/x.hex";
    EXPECT_EQ(FioSaveObjFile(p.c_str(), 2, 0x100000, 0x100010), 0xC013);
    // The range is refused only after the file was created, so an empty file stays behind.
    FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FileText(f), "");
    std::fclose(f);
    EXPECT_EQ(FioSaveObjFile(p.c_str(), 2, 0x200, 0x100), 0xC00A);
    uint32_t a = 0;
    // With the range reversed, the error address is the first address given.
    EXPECT_EQ(DbgGetErrAddr(&a), 1);
    EXPECT_EQ(a, 0x200u);
    EXPECT_EQ(FioSaveObjFile("", 2, 0, 1), 0xC00C);
    // Not every kind a download accepts can be saved: 0 asks for detection and 4 is a load module.
    for (uint8_t type : {0, 4, 5, 7, 8, 13, 14})
        EXPECT_EQ(FioSaveObjFile(p.c_str(), type, 0, 1), 0xC005) << int(type);
}

TEST_F(BankedDownload, SaveBinaryImagesWalkTheMapAndTheBanks) {
    // Multiplying by 13 alone would give the same bytes at the same place in every bank, because
    // 0x10000 * 13 is a multiple of 256. Adding the upper address part makes the banks differ, so
    // reading the wrong one is noticed.
    for (uint32_t a = 0; a < 0x60000; ++a)
        mem()[a] = uint8_t(a * 13 + (a >> 16));
    auto image = [&](uint8_t type, uint32_t first, uint32_t last) {
        const std::string p = dir.path + "/image.bin";
        EXPECT_EQ(FioSaveObjFile(p.c_str(), type, first, last), 0);
        FILE* f = std::fopen(p.c_str(), "rb");
        const std::string t = FileText(f);
        std::fclose(f);
        return std::vector<uint8_t>(t.begin(), t.end());
    };
    // Builds the expected file from ranges that include both ends, hence the + 1.
    auto bytes = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
        std::vector<uint8_t> v;
        for (auto [a, b] : ranges)
            v.insert(v.end(), mem() + a, mem() + b + 1);
        return v;
    };
    cfgMapPut(MapEntry{0x0000, 0xFFFF, 0x0000, 0x0000, 0, 0, 1, 1});
    cfgMapPut(MapEntry{0x0000, 0xEFFF, 0x0001, 0x0001, 0, 0, 1, 1});
    cfgMapPut(MapEntry{0xFB00, 0xFEFF, 0x0002, 0x0100, 0, 0, 1, 1});
    // Addresses no map entry covers leave no filler in the file. The byte from 0xFB00 therefore
    // stands at file offset 0xF000, right after the one from 0xEFFF.
    EXPECT_EQ(image(6, 0, 0xFFFF), bytes({{0, 0xEFFF}, {0xFB00, 0xFEFF}}))
        << "the RAM directly after the ROM";
    cfgMapPut(MapEntry{0x0000, 0xFFFF, 0x0001, 0x0001, 0, 0, 1, 1});
    EXPECT_EQ(image(6, 0, 0xFFFF), bytes({{0, 0xFFFF}})) << "0xFFFE bytes and 2 more";
    // After 0xFFFF the walk jumps to 0x18000, because bank 1 is reached only through the window
    // and nothing is read for 0x10000 to 0x17FFF.
    EXPECT_EQ(image(6, 0, 0x1BFFF), bytes({{0, 0xFFFF}, {0x18000, 0x1BFFF}}));
    EXPECT_EQ(image(12, 0xFF00, 0x18001), bytes({{0xFF00, 0xFFFF}, {0x18000, 0x18001}}))
        << "flat-ROM mode: entry 1, then the bank";
    // Within the banks a binary image goes on at the next window's start.
    EXPECT_EQ(image(6, 0x19000, 0x2AFFF), bytes({{0x19000, 0x1BFFF}, {0x28000, 0x2AFFF}}));
}

TEST_F(BankedDownload, SaveHexPiecesFollowTheMap) {
    // The two entries meet at 0x8000, so a range across that address is saved in two pieces even
    // though no address is left out.
    cfgMapPut(MapEntry{0x0000, 0x7FFF, 0x0001, 0x0001, 0, 0, 1, 1});
    cfgMapPut(MapEntry{0x8000, 0xFFFF, 0x0001, 0x0001, 0, 0, 1, 1});
    const std::string p = dir.path + "/pieces.hex";
    ASSERT_EQ(FioSaveObjFile(p.c_str(), 2, 0x0000, 0x00FF), 0);
    FILE* f = std::fopen(p.c_str(), "rb");
    std::string text = FileText(f);
    std::fclose(f);
    std::string want;
    for (uint32_t a = 0; a < 0x100; a += 16)
        want += HexRecord(uint16_t(a), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(text, want + ":00000001FF\r\n\x1A");
    // Drops the requests of the first save, so that the start addresses collected below belong to
    // the second one only.
    fake->clear();
    ASSERT_EQ(FioSaveObjFile(p.c_str(), 2, 0x7010, 0x8FFF), 0);
    std::vector<uint32_t> starts;
    for (const DlReq& r : reqs(false))
        starts.push_back(r.addr);
    EXPECT_EQ(starts.front(), 0x7010u);
    EXPECT_NE(std::find(starts.begin(), starts.end(), 0x8000u), starts.end())
        << "the second piece reads from its own start";
    // Flat-ROM mode: only entry 1 of the 64 KB space.
    ASSERT_EQ(FioSaveObjFile(p.c_str(), 10, 0x7FF0, 0x8010), 0);
    f = std::fopen(p.c_str(), "rb");
    text = FileText(f);
    std::fclose(f);
    // The range asked for runs to 0x8010, but entry 1 ends at 0x7FFF. One record of 16 bytes is
    // all that is written, and the call still succeeds.
    EXPECT_EQ(text, HexRecord(0x7FF0, std::vector<uint8_t>(16, 0)) + ":00000001FF\r\n\x1A");
}

// ---- the HEX command path ----

TEST_F(DownloadTest, HexAboveFFFFWithoutBankRegisterUsesTheDriverCommand) {
    // df0103 has no bank register; the fake driver lacks the command
    // function, which answers -1 through the call-through.
    begin("df0103", "poddrv.so");
    // The first record lies within 64 KB and is written as usual. Segment 0x1000 then lifts the
    // second to 0x10000, where a chip without banks needs the driver's command.
    const std::string p =
        file("seg.hex", HexRecord(0xFB00, {5}) + ":020000021000EC\r\n" + HexRecord(0x0000, Seq(2)));
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 2, 0x01, 0), -1);
    EXPECT_EQ(mem()[0xFB00], 5) << "the run before is written";
    // The failed command must leave the target's bytes as they were, while the run before it is
    // not undone.
    EXPECT_EQ(at(0x10000, 2), std::vector<uint8_t>(2, 0));
}

} // namespace
