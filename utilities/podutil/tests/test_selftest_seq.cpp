// The self-test sequences and the tests behind them on the sibling test
// drivers: the runner's stop rules and summary, the steps around tests,
// the trace, coverage, executor, CPU, DCU and port tests.
#include "selftest_fake.h"

#include <chrono>

namespace {

class SelfTestSeq : public SelfTestFake {
  protected:
    // LIST run as the page runs it (the overall result OK until a message).
    std::string sequence(SelfTestList list) {
        page.m_overall = 1;
        host.boxes.clear();
        host.overall.clear();
        host.begun.clear();
        RunSequence(page, list);
        return host.boxes.empty() ? std::string() : host.boxes.back().text;
    }
    static std::string summary(const char* title, const std::vector<std::pair<const char*, const char*>>& rows) {
        std::string s = title;
        for (const auto& r : rows)
            s += std::string("\n + ") + r.first + "  : " + r.second + " ";
        return s;
    }
};

TEST_F(SelfTestSeq, Zjq0sRunsItsListAndStopsWhenTheResetIsRefused) {
    load(EMU_ORBPOD_ZJQ0S);
    EXPECT_EQ(sequence(LIST_ZJQ0S),
              summary("ORBPOD ZJQ0S TEST  : OK\n----------------------",
                      {{"EXEC start", "OK"}, {"CPU register test", "OK"}, {"IRAM test", "OK"},
                       {"IROM test", "OK"}, {"PORT test", "OK"}}));
    EXPECT_EQ(host.boxes.size(), 1u) << host.boxes[0].text;
    EXPECT_EQ(host.boxes.back().type, unsigned(MB_OK));
    EXPECT_EQ(host.overall, (std::vector<int>{0, 20, 40, 60, 80, 100}));
    EXPECT_FALSE(drvLoaded()); // ex_exit unloaded it
    // The port rows went out and the step after the port test followed.
    const std::vector<std::string> units = calls("ex_socunitinfo2");
    ASSERT_EQ(units.size(), 1u + 2 * 8 + 1);
    EXPECT_EQ(units[0], "ex_socunitinfo2 0 100 5");
    EXPECT_EQ(units.back(), "ex_socunitinfo2 0 13e 1");

    // Unit 0x100 not answering 1: "Reset cannot be performed." as a stop
    // message, the other four tests not run.
    fake("unit100 0 0 0 0 0");
    ASSERT_EQ(drvEnsureLoaded(), 0);
    EXPECT_EQ(sequence(LIST_ZJQ0S),
              summary("ORBPOD ZJQ0S TEST  : NG\n----------------------",
                      {{"EXEC start", "NG"}, {"CPU register test", "--"}, {"IRAM test", "--"},
                       {"IROM test", "--"}, {"PORT test", "--"}}));
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].text, "Reset cannot be performed.\nStop this self-test.");
    EXPECT_EQ(host.boxes[0].type, unsigned(MB_OK | MB_ICONSTOP));
}

TEST_F(SelfTestSeq, ACancelledTestAsksAndNoEndsTheList) {
    load(EMU_ORBPOD_ZJQ0S);
    fake("target stuck fe00 0 1");
    host.script = {IDCANCEL, IDNO};
    EXPECT_EQ(sequence(LIST_ZJQ0S),
              summary("ORBPOD ZJQ0S TEST  : NG\n----------------------",
                      {{"EXEC start", "OK"}, {"CPU register test", "OK"}, {"IRAM test", "NG"},
                       {"IROM test", "--"}, {"PORT test", "--"}}));
    ASSERT_EQ(host.boxes.size(), 3u);
    EXPECT_EQ(host.boxes[1].text, "IRAM test is aborted.\nContinue the next test?");
    EXPECT_EQ(host.boxes[1].type, unsigned(MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2));
    EXPECT_EQ(host.begun, (std::vector<std::string>{"EXEC start", "CPU register test", "IRAM test"}));
}

