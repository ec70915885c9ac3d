// The add-ons in the program's start-up and in the main frame.
#include "app/addon.h"
#include "tests/fake_link.h"

#include <climits>
#include <string>

namespace {

class AddonStart : public Started {};

// Without the add-on list and without a folder "addon" above the program's
// folder nothing is loaded and the start goes on.
TEST_F(AddonStart, NoListAndNoFolderLoadNothing) {
    testAddonWriteList({});
    char exe[PATH_MAX] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string above = exe;
    above.resize(above.rfind('/'));
    above.resize(above.rfind('/'));
    ASSERT_NE(access((above + "/addon").c_str(), F_OK), 0) << above << "/addon";
    ASSERT_TRUE(start());
    EXPECT_EQ(addonCount(), 0);
}

// The add-on hears the start with the real windows, and asks the main
// window for the GUI's state.
TEST_F(AddonStart, StartedCarriesTheWindowsAndTheFrameAnswersTheStateRequest) {
    ASSERT_TRUE(start());
    ASSERT_EQ(addonCount(), 1);
    const auto started = [] {
        std::vector<StubCall> out;
        for (const StubCall& c : stubCallsOf("addonNotify"))
            if (c.a == WM_FR_STARTED) out.push_back(c);
        return out;
    }();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(appMainWnd());
    EXPECT_EQ(started[0].b, uint64_t(appMainWnd().v));
    EXPECT_EQ(started[0].c, uint64_t(appMdiClient().v));
    AddonGuiState s{};
    EXPECT_EQ(SendMessageA(appMainWnd(), WM_FR_ADDONREQ2, 0, LPARAM(&s)), 0);
    EXPECT_EQ(s.mainWnd, appMainWnd().v);
    EXPECT_EQ(s.mdiClient, appMdiClient().v);
    EXPECT_EQ(SendMessageA(appMainWnd(), WM_FR_ADDONREQ2, 7, LPARAM(&s)), -1);
    EXPECT_EQ(SendMessageA(appMainWnd(), WM_FR_ADDONREQ1, 3, 0), -1);
    // The callback asked for Start From Here answers -1 and sends nothing.
    TestAddon rec("A");
    const size_t before = stubCallsOf("addonNotify").size();
    EXPECT_EQ(rec.call(WM_COMMAND, ID_RUN_STARTHERE, 0), -1);
    EXPECT_EQ(stubCallsOf("addonNotify").size(), before);
}

// An add-on answering 1 consumes a menu command; answering 0 lets it run.
// Its callback's Stop stops the run.
TEST_F(AddonStart, AnAddonAnsweringOneConsumesTheCommand) {
    ASSERT_TRUE(start());
    TestAddon rec("A");
    const auto heard = [](UINT msg) {
        int n = 0;
        for (const StubCall& c : stubCallsOf("addonNotify"))
            n += c.a == msg;
        return n;
    };
    rec.setup(0, ID_RUN_GO, 1);
    stubCalls().clear();
    SendMessageA(appMainWnd(), WM_COMMAND, ID_RUN_GO, 0);
    EXPECT_EQ(heard(WM_COMMAND), 1);
    ASSERT_EQ(heard(WM_FR_BEFORERUN), 0) << "the frame ran a consumed Go";
    EXPECT_EQ(runGetStateBits() & 1u, 0u);

    rec.setup(0, ID_RUN_GO, 0);
    SendMessageA(appMainWnd(), WM_COMMAND, ID_RUN_GO, 0);
    EXPECT_EQ(heard(WM_FR_BEFORERUN), 1);
    ASSERT_TRUE(mvxtest::pumpUntil([] { return (runGetStateBits() & 1u) != 0; }));
    EXPECT_EQ(rec.call(WM_COMMAND, ID_RUN_STOP, 0), 0);
    EXPECT_TRUE(mvxtest::pumpUntil([&] { return heard(WM_FR_AFTERSTOP) > 0; }));
}

// The only add-on refusing: the program does not start.
TEST_F(AddonStart, ARefusingAddonEndsTheStart) {
    TestAddon rec("A");
    rec.setup(2);
    EXPECT_FALSE(start());
    EXPECT_EQ(addonCount(), 0);
    EXPECT_EQ(rec.inits(), 1);
    EXPECT_EQ(rec.terms(), 0);
}

} // namespace
