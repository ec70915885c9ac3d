// install started as a process from a CD folder on a private X server and
// answered by real keys and clicks: the main dialog, the ticks and sizes,
// the run through the scripted set-up programs and the device-file
// installer, the restart, the version box and a second instance.
#include <utiltest.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string firstLine(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

// The CD: Tool A (1,234 KB) with its sub-product, both unticked, in
// package 1; Tool B in package 2; one device-file package; the scripted
// set-up program as each SETUP.EXE and as DEVSETUP.EXE.
struct Cd {
    utiltest::UtilEnv& env;
    std::string dir;
    explicit Cd(utiltest::UtilEnv& e, const std::string& pkg1Script) : env(e), dir(e.prog.dir()) {
        setenv("XDG_DATA_HOME", (env.rt.dir() + "/data").c_str(), 1);
        write("INSTALL.INI",
              "[CD]\nBASE=Base Text\nSP_ProductName=Set One\ndevsetup=DEVSETUP.EXE\nQV=1\n"
              "[Package]\n1\n2\n[Package1]\nPath=PKG1\nMenu=3\n[Package2]\nPath=PKG2\n"
              "[Product1_0]\nProduct=Tool A\nFileSize=1234000\nDefaultFlag=0\nSubProduct=1\n"
              "Explain0=The first tool.\n"
              "[Product1_1]\nProduct=Tool A Help\nFileSize=2000000\nDefaultFlag=0\nPProduct=0\n"
              "[Product2_0]\nProduct=Tool B\nFileSize=500000\n"
              "[DF]\nDF Pack;sample chips\nDF Two;two\n");
        write("DF Pack/ORQSETUP.INI", "[ToolInfo]\nName=ZJQ0, DPK90000\n[Regist0]\nRegist=0,ZJQ0.DEV\n"
                                      "Key1=ZJQ0F0001,DF0001.ZJQ\nKey2=ZJQ0F0103,DF0103.ZJQ\n");
        // As a product set-up does: the tools' root registered.
        setup("PKG1", "reg RootDir " + dest() + "\n" + pkg1Script);
        write("DF Two/ORQSETUP.INI", "[ToolInfo]\nName=ZJQ0,DPK90001\n[Regist0]\nRegist=0,ZJQ0.DEV\n"
                                     "Key1=ZJQ0F0200,DF0200.ZJQ\nKey2=ZJQ0F0001,DF0001.ZJQ\n");
        setup("PKG2", "reg RootDir " + dest() + "\nwrite RETURN DONE 1\n");
        setup(".", "exit 0\n", "DEVSETUP.EXE");
    }
    void write(const std::string& name, const std::string& t) const {
        fs::create_directories(fs::path(dir + "/" + name).parent_path());
        std::ofstream(dir + "/" + name) << t;
    }
    void setup(const std::string& sub, const std::string& script,
               const std::string& name = "SETUP.EXE") const {
        fs::create_directories(dir + "/" + sub);
        fs::copy_file(utiltest::binDir() + "/setupscript", dir + "/" + sub + "/" + name,
                      fs::copy_options::overwrite_existing);
        write(sub + "/SETUP.SCRIPT", script);
    }
    // FROM in INSTALL.INI replaced by TO.
    void edit(const std::string& from, const std::string& to) const {
        std::string ini = text(dir + "/INSTALL.INI");
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        write("INSTALL.INI", ini.replace(at, from.size(), to));
    }
    std::string dest() const { return env.rt.dir() + "/data/ORQ Electronics Tools"; }
    std::string log(const std::string& sub) const { return text(dir + "/" + sub + "/SETUP.LOG"); }
};

// The box captioned "install" that shows TEXT, once it is up and active.
std::optional<guidrive::Win> box(utiltest::GuiRun& run, const std::string& t) {
    std::optional<guidrive::Win> b;
    if (!guidrive::waitUntil([&] {
            b = run.gui->top("install");
            if (!b || !b->enabled || !b->active) return false;
            for (const guidrive::Win& w : run.gui->windows())
                if (w.visible && w.text == t && b->r.contains(w.r)) return true;
            return false;
        }))
        return std::nullopt;
    return b;
}

