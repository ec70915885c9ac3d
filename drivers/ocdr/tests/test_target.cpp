// ocddrvr's target access against hwsim's second-core TAPSTICK2: the area
// test, RAM, register banks and the second SFR area, the monitor's window,
// the request checks of the six memory exports, block failures, the
// registers from the monitor context, and the security-ID gate.
#include "ocdr_clock.h"
#include "ocdr_fixture.h"
#include "ocdr_run.h"
#include "ocdr_swbrk.h"
#include "ocdr_flash.h"

#include <exdrv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Target : public ocdrtest::Driver {
  protected:
    void SetUp() override { begin("tapstick2:instance=T1,core=r"); }
    // A session on the sample chip's areas, connected, the ID accepted.
    void begin(const std::string& boardSpec) {
        // The area map is read before connecting. The closing trail call drops the connection's
        // traffic, so a test that searches the log finds its own commands.
        openSession({boardSpec});
        ASSERT_EQ(ocdr::dev_readmi(MVX_DEVICE_AT("/dr1088.zjq")), 0);
        connectAccepted();
        trail("T1");
    }
    // The tests write these driver globals directly, so they go back to their defaults here,
    // before the base class ends the session.
    void TearDown() override {
        ocdr_set_id_accepted(false);
        ocdr::ctx() = ocdr::MonContext{};
        ocdr_settings() = OcdrSettings{};
        ocdr_reset_flash();
        mon_chip() = MonChip{};
        Driver::TearDown();
    }
    // Reads take their length from number. Writes, and the pattern calls, also use count, which
    // callers set afterwards; a plain write therefore passes 0 as n. Size 0 stands for bytes, 1
    // for 16-bit and 2 for 32-bit units.
    static ExMemReq req(uint8_t mode, uint32_t addr, uint32_t n, void* data, uint16_t size = 0) {
        ExMemReq r{};
        r.mode = mode;
        r.addr = addr;
        r.number = n;
        r.data = data;
        r.acc_size = size;
        return r;
    }
};

// Each row gives an address, the kind of its area and the area's last address. FEF00 and FFE00
// both report FFEDF, so the end belongs to the whole area and not to the page of the address asked
// for.
TEST_F(Target, AreaKinds) {
    struct Case {
        uint32_t addr;
        uint8_t kind;
        uint32_t end;
    } cases[] = {
        {0x00000, 0, 0x0FFFF},  {0x10000, 6, 0xEDFFF},   {0x20000, 6, 0xEDFFF},
        {0xEE000, 9, 0xEFFFF},  {0xF0000, 5, 0xF07FF},   {0xF0800, 10, 0xF0FFF},
        {0xF1000, 12, 0xF1FFF}, {0xF2000, 8, 0xFEEFF},   {0xFEF00, 2, 0xFFEDF},
        {0xFFE00, 2, 0xFFEDF},  {0xFFEE0, 7, 0xFFEFF},   {0xFFF00, 4, 0xFFFFF},
    };
    for (const Case& c : cases) {
        uint32_t end = 0;
        EXPECT_EQ(ocdr::area_kind(c.addr, &end), c.kind) << std::hex << c.addr;
        EXPECT_EQ(end, c.end) << std::hex << c.addr;
    }
    // With just the lower half of the page mapped as ROM, 8000 no longer counts as ROM but gets
    // kind 255 up to the end of that page.
    ocdr::map_set(0, 0x7FFF, OCDR_MAP_ROM);
    uint32_t end = 0;
    EXPECT_EQ(ocdr::area_kind(0x8000, &end), 255) << "the rest of the ROM's page";
    EXPECT_EQ(end, 0xFFFFu);
}

TEST_F(Target, RangeRefusals) {
    uint8_t buf[64] = {};
    ExMemReq r = req(0, 0xFFF00, 16, buf);
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 3104);
    // On a refused range addr2 carries the first address that could not be accessed.
    EXPECT_EQ(uint32_t(r.addr2), 0xFFF00u);
    r = req(0, 0xFFEE1, 4, buf, 1);
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 1024) << "16 bits at an odd bank address";
    // 20H bytes from FEFF0 end at FF00F. Crossing the FF000 boundary inside one RAM area is no
    // reason to refuse.
    r = req(0, 0xFEFF0, 0x20, buf);
    r.count = 0x20;
    EXPECT_EQ(ocdr_ex::ex_memwrite(&r), 0);
    // The same area can be read, as ReadsAndWritesReachTheChip does at F0030; the refusal concerns
    // writes.
    r = req(0, 0xF0010, 4, buf);
    r.count = 4;
    EXPECT_EQ(ocdr_ex::ex_memwrite(&r), 768) << "the second SFR area is not written";
    r = req(0, 0xF0800, 4, buf);
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 3104) << "the mirror window";
    EXPECT_EQ(uint32_t(r.addr2), 0xF0800u);
}

