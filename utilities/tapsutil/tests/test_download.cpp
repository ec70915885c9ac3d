// tapsutil as a person meets it: the program as a process under Xvfb with a
// private hwsim TAPSTICK2, a firmware file downloaded and verified by clicks
// and keys, the adapter's flash and update steps read back from hwsim.
#include "../res/tapsutil_ids.h"

#include <utiltest.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using guidrive::waitUntil;
using guidrive::Win;

namespace {

const char kCaption[] = "TAPSTICK2 Diagnostic Tool";
const char kV601[] = "TAPSTICK2_Firmware_V6.01.HEX";

std::string patternHex(uint32_t from, uint32_t count) {
    std::string s;
    char b[3];
    for (uint32_t a = from; a < from + count; ++a) {
        std::snprintf(b, sizeof b, "%02x", uint8_t(a * 7 + 3));
        s += b;
    }
    return s;
}

class TapsGui : public ::testing::Test {
  protected:
    // tapsutil with a TAPSTICK2 at firmware VERSION and FILES in its folder.
    std::optional<Win> start(const std::string& version, const std::vector<std::string>& files,
                             const std::vector<std::string>& args = {}) {
        env = std::make_unique<utiltest::UtilEnv>("tapsutil",
                                                  std::vector<std::string>{"tapstick2:instance=T1"});
        if (!env->ready()) return std::nullopt;
        if (!env->sim->ok("board T1 fwversion " + version)) return std::nullopt;
        for (const std::string& f : files)
            if (!env->prog.write(f, image(f))) return std::nullopt;
        run = std::make_unique<utiltest::GuiRun>(*env, false, args);
        if (!run->ready()) return std::nullopt;
        auto dlg = run->waitSettled(kCaption);
        if (!dlg) return dlg;
        if (!files.empty() && !waitUntil([&] { return !combo(*dlg).empty(); })) return std::nullopt;
        return dlg;
    }
    static std::string image(const std::string& name) {
        std::ifstream in(std::string(MVX_BUILD_AT("images/")) + name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string combo(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_FW_FILE);
        return c ? c->text : "?";
    }
    void TearDown() override {
        if (HasFailure() && run) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            for (char& c : name)
                if (c == '/') c = '-';
            std::fprintf(stderr, "screen: %s\n%s\n", run->shot("tapsutil-failed-" + name).c_str(),
                         run->describe().c_str());
        }
        run.reset();
        std::string why;
        if (env) {
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
    }
    void click(const Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        ASSERT_TRUE(c);
        run->screen->click(c->r);
    }
    // Clicked until it holds the keyboard (the page may still be laid out).
    void choose(const Win& dlg, int id) {
        EXPECT_TRUE(waitUntil([&] {
            auto c = run->gui->control(dlg, id);
            if (c && c->focus) return true;
            if (c) run->screen->click(c->r);
            return false;
        }));
    }
    // A message box whose text begins with TEXT comes up; BUTTON clicked
    // (0: Return pressed). SEEN: its whole text. ENDS: the program ends with
    // the box (nothing is asked of it after).
    void answerBox(const std::string& text, int button = 0, std::string* seen = nullptr,
                   bool ends = false) {
        std::optional<Win> shown;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const Win& w : run->gui->windows())
                    if (w.visible && w.text.rfind(text, 0) == 0) shown = w;
                return shown.has_value();
            },
            60000))
            << text << "\n" << run->describe();
        if (seen) *seen = shown->text;
        ASSERT_TRUE(waitUntil([&] {
            for (const Win& w : run->gui->windows())
                if (w.hwnd == shown->parent) return w.active;
            return false;
        }));
        if (button) {
            for (const Win& w : run->gui->windows())
                if (w.hwnd == shown->parent) click(w, button);
        } else {
            run->screen->key("Return");
        }
        if (ends) return;
        ASSERT_TRUE(waitUntil([&] {
            for (const Win& w : run->gui->windows())
                if (w.hwnd == shown->hwnd && w.visible) return false;
            return true;
        }));
    }
    // START, the question and the image box confirmed.
    void startConfirmed(const Win& dlg, const char* question) {
        click(dlg, IDC_START);
        answerBox(std::string("TAPSTICK2 was connected.\n") + question, IDOK);
        answerBox("File Name \t:", 0);
    }
    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::GuiRun> run;
};

