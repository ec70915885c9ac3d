// devsetup's main dialog as a process on a private X server, driven by real
// clicks and keys: the lists, Register with the project manager's notice
// (a helper process holds the shared block and the receiving window), help,
// the download page, tooltips and the automatic mode; and the install
// wizard of a silent /X preset.
#include "../pkg_fixture.h"
#include "../reg_fixture.h"

#include <utiltest.h>

#include <devgen.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <set>
#include <fstream>
#include <string>

namespace {

const char kSettings[] = "Software\\ORQ Electronics Tools\\Installer\\Settings";
const char kDidavo[] = "Software\\ORQ Electronics Tools\\DIDAVO";
const char kIni[] = "[Options]\nRegRoot=2\n[Series]\n0=ZJQ0\n9=ZJQ0S\n11=ZJQ0R\n";

using regtest::getText;
using regtest::setText;

void writeDevice(const std::string& path, const std::string& chip) {
    const std::string text =
        "device\nchip " + chip + "\nsuffix " + chip.substr(chip.size() - 5) +
        "\nseries 0\nversion 272\nedition none\ncn 0\n";
    std::vector<uint8_t> out;
    std::string err;
    ASSERT_TRUE(devgen::Build(text, out, err)) << err;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// The folder of the ZJQ0 series: one registered device file, two that are not.
struct SeriesFolder {
    std::string dev;
    explicit SeriesFolder(utiltest::UtilEnv& env) : dev(env.prog.dir() + "/tools/DEV") {
        EXPECT_TRUE(env.prog.ini(kIni));
        setText(kSettings, "RootDir", env.prog.dir() + "/tools");
        writeDevice(dev + "/DF0001.ZJQ", "ZJQ0F0001");
        writeDevice(dev + "/DF0103.ZJQ", "ZJQ0F0103");
        writeDevice(dev + "/DF0148.ZJQ", "ZJQ0F0148");
        std::ofstream(dev + "/DNOTDEV.ZJQ") << "not a device file\n";
        setText(std::string(kDidavo) + "\\ZJQ0.DEV", "Dir", dev);
        setText(std::string(kDidavo) + "\\ZJQ0.DEV", "ZJQ0F0001", "DF0001.ZJQ");
    }
};

// The project manager: a helper holding "ZOD_PmHwnd.mem" with its window's
// handle at 264 (HANDLE false: 0 there).
uint32_t startProjectManager(hwsimtest::Child& pm, bool handle = true) {
    EXPECT_EQ(pm.call("map 512 ZOD_PmHwnd.mem").rfind("ok", 0), 0u);
    const std::string w = pm.call("window");
    EXPECT_EQ(w.rfind("ok ", 0), 0u) << w;
    const uint32_t hwnd = w.size() > 3 ? uint32_t(std::stoul(w.substr(3))) : 0;
    EXPECT_EQ(pm.call("poke32 264 " + std::to_string(handle ? hwnd : 0) + " ZOD_PmHwnd.mem"), "ok");
    return hwnd;
}

// The box captioned "devsetup" whose text begins with TEXT, once it is up.
std::optional<guidrive::Win> box(utiltest::GuiRun& run, const std::string& text) {
    std::optional<guidrive::Win> b;
    if (!guidrive::waitUntil([&] {
            b = run.gui->top("devsetup");
            if (!b || !b->enabled || !b->active) return false;
            for (const guidrive::Win& w : run.gui->windows())
                if (w.visible && w.text.rfind(text, 0) == 0 && b->r.contains(w.r)) return true;
            return false;
        }))
        return std::nullopt;
    return b;
}

// The control ID of the window CAPTION, once it is enabled (or disabled:
// ENABLED), within MS.
std::optional<guidrive::Win> control(utiltest::GuiRun& run, const std::string& caption, int id,
                                     bool enabled = true, int ms = 30000) {
    std::optional<guidrive::Win> c;
    if (!guidrive::waitUntil([&] {
            auto top = run.gui->top(caption);
            if (!top) return false;
            c = run.gui->control(*top, id);
            return c && c->enabled == enabled;
        }, ms))
        return std::nullopt;
    return c;
}

} // namespace

// Both languages: the series folder in the combo shows the two unregistered
// files; both rows selected and Register answered at message 8 registers
// both, the project manager's window gets 0x9E0 and the source list empties.
TEST(DevsetupMainDialog, RegisterTwoFilesOfTheSeriesFolderAndTellTheProjectManager) {
    struct Case {
        std::vector<std::string> args;
        const char* caption;
        const char* question;
        const char* shot;
    } cases[] = {
        {{"/LE"}, "Device File Installer", "Register the selected Device File", "devsetup_main"},
        {{}, "デバイス・ファイル・インストーラ", "選択したデバイス・ファイルを", "devsetup_main_ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        utiltest::UtilEnv env("devsetup", {});
        SeriesFolder setup(env);
        setText("Control Panel\\International", "Locale", "00000411", HKEY_CURRENT_USER);
        hwsimtest::Child pm = env.helper();
        startProjectManager(pm);

        utiltest::GuiRun run(env, false, c.args);
        ASSERT_TRUE(run.ready()) << run.describe();
        auto top = run.waitTop(c.caption);
        ASSERT_TRUE(top) << run.describe();
        auto combo = control(run, c.caption, 1000);
        ASSERT_TRUE(combo) << run.describe();
        // The series folder from the combo's list.
        run.screen->click(combo->r.x + combo->r.w - 8, combo->r.cy());
        std::vector<guidrive::Item> items;
        ASSERT_TRUE(guidrive::waitUntil([&] { return (items = run.gui->popup()).size() >= 2; }))
            << run.describe();
        EXPECT_EQ(items[1].text, setup.dev);
        run.screen->click(items[1].r);
        // A click while the list is still open would only close it.
        ASSERT_TRUE(guidrive::waitUntil([&] {
            auto cb = run.gui->control(*top, 1000);
            return run.gui->popup().empty() && cb && cb->text == setup.dev;
        })) << run.describe();

        auto list = control(run, c.caption, 1050);
        ASSERT_TRUE(list);
        // Two rows: the first clicked once (twice would be a double-click,
        // which registers), the second added with shift+Down.
        ASSERT_TRUE(guidrive::waitUntil([&] { return run.gui->control(*top, 1050).has_value(); }));
        run.screen->click(list->r.x + 40, list->r.y + 26);
        ASSERT_TRUE(control(run, c.caption, 1001, true)) << run.describe();
        run.screen->key("shift+Down");
        EXPECT_FALSE(run.shot(c.shot).empty());
        auto reg = control(run, c.caption, 1001);
        ASSERT_TRUE(reg);
        run.screen->click(reg->r);
        ASSERT_TRUE(box(run, c.question)) << run.describe();
        run.screen->key("Return");

        EXPECT_EQ(pm.call("getmsg 15000"), "ok 2528 0 0");
        ASSERT_TRUE(guidrive::waitUntil([&] {
            return getText(std::string(kDidavo) + "\\ZJQ0.DEV", "ZJQ0F0148") == "DF0148.ZJQ";
        })) << run.describe();
        EXPECT_EQ(getText(std::string(kDidavo) + "\\ZJQ0.DEV", "ZJQ0F0103"), "DF0103.ZJQ");
        EXPECT_EQ(getText(std::string(kDidavo) + "\\ZJQ0.PM", "Dev"), "ZJQ0.DEV");
        ASSERT_TRUE(guidrive::waitUntil([&] { return !run.gui->top("devsetup"); }));
        EXPECT_FALSE(run.shot(std::string(c.shot) + "_after").empty());
        run.screen->key("Escape");
        ASSERT_TRUE(run.waitExit(15000)) << run.describe();
    }
}

// Help without its file shows message 22 after the path; the download page
// goes to the opener as one argument, the address of "webinfo_df" only when
// it is a web address; Enter leaves the dialog open; a tooltip shows.
TEST(DevsetupMainDialog, HelpDownloadPageEnterAndTooltip) {
    utiltest::UtilEnv env("devsetup", {});
    SeriesFolder setup(env);
    const std::string record = env.prog.dir() + "/opened.txt";
    const std::string opener = env.prog.dir() + "/opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record << "'\n";
    chmod(opener.c_str(), 0755);
    setenv("MVX_OPENER", opener.c_str(), 1);
    struct Case {
        const char* webinfo;
        const char* expected;
    } cases[] = {
        {"[Language]\nLocalFlag=2\n[English]\nORQEL=https://example.org/a b;c\n",
         "1|https://example.org/a b;c"},
        {"[Language]\nLocalFlag=2\n[English]\nORQEL=file:///etc/passwd\n",
         "1|https://www.example.com/orq/tools/download/en/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.webinfo);
        unlink(record.c_str());
        ASSERT_TRUE(env.prog.write("webinfo_df", c.webinfo));
        utiltest::GuiRun run(env, false, {"/LE"});
        ASSERT_TRUE(run.ready()) << run.describe();
        auto get = control(run, "Device File Installer", 1073);
        ASSERT_TRUE(get) << run.describe();
        run.screen->click(get->r);
        std::string line;
        ASSERT_TRUE(guidrive::waitUntil([&] {
            std::ifstream in(record);
            return bool(std::getline(in, line));
        })) << run.describe();
        EXPECT_EQ(line, c.expected);
        run.screen->key("Escape");
        ASSERT_TRUE(run.waitExit(15000)) << run.describe();
    }
    unsetenv("MVX_OPENER");

    utiltest::GuiRun run(env, false, {"/LE"});
    ASSERT_TRUE(run.ready()) << run.describe();
    auto help = control(run, "Device File Installer", 1060);
    ASSERT_TRUE(help) << run.describe();
    run.screen->click(help->r);
    auto b = box(run, env.prog.dir() + "/devsetup.CHM file is Not found.");
    ASSERT_TRUE(b) << run.describe();
    run.screen->key("Return");
    ASSERT_TRUE(guidrive::waitUntil([&] { return !run.gui->top("devsetup"); }));
    // Enter in the dialog itself does nothing.
    auto top = run.waitTop("Device File Installer");
    ASSERT_TRUE(top);
    run.screen->key("Return");
    auto reg = control(run, "Device File Installer", 1012, false);
    ASSERT_TRUE(reg);
    run.screen->move(reg->r.cx(), reg->r.cy());
    // The tooltip control's own window shows below the pointer.
    EXPECT_TRUE(guidrive::waitUntil([&] {
        for (const guidrive::Win& w : run.gui->windows())
            if (w.cls == "tooltips_class32" && w.visible && w.r.y >= reg->r.cy()) return true;
        return false;
    })) << run.describe();
    EXPECT_FALSE(run.shot("devsetup_tooltip").empty());
    EXPECT_TRUE(run.gui->top("Device File Installer"));
    run.screen->key("Escape");
    ASSERT_TRUE(run.waitExit(15000)) << run.describe();
}

// /A without /B tells the project manager and closes without a question;
// a block whose handle is 0 gets nothing posted.
TEST(DevsetupMainDialog, AutomaticModeNotifiesAndCloses) {
    for (bool handle : {true, false}) {
        SCOPED_TRACE(handle);
        utiltest::UtilEnv env("devsetup", {});
        SeriesFolder setup(env);
        hwsimtest::Child pm = env.helper();
        startProjectManager(pm, handle);
        utiltest::GuiRun run(env, false, {"/LE", "/A"});
        int status = -1;
        ASSERT_TRUE(run.waitExit(20000, &status)) << run.describe();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(pm.call(handle ? "getmsg 5000" : "getmsg 300"),
                  handle ? "ok 2528 0 0" : "err timeout");
    }
}

// A silent preset with three products: only the product page shows, without
// Back. Clicking the marked exclusive product leaves nothing marked and Next
// disabled; the other exclusive one marked, Next installs it alone and the
// last page closes by itself.
TEST(DevsetupWizard, SilentPresetChoosesProductsByClicksAndInstalls) {
    utiltest::UtilEnv env("devsetup", {});
    ASSERT_TRUE(env.prog.ini(kIni));
    const std::string root = env.prog.dir() + "/tools", pkg = env.prog.dir() + "/cd";
    setenv("XDG_DATA_HOME", (env.prog.dir() + "/data").c_str(), 1);
    setText(kSettings, "RootDir", root);
    pkgtest::PkgOptions options;
    options.plainDefault = 0;
    const std::string description = pkgtest::makePackage(pkg, options);

    utiltest::GuiRun run(env, false, {"/LE", "/X" + description});
    ASSERT_TRUE(run.ready()) << run.describe();
    const char kKind[] = "Install Wizard : Kind of File";
    auto second = control(run, kKind, 2002);
    ASSERT_TRUE(second) << run.describe();
    EXPECT_EQ(second->text, "Device files B");
    auto back = control(run, kKind, 0x3023 /* Back */, false);
    ASSERT_TRUE(back) << run.describe();
    EXPECT_FALSE(run.shot("devsetup_wizard_products").empty());
    ASSERT_TRUE(run.waitSettled(kKind)) << run.describe();
    auto first = control(run, kKind, 2001);
    ASSERT_TRUE(first);
    // Only A is marked. Clicking it leaves nothing marked: Next disabled.
    run.screen->click(first->r);
    ASSERT_TRUE(control(run, kKind, 0x3024, false)) << run.describe();
    // Every click shows in Next before the next one: a click's notice may
    // still be queued when Next is pressed.
    run.screen->click(second->r);
    auto next = control(run, kKind, 0x3024, true);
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

namespace {

const char kSrcPage[] = "Install Wizard : Install Information File";
const char kKindPage[] = "Install Wizard : Kind of File";
const char kDestPage[] = "Install Wizard : Install Directory";
const char kStartPage[] = "Install Wizard : Installation Start";
const char kFinishPage[] = "Install Wizard : Installation Finished";
enum { kBack = 0x3023, kNext = 0x3024, kFinish = 0x3025 };

// Clicks Next of the page CAPTION once it is enabled; false when it never is.
bool next(utiltest::GuiRun& run, const char* caption) {
    auto b = control(run, caption, kNext);
    if (!b) return false;
    run.screen->click(b->r);
    return true;
}

// Types TEXT into the edit ID of the window CAPTION in place of what it
// holds, once the edit has the keyboard; true once the edit shows it. On a
// loaded machine a key may not arrive: the text is typed again then, as a
// person would, and the text that came is told.
bool typeInto(utiltest::GuiRun& run, const char* caption, int id, const std::string& text) {
    auto e = control(run, caption, id);
    if (!e) return false;
    auto shown = [&] {
        auto top = run.gui->top(caption);
        return top ? run.gui->control(*top, id) : std::nullopt;
    };
    run.screen->click(e->r);
    if (!guidrive::waitUntil([&] {
            auto c = shown();
            return c && c->focus;
        }))
        return false;
    std::string got;
    for (int attempt = 0; attempt < 3; ++attempt) {
        run.screen->key("ctrl+a");
        run.screen->type(text);
        if (guidrive::waitUntil(
                [&] {
                    auto c = shown();
                    got = c ? c->text : "";
                    return got == text;
                },
                5000))
            return true;
        std::fprintf(stderr, "typed \"%s\", the edit shows \"%s\"\n", text.c_str(), got.c_str());
    }
    return false;
}

// The product page's marks (one digit a product) once they read WANT.
bool marks(utiltest::GuiRun& run, const std::string& want) {
    return guidrive::waitUntil([&] { return run.gui->value("products") == want; });
}

std::string logValue(const std::string& log, const char* section, const std::string& key) {
    char buf[1024] = "";
    GetPrivateProfileStringA(section, key.c_str(), "(none)", buf, sizeof buf, log.c_str());
    return buf;
}

// What a probe program prints.
std::string probe(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "(no probe)";
    std::string out;
    char line[4096];
    while (fgets(line, sizeof line, p))
        out += line;
    pclose(p);
    return out;
}

// The package of pkg_fixture in the program folder, with the tools' root
// and the shortcut group registered.
struct PackageSetup {
    std::string root, pkg, description, data;
    PackageSetup(utiltest::UtilEnv& env, const pkgtest::PkgOptions& o = {})
        : root(env.prog.dir() + "/tools"), pkg(env.prog.dir() + "/cd"),
          data(env.prog.dir() + "/data") {
        EXPECT_TRUE(env.prog.ini(kIni));
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setText(kSettings, "RootDir", root);
        setText(kSettings, "Group", "ORQ Tools");
        description = pkgtest::makePackage(pkg, o);
    }
};

} // namespace

// From the main dialog's Install, with /O (shortcuts and the DOC section):
// the description typed on page 1, the agreement accepted, the products
// chosen by clicks (an exclusive click clears the other exclusive product
// and keeps the plain one), another device folder, the summary, the copy
// and the result page, each as a screenshot; then the files, the keys and
// their "Dir", the kernel's device folder, the desktop entry, the log and
// the uninstall key.
TEST(DevsetupWizard, InstallFromTheMainDialog) {
    utiltest::UtilEnv env("devsetup", {});
    pkgtest::PkgOptions options;
    options.extraIni = "[ICON]\nIcon0=2,Micro data,3,MICRO.DAT\n";
    PackageSetup setup(env, options);
    const std::string chosen = setup.root + "/chosen dev";

    utiltest::GuiRun run(env, true, {"/LE", "/O"});
    ASSERT_TRUE(run.ready()) << run.describe();
    // With a window manager a click waits until the window is placed and active.
    ASSERT_TRUE(run.waitSettled("Device File Installer")) << run.describe();
    auto install = control(run, "Device File Installer", 1002);
    ASSERT_TRUE(install) << run.describe();
    run.screen->click(install->r);

    // Page 1: Next only once there is a path.
    ASSERT_TRUE(run.waitSettled(kSrcPage)) << run.describe();
    ASSERT_TRUE(control(run, kSrcPage, kNext, false)) << run.describe();
    EXPECT_FALSE(control(run, kSrcPage, kBack, true, 0));
    ASSERT_TRUE(typeInto(run, kSrcPage, 1003, setup.description)) << run.describe();
    EXPECT_FALSE(run.shot("devsetup_wizard_source").empty());
    ASSERT_TRUE(next(run, kSrcPage)) << run.describe();

    // The agreement, without its end-of-file mark.
    auto agreement = run.waitSettled("ORQ SOFTWARE LICENSE AGREEMENT");
    ASSERT_TRUE(agreement) << run.describe();
    auto text = run.gui->control(*agreement, 1016);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "You agree.\n"); // the edit shows lines
    EXPECT_FALSE(run.shot("devsetup_wizard_agreement").empty());
    auto agree = run.gui->control(*agreement, IDOK);
    ASSERT_TRUE(agree);
    run.screen->click(agree->r);

    // Page 2: A and the plain product marked; B clears A, A clears B, the
    // plain one stays marked.
    ASSERT_TRUE(run.waitSettled(kKindPage)) << run.describe();
    ASSERT_TRUE(marks(run, "101")) << run.gui->value("products");
    EXPECT_TRUE(control(run, kKindPage, kBack));
    EXPECT_FALSE(run.shot("devsetup_wizard_products").empty());
    for (const auto& [id, want] : {std::pair<int, const char*>{2002, "011"}, {2001, "101"}}) {
        auto b = control(run, kKindPage, id);
        ASSERT_TRUE(b);
        run.screen->click(b->r);
        ASSERT_TRUE(marks(run, want)) << id << ": " << run.gui->value("products");
    }
    ASSERT_TRUE(next(run, kKindPage)) << run.describe();

    // Page 3: the default folder replaced by another.
    auto dest = control(run, kDestPage, 1011);
    ASSERT_TRUE(dest) << run.describe();
    EXPECT_EQ(dest->text, setup.root + "/DEV");
    ASSERT_TRUE(typeInto(run, kDestPage, 1011, chosen)) << run.describe();
    ASSERT_TRUE(next(run, kDestPage)) << run.describe();

    // Page 4: the chosen products and where they go.
    auto summary = control(run, kStartPage, 1013);
    ASSERT_TRUE(summary) << run.describe();
    EXPECT_NE(summary->text.find("Device files A\n    " + chosen), std::string::npos)
        << summary->text;
    EXPECT_NE(summary->text.find("Micro data\n    " + setup.root + "/DATA"), std::string::npos)
        << summary->text;
    EXPECT_EQ(summary->text.find("Device files B"), std::string::npos) << summary->text;
    EXPECT_FALSE(run.shot("devsetup_wizard_summary").empty());
    ASSERT_TRUE(next(run, kStartPage)) << run.describe();

    // Page 5 once the copy has ended; Finish goes back to the main dialog.
    auto finish = control(run, kFinishPage, kFinish);
    ASSERT_TRUE(finish) << run.describe();
    auto result = control(run, kFinishPage, 1019);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text.rfind("Installation completed.", 0), 0u) << result->text;
    EXPECT_FALSE(run.shot("devsetup_wizard_finished").empty());
    run.screen->click(finish->r);
    ASSERT_TRUE(guidrive::waitUntil([&] { return !run.gui->top(kFinishPage); }));
    ASSERT_TRUE(run.waitTop("Device File Installer")) << run.describe();
    run.screen->key("Escape");
    ASSERT_TRUE(run.waitExit(15000)) << run.describe();

    for (const std::string& f : {chosen + "/DFA0001.DEV", chosen + "/DFA0002.DEV",
                                 setup.root + "/DATA/micro/MICRO.DAT", setup.root + "/DATA/MANUAL.TXT"})
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
    // B was not chosen; a DF section takes only names beginning with D.
    EXPECT_FALSE(std::filesystem::exists(chosen + "/DFB0001.DEV"));
    EXPECT_FALSE(std::filesystem::exists(chosen + "/README.TXT"));
    const std::string dev = std::string(kDidavo) + "\\ZJQ0.DEV";
    EXPECT_EQ(getText(dev, "Dir"), chosen);
    EXPECT_EQ(getText(dev, "uPDA"), "Updated");
    EXPECT_EQ(getText(std::string(kDidavo) + "\\ZJQ0.PM", "Data"), setup.root + "/DATA/micro");
    EXPECT_EQ(probe("'" + utiltest::binDir() + "/devsetup_dbdir' 5"), "0 " + chosen + "\n");

    const std::string link = setup.data + "/applications/ORQ Tools/Micro data";
    std::ifstream entry(link + ".desktop");
    const std::string desktop((std::istreambuf_iterator<char>(entry)), {});
    EXPECT_NE(desktop.find("Exec=\"" + setup.root + "/DATA/micro/MICRO.DAT\"\n"), std::string::npos)
        << desktop;

    const std::string log = setup.root + "/setup/DPK90000.dfu";
    EXPECT_EQ(logValue(log, "Files", chosen + "/DFA0002.DEV"), "1");
    EXPECT_EQ(logValue(log, "Files", link + ".lnk"), "1");
    EXPECT_EQ(logValue(log, "Registry", "$Entry"), "Software\\ORQ Electronics Tools\\DIDAVO\\ZJQ0.PM");
    EXPECT_EQ(logValue(log, "Registry", "uPDA"), "1");
    EXPECT_EQ(logValue(log, "Product", "Product0"), "1");
    EXPECT_EQ(logValue(log, "Product", "Product1"), "0");
    EXPECT_EQ(logValue(log, "Product", "Product2"), "1");
    EXPECT_EQ(getText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORQ DPK90000",
                      "UninstallString"),
              setup.root + "/setup/DFUNINST.EXE " + log);
}

// A silent preset whose second disk is missing: the product page's Next
// copies disk 1, then "Change Disk" asks for disk 2 over the progress
// dialog; Cancel ends the install as interrupted with disk 1's files kept,
// and the program waits for Exit (exit code 0).
TEST(DevsetupWizard, AMissingDiskIsAskedForAndCancelKeepsTheFirst) {
    utiltest::UtilEnv env("devsetup", {});
    PackageSetup setup(env);
    std::filesystem::remove(setup.pkg + "/disk2/DISK2.TAG");

    utiltest::GuiRun run(env, true, {"/LE", "/X" + setup.description});
    ASSERT_TRUE(run.ready()) << run.describe();
    ASSERT_TRUE(run.waitSettled(kKindPage)) << run.describe();
    ASSERT_TRUE(marks(run, "101")) << run.gui->value("products");
    ASSERT_TRUE(next(run, kKindPage)) << run.describe();
    auto prompt = run.waitSettled("Change Disk");
    ASSERT_TRUE(prompt) << run.describe();
    bool label = false;
    for (const guidrive::Win& w : run.gui->windows())
        label = label || (w.visible && w.text == "Please change disk.\n\nDisk 2" &&
                          prompt->r.contains(w.r));
    EXPECT_TRUE(label) << run.describe();
    EXPECT_TRUE(run.gui->top("Copying")) << run.describe();
    EXPECT_FALSE(run.shot("devsetup_wizard_change_disk").empty());
    auto cancel = run.gui->control(*prompt, IDCANCEL);
    ASSERT_TRUE(cancel) << run.describe();
    run.screen->click(cancel->r);

    auto result = control(run, kFinishPage, 1019);
    ASSERT_TRUE(result) << run.describe();
    EXPECT_EQ(result->text.rfind("Installation was interrupted.", 0), 0u) << result->text;
    auto exit = control(run, kFinishPage, kFinish);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->text, "Exit");
    run.screen->click(exit->r);
    int status = -1;
    ASSERT_TRUE(run.waitExit(15000, &status)) << run.describe();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(setup.root + "/DEV/DFA0001.DEV"));
    EXPECT_FALSE(std::filesystem::exists(setup.root + "/DEV/DFA0002.DEV"));
    // No keys after an interrupted copy.
    EXPECT_EQ(getText(std::string(kDidavo) + "\\ZJQ0.DEV", "Dir"), "(no key)");
}

