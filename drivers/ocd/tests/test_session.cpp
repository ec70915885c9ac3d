// The session against hwsim: ex_initexec's open sequence, ex_exit, the
// security check, the re-attach of ex_reset and target control.
#include "devfile.h"
#include "flash_sim.h"
#include "monimage.h"
#include "ocdsession.h"
#include "run.h"
#include "session.h"
#include "status.h"
#include "notify.h"
#include "tgt.h"

#include <exdrv.h>
#include <windows.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr char kId[] = "0102030405060708090a";

std::string chipPath() {
    return std::string(MVX_DEVICE_DIR) + "/df0520.zjq";
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<hwsimtest::Hwsim>(
            rt, std::vector<std::string>{"tapstick2:instance=T1,chip=" + chipFile + ",id=" + kId});
        ASSERT_TRUE(sim->ready());
        board("program 0 3412");
        tgt_reset_all();
        ASSERT_EQ(ocdtest::openSession(0), 0);
        path = chipFile;
        inf = ExInitInf{};
        inf.devfile_inf = path.c_str();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ocdsessiontest";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "ocdsessiontest", "", 0, 0, 0, 0, 0, HWND(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(wnd);
        inf.hWnd = wnd;
        BoardInfo b{};
        ASSERT_EQ(ocd::ex_boardinfo(&b), 0) << "the kernel's first contact: the firmware flag";
        EXPECT_EQ(b.firmware, 0x0406);
        EXPECT_EQ(b.edition, 1);
    }
    void TearDown() override {
        if (sess_is_open()) ocd::ex_exit(1);
        notify_reset_all();
        DestroyWindow(wnd);
        tgt_reset_all();
        ocdtest::closeSession();
        std::string why;
        EXPECT_TRUE(sim->stop(&why)) << why;
    }
    void board(const std::string& cmd) { ASSERT_TRUE(sim->ok("board T1 " + cmd)) << cmd; }
    std::string ask(const std::string& cmd) {
        std::string rest;
        EXPECT_TRUE(sim->ok("board T1 " + cmd, &rest)) << cmd;
        return rest;
    }
    std::string log() { return ask("log"); }
    // The security record of unit 0x100 with the ten ID bytes of HEX.
    int32_t check(const char* hex, uint32_t* state) {
        uint32_t w[5] = {};
        for (int i = 0; i < 10; ++i) {
            const uint32_t b = uint32_t(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
            w[1 + i / 4] |= b << (8 * (i % 4));
        }
        uint16_t count = 5;
        const int32_t r = ocd::ex_socunitinfo2(EX_SET, 0x100, uintptr_t(&count), uintptr_t(w));
        *state = w[4];
        return r;
    }
    int32_t open(uint16_t type = 0) { return ocd::ex_initexec(nullptr, type, &inf); }
    // The peek of the monitor's bytes 143 to L-1.
    static std::string monitorPeek() {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "peek 8f %x", unsigned(mon_length() - 143));
        return cmd;
    }
    // The accepted check rewrites block 0 (holding only the reset vector and
    // the ID): the monitor, option byte B (hex), the ID record, the user's bytes.
    void checkRewritesBlock0(const char* optionB);
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    std::string chipFile = chipPath(); // a derived fixture's chip when set in its constructor
    std::string path;
    ExInitInf inf{};
    HWND wnd{};
};

TEST_F(Session, OpensConnectsAndCloses) {
    ASSERT_EQ(open(), 0);
    EXPECT_TRUE(sess_is_open());
    EXPECT_EQ(ocd_session_facts().conn_code, 0x20);
    EXPECT_FALSE(notify_timer_running()) << "the timer starts with the first re-attach";
    EXPECT_FALSE(sess_security_open());
    ExIMem2 m{};
    ASSERT_EQ(ocd::ex_initimem2(1, &m), 0);
    EXPECT_EQ(m.rom_size, 0x8000u) << "the device file's windows";
    EXPECT_EQ(m.bank_size, 0u);
    EXPECT_EQ(m.ram_sadr, 0xFB00u);
    EXPECT_EQ(m.ram_size, 0x400u);
    EXPECT_EQ(m.xram_sadr, 0xF000u);
    EXPECT_EQ(m.xram_size, 0x800u);
    board("log clear");
    EXPECT_EQ(ocd::ex_exit(0), 0x0400);
    EXPECT_TRUE(sess_is_open());
    EXPECT_EQ(ocd::ex_exit(1), 0);
    EXPECT_FALSE(sess_is_open());
    const std::string l = log();
    EXPECT_NE(l.find("00ff000b31"), std::string::npos) << l << ": the target released (reset 1)";
}

TEST_F(Session, OpenRefusals) {
    struct Case {
        const char* what;
        const char* pre;  // a pre-connection path, or none
        uint32_t flags;   // its board flags
        uint16_t type;
        const char* version;
        bool emptyPath;
        int32_t expect;
    } cases[] = {
        {"empty device-file path", nullptr, 0, 0, "V4.06a", true, 0x0105},
        {"type 3 without an adapter clock", "", 0, 3, "V4.06a", false, 0x0400},
        {"type 5 with an adapter clock", "", 0x800, 5, "V4.06a", false, 0x0400},
        {"another device file", "/x/other.zjq", 0, 1, "V4.06a", false, 0x0400},
    };
    for (const Case& c : cases) {
        board(std::string("version ") + c.version);
        sess_reset_all();
        BoardInfo b{};
        ASSERT_EQ(ocd::ex_boardinfo(&b), 0) << c.what;
        if (c.pre) sess_set_preconnection(c.pre[0] ? c.pre : path.c_str(), c.flags, 0x20);
        inf.devfile_inf = c.emptyPath ? "" : path.c_str();
        EXPECT_EQ(open(c.type), c.expect) << c.what;
        EXPECT_FALSE(sess_is_open()) << c.what;
        if (sess_is_open()) ocd::ex_exit(1);
    }
    sess_set_firmware_flag(false);
    inf.devfile_inf = path.c_str();
    EXPECT_EQ(open(), 0x01B2) << "firmware older than V4.06 on a TAPSTICK2";
}

