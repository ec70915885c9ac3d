// Memory requests against hwsim's ORBPOD: runs by kind through the packed
// and mirror stores and the monitor, the range check, the modes, fill,
// copy, search, compare and the mask-option items.
#include "pod_test_util.h"

#include <exdrv.h>
#include <podmem.h>

#include <cstring>

namespace {

// Adds a connected, stopped target, the simulated monitor and a fixed layout to the open session.
// pod_mem_reset_layout() works from the code word and so comes after it; a failed ASSERT in SetUp
// keeps the test body from running.
class PodMem : public PodSim {
  protected:
    void SetUp() override {
        PodSim::SetUp();
        open();
        openSession();
        word(POD_ADDR_S, 0x40);
        pod_cpu_status(0);
        board("monitor 1");
        word(POD_LAYOUT_CODES, 0x000C00CF); // ROM to 0xEFFF, high-speed RAM from 0xFB00
        ASSERT_EQ(pod_mem_reset_layout(), 0);
    }
    // number is the length of a range in bytes, and count the number of items behind data, which
    // are two bytes wide in a write or a pattern when acc_size is 1. Plain writes leave number at
    // 0. Fields not passed here, such as addr2 and direction, start at zero.
    ExMemReq req(uint8_t mode, uint32_t a, uint32_t n, void* data, uint16_t count = 0,
                 uint16_t verify = 0, uint16_t size = 0) {
        ExMemReq r{};
        r.mode = mode;
        r.addr = a;
        r.number = n;
        r.data = data;
        r.count = count;
        r.verify = verify;
        r.acc_size = size;
        return r;
    }
    // Bit 0 of the status word is the running bit and bit 6 the target bit; pod_run_state(0) then
    // brings the driver up to date.
    void running(bool on) {
        word(POD_ADDR_S, on ? 0x41 : 0x40);
        pod_run_state(0);
    }
};

TEST_F(PodMem, ReadsByKindAndTheRangeCheckBeforeAnyRead) {
    board("poke 100 0102030405060708");
    uint8_t b[8] = {};
    ExMemReq r = req(0, 0x103, 3, b);
    // Drops the batches noted so far, so that the next call returns just those of this read. Bytes
    // 0x103 to 0x105 touch the words at 0x100 and 0x104, hence two.
    batches();
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[2], 6);
    const auto sent = batches();
    ASSERT_EQ(sent.size(), 2u); // two word reads, no block
    for (const std::string& s : sent)
        EXPECT_EQ(s.substr(s.find(':') + 1, 2), "02") << s;

    // 0xEFF0 + 0x20 runs past the end of ROM at 0xEFFF. addr2 names the first address outside, and
    // the empty batch list shows that not even the valid part was read.
    r = req(0, 0xEFF0, 0x20, b);
    ASSERT_EQ(pod::ex_memread(&r), 0x0C20);
    EXPECT_EQ(uint32_t(r.addr2), 0xF000u);
    EXPECT_TRUE(batches().empty());

    // The mirror holds one byte per word, counted from 0xF800: 0xFB00 is at 0xE0000 + 4 * 0x300 =
    // 0xE0C00.
    word(0xE0000 + 4 * (0xFB00 - 0xF800), 0x1234AB); // mirror: only the low byte
    r = req(0, 0xFB00, 1, b);
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b[0], 0xAB);

    struct Bad {
        uint8_t mode;
        uint32_t a, n;
        uint16_t size;
    } bad[] = {{3, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0x10000, 0}, {0, 0, 1, 3},
               {2, 0, 3, 0}, {0, 0xFFFFFFFF, 2, 0}};
    for (const Bad& x : bad) {
        r = req(x.mode, x.a, x.n, b, 0, 0, x.size);
        EXPECT_EQ(pod::ex_memread(&r), 0x0400) << int(x.mode) << " " << x.n;
    }
    r = req(2, 0x100, 2, b, 0, 0, 1); // mode 2 while stopped: as mode 0
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b[0], 1);
}

TEST_F(PodMem, BanksTranslateAndEndAtTheLayout) {
    pod_mem_set_bank(9);
    // Bank 2 starts at 0x10000 + (2 - 1) * 0x4000 = 0x14000 in the emulator's memory, so 0x29000
    // is found at 0x15000.
    board("poke 15000 c3");
    uint8_t b = 0;
    ExMemReq r = req(0, 0x29000, 1, &b);
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b, 0xC3);
    r = req(0, 0x39000, 1, &b);
    EXPECT_EQ(pod::ex_memread(&r), 0x0C20);
    r = req(0, 0x2A000, 1, &b);
    EXPECT_EQ(pod::ex_memread(&r), 0x0C20);
}

