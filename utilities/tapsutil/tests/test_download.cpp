// tapsutil's firmware page as a person meets it: a firmware file
// downloaded and verified by clicks and keys, the adapter's flash and
// update steps read back from hwsim.
#include "tapsgui.h"

namespace {

using namespace tapstest;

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

// EXIT (clicked, then Esc) while the flash thread writes leaves the link
// alone: every area is written and verifies; then EXIT ends.
TEST_F(TapsGui, ExitWaitsWhileTheWriteRuns) {
    auto dlg = start("V6.00", {kV601});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->sim->ok("board T1 update delay 5"));
    startConfirmed(*dlg, "Start download ?");
    ASSERT_TRUE(waitUntil([&] {
        return env->sim->call("board T1 update info").rfind("ok blocks", 0) == 0;
    }));
    click(*dlg, IDCANCEL);
    run->screen->key("Escape");
    ASSERT_NO_FATAL_FAILURE(answerBox("Complete. Please power off the TAPSTICK2."));
    EXPECT_TRUE(run->gui->process().running());
    EXPECT_EQ(env->sim->call("board T1 areas"),
              "ok enter range:50000 enter range:20000 enter range:0");
    ASSERT_TRUE(env->sim->ok("board T1 update delay 0"));
    choose(*dlg, IDC_FW_VERIFY);
    startConfirmed(*dlg, "Start verify ?");
    answerBox("Completed.");
    click(*dlg, IDCANCEL);
    EXPECT_TRUE(run->gui->process().waitExit(30000));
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

// The radio unit's verify passes over blocks in 0x8000-0xFFFF and compares
// the rest.
TEST_F(TapsGui, TheWirelessUnitsVerifySkipsItsUpperHalf) {
    auto dlg = launch("V6.00", {"TAPSTICK2_RF_Firmware_V1.40.HEX"});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(clickTab(*dlg, kFirmwareTab));
    ASSERT_TRUE(waitUntil([&] { return shown(*dlg, IDC_FW_RADIO); }));
    EXPECT_TRUE(combo(*dlg).empty()) << "not the adapter's";
    click(*dlg, IDC_FW_RADIO);
    ASSERT_TRUE(waitUntil([&] { return combo(*dlg) == "TAPSTICK2_RF_Firmware_V1.40.HEX"; }))
        << combo(*dlg);
    startConfirmed(*dlg, "Start download ?");
    answerBox("Complete. Please power off the TAPSTICK2.");
    EXPECT_EQ(env->sim->call("board T1 radiofw 8010 4"), "ok " + patternHex(0x8010, 4));
    choose(*dlg, IDC_FW_VERIFY);
    ASSERT_TRUE(env->sim->ok("board T1 radiopoke 8010 00"));
    startConfirmed(*dlg, "Start verify ?");
    answerBox("Completed.");
    ASSERT_TRUE(env->sim->ok("board T1 radiopoke f0 00"));
    startConfirmed(*dlg, "Start verify ?");
    answerBox("Verify error.");
}

// A typed name is checked at START: the radio unit's file is not the
// adapter's, and a missing file is told; nothing reaches the adapter.
TEST_F(TapsGui, TypedNamesAreCheckedAtStart) {
    auto dlg = start("V6.00", {kV601, "TAPSTICK2_RF_Firmware_V1.30.HEX"});
    ASSERT_TRUE(dlg);
    struct Case {
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"TAPSTICK2_RF_Firmware_V1.30.HEX", "TAPSTICK2 was connected.\nCannot use this file."},
        {"TAPSTICK2_Firmware_V9.99.HEX", "F/W file does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        choose(*dlg, IDC_FW_FILE);
        run->screen->key("ctrl+a");
        run->screen->type(c.typed);
        ASSERT_TRUE(waitUntil([&] { return combo(*dlg) == c.typed; })) << combo(*dlg);
        click(*dlg, IDC_START);
        std::string seen;
        answerBox(c.message, 0, &seen);
        EXPECT_EQ(seen, c.message);
        // The page is usable again, with the list's files.
        auto startBtn = run->gui->control(*dlg, IDC_START);
        ASSERT_TRUE(startBtn);
        EXPECT_TRUE(startBtn->enabled);
    }
    EXPECT_EQ(env->sim->call("board T1 areas"), "ok");
}

// The product-list mode: the profile's products are the list; a product's
// firmware may have any name, START asks with the product's code and
// revision, and its block lands at 0xDF00 with area 0, which Verify reads
// up to 0xDF57.
TEST_F(TapsGui, AProductEntryIsAskedWrittenAndVerified) {
    const std::string ini =
        "[ControlFlags]\r\nShowProductList=1\r\n"
        "[Kit B]\r\nFirmware=missing.hex\r\nProduct=6001 0\r\n"
        "[Kit A]\r\nFirmware=any.hex\r\nProduct=3021 1\r\nMain Board=1234 0102\r\n"
        "I/O Board=5 6 7 8\r\nOption1 Board=a b c d\r\n";
    auto dlg = launch("V6.00", {}, ini);
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->prog.write("any.hex", image(kV601)));
    ASSERT_TRUE(clickTab(*dlg, kFirmwareTab));
    ASSERT_TRUE(waitUntil([&] { return combo(*dlg) == "Kit A"; })) << combo(*dlg);
    click(*dlg, IDC_START);
    std::string question;
    answerBox("TAPSTICK2 was connected.\nStart download ?", IDOK, &question);
    EXPECT_EQ(question, "TAPSTICK2 was connected.\nStart download ?\n\n [Kit A]    \n"
                        "  Product    \t:3021 A");
    answerBox("File Name \t:any.hex\n", 0);
    answerBox("Complete. Please power off the TAPSTICK2.");
    EXPECT_EQ(env->sim->call("board T1 fw df00 1c"),
              "ok 2130010000000000341202010000000005000600070008000a000b00");
    choose(*dlg, IDC_FW_VERIFY);
    startConfirmed(*dlg, "Start verify ?");
    answerBox("Completed.");
    ASSERT_TRUE(env->sim->ok("board T1 fwpoke df57 01"));
    startConfirmed(*dlg, "Start verify ?");
    answerBox("Verify error.");
}

