// ocddrvr's software breaks against hwsim's second-core chip: set, list
// and delete with their statuses, the arm and disarm in RAM (a moved break
// restored), the capacity, and a break in code flash whose instruction
// crosses a block boundary.
#include "ocdr_flash.h"
#include "ocdr_simfixture.h"
#include "ocdr_swbrk.h"

#include <exdrv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Value-initialised, so sberr and sbdata start at zero and a nonzero status or code byte after a
// call was put there by the driver.
ExSwBrkItem swItem(uint16_t id, uint32_t addr) {
    ExSwBrkItem it{};
    it.sbno = id;
    it.sbaddr = addr;
    return it;
}

class SwBrk : public ocdrtest::SimTarget {
  protected:
    // The break tables are driver globals that outlive a test, so they are emptied once the
    // session is up.
    void SetUp() override {
        SimTarget::SetUp();
        ocdr::swb_init();
    }
    void TearDown() override {
        // The tables go before the session does. 2000 undoes the smaller capacities
        // ListingAndCapacity sets, which would otherwise reach the next test.
        ocdr::swb_init();
        ocdr::swb_setcapacity(2000);
        SimTarget::TearDown();
    }
    // The count and the items travel as integers holding addresses. The driver writes a status
    // into each item and rewrites the count, so the return value covers the whole call while a
    // single refused item shows in its sberr.
    int32_t cond(uint16_t kind, std::vector<ExSwBrkItem>& items, uint16_t* n = nullptr) {
        uint16_t count = uint16_t(items.size());
        const int32_t rc = ocdr_ex::ex_swbrkcond(kind, reinterpret_cast<uintptr_t>(&count),
                                                 reinterpret_cast<uintptr_t>(items.data()));
        if (n) *n = count;
        return rc;
    }
};

