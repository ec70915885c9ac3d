// The connection check and its mutexes, the opening sequence, ex_exit and
// the environment record, against hwsim's ORBPOD.
#include "pod_session_util.h"
#include "podsess.h"

#include <ctrc.h>
#include <podmon.h>

#include <cstring>

namespace {

using PodConnect = PodSession;
using PodOpen = PodSession;

// What a helper process sees of a named mutex: true when it exists.
bool mutexExists(hwsimtest::Child& helper, const std::string& name) {
    // rfind with position 0 only tests whether the reply starts with "ok", so any detail after it
    // is ignored. Asking from another process shows what other programs would find.
    return helper.call("openmutex " + name).rfind("ok", 0) == 0;
}

TEST_F(PodConnect, WithoutTheIniTheFirstEmulatorAndOneMutex) {
    // With two emulators present and no ini file, the choice has to fall on P1.
    ASSERT_TRUE(sim->ok("plug orbpod:instance=P2"));
    BoardInfo b{};
    ASSERT_EQ(pod::ex_boardinfo(&b), 0);
    EXPECT_STREQ(pod_device_path(), kPodPath);
    hwsimtest::Child helper = hwsimtest::startHelper();
    EXPECT_TRUE(mutexExists(helper, "poddrv hCmdExecutMutexFlag"));
    // The second flag and the mutex named after the device appear only when the ini file names a
    // device.
    EXPECT_FALSE(mutexExists(helper, "poddrv hCmdExecutMutexFlag2"));
    EXPECT_FALSE(mutexExists(helper, std::string("ZJQ0ORBPOD USB=") + kPodEntry));
}

TEST_F(PodConnect, DeviceInstanceIdChoosesByTheStartOfThePath) {
    ASSERT_TRUE(sim->ok("plug orbpod:instance=P2"));
    // The value matches although it has backslashes where the device path has #, a lower-case p2
    // and a trailing comment.
    ini("[Settings]\nDeviceInstanceID=USB\\VID_0409&PID_01C0\\p2 ; the second one\n");
    BoardInfo b{};
    ASSERT_EQ(pod::ex_boardinfo(&b), 0);
    std::string p2 = kPodEntry;
    p2.replace(p2.find("#P1#"), 4, "#P2#");
    EXPECT_EQ(std::string(pod_device_path()), "\\\\?\\" + p2);
    hwsimtest::Child helper = hwsimtest::startHelper();
    // With a device named in the ini file, the first flag's name carries the path too, so programs
    // using different emulators do not block each other.
    EXPECT_TRUE(mutexExists(helper, "poddrv hCmdExecutMutexFlag " + p2));
    EXPECT_TRUE(mutexExists(helper, "poddrv hCmdExecutMutexFlag2"));
    EXPECT_TRUE(mutexExists(helper, "ZJQ0ORBPOD USB=" + p2));
    // 258 is the Windows WAIT_TIMEOUT. A wait of zero fails because the driver owns this mutex and
    // has not merely opened it.
    EXPECT_EQ(helper.call("own 0 ZJQ0ORBPOD USB=" + p2), "ok 258") << "held by the driver";
}

TEST_F(PodConnect, AnUnmatchedComPortIsThePath) {
    ini("[Settings]\nDeviceInstanceID=COM3\n");
    BoardInfo b{};
    EXPECT_EQ(pod::ex_boardinfo(&b), 0x0100);
    hwsimtest::Child helper = hwsimtest::startHelper();
    // COM3 matches no device, so the text itself completes the mutex name, and the mutex outlives
    // the failed connection.
    EXPECT_TRUE(mutexExists(helper, "ZJQ0ORBPOD USB=COM3")) << "held until detach";
    EXPECT_FALSE(mutexExists(helper, "poddrv hCmdExecutMutexFlag2"));
    EXPECT_STREQ(pod_device_path(), "");
    // The second attempt must not take the driver's own mutex for another program's: the answer is
    // again 0x0100 and not 0x010A.
    EXPECT_EQ(pod::ex_boardinfo(&b), 0x0100) << "tried again, still no device";
}

TEST_F(PodConnect, AnotherProgramKeepsEveryCallOff) {
    hwsimtest::Child helper = hwsimtest::startHelper();
    // The helper must create the mutex before the driver's first call, since the check is made on
    // that call.
    ASSERT_EQ(helper.call("mutex poddrv hCmdExecutMutexFlag"), "ok 0");
    BoardInfo b{};
    EXPECT_EQ(pod::ex_boardinfo(&b), 0x010A);
    EXPECT_STREQ(b.ident, "E0.00?") << "only the version text";
    ASSERT_EQ(helper.call("close poddrv hCmdExecutMutexFlag"), "ok");
    // The mutex is gone by now, yet the refusal stays. This differs from a missing device
    // (0x0100), which is looked for again on the next call.
    EXPECT_EQ(pod::ex_boardinfo(&b), 0x010A) << "cached";
    ExEnvInfo env{};
    EXPECT_EQ(pod::ex_getenv(&env), 0x010A);
    EXPECT_EQ(pod::ex_initexec(nullptr, 0, &inf), 0x010A);
}

TEST_F(PodConnect, AProgramHoldingTheFirstFlagOnlyIsBusy) {
    ini("[Settings]\nDeviceInstanceID=usb#vid_0409\n");
    hwsimtest::Child helper = hwsimtest::startHelper();
    ASSERT_EQ(helper.call("mutex poddrv hCmdExecutMutexFlag"), "ok 0");
    BoardInfo b{};
    // Naming a device does not get past a program that holds the plain flag: it may be using any
    // emulator, so the driver still reports busy.
    EXPECT_EQ(pod::ex_boardinfo(&b), 0x010A);
    EXPECT_EQ(helper.call("close poddrv hCmdExecutMutexFlag"), "ok");
}

TEST_F(PodConnect, PluggingInConnectsTheNextCall) {
    // Unplugged before the first call, so the driver starts with no device and has to find it
    // later without being reloaded.
    ASSERT_TRUE(sim->ok("unplug P1"));
    BoardInfo b{};
    EXPECT_EQ(pod::ex_boardinfo(&b), 0x0100);
    ExEnvInfo env{};
    EXPECT_EQ(pod::ex_getenv(&env), 0x0100);
    ASSERT_TRUE(sim->ok("plug orbpod:instance=P1"));
    EXPECT_EQ(pod::ex_boardinfo(&b), 0);
    EXPECT_STREQ(pod_device_path(), kPodPath);
}

TEST_F(PodOpen, OpeningSequenceSetsEmulatorMonitorAndTarget) {
    ASSERT_EQ(initexec(podSample("df0520")), 0);
    EXPECT_TRUE(pod_session_open());
    const uint8_t* trace = ctrc_section();
    ASSERT_TRUE(trace);
    // The size is stored low byte first and serves as the offset of the path, which starts right
    // where the text area ends.
    const uint16_t at = uint16_t(trace[CTRC_OFF_SIZE] | trace[CTRC_OFF_SIZE + 1] << 8);
    EXPECT_EQ(reinterpret_cast<const char*>(trace + at), podSample("df0520"))
        << "the device file's path at the end of the call trace's text area";
    EXPECT_EQ(wordAt(0x8000000), 0x0Cu);
    EXPECT_NE(wordAt(0xE2400), 0u) << "the monitor started";
    EXPECT_EQ(wordAt(0x8000020), 0u);
    EXPECT_EQ(wordAt(0x8000004), 1u);
    // Built low byte first from the image. The mask then keeps the upper half, and the lower half
    // must read 0x1000 whatever the image holds there, so the opening has patched this word.
    uint32_t image = 0; // the monitor image's word there
    for (int i = 0; i < 4; ++i)
        image |= uint32_t(podmon_byte(4 + uint32_t(i))) << (8 * i);
    EXPECT_EQ(wordAt(0x80004), (image & ~0xEFFFu) | 0x1000);
    // The emulator sections: SS kinds 16 and 3, EM kind 16, the sub-window.
    EXPECT_EQ(wordAt(0x8040300), 0x11u);
    EXPECT_EQ(wordAt(0x8040304), 0x22u);
    EXPECT_EQ(wordAt(0x8040308), 0u);
    EXPECT_EQ(wordAt(0x804030C), 0x44u);
    // The device file's layout: expansion code 8 (0xF000), high-speed 192,
    // ROM 32 KB; the expansion RAM 0xF000-0xF7FF, the debug areas.
    EXPECT_EQ(wordAt(0x8040224), 0x000800C8u);
    // One word holds both ends of the area: the last address 0xF7FF in the upper half and the
    // first, 0xF000, in the lower.
    EXPECT_EQ(wordAt(0x8040200), 0xF7FFF000u);
    EXPECT_EQ(pod_area_table().area[1].first, 0xF000u);
    EXPECT_EQ(pod_area_table().specials, 3);
    EXPECT_EQ(pod_area_table().sub.first, 0xF400u);
    EXPECT_EQ(pod_area_table().sub.last, 0xF5FFu);
    EXPECT_EQ(wordAt(0xE0000 + 4 * (0xFF02 - 0xF800)) & 0xFF, 0x5Au) << "EM SFR through the monitor";
    // The monitor block: FLPMC 0xFFC4, D 0x4000, S 0x8000, kind 4, the
    // option bit 2 (0x80000B0 reads back), the chip number "052" with odd
    // parity, the fifth character '('.
    const uint8_t want[18] = {0xC4, 0xFF, 0x00, 0x40, 0x00, 0x80, 0x00, 4,    2,
                              2,    2,    1,    0xB0, 0xB5, 0x32, 0xF8, 0x20, 0};
    // Each byte has its own word. Odd parity sets bit 7 when a character has an even number of
    // ones: '0' is 0x30 with two, giving 0xB0, '5' is 0x35 with four, giving 0xB5, while '2' is
    // 0x32 with three and stays as it is.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(wordAt(0xE2500 + 4 * i), want[i]) << "word " << i;
    EXPECT_EQ(std::stoul(board("peek 80403c7 1"), nullptr, 16) & 0x3F, 0x3Fu)
        << "slots 0xFF1C-0xFF1E";
    // 33 x 256 is 8448; adding 3300, half the divisor, rounds to nearest, and 11748 / 6600 gives
    // 1.
    EXPECT_EQ(board("level"), "1") << "ZT level (33 x 256 + 3300) / 6600";
    EXPECT_EQ(board("peek 83fb80 4"), "01010101");
    // The refusal must leave the open session usable, as the environment query below shows.
    EXPECT_EQ(pod::ex_initexec(nullptr, 0, &inf), 0x01A6) << "one session";

    ExEnvInfo env{};
    ASSERT_EQ(pod::ex_getenv(&env), 0);
    EXPECT_STREQ(env.exec_ver, "ZJQ0 ORBPOD Executor E0.00?") << "no version record in the test";
    EXPECT_STREQ(env.mon_ver, "ZJQ0 ORBPOD Monitor V1.08 ");
    EXPECT_EQ(env.trcmem_size, 0x20000u);
    EXPECT_EQ(env.cap_flags, 0xBE2FC3u);
    EXPECT_EQ(env.evn_num, 18);

    // An unknown exit code is refused and ends nothing, so the proper exit after it still finds a
    // session to close.
    EXPECT_EQ(pod::ex_exit(0), 0x0400);
    EXPECT_EQ(pod::ex_exit(EX_END_PROC), 0);
    EXPECT_FALSE(pod_session_open());
    EXPECT_STREQ(pod_devdata().chip_text, "");
}

// What an earlier session left in the emulator is reset by the opening:
// event hardware, the mapped areas, the stack window; the fixed expansion
// setting is read each time.
TEST_F(PodOpen, OpeningResetsWhatAnEarlierSessionLeft) {
    // These words are planted before the opening; a session that relied on a freshly powered
    // emulator would leave them in place.
    word(0x8013000 + 4 * 3, 5);   // an action matrix word
    word(0x8010200, 0);           // an execution channel's control
    word(0x8040210, 0xFFFF0000u); // a mapped area and its code
    word(0x8040220, 7);
    word(0x8000030, 0x12345678);
    // The variable exists only during the first opening. The second, further down, must see it
    // gone, so the setting may not be remembered between sessions.
    setenv("IEZJQ0_FixedInternalExtendRamSize", "1", 1);
    ASSERT_EQ(initexec(podSample("df0520")), 0);
    unsetenv("IEZJQ0_FixedInternalExtendRamSize");
    EXPECT_EQ(wordAt(0x8013000 + 4 * 3), 0u);
    EXPECT_EQ(wordAt(0x8010200), 0x100u);
    EXPECT_EQ(wordAt(0x8040210), 0u);
    EXPECT_EQ(wordAt(0x8040220), 0u);
    const uint32_t stack = pod_area_table().area[2].first;
    // 0xFFFFFFFF marks an area that is not there; the sum below would mean nothing for it.
    ASSERT_NE(stack, 0xFFFFFFFFu);
    // The window word has the last address 0xFEDF in the upper half and the start of the stack
    // area in the lower.
    EXPECT_EQ(wordAt(0x8000030), stack + 0xFEDF0000u);
    EXPECT_TRUE(pod_area_table().fixedExt);
    ASSERT_EQ(pod::ex_exit(EX_END_PROC), 0);
    ASSERT_EQ(initexec(podSample("df0520")), 0);
    EXPECT_FALSE(pod_area_table().fixedExt);
    EXPECT_EQ(pod::ex_exit(EX_END_PROC), 0);
}

TEST_F(PodOpen, OpeningFailures) {
    struct Case {
        const char* name;
        // Board commands sent before the opening to provoke the failure; the cases that fail on
        // their arguments need none.
        std::vector<std::string> controls;
        std::string path;
        uint8_t vdd;
        int32_t rc;
    } cases[] = {
        {"vdd_mode 2", {}, podSample("df0520"), 2, 0x0400},
        {"no device file", {}, "", 1, 0x0105},
        {"missing device file", {}, dir + "/none.zjq", 1, 0x0105},
        {"memory test", {"unstable 0 20"}, podSample("df0520"), 1, 0x0C43},
        {"monitor never starts", {"nostart 1"}, podSample("df0520"), 1, 0x01A0},
    };
    // Keeps the case of the monitor that never starts down to a short wait.
    setenv("IEZJQ0_MONTIMEOUT", "1", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& k : c.controls)
            board(k);
        // Discards earlier traffic, because the vdd_mode case demands that its opening sends
        // nothing at all.
        batches();
        EXPECT_EQ(initexec(c.path, c.vdd), c.rc);
        EXPECT_FALSE(pod_session_open());
        if (c.vdd == 2) {
            EXPECT_TRUE(batches().empty()) << "nothing sent";
        }
        // Both faults are switched off after every case, so none leaks into the next or into the
        // final opening that must succeed.
        board("nostart 0");
        board("unstable 0 0");
    }
    unsetenv("IEZJQ0_MONTIMEOUT");
    EXPECT_EQ(initexec(podSample("df0520")), 0) << "a failed opening can be retried";
}