TEST_F(Session, PreConnectionWithAdapterClockRunsWithoutAttach) {
    sess_set_preconnection(path.c_str(), 0x800, 0x20);
    ASSERT_EQ(open(3), 0);
    EXPECT_FALSE(sess_attach());
}

// In attach mode the monitor resets the chip (zeros at 0xF8CF, 1 at
// 0xF8C4) and the adapter's reset request is left out.
TEST_F(Session, AttachModeResetsThroughTheMonitor) {
    sess_set_preconnection(path.c_str(), 0x800, 0x20);
    ASSERT_EQ(open(2), 0);
    ASSERT_TRUE(sess_attach());
    uint32_t state = 0;
    ASSERT_EQ(check(kId, &state), 0);
    ASSERT_EQ(state, 1u);
    board("poke 1234 9b3412");
    ASSERT_EQ(ocd::ex_run(0, 0, 0), 0);
    ASSERT_EQ(ocd::ex_stop(), 0);
    board("log clear");
    ASSERT_EQ(ocd::ex_reset(0), 0);
    const std::string l = log();
    EXPECT_NE(l.find("000100014af8cf03000000"), std::string::npos);
    EXPECT_NE(l.find("000100014af8c40101"), std::string::npos);
    EXPECT_EQ(l.find("00ff000b"), l.find("00ff000b3f")) << "no adapter reset before the release";
    const size_t release = l.find("00ff000b3f"); // attach mode: low bits 0xF
    EXPECT_NE(release, std::string::npos) << "the release";
    EXPECT_EQ(l.find("00ff000b3", release + 1), std::string::npos) << "no reset request";
    EXPECT_LT(l.find("000100014af8c40101"), release);
    uint32_t pc = 0;
    ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
    EXPECT_EQ(pc, 0x1234u) << "PC from the reset vector";
}

// The adapter's version text gives the firmware number and letter.
TEST_F(Session, BoardInfoFirmwareFromTheVersionText) {
    const struct {
        const char* text;
        uint16_t firmware, edition;
    } cases[] = {{"V1.23a", 0x0123, 1}, {"V12.34b", 0x1234, 2}, {"V4.06A", 0x0406, 27}};
    for (const auto& c : cases) {
        board(std::string("version ") + c.text);
        BoardInfo b{};
        ASSERT_EQ(ocd::ex_boardinfo(&b), 0) << c.text;
        EXPECT_EQ(b.firmware, c.firmware) << c.text;
        EXPECT_EQ(b.edition, c.edition) << c.text;
        EXPECT_EQ(b.model, 0x4100) << "the TAPSTICK2's model code";
    }
}

// A cancel while ex_initexec waits for the monitor (held in reset) ends the
// open with 0x03A0.
TEST_F(Session, CancelDuringTheWaitForTheMonitor) {
    board("reset hold");
    auto opened = std::async(std::launch::async, [&] { return open(); });
    // Status requests and nothing else: the wait.
    std::string last;
    unsigned first = 0; // the request count at a status request
    for (int i = 0; i < 100000; ++i) {
        const unsigned n = ocdtest::requests(*sim, "T1", &last);
        if (last != "00ff0007") {
            first = 0;
        } else if (!first) {
            first = n;
        } else if (n >= first + 2) {
            break;
        }
        std::this_thread::yield();
    }
    EXPECT_EQ(ocd::ex_cancel(), 0);
    // Without the cancel the wait would end after its 10 seconds.
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(opened.get(), 0x03A0);
    EXPECT_FALSE(sess_is_open());
    board("reset release");
}

TEST_F(Session, MonitorAnsweringOnlyAfter73GivesCode96) {
    board("ladder always 73");
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(ocd_session_facts().conn_code, 96);
}

