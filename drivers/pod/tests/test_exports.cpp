// The driver's exports through the frame against hwsim's ORBPOD: the
// plug-in, the gates before the session, the re-entrant lock, the debug
// entries, the service-firmware exports and the lost link.
#include "pod_test_util.h"

#include <exdrv.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

namespace {

using PodExports = PodSim;

// Filled by keepRecord, a plain function that needs a global to write to. It outlives a test, so a
// test that reads it clears it first.
std::vector<uint8_t> g_records;
void keepRecord(const FrameCall& c, int32_t) {
    g_records.push_back(c.code);
}

// POD_NAME turns the export list into strings, so a new entry in POD_EXPORTS is looked up here at
// once; the count of 118 has to be raised by hand.
TEST(PodPlugin, LoadsByNameWithEveryExport) {
    HMODULE m = LoadLibraryA("poddrv.DLL");
    ASSERT_NE(m, nullptr);
#define POD_NAME(name, params, args) #name,
    const char* const names[] = {POD_EXPORTS(POD_NAME)};
#undef POD_NAME
    EXPECT_EQ(sizeof names / sizeof names[0], 118u); // with the three call-trace entries
    for (const char* n : names)
        EXPECT_NE(GetProcAddress(m, n), nullptr) << n;
    EXPECT_EQ(GetProcAddress(m, "ex_rrmmapping"), nullptr);
    EXPECT_EQ(MvxProc<int32_t (*)()>(m, "ex_init")(), 2);
    EXPECT_EQ(MvxProc<int32_t (*)(uintptr_t, uintptr_t)>(m, "ex_cpuregread")(0, 0), 0);
    // No ORBPOD: the board information runs unlocked and leaves its record
    // as it was, the rest is refused.
    ExMemReq req{};
    // The request is all zeros, which an open session answers with 0x0400 for its zero length;
    // 0x0100 shows that the gate answers before the request is looked at.
    EXPECT_EQ(MvxProc<int32_t (*)(void*)>(m, "ex_memread")(&req), 0x0100);
    BoardInfo2 b2;
    std::memset(&b2, 0x5A, sizeof b2);
    EXPECT_EQ(MvxProc<int32_t (*)(void*)>(m, "ex_boardinfo2")(&b2), 0x0100);
    EXPECT_EQ(uint8_t(b2.product[0]), 0x5Au);
}

TEST_F(PodExports, BeforeTheSessionOnlyTheServiceExportsAreServed) {
    dropMutex();
    ops.ops.startup_check = pod_frame_ops()->startup_check; // the driver's own connection check
    ops.ops.record = keepRecord;
    ops.install();
    g_records.clear();
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(pod::ex_svfwmemwrite(0x400, 8, data), 0);
    uint8_t back[8] = {};
    EXPECT_EQ(pod::ex_svfwmemread(0x400, 8, back), 0);
    EXPECT_EQ(std::memcmp(back, data, 8), 0);
    EXPECT_EQ(board("fw 400 8"), "0102030405060708");
    EXPECT_EQ(pod::ex_svfwmemwrite(0x400, 6, data), 0x0400);
    EXPECT_EQ(pod::ex_svfwmemread(0x400, 6, back), 0x0400);
    const uint32_t args[3] = {1, 2, 3};
    uint32_t result = 0;
    EXPECT_EQ(pod::ex_svfwiramprgcall(0xF000, 3, args, &result), 0);
    EXPECT_EQ(result, 6u);
    EXPECT_EQ(board("lastcall"), "0000f000");
    board("callstatus 1");
    EXPECT_EQ(pod::ex_svfwiramprgcall(0xF000, 0, nullptr, nullptr), 0x0400);
    EXPECT_TRUE(g_records.empty()); // the service exports write no record
    ExMemReq req{};
    EXPECT_EQ(pod::ex_memread(&req), 0x0100);
    // A refused call is still recorded: the one code kept is 12, from the ex_memread that the gate
    // turned away.
    EXPECT_EQ(g_records, std::vector<uint8_t>{12});
}

TEST_F(PodExports, DebugEntriesReachTheWordSpace) {
    openSession();
    word(0x9000, 0x11223344);
    uint32_t v = 0;
    EXPECT_EQ(pod::D_Command(0x9000, 4, &v), 0);
    EXPECT_EQ(v, 0x11223344u);
    // The mask names the bits to keep: 0x11223344 & 0xFFFF0000 gives 0x11220000, and or-ing in
    // 0x55 gives 0x11220055. The two-byte read below gets the low byte first.
    EXPECT_EQ(pod::M_Command(0x9000, 0xFFFF0000, 0x55), 0);
    uint8_t b[2] = {};
    EXPECT_EQ(pod::D_Command(0x9000, 2, b), 0);
    EXPECT_EQ(b[0], 0x55);
    EXPECT_EQ(wordAt(0x9000), 0x11220055u);
    // Two frames of 32 bytes, each marked in its first byte, so that a wrong frame size or start
    // shows in the board's memory: frame 5 lies at 0x10000000 + 5 * 0x20 = 0x100000A0 and frame 6
    // at 0x100000C0.
    const uint8_t frames[64] = {0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0,
                                0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A};
    EXPECT_EQ(pod::DebugTrcWrite(5, 2, uintptr_t(frames)), 0);
    uint8_t in[64] = {};
    pod_set_session(false); // the unlocked path
    EXPECT_EQ(pod::DebugTrcRead(0x80000005, 2, uintptr_t(in)), 0);
    EXPECT_EQ(std::memcmp(in, frames, 64), 0);
    EXPECT_EQ(board("peek 100000a0 1"), "a5");
    EXPECT_EQ(board("peek 100000c0 1"), "5a");
}

TEST_F(PodExports, NestedCallsAreAdmittedAtOnce) {
    openSession();
    // The test runs on one thread, so a lock that did not admit its owner again would leave the
    // next call waiting on itself.
    ASSERT_EQ(cmdlock_enter(5), 0); // an outer call of this thread holds the lock
    EXPECT_EQ(pod::ex_trcrate(0, nullptr), 2); // still unsupported, not kept waiting
    EXPECT_EQ(frame_lock_state().nest, 1);     // the outer call's hold, after the inner leave
    EXPECT_EQ(frame_lock_state().busy, 1);
    EXPECT_EQ(cmdlock_leave(5, 0), 0);
    EXPECT_EQ(frame_lock_state().nest, 0);
    EXPECT_EQ(frame_lock_state().busy, 0);
}

// The status call waits in the PC read while the monitor's busy word is
// set, holding the lock; flag bit 3 writes past it.
TEST_F(PodExports, FlagBitThreeWritesPastAHeldLock) {
    openSession();
    board("status 90040");
    // Set before the thread starts; otherwise the status call could finish before the loop below
    // sees the lock taken.
    word(POD_MB_BUSY, 1);
    std::thread other([] {
        ExStatus st{};
        pod::ex_getstatus(&st);
    });
    // Polls for up to 5000 steps of at least 1 ms. The check after it is an EXPECT because
    // returning there would destroy a joinable std::thread, which ends the program.
    for (int i = 0; i < 5000 && frame_lock_state().busy == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(frame_lock_state().busy, 1) << "the status call holds the lock";
    pod_set_trace(0x8, 0, HWND{});
    uint32_t v = 0x77;
    // This thread does not own the lock, so it is the flag that lets it in and not re-entry.
    EXPECT_EQ(pod::E_Command(0xE2480, 4, &v), 0);
    EXPECT_EQ(wordAt(0xE2480), 0x77u);
    word(POD_MB_BUSY, 0);
    other.join();
}

TEST_F(PodExports, ALostLinkRefusesEveryLockedCallButExit) {
    openSession();
    ASSERT_TRUE(sim->ok("fault P1 overcount 1"));
    uint32_t v = 1;
    EXPECT_EQ(pod::E_Command(0xE2480, 4, &v), 0); // not reported by the entry itself
    EXPECT_EQ(pod_link_errors(), 1);
    EXPECT_EQ(pod::ex_getenv(nullptr), 0x0109);
    ExMemReq req{};
    EXPECT_EQ(pod::ex_memread(&req), 0x0109);
    // Returns the same code as the refused calls yet still does its work, as the closed session
    // below shows.
    EXPECT_EQ(pod::ex_exit(EX_END_PROC), 0x0109);
    EXPECT_FALSE(pod_session_open());
}

TEST_F(PodExports, SettingsComeFromDigitsOnlyEnvironmentThenMachineKeyWithoutIni) {
    cfg_set_module_path((rt.dir() + "/poddrv.so").c_str());
    // The file offers 9, a value that no case expects, so a setting taken from it would fail the
    // test.
    std::ofstream(rt.dir() + "/poddrv.ini") << "[ZJQ0.EX]\nMonTimeOut=9\n";
    struct Case {
        const char* env;
        bool reg;
        uint32_t want;
    };
    // A value counts only if nothing but digits follows the leading blanks: " \t12" gives 12,
    // while "12x" and "-3" are dropped as if unset, and the machine key's 7 or the default 5
    // applies. The rows with the key come last because the loop does not delete it once written.
    const Case cases[] = {
        {nullptr, false, 5}, {" \t12", false, 12}, {"12x", false, 5},
        {"-3", false, 5},    {"12x", true, 7},     {nullptr, true, 7},
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv("IEZJQ0_MONTIMEOUT", c.env, 1);
        else
            unsetenv("IEZJQ0_MONTIMEOUT");
        if (c.reg) {
            HKEY k = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                      "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0.EX", 0,
                                      nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
                      ERROR_SUCCESS);
            const uint32_t seven = 7;
            RegSetValueExA(k, "MonTimeOut", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
            RegCloseKey(k);
        }
        cfg_montimeout();
        EXPECT_EQ(cfg_montimeout_value(), c.want) << (c.env ? c.env : "(none)") << " " << c.reg;
    }
    unsetenv("IEZJQ0_MONTIMEOUT");
    cfg_set_module_path(nullptr);
    std::remove((rt.dir() + "/poddrv.ini").c_str());
}

} // namespace