std::string controlText(utiltest::GuiRun& run, const std::string& caption, int id) {
    auto top = run.gui->top(caption);
    auto c = top ? run.gui->control(*top, id) : std::nullopt;
    return c ? c->text : "(none)";
}

bool shows(utiltest::GuiRun& run, const std::string& caption, int id, const std::string& want) {
    return guidrive::waitUntil([&] { return controlText(run, caption, id) == want; });
}

// Clicks the check box of row ROW of the product list: the header and
// the rows are one text line high (14 pixels at the layer's font), the box
// at the left.
void tickRow(utiltest::GuiRun& run, const guidrive::Win& list, int row) {
    run.screen->click(list.r.x + 10, list.r.y + 25 + 14 * row);
}

} // namespace

// The dialog in English (/le): QV chooses the package (2,048 KB) with Tool B
// ticked; ticking Tool A ticks its sub-product; Install runs set-up 1 with
// -a1 and [MODE], set-up 2 with -a2 after INSTALL=1, then the device-file
// installer with /LE and the package path quoted; "Installation finished.".
TEST(InstallAccept, InstallTwoPackagesAndTheDeviceFile) {
    utiltest::UtilEnv env("install", {});
    Cd cd(env, "write RETURN INSTALL 1\nwrite RETURN DONE 1\n");
    utiltest::GuiRun run(env, false, {"/le"});
    ASSERT_TRUE(run.ready()) << run.describe();
    auto top = run.waitSettled("Installer");
    ASSERT_TRUE(top) << run.describe();
    ASSERT_TRUE(shows(run, "Installer", 1001, "2,548KB")) << controlText(run, "Installer", 1001);
    EXPECT_EQ(run.gui->value("ticks"), "001");
    EXPECT_EQ(controlText(run, "Installer", 1005), " DPK90000 sample chips");
    const std::string dest = cd.dest();
    EXPECT_EQ(controlText(run, "Installer", 1010), dest);
    EXPECT_NE(controlText(run, "Installer", 1004), "");
    EXPECT_FALSE(run.shot("install_main").empty());

    auto list = run.gui->control(*top, 1003);
    ASSERT_TRUE(list);
    tickRow(run, *list, 0);
    ASSERT_TRUE(guidrive::waitUntil([&] { return run.gui->value("ticks") == "111"; }))
        << run.gui->value("ticks");
    EXPECT_TRUE(shows(run, "Installer", 1001, "5,782KB")) << controlText(run, "Installer", 1001);

    auto install = run.gui->control(*top, 1002);
    ASSERT_TRUE(install && install->enabled);
    run.screen->click(install->r);
    ASSERT_TRUE(box(run, "Install the Tools and DeviceFile.")) << run.describe();
    run.screen->key("Return");
    ASSERT_TRUE(box(run, "Installation finished.")) << run.describe();
    EXPECT_FALSE(run.shot("install_finished").empty());
    run.screen->key("Return");

    EXPECT_EQ(cd.log("PKG1"), "cmdline \"" + cd.dir + "/PKG1/SETUP.EXE\" /z\"-a1\" /runas\n"
                              "mode Product0=1\nmode Product1=1\nmode BASE=Base Text\n"
                              "mode SP_ProductName=Set One\nmode DIR=" + dest +
                              "\nmode License=4\nmode MENU=3\nend\n");
    EXPECT_EQ(firstLine(cd.log("PKG2")), "cmdline \"" + cd.dir + "/PKG2/SETUP.EXE\" /z\"-a2\" /runas");
    EXPECT_EQ(firstLine(cd.log(".")), "cmdline \"" + cd.dir + "/DEVSETUP.EXE\" /LE /X\"" + cd.dir +
                                          "/DF Pack/ORQSETUP.INI\"");
    // The box gone, the dialog stays and takes clicks again; Exit ends the program.
    top = run.waitSettled("Installer");
    ASSERT_TRUE(top) << run.describe();
    auto exit = run.gui->control(*top, IDOK);
    ASSERT_TRUE(exit);
    run.screen->click(exit->r);
    ASSERT_TRUE(run.waitExit(15000)) << run.describe();
}

