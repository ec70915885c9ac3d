/*
 * Runs the target memory operations (read, write, fill, search, compare) against a simulated chip
 * and checks their results. A test seeds memory with board commands, fills a request with req()
 * and hands it to the operation through call(). The operation answers in the return code, in the
 * fields it overwrites in that same request, and in the memory itself, which peek() reads back. To
 * prove that nothing was sent, a test compares requests() before and after.
 */
#include "flash_sim.h"

#include <exdrv.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

class Mem : public TgtSim {
  protected:
    // df0520 without its extended RAM: 0xE000-0xF7FF an I/O hole.
    std::string devFile() override {
        std::ifstream in(MVX_CHIPS_AT("/df0520.txt"));
        std::string text, line;
        while (std::getline(in, line))
            if (line.compare(0, 8, "area 13 ") != 0) text += line + "\n";
        return buildDeviceFile(text, "noextram.zjq");
    }
    void SetUp() override {
        TgtSim::SetUp();
        // These frame bytes are laid down before connect(); the first two, 0x11 and 0x22, are what
        // the work-byte test expects back as X and A.
        board("reg0 fe00");
        board("poke fe00 1122341202");
        connect();
    }
    int32_t call(int32_t (*op)(const FrameCall&), ExMemReq& q) {
        FrameCall c{0, 1, {reinterpret_cast<uintptr_t>(&q)}, 0};
        return op(c);
    }
    ExMemReq req(uint8_t mode, uint32_t addr, uint32_t number, void* data) {
        ExMemReq q{};
        q.mode = mode;
        q.addr = addr;
        q.number = number;
        q.data = data;
        return q;
    }
};

// addr2 tells two kinds of refusal apart: a bad argument leaves the zero from req(), a failed
// access gives the first address that could not be reached. For 0xFE00 with 0x101 bytes that is
// 0xFF00, the one byte too many. 0xFFFFFFF0 plus 0x20 wraps past 32 bits to 0x10 and is refused as
// an argument.
TEST_F(Mem, ReadChecks) {
    uint8_t buf[0x10000];
    struct {
        uint32_t addr, number;
        int32_t result;
        uint32_t addr2;
    } cases[] = {
        {0xFC00, 0, kDrvBadCondition, 0},
        {0x0000, 0x10000, kDrvBadCondition, 0},
        {0x0000, 0xFFFF, 0x0C20, 0xFA00}, // past the argument check: no access from 0xFA00
        {0xFE00, 0x101, 0x0C20, 0xFF00},
        {0xFA00, 0x10, 0x0C20, 0xFA00}, // undescribed 0xF800-0xFAFF
        {0xFFFFFFF0, 0x20, kDrvBadCondition, 0},
    };
    for (const auto& c : cases) {
        ExMemReq q = req(0, c.addr, c.number, buf);
        EXPECT_EQ(call(tgt_op_memread, q), c.result) << std::hex << c.addr;
        EXPECT_EQ(uint32_t(q.addr2), c.addr2) << std::hex << c.addr;
    }
}

TEST_F(Mem, HolesRegistersAndWorkBytes) {
    board("poke f000 c0ffee");
    uint8_t buf[256];
    std::memset(buf, 0x77, sizeof buf);
    const unsigned before = requests();
    ExMemReq q = req(0, 0xF000, 0x100, buf);
    ASSERT_EQ(call(tgt_op_memread, q), 0);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 256), std::vector<uint8_t>(256, 0));
    EXPECT_EQ(requests(), before) << "no kind-13 area: nothing read";

    board("poke fef8 a0a1a2a3a4a5a6a7");
    ocd_set_work_bytes(0x5E, 0x5F);
    // 0x22 bytes from 0xFEDE end at 0xFEFF. Index 0x1A is 0xFEF8, where the board holds a0, so the
    // 0x11 expected there cannot come from plain memory.
    ExMemReq r = req(0, 0xFEDE, 0x22, buf);
    ASSERT_EQ(call(tgt_op_memread, r), 0);
    EXPECT_EQ(buf[0], 0x5E);
    EXPECT_EQ(buf[1], 0x5F);
    EXPECT_EQ(buf[0x1A], 0x11) << "X from the frame";
    EXPECT_EQ(buf[0x1B], 0x22) << "A from the frame";
    EXPECT_EQ(buf[0x1D], ctx().ctx[2]) << "B from the context";
}

