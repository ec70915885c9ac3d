// Software breaks, SFR access and the environment against hwsim's ORBPOD.
#include "pod_prog_util.h"

#include <exdrv.h>
#include <podevn.h>

#include <cstring>

namespace {

ExSwBrkItem swItem(uint16_t id, uint32_t addr) {
    ExSwBrkItem it{};
    it.sbno = id;
    it.sbaddr = addr;
    return it;
}

ExSfrItem sfrItem(uint16_t size, uint32_t offset, uint32_t bit = 0, uint32_t value = 0) {
    ExSfrItem it{};
    it.data_size = size;
    it.offset = offset;
    it.bit = bit;
    it.value = value;
    return it;
}

class PodSwbrk : public PodProgram {
  protected:
    int32_t call(uint16_t mode, uint16_t* count, std::vector<ExSwBrkItem>& items) {
        return pod::ex_swbrkcond(mode, reinterpret_cast<uintptr_t>(count),
                                 reinterpret_cast<uintptr_t>(items.data()));
    }
};

TEST_F(PodSwbrk, TableLimitsAndPaging) {
    std::vector<ExSwBrkItem> items(2001);
    for (uint16_t i = 0; i < 2001; ++i)
        items[i] = swItem(uint16_t(i + 1), 0x1000u + i);
    uint16_t n = 2001;
    EXPECT_EQ(call(0, &n, items), 0x400);
    n = 1;
    std::vector<ExSwBrkItem> zero{swItem(0, 0x1000)};
    EXPECT_EQ(call(0, &n, zero), 0x400);
    EXPECT_EQ(call(4, &n, zero), 0x400);
    // With the program running (run kind 0) nothing is placed: the table
    // alone fills up to its capacity.
    runningCache(true);
    n = 2000;
    ASSERT_EQ(call(0, &n, items), 0);
    EXPECT_EQ(n, 2000);
    EXPECT_EQ(items[1999].sberr, 0);
    std::vector<ExSwBrkItem> more{swItem(3000, 0x2000)};
    n = 1;
    ASSERT_EQ(call(0, &n, more), 0);
    EXPECT_EQ(more[0].sberr, 3);
    EXPECT_EQ(n, 2000);
    // An unknown id is reported in its item only.
    std::vector<ExSwBrkItem> gone{swItem(3000, 0)};
    n = 1;
    ASSERT_EQ(call(2, &n, gone), 0);
    EXPECT_EQ(gone[0].sberr, 1);
    // Delete all but 250, then page through them by 100.
    std::vector<ExSwBrkItem> drop(items.begin() + 250, items.begin() + 2000);
    n = uint16_t(drop.size());
    ASSERT_EQ(call(2, &n, drop), 0);
    EXPECT_EQ(n, 250);
    runningCache(false);
    std::vector<ExSwBrkItem> page(100);
    const uint16_t wantAt[] = {100, 200, 250};
    uint16_t at = 0;
    for (uint16_t want : wantAt) {
        const uint16_t from = at;
        ASSERT_EQ(call(9, &at, page), 0);
        EXPECT_EQ(at, want);
        EXPECT_EQ(page[0].sbno, from + 1);
        EXPECT_EQ(page[0].sbaddr, 0x1000u + from);
    }
    ASSERT_EQ(call(9, &at, page), 0);
    EXPECT_EQ(at, 250); // nothing past the end
    n = 0;
    ASSERT_EQ(call(3, &n, page), 0);
    EXPECT_EQ(n, 250);
}

// A break placed while stopped is tested and taken out again; a run with
// software breaks writes 0xE0, stops before it, and the stop puts the
// original byte back. The next run starts on the break with a step over
// the original instruction.
TEST_F(PodSwbrk, RunStopsAtBreakAndRestoresTheByte) {
    std::vector<ExSwBrkItem> items{swItem(1, 0x305), swItem(2, 0x309), swItem(3, 0xE000)};
    uint16_t n = 3;
    ASSERT_EQ(call(0, &n, items), 0);
    EXPECT_EQ(items[0].sberr, 0);
    EXPECT_EQ(items[1].sberr, 0);
    EXPECT_EQ(items[2].sberr, 2); // outside every area
    EXPECT_EQ(n, 2);
    EXPECT_EQ(peek(0x305), 0x00);
    ASSERT_EQ(pod::ex_run(5, 0x300, 0), 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pc(), 0x305u);
    EXPECT_EQ(pod_break_factor(1) & POD_CAUSE_SWBREAK, POD_CAUSE_SWBREAK);
    EXPECT_EQ(pod_break_cause(pod_break_factor(1)), 0x07);
    EXPECT_EQ(peek(0x305), 0x00);
    EXPECT_EQ(peek(0x309), 0x02);
    const uint64_t before = std::stoull(board("count"), nullptr, 16);
    ASSERT_EQ(pod::ex_run(4, 0, 0), 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pc(), 0x309u);
    EXPECT_EQ(std::stoull(board("count"), nullptr, 16) - before, 2u); // NOP, MOV
    EXPECT_EQ(peek(0x309), 0x02);
    // Moving a break while stopped, then deleting both.
    std::vector<ExSwBrkItem> moved{swItem(2, 0x306)};
    n = 1;
    ASSERT_EQ(call(0, &n, moved), 0);
    EXPECT_EQ(moved[0].sberr, 0);
    std::vector<ExSwBrkItem> list(100);
    ASSERT_EQ(call(1, &n, list), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(list[1].sbaddr, 0x306u);
    EXPECT_EQ(list[1].sbdata[0], 0x8E);
    n = 2;
    ASSERT_EQ(call(2, &n, list), 0);
    EXPECT_EQ(n, 0);
}

// While a run keeps the breaks in memory, memory reads show the bytes the
// breaks replaced; the stop puts them back.
TEST_F(PodSwbrk, ReadsWhileRunningShowTheOriginalBytes) {
    board("poke 310 5a5b");
    ASSERT_EQ(pod_mem_reset_layout(), 0); // the ROM at 0 readable
    std::vector<ExSwBrkItem> items{swItem(1, 0x310)};
    uint16_t n = 1;
    ASSERT_EQ(call(0, &n, items), 0);
    ASSERT_EQ(items[0].sberr, 0);
    ASSERT_EQ(pod::ex_run(5, 0x300, 0), 0); // loops at 0x30C, short of the break
    ASSERT_EQ(pod_run_state(0) & 1, 1u);
    ASSERT_EQ(peek(0x310), 0xE0);
    uint8_t b[3] = {};
    ExMemReq r{};
    r.addr = 0x30F;
    r.number = 3;
    r.data = b;
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[1], 0x5A);
    EXPECT_EQ(b[2], 0x5B);
    ASSERT_EQ(pod::ex_stop(), 0);
    EXPECT_EQ(peek(0x310), 0x5A);
    r.addr = 0x310;
    r.number = 1;
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b[0], 0x5A);
}