// A set-up program that asks for a restart: Yes records the restart
// without EWX_FORCE. A set-up program without DONE: interrupted, and the
// device-file installer does not run.
TEST(InstallAccept, RestartQuestionAndAnInterruptedRun) {
    struct Case {
        const char* script;
        const char* message;
        const char* restart;
        bool devsetupRuns;
    } cases[] = {
        {"write RETURN REBOOT2 1\nwrite RETURN DONE 1\n",
         "Installation finished.\n\nBefore you can use Tools, you must restart the computer.\n"
         "Restart now?",
         "2 0\n", true},
        {"exit 0\n", "Installation was interruped.", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        utiltest::UtilEnv env("install", {});
        Cd cd(env, c.script);
        utiltest::GuiRun run(env, true, {"/LE"});
        ASSERT_TRUE(run.ready()) << run.describe();
        auto top = run.waitSettled("Installer");
        ASSERT_TRUE(top) << run.describe();
        ASSERT_TRUE(shows(run, "Installer", 1001, "2,548KB"));
        auto list = run.gui->control(*top, 1003);
        ASSERT_TRUE(list);
        tickRow(run, *list, 0);
        ASSERT_TRUE(guidrive::waitUntil([&] { return run.gui->value("ticks") == "111"; }));
        run.screen->click(run.gui->control(*top, 1002)->r);
        auto ask = box(run, "Install the Tools and DeviceFile.");
        ASSERT_TRUE(ask) << run.describe();
        run.screen->click(run.gui->control(*ask, IDOK)->r);
        auto end = box(run, c.message);
        ASSERT_TRUE(end) << run.describe();
        run.screen->click(run.gui->control(*end, *c.restart ? IDYES : IDOK)->r);
        EXPECT_TRUE(guidrive::waitUntil([&] {
            return text(env.rt.dir() + "/exitwindows.log") == c.restart && !run.gui->top("install");
        }));
        EXPECT_EQ(cd.log(".").empty(), !c.devsetupRuns);
    }
}

// The device search chooses the package of the chip; the tool part
// unticked leaves the device part's 2,048 KB; a relative destination shows
// "0KB" and disables Install.
TEST(InstallAccept, SearchPartsAndDestination) {
    utiltest::UtilEnv env("install", {});
    Cd cd(env, "exit 0\n");
    utiltest::GuiRun run(env, false, {"/LE"});
    ASSERT_TRUE(run.ready()) << run.describe();
    auto top = run.waitSettled("Installer");
    ASSERT_TRUE(top) << run.describe();
    run.screen->click(run.gui->control(*top, 1008)->r);
    auto search = run.waitSettled("Device Search");
    ASSERT_TRUE(search) << run.describe();
    EXPECT_FALSE(run.gui->control(*search, IDOK)->enabled);
    auto combo = run.gui->control(*search, 1009);
    ASSERT_TRUE(combo);
    run.screen->click(combo->r.x + combo->r.w - 8, combo->r.cy());
    std::vector<guidrive::Item> items;
    ASSERT_TRUE(guidrive::waitUntil([&] { return (items = run.gui->popup()).size() == 4; }))
        << items.size();
    std::vector<std::string> names;
    for (const guidrive::Item& i : items)
        names.push_back(i.text);
    EXPECT_EQ(names, (std::vector<std::string>{"ZJQ0F0001", "ZJQ0F0103", "ZJQ0F0200", "ZJQ0F0001"}));
    run.screen->click(items[2].r);
    std::optional<guidrive::Win> ok;
    ASSERT_TRUE(guidrive::waitUntil([&] {
        return run.gui->popup().empty() && (ok = run.gui->control(*search, IDOK)) && ok->enabled;
    }));
    EXPECT_FALSE(run.shot("install_search").empty());
    run.screen->click(ok->r);
    EXPECT_TRUE(shows(run, "Installer", 1005, "DPK90001 two")) << controlText(run, "Installer", 1005);
    EXPECT_EQ(controlText(run, "Installer", 1009).find("< DPK90001 >"), 0u)
        << controlText(run, "Installer", 1009);

    run.screen->click(run.gui->control(*top, 1007)->r);
    EXPECT_TRUE(shows(run, "Installer", 1001, "2,048KB")) << controlText(run, "Installer", 1001);

    auto dest = run.gui->control(*top, 1010);
    ASSERT_TRUE(dest);
    run.screen->click(dest->r);
    ASSERT_TRUE(guidrive::waitUntil([&] {
        auto t = run.gui->top("Installer");
        auto c = t ? run.gui->control(*t, 1010) : std::nullopt;
        return c && c->focus;
    }));
    run.screen->key("ctrl+a");
    run.screen->type("relative/dir");
    ASSERT_TRUE(shows(run, "Installer", 1010, "relative/dir"))
        << controlText(run, "Installer", 1010) << run.shot("install_devsetup_failed");
    EXPECT_TRUE(shows(run, "Installer", 1000, "0KB")) << controlText(run, "Installer", 1000);
    EXPECT_EQ(controlText(run, "Installer", 1004), "");
    EXPECT_FALSE(run.gui->control(*top, 1002)->enabled);
}

// The real device-file installer: the build's sample package as the CD's
// [DF] package; after the run the kernel finds the device folder below the
// root that the set-up program registered.
TEST(InstallAccept, DevsetupInstallsTheSamplePackageSilently) {
    utiltest::UtilEnv env("install", {});
    Cd cd(env, "write RETURN INSTALL 1\nwrite RETURN DONE 1\n");
    cd.edit("devsetup=DEVSETUP.EXE\n", "devsetup=devsetup.EXE\n");
    cd.edit("DF Pack;sample chips\nDF Two;two\n", "samples;sample chips\n");
    fs::copy(utiltest::binDir() + "/../devices", cd.dir + "/samples", fs::copy_options::recursive);
    fs::copy_file(utiltest::binDir() + "/devsetup", cd.dir + "/devsetup");
    fs::copy_file(utiltest::binDir() + "/devsetup.INI", cd.dir + "/devsetup.INI");

    utiltest::GuiRun run(env, false, {"/le"});
    ASSERT_TRUE(run.ready()) << run.describe();
    auto top = run.waitSettled("Installer");
    ASSERT_TRUE(top) << run.describe();
    ASSERT_TRUE(shows(run, "Installer", 1001, "2,548KB"))
        << controlText(run, "Installer", 1001) << run.shot("install_devsetup_failed");
    run.screen->click(run.gui->control(*top, 1002)->r);
    ASSERT_TRUE(box(run, "Install the Tools and DeviceFile.")) << run.describe();
    run.screen->key("Return");
    ASSERT_TRUE(box(run, "Installation finished.")) << run.describe();
    run.screen->key("Return");

    guidrive::Process probe(utiltest::binDir() + "/devsetup_dbdir", {"5"}, {},
                            env.rt.dir() + "/dbdir.log");
    int status = -1;
    ASSERT_TRUE(probe.waitExit(30000, &status));
    EXPECT_EQ(text(env.rt.dir() + "/dbdir.log"), "0 " + cd.dest() + "/DEV\n");
}

// Without a devsetup key: the template without the device part; the tool
// part is a label and counts as ticked.
TEST(InstallAccept, WithoutTheDevicePart) {
    utiltest::UtilEnv env("install", {});
    Cd cd(env, "exit 0\n");
    cd.edit("devsetup=DEVSETUP.EXE\n", "");
    utiltest::GuiRun run(env, false, {"/le"});
    ASSERT_TRUE(run.ready()) << run.describe();
    auto top = run.waitSettled("Installer");
    ASSERT_TRUE(top) << run.describe();
    EXPECT_TRUE(shows(run, "Installer", 1001, "500KB")) << controlText(run, "Installer", 1001);
    EXPECT_FALSE(run.gui->control(*top, 1006));
    EXPECT_TRUE(run.gui->control(*top, 1002)->enabled);
}

// An install list without BASE: its message, then "ReadIni Error"; the
// dialog opens with the device-file packages and nothing but them to install.
TEST(InstallAccept, InstallListWithoutBase) {
    utiltest::UtilEnv env("install", {});
    Cd cd(env, "exit 0\n");
    cd.edit("BASE=Base Text\n", "");
    utiltest::GuiRun run(env, false, {"/le"});
    ASSERT_TRUE(run.ready()) << run.describe();
    ASSERT_TRUE(box(run, "INSTALL.INI: no BASE")) << run.describe();
    run.screen->key("Return");
    ASSERT_TRUE(box(run, "ReadIni Error")) << run.describe();
    run.screen->key("Return");
    auto top = run.waitSettled("Installer");
    ASSERT_TRUE(top) << run.describe();
    EXPECT_EQ(run.gui->value("ticks"), "");
    EXPECT_FALSE(run.gui->control(*top, 1003)->enabled);
    EXPECT_TRUE(shows(run, "Installer", 1001, "2,048KB")) << controlText(run, "Installer", 1001);
}

// System command 16 shows the version box (Japanese locale); a second
// install ends at once without a message.
TEST(InstallAccept, VersionBoxAndASecondInstance) {
    {
        utiltest::UtilEnv env("install", {});
        Cd cd(env, "exit 0\n");
        HKEY k{};
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(k, "Locale", 0, REG_SZ, reinterpret_cast<const BYTE*>("00000411"), 9);
        RegCloseKey(k);
        utiltest::GuiRun run(env, false);
        ASSERT_TRUE(run.ready()) << run.describe();
        auto top = run.waitSettled("インストーラ");
        ASSERT_TRUE(top) << run.describe();
        EXPECT_FALSE(run.shot("install_main_ja").empty());
        run.screen->key("alt+space");
        std::vector<guidrive::Item> items;
        ASSERT_TRUE(guidrive::waitUntil([&] { return !(items = run.gui->popup()).empty(); }))
            << run.describe();
        const guidrive::Item* about = nullptr;
        for (const guidrive::Item& i : items)
            if (i.text.find("バージョン情報") != std::string::npos) about = &i;
        ASSERT_TRUE(about) << items.size();
        run.screen->click(about->r);
        auto version = run.waitTop("About");
        ASSERT_TRUE(version) << run.describe();
        EXPECT_EQ(run.gui->control(*version, 1020)->text, "INSTALLER");
        EXPECT_EQ(run.gui->control(*version, 1021)->text, "INSTALL V1.16 [16 Oct 2009]");
        run.screen->key("Return");
        ASSERT_TRUE(guidrive::waitUntil([&] { return !run.gui->top("About"); }));
    }
    utiltest::UtilEnv env("install", {});
    Cd cd(env, "exit 0\n");
    hwsimtest::Child helper = env.helper();
    ASSERT_EQ(helper.call("mutex VADOZODEZIZUZU").rfind("ok", 0), 0u);
    utiltest::GuiRun run(env, false, {"/LE"});
    int status = -1;
    ASSERT_TRUE(run.waitExit(30000, &status)) << run.describe();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(run.gui->top("Installer"));
}