// ex_boardinfo2 before a session: the board record, the first family's
// tool pins and the pre-connection that ex_initexec then checks.
TEST_F(Session, BoardInfo2PreConnects) {
    board("clock none");
    BoardInfo2 r{};
    r.devfile = path.c_str();
    ASSERT_EQ(ocd::ex_boardinfo2(&r), 0);
    EXPECT_STREQ(r.product, "ZJQ0 TAPS2 Executor");
    EXPECT_EQ(r.info.firmware, 0x0406);
    EXPECT_EQ(static_cast<const char*>(r.devfile), path.c_str());
    EXPECT_TRUE(r.info.flags & 0x800) << "no target clock: the adapter's";
    EXPECT_TRUE(r.info.flags & 0x8000) << "in the monitor";
    const std::pair<const char*, uint32_t> pins[] = {
        {"TOOLC/D+RES", 3}, {"TOOLC/D", 1}, {"TOOLD+RES", 2}, {"TOOLD", 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(r.pins[i].name, pins[i].first);
        EXPECT_EQ(r.pins[i].value, pins[i].second);
    }
    EXPECT_EQ(r.pins[4].name[0], 0);
    EXPECT_EQ(open(5), 0x0400) << "adapter clock: types 1 to 4";
    ASSERT_EQ(ocd::ex_boardinfo2(&r), 0);
    const std::string other = path + "x";
    inf.devfile_inf = other.c_str();
    EXPECT_EQ(open(1), 0x0400) << "another device file than the pre-connection's";
    inf.devfile_inf = path.c_str();

    board("version V4.05a");
    EXPECT_EQ(ocd::ex_boardinfo2(&r), 0x01B2) << "old firmware cannot pre-connect";
    EXPECT_EQ(r.info.firmware, 0x0405);
    board("version V4.06a");
    r = BoardInfo2{};
    ASSERT_EQ(ocd::ex_boardinfo2(&r), 0);
    EXPECT_EQ(r.pins[0].name[0], 0) << "no path, no tool pins";
    ASSERT_EQ(open(7), 0) << "no pre-connection: the type is not looked at";
}

// AutoincMode is read with every session's target-control values: 0 or 1
// kept, anything else 0.
TEST_F(Session, AutoincModeAtEveryOpen) {
    setenv("ZJQ0_AUTOINCMODE", "1", 1);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(tgt_control().autoinc, 1);
    const std::pair<const char*, uint8_t> cases[] = {{"2", 0}, {"1", 1}, {"0", 0}, {"x", 0}};
    for (const auto& [text, want] : cases) {
        setenv("ZJQ0_AUTOINCMODE", text, 1);
        tgt_control_session();
        EXPECT_EQ(tgt_control().autoinc, want) << text;
    }
    unsetenv("ZJQ0_AUTOINCMODE");
}

TEST_F(Session, SecurityCheck) {
    struct Case {
        const char* what;
        const char* sw;
        const char* id;
        uint32_t state;
        bool final; // the final reset code 0x01 sent, not the release
    } cases[] = {
        {"right ID", nullptr, kId, 1, false},
        {"wrong ID, reply 2", "2", "ffffffffffffffffffff", 0, true},
        {"wrong ID, reply 3", "3", "ffffffffffffffffffff", 2, true},
        {"reply 1", "1", kId, 3, true},
    };
    ASSERT_EQ(open(), 0);
    for (const Case& c : cases) {
        if (c.sw) board(std::string("security ") + c.sw);
        board("log clear");
        uint32_t state = 99;
        EXPECT_EQ(check(c.id, &state), 0) << c.what;
        EXPECT_EQ(state, c.state) << c.what;
        const std::string l = log();
        EXPECT_EQ(l.find("00ff000b31") != std::string::npos, c.final) << c.what;
        EXPECT_EQ(l.find("00ff000b30") != std::string::npos, !c.final) << c.what;
        EXPECT_EQ(sess_security_open(), c.state == 1) << c.what;
        EXPECT_EQ(ask("param"), c.id) << c.what;
    }
    uint16_t count = 0;
    uint32_t w[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(ocd::ex_socunitinfo2(EX_REF, 0x100, uintptr_t(&count), uintptr_t(w)), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(w[0] | w[1] | w[2] | w[3], 0u);
    EXPECT_EQ(w[4], 3u);
    count = 4;
    EXPECT_EQ(ocd::ex_socunitinfo2(EX_SET, 0x100, uintptr_t(&count), uintptr_t(w)), 0x0400);
}

// The check's re-attach starts the status timer, which posts both
// notifications once; the opened gate sees no outside reset.
TEST_F(Session, FirstReattachStartsTheTimerAndPostsOnce) {
    ASSERT_EQ(open(), 0);
    uint32_t state = 0;
    board("log clear");
    ASSERT_EQ(check(kId, &state), 0);
    const std::string l = log();
    EXPECT_EQ(l.find("00ff000b3", l.find("00ff000b30") + 1), std::string::npos)
        << l << ": nothing after the check's release";
    EXPECT_TRUE(notify_timer_running());
    int cpu = 0, brk = 0;
    MSG m;
    while (PeekMessageA(&m, wnd, EX_WM_CPUSTAT, EX_WM_BRKSTAT, PM_REMOVE))
        ++(m.message == EX_WM_CPUSTAT ? cpu : brk);
    EXPECT_EQ(cpu, 1);
    EXPECT_EQ(brk, 1);
}

class OpenSession : public Session {
  protected:
    void SetUp() override {
        Session::SetUp();
        ASSERT_EQ(open(), 0);
        uint32_t state = 0;
        ASSERT_EQ(check(kId, &state), 0);
        ASSERT_EQ(state, 1u);
    }
    // A program in block 0 (NOPs at the reset vector 0x1234, then a branch
    // to itself; another such branch at 0x1300), block 0 re-read so that
    // the start's rewrite keeps it, and power-off reset emulation on.
    void emulatedProgram() {
        board("program 1234 000000009b3812");
        board("program 1300 9b0013");
        ASSERT_EQ(mon_reread_block0(), 0);
        uint16_t count = 1;
        uint32_t w[5] = {1};
        ASSERT_EQ(ocd::ex_socunitinfo2(EX_SET, 0x130, uintptr_t(&count), uintptr_t(w)), 0);
    }
};

TEST_F(OpenSession, ResetReattachesAndStartsTheTimer) {
    board("poke fbf5 11223344556677");
    board("log clear");
    ASSERT_EQ(ocd::ex_reset(0), 0);
    EXPECT_TRUE(notify_timer_running());
    const std::string l = log();
    EXPECT_NE(l.find("00ff000b33"), std::string::npos) << l << ": reset request 0x03";
    EXPECT_NE(l.find("00ff000b30"), std::string::npos) << l << ": release 0x00";
    EXPECT_EQ(ask("peek fbf5 7"), "11223344556677") << "saved bytes written back";
    uint32_t pc = 0;
    ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
    EXPECT_EQ(pc, 0x1234u) << "PC from the reset vector";
    EXPECT_EQ(ocd::ex_reset(3), 0x0400);

    board("resetreply 33 05"); // a plain re-attach does not look at the request's reply
    board("log clear");
    ASSERT_EQ(ocd::ex_reset(0), 0);
    EXPECT_EQ(log().find("00ff000b31"), std::string::npos) << "no final code";
    board("resetreply 30 05"); // the release must answer 0
    EXPECT_EQ(ocd::ex_reset(0), 0x01A0);
    board("resetreply off");
}

// A first-family chip whose block 0 carries the power-off reset patch (0xC7
// at entry 18's site) is rebuilt: the check answers 1, the gate stays shut,
// every flash block gets a fresh monitor.
TEST_F(Session, PatchedBlock0TakesTheRebuildPath) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(ocd_session_facts().conn_code & 0x10, 0) << "first family";
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "program %x c7", unsigned(mon_entry(18)));
    board(cmd);
    board("flash clear");
    uint32_t state = 99;
    EXPECT_EQ(check(kId, &state), 0);
    EXPECT_EQ(state, 3u);
    EXPECT_FALSE(sess_security_open());
    EXPECT_NE(ask("flash log").find("e 0"), std::string::npos) << "block 0 erased and rewritten";
}

// The monitor's bytes (offsets 143 to L-1) in hex, the break settings kept
// in it (entries 8-16) as "..": the template's, or those of HEX (a peek).
std::string monitorBody(const std::string& hex = {}) {
    std::string out;
    char b[3];
    for (uint32_t i = 143; i < mon_length(); ++i) {
        bool kept = false;
        for (int e = 8; e <= 16; ++e)
            kept = kept || mon_entry(e) == i;
        if (kept) {
            out += "..";
        } else if (!hex.empty()) {
            out += hex.substr(2 * (i - 143), 2);
        } else {
            std::snprintf(b, sizeof b, "%02x", mon_built_image()[i]);
            out += b;
        }
    }
    return out;
}

constexpr char kBlank[] = "ffffffffffffffffffff";

void Session::checkRewritesBlock0(const char* optionB) {
    board("flash clear");
    uint32_t state = 99;
    ASSERT_EQ(check(kId, &state), 0);
    EXPECT_EQ(state, 1u);
    EXPECT_NE(ask("flash log").find("e 0"), std::string::npos) << "block 0 rewritten";
    EXPECT_EQ(monitorBody(ask(monitorPeek())), monitorBody());
    EXPECT_EQ(ask("peek 0 2"), "3412") << "the reset vector kept";
    EXPECT_EQ(ask("peek 84 b"), optionB + std::string(kId)) << "option byte B, the ID record";
}

// The check writes the monitor into block 0: one without it gets the
// monitor with the ID as its security ID record, the user's bytes kept; an
// up-to-date one is left alone; a blank one gets the stack at 0xFED0 and a
// fresh monitor.
TEST_F(Session, CheckWritesTheMonitorIntoBlock0) {
    ASSERT_EQ(open(), 0);
    checkRewritesBlock0("01"); // the driver's option byte B
    board("flash clear");
    uint32_t state = 99;
    ASSERT_EQ(check(kId, &state), 0);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(ask("flash log"), "") << "up to date: nothing written";

    board("program 0 " + std::string(2 * mon_length(), 'f'));
    board("flash clear");
    ASSERT_EQ(check(kBlank, &state), 0);
    EXPECT_EQ(state, 1u);
    const std::string fl = ask("flash log");
    EXPECT_EQ(fl.find("e 0"), std::string::npos) << fl << ": blank, no erase";
    EXPECT_NE(fl.find("w 0 "), std::string::npos) << fl;
    EXPECT_EQ(monitorBody(ask(monitorPeek())), monitorBody()) << "a fresh monitor";
}

// A chip of the second monitor family (no debug-unit code: connection code
// 17): the check writes the monitor without the first family's steps, with
// option byte B 2.
class SecondFamilySession : public Session {
  protected:
    SecondFamilySession() { chipFile = buildDeviceFile(kFlashChip, "second.zjq"); }
};

TEST_F(SecondFamilySession, CheckWritesTheMonitorIntoBlock0) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(ocd_session_facts().conn_code, 17);
    checkRewritesBlock0("02"); // option state 2
    EXPECT_EQ(ocd_session_facts().conn_code, 17) << "no connection code 35";
}

