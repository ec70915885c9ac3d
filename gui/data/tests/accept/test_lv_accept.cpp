// The stack trace and local variable windows as a person meets them: a
// project downloads demo0103 (with a frame convention for add, so that the
// stack walks on to main) and holds a software break on util.c line 9;
// Run > Go stops in add, Browse > Stack Trace lists add's frame with its
// locals and main's below it, Browse > Local Variable lists add's locals
// under the title "Local Variable (add)".
#include "accept_session.h"

#include "../walkable_demo.h"

namespace accept {
namespace {

using guidrive::waitUntil;

class LvAccept : public ProjectDemoSession {
  public:
    std::vector<std::string> startArgs() override {
        return {writeProject("demo", "F0103",
                             "File1=" + walkable() +
                                 "\nLoadFilter1=5\n[Software Break]\nGeometry=10, 10, 520, 180\n"
                                 "Window=Hide\nWidth=150 30 200 100\nCount=1\nName0=Swb00001\n"
                                 "Address0=util.c#9\nWindow0=ASM\nStatus0=ON\n")};
    }
    std::string walkable() {
        std::string why;
        return writeWalkableDemo(rt.dir() + "/..", &why);
    }
    // A shown MDI window whose title is TITLE.
    bool shownTitled(const std::string& title) {
        for (const guidrive::Win& w : gui->windows())
            if (w.visible && w.text == title) return true;
        return false;
    }
};

TEST_P(LvAccept, StackTraceAndLocalVariableAfterAStopInAdd) {
    ASSERT_TRUE(loaded()) << gui->log();
    ASSERT_TRUE(menu("Run", "CPU Reset"));
    ASSERT_TRUE(waitUntil([&] { return pc() == 0x10; }));
    ASSERT_TRUE(menu("Run", "Go"));
    ASSERT_TRUE(waitUntil([&] { return statusPane(5) == "BREAK" && gui->value("stoppc") == "44"; }))
        << gui->value("statusbar") << " stop " << gui->value("stoppc");

    ASSERT_TRUE(menu("Browse", "Stack Trace"));
    std::string rows;
    EXPECT_TRUE(waitUntil([&] {
        rows = gui->value("stackrows");
        return rows.find("0001|walk.lmf$util.c#add(a,b)#9|") != std::string::npos &&
               rows.find("|   r|") != std::string::npos &&
               rows.find("0002|walk.lmf$main.c#main()#30|") != std::string::npos;
    })) << rows;
    EXPECT_LT(rows.find("|   r|"), rows.find("0002|")) << "add's local between the frames";
    EXPECT_TRUE(waitUntil([&] { return shownTitled("Stack"); }));
    screen->grab(bin_ + "/accept-stack-" + testName() + ".png");

    ASSERT_TRUE(menu("Browse", "Local Variable"));
    EXPECT_TRUE(waitUntil([&] {
        rows = gui->value("localrows");
        return rows.find(" a|") != std::string::npos && rows.find(" r|") != std::string::npos;
    })) << rows;
    EXPECT_TRUE(waitUntil([&] { return shownTitled("Local Variable (add)"); }));
    screen->grab(bin_ + "/accept-local-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, LvAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