// A package file already in its folder: the copy asks the overwrite
// question over the progress dialog (the question is made on the dialog's
// thread, not on the copy's); Not overwrite keeps the file and the install
// completes.
TEST(DevsetupWizard, AnExistingFileIsAskedAboutOverTheProgressDialog) {
    utiltest::UtilEnv env("devsetup", {});
    PackageSetup setup(env);
    std::filesystem::create_directories(setup.root + "/DEV");
    std::ofstream(setup.root + "/DEV/DFA0001.DEV") << "kept";

    utiltest::GuiRun run(env, false, {"/LE", "/X" + setup.description});
    ASSERT_TRUE(run.ready()) << run.describe();
    ASSERT_TRUE(control(run, kKindPage, 2001)) << run.describe();
    ASSERT_TRUE(marks(run, "101")) << run.gui->value("products");
    ASSERT_TRUE(next(run, kKindPage)) << run.describe();
    auto file = control(run, "devsetup", 1035 /* the file's path */);
    ASSERT_TRUE(file) << run.describe();
    EXPECT_EQ(file->text, setup.root + "/DEV/DFA0001.DEV");
    EXPECT_TRUE(run.gui->top("Copying")) << run.describe();
    EXPECT_FALSE(run.shot("devsetup_wizard_overwrite").empty());
    ASSERT_TRUE(run.waitSettled("devsetup")) << run.describe();
    auto keep = control(run, "devsetup", 1032 /* Not overwrite */);
    ASSERT_TRUE(keep);
    run.screen->click(keep->r);
    // OK only once the click has come: the button has the keyboard.
    ASSERT_TRUE(guidrive::waitUntil([&] {
        auto box = run.gui->top("devsetup");
        auto b = box ? run.gui->control(*box, 1032) : std::nullopt;
        return b && b->focus;
    })) << run.describe();
    auto ok = control(run, "devsetup", IDOK);
    ASSERT_TRUE(ok);
    run.screen->click(ok->r);
    int status = -1;
    ASSERT_TRUE(run.waitExit(20000, &status)) << run.describe();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream kept(setup.root + "/DEV/DFA0001.DEV");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(std::filesystem::exists(setup.root + "/DATA/micro/MICRO.DAT"));
}