// Firmware 6.00: areas 8, 5 and 0 each opened with the enter command and
// written; Verify agrees, and tells a changed byte.
TEST_F(TapsGui, DownloadWritesTheAreasFromTheTopAndVerifyAgrees) {
    auto dlg = start("V6.00", {kV601});
    ASSERT_TRUE(dlg);
    EXPECT_EQ(combo(*dlg), kV601);
    run->shot("tapsutil-fw-page");
    click(*dlg, IDC_START);
    answerBox("TAPSTICK2 was connected.\nStart download ?", IDOK);
    std::string info;
    answerBox(std::string("File Name \t:") + kV601 + "\nTime Stamp\t:", 0, &info);
    EXPECT_NE(info.find("Start Address\t:000000h\nEnd Address\t:0500FFh\nSize\t\t:050100h\n"),
              std::string::npos)
        << info;
    answerBox("Complete. Please power off the TAPSTICK2.");
    run->shot("tapsutil-fw-complete");
    EXPECT_EQ(env->sim->call("board T1 areas"),
              "ok enter range:50000 enter range:20000 enter range:0");
    EXPECT_EQ(env->sim->call("board T1 fw 50000 10"), "ok " + patternHex(0x50000, 16));
    EXPECT_EQ(env->sim->call("board T1 fw 200f0 10"), "ok " + patternHex(0x200F0, 16));
    EXPECT_EQ(env->sim->call("board T1 fw 60 20"), "ok " + patternHex(0x60, 16) + std::string(32, 'f'));
    EXPECT_EQ(env->sim->call("board T1 fw 1ff0 10"), "ok " + patternHex(0x1FF0, 16));
    auto pct = run->gui->control(*dlg, IDC_PERCENT);
    ASSERT_TRUE(pct);
    EXPECT_EQ(pct->text, "100 %");

    choose(*dlg, IDC_FW_VERIFY);
    startConfirmed(*dlg, "Start verify ?");
    answerBox("Completed.");
    ASSERT_TRUE(env->sim->ok("board T1 fwpoke 20010 00"));
    startConfirmed(*dlg, "Start verify ?");
    answerBox("Verify error.");
}

// Firmware 5.10: the upper areas through the loader, the registers put
// back after each; an image without the loader's jump stops at the first
// upper area.
TEST_F(TapsGui, OldFirmwareTakesTheUpperAreasThroughTheLoader) {
    auto dlg = start("V5.10", {kV601});
    ASSERT_TRUE(dlg);
    startConfirmed(*dlg, "Start download ?");
    answerBox("Complete. Please power off the TAPSTICK2.");
    EXPECT_EQ(env->sim->call("board T1 areas"),
              "ok loader range:50000 loader range:20000 enter range:0");
    EXPECT_EQ(env->sim->call("board T1 memread fffff100 8"), "ok 123456789abcdef0");
    EXPECT_EQ(env->sim->call("board T1 selftest"), "ok 0");
    EXPECT_EQ(env->sim->call("board T1 fw 50000 10"), "ok " + patternHex(0x50000, 16));
}

TEST_F(TapsGui, AnImageWithoutTheLoadersJumpIsRefused) {
    auto dlg = start("V5.10", {"TAPSTICK2_Firmware_NoJump.HEX"});
    ASSERT_TRUE(dlg);
    startConfirmed(*dlg, "Start download ?");
    answerBox("Error on Send Address(retry 0)");
    answerBox("Incomplete. Please power off the TAPSTICK2.");
    EXPECT_EQ(env->sim->call("board T1 areas"), "ok");
    EXPECT_EQ(env->sim->call("board T1 fw 20000 4"), "ok ffffffff");
}