TEST_F(Target, ReadsAndWritesReachTheChip) {
    board("poke fef00 0102030405");
    board("poke ffef0 a0a1a2a3a4a5a6a7"); // bank 1
    board("poke f0030 5a");               // ADM0 in the second SFR area
    uint8_t buf[16] = {};
    ExMemReq r = req(0, 0xFEF00, 5, buf);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[4], 0x05);
    r = req(0, 0xFFEF0, 8, buf);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[0], 0xA0);
    EXPECT_EQ(buf[7], 0xA7);
    r = req(0, 0xF0030, 1, buf);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[0], 0x5A);

    std::vector<uint8_t> data(300);
    // Seven is odd, so the pattern repeats after 256 bytes and no sooner. A block written to the
    // wrong offset within that span would show up in the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 1);
    // 300 bytes from FF000 to FF12B, read back by the driver because verify is set and then once
    // more by the test through the board.
    r = req(0, 0xFF000, 0, data.data());
    r.count = 300;
    r.verify = 1;
    ASSERT_EQ(ocdr_ex::ex_memwrite(&r), 0);
    std::string want = "ok ";
    for (uint8_t b : data) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        want += h;
    }
    EXPECT_EQ("ok " + peek(0xFF000, 300), want);

    // Bank 0 is the monitor context, the others the chip.
    ocdr::ctx().bank0[1] = 0x77;
    // Bank 0 lies at FFEF8 to FFEFF, so bank0[1] answers for FFEF9.
    r = req(0, 0xFFEF8, 2, buf);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[1], 0x77);
    // FFEE0 is where bank 3 starts. Its bytes go straight to the chip, which is why the board can
    // show them.
    const uint8_t two[2] = {0x11, 0x22};
    r = req(0, 0xFFEE0, 0, const_cast<uint8_t*>(two));
    r.count = 2;
    ASSERT_EQ(ocdr_ex::ex_memwrite(&r), 0);
    EXPECT_EQ(peek(0xFFEE0, 2), "1122");
}

TEST_F(Target, TheWindowAndTheMirror) {
    board("poke ffaf8 0102030405060708090a0b0c0d0e0f10");
    // The shadow stands in for the bytes from FFB00 on. The read starts 8 bytes below, so buf[0]
    // to buf[7] come from the chip and buf[8] is E0 from the shadow, not the 09 that was poked.
    for (int i = 0; i < 8; ++i)
        ocdr_ram_shadow()[i] = uint8_t(0xE0 + i);
    uint8_t buf[16];
    ExMemReq r = req(0, 0xFFAF8, 16, buf);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[7], 0x08);
    EXPECT_EQ(buf[8], 0xE0) << "the user's view of FFB00";

    board("poke f0810 c3");
    board("poke f07ed 00");
    uint8_t b = 0x55;
    // Goes below ex_memread, which refuses this window with 3104. The piece is skipped with result
    // 0 and the buffer left as it was, so a result of 0 does not prove that data arrived.
    ASSERT_EQ(ocdr::mem_readpieces(0xF0810, 1, 0, &b), 0);
    EXPECT_EQ(b, 0x55) << "skipped without F07ED bit 4";
    board("poke f07ed 10");
    ASSERT_EQ(ocdr::mem_readpieces(0xF0810, 1, 0, &b), 0);
    EXPECT_EQ(b, 0xC3);
}

TEST_F(Target, SoftwareBreaksAreHiddenAndKept) {
    OcdrSwbEntry *set = nullptr, *del = nullptr;
    ocdr::swb_tables(&set, &del);
    // The entries are made by hand, without a set call. The last field marks a break as written to
    // the target; the code bytes are what a reader should see in place of FF 00.
    set[0] = OcdrSwbEntry{1, 0, 0xFEF10, 0, 2, {0x12, 0x34}, 1};
    set[1] = OcdrSwbEntry{2, 0, 0xFEF20, 0, 1, {0x56}, 0}; // not written: not hidden
    ocdr::swb_setcounts(2, 0);
    board("poke fef10 ff00");
    board("poke fef20 ff");
    uint8_t buf[0x12];
    // 11H bytes reach from FEF10 to FEF20 and cover both breaks. The second has 56 as its code,
    // but it is not marked written, so the FF from the chip comes through.
    ExMemReq r = req(0, 0xFEF10, 0x11, buf);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[0], 0x12);
    EXPECT_EQ(buf[1], 0x34);
    EXPECT_EQ(buf[0x10], 0xFF);
    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    // AA goes to the chip at FEF0F. BB and CC fall on the break and go into its saved code, so
    // disarming later would bring back the new instruction. Verify must allow for this, as the
    // target still reads FF 00 there.
    r = req(0, 0xFEF0F, 0, const_cast<uint8_t*>(data));
    r.count = 3;
    r.verify = 1;
    ASSERT_EQ(ocdr_ex::ex_memwrite(&r), 0);
    EXPECT_EQ(peek(0xFEF0F, 3), "aaff00") << "the break stays in the target";
    EXPECT_EQ(set[0].code[0], 0xBB);
    EXPECT_EQ(set[0].code[1], 0xCC);
    // Drops the hand-made entries, so nothing later treats them as real breaks.
    ocdr::swb_setcounts(0, 0);
}