TEST_F(SelfTestSeq, PortRowsAndTheirMismatchText) {
    load(EMU_ORBPOD_ZJQ0S);
    EXPECT_EQ(run([&] { return PortTest(page); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(host.bars.back(), 100);
    EXPECT_EQ(host.bars.size(), 16u);
    const std::vector<std::string> writes = calls("ex_sfrwrite 0 0 16");
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[0].rfind("ex_sfrwrite 0 0 16 {0 ff20 fe} {0 ff22 fe} {0 ff23 fe}", 0), 0u);
    fake("fail ex_sfrread c02 1");
    host.answer = IDRETRY;
    EXPECT_EQ(run([&] { return PortTest(page); }), 0);
    // After a failed read that is retried the comparison runs on the list
    // as it was filled (zeros): the bytes that row 0 expects non-zero.
    ASSERT_EQ(host.boxes.size(), 4u); // the failure, then 0xFF02, 0xFF04, 0xFF0C
    EXPECT_EQ(host.boxes[0].text, "During access of memory, the CPU has not responsed. (F0c02)");
    EXPECT_EQ(host.boxes[1].text, "Port error.\naddress:0000FF02  read data:00000000  correct "
                                  "data:0000000F\n(output data:01,  port mode address:0000FF22 "
                                  "data:FE)");
}

TEST_F(SelfTestSeq, InterfaceListAndItsDcuEasyTest) {
    const struct {
        const char* setup;
        const char* result;
        size_t boxes;
    } cases[] = {
        {"dcu 4 1234850e", "OK", 0},  // the upper half is free
        {"dcu 4 85e2", "OK", 0},      // accepted by the easy test
        {"dcu 4 850f", "??", 1},      // one bit more: undecided
        {"word 20000004 200", "--", 0}, // not this interface: not run
    };
    link("poddrvw.so", "poddrvw.so");
    for (const auto& c : cases) {
        fake("reset");
        fake(c.setup);
        drvSetKind(EMU_TAPSTICK_WYQ0);
        ASSERT_EQ(drvEnsureLoaded(), 0);
        EXPECT_EQ(sequence(LIST_INTERFACE),
                  std::string("CARDPROBE-W/ZT-WYQ0TAPS TEST \n-----------------------------------") +
                      "\n + ICE register buffer test  : OK \n + DCU register easy test  : " + c.result + " ")
            << c.setup;
        ASSERT_EQ(host.boxes.size(), c.boxes + 1) << c.setup;
        if (c.boxes) {
            EXPECT_EQ(host.boxes[0].text, "DCU register initial value error.\naddress:04  read "
                                          "data:0000850F  correct data:0000850E");
        }
        fake("word 20000004 0");
    }
    const std::vector<std::string> jtag = calls("ex_jtagtest");
    EXPECT_EQ(jtag.size(), 6u); // both calls of the three that ran
    EXPECT_EQ(jtag.back(), "ex_jtagtest 2 cccccccc");
}

TEST_F(SelfTestSeq, Wyq0SkipsByBoardAndRunsEightTests) {
    load(EMU_ORBPOD_WYQ0, "boardinfo 40 0200\n");
    // CPU board 2, memory board but no coverage board, entry 5 not 0x13.
    page.m_boardInfo[64] = 2;
    page.m_boardInfo[44] = 0x10;
    EXPECT_EQ(Wyq0SkipMask(page.m_boardInfo),
              (1u << 2) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sequence(LIST_WYQ0),
              summary("ORBPOD WYQ0 TEST  : OK\n----------------------",
                      {{"ICE register test", "OK"}, {"ICE register buffer test", "OK"},
                       {"Trace memory test", "OK"}, {"DCU register test", "OK"},
                       {"EXEC start", "OK"}, {"CPU register test", "OK"}, {"IRAM test", "OK"},
                       {"Emulation memory test", "OK"}}));
    std::printf("WYQ0 sequence on the fake: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    EXPECT_EQ(host.boxes.size(), 1u) << host.boxes[0].text;
    EXPECT_EQ(host.overall, (std::vector<int>{0, 12, 25, 37, 50, 62, 75, 87, 100}));
    EXPECT_EQ(host.begun.size(), 8u);
    // The executor record and the internal memory sizes.
    const std::vector<std::string> exec = calls("ex_init");
    ASSERT_EQ(exec.size(), 2u);
    EXPECT_EQ(exec[0], "ex_initexec 0 \\NODEVFILE\\ 1f");
    EXPECT_EQ(exec[1], "ex_initimem 100000 3ff0000 f000 0 0");
    // For CPU board 3 the reset value of 0xF2 keeps bit 29.
    EXPECT_EQ(fake("boardinfo 40 0300"), "ok");
    EXPECT_EQ(fake("dcu f2"), "ok 22003046");
    EXPECT_EQ(Wyq0SkipMask(page.m_boardInfo) & (1u << 12), 0u);
    page.m_boardInfo[48] = 0x01;
    page.m_boardInfo[49] = 0x50; // model 0x5001
    EXPECT_NE(Wyq0SkipMask(page.m_boardInfo) & (1u << 12), 0u);
}

TEST_F(SelfTestSeq, Wyq0DcuRegistersAndTheClockMessages) {
    load(EMU_ORBPOD_WYQ0, "boardinfo 40 0300\n");
    page.m_boardInfo[64] = 3;
    EXPECT_EQ(run([&] { return DcuRegisterTest(page); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    // CPU board 2 expects 0x02003046 in 0xF2: the fake still reads board 3's.
    page.m_boardInfo[64] = 2;
    fake("reset");
    host.answer = IDRETRY;
    EXPECT_EQ(run([&] { return DcuRegisterTest(page); }), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "DCU register initial value error.\naddress:F2  read "
                                  "data:22003046  correct data:02003046");

    // A clock register bit stuck: the first mismatch in a test without
    // earlier messages names the likely cause, later ones do not.
    page.m_boardInfo[64] = 3;
    fake("reset");
    fake("dcuregs stuck 60 0 1"); // register 0x18, bit 0
    host.boxes.clear();
    host.script = {IDRETRY, IDCANCEL};
    EXPECT_EQ(run([&] { return DcuRegisterTest(page); }), -1);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].text, "DCU register error.\naddress:18 read  data:00000001  correct "
                                  "data:00000000\nIt may has no clock.");
    EXPECT_EQ(host.boxes[1].text.rfind("DCU register error.\naddress:18  read data:", 0), 0u);

    // A failed write presented once; Cancel ends the test with its code.
    fake("dcuregs stuck 60 0 off");
    fake("reset");
    fake("fail ex_dcuregwrite c70 1");
    host.boxes.clear();
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return DcuRegisterTest(page); }), 0xC70);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "DCU cannot be accessed. (F0c70)");
}

