// podutil as a person meets it: the program as a process under Xvfb with a
// private hwsim, a tab chosen by a click, message boxes answered by keys or
// clicks; the emulator looked at through hwsim.
#pragma once
#include "../res/podutil_ids.h"

#include <utilbox.h>
#include <utiltest.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

class PodGui : public ::testing::Test {
  protected:
    // podutil with BOARD attached, INI as its profile and FILES (from the
    // build's images/) in its folder, showing tab TAB once control READY is there.
    std::optional<guidrive::Win> start(const std::string& board, const std::string& ini,
                                       const std::string& tab, int ready,
                                       const std::vector<std::string>& files = {}) {
        // No BOARD: nothing attached.
        env = std::make_unique<utiltest::UtilEnv>(
            "podutil", board.empty() ? std::vector<std::string>{} : std::vector<std::string>{board});
        if (!env->ready()) return std::nullopt;
        if (!ini.empty()) env->prog.ini(ini);
        for (const std::string& f : files)
            if (!env->prog.write(f, image(f))) return std::nullopt;
        run = std::make_unique<utiltest::GuiRun>(*env, false);
        if (!run->ready()) return std::nullopt;
        auto dlg = run->waitSettled("podutil");
        if (!dlg) return dlg;
        auto tabs = run->gui->control(*dlg, IDC_TAB);
        if (!tabs) return std::nullopt;
        for (const guidrive::Item& i : run->gui->items(tabs->hwnd))
            if (i.text == tab) run->screen->click(i.r);
        if (!guidrive::waitUntil([&] {
                auto c = run->gui->control(*dlg, ready);
                return c && c->visible;
            }))
            return std::nullopt;
        return dlg;
    }
    static std::string image(const std::string& name) {
        return utiltest::readFile(std::string(MVX_BUILD_AT("images/")) + name);
    }
    void TearDown() override {
        utiltest::reportFailure(run.get(), "podutil");
        run.reset();
        std::string why;
        if (env) {
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
    }
    void click(const guidrive::Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        ASSERT_TRUE(c);
        run->screen->click(c->r);
    }
    // A message box showing TEXT (with PREFIX: text beginning with it)
    // comes up; with BUTTON 0 Return closes it, else that button is
    // clicked. SEEN: the whole text.
    void answerBox(const std::string& text, int button = 0, bool prefix = false,
                   std::string* seen = nullptr) {
        std::optional<guidrive::Win> shown;
        ASSERT_TRUE(guidrive::waitUntil(
            [&] {
                for (const guidrive::Win& w : run->gui->windows())
                    if (w.visible && (prefix ? w.text.rfind(text, 0) == 0 : w.text == text))
                        shown = w;
                return shown.has_value();
            },
            60000))
            << text;
        if (seen) *seen = shown->text;
        ASSERT_TRUE(guidrive::waitUntil([&] {
            for (const guidrive::Win& w : run->gui->windows())
                if (w.hwnd == shown->parent) return w.active;
            return false;
        }));
        if (button) {
            std::optional<guidrive::Win> box;
            for (const guidrive::Win& w : run->gui->windows())
                if (w.hwnd == shown->parent) box = w;
            ASSERT_TRUE(box);
            click(*box, button);
        } else {
            run->screen->key("Return");
        }
        ASSERT_TRUE(guidrive::waitUntil([&] {
            for (const guidrive::Win& w : run->gui->windows())
                if (w.hwnd == shown->hwnd && w.visible) return false;
            return true;
        }));
    }
    // The self-test's LogFile value in the registry, or "-".
    static std::string storedLogFile() { return utiltest::storedLogFile("podutil"); }
    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::GuiRun> run;
};