// A memory request that stops the program for its access leaves the breaks
// in memory and their saved bytes as they were; a write over a break
// address becomes the byte that the stop puts back.
TEST_F(PodSwbrk, MemoryBreakInsKeepTheSavedBytes) {
    board("poke 310 5a5b");
    ASSERT_EQ(pod_mem_reset_layout(), 0);
    std::vector<ExSwBrkItem> items{swItem(1, 0x310)};
    uint16_t n = 1;
    ASSERT_EQ(call(0, &n, items), 0);
    ASSERT_EQ(pod::ex_run(5, 0x300, 0), 0); // loops at 0x30C
    uint8_t b[2] = {};
    ExMemReq r{};
    r.mode = 1;
    r.addr = 0x310;
    r.number = 2;
    r.data = b;
    ASSERT_EQ(pod::ex_memread(&r), 0);
    EXPECT_EQ(b[0], 0x5A);
    ASSERT_EQ(pod_run_state(0) & 1, 1u) << "restarted";
    EXPECT_EQ(peek(0x310), 0xE0);
    ASSERT_EQ(pod::ex_stop(), 0);
    EXPECT_EQ(peek(0x310), 0x5A);
    // A write while the program runs, with a stop and without one.
    for (uint8_t mode : {1, 0}) {
        ASSERT_EQ(pod::ex_run(5, 0x300, 0), 0);
        uint8_t w[2] = {uint8_t(0x60 + mode), 0x67};
        r.mode = mode;
        r.data = w;
        r.count = 2;
        ASSERT_EQ(pod::ex_memwrite(&r), 0) << int(mode);
        EXPECT_EQ(peek(0x310), 0xE0) << "the break stays in place";
        EXPECT_EQ(peek(0x311), 0x67);
        ASSERT_EQ(pod::ex_stop(), 0);
        EXPECT_EQ(peek(0x310), 0x60 + mode) << int(mode);
    }
}