TEST_F(Mem, WriteTakesCountTimesUnit) {
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    board("poke fc00 0000000000000000");
    // number is 1 here and has no say: two units of two bytes make the four bytes written.
    ExMemReq q = req(0, 0xFC00, 1, data);
    q.acc_size = 1;
    q.count = 2;
    q.verify = 1;
    ASSERT_EQ(call(tgt_op_memwrite, q), 0);
    EXPECT_EQ(peek(0xFC00, 8), "0102030400000000");
    q.count = 0;
    EXPECT_EQ(call(tgt_op_memwrite, q), kDrvBadCondition);
}

TEST_F(Mem, FillRepeatsThePattern) {
    uint8_t pat[3] = {0xA1, 0xB2, 0xC3};
    board("poke fc00 0000000000000000");
    // number is the length to fill and count the pattern's length: 7 bytes take the pattern twice
    // and then its first byte. A range shorter than the pattern, 2 against 3, is refused.
    ExMemReq q = req(0, 0xFC00, 7, pat);
    q.count = 3;
    ASSERT_EQ(call(tgt_op_memfill, q), 0);
    EXPECT_EQ(peek(0xFC00, 8), "a1b2c3a1b2c3a100");
    q.number = 2;
    EXPECT_EQ(call(tgt_op_memfill, q), 0x0407);
}

TEST_F(Mem, SearchByteStepsBothWays) {
    board("poke fc00 00341200341200");
    uint16_t pat = 0x1234;
    ExMemReq q = req(0, 0xFC00, 7, &pat);
    q.acc_size = 1;
    q.count = 1;
    ASSERT_EQ(call(tgt_op_memsearch, q), 0);
    EXPECT_EQ(q.result, 0);
    EXPECT_EQ(uint32_t(q.addr2), 0xFC01u) << "an odd address";
    q.direction = 1;
    ASSERT_EQ(call(tgt_op_memsearch, q), 0);
    EXPECT_EQ(q.result, 0);
    EXPECT_EQ(uint32_t(q.addr2), 0xFC04u) << "the last unit of the match";
    // No match: addr2 becomes the last start where a two-byte unit still fits, 0xFC00 + 7 - 2 =
    // 0xFC05.
    pat = 0x9999;
    q.direction = 0;
    ASSERT_EQ(call(tgt_op_memsearch, q), 0);
    EXPECT_EQ(q.result, 1);
    EXPECT_EQ(uint32_t(q.addr2), 0xFC05u);
}

TEST_F(Mem, SearchAcrossSlidingWindows) {
    // The pattern straddles the edges of the first windows either way.
    board("poke fcff c0ffee");
    const uint8_t pat[3] = {0xC0, 0xFF, 0xEE};
    for (uint16_t dir : {0, 1}) {
        ExMemReq q = req(0, 0xFB00, 0x3C0, const_cast<uint8_t*>(pat));
        q.count = 3;
        q.direction = dir;
        ASSERT_EQ(call(tgt_op_memsearch, q), 0);
        EXPECT_EQ(q.result, 0) << dir;
        EXPECT_EQ(uint32_t(q.addr2), dir ? 0xFD01u : 0xFCFFu) << dir;
    }
}

TEST_F(Mem, CompareStopsWhenTheListIsFull) {
    board("poke fc00 0102030405060708");
    board("poke fd00 0102ff04ffffff08");
    // A list entry takes 12 bytes: the two addresses, then the two differing bytes at offsets 8
    // and 9. The second entry therefore starts at list + 12.
    uint8_t list[85 * 12] = {};
    ExMemReq q = req(0, 0xFC00, 8, list);
    q.addr2 = 0xFD00;
    q.count = 2;
    ASSERT_EQ(call(tgt_op_memcompare, q), 0);
    EXPECT_EQ(q.result, 3);
    EXPECT_EQ(uint16_t(q.count), 2);
    EXPECT_EQ(uint32_t(q.number), 5u) << "bytes before the third difference";
    uint32_t a, b;
    std::memcpy(&a, list + 12, 4);
    std::memcpy(&b, list + 16, 4);
    EXPECT_EQ(a, 0xFC04u);
    EXPECT_EQ(b, 0xFD04u);
    EXPECT_EQ(list[20], 0x05);
    EXPECT_EQ(list[21], 0xFF);
    // The call overwrote count and number with its results, so both are set again. Offsets 2, 4, 5
    // and 6 differ, which gives four entries; a list of 85 is accepted, one of 86 is not.
    q.count = 85;
    q.number = 8;
    ASSERT_EQ(call(tgt_op_memcompare, q), 0);
    EXPECT_EQ(q.result, 1);
    EXPECT_EQ(uint16_t(q.count), 4);
    q.count = 86;
    EXPECT_EQ(call(tgt_op_memcompare, q), kDrvBadCondition);
}

