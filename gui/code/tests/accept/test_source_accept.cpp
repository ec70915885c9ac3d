// The source window as a person meets it: mvxgui and a private hwsim as
// processes on a private X server; connect, File > Download... of the demo
// program by keys and clicks, and the window at the stop PC's line.
#include "code_session.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace accept {
namespace {

using guidrive::Win;
using guidrive::waitUntil;

class SourceAccept : public CodeSession {
  public:
    // Connects, downloads demo0103 through File > Download... and waits
    // for the Active source window at the PC's line.
    void downloadDemo() {
        connectAndDownloadDemo();
        if (HasFatalFailure()) return;
        const std::string want = "Source (main.c)|27|>|    int i;";
        EXPECT_TRUE(waitUntil(
            [&] {
                answerBoxes(200);
                return gui->value("srcpc") == want;
            },
            30000))
            << gui->value("srcpc");
    }
};

// After the download the Active source window shows main.c at the reset PC:
// line 27 with the PC mark.
TEST_P(SourceAccept, AfterTheDownloadTheSourceWindowShowsTheStopPcsLine) {
    downloadDemo();
    if (HasFatalFailure()) return;
    screen->grab(bin_ + "/accept-source-" + testName() + ".png");
    EXPECT_EQ(pc(), 0x10u);
}

// File > Save As... of the source window by keys and clicks: the "All"
// range writes the file's lines with the code, PC and line marks.
TEST_P(SourceAccept, SaveAsAllWritesTheMarkedLines) {
    downloadDemo();
    if (HasFatalFailure()) return;
    const std::string dir = mvx_test_temp_dir("srcaccept");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/main.svw";
    ASSERT_TRUE(menu("File", "Save As..."));
    auto dlg = dialog("Save As");
    ASSERT_TRUE(dlg) << "no Save As dialog";
    // "All" clicked until it has the focus: a loaded machine may take the
    // first click before the panel is up.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto all = gui->control(*dlg, IDC_FDLG_ALL);
            if (all && all->focus) return true;
            if (all) screen->click(all->r);
            return false;
        },
        30000))
        << "All never took the focus";
    ASSERT_TRUE(typeInto(*dlg, IDC_FDLG_NAME, path));
    auto save = gui->control(*dlg, IDOK);
    ASSERT_TRUE(save);
    screen->click(save->r);
    std::vector<std::string> lines;
    EXPECT_TRUE(waitUntil(
        [&] {
            std::ifstream in(path);
            lines.clear();
            for (std::string l; std::getline(in, l);)
                lines.push_back(l);
            return lines.size() >= 36 && !gui->top("Save");
        },
        60000))
        << lines.size() << (gui->top("Save As") ? ", the Save As dialog still up" : "");
    ASSERT_GE(lines.size(), 36u);
    EXPECT_EQ(lines[0], "[Source]");
    EXPECT_EQ(lines[26], "       26  {");
    EXPECT_EQ(lines[27], "* >    27      int i;");
    EXPECT_EQ(lines[35].substr(0, 9), "*      35");
    unlink(path.c_str());
    rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Wm, SourceAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
