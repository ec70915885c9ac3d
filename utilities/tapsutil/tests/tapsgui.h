// tapsutil as a person meets it: the program as a process under Xvfb with a
// private hwsim TAPSTICK2, its tabs chosen by clicks, message boxes answered
// by keys or clicks; the adapter looked at through hwsim.
#pragma once
#include "../res/tapsutil_ids.h"

#include <utilbox.h>
#include <utiltest.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tapstest {

using guidrive::waitUntil;
using guidrive::Win;

inline const char kCaption[] = "TAPSTICK2 Diagnostic Tool";
inline const char kFirmwareTab[] = "   F/W   ";

class TapsGui : public ::testing::Test {
  protected:
    // tapsutil with a TAPSTICK2 at firmware VERSION, FILES in its folder
    // and INI as its profile (none when empty), on its firmware page.
    std::optional<Win> start(const std::string& version, const std::vector<std::string>& files,
                             const std::string& ini = "") {
        auto dlg = launch(version, files, ini);
        if (!dlg || !clickTab(*dlg, kFirmwareTab)) return std::nullopt;
        if (!waitUntil([&] {
                auto c = run->gui->control(*dlg, IDC_FW_PATH);
                return c && c->visible;
            }))
            return std::nullopt;
        if (!files.empty() && !waitUntil([&] { return !combo(*dlg).empty(); })) return std::nullopt;
        return dlg;
    }
    // The same on the page it starts with; ARGS on its command line.
    std::optional<Win> launch(const std::string& version, const std::vector<std::string>& files,
                              const std::string& ini = "",
                              const std::vector<std::string>& args = {}) {
        env = std::make_unique<utiltest::UtilEnv>("tapsutil",
                                                  std::vector<std::string>{"tapstick2:instance=T1"});
        if (!env->ready()) return std::nullopt;
        if (!env->sim->ok("board T1 fwversion " + version)) return std::nullopt;
        for (const std::string& f : files)
            if (!env->prog.write(f, image(f))) return std::nullopt;
        if (!ini.empty() && !env->prog.ini(ini)) return std::nullopt;
        run = std::make_unique<utiltest::GuiRun>(*env, false, args);
        if (!run->ready()) return std::nullopt;
        return run->waitSettled(kCaption);
    }
    std::vector<guidrive::Item> tabs(const Win& dlg) {
        auto tab = run->gui->control(dlg, IDC_TAB);
        return tab ? run->gui->items(tab->hwnd) : std::vector<guidrive::Item>{};
    }
    std::string selectedTab(const Win& dlg) {
        for (const guidrive::Item& i : tabs(dlg))
            if (i.tip == "selected") return i.text;
        return "";
    }
    // The tab TEXT clicked; true once it is selected.
    bool clickTab(const Win& dlg, const std::string& text) {
        for (const guidrive::Item& i : tabs(dlg))
            if (i.text == text) {
                run->screen->click(i.r);
                return waitUntil([&] { return selectedTab(dlg) == text; });
            }
        return false;
    }
    // The control ID shown in DLG.
    bool shown(const Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        return c && c->visible;
    }
    static std::string image(const std::string& name) {
        return utiltest::readFile(std::string(MVX_BUILD_AT("images/")) + name);
    }
    std::string combo(const Win& dlg) {
        auto c = run->gui->control(dlg, IDC_FW_FILE);
        return c ? c->text : "?";
    }
    void TearDown() override {
        utiltest::reportFailure(run.get(), "tapsutil");
        run.reset();
        std::string why;
        if (env) {
            EXPECT_TRUE(env->sim->stop(&why)) << why;
        }
    }
    void click(const Win& dlg, int id) {
        auto c = run->gui->control(dlg, id);
        ASSERT_TRUE(c);
        run->screen->click(c->r);
    }
    // Clicked until it holds the keyboard (the page may still be laid out).
    void choose(const Win& dlg, int id) {
        EXPECT_TRUE(waitUntil([&] {
            auto c = run->gui->control(dlg, id);
            if (c && c->focus) return true;
            if (c) run->screen->click(c->r);
            return false;
        }));
    }
    // A message box whose text begins with TEXT comes up; BUTTON clicked
    // (0: Return pressed). SEEN: its whole text. ENDS: the program ends with
    // the box (nothing is asked of it after).
    void answerBox(const std::string& text, int button = 0, std::string* seen = nullptr,
                   bool ends = false) {
        std::optional<Win> shown;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const Win& w : run->gui->windows())
                    if (w.visible && w.text.rfind(text, 0) == 0) shown = w;
                return shown.has_value();
            },
            60000))
            << text << "\n" << run->describe();
        if (seen) *seen = shown->text;
        ASSERT_TRUE(waitUntil([&] {
            for (const Win& w : run->gui->windows())
                if (w.hwnd == shown->parent) return w.active;
            return false;
        }));
        if (button) {
            for (const Win& w : run->gui->windows())
                if (w.hwnd == shown->parent) click(w, button);
        } else {
            run->screen->key("Return");
        }
        if (ends) return;
        ASSERT_TRUE(waitUntil([&] {
            for (const Win& w : run->gui->windows())
                if (w.hwnd == shown->hwnd && w.visible) return false;
            return true;
        }));
    }
    // START, the question and the image box confirmed.
    void startConfirmed(const Win& dlg, const char* question) {
        click(dlg, IDC_START);
        answerBox(std::string("TAPSTICK2 was connected.\n") + question, IDOK);
        answerBox("File Name \t:", 0);
    }
    std::unique_ptr<utiltest::UtilEnv> env;
    std::unique_ptr<utiltest::GuiRun> run;
};

} // namespace tapstest
