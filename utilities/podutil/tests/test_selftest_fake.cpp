// The self-test's binding and tests of the other emulator kinds, through
// the sibling test drivers.
#include "selftest_fake.h"

namespace {

TEST_F(SelfTestFake, BindingOfTheSiblingLibraries) {
    // Kind 5 loads the WYQ0 library and becomes 2; without a session the
    // guarded exit unloads without calling the driver.
    link("poddrvw.so", "poddrvw.so");
    EXPECT_EQ(drvCall::ex_exit(1), 2);
    drvSetKind(EMU_TAPSTICK_WYQ0);
    uint8_t info[kBoardInfoSize];
    std::memset(info, 0xAA, sizeof info);
    EXPECT_EQ(drvCall::ex_boardinfo(info), 0);
    EXPECT_EQ(drvKind(), EMU_ORBPOD_WYQ0);
    EXPECT_STREQ(reinterpret_cast<char*>(info), "V1.60");
    EXPECT_EQ(drvCall::ex_exit(1), 0);
    EXPECT_FALSE(drvLoaded());
    EXPECT_TRUE(calls("ex_exit").empty());

    // A failed ex_initexec: no session, EXIT unloads without ex_exit; then
    // every call answers 2.
    fake("fail ex_initexec 100 1");
    // The WYQ0 driver's executor record: the device-file path at offset 30.
#pragma pack(push, 1)
    struct {
        uint8_t head[30];
        const char* devfile;
    } inf{};
#pragma pack(pop)
    inf.devfile = "\\NODEVFILE\\";
    EXPECT_EQ(drvCall::ex_initexec(nullptr, 0, &inf), 0x100);
    EXPECT_FALSE(drvSessionOpen());
    EXPECT_EQ(drvCall::ex_exit(1), 0);
    EXPECT_TRUE(calls("ex_exit").empty());
    uint32_t w = 0;
    EXPECT_EQ(drvCall::D_Command(0, 4, &w), 2);
    EXPECT_EQ(drvCall::ex_reset(0), 2);
    // A session: EXIT calls the driver's ex_exit (mode 1) and unloads.
    EXPECT_EQ(drvCall::ex_initexec(nullptr, 0, &inf), 0);
    EXPECT_TRUE(drvSessionOpen());
    EXPECT_EQ(drvCall::ex_exit(1), 0);
    EXPECT_EQ(calls("ex_"), (std::vector<std::string>{"ex_initexec 0 \\NODEVFILE\\ 0", "ex_exit 1"}));
    EXPECT_FALSE(drvLoaded());
}

TEST_F(SelfTestFake, ALibraryWithoutBoardInfoIsFreedNamingIt) {
    link("poddrvw_noboard.so", "poddrvs.so");
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    drvSetKind(EMU_ORBPOD_ZJQ0S);
    EXPECT_EQ(drvEnsureLoaded(), kDrvNotLoaded);
    EXPECT_FALSE(drvLoaded());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Error: GetProcAddress: 0x0000007F\nThe specified procedure "
                                     "could not be found.\r\nex_boardinfo");
    EXPECT_EQ(drvCall::ex_exit(1), 2);
}

