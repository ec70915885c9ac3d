// Target settings: what reaches the driver for clocks, internal memory
// sizes, the internal-RAM relocation, the security ID and the SoC items,
// checked byte for byte through the fake driver's record.
#include "cfg_target.h"
#include "dev_data.h"
#include "env.h"
#include "map_list.h"
#include "test_map_util.h"
#include "test_session_util.h"

#include <cstring>

namespace {

// Changes target settings through the kernel's calls and checks both ends: the record the fake
// driver received, and the map, bank data or value the kernel gives back. A test starts a session
// with startChip, on the adapter or the emulator library, since the two answer differently; last
// then fetches the newest record of a driver call, and sameMap compares two maps over the 20 bytes
// of each entry. Refusals are armed in the fake for a set number of calls, so they must be set
// just before the call they are meant for.
bool sameMap(const std::vector<MapEntry>& a, const std::vector<MapEntry>& b) {
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * 20) == 0);
}

class CfgTarget : public SessionTest {
  protected:
    void startChip(const char* lib, const char* chip = "df0103.zjq") {
        devPath = std::string(MVX_DEVICE_AT("/")) + chip;
        start(lib);
    }
    // The newest record may date from before the step under test, so checks that nothing was sent
    // use newNames or calls_seen instead.
    std::vector<uint8_t> last(const char* name) const { return fake->data(fake->lastIndex(name)); }
};