// A "$" preset asks for the agreement first; Don't Agree ends the wizard
// with Cancel: exit code 1 and nothing installed.
TEST(DevsetupWizard, DollarPresetDeclinedEndsWithCodeOne) {
    utiltest::UtilEnv env("devsetup", {});
    PackageSetup setup(env);
    utiltest::GuiRun run(env, false, {"/LE", "/X$" + setup.description});
    ASSERT_TRUE(run.ready()) << run.describe();
    auto agreement = run.waitTop("ORQ SOFTWARE LICENSE AGREEMENT");
    ASSERT_TRUE(agreement) << run.describe();
    auto decline = run.gui->control(*agreement, IDCANCEL);
    ASSERT_TRUE(decline);
    EXPECT_EQ(decline->text, "Don't Agree");
    run.screen->click(decline->r);
    int status = -1;
    ASSERT_TRUE(run.waitExit(15000, &status)) << run.describe();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_FALSE(std::filesystem::exists(setup.root + "/DEV"));
}

// A silent preset of a package with one product (the sample package that
// the build lays over the sample chips) ends by itself with exit code 0;
// a wizard page seen meanwhile can only be the last one (it closes itself
// too quickly to be seen for sure).
TEST(DevsetupWizard, SilentPresetWithOneProductShowsOnlyTheLastPage) {
    utiltest::UtilEnv env("devsetup", {});
    ASSERT_TRUE(env.prog.ini(kIni));
    const std::string root = env.prog.dir() + "/tools";
    setenv("XDG_DATA_HOME", (env.prog.dir() + "/data").c_str(), 1);
    setText(kSettings, "RootDir", root);
    utiltest::GuiRun run(env, false, {"/LE", std::string("/X") + MVX_DEVICE_AT("/ORQSETUP.INI")});
    ASSERT_TRUE(run.ready()) << run.describe();
    std::set<std::string> pages;
    int status = -1;
    // The probe's socket closes with the program, maybe while it is asked.
    const auto oldPipe = signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(guidrive::waitUntil([&] {
        for (const guidrive::Win& w : run.gui->windows())
            if (!w.parent && w.visible && w.text.rfind("Install Wizard", 0) == 0) pages.insert(w.text);
        return run.waitExit(0, &status);
    })) << run.describe();
    signal(SIGPIPE, oldPipe);
    for (const std::string& p : pages)
        EXPECT_EQ(p, kFinishPage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(root + "/DEV/df0103.zjq"));
    EXPECT_EQ(getText(std::string(kDidavo) + "\\ZJQ0.DEV", "zCXF0103"), "df0103.zjq");
}
