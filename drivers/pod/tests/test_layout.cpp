// The layout calls against hwsim's ORBPOD: the codes in the layout
// registers, the area table they leave and the translation over it.
#include "pod_test_util.h"

#include <exdrv.h>
#include <podmem.h>

namespace {

// Opens a session on a board whose target is connected. The status word is set before
// pod_cpu_status(0) picks it up; without the target bit a type 1 mapping is refused with 0x03A0.
class PodLayout : public PodSim {
  protected:
    void SetUp() override {
        PodSim::SetUp();
        open();
        openSession();
        word(POD_ADDR_S, 0x40); // the target is connected
        pod_cpu_status(0);
    }
    int32_t map(uint16_t type, uint32_t s, uint32_t e, uint16_t mode = 0) {
        ExMapReq r{mode, type, s, e};
        return pod::ex_mapping(&r);
    }
};

TEST_F(PodLayout, InitimemWritesTheCodesAndKeepsTheBankByte) {
    // Byte 1, 0x37, is the bank code and survives, while the 0xAA on top is cleared. The other
    // bytes are worked out: the second RAM of size 0 gives (6144 - 0) / 512 = 0x0C, and 0xCF joins
    // 60 / 4 = 0x0F with (768 - 1024) / 4 = -64, which is 0xC0 as a byte.
    word(POD_LAYOUT_CODES, 0xAA003700);
    ExIMem m{60, 0xFB00, 1024, 0, 0};
    EXPECT_EQ(pod::ex_initimem(uintptr_t(&m)), 0);
    EXPECT_EQ(wordAt(POD_LAYOUT_CODES), 0x000C37CFu);
    EXPECT_EQ(wordAt(POD_LAYOUT_RAM0), 0u);
    const PodAreaTable& t = pod_area_table();
    EXPECT_EQ(t.area[0].last, 0xEFFFu);
    EXPECT_EQ(t.area[2].first, 0xFB00u);
    EXPECT_EQ(t.area[1].first, 0xFFFFFFFFu);

    ExIMem x{48, 0xFD00, 512, 0xE800, 0x1000};
    EXPECT_EQ(pod::ex_initimem(uintptr_t(&x)), 0);
    EXPECT_EQ(wordAt(POD_LAYOUT_CODES), 0x0004374Cu); // (6144-4096)/512, (768-512)/4, 48 KB
    // The last address is in the upper half and the first in the lower: 0xE800 + 0x1000 - 1 =
    // 0xF7FF.
    EXPECT_EQ(wordAt(POD_LAYOUT_RAM0), 0xF7FFE800u);
    EXPECT_EQ(wordAt(POD_LAYOUT_ATTR), 7u);

    // Both RAMs are held to a fixed end, 0xFEFF for the first and 0xF7FF for the second, so 0xFC00
    // + 512 = 0xFE00 and 0xF000 + 0x700 = 0xF700 give 0x0313. In the last row the end is right,
    // but 0x700 is not a multiple of 512, which gives 0x0400.
    struct Bad {
        ExIMem m;
        int32_t rc;
    } bad[] = {
        {{64, 0xFB00, 1024, 0, 0}, 0x0313},
        {{6, 0xFB00, 1024, 0, 0}, 0x0400},
        {{60, 0xFC00, 512, 0, 0}, 0x0313},
        {{60, 0xFB20, 0xE0, 0, 0}, 0x0313},   // below range check first
        {{60, 0xFE20, 0xE0, 0, 0}, 0x0400},   // not a multiple of 64
        {{60, 0xFB00, 1024, 0xF000, 0x700}, 0x0313},
        {{60, 0xFB00, 1024, 0xF100, 0x700}, 0x0400},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(pod::ex_initimem(uintptr_t(&b.m)), b.rc) << b.m.rom_size << " " << b.m.ram_sadr;
}

TEST_F(PodLayout, InitimemRefusedWhileRunning) {
    board("status 1");
    ExIMem m{60, 0xFB00, 1024, 0, 0};
    EXPECT_EQ(pod::ex_initimem(uintptr_t(&m)), 0x0300);
}

TEST_F(PodLayout, Initimem2SetsAndReadsBack) {
    ExIMem2 w{};
    w.rom_size = 0xF000;
    // Sizes are in bytes here, and the bank code counts 4 KB units less one: 0x38000 / 0x1000 - 1
    // = 55, or 0x37 in byte 1. The second RAM of 0x800 bytes gives (6144 - 2048) / 512 = 8 in byte
    // 2 and starts at 0xF800 - 0x800 = 0xF000.
    w.bank_size = 0x38000;
    w.ram_size = 1024;
    w.xram_size = 0x800;
    EXPECT_EQ(pod::ex_initimem2(0, &w), 0);
    EXPECT_EQ(wordAt(POD_LAYOUT_CODES), 0x000837CFu);
    EXPECT_EQ(wordAt(POD_LAYOUT_RAM0), 0xF7FFF000u);
    EXPECT_EQ(pod_area_table().bankCode, 55);
    EXPECT_EQ(pod_mem_layout().bankValue, 55);
    ExIMem2 r{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(pod::ex_initimem2(1, &r), 0);
    EXPECT_EQ(r.rom_sadr, 0u);
    EXPECT_EQ(r.rom_size, 0xF000u);
    EXPECT_EQ(r.bank_size, 0x38000u);
    EXPECT_EQ(r.ram_size, 1024u);
    EXPECT_EQ(r.xram_size, 0x800u);
    EXPECT_EQ(r.xram_sadr, 0u);

    ExIMem2 bad = w;
    bad.bank_size = 0x4000;
    EXPECT_EQ(pod::ex_initimem2(0, &bad), 0x0400);
    bad = w;
    bad.xram_size = 0x3800;
    EXPECT_EQ(pod::ex_initimem2(0, &bad), 0x0313);
    EXPECT_EQ(pod::ex_initimem2(2, &w), 0x0400);
    // A layout register that never reads the same twice.
    board("unstable codes 9");
    EXPECT_EQ(pod::ex_initimem2(1, &r), 0x0C43);
}

TEST_F(PodLayout, MappingAreasAndTheirLimits) {
    EXPECT_EQ(map(2, 0xF000, 0xF0FF), 0);
    EXPECT_EQ(map(1, 0xF100, 0xF1FF), 0);
    EXPECT_EQ(map(17, 0xF200, 0xF2FF), 0);
    // Refused without using up a slot: the type 0 area that follows still gets the fourth one, at
    // POD_LAYOUT_MAP + 12.
    EXPECT_EQ(map(2, 0xF280, 0xF380), 0x0313); // overlaps
    EXPECT_EQ(map(0, 0xF300, 0xF3FF), 0);
    EXPECT_EQ(map(2, 0xF400, 0xF4FF), 0x0316); // a fifth
    EXPECT_EQ(wordAt(POD_LAYOUT_MAP), 0xF0FFF000u);
    EXPECT_EQ(wordAt(POD_LAYOUT_MAP + 12), 0xF3FFF300u);
    // One byte per slot, the first slot lowest: 5 for type 2, 7 for types 1 and 17, 0 for type 0.
    // The register below has one bit per slot, and the second and third slots, types 1 and 17,
    // make 0x06.
    EXPECT_EQ(wordAt(POD_LAYOUT_MAPCODE), 0x00070705u);
    EXPECT_EQ(wordAt(POD_LAYOUT_MAPTGT) & 0xFF, 0x06u);
    EXPECT_EQ(map(2, 0xF900, 0xFA00), 0); // special range: ignored
    EXPECT_EQ(map(3, 0x100, 0x200), 0x0400);
    EXPECT_EQ(map(2, 0x100, 0x200, 1), 0x0400);
    EXPECT_EQ(map(2, 0x200, 0x100), 0x0313);
    EXPECT_EQ(map(2, 0x200, 0x10000), 0x0313);
    word(POD_LAYOUT_MAPTGT, 0x10F);
    // Type 0 over the whole 64 KB removes the mappings instead of adding one. Of 0x10F the four
    // slot bits go and bit 8 stays.
    EXPECT_EQ(map(0, 0, 0xFFFF), 0);
    EXPECT_EQ(pod_area_table().maps, 0);
    EXPECT_EQ(wordAt(POD_LAYOUT_MAP), 0u);
    EXPECT_EQ(wordAt(POD_LAYOUT_MAPCODE), 0u);
    EXPECT_EQ(wordAt(POD_LAYOUT_MAPTGT), 0x100u);
    EXPECT_EQ(map(2, 0xF000, 0xF0FF), 0);
}

TEST_F(PodLayout, MappingRefusedWhileRunningOrTargetMissing) {
    word(POD_ADDR_S, 0x40); // bit 6: target present
    pod_cpu_status(0);
    EXPECT_EQ(map(1, 0xF000, 0xF0FF), 0);
    word(POD_ADDR_S, 0);
    pod_cpu_status(0);
    EXPECT_EQ(map(1, 0xF100, 0xF1FF), 0x03A0);
    board("status 1");
    pod_cpu_status(0);
    EXPECT_EQ(map(2, 0xF200, 0xF2FF), 0x0300);
}

TEST_F(PodLayout, TranslationByKind) {
    pod_set_area(0, 0, 0xBFFF);
    pod_set_area(1, 0xE000, 0xF7FF);
    pod_set_area(32, 0xE800, 0xE8FF);
    pod_set_bank_window(0x8000, 0xBFFF, 55);
    ASSERT_EQ(map(2, 0xC000, 0xCFFF), 0);
    ASSERT_EQ(map(1, 0xD000, 0xD0FF), 0);
    // A bank address carries the bank number above bit 15 and goes to 0x10000 + (bank - 1) *
    // 0x4000 + the offset from 0x8000: 0x0D9000 gives 0x10000 + 0x30000 + 0x1000 = 0x41000. Code
    // 55 covers 14 banks, 0 to 13, which leaves 0x0E9000 out. Packed addresses are rounded down to
    // a word, 0x1237 to 0x1234. 0xE810 lies in areas 1 and 32, and 32 wins.
    struct Case {
        uint32_t a;
        int32_t rc;
        uint32_t emu;
        uint8_t kind;
    } cases[] = {
        {0x0D9000, 0, 0x41000, 5}, {0x0E9000, 0x0400, 0, 0}, {0x18001, 0, 0x10000, 5},
        {0x1234, 0, 0x1234, 0},    {0x1237, 0, 0x1234, 0},   {0xE004, 0, 0xA0000 + 4 * 0xE004, 1},
        {0xE810, 0, 0xE810, 32},   {0xC013, 0, 0x6C010, 3},  {0xD010, 0, 0xD010, 6},
        {0xD200, 0x0400, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t emu = 0;
        uint8_t kind = 0;
        EXPECT_EQ(pod_translate_address(c.a, &emu, &kind), c.rc) << std::hex << c.a;
        if (c.rc) continue;
        EXPECT_EQ(emu, c.emu) << std::hex << c.a;
        EXPECT_EQ(kind, c.kind) << std::hex << c.a;
    }
}

TEST_F(PodLayout, ClassifierRunsAndTheRangeCheck) {
    pod_mem_decode(0xCF, 0x0C); // ROM to 0xEFFF, high-speed RAM from 0xFB00
    pod_mem_set_bank(9);        // two full banks, the third up to 0x9FFF
    pod_add_special(0xF800, 0xF8FF, 1);
    pod_add_special(0xF900, 0xF9FF, 2);
    pod_add_special(0xFA00, 0xFA0F, 0);
    ASSERT_EQ(map(1, 0xF000, 0xF0FF), 0);
    ASSERT_EQ(map(2, 0xF400, 0xF4FF), 0);
    // Bank code 9 means ten units of 4 KB, four to a bank, so bank 2 ends at 0x29FFF and 0x2A000
    // gets 255, a kind that pod_mem_check below refuses with 0x0C20. The gap at 0xF100 ends just
    // before the next mapping, at 0xF3FF.
    struct Case {
        uint32_t a;
        uint8_t kind;
        uint32_t end;
    } cases[] = {
        {0x0100, 0, 0xEFFF},    {0x10100, 0, 0x17FFF},  {0x18000, 5, 0x1BFFF}, {0x29000, 5, 0x29FFF},
        {0x2A000, 255, 0x2BFFF}, {0x38000, 255, 0x3BFFF}, {0xF000, 6, 0xF0FF},   {0xF100, 255, 0xF3FF},
        {0xF500, 255, 0xFFFF},  {0xF800, 17, 0xF8FF},   {0xF900, 16, 0xF9FF},  {0xFA00, 255, 0xFA0F},
        {0xFA10, 4, 0xFA10},    {0xFB00, 2, 0xFEDF},    {0xFEE8, 7, 0xFEFF},   {0xFF00, 4, 0xFFFF},
    };
    for (const Case& c : cases) {
        uint32_t end = 0;
        EXPECT_EQ(pod_mem_classify(c.a, &end), c.kind) << std::hex << c.a;
        EXPECT_EQ(end, c.end) << std::hex << c.a;
    }
    uint32_t fail = 0;
    // fail receives the first refused address. Over the same range 0x01 passes and 0x0B gives
    // 0x0300 at the mapped 0xF000, so the third argument decides what is let through; the gap at
    // 0xF100 gives 0x0C20 instead.
    EXPECT_EQ(pod_mem_check(0xEF00, 0xF0FF, 0x01, &fail), 0);
    EXPECT_EQ(pod_mem_check(0xEF00, 0xF1FF, 0x01, &fail), 0x0C20);
    EXPECT_EQ(fail, 0xF100u);
    EXPECT_EQ(pod_mem_check(0xEF00, 0xF0FF, 0x0B, &fail), 0x0300);
    EXPECT_EQ(fail, 0xF000u);
    EXPECT_EQ(pod_mem_check(0xF800, 0xF800, 0x1F, &fail), 0x0C20);
    EXPECT_EQ(pod_mem_check(0xF900, 0xF900, 0x08, &fail), 0x0300);
    EXPECT_EQ(pod_mem_check(0xFEF0, 0xFF00, 0x01, &fail), 0x0C20);
    EXPECT_EQ(fail, 0xFF00u);
    EXPECT_EQ(pod_mem_check(0xFEF0, 0xFEFF, 0x04, &fail), 0x0300);
}

} // namespace