TEST_F(Target, DataFlashModesAndTheMomentaryStop) {
    uint32_t words[4] = {};
    // Mode 59 returns a word per 4 bytes of data flash instead of its contents. The words start at
    // 0, so the 1 was written by the call.
    ExMemReq r = req(59, 0xF1000, 16, words, 2);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(words[3], 1u) << "one per 4 bytes, nothing read";
    // F1FF8 plus 16 runs past F1FFF, the end of the data flash. addr2 names F2000, the first
    // address outside.
    r = req(59, 0xF1FF8, 16, words, 2);
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 3177);
    EXPECT_EQ(uint32_t(r.addr2), 0xF2000u);
    r = req(51, 0xF1000, 0, words, 2);
    r.count = 4;
    EXPECT_EQ(ocdr_ex::ex_memwrite(&r), 0);
    // The same write with byte units is refused: mode 51 accepted it with 32-bit units.
    r.acc_size = 0;
    EXPECT_EQ(ocdr_ex::ex_memwrite(&r), 1024);

    // Mode 1 on a running program: the break, the read, the resume; a broken
    // resume reply is the call's error although the read worked.
    placeSimulator();
    board("poke fef00 4243");
    ocdr::swb_init();
    // The program needs a stack in RAM and a place to run. BR $ jumps to itself, so it keeps
    // running without touching the two bytes under test.
    ocdr::ctx().sp = 0xFEF80;
    board("poke c3 f7"); // the option byte in break mode 0, as the resume wants it
    board("poke fef10 effe"); // BR $
    ASSERT_EQ(ocdr_ex::ex_run(1, 0xFEF10, 0), 0);
    ASSERT_EQ(ocdr::stat_poll() & 1, 1u);
    // Clears what the start sent, so the break and the resume found below belong to the read.
    trail("T1");
    uint8_t b[2] = {};
    r = req(1, 0xFEF00, 2, b);
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(b[1], 0x43);
    const std::string t = trail("T1");
    EXPECT_NE(t.find("a09"), std::string::npos) << t << ": the break";
    EXPECT_NE(t.find("95"), std::string::npos) << t << ": the resume";
    EXPECT_EQ(ocdr::stat_poll() & 1, 1u) << "running again";
    // Breaks the next reply to the resume command. b[1] is cleared first, so the 43 found
    // afterwards comes from this read: the data is delivered even though the call returns 416.
    board("fail m95 1");
    b[1] = 0;
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 416) << "the resume's error when the work succeeded";
    EXPECT_EQ(b[1], 0x43);
}

TEST_F(Target, RequestChecks) {
    uint8_t buf[128] = {};
    struct Case {
        const char* what;
        int32_t (*op)(void*);
        ExMemReq r;
        int32_t result;
    };
    // Takes the request by value and returns the changed copy, so a table row can set count inside
    // its initialiser.
    auto with = [](ExMemReq r, uint16_t count) {
        r.count = count;
        return r;
    };
    // Each row breaks one rule. The fill has a 4-byte pattern for 3 bytes, the copy moves 20H
    // bytes over a distance of 10H and would overlap itself, and the 65-byte pattern gets a range
    // of 100H so that its own length is what fails.
    Case cases[] = {
        {"fill shorter than its pattern", ocdr_ex::ex_memfill, with(req(0, 0xFEF00, 3, buf), 4),
         1031},
        {"copy closer than its length", ocdr_ex::ex_memcopy,
         [&] {
             ExMemReq r = req(0, 0xFEF00, 0x20, buf);
             r.addr2 = 0xFEF10;
             return r;
         }(),
         782},
        {"65-byte search pattern", ocdr_ex::ex_memsearch, with(req(0, 0xFEF00, 0x100, buf), 65),
         1032},
        {"pattern beyond the range", ocdr_ex::ex_memsearch, with(req(0, 0xFEF00, 4, buf), 5),
         1033},
        {"86 byte differences", ocdr_ex::ex_memcompare,
         [&] {
             ExMemReq r = with(req(0, 0xFEF00, 0x20, buf), 86);
             r.addr2 = 0xFF000;
             return r;
         }(),
         1024},
        {"a read past FFFFF", ocdr_ex::ex_memread, req(0, 0xFFFF0, 0x20, buf), 1024},
        {"write mode 3", ocdr_ex::ex_memwrite, with(req(3, 0xFEF00, 1, buf), 1), 1024},
    };
    // The operations share one signature and change the request they are given, hence the loop by
    // non-const reference.
    for (Case& c : cases)
        EXPECT_EQ(c.op(&c.r), c.result) << c.what;
}

