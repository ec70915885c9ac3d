// Memory banks on the banked sample chip (window 0x8000-0xBFFF, banks 0-5,
// the last one filled up to 0x9FFF) and on a chip without banks: banked
// addresses, conversions, the current bank through BANK and the bank ports.
#include "dev_data.h"
#include "reg_access.h"
#include "sym_bank.h"
#include "test_sfr_util.h"

namespace {

// Tests here run on the device path the base fixture supplies, and use its SFR bytes, driver call
// counts and run control.
class BankTest : public SfrSessionTest {
  protected:
    void SetUp() override { start("fake_ocd.so"); }
};

TEST_F(BankTest, BankedAddressesInsideAndOutsideTheWindow) {
    struct Case {
        uint32_t addr;
        // 0 stands for a banked address, -1 for one that is not.
        int32_t banked;
    } cases[] = {
        {0x8000, 0},     {0xBFFF, 0},     {0x7FFF, -1},    {0xC000, -1},  {0x38000, 0},
        {0x3A000, 0},    {0x48000, 0},    {0x58000, 0},    {0x59FFF, 0},  // the last bank
        {0x5A000, -1},   {0x5BFFF, -1},   {0x68000, -1},   {0xFF8000, -1}, // beyond it
        {0x1008000, -1}, {0x37FFF, -1},
    };
    // The low 16 bits must lie in the window and the bits above them must name a bank that reaches
    // that far. 0x3A000 is 0xA000 in bank 3 and counts, while 0x5A000 is the same offset in bank
    // 5, which ends at 0x9FFF.
    for (const Case& c : cases)
        EXPECT_EQ(SymIsInBkArea(c.addr), c.banked) << std::hex << c.addr;
}

TEST_F(BankTest, ConversionsBetweenBankAndLinearAddress) {
    struct ToLinear {
        uint32_t addr, bank;
        ErrCode rc;
        uint32_t linear;
    } to[] = {
        {0x12345, 2, 0, 0x2345},  // outside the window: no bank
        {0x9345, 2, 0, 0x29345},  {0x19345, 5, 0, 0x59345},
        {0x9345, 0x10002, 0, 0x29345}, // only the low 16 bits of the bank count
        {0x9345, 256, 0xB333, 0},
    };
    // Inside the window the bank replaces whatever stood above the low 16 bits: 0x19345 with bank
    // 5 gives 0x59345, the 1 being dropped. Bank 0x10002 counts as 2, but 256 is still too large.
    for (const ToLinear& c : to) {
        uint32_t lin = 0;
        ASSERT_EQ(SymAddr2BK(c.addr, c.bank, &lin), c.rc) << std::hex << c.addr;
        if (!c.rc) {
            EXPECT_EQ(lin, c.linear) << std::hex << c.addr;
        }
    }
    struct ToBank {
        uint32_t linear;
        uint16_t addr, bank;
    } from[] = {
        {0x39345, 0x9345, 3}, {0x5A000, 0xA000, 0}, {0x7FFF, 0x7FFF, 0}, {0x8000, 0x8000, 0},
    };
    // The way back splits 0x39345 into 0x9345 and bank 3. An address past the end of the last
    // bank, 0x5A000, is not refused: it keeps its low 16 bits and reports bank 0.
    for (const ToBank& c : from) {
        // Starting at 1 shows that a result of 0 was really stored.
        uint16_t a = 1, b = 1;
        ASSERT_EQ(SymBK2Addr(c.linear, &a, &b), 0);
        EXPECT_EQ(a, c.addr) << std::hex << c.linear;
        EXPECT_EQ(b, c.bank) << std::hex << c.linear;
    }
}

TEST_F(BankTest, BankAreaChecksAndWindow) {
    // The step must be a multiple of 0x10000 and not 0; 0x810000 is such a multiple yet is
    // refused, while 0x800000 passes. The last address must be above the first, so equal ends
    // fail, and must fit in 16 bits.
    struct Case {
        uint32_t first, last, step;
        ErrCode rc;
    } cases[] = {
        {0x8000, 0xBFFF, 0x10000, 0},       {0x8000, 0xBFFF, 0x800000, 0},
        {0x8000, 0xBFFF, 0x18000, 0xB331},  {0x8000, 0xBFFF, 0, 0xB331},
        {0x8000, 0xBFFF, 0x810000, 0xB331}, {0x8000, 0xBFFF, 0x1010000, 0xB331},
        {0xC000, 0x8000, 0x10000, 0xB029},  {0x8000, 0x8000, 0x10000, 0xB029},
        {0x8000, 0x10000, 0x10000, 0xB029},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SymSetBkArea(c.first, c.last, c.step), c.rc) << std::hex << c.first << " " << c.step;

    uint32_t first = 0, last = 0, dist = 0, end = 0;
    uint8_t lastBank = 0;
    // The sample chip's internal ROM (0-0xBFFF) spans the window.
    ASSERT_EQ(SymGetBkArea(&first, &last, &dist, &lastBank, &end), 0);
    EXPECT_EQ(first, 0x8000u);
    EXPECT_EQ(last, 0xBFFFu);
    // Still 0x10000, although the loop above had 0x800000 accepted: the accepted call does not
    // change what is reported here.
    EXPECT_EQ(dist, 0x10000u);
    EXPECT_EQ(lastBank, 5);
    EXPECT_EQ(end, 0x9FFFu);
    // An internal ROM that ends below the window end: no window.
    devSetIromArea(true, 0, 0xBFFE);
    EXPECT_EQ(SymGetBkArea(&first, &last, &dist, &lastBank, &end), 0xB334);
    // A ROM ending just before the window gets the same answer as one that misses only its last
    // byte.
    devSetIromArea(true, 0, 0x7FFF);
    EXPECT_EQ(SymGetBkArea(&first, &last, &dist, &lastBank, &end), 0xB334);
}

TEST_F(BankTest, CurrentBankFromTheCacheOrTheBankRegister) {
    sfrs()[0xFFF3] = 3;
    // Without this a bank already cached could answer, and the new register byte would not be
    // read.
    regInvalidate(0x40);
    fake->clear();
    uint16_t bank = 9;
    ASSERT_EQ(SymGetBkNoFromIE(&bank), 0);
    EXPECT_EQ(bank, 3);
    EXPECT_EQ(count("ex_sfrread"), 1);
    ASSERT_EQ(SymGetBkNo(&bank), 0);
    EXPECT_EQ(bank, 3);
    EXPECT_EQ(count("ex_sfrread"), 1) << "the second answer comes from the cache";
    uint32_t cached = 0;
    // Entry 1024 holds the bank that the driver read has just filled in.
    ASSERT_EQ(RegGetCache(1024, &cached), 0);
    EXPECT_EQ(cached, 3u);

    // With the cache emptied and the program running there is no source for the bank, so the call
    // fails and overwrites the 9 with 0.
    regInvalidate(0x40);
    run();
    bank = 9;
    EXPECT_EQ(SymGetBkNoFromIE(&bank), 0x0300);
    EXPECT_EQ(bank, 0);
    stop();
    // No new invalidation is needed, since the refused call cached nothing. The failed read must
    // leave the entry empty too, or a later call would report a bank that was never read.
    fake->answer("ex_sfrread", 0x0400, 1);
    EXPECT_EQ(SymGetBkNoFromIE(&bank), 0x2222) << "the SFR read's error";
    EXPECT_NE(RegGetCache(1024, &cached), 0);
}

TEST_F(BankTest, SelectingABank) {
    fake->clear();
    EXPECT_EQ(SymSetBkNo(256), 0xB333);
    EXPECT_EQ(SymSetBkNo(-1), 0xB333);
    EXPECT_EQ(SymSetBkNo(6), 0xB333) << "beyond the last bank";
    EXPECT_EQ(count("ex_sfrwrite"), 0);
    ASSERT_EQ(SymSetBkNo(5), 0) << "the last bank";
    EXPECT_EQ(sfrs()[0xFFF3], 5);
    fake->clear();
    uint16_t bank = 0;
    ASSERT_EQ(SymGetBkNo(&bank), 0);
    EXPECT_EQ(bank, 5);
    // A successful selection fills the cache itself, so asking for the bank costs no driver read.
    EXPECT_EQ(count("ex_sfrread"), 0);
    run();
    EXPECT_EQ(SymSetBkNo(1), 0x0300);
    stop();
    fake->answer("ex_sfrwrite", 0x0300, 1);
    EXPECT_EQ(SymSetBkNo(1), 0x2002);
    ASSERT_EQ(SymGetBkNo(&bank), 0);
    EXPECT_EQ(bank, 5) << "a failed write keeps the cached bank";
}

TEST_F(BankTest, BankedProgramCounter) {
    sfrs()[0xFFF3] = 2;
    regInvalidate(0x40);
    struct Case {
        uint32_t pc, banked;
    } cases[] = {{0x9000, 0x29000}, {0x1234, 0x1234}, {0xC000, 0xC000}};
    for (const Case& c : cases) {
        // The program counter is cached as well, so it is dropped before each new value; the bank
        // stays 2 throughout and is dropped once. For 0x9000 the result is 2 * 0x10000 + 0x9000 =
        // 0x29000.
        regInvalidate(0x02);
        fake->regs()[512] = c.pc;
        uint32_t pc = 0;
        ASSERT_EQ(SymGetBankedPc(&pc), 0u) << std::hex << c.pc;
        EXPECT_EQ(pc, c.banked) << std::hex << c.pc;
    }
}

TEST_F(BankTest, BankPortsAreCheckedStoredAndWritten) {
    SymBkPortRec out{};
    EXPECT_EQ(SymGetBkPt(&out), 0xB332);
    EXPECT_EQ(SymGetBKbitnum(), 0u);
    char p0[] = "p0";
    // One port, bit 3 of P0, which gives the 0x08 (1 << 3) expected below.
    SymBkPortRec in{1, {p0}, {3}};
    fake->clear();
    ASSERT_EQ(SymSetBkPt(&in), 0);
    EXPECT_EQ(count("ex_sfrwrite"), 2) << "the bit written to 0, then to 1";
    EXPECT_EQ(sfrs()[0xFF00], 0x08);
    ASSERT_EQ(SymGetBkPt(&out), 0);
    EXPECT_EQ(out.count, 1);
    EXPECT_STREQ(out.names[0], "P0");
    EXPECT_EQ(out.bits[0], 3);
    EXPECT_EQ(SymGetBKbitnum(), 1u);

    char pp0[] = "PP0", x0[] = "X0", b0[] = "b0", empty[] = "";
    char seven[] = "P012345", eight[] = "P0123456", longer[] = "P0ABCDEFGHIJKLMNOP";
    // Count, bit number and the form of the name each have their own error code; a name of
    // acceptable form that matches no SFR gives 0x2000. In the last row the valid first port must
    // not be written either, because the second is refused.
    struct Case {
        SymBkPortRec rec;
        ErrCode rc;
    } refused[] = {
        {{0, {p0}, {0}}, 0xB32E},          {{9, {p0}, {0}}, 0xB32E},
        {{1, {p0}, {8}}, 0xB330},          {{1, {pp0}, {0}}, 0xB32F}, // a later P
        {{1, {x0}, {0}}, 0xB32F},          {{1, {nullptr}, {0}}, 0xB32F},
        {{1, {empty}, {0}}, 0xB32F},       {{1, {eight}, {0}}, 0xB32F}, // past 7 characters
        {{1, {longer}, {0}}, 0xB32F},      {{1, {seven}, {0}}, 0x2000}, // fits, no such SFR
        {{1, {b0}, {0}}, 0x2000},          {{2, {p0, pp0}, {0, 0}}, 0xB32F},
    };
    fake->clear();
    for (const Case& c : refused)
        EXPECT_EQ(SymSetBkPt(&c.rec), c.rc) << (c.rec.names[0] ? c.rec.names[0] : "null");
    EXPECT_EQ(SymSetBkPt(nullptr), 0xB32E);
    EXPECT_EQ(count("ex_sfrwrite"), 0) << "refused before any write";
    ASSERT_EQ(SymGetBkPt(&out), 0);
    EXPECT_STREQ(out.names[0], "P0") << "a refused set keeps the ports";

    // A driver error comes after the checks, so unlike a refused record it does change the stored
    // ports: the list stops at the first of the two.
    fake->answer("ex_sfrwrite", 0x0300, 1);
    SymBkPortRec two{2, {p0, p0}, {1, 2}};
    EXPECT_EQ(SymSetBkPt(&two), 0x2002);
    EXPECT_EQ(SymGetBKbitnum(), 1u) << "the port whose write failed is kept, no later one";

    SymBkReset();
    EXPECT_EQ(SymGetBkPt(&out), 0xB332);
    // The ports are set again before each way of clearing them, otherwise the next check would
    // pass on an already empty list.
    ASSERT_EQ(SymSetBkPt(&in), 0);
    ASSERT_EQ(DbgReset(), 0);
    EXPECT_EQ(SymGetBKbitnum(), 0u) << "DbgReset clears the ports";
    ASSERT_EQ(SymSetBkPt(&in), 0);
    SymInit();
    EXPECT_EQ(SymGetBKbitnum(), 0u) << "SymInit clears the ports";
}

// The same checks on a chip without banks, where addresses must pass through unchanged.
class NoBankTest : public SessionTest {
  protected:
    void SetUp() override {
        devPath = MVX_DEVICE_AT("/df0103.zjq");
        start("fake_ocd.so");
    }
};

TEST_F(NoBankTest, NoAddressIsBanked) {
    for (uint32_t a : {0x0u, 0x8000u, 0x9345u, 0xBFFFu, 0x18000u})
        EXPECT_EQ(SymIsInBkArea(a), -1) << std::hex << a;
    uint32_t lin = 0;
    // Bank 2 is ignored here, while the banked chip turns the same arguments into 0x29345.
    ASSERT_EQ(SymAddr2BK(0x9345, 2, &lin), 0);
    EXPECT_EQ(lin, 0x9345u);
    uint32_t first = 0;
    EXPECT_EQ(SymGetBkArea(&first, nullptr, nullptr, nullptr, nullptr), 0xB334);
    // Bank 1 is not refused as out of range (0xB333); the call ends with the code that an unknown
    // SFR name gives.
    EXPECT_EQ(SymSetBkNo(1), 0x2000) << "no BANK register";
}

} // namespace
