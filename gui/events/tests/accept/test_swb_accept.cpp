// Software breakpoints as a person meets them: a project whose "Software
// Break" section holds one on util.c line 9 and a shown Software Break
// Manager opens with demo0103; the manager lists it ticked, Run > Go stops
// there with the software break's cause, the source window marks the line in
// blue and the manager's "Brk" column the stop; Project > Save writes the
// section back.
#include "accept_session.h"

#include <fstream>
#include <sstream>

namespace accept {
namespace {

using guidrive::waitUntil;

class SwbAccept : public ProjectDemoSession {
  public:
    std::vector<std::string> startArgs() override {
        return {writeProject("demo", "F0103",
                             "File1=" + demo() +
                                 "\nLoadFilter1=5\n[Software Break]\nGeometry=10, 10, 520, 180\n"
                                 "Window=Normal\nWidth=150 30 200 100\nCount=1\nName0=Swb00001\n"
                                 "Address0=util.c#9\nWindow0=ASM\nStatus0=ON\n")};
    }
    // The program's symbols known; the manager that the project opens may
    // keep the frame from being active a while, which the menu clicks need
    // not.
    bool loadedWithManager() {
        return waitUntil([&] {
            auto f = mainFrame();
            if (!f || !f->enabled || gui->value("main") != "10") return false;
            frame = f;
            return true;
        });
    }
    std::string settings() {
        std::ifstream in(rt.dir() + "/../demo.pri");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_P(SwbAccept, AProjectsSoftwareBreakStopsGoAndIsSavedBack) {
    ASSERT_TRUE(loadedWithManager()) << gui->log();
    ASSERT_TRUE(waitUntil([&] { return gui->value("swbrows") == "on|Swb00001||util.c#9|0x44\n"; }))
        << gui->value("swbrows");
    bool shown = false;
    for (const guidrive::Win& w : gui->windows())
        shown = shown || (w.visible && w.text == "Software Break Manager");
    EXPECT_TRUE(shown);

    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return pc() == 0x10; }));
    ASSERT_TRUE(menu("Run", "Go"));
    // The debugger's PC (the chip's own stands in the debug monitor).
    ASSERT_TRUE(waitUntil([&] { return stoppedPane(statusPane(5)) && gui->value("stoppc") == "44"; }))
        << gui->value("statusbar") << " stop " << gui->value("stoppc");
    EXPECT_TRUE(waitUntil([&] { return statusPane(6) == "Software Break"; }))
        << gui->value("statusbar");
    EXPECT_TRUE(waitUntil([&] { return gui->value("swbrows") == "on|Swb00001|>|util.c#9|0x44\n"; }))
        << gui->value("swbrows");
    // Browse > SourceText shows the stop's line: "B" in blue.
    ASSERT_TRUE(menu("Browse", "SourceText"));
    EXPECT_TRUE(waitUntil([&] {
        const std::string m = gui->value("srcmarks");
        return m.find("util.c") != std::string::npos && m.find("|9:B:ff0000;") != std::string::npos;
    })) << gui->value("srcmarks");
    screen->grab(bin_ + "/accept-swb-" + testName() + ".png");

    // File > Project > Save by its keys.
    waitUntil([&] {
        auto f = mainFrame();
        return f && f->active;
    });
    screen->key("alt+f");
    ASSERT_TRUE(waitUntil([&] { return !gui->popup().empty(); }));
    screen->key("p");
    screen->key("s");
    EXPECT_TRUE(waitUntil([&] {
        const std::string s = settings();
        return s.find("Window0=ASM") != std::string::npos &&
               s.find("Status0=ON") != std::string::npos &&
               s.find("Name0=Swb00001") != std::string::npos;
    })) << settings();
}

INSTANTIATE_TEST_SUITE_P(Wm, SwbAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