TEST_F(SelfTestSeq, Wyq0CpuRegistersThroughBothCopies) {
    load(EMU_ORBPOD_WYQ0);
    EXPECT_EQ(run([&] { return CpuRegisterTest(page, EMU_ORBPOD_WYQ0); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(page.m_done, 146u);
    EXPECT_EQ(host.bars.back(), 100);
    // Upper bits beyond 0x0FFFFFFF in 0x118 are compared: reported.
    fake("cpuor 80000000");
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return CpuRegisterTest(page, EMU_ORBPOD_WYQ0); }), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "CPU register error.\nRegID:0001  read data:80000000  correct data:00000000");
}

TEST_F(SelfTestSeq, Zjq0rCpuRegistersIgnoreUpperBits) {
    load(EMU_ORBPOD_ZJQ0R);
    fake("cpuor ffff0000");
    EXPECT_EQ(run([&] { return CpuRegisterTest(page, EMU_ORBPOD_ZJQ0R); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(host.bars.size(), 2u * 73);
    EXPECT_EQ(host.bars.back(), 100);
    fake("cpuor 1");
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return CpuRegisterTest(page, EMU_ORBPOD_ZJQ0R); }), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "CPU register error.\nRegID:0100  read data:00000001  correct data:00000000");
}

TEST_F(SelfTestSeq, Zjq0rTraceFramesAndTheirTwelveBitWord) {
    load(EMU_ORBPOD_ZJQ0R);
    EXPECT_EQ(run([&] { return TraceMemoryTest(page, EMU_ORBPOD_ZJQ0R); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(page.m_done, 0x800000u);
    // Frame 18 of the inverted run: P73 entries 72, 0, 1, 2 inverted, the
    // last one on 12 bits.
    char expect[64];
    std::snprintf(expect, sizeof expect, "ok %08x", ~kP73[72]);
    EXPECT_EQ(fake("word 40000120"), expect);
    EXPECT_EQ(fake("word 40000124"), "ok ffffffff");
    EXPECT_EQ(fake("word 40000128"), "ok fffffffe");
    EXPECT_EQ(fake("word 4000012c"), "ok 00000ffd");
    // An upper bit of the 12-bit word: reported against the expected word
    // as generated.
    fake("stuck 4000000c 14 1");
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return TraceMemoryTest(page, EMU_ORBPOD_ZJQ0R); }), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Trace memory error.\nframe:00000000-3  read data:00100004  "
                                  "correct data:00000004");
}