// At a stop the status carries the program counter, and the layout follows
// memory-size registers that the program changed while it ran.
TEST_F(PodSwbrk, StopGivesThePcAndRefreshesTheLayout) {
    const uint64_t before = executed();
    ASSERT_EQ(pod::ex_run(1, 0x300, 0), 0); // loops at 0x30C
    waitForLoop(before);
    ExStatus st{};
    ASSERT_EQ(pod::ex_getstatus(&st), 0);
    EXPECT_EQ(st.pc_value, 0xFFFFFFFFu) << "running";
    word(0xE1FC0, 0xC8); // IMS: 32 KB of internal ROM
    ASSERT_EQ(pod::ex_stop(), 0);
    EXPECT_EQ(pod_mem_layout().ims, 0xC8u);
    EXPECT_EQ(pod_mem_layout().romEnd, 0x7FFFu);
    ASSERT_EQ(pod::ex_getstatus(&st), 0);
    EXPECT_EQ(st.pc_value, 0x30Cu);
}

// Mode 2 while the program runs: the SFR break-in sequences of the running
// program reach the SFR page.
TEST_F(PodSwbrk, SfrAccessWhileRunning) {
    ASSERT_EQ(pod::ex_run(1, 0x300, 0), 0); // loops at 0x30C
    auto page = [](uint32_t sfr) { return 0xA2000 + 4 * sfr; };
    word(page(0xFF40), 0x34);
    word(page(0xFF41), 0x12);
    ExSfrItem r[] = {sfrItem(0, 0xFF40), sfrItem(1, 0xFF40), sfrItem(3, 0xFF40, 0x1000)};
    ASSERT_EQ(pod::ex_sfrread(2, 0, 3, r), 0);
    EXPECT_EQ(uint32_t(r[0].value), 0x34u);
    EXPECT_EQ(uint32_t(r[1].value), 0x1234u);
    EXPECT_EQ(uint32_t(r[2].value), 1u);
    EXPECT_EQ(wordAt(POD_AREA_B + 4), 0x02u) << "the last read: MOVW AX,!0xFF40";
    ExSfrItem w[] = {sfrItem(1, 0xFF42, 0, 0xBEEF), sfrItem(3, 0xFF40, 0x80, 1)};
    ASSERT_EQ(pod::ex_sfrwrite(2, 0, 2, w), 0);
    EXPECT_EQ(wordAt(page(0xFF42)), 0xEFu);
    EXPECT_EQ(wordAt(page(0xFF43)), 0xBEu);
    EXPECT_EQ(wordAt(page(0xFF40)), 0xB4u);
    EXPECT_EQ(pod_run_state(0) & 1, 1u) << "never stopped";
    ASSERT_EQ(pod::ex_stop(), 0);
}

// Run kinds 6 and 7: the start-up step ends the run where the new PC meets
// a pre-execution event (cause 8) or the break address an execution event.
TEST_F(PodSwbrk, StartUpStepMeetsEvents) {
    std::vector<ExSwBrkItem> items{swItem(1, 0x305)};
    uint16_t n = 1;
    ASSERT_EQ(call(0, &n, items), 0);
    ExEvnCond2 pre = execAt(0x306);
    pre.stat = 38;
    ASSERT_EQ(pod::ex_evncond2(0, 1, &pre), 0);
    uint16_t id = 1;
    ExIdList l{1, &id};
    ASSERT_EQ(pod::ex_hwbrkevent(0, &l), 0);
    uint64_t before = executed();
    ASSERT_EQ(pod::ex_run(7, 0x305, 0), 0);
    EXPECT_EQ(executed() - before, 1u); // the NOP only
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pc(), 0x306u);
    EXPECT_EQ(pod_break_factor(1) & 0x8, 0x8u);
    ASSERT_EQ(pod::ex_hwbrkevent(2, &l), 0);
    items = {swItem(2, 0x306)};
    ASSERT_EQ(call(0, &n, items), 0);
    ExEvnCond2 ex = execAt(0x306);
    ASSERT_EQ(pod::ex_evncond2(0, 2, &ex), 0);
    id = 2;
    ASSERT_EQ(pod::ex_hwbrkevent(0, &l), 0);
    before = executed();
    ASSERT_EQ(pod::ex_run(6, 0, 0), 0);
    EXPECT_EQ(executed() - before, 1u);
    EXPECT_EQ(pc(), 0x309u);
    EXPECT_EQ(pod_break_factor(1) & 0x1000001, 0x1000001u);
    EXPECT_EQ(peek(0x306), 0x8E); // no break left in memory
}

