// Software breaks against hwsim: the table, breaks in RAM written byte by
// byte, breaks in flash by block rewrite with the CALLT vector at 0x007E.
#include "devfile.h"
#include "flash_sim.h"
#include "monimage.h"
#include "runsim.h"

#include <devgen.h>
#include <exdrv.h>

#include <cstdlib>
#include <fstream>

namespace {

ExSwBrkItem item(uint16_t id, uint32_t addr) {
    return ExSwBrkItem{id, 0xEE, addr, {0xAA, 0xAA}, {0, 0}};
}

int32_t swbrk(uint16_t mode, uint16_t* count, ExSwBrkItem* list) {
    return ocd::ex_swbrkcond(mode, reinterpret_cast<uintptr_t>(count),
                             reinterpret_cast<uintptr_t>(list));
}

// One item set (mode 0) or deleted (2); its sberr.
uint16_t one(uint16_t mode, uint16_t id, uint32_t addr) {
    uint16_t n = 1;
    ExSwBrkItem it = item(id, addr);
    EXPECT_EQ(swbrk(mode, &n, &it), 0);
    return it.sberr;
}

using SwBreaks = RunSim;

TEST_F(SwBreaks, ForbiddenFlashAddressesFollowTheMonitorLength) {
    mem_set_layout(0xCF, 0x0C); // ROM up to 0xEFFF
    ASSERT_LT(mon_length(), 0x190u);
    EXPECT_EQ(one(0, 1, 0x007E), 2);
    EXPECT_EQ(one(0, 2, 0x0002), 2);
    EXPECT_EQ(one(0, 3, 0x0190), 0);
    // 26 word SFRs: a read and a write routine of 3 bytes each in the monitor.
    std::string chip = "device\nchip ZJQ0F0004\nformat 0x0205\narea 0 0x0000 0x0FFF\n";
    for (int i = 0; i < 26; ++i)
        chip += "sfr W" + std::to_string(i) + " " + std::to_string(0xFF10 + 2 * i) +
                " 2 access=0xC0\n";
    const std::string path = buildDeviceFile(chip, "words.zjq");
    ASSERT_EQ(devf_read_mi(path.c_str()), 0);
    ASSERT_EQ(devf_read_main(path.c_str()), 0);
    mon_select_build();
    ASSERT_GT(mon_length(), 0x190u);
    mem_set_layout(0xCF, 0x0C);
    EXPECT_EQ(one(0, 4, 0x0190), 2);
    EXPECT_EQ(one(0, 5, mon_length() - 1), 2);
    uint16_t n = 0;
    ASSERT_EQ(swbrk(3, &n, nullptr), 0);
    EXPECT_EQ(n, 1) << "only the accepted one";
    // Moving break 3 away from an address that became forbidden: refused.
    EXPECT_EQ(one(0, 3, 0x1000), 2);
    ExSwBrkItem out[2] = {};
    ASSERT_EQ(swbrk(1, &n, out), 0);
    EXPECT_EQ(out[0].sbaddr, 0x0190u);
}

TEST_F(SwBreaks, RamBreaksAreWrittenMovedAndRestored) {
    board("poke f000 11223344");
    EXPECT_EQ(one(0, 1, 0xF000), 0);
    EXPECT_EQ(one(0, 2, 0xF000), 0);
    EXPECT_EQ(peek(0xF000, 1), "ff");
    uint8_t seen[2] = {};
    ExMemReq q{};
    q.addr = 0xF000;
    q.number = 2;
    q.data = seen;
    ASSERT_EQ(ocd::ex_memread(&q), 0);
    EXPECT_EQ(seen[0], 0x11) << "reads show the saved byte";
    EXPECT_EQ(one(2, 1, 0), 0);
    EXPECT_EQ(peek(0xF000, 1), "ff") << "id 2 still breaks there";
    EXPECT_EQ(one(0, 2, 0xF002), 0) << "moves";
    EXPECT_EQ(peek(0xF000, 4), "1122ff44");
    EXPECT_EQ(one(2, 9, 0), 1) << "unknown id";
    EXPECT_EQ(one(2, 2, 0), 0);
    EXPECT_EQ(peek(0xF000, 4), "11223344");
}

TEST_F(SwBreaks, ModesOfTheCall) {
    std::vector<ExSwBrkItem> list;
    for (uint16_t i = 0; i < 180; ++i)
        list.push_back(item(uint16_t(i + 1), 0xF100 + i));
    uint16_t n = 180;
    ASSERT_EQ(swbrk(0, &n, list.data()), 0);
    EXPECT_EQ(n, 180);
    std::vector<ExSwBrkItem> out(100);
    n = 150;
    ASSERT_EQ(swbrk(9, &n, out.data()), 0);
    EXPECT_EQ(n, 180) << "30 copied";
    EXPECT_EQ(out[0].sbno, 151);
    EXPECT_EQ(out[29].sbaddr, 0xF100u + 179);
    n = 200;
    ASSERT_EQ(swbrk(9, &n, out.data()), 0);
    EXPECT_EQ(n, 200) << "past the end: unchanged";
    n = 0;
    ASSERT_EQ(swbrk(1, &n, out.data()), 0);
    EXPECT_EQ(n, 180);
    EXPECT_EQ(out[99].sbno, 100) << "at most 100";
    n = 0;
    EXPECT_EQ(swbrk(0, &n, list.data()), 0x0400);
    ExSwBrkItem zero = item(0, 0xF000);
    n = 1;
    EXPECT_EQ(swbrk(0, &n, &zero), 0x0400);
    EXPECT_EQ(swbrk(4, &n, &zero), 0x0400);
}

TEST_F(SwBreaks, TheTableHoldsTwoThousand) {
    std::vector<ExSwBrkItem> list;
    for (uint16_t i = 0; i < 2001; ++i)
        list.push_back(item(uint16_t(i + 1), 0xF000));
    uint16_t n = 2000;
    ASSERT_EQ(swbrk(0, &n, list.data()), 0);
    n = 1;
    ASSERT_EQ(swbrk(0, &n, &list[2000]), 0);
    EXPECT_EQ(list[2000].sberr, 3);
    EXPECT_EQ(n, 2000);
}

TEST_F(SwBreaks, BreaksAndPreExecutionEventsExcludeEachOther) {
    ExEvnCond2 e{};
    e.stat = 38;
    e.s_addr = 0x1240;
    EXPECT_EQ(one(0, 1, 0xF000), 0);
    EXPECT_EQ(ocd::ex_evncond2(0, 1, &e), 0x0B66);
    EXPECT_EQ(one(2, 1, 0), 0);
    ASSERT_EQ(ocd::ex_evncond2(0, 1, &e), 0);
    uint16_t ids[1] = {1};
    uint8_t l[10];
    const uint16_t cnt = 1;
    uint16_t* p = ids;
    std::memcpy(l, &cnt, 2);
    std::memcpy(l + 2, &p, sizeof p);
    ASSERT_EQ(ocd::ex_hwbrkevent(0, l), 0);
    uint16_t n = 1;
    ExSwBrkItem it = item(2, 0xF000);
    EXPECT_EQ(swbrk(0, &n, &it), 0x0B66);
}

TEST_F(SwBreaks, RunFromABreakEmulatesItsInstruction) {
    board("poke f000 00009b02f0"); // NOP, NOP, then a loop
    EXPECT_EQ(one(0, 1, 0xF000), 0);
    EXPECT_EQ(one(0, 2, 0xF001), 0);
    setPc(0xF000);
    const unsigned long n = executed();
    ASSERT_EQ(ocd::ex_run(6, 0, 0), 0);
    EXPECT_EQ(stat_endrun(0) & 1, 0u) << "did not start";
    EXPECT_EQ(executed(), n);
    EXPECT_EQ(pc(), 0xF001u);
    EXPECT_EQ(stat_brkfact(1), 0x00200000u);
    // From the second break the run starts and the program loops.
    ASSERT_EQ(ocd::ex_run(4, 0, 0), 0);
    EXPECT_EQ(stat_endrun(0) & 1, 1u);
    ASSERT_EQ(ocd::ex_stop(), 0);
}

TEST_F(SwBreaks, RunFromABreakOverRetiRunsItOnTheCpuFirst) {
    board("poke 1234 9b3412"); // where the RETI returns: a loop
    board("poke f000 8f");
    uint32_t sp = 0;
    ASSERT_EQ(prim_reg_read(0xC008, &sp), 0);
    char cmd[40];
    std::snprintf(cmd, sizeof cmd, "poke %x 341200", sp); // PC 0x1234, PSW 0
    board(cmd);
    EXPECT_EQ(one(0, 1, 0xF000), 0);
    setPc(0xF000);
    const unsigned long n = executed();
    ASSERT_EQ(ocd::ex_run(4, 0, 0), 0);
    EXPECT_EQ(stat_endrun(0) & 1, 1u) << "runs on after the RETI";
    ASSERT_EQ(ocd::ex_stop(), 0);
    EXPECT_GE(executed(), n + 1) << "the RETI ran on the CPU";
    EXPECT_EQ(pc(), 0x1234u);
    EXPECT_EQ(peek(0xF000, 1), "ff") << "the break went in";
}

TEST_F(SwBreaks, BreakHitOnTheCpuStopsWithCause7) {
    board("poke f000 000000000000");
    EXPECT_EQ(one(0, 1, 0xF004), 0);
    board("poke 007e " + entryVector()); // the CALLT vector at the monitor's break entry
    setPc(0xF000);
    ASSERT_EQ(ocd::ex_run(4, 0, 0), 0);
    waitStop();
    EXPECT_EQ(stat_brkfact(1), 0x00200000u);
    EXPECT_EQ(pc(), 0xF004u) << "at the break";
}

// Four 1 KB flash blocks, RAM at 0xF000-0xFEFF, FLPMC.
const char kBreakChip[] = "device\nchip ZJQ0F0004\nformat 0x0205\nev 0 0x01 0x01 0x01\n"
                          "area 0 0x0000 0x0FFF\narea 3 0xF000 0xFAFF\narea 2 0xFB00 0xFEFF\n"
                          "sfr P0 0xFF00 4 access=0x3C\nsfr FLPMC 0xFFC4 4\n"
                          "item FL 0 0 0x00010000\nitem FL 1 0 4\nitem FL 2 0 0x03FF\n"
                          "item FL 2 1 0x07FF\nitem FL 2 2 0x0BFF\nitem FL 2 3 0x0FFF\n"
                          "item FL 3 0 256\n";

// The laid-out chip with blank flash (its ID ten 0xFF) behind a monitor of
// version 2.0, opened with its own device file.
class FlashBreaks : public RunSim {
  protected:
    std::string boardSpec() override {
        path_ = buildDeviceFile(kBreakChip, "breaks.zjq");
        return "tapstick2:instance=T1,chip=" + path_;
    }
    void prepareBoard() override { board("ident 2 0"); }
    std::string devFile() override { return path_; }
    std::array<uint8_t, 10> chipId() override { return ocdtest::blankChipId(); }
    void TearDown() override {
        flash_reset();
        RunSim::TearDown();
    }
    std::string log() { return ask("flash log"); }
    std::string path_;
};

TEST_F(FlashBreaks, RunsPlaceAndRemoveThemByBlockRewrite) {
    code(0x0400, "00009b0204");
    code(0x007E, "3412");
    pokeByte(run_reti_address(), 0x8F, "program");
    board("flash clear");
    EXPECT_EQ(one(0, 1, 0x0404), 0);
    EXPECT_EQ(peek(0x0404, 1), "04") << "nothing written yet";
    setPc(0x0400);
    ASSERT_EQ(ocd::ex_run(4, 0, 0), 0);
    // The break byte at 0x0404 is the branch's high address byte: the loop
    // may run off into undefined code and stop there by itself.
    const int32_t stop = ocd::ex_stop();
    ASSERT_TRUE(stop == 0 || stop == kDrvBreaking) << std::hex << stop;
    const std::string placed = log();
    EXPECT_NE(placed.find("e 0"), std::string::npos) << placed;
    EXPECT_NE(placed.find("e 1"), std::string::npos) << placed;
    EXPECT_EQ(peek(0x007E, 2), entryVector()) << "the vector points at the break entry";
    EXPECT_EQ(peek(0x0404, 1), "ff");
    board("flash clear");
    setPc(0x0400);
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    ASSERT_EQ(ocd::ex_stop(), 0);
    EXPECT_NE(log().find("e 1"), std::string::npos);
    EXPECT_EQ(peek(0x0404, 1), "04") << "kind 0 took it out";
    EXPECT_EQ(one(2, 1, 0), 0);
    setPc(0x0400);
    ASSERT_EQ(ocd::ex_run(4, 0, 0), 0);
    ASSERT_EQ(ocd::ex_stop(), 0);
    EXPECT_EQ(peek(0x007E, 2), "3412") << "no breaks: the user's vector is back";
}

// A flash break deleted before it was ever placed leaves nothing behind:
// after a reset the run neither rewrites flash nor stops there.
TEST_F(FlashBreaks, ABreakDeletedBeforeAnyRunLeavesNothingAfterAReset) {
    code(0x0400, "00009b0004"); // NOP, NOP, then a loop back
    code(0x0000, "0004");       // the reset vector
    code(0x007E, "3412");
    board("flash clear");
    EXPECT_EQ(one(0, 1, 0x0401), 0);
    EXPECT_EQ(one(2, 1, 0), 0);
    uint16_t n = 0;
    ASSERT_EQ(swbrk(3, &n, nullptr), 0);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(ocd::ex_reset(0), 0);
    EXPECT_EQ(pc(), 0x0400u);
    ASSERT_EQ(ocd::ex_run(4, 0, 0), 0);
    EXPECT_EQ(stat_endrun(0) & 1, 1u) << "runs";
    ASSERT_EQ(ocd::ex_stop(), 0);
    EXPECT_EQ(ask("flash log"), "") << "no block rewritten";
    EXPECT_EQ(peek(0x0401, 1), "00");
    EXPECT_EQ(peek(0x007E, 2), "3412") << "the user's vector";
}

TEST_F(FlashBreaks, FlashProgrammingModeRefusesStepping) {
    code(0x0400, "009b0104"); // NOP, then a loop
    board("poke ffc4 01");    // as the program leaves it
    const uint32_t at = pc();
    EXPECT_EQ(ocd::ex_step(0, 1, 0, 0, 0), 0x0C25);
    EXPECT_EQ(pc(), at);
    // The program clears it while it runs.
    setPc(0x0401);
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    board("poke ffc4 00");
    ASSERT_EQ(ocd::ex_stop(), 0);
    setPc(0x0400);
    EXPECT_EQ(ocd::ex_step(0, 1, 0, 0, 0), 0);
    EXPECT_EQ(pc(), 0x0401u);
}

} // namespace