TEST_F(PodMem, WritesByKindWithVerify) {
    // Packed head and tail by read-modify-write.
    board("poke 200 aaaaaaaaaaaaaaaa");
    // Six bytes from 0x201 fill neither the word at 0x200 nor the one at 0x204, so the bytes at
    // 0x200 and 0x207 have to be read and put back.
    uint8_t d[6] = {1, 2, 3, 4, 5, 6};
    ExMemReq r = req(0, 0x201, 0, d, 6, 1);
    ASSERT_EQ(pod::ex_memwrite(&r), 0);
    EXPECT_EQ(board("peek 200 8"), "aa010203040506aa");
    // A register of bank 2 through command 19, verified from its mirror.
    uint8_t v = 0x3C;
    r = req(0, 0xFEE8, 0, &v, 1, 1);
    ASSERT_EQ(pod::ex_memwrite(&r), 0);
    EXPECT_EQ(wordAt(0xE1BA0), 0x3Cu);
    EXPECT_EQ(wordAt(POD_MB_CMD), 19u);
    // High-speed RAM in the mirror.
    r = req(0, 0xFB10, 0, d, 3, 1);
    ASSERT_EQ(pod::ex_memwrite(&r), 0);
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFB12 - 0xF800)), 3u);
    // A read-only special area keeps its bytes.
    pod_add_special(0xF800, 0xF8FF, 1);
    word(0xE0000 + 4 * 1, 2);
    // Without verify the write reports success though nothing changed; the same request with
    // verify finds the difference and puts its address in addr2.
    r = req(0, 0xF800, 0, d, 3, 0);
    ASSERT_EQ(pod::ex_memwrite(&r), 0);
    EXPECT_EQ(wordAt(0xE0000), 0u);
    r = req(0, 0xF800, 0, d, 3, 1);
    EXPECT_EQ(pod::ex_memwrite(&r), 0x0200);
    EXPECT_EQ(uint32_t(r.addr2), 0xF800u);
    // d + 1 holds 2 and 3. 0xF801 already reads 2 from the mirror word set above and compares
    // equal, so the first difference is at 0xF802.
    r = req(0, 0xF801, 0, d + 1, 2, 1); // its second byte already holds 2
    EXPECT_EQ(pod::ex_memwrite(&r), 0x0200);
    EXPECT_EQ(uint32_t(r.addr2), 0xF802u);
    r = req(0, 0xFF00, 0, d, 1);
    EXPECT_EQ(pod::ex_memwrite(&r), 0x0C20);
    EXPECT_EQ(uint32_t(r.addr2), 0xFF00u);
    r = req(2, 0x100, 0, d, 2);
    EXPECT_EQ(pod::ex_memwrite(&r), 0x0400);
}

TEST_F(PodMem, TargetMemoryThroughTheMonitorWhileStopped) {
    ExMapReq m{0, 1, 0xF000, 0xF3FF};
    ASSERT_EQ(pod::ex_mapping(&m), 0);
    word(0x8040210, 0xF3FFF000);
    word(0x8040220, 7);
    std::vector<uint8_t> d(700), back(700);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = uint8_t(i * 5 + 1);
    ExMemReq r = req(0, 0xF000, 0, d.data(), 700, 1);
    ASSERT_EQ(pod::ex_memwrite(&r), 0);
    EXPECT_EQ(wordAt(POD_MB_CMD), 7u); // verified by reading back
    r = req(0, 0xF000, 700, back.data());
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(back, d);
    // Running: refused in mode 0, read packed in mode 1 once stopped.
    running(true);
    r = req(0, 0xF000, 4, back.data());
    EXPECT_EQ(pod::ex_memread(&r), 0x0300);
    EXPECT_EQ(uint32_t(r.addr2), 0xF000u);
}

TEST_F(PodMem, ModeTwoWhileRunningUsesTheBreakIn) {
    running(true);
    uint8_t d[2] = {0x11, 0x22}, b[2] = {};
    // One item of two bytes, so both 0x11 and 0x22 are written; the read below asks for the same
    // pair with a number of 2.
    ExMemReq r = req(2, 0xFB20, 0, d, 1, 1, 1);
    ASSERT_EQ(pod::ex_memwrite(&r), 0);
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFB21 - 0xF800)), 0x22u);
    r = req(2, 0xFB20, 2, b, 0, 0, 1);
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b[1], 0x22);
    // Mode 0 while running reads the mirror three times per byte.
    r = req(0, 0xFB20, 2, b);
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b[0], 0x11);
    std::vector<uint8_t> big(256);
    r = req(0, 0xFB00, 256, big.data());
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(big[0x21], 0x22);
    // A write in mode 0 goes through the monitor's real-time write.
    r = req(0, 0xFB30, 0, d, 2);
    ASSERT_EQ(pod::ex_memwrite(&r), 0);
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFB31 - 0xF800)), 0x22u);
    // Mode 1 stops the program for the access and restarts it.
    r = req(1, 0x100, 1, b);
    EXPECT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(wordAt(0x8000008) & 1, 1u);
    EXPECT_EQ(wordAt(0x8001000) & 0x20000, 0x20000u); // it was a forced break (B2 bit 1)
}