TEST_F(SelfTestSeq, Zjq0rFlashFirmwareCallNeverStopsTheRun) {
    load(EMU_ORBPOD_ZJQ0R);
    fake("fail ex_svfwmemread 400");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sequence(LIST_ZJQ0R),
              summary("ORBPOD ZJQ0R TEST  : OK\n----------------------",
                      {{"ICE register test", "OK"}, {"IROM test", "OK"}, {"IRAM test", "OK"},
                       {"Trace memory test", "OK"}, {"Coverage memory test", "OK"},
                       {"EXEC start", "OK"}, {"CPU register test", "OK"}}));
    std::printf("ZJQ0R sequence on the fake: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    EXPECT_EQ(page.m_total, 0x23D1BC0u); // the coverage test's work stands
    EXPECT_EQ(calls("ex_svfw"), (std::vector<std::string>{"ex_svfwmemwrite 03ff7000 8"}));
}

TEST_F(SelfTestSeq, Wyq0TraceStopsTheSequenceAndItsFrameTable) {
    load(EMU_ORBPOD_WYQ0);
    EXPECT_EQ(run([&] { return TraceMemoryTest(page, EMU_ORBPOD_WYQ0); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(page.m_done, 0x100000u);
    // The inverted run's table: frames 0, 1, 160, 161, 319, 320-322, 323 + j.
    const struct {
        uint32_t frame;
        const char* words;
    } frames[] = {
        {0, "ok ffffffff ffffffff ffffffff ffffffff ffffffff"},
        {1, "ok fffffffe ffffffff ffffffff ffffffff ffffffff"},
        {160, "ok ffffffff ffffffff ffffffff ffffffff 7fffffff"},
        {161, "ok fffffffc ffffffff ffffffff ffffffff ffffffff"},
        {319, "ok ffffffff ffffffff ffffffff ffffffff 3fffffff"},
        {320, "ok aaaaaaaa aaaaaaaa aaaaaaaa aaaaaaaa aaaaaaaa"},
        {322, "ok 99999999 99999999 99999999 99999999 99999999"},
        {323, "ok 00000000 00000000 00000000 00000000 00000000"},
        {324, "ok 00000001 00000000 00000000 00000000 00000000"},
        {645, "ok 66666666 66666666 66666666 66666666 66666666"},
        {646, "ok fbfcfdfe f7f8f9fa f3f4f5f6 eff0f1f2 ebecedee"}, // counter bytes from 1, inverted
    };
    for (const auto& f : frames) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "frame %x", f.frame);
        EXPECT_EQ(fake(cmd), f.words) << f.frame;
    }
    // A stuck trace bit: 0xF03 with the frame and word.
    fake("frames stuck 0 0 1"); // frame 0, word 0
    host.answer = IDCANCEL;
    EXPECT_EQ(run([&] { return TraceMemoryTest(page, EMU_ORBPOD_WYQ0); }), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Trace memory error.\nframe:00000000-0  read data:00000001  "
                                  "correct data:00000000");
    // 0x10000008 not 0x3FFFF: a stop message, the test answers -2.
    fake("stuck 10000008 11 0");
    host.boxes.clear();
    EXPECT_EQ(run([&] { return TraceMemoryTest(page, EMU_ORBPOD_WYQ0); }), -2);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ICE register error.\naddress:10000008  read data:0001FFFF  "
                                  "correct data:0003FFFF\nStop this self-test.");
}