// While the program runs, a break placed with a run kind that uses breaks
// stops it, places the byte at once and lets it run on.
TEST_F(PodSwbrk, SettingWhileRunningBreaksIn) {
    ASSERT_EQ(pod::ex_run(5, 0x300, 0), 0); // no breaks: it loops at 0x30C
    EXPECT_EQ(pod_run_state(0) & 1, 1u);
    std::vector<ExSwBrkItem> items{swItem(1, 0x30C)};
    uint16_t n = 1;
    ASSERT_EQ(call(0, &n, items), 0);
    EXPECT_EQ(items[0].sberr, 0);
    board("wait");
    EXPECT_EQ(pod_run_state(0) & 1, 0u);
    EXPECT_EQ(pc(), 0x30Cu);
    EXPECT_EQ(pod_break_factor(1) & POD_CAUSE_SWBREAK, POD_CAUSE_SWBREAK);
    EXPECT_EQ(peek(0x30C), 0xFA);
}

TEST_F(PodSwbrk, SfrItemsAndPaths) {
    struct Refused {
        const char* name;
        uint16_t mode, check, count;
        ExSfrItem item;
    } refused[] = {
        {"two bits", 0, 0, 1, sfrItem(3, 0xFF20, 0x0300)},
        {"bit value 2", 0, 0, 1, sfrItem(3, 0xFF20, 0x1, 2)},
        {"size 2", 0, 0, 1, sfrItem(2, 0xFF20)},
        {"outside the SFR areas", 0, 0, 1, sfrItem(0, 0xFB00)},
        {"mode 3", 3, 0, 1, sfrItem(0, 0xFF20)},
        {"check 2", 0, 2, 1, sfrItem(0, 0xFF20)},
        {"count 0", 0, 0, 0, sfrItem(0, 0xFF20)},
    };
    for (Refused& r : refused) {
        EXPECT_EQ(pod::ex_sfrread(r.mode, r.check, r.count, &r.item), 0x400) << r.name;
    }
    // Stopped: through the monitor; 0xFFFB from the save area.
    word(0xE0000 + 4 * (0xFF20 - 0xF800), 0x34);
    word(0xE0000 + 4 * (0xFF21 - 0xF800), 0x12);
    word(0x98014, 0x5A);
    ExSfrItem items[] = {sfrItem(0, 0xFF20), sfrItem(1, 0xFF20), sfrItem(3, 0xFF20, 0x1000),
                         sfrItem(3, 0xFF20, 0x0100), sfrItem(0, 0xFFFB)};
    ASSERT_EQ(pod::ex_sfrread(0, 0, 5, items), 0);
    EXPECT_EQ(uint32_t(items[0].value), 0x34u);
    EXPECT_EQ(uint32_t(items[1].value), 0x1234u);
    EXPECT_EQ(uint32_t(items[2].value), 1u); // bit 12 of the word
    EXPECT_EQ(uint32_t(items[3].value), 0u);
    EXPECT_EQ(uint32_t(items[4].value), 0x5Au);
    word(POD_MB_CMD, 0);
    ExSfrItem ffb = sfrItem(0, 0xFFFB);
    ASSERT_EQ(pod::ex_sfrread(0, 0, 1, &ffb), 0);
    EXPECT_EQ(wordAt(POD_MB_CMD), 0u); // no monitor command
    // Writes: a bit set and cleared in the word, 0xFFFB into the save area.
    ExSfrItem w[] = {sfrItem(3, 0xFF20, 0x0400, 1), sfrItem(3, 0xFF20, 0x4, 0),
                     sfrItem(0, 0xFFFB, 0, 0x77)};
    ASSERT_EQ(pod::ex_sfrwrite(0, 0, 3, w), 0);
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFF21 - 0xF800)), 0x16u);
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFF20 - 0xF800)), 0x30u);
    EXPECT_EQ(wordAt(0x98014), 0x77u);
    // Running: mode 0 reads the mirror; writes in mode 0 are refused.
    word(0xA2000 + 4 * 0xFF22, 0x99);
    word(POD_ADDR_S, 0x41);
    pod_run_state(0);
    pod_set_cached_status(~0u, 1);
    ExSfrItem m = sfrItem(0, 0xFF22);
    ASSERT_EQ(pod::ex_sfrread(0, 0, 1, &m), 0);
    EXPECT_EQ(uint32_t(m.value), 0x99u);
    ExSfrItem none = sfrItem(0, 0xFF22, 0, 0x11);
    batches();
    EXPECT_EQ(pod::ex_sfrwrite(0, 0, 1, &none), 0x300);
    EXPECT_TRUE(batches().empty());
    word(POD_ADDR_S, 0x40);
    pod_run_state(0);
}