// Failures of the block-0 work end the check with their code, the gate shut.
TEST_F(Session, CheckFailsWithTheFlashError) {
    struct Case {
        const char* what;
        bool blank;
        const char* sw;
        int32_t want;
    } cases[] = {
        {"service refused at preparation", false, "flash fail e 1", 0x0C26},
        {"rewrite does not land", false, "flash drop on", 0x0C2B},
        {"fresh monitor does not land", true, "flash drop on", 0x0C2B},
    };
    ASSERT_EQ(open(), 0);
    for (const Case& c : cases) {
        if (c.blank) board("program 0 " + std::string(2 * mon_length(), 'f'));
        board(c.sw);
        uint32_t state = 99;
        EXPECT_EQ(check(c.blank ? kBlank : kId, &state), c.want) << c.what;
        EXPECT_FALSE(sess_security_open()) << c.what;
        EXPECT_FALSE(mon_copy_valid()) << c.what;
        if (c.blank) {
            EXPECT_EQ(ask("reg0"), "fed0") << "the stack set for the fresh monitor";
        }
        board("flash fail off");
        board("flash drop off");
    }
}

// The target-control units: counts and values checked, the switches kept.
TEST_F(OpenSession, TargetControlUnits) {
    struct Case {
        uint16_t fn, unit, count;
        uint32_t value;
        int32_t rc;
        uint16_t refCount;
        uint32_t ref0, ref1; // EX_REF afterwards
    };
    const Case cases[] = {
        {EX_REF, 0x111, 0, 0, 0, 2, 1, 0xFFFFFFFF}, // on at every open
        {EX_SET, 0x111, 1, 0, 0x0400, 2, 1, 0xFFFFFFFF},
        {EX_SET, 0x111, 2, 2, 0x0400, 2, 1, 0xFFFFFFFF},
        {EX_SET, 0x111, 2, 0, 0, 2, 0, 0xFFFFFFFF},
        {EX_SET, 0x111, 2, 1, 0, 2, 1, 0xFFFFFFFF},
        {EX_SET, 0x124, 2, 3, 0x0400, 1, 0, 0},
        {EX_SET, 0x124, 1, 7, 0, 1, 3, 0},
        {EX_SET, 0x124, 1, 0, 0, 1, 0, 0},
        {EX_SET, 0x130, 2, 1, 0x0400, 1, 0, 0},
        {EX_SET, 0x130, 1, 3, 0, 1, 1, 0},
        {EX_SET, 0x130, 1, 0, 0, 1, 0, 0},
        {EX_SET, 0x131, 1, 0, 0x0400, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.unit << " " << c.count << " " << c.value);
        uint16_t count = c.count;
        uint32_t w[5] = {c.value, 0, 0, 0, 0};
        EXPECT_EQ(ocd::ex_socunitinfo2(c.fn, c.unit, uintptr_t(&count), uintptr_t(w)), c.rc);
        if (c.unit == 0x131) continue;
        count = 0;
        uint32_t r[5] = {};
        ASSERT_EQ(ocd::ex_socunitinfo2(EX_REF, c.unit, uintptr_t(&count), uintptr_t(r)), 0);
        EXPECT_EQ(count, c.refCount);
        EXPECT_EQ(r[0], c.ref0);
        if (count == 2) {
            EXPECT_EQ(r[1], c.ref1);
        }
    }
}