// The adapter's path is told on the standard output as it is tried; one
// that does not open is a connect error. Unconfigured pipes (the driver's
// information refused) still carry a download.
TEST_F(TapsGui, AdapterThatDoesNotOpenOrConfigure) {
    auto dlg = start("V6.00", {kV601});
    ASSERT_TRUE(dlg);
    const std::string path = "\\\\?\\usb#vid_0409&pid_01c8#T1#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}";
    EXPECT_EQ(run->gui->log(), "Attempting to open " + path + "\n") << "the probe at start";
    ASSERT_TRUE(env->sim->ok("fault T1 refuseopen 0"));
    click(*dlg, IDC_START);
    answerBox("TAPSTICK2(USB) connect error.");
    EXPECT_NE(run->gui->log().find("Attempting to open " + path + "\nFAILED to open " + path + "\n"),
              std::string::npos)
        << run->gui->log();
    ASSERT_TRUE(env->sim->ok("clear T1 refuseopen"));
    ASSERT_TRUE(env->sim->ok("fault T1 ioctl 0 0x8094206C"));
    env->sim->call("seen T1 ioctls");
    startConfirmed(*dlg, "Start download ?");
    EXPECT_EQ(env->sim->call("seen T1 ioctls"), "ok 8094206c@pipe00")
        << "the information asked for once, nothing configured";
    answerBox("Complete. Please power off the TAPSTICK2.");
    EXPECT_EQ(env->sim->call("board T1 fw 50000 4"), "ok " + patternHex(0x50000, 4));
}

// A file that is no image (neither ':' nor 'S' first) ends the job without
// a message: START and PATH come back and the link is closed.
TEST_F(TapsGui, AFileThatIsNoImageEndsQuietly) {
    auto dlg = start("V6.00", {});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->prog.write("TAPSTICK2_Firmware_Text.HEX", "not an image\r\n"));
    choose(*dlg, IDC_FW_FILE);
    run->screen->type("TAPSTICK2_Firmware_Text.HEX");
    ASSERT_TRUE(waitUntil([&] { return combo(*dlg) == "TAPSTICK2_Firmware_Text.HEX"; }));
    click(*dlg, IDC_START);
    answerBox("TAPSTICK2 was connected.\nStart download ?", IDOK);
    auto enabled = [&](int id) {
        auto c = run->gui->control(*dlg, id);
        return c && c->enabled;
    };
    EXPECT_TRUE(waitUntil([&] { return env->sim->call("seen T1 holder") == "ok 0"; }));
    EXPECT_TRUE(enabled(IDC_START) && enabled(IDC_FW_PATH));
    for (const Win& w : run->gui->windows())
        EXPECT_FALSE(w.visible && !w.parent && w.hwnd != dlg->hwnd) << "a box: " << w.text;
    EXPECT_EQ(env->sim->call("board T1 areas"), "ok");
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

} // namespace