TEST_F(PodOpen, MonitorVersionGateAndTexts) {
    // One minor version below the 0x01080000 that is accepted elsewhere; the opening stops with
    // 0x0C43.
    std::ofstream(dir + "/poddrv.MON") << podmon_image(0x01070000);
    EXPECT_EQ(initexec(podSample("df0520")), 0x0C43);
    // The top byte is the major and the next the minor version, both printed in decimal: 0x0A0C
    // gives 10.12. A low half of 0 gives V and a trailing space; otherwise E and a letter, where 1
    // is a, 2 is b and 0x1B, 27, is A, right after the 26 small letters.
    struct Case {
        uint32_t v;
        const char* text;
    } cases[] = {{0x01080000, "V1.08 "}, {0x03050002, "E3.05b"}, {0x0305001B, "E3.05A"},
                 {0x0A0C0001, "E10.12a"}};
    for (const Case& c : cases) {
        char t[16];
        pod_monitor_text(c.v, t, sizeof t);
        EXPECT_STREQ(t, c.text);
        // Without a session the text comes from the image file.
        std::ofstream(dir + "/poddrv.MON") << podmon_image(c.v);
        ExEnvInfo env{};
        ASSERT_EQ(pod::ex_getenv(&env), 0);
        EXPECT_EQ(std::string(env.mon_ver), std::string("ZJQ0 ORBPOD Monitor ") + c.text);
    }
    // A record without data is well formed but supplies no version bytes, so the query still
    // succeeds and gives the placeholder text.
    std::ofstream(dir + "/poddrv.MON") << podmon_record(0, 0xBFF0, nullptr, 0) << "\n";
    ExEnvInfo env{};
    ASSERT_EQ(pod::ex_getenv(&env), 0);
    EXPECT_STREQ(env.mon_ver, "ZJQ0 ORBPOD Monitor E0.00?") << "bytes missing";
}

TEST_F(PodOpen, NoDeviceFileStandsInForTheFile) {
    // This fixed name is accepted where a path is expected, and the opening succeeds without a
    // device file.
    ASSERT_EQ(initexec("\\NODEVFILE\\"), 0);
    EXPECT_EQ(wordAt(0x8000090), 0x150009u);
}

TEST_F(PodOpen, ExitWithTheTargetOnEmulatorPowerHoldsItInReset) {
    ASSERT_EQ(initexec(podSample("df0520"), 0), 0);
    // The second argument selects emulator power and leaves this word 0, where the default opening
    // sets it to 1.
    EXPECT_EQ(wordAt(0x8000004), 0u);
    ASSERT_EQ(pod::ex_exit(EX_END_PROC), 0);
    // Exit puts the word back to 1 and also sets the reset bit, so the target does not run on
    // after the session.
    EXPECT_EQ(wordAt(0x8000004), 1u);
    EXPECT_EQ(wordAt(0x8000000) & 2, 2u);
}

} // namespace