TEST_F(Target, FillCopySearchCompare) {
    const uint8_t pat[3] = {0xA1, 0xB2, 0xC3};
    // 8 bytes from a 3-byte pattern: two full copies and then A1 B2. The ninth byte peeked stays
    // 00, so the fill stops at the length and not at a whole pattern.
    ExMemReq r = req(0, 0xFEF00, 8, const_cast<uint8_t*>(pat));
    r.count = 3;
    ASSERT_EQ(ocdr_ex::ex_memfill(&r), 0);
    EXPECT_EQ(peek(0xFEF00, 9), "a1b2c3a1b2c3a1b200");
    r = req(0, 0xFEF00, 8, nullptr);
    r.addr2 = 0xFF100;
    ASSERT_EQ(ocdr_ex::ex_memcopy(&r), 0);
    EXPECT_EQ(peek(0xFF100, 8), "a1b2c3a1b2c3a1b2");
    const uint8_t needle[2] = {0xC3, 0xA1};
    // C3 A1 occurs first at offset 2, where one copy of the pattern ends and the next begins.
    // Result 0 means found, with the address in addr2.
    r = req(0, 0xFEF00, 8, const_cast<uint8_t*>(needle));
    r.count = 2;
    ASSERT_EQ(ocdr_ex::ex_memsearch(&r), 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(uint32_t(r.addr2), 0xFEF02u);
    // Makes offset 3 differ, A1 against 00, so the comparison has one difference to report.
    board("poke ff103 00");
    uint8_t diffs[12 * 4] = {};
    r = req(0, 0xFEF00, 8, diffs);
    r.addr2 = 0xFF100;
    // On entry count is the room in diffs, 4 records of 12 bytes; on return it is the number
    // found. A record starts with the address in the first range, here FEF03.
    r.count = 4;
    ASSERT_EQ(ocdr_ex::ex_memcompare(&r), 0);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(uint16_t(r.count), 1);
    uint32_t first = 0;
    std::memcpy(&first, diffs, 4);
    EXPECT_EQ(first, 0xFEF03u);
}

TEST_F(Target, RunningAndRealTime) {
    // The board is started directly, so the driver's run state and flags have to be set by hand to
    // match. Without them the driver would not know that a program runs.
    board("go 1");
    ocdr::stat_setrunstate(1);
    ocdr::stat_setflags(0xFFFFFFFF, 1); // what the run leaves
    uint8_t buf[4] = {};
    ExMemReq r = req(0, 0xFEF00, 4, buf);
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 768);
    // Mode 2 reads while the program runs, but needs unit 314 switched on; until then it has an
    // error of its own, 3129, not the 768 of mode 0.
    r.mode = 2;
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 3129) << "no real-time RAM monitor";
    ASSERT_EQ(setUnitStopped(314, 1), 0) << "the real-time RAM monitor";
    // Sets the running flag again after the unit change, so the calls below still meet a running
    // program.
    ocdr::stat_setflags(0xFFFFFFFF, 1);
    board("poke fef00 4243");
    r = req(2, 0xFEF00, 2, buf, 1);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[0], 0x42);
    EXPECT_EQ(buf[1], 0x43);
    r = req(2, 0xFFEE0, 2, buf);
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 1024) << "beyond FFEDF";

    const uint8_t w[2] = {0x5A, 0xA5};
    // With 16-bit units count is in units and not bytes: 1 writes both 5A and A5.
    r = req(2, 0xFEF10, 0, const_cast<uint8_t*>(w), 1);
    r.count = 1;
    ASSERT_EQ(ocdr_ex::ex_memwrite(&r), 0);
    EXPECT_EQ(peek(0xFEF10, 2), "5aa5") << "one 16-bit unit in real time";
    r.count = 2;
    EXPECT_EQ(ocdr_ex::ex_memwrite(&r), 1024) << "one unit only";

    // Registers in real time: the adapter answers status 1 outside RAM
    // while the program runs.
    uint16_t ids[2] = {0x0800 | 1, 1};
    uint32_t v[2] = {};
    // Both ids name registers outside the range that real-time access can reach, so the adapter's
    // status 1 comes back as 416.
    EXPECT_EQ(ocdr_ex::ex_regread(2, 2, ids, v), 416);
    // Halted on the board without telling the driver, whose run state was set to 1 above. The read
    // still succeeds, with the value poked at FFEF1, A of bank 1.
    board("halt");
    board("poke ffef1 3c");
    ASSERT_EQ(ocdr_ex::ex_regread(2, 1, ids, v), 0) << "stopped: as mode 0";
    EXPECT_EQ(v[0], 0x3Cu);
    board("go 1");
    ocdr::stat_setrunstate(1);
    ocdr::stat_setflags(0xFFFFFFFF, 1);
    // 512 is PC. The driver refuses it with 768, unlike the bank registers, whose read got as far
    // as the adapter and failed with 416.
    ids[0] = 512;
    EXPECT_EQ(ocdr_ex::ex_regread(2, 1, ids, v), 768) << "PC has no real-time address";
}

TEST_F(Target, AFailedBlockIs416) {
    std::vector<uint8_t> buf(768);
    // The first 1 lets one reply through. 768 bytes take more than one block, so the failure comes
    // midway and must still fail the whole call.
    board("fail m92 1 1"); // the second block's reply is broken
    ExMemReq r = req(0, 0xFEF00, 768, buf.data());
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 416);
    board("fail m93 1 1");
    r = req(0, 0xFEF00, 0, buf.data());
    r.count = 768;
    EXPECT_EQ(ocdr_ex::ex_memwrite(&r), 416);
}

