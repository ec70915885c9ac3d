// tapsutil's frame as a person meets it: its tabs and keys, the start-up
// refusals, the about box and the utilities mutex that a driver honours.
#include "tapsgui.h"

#include <windows.h>

#include <algorithm>

namespace {

using namespace tapstest;

const std::vector<std::string> kTabs{"SELF-TEST", kFirmwareTab};

// SELF-TEST comes first and is shown at start; a click shows the other
// page. Enter and F1 leave the dialog open; Ctrl then O shows the current
// page again, and an O typed into the firmware page's field is its own.
TEST_F(TapsGui, SelfTestTabFirstClicksAndKeys) {
    auto dlg = launch("V6.00", {});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(waitUntil([&] { return tabs(*dlg).size() == 2; }));
    std::vector<std::string> texts;
    for (const guidrive::Item& i : tabs(*dlg))
        texts.push_back(i.text);
    EXPECT_EQ(texts, kTabs);
    EXPECT_EQ(selectedTab(*dlg), "SELF-TEST");
    EXPECT_TRUE(waitUntil([&] { return shown(*dlg, IDC_ST_INFO); }));
    EXPECT_FALSE(shown(*dlg, IDC_FW_PATH));
    auto startBtn = run->gui->control(*dlg, IDC_START);
    ASSERT_TRUE(startBtn);
    EXPECT_TRUE(startBtn->enabled) << "enabled without an answer from the probe";
    run->shot("tapsutil-selftest-page");
    for (const char* k : {"Return", "F1"})
        run->screen->key(k);
    ASSERT_TRUE(clickTab(*dlg, kFirmwareTab));
    EXPECT_TRUE(waitUntil([&] { return shown(*dlg, IDC_FW_PATH) && !shown(*dlg, IDC_ST_INFO); }));
    run->screen->key("Control_L");
    run->screen->key("o");
    EXPECT_TRUE(waitUntil([&] { return shown(*dlg, IDC_FW_PATH); }));
    EXPECT_FALSE(shown(*dlg, IDC_ST_INFO));
    EXPECT_TRUE(run->gui->process().running());
    choose(*dlg, IDC_FW_FILE);
    std::string typed;
    for (char c : std::string("foo.hex")) {
        run->screen->type(std::string(1, c));
        typed += c;
        ASSERT_TRUE(waitUntil([&] { return combo(*dlg) == typed; })) << combo(*dlg);
    }
    ASSERT_TRUE(clickTab(*dlg, "SELF-TEST"));
    EXPECT_TRUE(waitUntil([&] { return shown(*dlg, IDC_ST_INFO) && !shown(*dlg, IDC_FW_PATH); }));
    click(*dlg, IDCANCEL);
    int status = -1;
    ASSERT_TRUE(run->waitExit(15000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// While tapsutil runs, the second core's driver leaves the adapter alone:
// its start-up answers 266 and opens nothing.
TEST_F(TapsGui, TheDriverStepsAsideWhileItRuns) {
    auto dlg = launch("V6.00", {});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(env->sim->ok("plug tapstick2:instance=T2,core=r"));
    HMODULE drv = LoadLibraryA((env->prog.dir() + "/ocddrvr.so").c_str());
    ASSERT_NE(drv, nullptr);
    auto cancel = MvxProc<int32_t (*)()>(drv, "ex_cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel(), 266);
    std::string holder;
    ASSERT_TRUE(env->sim->ok("seen T2 holder", &holder));
    EXPECT_EQ(holder, "0");
    FreeLibrary(drv);
}

// The system menu's entry opens the about box with the program's version
// line; Return closes it.
TEST_F(TapsGui, SystemMenuAboutShowsTheVersion) {
    auto dlg = launch("V6.00", {});
    ASSERT_TRUE(dlg);
    run->screen->key("alt+space");
    std::vector<guidrive::Item> rows;
    ASSERT_TRUE(waitUntil([&] { return !(rows = run->gui->popup()).empty(); }));
    auto about = std::find_if(rows.begin(), rows.end(), [](const guidrive::Item& i) {
        return i.text.find("About tapsutil") != std::string::npos;
    });
    ASSERT_NE(about, rows.end());
    run->screen->click(about->r);
    auto version = [&]() -> std::optional<Win> {
        for (const Win& w : run->gui->windows())
            if (w.visible && w.text.rfind("tapsutil Version ", 0) == 0) return w;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return version().has_value(); })) << run->describe();
    ASSERT_TRUE(waitUntil([&] {
        auto box = run->gui->top("tapsutil");
        return box && box->active;
    }));
    run->screen->key("Return");
    EXPECT_TRUE(waitUntil([&] { return !version(); }));
    EXPECT_TRUE(run->gui->top(kCaption));
}

struct Refused {
    const char* mutex;
    const char* text;
};

class TapsStartup : public TapsGui, public ::testing::WithParamInterface<Refused> {};

// Another instance, or another of the adapter's service programs, holds its
// mutex: the message, and the program ends.
TEST_P(TapsStartup, IsRefusedAndEnds) {
    env = std::make_unique<utiltest::UtilEnv>("tapsutil", std::vector<std::string>{});
    ASSERT_TRUE(env->ready());
    hwsimtest::Child helper = env->helper();
    ASSERT_EQ(helper.call(std::string("mutex ") + GetParam().mutex).substr(0, 2), "ok");
    run = std::make_unique<utiltest::GuiRun>(*env, false);
    ASSERT_TRUE(run->ready()) << run->describe();
    answerBox(GetParam().text, 0, nullptr, true);
    int status = -1;
    ASSERT_TRUE(run->waitExit(15000, &status)) << run->describe();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(helper.call(std::string("close ") + GetParam().mutex), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Mutexes, TapsStartup,
    ::testing::Values(Refused{"TAPSTICK2 tapsutil Mutex Flag", "TAPSTICK2 Diagnostic Tool already started"},
                      Refused{"TAPSTICK2 Utilities Mutex Flag",
                              "Related software of TAPSTICK2 already started"}),
    [](const ::testing::TestParamInfo<Refused>& i) { return std::to_string(i.index); });

} // namespace
