// The disassembly window as a person meets it: mvxgui and a private hwsim as
// processes on a private X server; connect, File > Download... of the demo
// program, then Browse > Assemble by the menu at the stop PC.
#include "accept/accept_session.h"
#include "res/filedlg_ids.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class DasAccept : public Session {
  public:
    std::vector<std::string> startArgs() override {
        return {writeProject("demo", "F0103", "CPU Reset=ON\n")};
    }
};

// The top row: grey mark, the PC, address 0010, main's label, its bytes and
// the mnemonic from column 27.
TEST_P(DasAccept, BrowseAssembleShowsTheStopPcOnTop) {
    if (auto dlg = configDialog(5000)) {
        ASSERT_TRUE(connectWithOk(*dlg, 5000));
    }
    ASSERT_TRUE(menu("File", "Download..."));
    auto dlg = dialog("Download");
    ASSERT_TRUE(dlg) << "no Download dialog";
    char real[PATH_MAX];
    ASSERT_TRUE(realpath((bin_ + "/../programs/demo0103.lmf").c_str(), real));
    ASSERT_TRUE(typeInto(*dlg, IDC_FDLG_NAME, real));
    auto open = gui->control(*dlg, IDOK);
    ASSERT_TRUE(open);
    screen->click(open->r);
    ASSERT_TRUE(waitUntil([&] { return !gui->top("Download"); })) << "the dialog stayed";
    ASSERT_TRUE(waitUntil([&] { return gui->value("main") == "10"; }, 60000)) << gui->value("main");
    answerBoxes(1000);
    ASSERT_TRUE(menu("Browse", "Assemble"));
    std::string shown;
    const bool ok = waitUntil(
        [&] {
            shown = gui->value("dastop");
            return shown.rfind("Assemble|*|>|0010|_main           ", 0) == 0;
        },
        30000);
    EXPECT_TRUE(ok) << shown;
    EXPECT_NE(shown.find("XOR   A,[HL]"), std::string::npos) << shown;
    const std::string text = shown.substr(shown.rfind('|') + 1);
    EXPECT_EQ(text.size() > 27 ? text.substr(27) : text, "XOR   A,[HL]") << shown;
    screen->grab(bin_ + "/accept-assemble-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, DasAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
