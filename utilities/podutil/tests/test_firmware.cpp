// The F/W page as a person meets it: HEX files and profile products chosen,
// downloaded and verified by clicks and keys; the result read from hwsim.
#include "podgui.h"

using guidrive::waitUntil;
using guidrive::Win;

namespace {

const char kV100[] = "ORBPOD_Firmware_ZJQ0_V1.00.HEX";
const char kTab[] = "   F/W   ";

// The fixtures' data byte at A, as hex.
std::string patternHex(uint32_t from, uint32_t count) {
    std::string s;
    char b[3];
    for (uint32_t a = from; a < from + count; ++a) {
        std::snprintf(b, sizeof b, "%02x", uint8_t(a * 7 + 3));
        s += b;
    }
    return s;
}

class Firmware : public PodGui {
  protected:
    std::optional<Win> open(const std::vector<std::string>& files, const std::string& ini = "") {
        auto dlg = start("orbpod:instance=P1", ini, kTab, IDC_FW_PATH, files);
        if (dlg && !waitUntil([&] { return !combo(*dlg).empty(); })) return std::nullopt;
        return dlg;
    }
    std::string combo(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_FW_FILE);
        return c ? c->text : "?";
    }
    // Verify clicked until it holds the keyboard (a click may come while the
    // page is still being laid out).
    void chooseVerify(const Win& dlg) {
        EXPECT_TRUE(waitUntil([&] {
            auto c = run->gui->control(dlg, IDC_FW_VERIFY);
            if (c && c->focus) return true;
            if (c) run->screen->click(c->r);
            return false;
        }));
    }
    // START, the question confirmed with OK.
    void startConfirmed(const Win& dlg, const std::string& question) {
        click(dlg, IDC_START);
        answerBox(question, IDOK, true);
    }
};

// The whole control flash written: the range command, 3584 blocks, the
// flash equal to the image; Verify agrees, and tells a changed byte.
TEST_F(Firmware, DownloadWritesTheFlashAndVerifyComparesIt) {
    auto dlg = open({kV100});
    ASSERT_TRUE(dlg);
    EXPECT_EQ(combo(*dlg), kV100);
    startConfirmed(*dlg, "ORBPOD ZJQ0 is connected.\nStart download ?");
    std::string info;
    answerBox(std::string("File Name \t:") + kV100 + "\nTime Stamp\t:", 0, true, &info);
    EXPECT_NE(info.find("Start Address\t:000000h\nEnd Address\t:00DFFFh\nSize\t\t:00E000h\n"),
              std::string::npos)
        << info;
    answerBox("Complete. Please power off the ORBPOD.");
    const std::string up = env->sim->call("board P1 update info");
    EXPECT_NE(up.find("range=5a000000000000e000c6"), std::string::npos) << up;
    EXPECT_NE(up.find("blocks=3584"), std::string::npos) << up;
    EXPECT_EQ(env->sim->call("board P1 fw 60 20"), "ok " + patternHex(0x60, 16) + std::string(32, 'f'));
    EXPECT_EQ(env->sim->call("board P1 fw dff0 10"), "ok " + patternHex(0xDFF0, 16));

    chooseVerify(*dlg);
    startConfirmed(*dlg, "ORBPOD ZJQ0 is connected.\nStart verify ?");
    answerBox("File Name \t:", 0, true);
    answerBox("Completed.");
    auto pct = run->gui->control(*dlg, IDC_PERCENT);
    ASSERT_TRUE(pct);
    EXPECT_EQ(pct->text, "100 %");
    ASSERT_TRUE(env->sim->ok("board P1 fwpoke 9000 00"));
    startConfirmed(*dlg, "ORBPOD ZJQ0 is connected.\nStart verify ?");
    answerBox("File Name \t:", 0, true);
    answerBox("Verify error.");
}

// EXIT (clicked, then Esc) while the flash thread writes beeps and leaves
// the link alone: the write ends complete and verifies; then EXIT ends.
TEST_F(Firmware, ExitWaitsWhileTheWriteRuns) {
    auto dlg = open({kV100});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->sim->ok("board P1 update delay 2"));
    startConfirmed(*dlg, "ORBPOD ZJQ0 is connected.\nStart download ?");
    answerBox("File Name \t:", 0, true);
    ASSERT_TRUE(waitUntil([&] {
        return env->sim->call("board P1 update info").rfind("ok blocks", 0) == 0;
    }));
    click(*dlg, IDCANCEL);
    run->screen->key("Escape");
    ASSERT_NO_FATAL_FAILURE(answerBox("Complete. Please power off the ORBPOD."));
    EXPECT_TRUE(run->gui->process().running());
    EXPECT_NE(env->sim->call("board P1 update info").find("blocks=3584"), std::string::npos);
    ASSERT_TRUE(env->sim->ok("board P1 update delay 0"));
    chooseVerify(*dlg);
    startConfirmed(*dlg, "ORBPOD ZJQ0 is connected.\nStart verify ?");
    answerBox("File Name \t:", 0, true);
    answerBox("Completed.");
    click(*dlg, IDCANCEL);
    EXPECT_TRUE(run->gui->process().waitExit(30000));
}

struct Refusal {
    const char* file;
    bool verify;
    const char* question; // null: refused before the question
    const char* result;
};

class FirmwareFiles : public Firmware, public ::testing::WithParamInterface<Refusal> {};

