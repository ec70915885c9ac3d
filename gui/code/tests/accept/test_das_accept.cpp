// The disassembly window as a person meets it: mvxgui and a private hwsim as
// processes on a private X server; connect, File > Download... of the demo
// program, then Browse > Assemble by the menu at the stop PC.
#include "code_session.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class DasAccept : public CodeSession {};

// The top row: grey mark, the PC, address 0010, main's label, its bytes and
// the mnemonic from column 27.
TEST_P(DasAccept, BrowseAssembleShowsTheStopPcOnTop) {
    connectAndDownloadDemo();
    if (HasFatalFailure()) return;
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