// With check 1 the device file's attributes pick the address, skip items
// and choose the width of bit items; check 0 goes to the item's address.
TEST_F(PodSwbrk, CheckedSfrItemsFollowTheAttributes) {
    ASSERT_NO_FATAL_FAILURE(podReadSfrTables("sfr RW    0xFF20 4 access=0x3C\n"
                                             "sfr SIDE  0xFF22 4 flags=0x05 access=0x10\n"
                                             "sfr WO    0xFF24 4 access=0x20\n"
                                             "sfr ALIAS 0xFF26 4 access=0x20\n"
                                             "sfr RO    0xFF2A 4 access=0x10\n"
                                             "sc  ALIAS value=0xFF28\n"));
    auto at = [](uint32_t sfr) { return 0xE0000 + 4 * (sfr - 0xF800); };
    for (uint32_t a = 0xFF20; a <= 0xFF2B; ++a)
        word(at(a), a & 0xFF);
    word(at(0xFF21), 0x01);
    struct Read {
        const char* name;
        ExSfrItem item;
        uint32_t checked, plain;
    } reads[] = {
        {"readable", sfrItem(0, 0xFF20), 0x20, 0x20},
        {"side effects", sfrItem(0, 0xFF22), 0, 0x22},
        {"write only", sfrItem(0, 0xFF24), 0xFFFFFFFF, 0x24},
        {"read address", sfrItem(0, 0xFF26), 0x28, 0x26},
        {"word of a byte SFR", sfrItem(1, 0xFF20), 0xFFFFFFFF, 0x0120},
        {"bit 8 of a byte SFR", sfrItem(3, 0xFF20, 0x100), 0, 1},
    };
    for (const Read& r : reads) {
        ExSfrItem one = r.item, two = r.item;
        ASSERT_EQ(pod::ex_sfrread(0, 1, 1, &one), 0) << r.name;
        EXPECT_EQ(uint32_t(one.value), r.checked) << r.name;
        ASSERT_EQ(pod::ex_sfrread(0, 0, 1, &two), 0) << r.name;
        EXPECT_EQ(uint32_t(two.value), r.plain) << r.name;
    }
    // A read-only SFR is not written with check 1; the rest goes on.
    ExSfrItem w[] = {sfrItem(0, 0xFF2A, 0, 0x55), sfrItem(0, 0xFF24, 0, 0x66)};
    ASSERT_EQ(pod::ex_sfrwrite(0, 1, 2, w), 0);
    EXPECT_EQ(wordAt(at(0xFF2A)), 0x2Au);
    EXPECT_EQ(wordAt(at(0xFF24)), 0x66u);
    ASSERT_EQ(pod::ex_sfrwrite(0, 0, 1, w), 0);
    EXPECT_EQ(wordAt(at(0xFF2A)), 0x55u);
    devf_free();
}

TEST_F(PodSwbrk, EnvironmentSizesAndGuards) {
    ExEnv e{};
    e.trcmem_size = 0x3000;
    EXPECT_EQ(pod::ex_setenv(0, &e), 0x400);
    e.trcmem_size = 0x8000;
    e.pev_sw = 2;
    EXPECT_EQ(pod::ex_setenv(0, &e), 0x400);
    EXPECT_EQ(pod::ex_setenv(2, &e), 0x400);
    struct Case {
        uint16_t g;
        uint32_t mask;
    } cases[] = {{0xF1FE, 0x700}, {0xFDFE, 0x200}, {0xF1FF, 0}};
    for (const Case& c : cases) {
        e = ExEnv{};
        e.trcmem_size = 0x8000;
        e.pev_sw = 0;
        e.flsafe_sw = c.g;
        ASSERT_EQ(pod::ex_setenv(0, &e), 0);
        EXPECT_EQ(wordAt(0x8000034) & 0x7FFF, c.mask) << std::hex << c.g;
    }
    EXPECT_EQ(wordAt(0x8020018) & 0xF, 2u);
    EXPECT_EQ(wordAt(0x8020004), 0x7FFFu);
    EXPECT_EQ(wordAt(0x8040004) & 0x1C, 0xCu);
    ExEnv back{};
    ASSERT_EQ(pod::ex_setenv(1, &back), 0);
    EXPECT_EQ(back.trcmem_size, 0x8000u);
    EXPECT_EQ(back.flsafe_sw, 0xF1FF);
    EXPECT_EQ(back.brk_mode, 1);
    pod_set_cached_status(~0u, 1);
    EXPECT_EQ(pod::ex_setenv(1, &back), 0x300);
    pod_set_cached_status(~1u, 0);
}

} // namespace
