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
