// podutil as a person meets it: started as a process from its program
// folder, with a private hwsim, on a private X server (with and without a
// window manager), its main dialog driven by clicks and keys.
#include "../res/podutil_ids.h"

#include <utiltest.h>

#include <gtest/gtest.h>

#include <algorithm>

using guidrive::Item;
using guidrive::waitUntil;
using guidrive::Win;

namespace {

class Podutil : public ::testing::TestWithParam<bool> {
  protected:
    // Starts podutil with BOARDS attached and INI as its profile (none when
    // empty); the main dialog once it takes input.
    std::optional<Win> start(const std::vector<std::string>& boards, const std::string& ini = "") {
        env = std::make_unique<utiltest::UtilEnv>("podutil", boards);
        if (!env->ready()) return std::nullopt;
        if (!ini.empty()) env->prog.ini(ini);
        run = std::make_unique<utiltest::GuiRun>(*env, GetParam());
        if (!run->ready()) return std::nullopt;
        return run->waitSettled("podutil");
    }
    void TearDown() override {
        if (HasFailure() && run) {
            std::fprintf(stderr, "screen: %s\n%s\n", run->shot("podutil-failed-" + name()).c_str(),
                         run->describe().c_str());
        }
        run.reset();
        std::string why;
        if (env) {
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
    }
    static std::string name() {
        std::string n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(n.begin(), n.end(), '/', '_');
        return n;
    }
    std::vector<Item> tabs(const Win& dlg) {
        auto tab = run->gui->control(dlg, IDC_TAB);
        return tab ? run->gui->items(tab->hwnd) : std::vector<Item>{};
    }
    std::vector<std::string> tabTexts(const Win& dlg) {
        std::vector<std::string> t;
        for (const Item& i : tabs(dlg))
            t.push_back(i.text);
        return t;
    }
    std::string selectedTab(const Win& dlg) {
        for (const Item& i : tabs(dlg))
            if (i.tip == "selected") return i.text;
        return "";
    }
    bool clickTab(const Win& dlg, const std::string& text) {
        for (const Item& i : tabs(dlg))
            if (i.text == text) {
                run->screen->click(i.r);
                return waitUntil([&] { return selectedTab(dlg) == text; });
            }
        return false;
    }
    // EXIT, and the program ends by itself with 0.
    void exitByClick(const Win& dlg) {
        auto exit = run->gui->control(dlg, IDCANCEL);
        ASSERT_TRUE(exit);
        run->screen->click(exit->r);
        int status = -1;
        ASSERT_TRUE(run->waitExit(15000, &status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::optional<Win> windowWithText(const std::string& text) {
        for (const Win& w : run->gui->windows())
            if (w.visible && w.text == text) return w;
        return std::nullopt;
    }

    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::GuiRun> run;
};

const std::vector<std::string> kThree{"SELF-TEST", "   F/W   ", "  FPGA  "};

TEST_P(Podutil, ThreeTabsWithSelfTestSelectedAndClicksChangeThePage) {
    auto dlg = start({"orbpod:instance=P1"});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(waitUntil([&] { return tabTexts(*dlg) == kThree; }));
    EXPECT_EQ(selectedTab(*dlg), "SELF-TEST");
    EXPECT_TRUE(run->gui->control(*dlg, IDC_ST_INFO));
    run->shot("podutil-main-" + name());
    // The FPGA page with its START enabled for an ORBPOD.
    ASSERT_TRUE(clickTab(*dlg, "  FPGA  "));
    ASSERT_TRUE(waitUntil([&] { return run->gui->control(*dlg, IDC_FPGA_PATH).has_value(); }));
    EXPECT_FALSE(run->gui->control(*dlg, IDC_ST_INFO));
    auto startBtn = run->gui->control(*dlg, IDC_START);
    ASSERT_TRUE(startBtn);
    EXPECT_TRUE(startBtn->enabled);
    ASSERT_TRUE(clickTab(*dlg, "   F/W   "));
    EXPECT_TRUE(waitUntil([&] { return run->gui->control(*dlg, IDC_FW_PATH).has_value(); }));
    exitByClick(*dlg);
}

TEST_P(Podutil, EnableNickNameAddsTheOptionTab) {
    auto dlg = start({"orbpod:instance=P1"}, "[ControlFlags]\r\nEnableNickName=1\r\n");
    ASSERT_TRUE(dlg);
    std::vector<std::string> four = kThree;
    four.push_back("Option");
    ASSERT_TRUE(waitUntil([&] { return tabTexts(*dlg) == four; })) << tabTexts(*dlg).size();
    ASSERT_TRUE(clickTab(*dlg, "Option"));
    EXPECT_TRUE(waitUntil([&] { return run->gui->control(*dlg, IDC_NICK_STORE).has_value(); }));
    exitByClick(*dlg);
}

TEST_P(Podutil, ASecondInstanceIsRefusedAndEnds) {
    env = std::make_unique<utiltest::UtilEnv>("podutil", std::vector<std::string>{});
    ASSERT_TRUE(env->ready());
    hwsimtest::Child helper = env->helper();
    ASSERT_EQ(helper.call("sem 0 1 podutil hUtlExecutSemaphore"), "ok 0");
    run = std::make_unique<utiltest::GuiRun>(*env, GetParam());
    ASSERT_TRUE(run->ready()) << run->describe();
    std::optional<Win> text;
    ASSERT_TRUE(waitUntil([&] { return (text = windowWithText("Cannot start multiple processes.")).has_value(); }));
    auto box = run->gui->top("podutil");
    ASSERT_TRUE(box);
    // Return once the box has the keyboard.
    ASSERT_TRUE(waitUntil([&] {
        auto b = run->gui->top("podutil");
        return b && b->active;
    }));
    run->screen->key("Return");
    int status = -1;
    ASSERT_TRUE(run->waitExit(15000, &status)) << run->describe();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(helper.call("close podutil hUtlExecutSemaphore"), "ok");
}

// Enter and F1 leave the dialog open; Ctrl then O shows the current page
// again; O and Ctrl typed into the firmware file field are consumed.
TEST_P(Podutil, KeysReturnF1AndTheCtrlOFilter) {
    auto dlg = start({"orbpod:instance=P1"});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(waitUntil([&] { return run->gui->control(*dlg, IDC_ST_INFO).has_value(); }));
    for (const char* k : {"Return", "F1", "Control_L", "o"})
        run->screen->key(k);
    // Still open, the self-test page shown, the others hidden.
    ASSERT_TRUE(waitUntil([&] { return run->gui->top("podutil").has_value(); }));
    EXPECT_TRUE(run->gui->control(*dlg, IDC_ST_INFO));
    EXPECT_FALSE(run->gui->control(*dlg, IDC_FW_PATH));
    EXPECT_TRUE(run->gui->process().running());
    // The filter keeps Ctrl in mind until the dialog sees another key.
    run->screen->key("F1");
    // The firmware page's file field takes every key but O and Ctrl.
    ASSERT_TRUE(clickTab(*dlg, "   F/W   "));
    std::optional<Win> field;
    ASSERT_TRUE(waitUntil([&] { return (field = run->gui->control(*dlg, IDC_FW_FILE)).has_value(); }));
    run->screen->click(field->r.x + 10, field->r.cy());
    ASSERT_TRUE(waitUntil([&] {
        for (const Win& w : run->gui->windows())
            if (w.focus && w.visible) return field->r.contains(w.r) || w.hwnd == field->hwnd;
        return false;
    }));
    auto fieldText = [&] {
        auto f = run->gui->control(*dlg, IDC_FW_FILE);
        return f ? f->text : std::string("(gone)");
    };
    // Typed as a person does, looking after each key: an O never shows.
    std::string expected;
    for (char c : std::string("fox.hexoz")) {
        run->screen->type(std::string(1, c));
        if (c == 'o') continue;
        expected += c;
        ASSERT_TRUE(waitUntil([&] { return fieldText() == expected; })) << fieldText() << " after " << c;
    }
    EXPECT_TRUE(waitUntil([&] { return fieldText() == "fx.hexz"; })) << fieldText();
    exitByClick(*dlg);
}

TEST_P(Podutil, TapstickZjq0DisablesTheFpgaStart) {
    auto dlg = start({"tapstick:instance=T1"});
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(clickTab(*dlg, "  FPGA  "));
    std::optional<Win> startBtn;
    ASSERT_TRUE(waitUntil([&] { return (startBtn = run->gui->control(*dlg, IDC_START)).has_value(); }));
    EXPECT_FALSE(startBtn->enabled);
    exitByClick(*dlg);
}

// The system menu's entry (command 16) opens the about box with the
// program's version; Return closes it.
TEST_P(Podutil, SystemMenuAboutShowsTheVersion) {
    // openbox takes Alt+Space for its own window menu.
    if (GetParam()) GTEST_SKIP() << "Alt+Space belongs to the window manager";
    auto dlg = start({"orbpod:instance=P1"});
    ASSERT_TRUE(dlg);
    run->screen->key("alt+space");
    std::vector<Item> rows;
    ASSERT_TRUE(waitUntil([&] { return !(rows = run->gui->popup()).empty(); }));
    auto about = std::find_if(rows.begin(), rows.end(), [](const Item& i) {
        return i.text.find("About podutil") != std::string::npos;
    });
    ASSERT_NE(about, rows.end());
    run->screen->click(about->r);
    std::optional<Win> line;
    ASSERT_TRUE(waitUntil([&] { return (line = windowWithText("podutil Version V1.00")).has_value(); }))
        << run->describe();
    run->shot("podutil-about-" + name());
    ASSERT_TRUE(waitUntil([&] {
        for (const Win& w : run->gui->windows())
            if (!w.parent && w.active && w.r.contains(line->r)) return true;
        return false;
    }));
    run->screen->key("Return");
    ASSERT_TRUE(waitUntil([&] { return !windowWithText("podutil Version V1.00"); }));
    auto main = run->waitTop("podutil");
    ASSERT_TRUE(main);
    exitByClick(*main);
}

INSTANTIATE_TEST_SUITE_P(Wm, Podutil, ::testing::Bool(),
                         [](const auto& i) { return i.param ? "openbox" : "bare"; });

} // namespace