TEST_F(SwBrk, SetArmDisarmInRam) {
    board("poke fef10 5177");     // MOV A, #77H
    board("poke fef20 fc000000"); // CALL !!0
    std::vector<ExSwBrkItem> items{swItem(1, 0xFEF10), swItem(2, 0xFEF20)};
    uint16_t n = 0;
    ASSERT_EQ(cond(0, items, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(items[0].sberr, 0);
    EXPECT_EQ(items[0].sbdata[0], 0x51);
    EXPECT_EQ(items[0].sbdata[1], 0x77);
    EXPECT_EQ(peek(0xFEF10, 2), "5177") << "the test write put the code back";
    std::vector<ExSwBrkItem> again{swItem(1, 0xFEF10)};
    // This call empties the log, so the next one shows what the repeated set sent to the board:
    // nothing.
    trail("T1");
    ASSERT_EQ(cond(0, again), 0);
    EXPECT_EQ(trail("T1"), "") << "same id, same address";
    // Arming writes FF over the first byte of the instruction and 00 over the rest of its length:
    // 2 bytes at FEF10, 4 at FEF20.
    ASSERT_EQ(ocdr::swb_arm(true), 0);
    EXPECT_EQ(peek(0xFEF10, 2), "ff00");
    EXPECT_EQ(peek(0xFEF20, 4), "ff000000");
    uint8_t buf[2];
    ExMemReq r{};
    r.addr = 0xFEF10;
    r.number = 2;
    r.data = buf;
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[0], 0x51) << "hidden from reads";
    // Moving a written break: the old place comes back at the next arm.
    board("poke fef30 81");
    // Reusing id 1 with a new address moves the break. 81 is a one-byte instruction, so arming
    // puts a lone FF there.
    std::vector<ExSwBrkItem> moved{swItem(1, 0xFEF30)};
    ASSERT_EQ(cond(0, moved), 0);
    ASSERT_EQ(ocdr::swb_arm(true), 0);
    EXPECT_EQ(peek(0xFEF10, 2), "5177");
    EXPECT_EQ(peek(0xFEF30, 1), "ff");
    ASSERT_EQ(ocdr::swb_arm(false), 0);
    EXPECT_EQ(peek(0xFEF30, 1), "81");
    EXPECT_EQ(peek(0xFEF20, 4), "fc000000");
    EXPECT_FALSE(ocdr::swb_armed());
    // Deleting.
    std::vector<ExSwBrkItem> del{swItem(2, 0), swItem(9, 0)};
    // Deletion goes by id: the address 0 given for id 2 does not matter. The unknown id 9 gets
    // status 1 without failing the call.
    ASSERT_EQ(cond(2, del, &n), 0);
    EXPECT_EQ(del[0].sberr, 0);
    EXPECT_EQ(del[1].sberr, 1);
    EXPECT_EQ(n, 1);
}

TEST_F(SwBrk, StatusesAndRefusals) {
    board("poke fef40 21");     // mark U
    board("poke fef42 1111");   // a second prefix
    board("poke fef44 61c3ee"); // an extension of three bytes
    std::vector<ExSwBrkItem> items{swItem(1, 0xC3),
                                   swItem(2, 0x2),
                                   swItem(3, 0xD0),
                                   swItem(4, 0xFEF40),
                                   swItem(5, 0xFEF42),
                                   swItem(6, 0xFEF44),
                                   swItem(7, ocdr::map_romsize() - 1)};
    ASSERT_EQ(cond(0, items), 0);
    // In the order of the items: just the extension at FEF44 is accepted, the option byte at C3,
    // the prefixes and the last ROM byte among the refused.
    const uint16_t want[] = {2, 2, 2, 2, 2, 0, 2};
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].sberr, want[i]) << i;
    OcdrSwbEntry *set = nullptr, *del = nullptr;
    ocdr::swb_tables(&set, &del);
    // Item 6 is the sole one accepted, so it takes the first table entry. 61 C3 EE makes its
    // length 3.
    EXPECT_EQ(set[0].len, 3);
    // Malformed requests fail as a whole with 1024, unlike the per-item statuses above.
    struct Case {
        const char* what;
        uint16_t kind, count;
        uint16_t id;
        int32_t rc;
    } cases[] = {{"kind 4", 4, 1, 1, 1024},
                 {"count 0", 0, 0, 1, 1024},
                 {"id 0", 0, 1, 0, 1024},
                 {"delete id 0", 2, 1, 0, 1024}};
    for (const Case& c : cases) {
        ExSwBrkItem it = swItem(c.id, 0xFEF44);
        uint16_t n = c.count;
        EXPECT_EQ(ocdr_ex::ex_swbrkcond(c.kind, reinterpret_cast<uintptr_t>(&n),
                                        reinterpret_cast<uintptr_t>(&it)),
                  c.rc)
            << c.what;
    }
    ocdr_set_id_accepted(false);
    EXPECT_EQ(cond(0, items), 0x0100);
    // Accepted again first, or 0x0100 would hide the 768 that the hot-attach state is to give.
    ocdr_set_id_accepted(true);
    ocdr_facts().hotAttach = 2;
    EXPECT_EQ(cond(0, items), 768);
    ocdr_facts().hotAttach = 0;
}