// Another core's file, an image at 0x100 and one that uses 0x75 are refused
// for download; the image at 0x100 (odd length) verifies from there.
TEST_P(FirmwareFiles, CheckedAgainstTheConnectedProduct) {
    const Refusal& c = GetParam();
    auto dlg = open({c.file});
    ASSERT_TRUE(dlg);
    // The image at 0x100 put into the flash; the byte after its end differs.
    ASSERT_TRUE(env->sim->ok("board P1 fwpoke 100 " + patternHex(0x100, 0xFF) + "00"));
    if (c.verify) chooseVerify(*dlg);
    if (c.question) {
        startConfirmed(*dlg, c.question);
        std::string info;
        if (c.verify) {
            answerBox("File Name \t:", 0, true, &info);
            EXPECT_NE(info.find("Start Address\t:000100h\nEnd Address\t:0001FEh\nSize\t\t:0000FFh"),
                      std::string::npos)
                << info;
        }
    } else {
        click(*dlg, IDC_START);
    }
    answerBox(c.result);
    EXPECT_NE(env->sim->call("board P1 update info").find("ok off range=-"), std::string::npos);
    auto start = run->gui->control(*dlg, IDC_START);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareFiles,
    ::testing::Values(
        Refusal{"ORBPOD_Firmware_ZJQ0R_V1.00.HEX", false, nullptr,
                "ORBPOD ZJQ0 is connected.\nCannot use this file."},
        Refusal{"ORBPOD_Firmware_ZJQ0_At100.HEX", false,
                "ORBPOD ZJQ0 is connected.\nStart download ?", "Appointed file is abnormal."},
        Refusal{"ORBPOD_Firmware_ZJQ0_Uses75.HEX", false,
                "ORBPOD ZJQ0 is connected.\nStart download ?", "Appointed file is abnormal."},
        Refusal{"ORBPOD_Firmware_ZJQ0_At100.HEX", true, "ORBPOD ZJQ0 is connected.\nStart verify ?",
                "Completed."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::to_string(i.index); });

// Product mode: the profile's sections listed; a 0x5000 product without a
// control board is refused for download with the mark, a 0x6000 product
// shows the T-Lane line, a 0x1000 product writes its block at 0xDF00.
TEST_F(Firmware, ProductListDescribesAndWritesTheBlock) {
    auto dlg = open({"ORBPOD_Firmware_ZJQ0_V1.01.HEX"}, image("products.ini"));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(combo(*dlg), "Incomplete 5001");
    click(*dlg, IDC_START);
    answerBox("ORBPOD ZJQ0 is connected.\nStart download ?\n\n [Incomplete 5001]    \n"
              "  Product    \t:5001 A\n  Control Board\t:0000 00.00 <== ERROR ?  Check the ini "
              "file. \n  CPU Board\t:5100 01.00\n  I/O Board\t:0000 00.00\n  Coverage "
              "Board\t:0000 00.00\n  Memory Board\t:0000 00.00");
    EXPECT_NE(env->sim->call("board P1 update info").find("ok off range=-"), std::string::npos);

    // The next entries by the keyboard in the list.
    auto field = run->gui->control(*dlg, IDC_FW_FILE);
    ASSERT_TRUE(field);
    run->screen->click(field->r);
    run->screen->key("Down");
    ASSERT_TRUE(waitUntil([&] { return combo(*dlg) == "Lane 6000"; })) << combo(*dlg);
    click(*dlg, IDC_START);
    answerBox("ORBPOD ZJQ0 is connected.\nStart download ?\n\n [Lane 6000]    \n"
              "  Product    \t:6002 A\n  Control Board\t:6100 02.01\n  T-Lane Board\t:6200 03.00"
              "\n  Ext2 Board\t:6500 01.01");

    // The list was filled again at START: Down until the entry shows.
    run->screen->click(field->r);
    for (int i = 0; i < 3 && combo(*dlg) != "Main 1000"; ++i) {
        const std::string before = combo(*dlg);
        run->screen->key("Down");
        waitUntil([&] { return combo(*dlg) != before; }, 3000);
    }
    ASSERT_EQ(combo(*dlg), "Main 1000");
    std::string q;
    startConfirmed(*dlg, "ORBPOD ZJQ0 is connected.\nStart download ?\n\n [Main 1000]    \n"
                         "  Product    \t:1001 B\n  Main Board\t:1100 01.02\n  I/O Board\t:1200 03.04 00AA 00BB    \n"
                         "  Option1 Board\t:1301 00.01 0002 0003\n  Option2 Board\t:0000 00.00 0000 0000\n"
                         "  Option3 Board\t:0000 00.00 0000 0000");
    answerBox("File Name \t:", 0, true);
    answerBox("Complete. Please power off the ORBPOD.");
    EXPECT_EQ(env->sim->call("board P1 fw df00 20"),
              "ok 01100200000000000011020100000000"
              "00120403aa00bb000113010002000300");
    EXPECT_EQ(env->sim->call("board P1 fw df20 38"), "ok " + std::string(0x38 * 2, '0'));
    EXPECT_EQ(env->sim->call("board P1 fw def0 10"), "ok " + patternHex(0xDEF0, 16));
    EXPECT_NE(env->sim->call("board P1 update info").find("range=5a000000000000e000c6"),
              std::string::npos);
}

} // namespace
