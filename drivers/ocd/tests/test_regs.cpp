/*
 * Register and SFR access is driven here against the simulated board T1, on a target stopped with
 * known bytes in its frame and RAM. A register id is first turned into codes, and those codes are
 * served from the break context, from RAM or from the read cache. SFR accesses go by byte, bit or
 * word, and words may need a routine named by tables in target memory. Many tests compare the
 * request count before and after, to show whether the target was asked at all. The session, status
 * and device-file facts are shared globals, so tests that change them set or restore them by hand.
 */
#include "devfile.h"
#include "flash_sim.h"

#include <devgen.h>
#include <exdrv.h>

#include <fstream>
#include <vector>

namespace {

class Regs : public TgtSim {
  protected:
    // A frame at S 0xFE00: X 11, A 22, PC 0x1234, PSW 0x02; C 33 at 0xFEFA,
    // E 44 and D 55 at 0xFEFC/D; bank 0's RAM bytes differ from the frame.
    void SetUp() override {
        // The frame and the RAM have to be in place before connect(), because the tests expect the
        // context taken from them.
        TgtSim::SetUp();
        board("reg0 fe00");
        board("poke fe00 1122341202");
        // These are bank 0's eight bytes from X at 0xFEF8 to H at 0xFEFF. The a0 and a1 differ
        // from the frame's X 11 and A 22, so a read from the wrong place shows.
        board("poke fef8 a0a133a3445566a7");
        // Bank 1 lies eight bytes lower, so its X is 01 at 0xFEF0 and its A is 02 at 0xFEF1.
        board("poke fef0 0102030405060708");
        connect();
    }
};

// Bits 11 and 12 of an id choose the bank, and a bank's bytes start at 0xFEF8 - 8 * bank: 0x1906
// is bank 3, whose E is at 0xFEE4. With 0xF8 on top the bank comes from the PSW instead: 0x28 has
// both bank bits set and gives 0xE0, while 0x08 gives bank 1 and 0xF0. SP has no bank, so 0xFA01
// still yields 0xC008. Ids 8, 260, 515 and 1024 each lie just past a valid group.
TEST_F(Regs, RegIdTable) {
    struct Case {
        uint16_t id;
        uint8_t psw;
        std::vector<uint16_t> codes; // empty: refused
    } cases[] = {
        {0x0201, 0, {0xC008}},
        {0xFA01, 0x28, {0xC008}},
        {0x2000, 0, {}},
        {0x0000, 0, {0x00F8}},
        {0x0811, 0, {0x00F1}},
        {0x100C, 0, {0x00EC}},
        {0xF820, 0x28, {0x40E0}},
        {0xF820, 0x08, {0x40F0}},
        {0x1906, 0, {0x40E4}},
        {0x03FF, 0, {0x40F8, 0x40FA, 0x40FC, 0x40FE, 0xC000, 0xC008, 0x8010}},
        {8, 0, {}},
        {260, 0, {}},
        {515, 0, {}},
        {1024, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> out;
        const int32_t r = regs_translate(c.id, c.psw, out);
        // An empty expected list stands for a refusal, and the output must then stay empty too.
        EXPECT_EQ(r, c.codes.empty() ? kDrvBadCondition : 0) << std::hex << c.id;
        EXPECT_EQ(out, c.codes) << std::hex << c.id;
    }
}

TEST_F(Regs, AllRegistersFromTheBreakContext) {
    // Id 1023 is one request entry that expands to seven values, so the buffer needs seven places
    // for it.
    const uint16_t id = 1023;
    uint32_t v[7] = {};
    ASSERT_EQ(regs_read(0, 1, &id, v), 0);
    // AX, BC (B from GETCTX), DE, HL (GETCTX), PC, SP = S + 5, PSW.
    const uint32_t want[7] = {0x2211, uint32_t(ctx().ctx[2]) << 8 | 0x33,
                              0x5544, uint32_t(ctx().ctx[0]) << 8 | ctx().ctx[1],
                              0x1234, 0xFE05,
                              0x02};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(v[i], want[i]) << i;
}

// The limit of 254 counts registers after expansion, not list entries: 36 ids of seven make 252
// and pass, 37 make 259 and are refused. With single registers 254 passes and 255 does not.
TEST_F(Regs, ListLimits) {
    std::vector<uint16_t> ids(256, 1023);
    std::vector<uint32_t> v(256 * 7);
    EXPECT_EQ(regs_read(0, 36, ids.data(), v.data()), 0);
    EXPECT_EQ(regs_read(0, 37, ids.data(), v.data()), kDrvBadCondition);
    std::fill(ids.begin(), ids.end(), 0x0801);
    EXPECT_EQ(regs_read(0, 254, ids.data(), v.data()), 0);
    // The count is taken after the reads that succeed, so that only the refusals for length, mode
    // 3 and an empty list are measured.
    const unsigned before = requests();
    EXPECT_EQ(regs_read(0, 255, ids.data(), v.data()), kDrvBadCondition);
    EXPECT_EQ(regs_read(3, 1, ids.data(), v.data()), kDrvBadCondition);
    EXPECT_EQ(regs_read(0, 0, ids.data(), v.data()), kDrvBadCondition);
    EXPECT_EQ(requests(), before) << "refusals touch nothing";
}

TEST_F(Regs, BankZeroInTheContextOthersInRam) {
    const uint16_t ids[2] = {0x0001, 0x0801}; // A of bank 0 (0xFEF9), of bank 1 (0xFEF1)
    uint32_t v[2] = {};
    ASSERT_EQ(regs_read(0, 2, ids, v), 0);
    EXPECT_EQ(v[0], 0x22u);
    EXPECT_EQ(v[1], 0x02u);
    const uint16_t x1 = 0x0800;
    // Only the low byte of 0x1AB fits the 8-bit register, so RAM gets ab.
    const uint32_t w = 0x1AB;
    ASSERT_EQ(regs_write(0, 1, &x1, &w), 0);
    EXPECT_EQ(peek(0xFEF0, 1), "ab");
    // Id 259 is HL. Its write changes H and L in the saved context only, and RAM keeps 66a7 until
    // the program is resumed.
    const uint16_t hl0 = 259;
    const uint32_t hl = 0xBEEF;
    ASSERT_EQ(regs_write(0, 1, &hl0, &hl), 0);
    EXPECT_EQ(ctx().ctx[0], 0xBE);
    EXPECT_EQ(ctx().ctx[1], 0xEF);
    EXPECT_EQ(peek(0xFEFE, 2), "66a7") << "bank 0 waits for the resume";
}

TEST_F(Regs, PswAndStackPointerWrites) {
    const uint16_t psw = 514, sp = 513;
    const uint32_t ff = 0xFF;
    ASSERT_EQ(regs_write(0, 1, &psw, &ff), 0);
    uint32_t v = 0;
    ASSERT_EQ(regs_read(0, 1, &psw, &v), 0);
    // Bit 2 of the PSW does not stick: 0xFF reads back as 0xFB.
    EXPECT_EQ(v, 0xFBu);
    // A stack pointer write moves the monitor's stack: SETREG 0 gives the
    // board's register 0 the moved frame's address.
    struct {
        uint32_t value;
        int32_t result;
        const char* reg0;
    } cases[] = {{0xFEE0, 0, "fedd"},
                 {0x1000, 0, "fbfd"},
                 {0xFEE1, kDrvBadCondition, "fbfd"},
                 {0xFB06, kDrvBadCondition, "fbfd"}};
    hwsimtest::Board t1(*sim, "T1");
    for (const auto& c : cases) {
        EXPECT_EQ(regs_write(0, 1, &sp, &c.value), c.result) << std::hex << c.value;
        std::string reg0;
        ASSERT_TRUE(t1.cmd("reg0", &reg0));
        EXPECT_EQ(reg0, c.reg0) << std::hex << c.value;
    }
}

TEST_F(Regs, ModesReadAStoppedTarget) {
    const uint16_t id = 0x0801;
    uint32_t v = 0;
    const unsigned before = requests();
    ASSERT_EQ(regs_read(1, 1, &id, &v), 0);
    ASSERT_EQ(regs_read(2, 1, &id, &v), 0);
    EXPECT_EQ(requests(), before + 1) << "no break-in: one read, then the cache";
}

// The preset 7 proves that a refused read leaves the caller's value alone. The SFR path has to
// stop at the same gate.
TEST_F(Regs, ClosedGateSendsNothing) {
    sess_set_security_state(0); // the security ID not accepted
    const uint16_t id = 0x0801;
    uint32_t v = 7;
    const unsigned before = requests();
    EXPECT_EQ(regs_read(0, 1, &id, &v), kDrvNoLink);
    EXPECT_EQ(v, 7u);
    ExSfrItem it{0, 0, 0xFF00, 0};
    EXPECT_EQ(sfr_read(0, 0, 1, &it), kDrvNoLink);
    EXPECT_EQ(requests(), before);
}

TEST_F(Regs, FailedExchangeEndsTheBatch) {
    // Both registers belong to bank 1, which lives in RAM, so the read needs an exchange that the
    // fault can spoil. The second value keeps its preset 6.
    const uint16_t ids[2] = {0x0801, 0x0802};
    uint32_t v[2] = {5, 6};
    ASSERT_TRUE(sim->ok("fault T1 flip 1 1"));
    EXPECT_EQ(regs_read(0, 2, ids, v), kDrvNoCpuAnswer);
    EXPECT_EQ(v[1], 6u);
}

// ---- SFRs ----
TEST_F(Regs, SfrItemChecks) {
    // Items are kind, bit, offset, value. Accepted offsets here are 0xFAFF and 0xFF00, while
    // 0xF7FF, 0xFB00 and 0xFEFF fall outside. Kind 3 is a single bit: bit numbers up to 15 pass
    // and 16 fails, and a value of 2 is refused even on a read.
    struct {
        ExSfrItem item;
        bool ok;
    } cases[] = {
        {{0, 0, 0xFB00, 0}, false}, {{0, 0, 0xFEFF, 0}, false}, {{0, 0, 0xF7FF, 0}, false},
        {{0, 0, 0xFAFF, 0}, true},  {{0, 0, 0xFF00, 0}, true},  {{3, 16, 0xFF00, 0}, false},
        {{3, 15, 0xFF00, 0}, true}, {{3, 0, 0xFF00, 2}, false}, {{2, 0, 0xFF00, 0}, false},
    };
    for (auto& c : cases) {
        ExSfrItem it = c.item;
        const int32_t r = sfr_read(0, 0, 1, &it);
        // Only the refusal code is compared, so another error would still count as an accepted
        // item.
        EXPECT_EQ(r == kDrvBadCondition, !c.ok) << std::hex << c.item.offset << " " << c.item.bit;
    }
    ExSfrItem it{0, 0, 0xFF00, 0};
    EXPECT_EQ(sfr_read(0, 2, 1, &it), kDrvBadCondition);
    // Only one item stands behind the pointer, so the count of 255 has to be refused before the
    // list is walked.
    EXPECT_EQ(sfr_read(0, 0, 255, &it), kDrvBadCondition);
}

TEST_F(Regs, BitsBytesAndTheEmulatedPcc) {
    board("poke ff20 5a");
    // 0x5A is 0101 1010 in binary, so bit 3 reads as 1.
    ExSfrItem items[2] = {{0, 0, 0xFF20, 0}, {3, 3, 0xFF20, 0}};
    ASSERT_EQ(sfr_read(0, 0, 2, items), 0);
    EXPECT_EQ(uint32_t(items[0].value), 0x5Au);
    EXPECT_EQ(uint32_t(items[1].value), 1u);
    // A bit write reads the byte, changes the one bit and writes it back: 0x5A becomes 0x5B and
    // the other bits survive.
    ExSfrItem set{3, 0, 0xFF20, 1};
    ASSERT_EQ(sfr_write(0, 0, 1, &set), 0);
    EXPECT_EQ(peek(0xFF20, 1), "5b");
    // While the clock is emulated, 0xFFFB is answered from the saved byte and the target is not
    // asked.
    stat_facts().clock_emulation = true;
    stat_facts().saved_pcc = 0x42;
    const unsigned before = requests();
    uint8_t pcc = 0;
    ASSERT_EQ(sfr_read_byte(0xFFFB, &pcc), 0);
    EXPECT_EQ(pcc, 0x42);
    EXPECT_EQ(requests(), before);
}

// In attach mode the first monitor family keeps 0xFF2D aside: reads give
// the kept byte, writes only keep it. The second family (connection code
// 17, bit 4) reads and writes the chip.
TEST_F(Regs, AttachModeKeepsFf2dForTheFirstFamilyOnly) {
    // 0x20 and 0x22 have bit 4 clear, while 17 is 0x11 and has it set.
    const struct {
        uint16_t code;
        bool kept;
    } cases[] = {{0x20, true}, {0x22, true}, {17, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        OcdSessionFacts f = ocd_session_facts();
        // The connection code is held in the session facts and in the status facts, so both copies
        // are changed together.
        f.conn_code = c.code;
        ocd_set_session_facts(&f);
        stat_facts().conn_code = c.code;
        stat_facts().attach = true;
        stat_facts().ff2d = 0x21;
        // The chip holds 44 and the kept byte is 0x21, so the value read tells which of the two
        // answered.
        board("poke ff2d 44");
        uint8_t v = 0;
        ASSERT_EQ(sfr_read_byte(0xFF2D, &v), 0);
        EXPECT_EQ(v, c.kept ? 0x21 : 0x44);
        ASSERT_EQ(sfr_write_byte(0xFF2D, 0x66), 0);
        EXPECT_EQ(peek(0xFF2D, 1), c.kept ? "44" : "66");
        if (c.kept) {
            EXPECT_EQ(stat_facts().ff2d, 0x66) << "the kept byte";
        }
    }
    stat_facts().attach = false;
}

// The new byte is built from the one read, so after a failed read there is nothing valid to write
// and the SFR must keep 5a.
TEST_F(Regs, BitWriteOnAFailedReadWritesNothing) {
    board("poke ff20 5a");
    ASSERT_TRUE(sim->ok("fault T1 flip 1 1"));
    ExSfrItem set{3, 0, 0xFF20, 1};
    EXPECT_EQ(sfr_write(0, 0, 1, &set), kDrvNoCpuAnswer);
    ocd_reset_protocol_state();
    EXPECT_EQ(peek(0xFF20, 1), "5a");
}

// A device file of the word SFRs in TEXT read, its word lists fitted.
void readWords(const std::string& text) {
    const std::string path =
        buildDeviceFile("device\nchip ZJQ0F0001\nformat 0x0205\n" + text, "words.zjq");
    ASSERT_EQ(devf_read_mi(path.c_str()), 0);
    ASSERT_EQ(devf_read_main(path.c_str()), 0);
    devf_fit_word_lists();
}

TEST_F(Regs, WordSfrsDirectlyAndThroughTheRoutines) {
    readWords("sfr WX 0xFF30 2 access=0x40\n"); // 0xFF10 in no list: read directly
    board("poke ff10 3412");
    uint16_t v = 0;
    unsigned before = requests();
    std::string last;
    ASSERT_EQ(sfr_read_word(0xFF10, &v), 0);
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(requests(&last), before + 1);
    // Past its first four bytes the request holds 49, the address FF10 and the length 02.
    EXPECT_EQ(last.substr(8, 8), "49ff1002") << last;

    // Routine 1 of the read table: MOVW AX,sfrp 0xFF10; RET. Routine 1 of
    // the write table: MOVW sfrp 0xFF14,AX; RET.
    readWords("sfr WR 0xFF10 2 access=0x40\nsfr WW 0xFF14 2 access=0x80\n");
    ASSERT_EQ(devf_routine_index(0xFF10, false), 1);
    ASSERT_EQ(devf_routine_index(0xFF14, true), 1);
    // The word at 0x94 points to the read table at 0x3000, and the one at 0x92 to the write table
    // at 0x3100. Routine 1 starts three bytes in, at 0x3003 and 0x3103.
    board("poke 94 0030");
    board("poke 3003 a910af");
    board("poke 92 0031");
    board("poke 3103 b914af");
    board("poke ff10 7856");
    before = requests();
    ASSERT_EQ(sfr_read_word(0xFF10, &v), 0);
    EXPECT_EQ(v, 0x5678);
    EXPECT_EQ(requests(&last), before + 1);
    // This time the request carries the routine's number 01 instead of an address.
    EXPECT_EQ(last.substr(8, 4), "4b01") << last;
    ASSERT_EQ(sfr_write_word(0xFF14, 0xCAFE), 0);
    EXPECT_EQ(peek(0xFF14, 2), "feca");

    // A table that names no routine fails like a silent CPU.
    board("poke 3003 ffffff");
    EXPECT_EQ(sfr_read_word(0xFF10, &v), kDrvNoCpuAnswer);
    ocd_reset_protocol_state();

    // The fixed routine (XRAM up to 0xF7FF, more than 32 entries) takes its
    // parameters at 0xFEFA; a dropped list (more than 128) has none.
    std::string many = "sfr WR 0xFF10 2 access=0xC0\n";
    // access=0xC0 joins the read bit 0x40 and the write bit 0x80, so a line counts in both lists.
    // The 17 lines make 34 entries, above the 32 that still get routines of their own.
    for (int i = 0; i < 16; ++i)
        many +=
            "sfr W" + std::to_string(i) + " " + std::to_string(0xFF20 + 2 * i) + " 2 access=0xC0\n";
    readWords("area 3 0xF000 0xF7FF\n" + many);
    ASSERT_EQ(devf_routine_index(0xFF10, false), -3);
    board("poke 3003 0210ffaf");
    ASSERT_EQ(sfr_read_word(0xFF10, &v), 0);
    EXPECT_EQ(v, 0x5678);
    EXPECT_EQ(peek(0xFEFA, 4), "ff0302"
                               "10");
    // Now there are 65 lines, which make 130 entries and pass the limit of 128, so the list is
    // dropped.
    for (int i = 16; i < 64; ++i)
        many +=
            "sfr W" + std::to_string(i) + " " + std::to_string(0xFF20 + 2 * i) + " 2 access=0xC0\n";
    readWords(many);
    ASSERT_EQ(devf_routine_index(0xFF10, false), -2);
    before = requests();
    EXPECT_EQ(sfr_read_word(0xFF10, &v), kDrvNoCpuAnswer);
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(sfr_write_word(0xFF10, 1), kDrvNoCpuAnswer);
    EXPECT_EQ(requests(), before) << "the layout refresh after the write from the cache";
}

TEST_F(Regs, AttributesDecideUnderCheckOne) {
    const std::string path =
        buildDeviceFile("device\nchip ZJQ0F0001\nformat 0x0205\nev 0 0x01 0x01 0x01\n"
                        "sfr WO 0xFF30 4 access=0x20\nsfr RO 0xFF31 4 access=0x10\n",
                        "attr.zjq");
    ASSERT_EQ(devf_read_main(path.c_str()), 0);
    board("poke ff30 1122");
    ExSfrItem items[2] = {{0, 0, 0xFF30, 0}, {0, 0, 0xFF31, 0}};
    // With check 1 a write-only SFR does not fail the call: the result is 0 and its value reads as
    // all ones. A caller has to look at the value, not only at the result.
    EXPECT_EQ(sfr_read(0, 1, 2, items), 0);
    EXPECT_EQ(uint32_t(items[0].value), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(items[1].value), 0x22u);
    ExSfrItem w[2] = {{0, 0, 0xFF30, 0x77}, {0, 0, 0xFF31, 0x88}};
    EXPECT_EQ(sfr_write(0, 1, 2, w), 0);
    EXPECT_EQ(peek(0xFF30, 2), "7722") << "the read-only SFR is skipped";
    devf_free();
}

// Both parts are whole divisions with a floor of 1: 5 / 2 gives 2, while 29 / 30 would give 0 and
// is raised to 1.
TEST(Prim, MonTimeOutParts) {
    struct {
        uint32_t t, half, thirtieth;
    } cases[] = {{1, 1, 1}, {5, 2, 1}, {29, 14, 1}, {60, 30, 2}};
    for (const auto& c : cases) {
        tgt_flags().mon_timeout = c.t;
        EXPECT_EQ(prim_mon_timeout_half(), c.half) << c.t;
        EXPECT_EQ(prim_mon_timeout_30(), c.thirtieth) << c.t;
    }
    tgt_reset_all();
}

} // namespace
