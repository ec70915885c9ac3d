// Flash download: the collected image programmed block by block, the
// requests' order and modes, the erase, and the refusals.
#include "dev_data.h"
#include "fio_download_util.h"
#include "fio_table.h"
#include "sym_tables.h"

namespace {

std::vector<uint32_t> Blocks(uint32_t last, uint32_t size = 0x1000) {
    std::vector<uint32_t> v;
    for (uint32_t e = size - 1; e <= last; e += size)
        v.push_back(e);
    return v;
}

// df0547 on the first-core adapter: flash ROM 0-0xEFFF in 15 blocks of 4 KB.
class FlashDownload : public DownloadTest {
  protected:
    void SetUp() override { start(Blocks(0xEFFF)); }
    void start(std::vector<uint32_t> blocks, const char* lib = "fake_ocd.so") {
        begin("df0547", lib, std::move(blocks));
        std::memset(mem(), 0x5A, 0x10000);
    }
    int32_t load(const std::string& hex, uint8_t flags = 0x01, uint8_t type = 2) {
        const std::string p = file("f.hex", hex);
        return FioDownLoadFile(p.c_str(), type, flags, 0);
    }
    static DlReq w(uint8_t mode, uint32_t addr, uint16_t count) {
        return DlReq{"ex_memwrite", mode, addr, 2, count};
    }
};

TEST_F(FlashDownload, OnlyTheWrittenRangeIsProgrammed) {
    struct Case {
        const char* name;
        std::string hex;
        std::vector<DlReq> want;
    } cases[] = {
        {"one word", HexRecord(0x0100, Seq(4)), {w(0x38, 0x0100, 1)}},
        {"across a block end",
         HexRecord(0x0FF0, Seq(16)) + HexRecord(0x1000, Seq(16)) + HexRecord(0x1010, {1}),
         {w(0x30, 0x0FF0, 4), w(0x38, 0x1000, 5)}},
        {"records in reverse order",
         HexRecord(0x2000, {2}) + HexRecord(0x0000, {1}),
         {w(0x30, 0x0000, 0x400), w(0x30, 0x1000, 0x400), w(0x38, 0x2000, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->clear();
        EXPECT_EQ(load(c.hex), 0);
        EXPECT_EQ(reqs(), c.want);
    }
    // The last load: its bytes, 0xFF filler between them, the target's own
    // bytes after the last word.
    EXPECT_EQ(at(0x0000, 2), (std::vector<uint8_t>{1, 0xFF}));
    EXPECT_EQ(mem()[0x0FF0], 0xFF);
    EXPECT_EQ(at(0x2000, 4), (std::vector<uint8_t>{2, 0x5A, 0x5A, 0x5A}));
}

TEST_F(FlashDownload, UnalignedEndsAreFilledFromTheTarget) {
    mem()[0x0100] = 0x11;
    mem()[0x0103] = 0x44;
    EXPECT_EQ(load(HexRecord(0x0101, {0x22, 0x33})), 0);
    const std::vector<DlReq> all = reqs(false);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), w(0x38, 0x0100, 1));
    EXPECT_EQ(at(0x0100, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

TEST_F(FlashDownload, WholeRomIsProgrammedWithFiller) {
    EXPECT_EQ(load(HexRecord(0x1234, {0xAB}), 0x05), 0);
    std::vector<DlReq> want;
    for (uint32_t a = 0; a < 0xF000; a += 0x1000)
        want.push_back(w(a == 0xE000 ? 0x38 : 0x30, a, 0x400));
    EXPECT_EQ(reqs(), want);
    EXPECT_EQ(mem()[0x1234], 0xAB);
    EXPECT_EQ(mem()[0x0084], 0x02) << "the guarded byte";
    EXPECT_EQ(mem()[0x0083], 0xFF);
    EXPECT_EQ(mem()[0xEFFF], 0xFF);
    EXPECT_EQ(mem()[0xF000], 0x5A) << "past the ROM";
    // Nothing written into the ROM: nothing programmed, whatever the flags.
    fake->clear();
    EXPECT_EQ(load(HexRecord(0xFB00, {1}), 0x05), 0);
    EXPECT_EQ(reqs(), (std::vector<DlReq>{{"ex_memwrite", 0, 0xFB00, 0, 1}}));
}

TEST_F(FlashDownload, BytesOutsideEveryBlockFailTheDownload) {
    start(Blocks(0x7FFF)); // the table ends before the ROM does
    EXPECT_EQ(load(HexRecord(0x0100, {1}) + HexRecord(0x9000, {2})), 0x0C2B);
    EXPECT_EQ(reqs(), std::vector<DlReq>{}) << "nothing programmed";
    uint32_t a = 0;
    EXPECT_EQ(DbgGetErrAddr(&a), 1);
    EXPECT_EQ(a, 0x8000u) << "the first address past the blocks";
    // Beyond the image's end (flat-ROM mode: no ROM split): 0x1006.
    start(Blocks(0xEFFF));
    EXPECT_EQ(load(HexRecord(0xEFFF, {1, 2}), 0x01, 10), 0x1006);
    EXPECT_EQ(reqs(), std::vector<DlReq>{});
}

TEST_F(FlashDownload, InterruptedDownloadProgramsNothing) {
    CmnSetInterrupt();
    EXPECT_EQ(load(HexRecord(0x0100, Seq(4)) + HexRecord(0x0200, Seq(4))), -1);
    EXPECT_EQ(reqs(), std::vector<DlReq>{});
    EXPECT_EQ(mem()[0x0100], 0x5A);
}

TEST_F(FlashDownload, EraseOnly) {
    EXPECT_EQ(FioDownLoadFile("", 0, 0x04, 0), 0) << "no file is opened";
    std::vector<DlReq> want;
    for (uint32_t a = 0; a < 0xF000; a += 0x1000)
        want.push_back(w(a == 0xE000 ? 0x39 : 0x31, a, 0x400));
    EXPECT_EQ(reqs(), want);
    EXPECT_EQ(mem()[0x0000], 0xFF);
    EXPECT_EQ(FioDownLoadFile("", 0, 0x08, 0), 0x101E);
    EXPECT_EQ(FioDownLoadFile("", 0, 0x0C, 0), 0x101E);
    // Interrupted: the block at hand is erased as the last one.
    fake->clear();
    CmnSetInterrupt();
    EXPECT_EQ(FioDownLoadFile("", 0, 0x04, 0), -1);
    EXPECT_EQ(reqs(), (std::vector<DlReq>{w(0x39, 0x0000, 0x400)}));
    CmnResetInterrupt();
    // The emulator cannot erase.
    start(Blocks(0xEFFF), "poddrv.so");
    EXPECT_EQ(FioDownLoadFile("", 0, 0x04, 0), 0xC01E);
    EXPECT_EQ(reqs(), std::vector<DlReq>{});
}

TEST_F(FlashDownload, DriverRefusalEndsTheProgramming) {
    fake->answer("ex_memwrite", 0x0400, 1);
    EXPECT_EQ(load(HexRecord(0x0FFC, Seq(8))), 0x0400);
    EXPECT_EQ(reqs(), (std::vector<DlReq>{w(0x30, 0x0FFC, 1)}));
}

} // namespace

namespace {

// df0547 given banks 0-2 in the window 0x8000-0xBFFF: its flash image runs to
// the flat ROM end 0x13FFF, and the driver gets banked addresses.
TEST_F(FlashDownload, BankedTargetGetsBankedBlockAddresses) {
    const DevBank saved = devBank();
    devBank() = DevBank{0x8000, 0xBFFF, 2, 0xBFFF};
    start(Blocks(0x13FFF));
    devBank() = DevBank{0x8000, 0xBFFF, 2, 0xBFFF};
    uint32_t end = 0;
    FioGetRomEnd(&end);
    EXPECT_EQ(end, 0x13FFFu);
    // Flat 0xC000 (type 10) and banked 0x28000 (an S-record) are both bank
    // addresses for the driver.
    EXPECT_EQ(load(HexRecord(0xC000, Seq(4)), 0x01, 10), 0);
    EXPECT_EQ(reqs(), (std::vector<DlReq>{w(0x38, 0x18000, 1)}));
    EXPECT_EQ(at(0x18000, 4), Seq(4));
    fake->clear();
    const std::string p = file("b.s", S2Record(0x028000, Seq(4, 9)));
    EXPECT_EQ(FioDownLoadFile(p.c_str(), 1, 0x01, 0), 0);
    EXPECT_EQ(reqs(), (std::vector<DlReq>{w(0x38, 0x28000, 1)}));
    EXPECT_EQ(at(0x28000, 4), Seq(4, 9));
    devBank() = saved;
}

// A block longer than the request's 16-bit count of words can carry is
// refused, not programmed in part.
TEST_F(FlashDownload, BlockBeyondTheRequestCountRefused) {
    const DevBank saved = devBank();
    devBank() = DevBank{0x8000, 0xBFFF, 15, 0xBFFF}; // flat ROM end 0x47FFF
    start({0x47FFF});
    devBank() = DevBank{0x8000, 0xBFFF, 15, 0xBFFF};
    EXPECT_EQ(load(HexRecord(0x0100, Seq(4)), 0x05), 0x0C2B);
    EXPECT_EQ(reqs(), std::vector<DlReq>{});
    EXPECT_EQ(FioDownLoadFile(nullptr, 0, 0x04, 0), 0x0C2B) << "the erase";
    devBank() = saved;
}

TEST_F(FlashDownload, RecordStreamModuleIsProgrammedAndRegisteredAsProgramOne) {
    const std::string p = dir.write("m.lnk", Module(R"(
chip 3100
section .text 0x0100 code
  bytes 01 02 03 04
file m.c
func f int 0x0100 4 base=1 close=2
  line 1 0x0100
end
)",
                                                    true));
    const std::string other = dir.write("o.lmf", Module(kTinyModule, false));
    // Programs registered before are dropped, whatever their numbers (the
    // other module is built for another chip: a warning).
    ASSERT_EQ(FioDownLoadFile(other.c_str(), 0, 0x00, 0), 0xC01D);
    ASSERT_EQ(FioDownLoadFile(p.c_str(), 0, 0x00, 0), 0);
    ASSERT_EQ(FioDownLoadFile(other.c_str(), 0, 0x00, 0), 0xC01D);
    ASSERT_EQ(fioCount(), 2u);
    fake->clear();
    ASSERT_EQ(FioDownLoadFile(p.c_str(), 0, 0x01, 0), 0);
    EXPECT_EQ(reqs(), (std::vector<DlReq>{w(0x38, 0x0100, 1)}));
    EXPECT_EQ(at(0x0100, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(fioCount(), 1u);
    EXPECT_EQ(fioCurrent(), 1u);
    const FioProgEntry* e = nullptr;
    ASSERT_EQ(FioGetPmap(1, &e), 0);
    EXPECT_EQ(e->progValue, 0u);
    ASSERT_EQ(e->sectionCount, 1);
    EXPECT_EQ(e->sections[0].addr, 0u);
    EXPECT_EQ(e->sections[0].size, 0xFFFFu);
    uint8_t want[48] = {};
    want[21] = want[25] = want[27] = want[29] = 1; // 0x0100 at 20, 24, 26 and 28
    want[40] = want[42] = 1;
    ASSERT_TRUE(e->info);
    EXPECT_EQ(std::vector<uint8_t>(e->info, e->info + 48), std::vector<uint8_t>(want, want + 48));
    // Symbols only: nothing is written, the symbols are loaded.
    fake->clear();
    ASSERT_EQ(FioDownLoadFile(p.c_str(), 0, 0x02, 0), 0);
    EXPECT_EQ(reqs(), std::vector<DlReq>{});
    EXPECT_EQ(SymChkProg(1), 0u);
    EXPECT_EQ(fioCount(), 1u);
}

} // namespace