// Clock emulation: off gives the CPU the user's PCC (the value after reset,
// 02), on runs the monitor at its own divider (0 at 5 V) while SFR reads
// still give the user's value.
TEST_F(OpenSession, ClockEmulationKeepsTheUsersClockAside) {
    uint16_t count = 2;
    uint32_t w[2] = {0, 0};
    ASSERT_EQ(ocd::ex_socunitinfo2(EX_SET, 0x111, uintptr_t(&count), uintptr_t(w)), 0);
    EXPECT_EQ(ask("peek fffb 1"), "02");
    w[0] = 1;
    ASSERT_EQ(ocd::ex_socunitinfo2(EX_SET, 0x111, uintptr_t(&count), uintptr_t(w)), 0);
    EXPECT_EQ(ask("peek fffb 1"), "00");
    uint8_t pcc = 0;
    ASSERT_EQ(prim_sfr_read8(0xFFFB, &pcc), 0);
    EXPECT_EQ(pcc, 0x02);
}

// A reset during a go-run restarts the program from the reset vector: one
// from outside, seen and then gone, through the monitor's re-attach, and
// ex_reset 1 through its break-in. A come-here run gets its address back
// and stops there by itself.
TEST_F(OpenSession, ResetDuringARunRestartsTheProgram) {
    board("program 1234 000000009b3812"); // NOPs, then a branch to itself
    board("program 1300 9b0013");         // a branch to itself
    board("reset b1 1");                  // the reset shows in b2, the monitor serves
    struct Case {
        uint8_t kind;
        uint32_t here;
        bool runsOn;
        const char* breakReg; // 0xF8CF-0xF8D1 after the restart
    } cases[] = {
        {1, 0, true, nullptr},
        {9, 0x28000, true, "020080"}, // the come-here address in the bank window
        {9, 0x1238, false, nullptr},
    };
    for (bool outside : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.kind) + (outside ? " outside" : " ex_reset"));
            ASSERT_EQ(ocd::ex_run(c.kind, 0x1300, c.here), 0);
            EXPECT_EQ(stat_adapter() & 1, 1u);
            if (outside) {
                board("reset 1");
                EXPECT_EQ(stat_adapter() & 0x8001, 0x8001u) << "the reset seen, the run kept";
                board("log clear");
                EXPECT_EQ(stat_adapter() & 1, 1u);
            } else {
                board("log clear");
                ASSERT_EQ(ocd::ex_reset(1), 0);
                EXPECT_NE(log().find("00ff000b33"), std::string::npos) << "reset request 0x03";
            }
            EXPECT_EQ(stat_run_state(), STAT_GO);
            EXPECT_NE(log().find("0001000148"), std::string::npos) << "resumed";
            if (c.breakReg) {
                EXPECT_EQ(ask("peek f8cf 3"), c.breakReg);
            }
            if (c.runsOn) {
                EXPECT_FALSE(sim->ok("board T1 cpu run 1")) << "the chip runs";
                // The restarted program reaches its loop before it is stopped
                // (the chip's thread may lag behind on a loaded machine).
                std::string at;
                for (int i = 0; i < 5000 && at != "1238"; ++i)
                    at = ask("cpu reg pc");
                EXPECT_EQ(at, "1238");
                ASSERT_EQ(ocd::ex_stop(), 0);
            } else {
                board("cpu wait");
                stat_endrun(0);
                EXPECT_EQ(stat_endrun(0) & 1, 0u) << "stopped by itself";
            }
            uint32_t pc = 0;
            ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
            EXPECT_EQ(pc, 0x1238u) << "run from the reset vector";
        }
    }
}

