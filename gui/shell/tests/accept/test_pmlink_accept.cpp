// The debugger beside a project manager: mvxgui as a process on a private X
// server, a helper process as the project manager (its window, its shared
// blocks, its requests), the questions answered by real clicks.
#include "accept_session.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <future>
#include <memory>

using guidrive::waitUntil;
using guidrive::Win;

namespace accept {

namespace {

const unsigned kAlive = 2531, kIsRunning = 2534, kClose = 2530, kDownload = 1377,
               kProjectChanged = 1372;

// The helper as project manager: a window whose own thread answers, and
// "ZOD_PmHwnd.mem" naming it.
struct Pm {
    hwsimtest::Child c = hwsimtest::startHelper();
    uint32_t hwnd = 0;
    // The blocks go with their holder's handles.
    ~Pm() {
        for (const char* b : {"ZOD_PmHwnd.mem", "ZOD_PrjName.mem", "ZOD_MvHwnd.mem"})
            c.call(std::string("close ") + b);
    }
    bool start() {
        const std::string w = c.call("pumpwindow");
        if (w.rfind("ok ", 0) != 0) return false;
        hwnd = uint32_t(std::stoul(w.substr(3)));
        return c.call("map 512 ZOD_PmHwnd.mem").rfind("ok", 0) == 0 &&
               c.call("poke32 264 " + std::to_string(hwnd) + " ZOD_PmHwnd.mem") == "ok";
    }
};

std::string sendLine(uint64_t to, unsigned msg, uint64_t wp, int64_t lp) {
    return "sendwnd " + std::to_string(to) + " " + std::to_string(msg) + " " + std::to_string(wp) +
           " " + std::to_string(lp);
}

} // namespace

class PmSession : public Session {
  public:
    // A project of the board's chip with its whole internal RAM, where
    // demo0103 keeps its data; the program starts with it.
    std::vector<std::string> startArgs() override { return {writeProject("demo", "F0103")}; }
    // The session connected (OK in the Configuration dialog should it come
    // up); the main frame's handle.
    uint64_t connect() {
        if (auto dlg = configDialog(5000); dlg && !connectWithOk(*dlg, 5000)) return 0;
        std::optional<Win> f;
        waitUntil([&] { return (f = mainFrame()) && f->enabled; });
        return f ? f->hwnd : 0;
    }
};

// The debugger publishes its program and window; the project manager's
// alive and running questions are answered; a download it asks for puts
// the demo program into the chip after No to "symbols only"; another
// process's close request is dropped; the project manager's close without
// saving ends the program and answers 1.
TEST_P(PmSession, ProjectManagerDownloadsAsksAndCloses) {
    const uint64_t main = connect();
    ASSERT_TRUE(main);
    Pm pm;
    ASSERT_TRUE(pm.start());
    EXPECT_EQ(pm.c.call("openmap ZOD_MvHwnd.mem"), "ok 0");
    const std::string program = bin_ + "/mvxgui";
    EXPECT_EQ(pm.c.call("peek 0 " + std::to_string(program.size()) + " ZOD_MvHwnd.mem"),
              "ok " + program);
    EXPECT_EQ(pm.c.call("peek32 264 ZOD_MvHwnd.mem"), "ok " + std::to_string(main));

    EXPECT_EQ(pm.c.call(sendLine(main, kAlive, 0, 0)), "ok 1 0");
    EXPECT_EQ(pm.c.call(sendLine(main, kIsRunning, 0, 0)), "ok 0 0");
    hwsimtest::Child other = hwsimtest::startHelper();
    EXPECT_EQ(other.call(sendLine(main, kAlive, 0, 0)), "ok 0 0");
    EXPECT_EQ(other.call(sendLine(main, kClose, 2, 0)), "ok 0 0");
    EXPECT_TRUE(gui->process().running());

    ASSERT_TRUE(sim->ok("board T1 poke 0 000000"));
    const std::string atom = pm.c.call("addatom " + bin_ + "/../programs/demo0103.lmf").substr(3);
    pm.c.send(sendLine(main, kDownload, std::stoul(atom), 0));
    ASSERT_TRUE(press(boxSaying("Do you load symbol information only?"), IDNO));
    EXPECT_EQ(pm.c.readLine(), "ok 1 0");
    std::string bytes;
    EXPECT_TRUE(sim->ok("board T1 peek 0 2", &bytes));
    EXPECT_EQ(bytes, "1000");

    EXPECT_EQ(pm.c.call(sendLine(main, kClose, 2, 0)), "ok 1 0");
    int status = 0;
    ASSERT_TRUE(gui->process().waitExit(10000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The project manager changes to a project whose chip differs: 61702 asks,
// Yes closes the debugger without the save question.
TEST_P(PmSession, ProjectOfAnotherChipClosesTheDebuggerWithoutSaving) {
    const uint64_t main = connect();
    ASSERT_TRUE(main);
    Pm pm;
    ASSERT_TRUE(pm.start());
    const std::string second = writeProject("second", "F0520");
    EXPECT_EQ(pm.c.call("answer 2532 1"), "ok");
    ASSERT_EQ(pm.c.call("map 512 ZOD_PrjName.mem").rfind("ok", 0), 0u);
    EXPECT_EQ(pm.c.call("poke 0 " + second + " ZOD_PrjName.mem"), "ok");
    pm.c.send(sendLine(main, kProjectChanged, 0, 0));
    ASSERT_TRUE(press(boxSaying("You must exit the debugger for the new CPU."), IDYES));
    EXPECT_EQ(pm.c.readLine(), "ok 0 0");
    int status = 0;
    ASSERT_TRUE(gui->process().waitExit(10000, &status)) << "a save question is up";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Wm, PmSession, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace accept