TEST_F(Mem, UnalignedFlashReadsAsAlignedWords) {
    board("poke 1000 0001020304050607");
    uint8_t buf[6] = {};
    const unsigned before = requests();
    std::string last;
    ExMemReq q = req(0, 0x1001, 6, buf);
    ASSERT_EQ(call(tgt_op_memread, q), 0);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(requests(&last), before + 2);
    EXPECT_EQ(last.substr(8, 8), "49100404") << last;
}

TEST_F(Mem, FailedReadWritesNothing) {
    uint8_t buf[8];
    std::memset(buf, 0x77, sizeof buf);
    ASSERT_TRUE(sim->ok("fault T1 flip 1 1"));
    ExMemReq q = req(0, 0x1000, 8, buf);
    EXPECT_EQ(call(tgt_op_memread, q), kDrvNoCpuAnswer);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(8, 0x77));
}

TEST_F(Mem, SoftwareBreaksStayInvisible) {
    board("poke fc10 ff");
    tgt_swbreaks().push_back({0xFC10, 0, 0x12, 1});
    tgt_swbreaks().push_back({0xFC11, 1, 0x99, 1}); // free
    uint8_t buf[2];
    ExMemReq r = req(0, 0xFC10, 2, buf);
    ASSERT_EQ(call(tgt_op_memread, r), 0);
    EXPECT_EQ(buf[0], 0x12);
    uint8_t data[2] = {0x34, 0x56};
    // The write must update the saved byte of the active break and leave ff on the board, while
    // the free entry at 0xFC11 lets 0x56 through. The read-back check has to accept that
    // difference.
    ExMemReq w = req(0, 0xFC10, 0, data);
    w.count = 2;
    w.verify = 1;
    ASSERT_EQ(call(tgt_op_memwrite, w), 0);
    EXPECT_EQ(tgt_swbreaks()[0].saved, 0x34);
    EXPECT_EQ(peek(0xFC10, 2), "ff56");
    EXPECT_EQ(data[0], 0x34) << "the caller's buffer is left alone";
    tgt_swbreaks().clear(); // set above, not placed by the session
}

TEST_F(Mem, ModesAndTheGate) {
    uint8_t buf[4];
    ExMemReq q = req(1, 0xFC00, 4, buf);
    ASSERT_EQ(call(tgt_op_memread, q), 0) << "stopped: the break-in has nothing to do";
    q.mode = 2;
    ASSERT_EQ(call(tgt_op_memread, q), 0);
    q.mode = 3;
    EXPECT_EQ(call(tgt_op_memread, q), kDrvBadCondition);
    sess_set_security_state(0); // the security ID not accepted
    q.mode = 0;
    // A marker value, since the reads above may have changed addr2; the gate must answer before it
    // touches the request or the target.
    q.addr2 = 0xAAAA;
    const unsigned before = requests();
    EXPECT_EQ(call(tgt_op_memread, q), kDrvNoLink);
    EXPECT_EQ(uint32_t(q.addr2), 0xAAAAu);
    EXPECT_EQ(requests(), before);
}

TEST_F(Mem, VerifyFindsWhatDidNotLand) {
    // 0xF000 lies in an I/O hole here: skipped by the writer, read back as 0.
    uint8_t data[4] = {0, 0, 9, 0};
    // The read-back gives 0 for all four bytes, so the zeros in data agree and the first mismatch
    // is the 9 at index 2, address 0xF002.
    ExMemReq q = req(0, 0xF000, 0, data);
    q.count = 4;
    q.verify = 1;
    EXPECT_EQ(call(tgt_op_memwrite, q), 0x0200);
    EXPECT_EQ(uint32_t(q.addr2), 0xF002u);
}

} // namespace