TEST_F(CfgTarget, MapBuildRelocatesTheRam) {
    startChip("poddrv.so");
    // The build's record: ROM 24 KB, RAM from 0xFB00 up to the SFR area.
    EXPECT_EQ(last("ex_initimem2"), bytesOf(ExIMem2{0, 0x6000, 0, 0, 0xFB00, 0x400, 0, 0}));
    uint32_t seg = 5;
    EXPECT_EQ(CfgRelocateIram(&seg), 0);
    EXPECT_EQ(seg, 0xFB00u) << "segment 0 whatever was asked, plus the RAM's first address";
    // The segment alone is read back, without the RAM address that CfgRelocateIram added; the
    // preset 9 shows that it was written.
    uint32_t got = 9;
    EXPECT_EQ(CfgGetRelocateIram(&got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(CfgRelocateIram(nullptr), 0x1004);
    // The driver's 0x300 reaches the caller as 0x100B.
    fake->answer("ex_initimem2", 0x300, 2);
    EXPECT_EQ(CfgRelocateIram(&seg), 0x100B);
}

TEST_F(CfgTarget, SetImemSizesMapAndBanks) {
    startChip("poddrv.so");
    const std::vector<MapEntry> before = currentMap();
    EXPECT_EQ(CfgSetImem(0x6000, 0x400, 0, 0), 0);
    EXPECT_TRUE(sameMap(currentMap(), before)) << "the current sizes change nothing";
    // The RAM address field is 0 here, where the build's record carries 0xFB00.
    EXPECT_EQ(last("ex_initimem2"), bytesOf(ExIMem2{0, 0x6000, 0, 0, 0, 0x400, 0, 0}));

    // RAM clamped up to 0x40: the freed RAM becomes external memory.
    EXPECT_EQ(CfgSetImem(0x6000, 0x30, 0x14000, 0), 0);
    EXPECT_EQ(last("ex_initimem2"), bytesOf(ExIMem2{0, 0x6000, 0, 0x14000, 0, 0x40, 0, 0}));
    // Banks are 0x4000 bytes at 0x8000: 0x14000 is five full banks, so the last is number 4 and
    // ends at 0xBFFF.
    EXPECT_EQ(devBank().lastBank, 4);
    EXPECT_EQ(devBank().lastEnd, 0xBFFFu);
    const std::vector<MapEntry> m = currentMap();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[1].first, 0x6000u);
    EXPECT_EQ(m[1].last, 0xFEBFu);
    EXPECT_EQ(m[1].memType, 4);
    // The RAM keeps its upper end and shrinks from below: 0xFF00 - 0x40 = 0xFEC0, as 0xFF00 -
    // 0x400 gave 0xFB00.
    EXPECT_EQ(m[2].first, 0xFEC0u);
    EXPECT_EQ(m[2].memClass, 0x100);
    EXPECT_EQ(CfgGetAvailAdr(0x0102), 0xFEC0u);

    // Clamped down to 0x400.
    EXPECT_EQ(CfgSetImem(0x6000, 0x500, 0x13000, 0), 0);
    EXPECT_EQ(last("ex_initimem2"), bytesOf(ExIMem2{0, 0x6000, 0, 0x13000, 0, 0x400, 0, 0}));
    EXPECT_EQ(devBank().lastBank, 4);
    // 0x13000 is four full banks and 0x3000 more, so bank 4 ends at 0x8000 + 0x3000 - 1 = 0xAFFF.
    EXPECT_EQ(devBank().lastEnd, 0xAFFFu);
    // The remainder is 0x3800, which counted in full would end the bank at 0xB7FF.
    EXPECT_EQ(CfgSetImem(0x6000, 0x400, 0x13800, 0), 0);
    EXPECT_EQ(devBank().lastBank, 4);
    EXPECT_EQ(devBank().lastEnd, 0xAFFFu) << "an odd remainder keeps the end";

    // A ROM that would grow over a user area is refused before the driver.
    uint32_t f = 0x8000, l = 0x8FFF;
    ASSERT_EQ(CfgSetUserArea(&f, &l, 0x10, 0), 0);
    fake->clear();
    // A ROM of 0x9000 bytes would end at 0x8FFF, over the whole user area.
    EXPECT_EQ(CfgSetImem(0x9000, 0x400, 0, 0), 0x1010);
    EXPECT_TRUE(fake->newNames().empty());

    // A smaller ROM: the rest becomes external memory.
    EXPECT_EQ(CfgSetImem(0x4000, 0x400, 0, 0), 0);
    uint32_t rf = 0, rl = 0;
    ASSERT_TRUE(CfgGetIromArea(&rf, &rl));
    EXPECT_EQ(rl, 0x3FFFu);
    MapEntry e{};
    ASSERT_EQ(CfgGetMapByAdr(0x5000, &e), 0);
    EXPECT_EQ(e.memType, 4);
    EXPECT_EQ(e.first, 0x4000u);

    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    EXPECT_EQ(CfgGetImem(&rom, &ram, &bank, &xram), 0);
    EXPECT_EQ(rom, 0x4000u);
    EXPECT_EQ(ram, 0x400u);
    CfgExitMapList();
    EXPECT_EQ(CfgGetImem(&rom, &ram, &bank, &xram), 0x100A);
    // Not built: the record goes out as given.
    EXPECT_EQ(CfgSetImem(0x1234, 0x30, 0, 0x10), 0);
    EXPECT_EQ(last("ex_initimem2"), bytesOf(ExIMem2{0, 0x1234, 0, 0, 0, 0x30, 0, 0x10}));
}

TEST_F(CfgTarget, Clocks) {
    startChip("fake_ocd.so");
    // The adapter's board code chooses the main selection.
    uint16_t mainSel = 2, subSel = 0x10;
    // The sub selection 0x10 is not merged into the value sent to the adapter.
    EXPECT_EQ(CfgClock(0, &mainSel, &subSel), 0);
    EXPECT_EQ(last("ex_clock"), (std::vector<uint8_t>{0x02, 0x00}));
    // Set past the kernel, straight in the driver, to show how CfgGetClock and mode 1 of CfgClock
    // read it: 0x11 splits into main 1 and sub 0x10.
    uint16_t t = 0x11;
    ASSERT_EQ(call_ex_clock(EX_SET, &t), 0);
    EXPECT_EQ(CfgGetClock(), 1) << "0x11 reads as 1";
    EXPECT_EQ(CfgClock(1, &mainSel, &subSel), 0);
    EXPECT_EQ(mainSel, 1);
    EXPECT_EQ(subSel, 0x10);
    EXPECT_EQ(CfgSetExtClock(), 0);
    EXPECT_EQ(last("ex_clock"), (std::vector<uint8_t>{0x11, 0x00}));
    EXPECT_EQ(CfgSetMulExtClock(), 0);
    EXPECT_EQ(last("ex_clock"), (std::vector<uint8_t>{0x02, 0x00}));
    EXPECT_EQ(CfgGetClock(), 2);
    // 0x12 is neither of the values CfgGetClock knows. It gives the same 0xFFFF as a driver
    // failure, so a caller cannot tell the two apart.
    t = 0x12;
    call_ex_clock(EX_SET, &t);
    EXPECT_EQ(CfgGetClock(), 0xFFFF);
    fake->answer("ex_clock", 0x300, 1);
    EXPECT_EQ(CfgGetClock(), 0xFFFF);
    // Three driver codes are translated for the caller; 0x400 is passed on unchanged.
    const struct {
        int32_t drv;
        ErrCode rc;
    } codes[] = {{2, 0x1012}, {0x300, 0x100B}, {0x3A0, 0x100F}, {0x400, 0x400}};
    for (const auto& c : codes) {
        fake->answer("ex_clock", c.drv, 1);
        EXPECT_EQ(CfgClock(0, &mainSel, &subSel), c.rc);
    }

    // The driver answers 2 and the caller gets it, yet both frequencies are kept and read back
    // below.
    EXPECT_EQ(CfgSetSysClock(8000, 32768), 2) << "the driver's answer";
    const FakeCall c = fake->calls().back();
    EXPECT_STREQ(c.name, "ex_sysclk");
    EXPECT_EQ(c.args[0], 8000u);
    EXPECT_EQ(c.args[1], 32768u);
    uint32_t mk = 0, sh = 0;
    EXPECT_EQ(CfgGetSysClock(&mk, &sh), 0);
    EXPECT_EQ(mk, 8000u);
    EXPECT_EQ(sh, 32768u);
}

TEST_F(CfgTarget, ClockTypeByBoardFlags) {
    startChip("poddrv.so");
    auto flags = fake->fn<fake_set_board_flags_fn>("fake_set_board_flags");
    uint16_t mainSel = 2, subSel = 0x10;
    // Before board flags are set, the clock is refused without asking the driver.
    EXPECT_EQ(CfgClock(0, &mainSel, &subSel), 0x1012);
    EXPECT_EQ(fake->lastIndex("ex_clock") < fake->calls_seen, true) << "no ex_clock";
    // Flag 0x0800 lets the main selection through and 0x1000 the sub selection: with both, 2 |
    // 0x10 = 0x12 is sent.
    const struct {
        uint32_t flags;
        uint8_t sent;
    } cases[] = {{0x1800, 0x12}, {0x0800, 0x02}, {0x1000, 0x10}};
    for (const auto& c : cases) {
        flags(c.flags);
        EXPECT_EQ(CfgClock(0, &mainSel, &subSel), 0);
        EXPECT_EQ(last("ex_clock"), (std::vector<uint8_t>{c.sent, 0})) << c.flags;
    }
}

TEST_F(CfgTarget, SecurityIdAndPowerOffReset) {
    startChip("fake_ocd.so");
    const uint8_t code[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint16_t result = 7;
    EXPECT_EQ(CfgRsuReadEnable(0, code, &result), 0);
    EXPECT_EQ(result, 1);
    ExSecId sent{0xFFFFFFFF, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0};
    // Two bytes, 5 and 0, precede the ExSecId in the recorded data.
    std::vector<uint8_t> want = {5, 0};
    const std::vector<uint8_t> rec = bytesOf(sent);
    want.insert(want.end(), rec.begin(), rec.end());
    EXPECT_EQ(fake->data(fake->lastIndex("ex_socunitinfo2")), want);
    result = 0;
    EXPECT_EQ(CfgRsuReadEnable(1, code, &result), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CfgRsuReadEnable(2, code, &result), 0x1004);
    EXPECT_EQ(CfgRsuReadEnable(0, nullptr, &result), 0x1004);
    // The driver's code is passed on unchanged and the result reads 0, not accepted.
    fake->answer("ex_socunitinfo2", 0x1A0, 1);
    EXPECT_EQ(CfgRsuReadEnable(0, code, &result), 0x1A0);
    EXPECT_EQ(result, 0);

    uint32_t v = 0;
    EXPECT_EQ(CfgPowerOffResetSW(0, &v), 0);
    EXPECT_EQ(fake->data(fake->lastIndex("ex_socunitinfo2")),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));
    // The preset 5 shows that mode 1 writes its answer.
    v = 5;
    EXPECT_EQ(CfgPowerOffResetSW(1, &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(CfgPowerOffResetSW(2, &v), 0x1004);
    EXPECT_EQ(CfgPowerOffResetSW(0, nullptr), 0x1004);

    // Without internal ROM the code counts as accepted and nothing is sent.
    ASSERT_EQ(CfgSetImem(0, 0x400, 0, 0), 0);
    fake->clear();
    result = 0;
    EXPECT_EQ(CfgRsuReadEnable(0, code, &result), 0);
    EXPECT_EQ(result, 1);
    // The one new call is ex_initimem2; no ex_socunitinfo2 carries the code to the driver.
    EXPECT_EQ(fake->newNames(), std::vector<std::string>{"ex_initimem2"});
}

TEST_F(CfgTarget, FailSafeAndFixedAnswers) {
    startChip("poddrv.so");
    uint16_t v = 0x1234;
    // An unknown mode is refused and leaves the caller's value alone.
    EXPECT_EQ(CfgFailSafeSW(2, &v), 0x400B);
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(CfgFailSafeSW(0, &v), 0);
    ExEnv env{};
    ASSERT_EQ(BrkSetEnv(EX_REF, &env), 0);
    EXPECT_EQ(env.flsafe_sw, 0x1234) << "written into the driver's environment";
    // Cleared so that the 0x1234 below must come from the kernel.
    v = 0;
    EXPECT_EQ(CfgFailSafeSW(1, &v), 0);
    EXPECT_EQ(v, 0x1234);
    // Here 0x300 is returned as it is, while the clock calls turn it into 0x100B.
    fake->answer("ex_setenv", 0x300, 1);
    v = 0x5555;
    EXPECT_EQ(CfgFailSafeSW(0, &v), 0x300);
    EXPECT_EQ(CfgFailSafeSW(1, &v), 0);
    EXPECT_EQ(v, 0x1234) << "a refused setting is not kept";

    EXPECT_EQ(CfgRelocateIOR(1, 2, 3, 4), 0x1012);
    EXPECT_EQ(CfgTrcSize(1, 2, 3), 0x1012);
    EXPECT_EQ(CfgGetRPRM(nullptr, nullptr), 0);
    EXPECT_EQ(CfgIsFlselfEmu(), 0);
    EXPECT_EQ(CfgIsSelfPrgFlash(), 1);
    EXPECT_EQ(CfgIsBpcEmu(), 0);
    EXPECT_EQ(CfgBpcEmuNotify(5, 0), 0x2000u);
    uint32_t off = 7;
    EXPECT_EQ(CfgGetIorOffset(&off), -1);
    EXPECT_EQ(off, 0u);
    // Preset to 9 so that the zero sum shows the outputs were written.
    uint32_t third = 9, first = 9, lastA = 9;
    CfgGetFlselfArea(&first, &lastA, &third);
    EXPECT_EQ(first + lastA + third, 0u);
    EXPECT_EQ(FlashSelfSet(2), 0x1004);
    // The request 1 reaches the driver as 0.
    EXPECT_EQ(FlashSelfSet(1), 2) << "the emulator's answer";
    EXPECT_EQ(fake->calls().back().args[0], 0u);

    uint32_t mask = 0xC000, sel = 1;
    fake->answer("ex_pincont", 0, 1);
    EXPECT_EQ(CfgIEpincont(0, &mask, &sel), 0);
    const FakeCall c = fake->calls().back();
    EXPECT_STREQ(c.name, "ex_pincont");
    EXPECT_EQ(c.args[0], 0u);
    // The caller's own pointer is handed to the driver, not a copy, so mask must stay valid during
    // the call.
    EXPECT_EQ(c.args[1], uint64_t(reinterpret_cast<uintptr_t>(&mask)));
}

} // namespace