TEST_F(SwBrk, ListingAndCapacity) {
    ocdr::swb_setcapacity(200);
    std::vector<ExSwBrkItem> items;
    // One byte apart, FEF00 to FEFB3. The one-byte INC A poked below keeps neighbouring breaks
    // from overlapping.
    for (uint16_t i = 0; i < 180; ++i)
        items.push_back(swItem(uint16_t(i + 1), 0xFEF00 + i));
    std::string inc;
    for (int i = 0; i < 180; ++i)
        inc += "81"; // INC A everywhere
    board("poke fef00 " + inc);
    uint16_t n = 0;
    ASSERT_EQ(cond(0, items, &n), 0);
    ASSERT_EQ(n, 180);
    std::vector<ExSwBrkItem> out(100);
    // For a listing the count goes in as the number of entries to skip and comes back as the
    // total. Skipping 150 of 180 leaves ids 151 to 180 in out[0] to out[29].
    n = 150;
    ASSERT_EQ(ocdr_ex::ex_swbrkcond(9, reinterpret_cast<uintptr_t>(&n),
                                    reinterpret_cast<uintptr_t>(out.data())),
              0);
    EXPECT_EQ(n, 180);
    EXPECT_EQ(out[0].sbno, 151);
    EXPECT_EQ(out[29].sbno, 180);
    EXPECT_EQ(out[30].sbno, 0) << "thirty entries";
    n = 0;
    ASSERT_EQ(ocdr_ex::ex_swbrkcond(1, reinterpret_cast<uintptr_t>(&n),
                                    reinterpret_cast<uintptr_t>(out.data())),
              0);
    EXPECT_EQ(n, 180);
    // The call is given no buffer size. With 180 breaks set, out holds one page of 100, ids 1 to
    // 100.
    EXPECT_EQ(out[99].sbno, 100);
    ocdr::swb_init();
    ocdr::swb_setcapacity(100);
    items.resize(101);
    // Too many items in one call refuse the call; a new id once the table is full refuses just
    // that item, with status 3.
    ASSERT_EQ(cond(0, items, &n), 1024) << "more items than the capacity";
    items.resize(100);
    ASSERT_EQ(cond(0, items, &n), 0);
    std::vector<ExSwBrkItem> extra{swItem(500, 0xFEFF0)};
    ASSERT_EQ(cond(0, extra), 0);
    EXPECT_EQ(extra[0].sberr, 3);
}

class SwBrkFlash : public ocdrtest::Driver {
  protected:
    // The block table has to be read before the test can ask for block 0, and the connection has
    // to stand before the image is selected. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        openSession({std::string("tapstick2:instance=T1,chip=") + MVX_DEVICE_DIR + "/dr1088.zjq"});
        ASSERT_EQ(ocdr::dev_readev(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        ASSERT_EQ(ocdr::dev_readtables(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        connectAccepted();
        mon_selectimage();
        kc_setcacheable(0, 0xFFFF, true);
        ocdr::swb_init();
    }
    // All of this is global driver state, reset before the session closes. The cache range is
    // cleared up to FFFFF, wider than the 64 KB enabled in SetUp.
    void TearDown() override {
        ocdr::swb_init();
        ocdr_set_id_accepted(false);
        mon_chip() = MonChip{};
        ocdr_reset_flash();
        ocdr_reset_flashmem();
        kc_setcacheable(0, 0xFFFFF, false);
        Driver::TearDown();
    }
};

TEST_F(SwBrkFlash, ABreakAcrossABlockBoundary) {
    OcdrBlock b0{};
    ASSERT_TRUE(ocdr::dev_block(0, &b0));
    // The CALL starts on this byte, so FD lies in block 0 while 12 and 34 are the first two bytes
    // of block 1.
    const uint32_t at = b0.last; // the last byte of block 0
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "board T1 program %x fd1234", at); // CALL !3412H
    ASSERT_TRUE(sim->ok(cmd));
    // An instruction right behind the CALL. It has to come through the reprogramming of block 1
    // unchanged, which the trailing 81 in both four-byte peeks checks.
    std::snprintf(cmd, sizeof cmd, "board T1 program %x 81", at + 3);
    ASSERT_TRUE(sim->ok(cmd));
    ExSwBrkItem its[2] = {swItem(1, at), swItem(2, 0xC3)};
    uint16_t n = 2;
    ASSERT_EQ(
        ocdr_ex::ex_swbrkcond(0, reinterpret_cast<uintptr_t>(&n), reinterpret_cast<uintptr_t>(its)),
        0);
    ASSERT_EQ(its[0].sberr, 0);
    EXPECT_EQ(its[1].sberr, 2) << "the option byte";
    EXPECT_EQ(n, 1);
    ASSERT_EQ(ocdr::swb_arm(true), 0);
    EXPECT_EQ(peek(at, 4), "ff000081") << "both blocks reprogrammed";
    ASSERT_EQ(ocdr::swb_arm(false), 0);
    EXPECT_EQ(peek(at, 4), "fd123481");
}

} // namespace