TEST_F(SelfTestSeq, Wyq0CoverageChunksAndAWrongControlWord) {
    load(EMU_ORBPOD_WYQ0);
    fake("stuck 30000004 1 1"); // 0x15 reads 0x17
    fake("record emu 1");
    EXPECT_EQ(run([&] { return CoverageMemoryTest(page, EMU_ORBPOD_WYQ0); }), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ICE register initial value error.\naddress:30000004  read "
                                  "data:00000017  correct data:00000015");
    EXPECT_EQ(page.m_testResult, 2);
    EXPECT_EQ(page.m_done, 0x400000u); // Retry went on to the memory
    std::vector<std::string> writes = calls("E_Command 30");
    writes.erase(std::remove_if(writes.begin(), writes.end(),
                                [](const std::string& w) { return w.rfind("E_Command 3000", 0) == 0; }),
                 writes.end());
    ASSERT_EQ(writes.size(), 2u * 1058);
    EXPECT_EQ(writes[1056], "E_Command 301ffc00 992");
    EXPECT_EQ(writes[1057], "E_Command 301fffe0 32");
    // The cells keep three bits a byte, as P31 and its inverse need.
    fake("stuck 30000004 1 off");
    host.boxes.clear();
    EXPECT_EQ(run([&] { return CoverageMemoryTest(page, EMU_ORBPOD_WYQ0); }), 0);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes[0].text;
    EXPECT_EQ(fake("word 30100000"), "ok 07070707"); // ~P31[0] under the cells
}

TEST_F(SelfTestSeq, PreparationStepsReadTheVersions) {
    load(EMU_ORBPOD_ZJQ0S, "env 30 EXEC V1.20\n");
    EXPECT_EQ(PrepareSequence(page, EMU_ORBPOD_ZJQ0S), 0);
    EXPECT_STREQ(page.m_executorText, "EXEC:V1.20");
    // Unit 0x100 not answering 1: no executor text, still 0; a failing
    // ex_initexec answers its code.
    std::memset(page.m_executorText, 0, sizeof page.m_executorText);
    fake("unit100 0 0 0 0 0");
    EXPECT_EQ(PrepareSequence(page, EMU_ORBPOD_ZJQ0S), 0);
    EXPECT_STREQ(page.m_executorText, "");
    drvCall::ex_exit(1);
    fake("fail ex_initexec 1a6 1");
    EXPECT_EQ(PrepareSequence(page, EMU_ORBPOD_ZJQ0S), 0x1A6);
    EXPECT_EQ(calls("ex_initexec").size(), 2u); // the first two runs'
}

TEST_F(SelfTestSeq, Zjq0rPreparationReadsMonitorAndFlashVersions) {
    load(EMU_ORBPOD_ZJQ0R, "env 90 ZJQ0R Monitor V3.02\nenv c0 Flash E1.5a x\n");
    EXPECT_EQ(PrepareSequence(page, EMU_ORBPOD_ZJQ0R), 0);
    EXPECT_STREQ(page.m_monitorVersion, "V3.02");
    EXPECT_STREQ(page.m_flashVersion, "E1.5a");
    EXPECT_EQ(calls("ex_initexec"), (std::vector<std::string>{"ex_initexec 0 \\NODEVFILE\\"}));
}

TEST(SelfTestTokens, VersionAndExecutorRules) {
    const struct {
        const char* text;
        const char* token;
        const char* executor;
    } cases[] = {
        {"Monitor V2.45 x", "V2.45", "Monitor:V2.45"},
        {"Mon E2.45b", "E2.45b", "Mon:E2.45b"},
        {"V2.45", "", "V2.45"},
        {"EXEC V1.20", "V1.20", "EXEC:V1.20"},
        {"EXEC ", "", "EXEC "},
        {"name Vx1 V3_1-2", "V3_1", "name Vx1:V3_1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionToken(c.text), c.token) << c.text;
        EXPECT_EQ(executorText(c.text), c.executor) << c.text;
    }
}

} // namespace