TEST_F(Target, Registers) {
    ocdr::MonContext& c = ocdr::ctx();
    const uint8_t bank[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    std::memcpy(c.bank0, bank, 8);
    c.pc[0] = 0x34;
    c.pc[1] = 0x12;
    c.pc[2] = 0x0F;
    c.psw = 0x86;
    c.sp = 0xFFEE0;
    // Differs from the context on purpose: had the driver read bank 0 from the chip, the first
    // value would be FFFF and not 0201.
    board("poke ffef8 ffff"); // not the context
    board("poke ffff8 e0fe");
    board("poke f07ea 0305");
    // Id 1023 asks for the whole set at once and fills nine values, so v needs nine places
    // although one id is passed.
    uint16_t ids[1] = {1023};
    uint32_t v[9] = {};
    ASSERT_EQ(ocdr_ex::ex_regread(0, 1, ids, v), 0);
    // The four pairs of bank 0 with the low byte first, 01 02 giving 0201, then PC, SP, PSW, CS
    // and ES. PC is put together from 34 12 0F as F1234; CS and ES are the 03 and 05 at F07EA.
    const uint32_t want[9] = {0x0201, 0x0403, 0x0605, 0x0807, 0xF1234, 0xFFEE0, 0x86, 3, 5};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(v[i], want[i]) << i;

    // SP takes 16 bits and gets F0000 added: FE01 becomes FFE00 once bit 0 is dropped, while EE00
    // would be FEE00, below the RAM that starts at FEF00. The bank field counts in steps of 0800H,
    // so 2000H asks for bank 4, one past the last.
    struct Write {
        uint16_t id;
        uint32_t value;
        int32_t result;
    } writes[] = {
        {513, 0xFE01, 0},    // SP odd: stored even
        {513, 0xEE00, 1024}, // outside the RAM window
        {528, 0x1F, 0},      // CS keeps its low 4 bits
        {0x0800 | 1, 0x99, 0}, // A of bank 1: FFEF1
        {0x2000, 0, 1024},   // bank field 4
        {600, 0, 1024},
    };
    for (const Write& w : writes) {
        uint16_t id = w.id;
        uint32_t value = w.value;
        EXPECT_EQ(ocdr_ex::ex_regwrite(0, 1, &id, &value), w.result) << w.id;
    }
    EXPECT_EQ(c.sp, 0xFFE00u);
    EXPECT_EQ(peek(0xF07EA, 1), "0f");
    EXPECT_EQ(peek(0xFFEF1, 1), "99");

    // Running again, now with a poll in place of the flags set by hand. The current bank cannot be
    // read in real time and gives 768, as PC did.
    board("go 1");
    ocdr::stat_setrunstate(1);
    ocdr::stat_poll();
    ids[0] = 0xF800 | 1; // the current bank
    EXPECT_EQ(ocdr_ex::ex_regread(2, 1, ids, v), 768);
}

TEST_F(Target, Sfrs) {
    ASSERT_EQ(ocdr::dev_readev(MVX_DEVICE_AT("/dr1088.zjq")), 0);
    ASSERT_EQ(ocdr::dev_readtables(MVX_DEVICE_AT("/dr1088.zjq")), 0);
    ocdr::MonContext& c = ocdr::ctx();
    // With A at 9A and the flags clear, the BCD adjustment is 66: 06 because the low digit is
    // above 9, and 60 because 9A is above 99.
    c.bank0[1] = 0x9A; // A
    c.psw = 0;
    // F07ED holds the monitor's copy of FLPMC, so a read of FFFAA must return 5C from here.
    board("poke f07ed 5c");
    board("poke f020a 3412");
    board("poke fff00 a5");
    // The first field is the size: 0 a byte, 1 a 16-bit value, 3 a bit chosen by the mask in the
    // second field. With A5 in P0, mask 20 gives 1 and mask 40 gives 0. The 1234 in the first item
    // is there to be overwritten.
    ExSfrItem items[5] = {
        {0, 0, 0xF00FE, 0x1234},  // BCD adjust
        {0, 0, 0xFFFAA, 0},       // FLPMC: the monitor's copy
        {1, 0, 0xF020A, 0},       // 16 bits in the second SFR area
        {3, 0x20, 0xFFF00, 0},    // bit 5 of P0
        {3, 0x40, 0xFFF00, 0},    // bit 6
    };
    ASSERT_EQ(ocdr_ex::ex_sfrread(0, 0, 5, items), 0);
    EXPECT_EQ(uint32_t(items[0].value), 0x66u);
    EXPECT_EQ(uint32_t(items[1].value), 0x5Cu);
    EXPECT_EQ(uint32_t(items[2].value), 0x1234u);
    EXPECT_EQ(uint32_t(items[3].value), 1u);
    EXPECT_EQ(uint32_t(items[4].value), 0u);

    // The bit write keeps the other bits of the port: A5 with bit 1 set is A7. CS and FLPMC land
    // in the monitor's copies at F07EA and F07ED and not at their own addresses.
    ExSfrItem w[3] = {
        {0, 0, 0xFFFFC, 0x1F}, // CS keeps its low 4 bits
        {3, 0x02, 0xFFF00, 1}, // set bit 1 of P0
        {0, 0, 0xFFFAA, 0x33}, // FLPMC
    };
    ASSERT_EQ(ocdr_ex::ex_sfrwrite(0, 0, 3, w), 0);
    EXPECT_EQ(peek(0xF07EA, 1), "0f");
    EXPECT_EQ(peek(0xFFF00, 1), "a7");
    EXPECT_EQ(peek(0xF07ED, 1), "33");

    // By number: PM0 (FFF20) is read at its alias F0120.
    board("poke f0120 77");
    // The second argument of the read is 1 here, which selects access by number.
    ExSfrItem pm0{0, 0, 0xFFF20, 0};
    ASSERT_EQ(ocdr_ex::ex_sfrread(0, 1, 1, &pm0), 0);
    EXPECT_EQ(uint32_t(pm0.value), 0x77u);

    struct Bad {
        const char* what;
        ExSfrItem item;
        uint16_t n;
    } bad[] = {
        {"255 items", {0, 0, 0xFFF00, 0}, 255},
        {"size 2", {2, 0, 0xFFF00, 0}, 1},
        {"outside both areas", {0, 0, 0xFFE00, 0}, 1},
        {"two bits", {3, 0x03, 0xFFF00, 0}, 1},
    };
    // 255 copies of the bad item, so the row with 255 items has a full array behind it and the
    // other rows use the first.
    std::vector<ExSfrItem> many(255);
    trail("T1");
    for (const Bad& b : bad) {
        for (ExSfrItem& it : many)
            it = b.item;
        EXPECT_EQ(ocdr_ex::ex_sfrread(0, 0, b.n, many.data()), 1024) << b.what;
    }
    // 92 is the read command. Its absence shows that the requests were refused before anything
    // went to the board.
    EXPECT_EQ(trail("T1").find("92"), std::string::npos) << "nothing read";
}

TEST_F(Target, PinControlAndEnvironment) {
    ocdr::pin_reset();
    std::string kept;
    // Bit 15 of the flags drives bit 6 of FFF89, and bit 14 drives bit 1 of the control mode: C000
    // gives 40 and 02, 8000 gives 40 and 00.
    struct Case {
        uint32_t flags;
        const char* fff89; // bit 6
        const char* mode;  // target-control mode
    } cases[] = {{0xC000, "40", "02"}, {0x0000, "00", "00"}, {0x8000, "40", "00"}};
    for (const Case& c : cases) {
        uint32_t f = c.flags, extra = 5;
        ASSERT_EQ(ocdr_ex::ex_pincont(0, uintptr_t(&f), uintptr_t(&extra)), 0);
        EXPECT_EQ(peek(0xFFF89, 1), c.fff89) << c.flags;
        ASSERT_TRUE(sim->ok("board T1 kept", &kept));
        // Two hex digits at offset 12 of the board's reply are the mode byte.
        EXPECT_EQ(kept.substr(12, 2), c.mode) << c.flags;
        // Cleared before reading back, so the flags found must come from the driver. The extra
        // value of 5 is not kept: it reads back as 0.
        f = 0;
        ASSERT_EQ(ocdr_ex::ex_pincont(1, uintptr_t(&f), uintptr_t(&extra)), 0);
        EXPECT_EQ(f, c.flags);
        EXPECT_EQ(extra, 0u);
    }
    // 46 is 0100 0110, so bits 1 and 2 start set. The flags act inverted: 3 clears both and leaves
    // 40, 0 sets them again, and bit 6 from the pin control stays untouched.
    board("poke fff89 46");
    ExEnv e{};
    e.pev_sw = 3;
    ASSERT_EQ(ocdr_ex::ex_setenv(0, &e), 0);
    EXPECT_EQ(peek(0xFFF89, 1), "40") << "flags 3 clear bits 1 and 2";
    e.pev_sw = 0;
    ASSERT_EQ(ocdr_ex::ex_setenv(0, &e), 0);
    EXPECT_EQ(peek(0xFFF89, 1), "46");
    e.pev_sw = 4;
    EXPECT_EQ(ocdr_ex::ex_setenv(0, &e), 1024);
    // Overwrites the 4 still in e. The 0 read back shows that the refused value did not replace
    // the last good one.
    ASSERT_EQ(ocdr_ex::ex_setenv(1, &e), 0);
    EXPECT_EQ(e.pev_sw, 0);
    EXPECT_EQ(e.brk_mode, 1);
    uint32_t f = 0xC000;
    EXPECT_EQ(ocdr_ex::ex_pincont(2, uintptr_t(&f), 0), 1024);
}

TEST_F(Target, PinControlUnderTheNonStopOption) {
    ocdr::pin_reset();
    {
        // Without the option an environment change needs no flash programming.
        ocdr_settings().disableFlashProgram = 1;
        ExEnv e{};
        // The second change leaves 3 as the current environment, which the last checks of this
        // test rely on.
        e.pev_sw = 1;
        EXPECT_EQ(ocdr_ex::ex_setenv(0, &e), 0) << "without the option";
        e.pev_sw = 3;
        EXPECT_EQ(ocdr_ex::ex_setenv(0, &e), 0);
        ocdr_settings().disableFlashProgram = 0;
    }
    // Turns the option on. From here the mode byte gains 10H when the chip is in break mode: 02
    // becomes 12 and 00 becomes 10.
    ASSERT_EQ(setUnit(304, 1), 0);
    std::string kept;
    struct Case {
        bool breakMode;
        uint32_t flags;
        const char* mode;
    } cases[] = {{true, 0xC000, "12"}, {true, 0x8000, "10"}, {false, 0xC000, "02"}};
    for (const Case& c : cases) {
        // Set directly, since just the effect on the mode byte is tested and no real mode change
        // is wanted.
        mon_chip().breakMode = c.breakMode;
        uint32_t f = c.flags;
        ASSERT_EQ(ocdr_ex::ex_pincont(0, uintptr_t(&f), 0), 0);
        ASSERT_TRUE(sim->ok("board T1 kept", &kept));
        EXPECT_EQ(kept.substr(12, 2), c.mode) << c.breakMode << " " << c.flags;
    }
    // A change of bit 15 (or of the environment) needs flash programming.
    ocdr_settings().disableFlashProgram = 1;
    // The last row left C000 in force. 4000 drops bit 15 and so needs the flash, while C000
    // changes nothing and passes even with programming disabled.
    uint32_t f = 0x4000;
    EXPECT_EQ(ocdr_ex::ex_pincont(0, uintptr_t(&f), 0), kOcdrFlashDisabled);
    EXPECT_EQ(peek(0xFFF89, 1), "40") << "unchanged";
    f = 0xC000;
    EXPECT_EQ(ocdr_ex::ex_pincont(0, uintptr_t(&f), 0), 0) << "bit 15 kept";
    // The environment is still 3 from the start of the test, so 1 is a change and is refused, and
    // 3 is not.
    ExEnv e{};
    e.pev_sw = 1;
    EXPECT_EQ(ocdr_ex::ex_setenv(0, &e), kOcdrFlashDisabled);
    e.pev_sw = 3;
    EXPECT_EQ(ocdr_ex::ex_setenv(0, &e), 0) << "no change";
}

TEST_F(Target, ClockRegisterWrites) {
    ocdr::clk_setsuppressing(false); // unit 273's switch (on at session open)
    ASSERT_EQ(ocdr::dev_readev(MVX_DEVICE_AT("/dr1088.zjq")), 0);
    ASSERT_EQ(ocdr::dev_readtables(MVX_DEVICE_AT("/dr1088.zjq")), 0);
    // Static, so the lambdas below can use them without a capture. They outlive the test body,
    // hence the clearing before use.
    static std::string calls;
    static int answer;
    calls.clear();
    answer = 1;
    OcdrFlashClock& k = ocdr_flash_clock();
    // Expected back as the first number in the log of the FFFA4 change: mode 2 with value 12H
    // reads a4:2:18.
    k.commMode = 2;
    k.change = [](int mode, uint8_t v) {
        calls += "a4:" + std::to_string(mode) + ":" + std::to_string(v) + " ";
        return answer;
    };
    k.change_f6 = [](uint8_t v) {
        calls += "f6:" + std::to_string(v) + " ";
        return answer;
    };
    k.change_f7 = [](uint8_t v) {
        calls += "f7:" + std::to_string(v) + " ";
        return answer;
    };
    // The same address can need a clock change on one chip kind and be a plain register on
    // another: F00F7 runs change_f7 for 01020003 but is just written for 01020004.
    struct Case {
        uint32_t kind; // the flash-type code: the chip's clock-register variant
        uint32_t addr;
        uint8_t value;
        const char* call; // the clock change run, "" a plain write
    } cases[] = {
        {0x01010001, 0xFFFA4, 0x12, "a4:2:18 "},
        {0x01020002, 0xF00F6, 0x09, "f6:9 "}, // feature 2
        {0x01020003, 0xF00F7, 0x05, "f7:5 "}, // feature 8
        {0x01020004, 0xF00F7, 0x06, ""},      // feature 2 too: F00F7 is plain
        {0x01010001, 0xF00F6, 0x07, ""},      // neither
    };
    for (const Case& c : cases) {
        ocdr::chip_setkind(c.kind);
        calls.clear();
        ExSfrItem it{0, 0, c.addr, c.value};
        ASSERT_EQ(ocdr_ex::ex_sfrwrite(0, 0, 1, &it), 0) << std::hex << c.addr;
        EXPECT_EQ(calls, c.call) << std::hex << c.kind << " " << c.addr;
        // With no clock change the value must have reached the register itself, so the board is
        // asked for it.
        if (!*c.call) {
            char want[3];
            std::snprintf(want, sizeof want, "%02x", c.value);
            EXPECT_EQ(peek(c.addr, 1), want) << std::hex << c.addr;
        }
    }
    // The callbacks now report failure. Both addresses go through one on this kind, so both writes
    // must turn the 0 into 416.
    answer = 0;
    ocdr::chip_setkind(0x01020002);
    for (uint32_t a : {0xFFFA4u, 0xF00F6u}) {
        ExSfrItem it{0, 0, a, 1};
        EXPECT_EQ(ocdr_ex::ex_sfrwrite(0, 0, 1, &it), 416) << std::hex << a;
    }
    // Suppressed: only remembered, and read back as remembered.
    ocdr::clk_setsuppressing(true); // unit 273's switch
    calls.clear();
    ExSfrItem w{0, 0, 0xFFFA4, 0x44};
    ASSERT_EQ(ocdr_ex::ex_sfrwrite(0, 0, 1, &w), 0);
    EXPECT_EQ(calls, "");
    ExSfrItem r{0, 0, 0xFFFA4, 0};
    ASSERT_EQ(ocdr_ex::ex_sfrread(0, 0, 1, &r), 0);
    EXPECT_EQ(uint32_t(r.value), 0x44u);
    // The remembered 44 would otherwise keep answering reads of FFFA4 after this test.
    ocdr_sfr_forget();
    ocdr::clk_setsuppressing(false);
}

TEST_F(Target, NothingBeforeTheIdIsAccepted) {
    ocdr_set_id_accepted(false);
    uint8_t buf[4];
    ExMemReq r = req(0, 0xFEF00, 4, buf);
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 0x0100);
    uint16_t id = 1;
    uint32_t v = 0;
    EXPECT_EQ(ocdr_ex::ex_regread(0, 1, &id, &v), 0x0100);
    ocdr::pin_reset();
    uint32_t f = 0x4000;
    // Unlike the reads, the pin control returns 0 without the ID but does nothing: the flags keep
    // the 8000 that pin_reset left.
    EXPECT_EQ(ocdr_ex::ex_pincont(0, uintptr_t(&f), 0), 0);
    EXPECT_EQ(ocdr_status_model().pinFlags, 0x8000u) << "no change";
    // The log was emptied when the session began, so neither a read (92) nor a write (93) may
    // appear in it.
    const std::string t = trail("T1");
    EXPECT_EQ(t.find("92"), std::string::npos) << t;
    EXPECT_EQ(t.find("93"), std::string::npos) << t;
    EXPECT_EQ(t.find("01@"), std::string::npos) << t;
}

} // namespace