// Under power-off reset emulation the start puts the monitor into option
// state 1 (block 0 patched, connection code 34, the start's reset 0x10);
// ex_reset 1 of the run then only asks for the reset (0x13): no break-in, no
// restart, and the chip runs on from its reset vector.
TEST_F(OpenSession, ResetOfARunUnderPowerOffEmulationOnlyResets) {
    ASSERT_NO_FATAL_FAILURE(emulatedProgram());
    board("log clear");
    ASSERT_EQ(ocd::ex_run(1, 0x1300, 0), 0);
    EXPECT_EQ(stat_facts().por_state, 1) << "the start leaves option state 1";
    EXPECT_EQ(ocd_session_facts().conn_code, 0x22);
    char peek[16];
    std::snprintf(peek, sizeof peek, "peek %x 1", unsigned(mon_entry(18)));
    EXPECT_EQ(ask(peek), "7c");
    std::snprintf(peek, sizeof peek, "peek %x 3", unsigned(mon_entry(19)));
    EXPECT_EQ(ask(peek), "9be95f");
    std::string l = log();
    const size_t code = l.find("00ff000b40"), resume = l.find("0001000148");
    EXPECT_NE(code, std::string::npos) << l << ": the start's reset 0x10";
    EXPECT_LT(code, resume) << l;

    board("log clear");
    ASSERT_EQ(ocd::ex_reset(1), 0);
    l = log();
    EXPECT_NE(l.find("00ff000b43"), std::string::npos) << l;
    EXPECT_EQ(l.find("00ff0009"), std::string::npos) << l << ": no break-in";
    EXPECT_EQ(l.find("0001000148"), std::string::npos) << l << ": no restart";
    EXPECT_FALSE(sim->ok("board T1 cpu run 1")) << "the chip runs on";
    EXPECT_EQ(stat_adapter() & 1, 1u);
    ASSERT_EQ(ocd::ex_stop(), 0);
    uint32_t pc = 0;
    ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
    EXPECT_TRUE(pc >= 0x1234 && pc <= 0x1238) << std::hex << pc << ": run from the reset vector";
}

// Under power-off reset emulation an outside reset of a running program
// needs no re-attach: the chip restarts the program from its reset vector
// when the reset ends, and the driver keeps the run, telling the reset
// phase as a busy target.
TEST_F(OpenSession, OutsideResetUnderPowerOffEmulationRunsOn) {
    ASSERT_NO_FATAL_FAILURE(emulatedProgram());
    for (const char* reset : {"2", "hold"}) {
        SCOPED_TRACE(reset);
        ASSERT_EQ(ocd::ex_run(1, 0x1300, 0), 0);
        ASSERT_EQ(stat_facts().por_state, 1);
        board(std::string("reset ") + reset);
        board("log clear");
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(stat_exestat(0), 0x04000004u) << "in reset: neither running nor in the monitor";
            EXPECT_EQ(stat_run_state(), STAT_GO);
        }
        if (std::string(reset) == "hold") board("reset release");
        EXPECT_EQ(stat_exestat(0) & 1, 1u) << "running again";
        EXPECT_EQ(stat_run_state(), STAT_GO);
        const std::string l = log();
        EXPECT_EQ(l.find("00ff000b"), std::string::npos) << l << ": no reset code, no re-attach";
        EXPECT_EQ(l.find("0001000148"), std::string::npos) << l << ": no resume";
        EXPECT_FALSE(sim->ok("board T1 cpu run 1")) << "the chip runs";
        ASSERT_EQ(ocd::ex_stop(), 0);
        uint32_t pc = 0;
        ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
        EXPECT_TRUE(pc >= 0x1234 && pc <= 0x1238) << std::hex << pc << ": run from the reset vector";
    }
}

// Break settings under power-off reset emulation live in the monitor's
// copy of block 0 as well: the start writes them into flash with option
// state 1, where the monitor finds them after the chip lost its detectors.
TEST_F(OpenSession, BreakSettingsAreKeptInBlock0UnderPowerOffEmulation) {
    ASSERT_NO_FATAL_FAILURE(emulatedProgram());
    ExEvnCond2 exec{}, access{};
    exec.s_addr = 0x1236;
    exec.stat = 38;
    exec.match_mode = 0x70;
    access.s_addr = 0xFE40;
    access.stat = 6;
    access.match_mode = 0x70;
    ASSERT_EQ(ocd::ex_evncond2(0, 1, &exec), 0);
    ASSERT_EQ(ocd::ex_evncond2(0, 2, &access), 0);
    uint16_t ids[2] = {1, 2};
    uint8_t list[10] = {2, 0};
    const uint16_t* at = ids;
    std::memcpy(list + 2, &at, sizeof at);
    ASSERT_EQ(ocd::ex_hwbrkevent(0, list), 0);
    ASSERT_EQ(ocd::ex_run(2, 0, 0), 0);
    char peek[16];
    std::snprintf(peek, sizeof peek, "peek %x 8", unsigned(mon_entry(8)));
    EXPECT_EQ(ask(peek), "00361240fe000003") << "execution and access break in block 0";
    board("cpu wait");
    stat_endrun(0);
    EXPECT_EQ(stat_endrun(0) & 1, 0u);
    uint32_t pc = 0;
    ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
    EXPECT_EQ(pc, 0x1236u) << "the break fired";

    // Past the break, an outside reset restarts the program, which meets
    // the break again.
    ASSERT_EQ(ocd::ex_run(3, 0x1238, 0), 0);
    board("reset 2");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(stat_exestat(0), 0x04000004u) << "in reset";
    // The restarted program meets the break; each reading lets the board's
    // reset end and shows the stop that follows.
    pc = 0;
    for (int i = 0; i < 50 && pc != 0x1236; ++i) {
        board("cpu wait");
        if (stat_endrun(0) & 1) continue;
        ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
    }
    EXPECT_EQ(pc, 0x1236u) << "the break fired after the restart";
}