TEST_F(PodMem, FillCopyAndTheirLimits) {
    uint8_t pat[3] = {7, 8, 9};
    // 1025 is 341 * 3 + 2, so the last copy of the pattern is cut short after two bytes.
    ExMemReq r = req(0, 0x1000, 1025, pat, 3);
    batches();
    ASSERT_EQ(pod::ex_memfill(&r), 0);
    std::vector<uint8_t> back(1025);
    ExMemReq rd = req(0, 0x1000, 1025, back.data());
    ASSERT_EQ(pod::ex_memread(&rd), 0);
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], pat[i % 3]) << i;
    r = req(0, 0x1000, 2, pat, 3);
    EXPECT_EQ(pod::ex_memfill(&r), 0x0407);
    r = req(0, 0x1000, 100, pat, 65);
    EXPECT_EQ(pod::ex_memfill(&r), 0x0400);
    r = req(2, 0x1000, 100, pat, 1);
    EXPECT_EQ(pod::ex_memfill(&r), 0x0400);

    // The source, 0x1000 to 0x1007, and a destination from 0x1004 share four bytes. Overlap is
    // refused rather than copied in a fitting order, and so is a copy onto itself.
    r = req(0, 0x1000, 8, nullptr);
    r.addr2 = 0x1004;
    EXPECT_EQ(pod::ex_memcopy(&r), 0x030E);
    r.addr2 = 0x1000;
    EXPECT_EQ(pod::ex_memcopy(&r), 0x030E);
    r = req(0, 0x1000, 0x20, nullptr, 0, 1);
    r.addr2 = 0xFB00;
    ASSERT_EQ(pod::ex_memcopy(&r), 0);
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFB1F - 0xF800)), uint32_t(pat[0x1F % 3]));
    r.addr2 = 0xFEF0; // runs into the SFR page
    EXPECT_EQ(pod::ex_memcopy(&r), 0x0C20);
}

TEST_F(PodMem, SearchAndCompare) {
    // 0x1234 lies in memory low byte first, as 34 12, at 0x301 and 0x305. Direction 0 finds the
    // first of them and direction 1 the last. A search without a hit still returns 0 and sets
    // result to 1.
    board("poke 300 0034120000341200");
    uint16_t pat = 0x1234;
    ExMemReq r = req(0, 0x300, 8, &pat, 1, 0, 1);
    ASSERT_EQ(pod::ex_memsearch(&r), 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(uint32_t(r.addr2), 0x301u); // odd: positions move by one byte
    r.direction = 1;
    ASSERT_EQ(pod::ex_memsearch(&r), 0);
    EXPECT_EQ(uint32_t(r.addr2), 0x305u);
    pat = 0x5555;
    r.direction = 0;
    ASSERT_EQ(pod::ex_memsearch(&r), 0);
    EXPECT_EQ(r.result, 1);
    r = req(0, 0x300, 1, &pat, 1, 0, 1);
    EXPECT_EQ(pod::ex_memsearch(&r), 0x0409);

    board("poke 400 0102030405060708");
    // The blocks differ at offsets 1, 2, 4 and 5. There is room for two records, so the comparison
    // stops at the third difference: result is 3, count stays at 2 and number becomes 4.
    board("poke 500 0100000400000708");
    ExCmpRec2 recs[4] = {};
    r = req(0, 0x400, 8, recs, 2);
    r.addr2 = 0x500;
    ASSERT_EQ(pod::ex_memcompare(&r), 0);
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(uint16_t(r.count), 2);
    EXPECT_EQ(uint32_t(r.number), 4u); // bytes compared before the third difference
    EXPECT_EQ(uint32_t(recs[0].addr), 0x401u);
    EXPECT_EQ(uint32_t(recs[0].addr2), 0x501u);
    EXPECT_EQ(uint16_t(recs[0].value), 2);
    EXPECT_EQ(uint16_t(recs[0].value2), 0);
    r = req(0, 0x400, 8, recs, 86);
    r.addr2 = 0x500;
    EXPECT_EQ(pod::ex_memcompare(&r), 0x0400);
}

TEST_F(PodMem, MaskOptionItems) {
#pragma pack(push, 1)
    struct Item {
        uint8_t kind;
        uint32_t first, second, third;
    };
    struct List {
        uint16_t n;
        const Item* items;
    };
#pragma pack(pop)
    word(0x8050000, 0xFFFF0000);
    // For kind 1 the fields are the address, the value and the bits to keep: 0xFFFF0000 &
    // 0xFF00FF00 = 0xFF000000, and or-ing in 0x12 gives 0xFF000012.
    const Item items[3] = {{1, 0x8050000, 0x12, 0xFF00FF00}, {2, 0, 0, 0}, {3, 0, 3300, 0}};
    List l{3, items};
    ASSERT_EQ(pod::ex_maskopt2(0, uintptr_t(&l)), 0);
    EXPECT_EQ(wordAt(0x8050000), 0xFF000012u);
    EXPECT_EQ(board("level"), "128");
    // The first item is valid on its own, yet the word it names stays as it was: an unknown kind
    // later in the list stops the call before anything is written.
    const Item bad[2] = {{1, 0x8050000, 0x34, 0}, {4, 0, 0, 0}};
    l = List{2, bad};
    EXPECT_EQ(pod::ex_maskopt2(0, uintptr_t(&l)), 0x0400);
    EXPECT_EQ(wordAt(0x8050000), 0xFF000012u);
    EXPECT_EQ(pod::ex_maskopt2(1, uintptr_t(&l)), 0x0400);
}

} // namespace