namespace {

// The chip laid out from the sample chip's device file.
class LaidOut : public Target {
  protected:
    // Replaces Target's SetUp instead of calling it, because begin opens the session and must run
    // once, with this chip.
    void SetUp() override {
        // The file's series code chooses the second core.
        begin(std::string("tapstick2:instance=T1,chip=") + MVX_DEVICE_DIR + "/dr1088.zjq");
    }
};

// The guard refuses, or the write reaches the chip's code flash.
TEST_F(LaidOut, ReservedAreaGuard) {
    ASSERT_EQ(ocdr::dev_readev(MVX_DEVICE_AT("/dr1088.zjq")), 0);
    ASSERT_EQ(ocdr::dev_readtables(MVX_DEVICE_AT("/dr1088.zjq")), 0);
    mon_chip().flashSize = 0x10000;
    // Two separate permissions: one for an option byte that turns the debugger off, one for the
    // reserved bytes. 00 at C3 gives 3123 until the first is granted, while 80 passes without it;
    // D0 gives 3124 until the second is.
    struct Case {
        const char* what;
        uint32_t addr;
        uint8_t byte;
        bool optionOk, reservedOk;
        int32_t result;
    } cases[] = {
        {"option byte switching the debugger off", 0xC3, 0x00, false, false, 3123},
        {"the same permitted: on to the flash write", 0xC3, 0x00, true, false, 0},
        {"the option byte keeping it on", 0xC3, 0x80, false, false, 0},
        {"a reserved byte", 0xD0, 0x00, false, false, 3124},
        {"a reserved byte permitted", 0xD0, 0x00, false, true, 0},
        {"an ordinary byte", 0x100, 0x00, false, false, 0},
    };
    for (const Case& c : cases) {
        // Unit 292: bit 2 lets flash programming on, bits 0 and 1 the guard's.
        const uint32_t perm = 4 | (c.optionOk ? 1u : 0u) | (c.reservedOk ? 2u : 0u);
        // Set anew for each row, so a permission does not carry over. An option permission gives
        // 5, a reserved one 6, and neither leaves 4, with flash programming still on.
        ASSERT_EQ(setUnit(292, perm), 0) << c.what;
        uint8_t b = c.byte;
        ExMemReq r = req(0, c.addr, 0, &b);
        r.count = 1;
        EXPECT_EQ(ocdr_ex::ex_memwrite(&r), c.result) << c.what;
        if (c.result == 0 && c.addr != 0xC3) { // the option byte goes as the driver adjusts it
            char want[4];
            std::snprintf(want, sizeof want, "%02x", c.byte);
            EXPECT_EQ(peek(c.addr, 1), want) << c.what;
        }
    }
    mon_chip() = MonChip{};
}

TEST_F(LaidOut, FlashMirrorAndStopContext) {
    // The stop context lies in two places. The low half of PC is at F07E8; SP holds 1E FE, so
    // FFE1E, and there the top bits of PC are followed by PSW.
    EXPECT_EQ(peek(0xF07E8, 2), "0000") << "stopped at 0";
    EXPECT_EQ(peek(0xFFFF8, 2), "1efe");
    EXPECT_EQ(peek(0xFFE1E, 2), "0006") << "PC bits 16-19, PSW";
    const uint8_t b[2] = {0x12, 0x34};
    // Returns 1 although the flash keeps its FF bytes: the result says that the exchange worked,
    // not that memory changed.
    ASSERT_EQ(mon_write(0x3010, 2, b), 1);
    EXPECT_EQ(peek(0x3010, 2), "ffff") << "flash ignores plain writes";
    // Programmed through the board, past the driver, to give the read and the mirror at F3010
    // something to find.
    board("program 3010 a5a6");
    uint8_t buf[2] = {};
    ExMemReq r = req(0, 0x3010, 2, buf);
    ASSERT_EQ(ocdr_ex::ex_memread(&r), 0);
    EXPECT_EQ(buf[0], 0xA5);
    EXPECT_EQ(peek(0xF3010, 2), "a5a6") << "the mirror window";
    // This test reads no block tables, unlike ReservedAreaGuard, so the driver cannot plan the
    // flash write and returns 3232.
    r = req(0, 0x3010, 0, buf);
    r.count = 2;
    EXPECT_EQ(ocdr_ex::ex_memwrite(&r), 3232) << "flash writes need the block table";
}

TEST_F(LaidOut, RegistersKeepTheirWidths) {
    const uint8_t cses[2] = {0x1F, 0x2E}, sp[2] = {0x21, 0xFE};
    // Goes below the register checks of ex_regwrite, so the masking seen is the chip's: 1F and 2E
    // lose their upper digit, and 21 loses bit 0.
    ASSERT_EQ(mon_write(0xFFFFC, 2, cses), 1);
    EXPECT_EQ(peek(0xFFFFC, 2), "0f0e") << "CS and ES hold 4 bits";
    ASSERT_EQ(mon_write(0xFFFF8, 2, sp), 1);
    EXPECT_EQ(peek(0xFFFF8, 2), "20fe") << "SP is even";
}

TEST_F(LaidOut, RealTimeStatus) {
    ASSERT_EQ(setUnit(314, 1), 0);
    board("go 1");
    ocdr::stat_setrunstate(1);
    ocdr::stat_setflags(0xFFFFFFFF, 1);
    uint8_t buf[2];
    ExMemReq r = req(2, 0xFEF00, 1, buf);
    // The same request first succeeds, so the 416 that follows comes from the forced status and
    // not from the request.
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 0);
    board("rtfail 1");
    EXPECT_EQ(ocdr_ex::ex_memread(&r), 416) << "status 1";
}

} // namespace
