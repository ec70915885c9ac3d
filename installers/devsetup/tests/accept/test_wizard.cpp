// devsetup /X on a generated package, as a process on a private X server:
// the product page chosen by real clicks, the installation, and the
// wizard closing itself.
#include "../pkg_fixture.h"

#include <utiltest.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

namespace {

const char kIni[] = "[Options]\nRegRoot=2\n[Series]\n0=ZJQ0\n9=ZJQ0S\n11=ZJQ0R\n";
const char kSettingsKey[] = "Software\\ORQ Electronics Tools\\Installer\\Settings";
const char kDidavo[] = "Software\\ORQ Electronics Tools\\DIDAVO";
constexpr int kWizBack = 0x3023, kWizNext = 0x3024;

void setText(const char* key, const char* name, const std::string& text) {
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
    RegCloseKey(k);
}

std::string getText(const std::string& key, const char* name) {
    HKEY k{};
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return "(no key)";
    char buf[4096] = "";
    DWORD type = 0, size = sizeof buf - 1;
    const LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buf) : "(none)";
}

// Control ID of the top-level window CAPTION once it is visible and ENABLED as asked.
std::optional<guidrive::Win> control(utiltest::GuiRun& run, const std::string& caption, int id,
                                     bool enabled = true) {
    std::optional<guidrive::Win> c;
    guidrive::waitUntil([&] {
        auto top = run.gui->top(caption);
        if (!top || !top->active) return false;
        c = run.gui->control(*top, id);
        return c && c->visible && c->enabled == enabled;
    });
    return c;
}

} // namespace

// A silent preset with three products: only the product page shows, without
// Back. Clicking the marked exclusive product leaves nothing marked and Next
// disabled; the other exclusive one marked, Next installs it alone and the
// last page closes by itself.
TEST(DevsetupWizard, SilentPresetChoosesProductsByClicksAndInstalls) {
    utiltest::UtilEnv env("devsetup", {});
    ASSERT_TRUE(env.prog.ini(kIni));
    const std::string root = env.prog.dir() + "/tools", pkg = env.prog.dir() + "/cd";
    setenv("XDG_DATA_HOME", (env.prog.dir() + "/data").c_str(), 1);
    setText(kSettingsKey, "RootDir", root);
    pkgtest::PkgOptions options;
    options.plainDefault = 0;
    const std::string description = pkgtest::makePackage(pkg, options);

    utiltest::GuiRun run(env, false, {"/LE", "/X" + description});
    ASSERT_TRUE(run.ready()) << run.describe();
    const char kKind[] = "Install Wizard : Kind of File";
    auto second = control(run, kKind, 2002);
    ASSERT_TRUE(second) << run.describe();
    EXPECT_EQ(second->text, "Device files B");
    auto back = control(run, kKind, kWizBack, false);
    ASSERT_TRUE(back) << run.describe();
    EXPECT_FALSE(run.shot("devsetup_wizard_products").empty());
    ASSERT_TRUE(run.waitSettled(kKind)) << run.describe();
    auto first = control(run, kKind, 2001);
    ASSERT_TRUE(first);
    // Only A is marked. Clicking it leaves nothing marked: Next disabled.
    run.screen->click(first->r);
    ASSERT_TRUE(control(run, kKind, kWizNext, false)) << run.describe();
    // Every click shows in Next before the next one: a click's notice may
    // still be queued when Next is pressed.
    run.screen->click(second->r);
    auto next = control(run, kKind, kWizNext, true);
    ASSERT_TRUE(next) << run.describe();
    run.screen->click(next->r);

    int status = -1;
    ASSERT_TRUE(run.waitExit(30000, &status)) << run.describe();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.describe();
    EXPECT_TRUE(std::filesystem::exists(root + "/DEV/DFB0001.DEV"));
    EXPECT_FALSE(std::filesystem::exists(root + "/DEV/DFA0001.DEV"));
    EXPECT_FALSE(std::filesystem::exists(root + "/DEV/DFA0002.DEV"));
    EXPECT_FALSE(std::filesystem::exists(root + "/DATA/micro/MICRO.DAT"));
    EXPECT_TRUE(std::filesystem::exists(root + "/setup/DFUNINST.EXE"));
    // Neither A's nor the plain product's key is written.
    EXPECT_EQ(getText(std::string(kDidavo) + "\\ZJQ0.DEV", "Dir"), "(no key)");
    EXPECT_EQ(getText(std::string(kDidavo) + "\\ZJQ0.PM", "Name"), "(no key)");
    char log[256] = "";
    GetPrivateProfileStringA("Product", "Product1", "", log, sizeof log,
                             (root + "/setup/DPK90000.dfu").c_str());
    EXPECT_STREQ(log, "1");
}
