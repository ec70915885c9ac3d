// The started program as a user meets it: mvxgui in a process of its own on
// a private hwsim, seen and clicked through the X server. Runs on a real X
// display only (the xvfb tests); elsewhere it is skipped.
#include "hwsimtest.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TopWindow {
    Window id = 0;
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
};

// A window may go between the listing and the question about it: such an
// error is no failure (the default handler would end the test program).
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The mapped top-level windows of the display.
std::vector<TopWindow> shownWindows(Display* d) {
    std::vector<TopWindow> out;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
        TopWindow t{kids[i], "", a.x, a.y, a.width, a.height};
        XTextProperty p;
        if (XGetWMName(d, kids[i], &p) && p.value) {
            t.name.assign(reinterpret_cast<const char*>(p.value), p.nitems);
            XFree(p.value);
        }
        out.push_back(t);
    }
    if (kids) XFree(kids);
    return out;
}

std::vector<TopWindow> named(Display* d, const std::string& name) {
    std::vector<TopWindow> out;
    for (const TopWindow& t : shownWindows(d))
        if (t.name == name) out.push_back(t);
    return out;
}

// Polls COND every 20 ms for up to 30 s.
bool waitFor(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void click(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

bool running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// The sample chips registered for the Configuration dialog, as a new user
// has them.
void registerChips(const std::string& registry) {
    const std::string root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORQ Electronics Tools\\DIDAVO";
    std::ofstream f(registry, std::ios::app);
    f << "[" << root << "\\ZJQ0.DEV]\n";
    for (const char* chip : {"df0103", "df0148"})
        f << "\"zCX" << chip << "\"=sz:\"" << chip << ".zjq\"\n";
    f << "[" << root << "\\ZJQ0.PM]\n\"Dev\"=sz:\"Samples\"\n";
    f << "[" << root << "\\Samples]\n\"Dir\"=sz:\"" << MVX_DEVICE_DIR << "\"\n";
}

class AppStart : public ::testing::TestWithParam<const char*> {
  protected:
    Display* display = nullptr;
    void SetUp() override {
        const char* platform = getenv("QT_QPA_PLATFORM");
        if (!getenv("DISPLAY") || !platform || std::string(platform) != "xcb")
            GTEST_SKIP() << "needs an X display";
        XSetErrorHandler(ignoreXError);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }
};

// A project named on the command line whose settings file is missing is
// reported, and start-up goes on to the Configuration dialog.
TEST_P(AppStart, ProjectWithoutSettingsFileOpensTheConfigurationDialog) {
    hwsimtest::TempRuntime rt;
    registerChips(getenv("MVX_REGISTRY"));
    const std::string board =
        std::string(GetParam()) + ":chip=" + std::string(MVX_DEVICE_DIR) + "/df0103.zjq";
    hwsimtest::Child sim(MVX_BIN_AT("/hwsim"), {"--dir", rt.dir(), board});
    ASSERT_TRUE(sim.started());
    ASSERT_EQ(sim.readLine(), "ready");

    const std::string prj = rt.dir() + "/x.prj";
    std::fclose(std::fopen(prj.c_str(), "w"));
    hwsimtest::Child gui(MVX_BIN_AT("/mvxgui"), {prj});
    ASSERT_TRUE(gui.started());

    // The main frame and, over it, the box: two windows of the program's title.
    ASSERT_TRUE(
        waitFor([&] { return named(display, "Morvex").size() == 2 || !running(gui.pid()); }));
    ASSERT_TRUE(running(gui.pid())) << "the program ended before it reported the project";
    EXPECT_TRUE(named(display, "Configuration").empty()) << "the report comes first";
    std::vector<TopWindow> both = named(display, "Morvex");
    ASSERT_EQ(both.size(), 2u);
    const TopWindow box = both[0].w * both[0].h < both[1].w * both[1].h ? both[0] : both[1];
    // The box's only button, OK, sits at its lower right corner.
    click(display, box.x + box.w - 14 - 40, box.y + box.h - 14 - 10);

    ASSERT_TRUE(
        waitFor([&] { return !named(display, "Configuration").empty() || !running(gui.pid()); }));
    EXPECT_TRUE(running(gui.pid())) << "the program ended instead of asking for a target";
    EXPECT_EQ(named(display, "Configuration").size(), 1u);
    EXPECT_EQ(named(display, "Morvex").size(), 1u) << "the box is gone";

    gui.kill(SIGTERM);
    gui.wait();
    sim.kill(SIGTERM);
    sim.wait();
}

INSTANTIATE_TEST_SUITE_P(Boards, AppStart, ::testing::Values("tapstick2", "orbpod"));

} // namespace
