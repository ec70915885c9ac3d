// devsetup started as a process on a private X server and answered by real
// keys and clicks: one instance, its language, and package mode's check for
// installed tools.
#include <utiltest.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const char kSettingsKey[] = "Software\\ORQ Electronics Tools\\Installer\\Settings";
const char kIni[] = "[Options]\nRegRoot=2\n[Series]\n0=ZJQ0\n9=ZJQ0S\n11=ZJQ0R\n";
const char kRunningEn[] = "The DeviceFile Installer(devsetup) is already running.";
const char kRunningJa[] = "デバイス・ファイル・インストーラ(devsetup)は既に起動しています。";
const char kNoToolsEn[] =
    "No ORQ tools are installed,\n so can not install the Device File.\n\nProgram Aborted.";

void setText(HKEY root, const char* key, const char* name, const std::string& text) {
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(k);
}

// The box captioned "devsetup" that shows TEXT, once it is up and active.
std::optional<guidrive::Win> boxShowing(utiltest::GuiRun& run, const std::string& text) {
    std::optional<guidrive::Win> box;
    guidrive::waitUntil([&] {
        box = run.gui->top("devsetup");
        if (!box || !box->enabled || !box->active) return false;
        for (const guidrive::Win& w : run.gui->windows())
            if (w.visible && w.text == text && box->r.contains(w.r)) return true;
        return false;
    });
    return box;
}

} // namespace

// A running instance (the helper holds its mutex) with the Japanese locale:
// message 19 in English for /LE, in Japanese without /L; the box answered by
// Enter without a window manager, by a click on OK with one; the program ends.
TEST(DevsetupAccept, ASecondInstanceSaysSoInItsLanguageAndEnds) {
    struct Case {
        std::vector<std::string> args;
        const char* text;
        bool windowManager;
        const char* shot;
    } cases[] = {
        {{"/LE"}, kRunningEn, false, "devsetup_already_running"},
        {{}, kRunningJa, true, "devsetup_already_running_ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        utiltest::UtilEnv env("devsetup", {});
        ASSERT_TRUE(env.prog.ini(kIni));
        setText(HKEY_CURRENT_USER, "Control Panel\\International", "Locale", "00000411");
        hwsimtest::Child helper = env.helper();
        ASSERT_EQ(helper.call("mutex devsetupEXE").rfind("ok", 0), 0u);

        utiltest::GuiRun run(env, c.windowManager, c.args);
        ASSERT_TRUE(run.ready()) << run.describe();
        auto box = boxShowing(run, c.text);
        ASSERT_TRUE(box) << run.describe();
        EXPECT_FALSE(run.shot(c.shot).empty());
        if (c.windowManager) {
            auto ok = run.gui->control(*box, IDOK);
            ASSERT_TRUE(ok) << run.describe();
            run.screen->click(ok->r);
        } else {
            run.screen->key("Return");
        }
        int status = -1;
        ASSERT_TRUE(run.waitExit(15000, &status)) << run.describe();
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Package mode reads RegRoot: 1 looks under HKEY_CURRENT_USER, where no
// tools are registered (the machine's root does not count), so message 11
// and exit code 1. The package path holds a blank.
TEST(DevsetupAccept, PackageModeWithoutToolsEndsWithMessageElevenAndCodeOne) {
    utiltest::UtilEnv env("devsetup", {});
    ASSERT_TRUE(env.prog.ini("[Options]\nRegRoot=1\n"));
    setText(HKEY_LOCAL_MACHINE, kSettingsKey, "RootDir", env.prog.dir() + "/tools");

    utiltest::GuiRun run(env, false, {"/le", "/X/media/cd/DF ZJQ0/ORQSETUP.INI"});
    ASSERT_TRUE(run.ready()) << run.describe();
    ASSERT_TRUE(boxShowing(run, kNoToolsEn)) << run.describe();
    run.screen->key("Return");
    int status = -1;
    ASSERT_TRUE(run.waitExit(15000, &status)) << run.describe();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