// The radio unit: an older file is refused, a newer one is written into
// the unit as one area and verifies; its files are refused for the adapter.
TEST_F(TapsGui, TheWirelessUnitTakesItsOwnFiles) {
    auto dlg = start("V6.00", {"TAPSTICK2_RF_Firmware_V1.00.HEX", "TAPSTICK2_RF_Firmware_V1.30.HEX",
                               "TAPSTICK2_RF_Firmware_NoVer.HEX", kV601});
    ASSERT_TRUE(dlg);
    EXPECT_EQ(combo(*dlg), kV601);
    click(*dlg, IDC_FW_RADIO);
    // The list holds the unit's files only, sorted; the first is chosen.
    ASSERT_TRUE(waitUntil([&] { return combo(*dlg) == "TAPSTICK2_RF_Firmware_NoVer.HEX"; }))
        << combo(*dlg);
    auto field = run->gui->control(*dlg, IDC_FW_FILE);
    ASSERT_TRUE(field);
    // No version (FFFF, taken as 0) and 1.00 are below the unit's 1.23.
    for (const char* name : {"TAPSTICK2_RF_Firmware_NoVer.HEX", "TAPSTICK2_RF_Firmware_V1.00.HEX",
                             "TAPSTICK2_RF_Firmware_V1.30.HEX"}) {
        run->screen->click(field->r);
        for (int i = 0; i < 3 && combo(*dlg) != name; ++i) {
            const std::string before = combo(*dlg);
            run->screen->key("Down");
            waitUntil([&] { return combo(*dlg) != before; }, 3000);
        }
        ASSERT_EQ(combo(*dlg), name);
        if (std::string(name).find("V1.30") != std::string::npos) {
            startConfirmed(*dlg, "Start download ?");
        } else {
            click(*dlg, IDC_START);
            answerBox("TAPSTICK2 was connected.\nStart download ?", IDOK);
            answerBox("The version down is not supported.");
        }
    }
    answerBox("Complete. Please power off the TAPSTICK2.");
    EXPECT_EQ(env->sim->call("board T1 areas"), "ok enter range:0");
    EXPECT_EQ(env->sim->call("board T1 radiofw 7f80 2"), "ok 3001");
    EXPECT_EQ(env->sim->call("board T1 radiofw f0 10"), "ok " + patternHex(0xF0, 16));
    // The adapter's own flash is untouched.
    EXPECT_EQ(env->sim->call("board T1 fw 0 4"), "ok 80070010");
    choose(*dlg, IDC_FW_VERIFY);
    startConfirmed(*dlg, "Start verify ?");
    answerBox("Completed.");
}

// A debugger's command mutex keeps START off the adapter; an emulator
// driver's does not.
TEST_F(TapsGui, ADebuggerHoldingTheAdapterIsTold) {
    auto dlg = start("V6.00", {kV601});
    ASSERT_TRUE(dlg);
    hwsimtest::Child helper = env->helper();
    ASSERT_EQ(helper.call("mutex poddrv hCmdExecutMutexFlag").substr(0, 2), "ok");
    click(*dlg, IDC_START);
    answerBox("TAPSTICK2 was connected.\nStart download ?", IDCANCEL);
    ASSERT_EQ(helper.call("mutex ocddrvw hCmdExecutMutexFlag").substr(0, 2), "ok");
    click(*dlg, IDC_START);
    EXPECT_TRUE(waitUntil([&] { return run->gui->top("tapsutl").has_value(); }));
    answerBox("Communication with ICE is already performed.");
    EXPECT_EQ(env->sim->call("board T1 areas"), "ok");
}

struct Refused {
    const char* mutex;
    const char* text;
};

class TapsStartup : public TapsGui, public ::testing::WithParamInterface<Refused> {};

// Another instance, or another of the adapter's service programs, holds its
// mutex: the message, and the program ends.
TEST_P(TapsStartup, IsRefusedAndEnds) {
    env = std::make_unique<utiltest::UtilEnv>("tapsutil", std::vector<std::string>{});
    ASSERT_TRUE(env->ready());
    hwsimtest::Child helper = env->helper();
    ASSERT_EQ(helper.call(std::string("mutex ") + GetParam().mutex).substr(0, 2), "ok");
    run = std::make_unique<utiltest::GuiRun>(*env, false);
    ASSERT_TRUE(run->ready()) << run->describe();
    answerBox(GetParam().text, 0, nullptr, true);
    int status = -1;
    ASSERT_TRUE(run->waitExit(15000, &status)) << run->describe();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(helper.call(std::string("close ") + GetParam().mutex), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Mutexes, TapsStartup,
    ::testing::Values(Refused{"TAPSTICK2 tapsutil Mutex Flag", "TAPSTICK2 Diagnostic Tool already started"},
                      Refused{"TAPSTICK2 Utilities Mutex Flag",
                              "Related software of TAPSTICK2 already started"}),
    [](const ::testing::TestParamInfo<Refused>& i) { return std::to_string(i.index); });

} // namespace
