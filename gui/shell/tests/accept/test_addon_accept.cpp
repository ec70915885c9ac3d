// An add-on in the running program: the test add-on A, registered in the
// program's add-on list, consumes the Debugger Option command as a person
// picks it from the menu, and lets File > Exit through.
#include "accept_session.h"

#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace accept {
namespace {

using guidrive::waitUntil;
using guidrive::Win;

class AddonAccept : public Session {
  public:
    void SetUp() override {
        // Beside the test's own files (its private TMPDIR), not in the runtime folder.
        const char* tmp = std::getenv("TMPDIR");
        ASSERT_TRUE(tmp);
        log_ = std::string(tmp) + "/addon.log";
        unlink(log_.c_str());
        registerAddon(hwsimtest::binDir() + "/addon-tests/addon/testaddon_A.so");
        if (HasFatalFailure()) return;
        guiEnv = {"MVX_TESTADDON_A_CONSUME=" + std::to_string(ID_OPT_DEBUGGER),
                  "MVX_TESTADDON_A_LOG=" + log_};
        Session::SetUp();
    }
    void TearDown() override {
        if (HasFailure()) {
            std::ifstream in(log_);
            std::fprintf(stderr, "add-on log:\n%s\n",
                         std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        }
        Session::TearDown();
    }
    // The add-on's lines: "message wParam lParam".
    bool logged(const std::string& line) {
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);)
            if (l == line) return true;
        return false;
    }
    std::string log_;
};

TEST_P(AddonAccept, AnAddonAnsweringOneConsumesTheCommandAPersonPicks) {
    auto dlg = configDialog();
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(connectWithOk(*dlg, 5000));
    auto frame = mainFrame();
    ASSERT_TRUE(frame);
    // The start was told with the real main window.
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("1382 ", 0) == 0) return true;
        return false;
    })) << "the add-on did not hear the start";
    {
        std::ifstream in(log_);
        std::string l;
        std::getline(in, l);
        unsigned msg = 0;
        unsigned long wp = 0;
        long lp = 0;
        std::istringstream(l) >> msg >> wp >> lp;
        EXPECT_EQ(msg, 1382u);
        EXPECT_EQ(uint64_t(wp), frame->hwnd);
        EXPECT_NE(lp, 0);
    }

    ASSERT_TRUE(pickMenu(*frame, "Option", "Debugger Option..."));
    const std::string consumed = "273 " + std::to_string(ID_OPT_DEBUGGER) + " 0";
    ASSERT_TRUE(waitUntil([&] { return logged(consumed); })) << "the add-on did not hear the pick";
    // The next command comes after it: the save question of File > Exit is
    // the only dialog, so the option dialog never opened.
    ASSERT_TRUE(pickMenu(*frame, "File", "Exit"));
    std::vector<Win> boxes;
    ASSERT_TRUE(waitUntil([&] {
        boxes.clear();
        for (const Win& w : gui->windows())
            if (!w.parent && w.visible && w.cls == "#32770") boxes.push_back(w);
        return !boxes.empty();
    })) << "no save question";
    ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;
    EXPECT_NE(boxes[0].text, "Debugger Option");
    EXPECT_TRUE(logged("273 " + std::to_string(ID_APP_EXIT) + " 0"));
    auto no = gui->control(boxes[0], IDNO);
    ASSERT_TRUE(no);
    screen->click(no->r);
    int status = 0;
    ASSERT_TRUE(gui->process().waitExit(5000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Wm, AddonAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
