// The FPGA page as a person meets it: an XSVF file chosen from the folder
// and played into hwsim's FPGA side by clicks and keys.
#include "podgui.h"

using guidrive::waitUntil;
using guidrive::Win;

namespace {

struct Play {
    const char* file;
    const char* fault; // a board request before START, or null
    const char* result;
    const char* count; // the count display afterwards
    const char* info;  // what hwsim's FPGA side took
};

class Fpga : public PodGui, public ::testing::WithParamInterface<Play> {
  protected:
    std::string text(const Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        return c ? c->text : "?";
    }
};

// Every length and the player's answers: success, a player error, an end
// before the whole file was sent.
TEST_P(Fpga, PlaysTheFileInBlocks) {
    const Play& c = GetParam();
    auto dlg = start("orbpod:instance=P1", "", "  FPGA  ", IDC_FPGA_PATH, {c.file, "notxsvf.bin"});
    ASSERT_TRUE(dlg);
    // Only the XSVF file is listed, and taken.
    ASSERT_TRUE(waitUntil([&] { return text(*dlg, IDC_FPGA_FILE) == c.file; }))
        << text(*dlg, IDC_FPGA_FILE);
    if (c.fault) {
        ASSERT_TRUE(env->sim->ok(std::string("board P1 update ") + c.fault));
    }
    click(*dlg, IDC_START);
    answerBox("ORBPOD ZJQ0 is connected.\nStart download ?", IDOK);
    answerBox(c.result);
    EXPECT_EQ(text(*dlg, IDC_FPGA_COUNT), c.count);
    const std::string info = env->sim->call("board P1 update info");
    EXPECT_NE(info.find(c.info), std::string::npos) << info;
    auto startButton = run->gui->control(*dlg, IDC_START);
    ASSERT_TRUE(startButton);
    EXPECT_TRUE(startButton->enabled);
}

const char kDone[] = "Complete. Please power off the ORBPOD.";

INSTANTIATE_TEST_SUITE_P(
    Cases, Fpga,
    ::testing::Values(
        Play{"empty.xsvf", nullptr, kDone, "       0 /        0", "fpga=0/0"},
        Play{"X.XSVF", nullptr, kDone, "     512 /      512", "fpga=512/512"},
        Play{"X.XSVF", "fpga 2 0", "ERROR:  TDO mismatch",
             "     512 /      512 (Now erasing, please wait a minute)", "fpga=512/512"},
        Play{"big1300.xsvf", nullptr, kDone, "    1300 /     1300", "fpga=1300/1300"},
        Play{"big1300.xsvf", "fpga 7 1", "Programming data failed. Please try again.",
             "    1024 /     1300", "fpga=1024/1300"}),
    [](const ::testing::TestParamInfo<Play>& i) { return std::to_string(i.index); });

} // namespace