TEST_F(SelfTestFake, Zjq0rRegistersAndTheirResetValuesUnderTheMask) {
    load(EMU_ORBPOD_ZJQ0R);
    size_t n = 0;
    const IceRegSpec* rows = iceRegTable(EMU_ORBPOD_ZJQ0R, &n);
    ASSERT_EQ(n, 358u);
    EXPECT_EQ(run([&] { return IceRegisterTest(page, rows, n); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(host.bars.back(), 100);
    // Writable 0: always written 0.
    EXPECT_EQ(fake("word 8022000"), "ok 00000000");

    // 0x08041000 must read 0x00008703 under 0xFFC67884; bits outside the
    // mask do not count.
    const struct {
        const char* value;
        size_t boxes;
    } cases[] = {{"18703", 0}, {"8707", 1}, {"8603", 1}};
    for (const auto& c : cases) {
        host.boxes.clear();
        host.answer = IDCANCEL;
        fake(std::string("word 8041000 ") + c.value);
        const int rc = run([&] { return IceRegisterTest(page, rows, n); });
        ASSERT_EQ(host.boxes.size(), c.boxes) << c.value;
        if (!c.boxes) continue;
        EXPECT_EQ(rc, -1);
        char text[120];
        std::snprintf(text, sizeof text,
                      "ICE register initial value error.\naddress:08041000  read data:%08X  "
                      "correct data:00008703",
                      unsigned(std::strtoul(c.value, nullptr, 16)));
        EXPECT_EQ(host.boxes[0].text, text);
    }
}

TEST_F(SelfTestFake, Wyq0RegisterChecksComeBeforeTheTable) {
    load(EMU_ORBPOD_WYQ0);
    size_t n = 0;
    const IceRegSpec* rows = iceRegTable(EMU_ORBPOD_WYQ0, &n);
    ASSERT_EQ(n, 169u);
    EXPECT_EQ(run([&] { return IceRegisterTestWyq0(page, rows, n); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(host.bars.front(), 0);
    EXPECT_EQ(host.bars[1], 1);
    EXPECT_EQ(host.bars.size(), 2u + 73);
    EXPECT_EQ(host.bars.back(), 100);
    EXPECT_EQ(fake("word 10000004"), "ok 0008edb7"); // P73[72] | set 1, under 0xFFFFF

    // 0x20000000 without bit 18: 0xF0D before any table row is read.
    fake("reset");
    fake("word 20000000 80000");
    fake("record emu 1");
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return IceRegisterTestWyq0(page, rows, n); }), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ICE register initial value error.\naddress:20000000  read "
                                  "data:00080000  correct data:000C0000");
    EXPECT_EQ(calls("D_Command"),
              (std::vector<std::string>{"D_Command 10030000 4", "D_Command 60000018 4",
                                        "D_Command 20000000 4"}));

    // An early control board (1, version 1.xx): 10b in bits 16-17 of
    // 0x60000004 is reported; a later board is not checked.
    fake("reset");
    fake("word 20000000 c0000");
    fake("word 60000004 20000");
    host.boxes.clear();
    EXPECT_EQ(run([&] { return IceRegisterTestWyq0(page, rows, n); }), 0);
    EXPECT_TRUE(host.boxes.empty());
    page.m_boardInfo[56] = 1;
    page.m_boardInfo[59] = 1;
    fake("reset");
    calls("");
    EXPECT_EQ(run([&] { return IceRegisterTestWyq0(page, rows, n); }), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ICE register initial value error.\naddress:60000004  read "
                                  "data:00020000  correct data:00030000");
    EXPECT_TRUE(calls("D_Command 10000004").empty());
}

TEST_F(SelfTestFake, RegisterBuffersCompareTheirCellsOnly) {
    load(EMU_ORBPOD_WYQ0);
    // The cells keep only their bits (three of a byte at 0x60001000); the
    // test passes because it compares those only.
    EXPECT_EQ(run([&] { return IceRegisterBufferTest(page, false); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(page.m_done, 219u);
    std::vector<int> steps = host.bars;
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    EXPECT_EQ(steps.size(), 101u); // 0 to 100, one step a pass
    // Word n of the last pass holds P73[(72 + n) mod 73] under its cell bits.
    EXPECT_EQ(fake("word 60001008"), "ok 00000001"); // P73[1]
    EXPECT_EQ(fake("word 60001010"), "ok 00000004"); // P73[3]
    EXPECT_EQ(fake("word 60001014"), "ok 00000000"); // P73[4] = 8, not kept
    EXPECT_EQ(fake("word 10061030"), "ok 00000400"); // P73[11]
    EXPECT_EQ(fake("word 10061034"), "ok 00000000"); // P73[12] = 0x800, not kept

    // A stuck bit outside the cell bits is no finding; one inside is (F02,
    // word address, read, expected), and Cancel ends the test.
    fake("stuck 60001000 3 1");
    host.bars.clear();
    EXPECT_EQ(run([&] { return IceRegisterBufferTest(page, false); }), 0);
    EXPECT_TRUE(host.boxes.empty());
    fake("stuck 60001000 1 1"); // bit 3 still reads 1: no finding
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return IceRegisterBufferTest(page, false); }), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "ICE register error.\naddress:60001000  read data:0000000A  correct data:00000008");

    // The interface's one buffer: 73 steps.
    host.boxes.clear();
    EXPECT_EQ(run([&] { return IceRegisterBufferTest(page, true); }), 0);
    EXPECT_EQ(page.m_total, 73u);
    EXPECT_EQ(page.m_done, 73u);
}

TEST_F(SelfTestFake, Zjq0sAreasWriteP25ThenCounterBytes) {
    load(EMU_ORBPOD_ZJQ0S);
    EXPECT_EQ(run([&] { return TargetMemoryTest(page, EMU_ORBPOD_ZJQ0S, "IRAM test"); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(page.m_done, 256u);
    EXPECT_EQ(host.bars.back(), 100);
    // 64 words a call, normal then inverted.
    EXPECT_EQ(calls("ex_mem"),
              (std::vector<std::string>{"ex_memwrite 0 0000fe00 2 64 0", "ex_memread 0 0000fe00 100 2",
                                        "ex_memwrite 0 0000fe00 2 64 0", "ex_memread 0 0000fe00 100 2"}));
    // Inverted: P25 then counter bytes from 1, each XORed with 0xFF.
    EXPECT_EQ(target(0xFE00), 0xFBFDFEFFu);
    EXPECT_EQ(target(0xFE18), 0xFCFDFE48u); // P25[24] = 0xB7, then counter 1, 2, 3
    EXPECT_EQ(target(0xFE1C) & 0xFF, 0xFBu);

    // A bit stuck at 1: 0xF09 with the name where a clear bit is expected
    // (byte 0x100 is counter byte 0xE8: the normal call only); Retry goes on.
    fake("target stuck 100 0 1");
    EXPECT_EQ(run([&] { return TargetMemoryTest(page, EMU_ORBPOD_ZJQ0S, "IROM test"); }), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "IROM error.\naddress:00000100  read data:EBEAE9E9  correct "
                                  "data:EBEAE9E8");
    EXPECT_EQ(page.m_done, 8192u);
    EXPECT_EQ(page.m_testResult, 2);
    EXPECT_EQ(calls("ex_memwrite").size(), 16u);
}

TEST_F(SelfTestFake, Wyq0RoutineLeavesTheCounterPartToADriverThatFillsIt) {
    load(EMU_ORBPOD_WYQ0);
    // Probe answered 0x400: only the table words, then the fill call.
    EXPECT_EQ(run([&] { return TargetMemoryTest(page, EMU_ORBPOD_WYQ0, "IRAM test"); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(page.m_done, 0xF000u);
    EXPECT_EQ(calls("ex_memwrite"),
              (std::vector<std::string>{"ex_memwrite 0 03ff0000 2 73 0", "ex_memwrite 0 03ff0000 2 73 0"}));
    // The inverted call: P73[0] becomes 0xFFFFFFFF, the first counter byte 0xFE.
    EXPECT_EQ(target(0x3FF0000), 0xFFFFFFFFu);
    EXPECT_EQ(target(0x3FF0000 + 292) & 0xFF, 0xFEu);

    // More than one chunk (0x34000 bytes a chunk): the counter byte at
    // which each chunk begins.
    EXPECT_EQ(run([&] { return TargetMemoryTest(page, EMU_ORBPOD_WYQ0, "IROM (VM) test"); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    const std::vector<std::string> fills = calls("DebugMemTestDataWrite");
    ASSERT_EQ(fills.size(), 2u * 5 * 2); // probe and fill, five chunks, two calls
    EXPECT_EQ(fills[1], "DebugMemTestDataWrite 00100124 00133ffc 1 00000000");
    char second[80];
    std::snprintf(second, sizeof second, "DebugMemTestDataWrite 00134000 00167ffc %x 00000000",
                  (0x34000 - 292) % 254 + 1);
    EXPECT_EQ(fills[3], second);

    // A driver without the fill (answer 2): every chunk written in full.
    fake("memtest 2");
    EXPECT_EQ(run([&] { return TargetMemoryTest(page, EMU_ORBPOD_WYQ0, "IROM (Non-Interleave) test"); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    const std::vector<std::string> writes = calls("ex_memwrite");
    ASSERT_EQ(writes.size(), 10u);
    EXPECT_EQ(writes[0], "ex_memwrite 0 00000000 2 53248 0");
    // Inverted P136: the 64-bit 0 and then 1, low word first.
    EXPECT_EQ(target(0), 0xFFFFFFFFu);
    EXPECT_EQ(target(4), 0xFFFFFFFFu);
    EXPECT_EQ(target(8), 0xFFFFFFFEu);
}

TEST_F(SelfTestFake, Wyq0EmulationMemorySetUpAndAFailedSfrWrite) {
    load(EMU_ORBPOD_WYQ0);
    fake("fail ex_sfrwrite c43 1");
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return TargetMemoryTest(page, EMU_ORBPOD_WYQ0, "Emulation memory test"); }),
              0xC43);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ICE register cannot be accessed. (F0c43)");
    std::vector<std::string> setup = calls("ex_");
    ASSERT_GE(setup.size(), 4u);
    EXPECT_EQ(setup[0], "ex_mapping 0 11 00000000 00ffffff");
    EXPECT_EQ(setup[1], "ex_reset 2");
    EXPECT_EQ(setup[2], "ex_dcuregwrite f1 00000100");
    EXPECT_EQ(fake("word 60000028"), "ok 00100000");
    EXPECT_EQ(fake("word 40000054"), "ok 00000101");
    EXPECT_EQ(fake("word 4000006c"), "ok 00000711");
    EXPECT_EQ(fake("word 4000008c"), "ok 00000f19");
    // Without the switch the items go out and the memory passes.
    host.boxes.clear();
    EXPECT_EQ(run([&] { return TargetMemoryTest(page, EMU_ORBPOD_WYQ0, "Emulation memory test"); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(calls("ex_sfrwrite"),
              (std::vector<std::string>{
                  "ex_sfrwrite 0 0 5 {1 42 ff} {1 44 ffff} {1 46 ff} {0 4a 53} {0 454 ff}"}));
}

TEST_F(SelfTestFake, Zjq0rAreasPassWithTheScaledBar) {
    load(EMU_ORBPOD_ZJQ0R);
    for (const char* name : {"IRAM test", "IROM test"}) {
        EXPECT_EQ(run([&] { return EmuSpaceMemoryTest(page, EMU_ORBPOD_ZJQ0R, name); }), 0) << name;
        EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
        EXPECT_EQ(page.m_done, page.m_total);
        EXPECT_EQ(host.bars.back(), 100);
    }
    EXPECT_EQ(page.m_total, 0x936D000u);
    // A byte a word: an upper bit does not count.
    fake("stuck 1103000 8 1");
    EXPECT_EQ(run([&] { return EmuSpaceMemoryTest(page, EMU_ORBPOD_ZJQ0R, "IRAM test"); }), 0);
    EXPECT_EQ(page.m_total, 0xD8FE00u);
    EXPECT_TRUE(host.boxes.empty());
    // "Coverage" areas report 0xF0A without the name.
    fake("stuck 3000000 0 1");
    host.answer = IDCANCEL;
    page.StartWork(2 * 4 * 73);
    EXPECT_EQ(AreaTest32(page, {0x3000000, 0x3000004, "Coverage"}, true), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "Coverage memory error.\naddress:03000000  read data:00000001  correct data:00000000");
}

} // namespace