// ex_exit of a running program stops it first; one that stopped by itself
// (the stop answers 0x0301) closes all the same.
class ExitWhileRunning : public OpenSession {
  protected:
    void exitAfter(uint8_t kind, uint32_t start, uint32_t here, bool breakIn) {
        board("program 1234 000000009b3812");
        ASSERT_EQ(ocd::ex_run(kind, start, here), 0);
        if (!breakIn) board("cpu wait");
        board("log clear");
        EXPECT_EQ(ocd::ex_exit(1), 0);
        EXPECT_FALSE(sess_is_open());
        const std::string l = log();
        const size_t brk = l.find("00ff0009"), release = l.find("00ff000b31");
        EXPECT_NE(release, std::string::npos) << l;
        EXPECT_EQ(brk != std::string::npos, breakIn) << l;
        if (breakIn) {
            EXPECT_LT(brk, release);
        }
    }
};

TEST_F(ExitWhileRunning, StopsTheProgramFirst) {
    exitAfter(1, 0x1238, 0, true);
}

TEST_F(ExitWhileRunning, ClosesAfterAStopAnswering0301) {
    exitAfter(9, 0x1234, 0x1238, false);
}

// With the raw monitor access flag the re-attach ends after the
// identification: neither the release nor the final code is sent.
TEST_F(OpenSession, RawAccessReattachStopsAfterTheIdentification) {
    uint16_t count = 1;
    uint32_t w[5] = {2};
    ASSERT_EQ(ocd::ex_socunitinfo2(EX_SET, 0x124, uintptr_t(&count), uintptr_t(w)), 0);
    board("log clear");
    ASSERT_EQ(ocd::ex_reset(0), 0);
    const std::string l = log();
    const size_t request = l.find("00ff000b33");
    ASSERT_NE(request, std::string::npos) << l;
    EXPECT_NE(l.find("0001000240", request), std::string::npos) << l << ": identified";
    EXPECT_EQ(l.find("00ff000b", request + 1), std::string::npos) << l;
}

TEST_F(OpenSession, HoldInResetStopsARunningProgram) {
    ASSERT_EQ(ocd::ex_reset(0), 0);
    board("log clear");
    ASSERT_EQ(ocd::ex_reset(2), 0);
    EXPECT_NE(log().find("00ff000b31"), std::string::npos) << "held in reset";
}

// A step of a CPU held in reset is the CPU reset of ex_reset kind 0: the
// reset goes out to the adapter, and the step ends with its mark.
TEST_F(OpenSession, StepOfACpuHeldInResetResetsIt) {
    board("reset b1 1"); // the monitor serves while the reset shows
    board("reset hold");
    ExStatus st{};
    ASSERT_EQ(ocd::ex_getstatus(&st), 0);
    ASSERT_NE(st.cpustat & 0x10, 0u) << "held in reset";
    board("log clear");
    EXPECT_EQ(ocd::ex_step(0, 1, 0, 0, 0), 0);
    board("reset release");
    const std::string l = log();
    EXPECT_NE(l.find("00ff000b33"), std::string::npos) << l << ": the reset request";
    EXPECT_EQ(l.find("0001000148"), std::string::npos) << l << ": nothing ran";
    EXPECT_EQ(stat_brkfact(1) & 0x00100000u, 0x00100000u) << "the step-end mark";
    uint32_t pc = 0;
    ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
    EXPECT_EQ(pc, 0x1234u) << "at the reset vector, nothing executed";

    // A reset that fails is the step's answer, not a step done.
    board("reset hold");
    ASSERT_EQ(ocd::ex_getstatus(&st), 0);
    board("resetreply 30 05");
    EXPECT_EQ(ocd::ex_step(0, 1, 0, 0, 0), 0x01A0);
    board("resetreply off");
    board("reset release");
    board("reset b1 2");
}

// A step from inside the RAM monitor's extension (a stop while the monitor
// sampled: the interrupted program's PC 0x1300 and PSW on the stack) runs
// the extension on the CPU with the execution break at its last address.
// The extension hands its 16 samples to the sample port and goes back
// through the monitor into the program, which the start-and-wait limit then
// stops (the last address holds the image's signature, never executed);
// reset code 0 follows the stop and the step goes on from there.
TEST_F(OpenSession, StepOutOfTheRamMonitorExtension) {
    ExRrmMap area{0xFB00, 4, 0xFFFF, 0xFFFF, 0, 0};
    uint16_t n = 1;
    ASSERT_EQ(ocd::ex_rrmmapping(EX_SET, uintptr_t(&n), uintptr_t(&area)), 0);
    ASSERT_TRUE(tgt_flags().rrm_areas);
    const uint32_t first = tgt_flags().rrm_first, last = tgt_flags().rrm_last;
    board("program 1300 9b0013"); // the interrupted program: a branch to itself
    ASSERT_EQ(prim_reg_write(0xC008, 0xFE00), 0);
    board("poke fe00 001302");
    ASSERT_EQ(prim_reg_write(0xC000, first + 45), 0) << "the extension's entry";
    board("poke f8dc 00");
    tgt_flags().mon_timeout = 2; // a start-and-wait limit of one second
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ocd::ex_step(0, 1, 0, 0, 0), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900))
        << "the program ran until the limit";
    char brk[16];
    std::snprintf(brk, sizeof brk, "00%02x%02x", last & 0xFF, last >> 8);
    EXPECT_EQ(ask("peek f8cf 3"), brk) << "the break at the extension's last address";
    // The status polls of the wait fill hwsim's log; its end holds the stop.
    const std::string l = log();
    const size_t stop = l.rfind("00ff0009"), unmasked = l.rfind("00ff000b30");
    EXPECT_NE(stop, std::string::npos) << "the forced stop at the limit";
    EXPECT_NE(unmasked, std::string::npos);
    EXPECT_LT(stop, unmasked) << "reset code 0 after the stop";
    EXPECT_EQ(ask("peek f8dc 1"), "34")
        << "the last sample: slot 15 names 0, the reset vector's 34";
    EXPECT_EQ(stat_brkfact(1) & 0x00100000u, 0x00100000u) << "the step-end mark";
    uint32_t pc = 0;
    ASSERT_EQ(prim_reg_read(0xC000, &pc), 0);
    EXPECT_EQ(pc, 0x1300u) << "back in the program, its branch stepped";
    n = 0;
    EXPECT_EQ(ocd::ex_rrmmapping(EX_SET, uintptr_t(&n), uintptr_t(&area)), 0);
}

