// The stack trace and local variable windows as a person meets them: a
// project downloads demo0103 (with a frame convention for add, so that the
// stack walks on to main) and holds a software break on util.c line 9;
// Run > Go stops in add, Browse > Stack Trace lists add's frame with its
// locals and main's below it, Browse > Local Variable lists add's locals
// under the title "Local Variable (add)"; Jump > SourceText on main's frame
// shows main.c and turns the local variable window to main.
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
    // The Close button of the local variable view (the view without a
    // frame-number grid).
    std::optional<guidrive::Win> localCloseButton() {
        for (const guidrive::Win& c : gui->windows()) {
            if (c.id != 2190 || !c.visible) continue;
            bool stack = false;
            for (const guidrive::Win& w : gui->windows())
                stack = stack || (w.id == 200 && w.parent == c.parent);
            if (!stack) return c;
        }
        return std::nullopt;
    }
    // The stack trace view's frame-number grid.
    std::optional<guidrive::Win> stackNumberGrid() {
        for (const guidrive::Win& w : gui->windows())
            if (w.id == 200 && w.visible && w.cls == "viewchar") return w;
        return std::nullopt;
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
    ASSERT_TRUE(waitUntil([&] { return stoppedPane(statusPane(5)) && gui->value("stoppc") == "44"; }))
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

    // Closed by its Close button; then main's frame row (the fifth) picked
    // in the stack trace window by a click on the first row's frame number
    // and four Down keys; Jump > SourceText shows main.c, and the local
    // variable window opened again shows main's locals.
    auto close = localCloseButton();
    ASSERT_TRUE(close);
    screen->click(close->r);
    ASSERT_TRUE(waitUntil([&] { return !shownTitled("Local Variable (add)"); }));
    auto numbers = stackNumberGrid();
    ASSERT_TRUE(numbers);
    screen->click(numbers->r.x + 5, numbers->r.y + 5);
    for (int i = 0; i < 4; ++i)
        screen->key("Down");
    ASSERT_TRUE(menu("Jump", "SourceText"));
    EXPECT_TRUE(waitUntil([&] {
        return gui->value("srcmarks").find("main.c") != std::string::npos;
    })) << gui->value("srcmarks");
    ASSERT_TRUE(menu("Browse", "Local Variable"));
    EXPECT_TRUE(waitUntil([&] { return shownTitled("Local Variable (main)"); }))
        << gui->value("localrows");
    EXPECT_TRUE(waitUntil([&] {
        rows = gui->value("localrows");
        return rows.find(" i|") != std::string::npos && rows.find(" r|") == std::string::npos;
    })) << rows;
    screen->grab(bin_ + "/accept-jump-" + testName() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Wm, LvAccept, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "openbox" : "bare";
                         });

} // namespace
} // namespace accept