TEST_F(OpenSession, PinControlAndEnvironment) {
    uint32_t mask = 0x0001C000, sel = 7;
    board("log clear");
    EXPECT_EQ(ocd::ex_pincont(EX_SET, uintptr_t(&mask), uintptr_t(&sel)), 0);
    EXPECT_NE(log().find("00ff000b32"), std::string::npos) << "reset code 2";
    // The masked reset signal: an outside reset does not stop the program.
    board("program 1234 000000009b3812");
    ASSERT_EQ(ocd::ex_run(1, 0x1234, 0), 0);
    board("reset 1");
    EXPECT_EQ(stat_adapter() & 1, 1u);
    EXPECT_FALSE(sim->ok("board T1 cpu run 1")) << "the chip runs on";
    ASSERT_EQ(ocd::ex_stop(), 0);
    const std::string at = ask("cpu reg pc");
    mask = 0x8000;
    board("log clear");
    EXPECT_EQ(ocd::ex_pincont(EX_SET, uintptr_t(&mask), uintptr_t(&sel)), 0);
    EXPECT_NE(log().find("00ff000b30"), std::string::npos) << "reset code 0";
    EXPECT_EQ(ask("cpu reg pc"), at) << "the stopped program stays where it is";
    mask = 0x0001C000;
    EXPECT_EQ(ocd::ex_pincont(EX_SET, uintptr_t(&mask), uintptr_t(&sel)), 0);
    mask = 0;
    EXPECT_EQ(ocd::ex_pincont(EX_REF, uintptr_t(&mask), uintptr_t(&sel)), 0);
    EXPECT_EQ(mask, 0xC000u);
    EXPECT_EQ(sel, 0u);
    ExEnv env{};
    env.pev_sw = 2;
    EXPECT_EQ(ocd::ex_setenv(EX_SET, &env), 0x0400);
    board("poke f8d7 00");
    env.pev_sw = 0;
    EXPECT_EQ(ocd::ex_setenv(EX_SET, &env), 0);
    EXPECT_EQ(std::stoul(ask("peek f8d7 1"), nullptr, 16) & 2, 2u) << "bit 1 set for switch 0";
    env = ExEnv{};
    env.trcmem_size = 5;
    EXPECT_EQ(ocd::ex_setenv(EX_REF, &env), 0);
    EXPECT_EQ(env.trcmem_size, 0u);
    EXPECT_EQ(env.pev_sw, 0);
}

TEST_F(OpenSession, ExitWithTheGateClosedLeavesTheBreaks) {
    sess_set_security_state(0);
    board("log clear");
    EXPECT_EQ(ocd::ex_exit(1), 0);
    std::istringstream in(log());
    std::string req;
    bool released = false;
    while (in >> req) {
        EXPECT_NE(req.substr(0, 4), "0001") << req << ": no monitor command";
        released = released || req.rfind("00ff000b31", 0) == 0;
    }
    EXPECT_TRUE(released);
}

// The voltage level: the device file's value x 1.1, plus 100 on a
// TAPSTICK2, scaled by the level byte read.
TEST_F(OpenSession, VoltageLevelFromTheDeviceFile) {
    const struct {
        uint32_t voltage;
        const char* level; // SETLEVEL's byte for a level byte of 43
    } cases[] = {{1800, "14"}, {0xFFFFFFFF, "0b"}, {3000, "22"}};
    DevfState& d = const_cast<DevfState&>(devf_state()); // the device file's value planted
    const uint32_t kept = d.voltage;
    for (const auto& c : cases) {
        d.voltage = c.voltage;
        ASSERT_EQ(ocd_adp_setlevel(43), 1);
        ASSERT_EQ(tgt_voltlevel(), 0);
        EXPECT_EQ(ask("stored").substr(17, 2), c.level) << c.voltage;
    }
    d.voltage = kept;
}

TEST(ClockPlan, Dividers) {
    struct Case {
        uint32_t ver, v10, clk;
        uint8_t divider, good;
    } cases[] = {
        {210, 33, 20000000, 1, 1},
        {210, 22, 20000000, 2, 0},
        {210, 45, 20000000, 1, 1},
        {110, 22, 8000000, 4, 0},
        {120, 33, 8000000, 1, 1},
        {120, 45, 8000000, 0, 1},
    };
    for (const Case& c : cases) {
        uint8_t d = 9, g = 9;
        EXPECT_EQ(tgt_clockplan_for(c.v10, c.clk, c.ver, 3, 0, 0, &d, &g), c.v10);
        EXPECT_EQ(d, c.divider) << c.ver << " " << c.v10;
        EXPECT_EQ(g, c.good) << c.ver << " " << c.v10;
    }
}

} // namespace
