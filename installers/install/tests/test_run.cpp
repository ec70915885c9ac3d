// The installation run with real processes: the scripted set-up program as
// each package's SETUP.EXE and as devsetup, on a clock twenty times fast.
#include "inst_handshake.h"
#include "inst_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Before the clock is first read.
const bool kFastClock = (setenv("MVX_CLOCK_SPEED", "20", 1), true);

namespace fs = std::filesystem;

std::string binDir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p(buf, n > 0 ? size_t(n) : 0);
    return p.substr(0, p.rfind('/'));
}

std::string text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Answers from a list (then OK), and what was shown.
struct ScriptUi : InstallUi {
    std::deque<int> answers;
    std::vector<std::string> shown;
    int Show(const std::string& t, UINT, bool) override {
        shown.push_back(t);
        if (answers.empty()) return IDOK;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

// A CD: packages 1 (two products) and 2 (one) with the scripted SETUP.EXE,
// the same program as DEVSETUP.EXE in the root, and one device package.
// Each CD in a folder of its own: a child spawned by one test may still run.
std::string freshFolder() {
    static int n = 0;
    return std::string(std::getenv("MVX_TEST_DIR")) + "/run" + std::to_string(++n);
}

struct Cd {
    std::string root = freshFolder();
    std::string dir = root + "/cd root/";
    std::string dest = root + "/dest";
    InstallList l;
    Cd() {
        (void)kFastClock;
        instLangOffset = 10000;
        fs::create_directories(dest);
        l.programDir = dir;
        l.base = "Base Text";
        l.spName = "Set One";
        l.devsetup = "DEVSETUP.EXE";
        for (int i = 0; i < 3; ++i) {
            ProductRecord r;
            r.package = i < 2 ? 1 : 2;
            r.path = dir + (i < 2 ? "PKG1" : "PKG2");
            r.menu = i < 2 ? "3" : "0";
            r.defaultFlag = "1";
            l.products.push_back(r);
        }
        setup("PKG1", "write RETURN INSTALL 1\nwrite RETURN DONE 1\n");
        setup("PKG2", "write RETURN DONE 1\n");
        setup("", "exit 0\n", "DEVSETUP.EXE");
        DevicePackage p;
        p.description = dir + "DF Pack/ORQSETUP.INI";
        l.packages.push_back(p);
        HKEY k{};
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\ORQ Electronics Tools\\Installer\\Settings",
                        0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
        RegSetValueExA(k, "RootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dest.c_str()),
                       DWORD(dest.size() + 1));
        RegCloseKey(k);
    }
    void setup(const std::string& sub, const std::string& script,
               const std::string& name = "SETUP.EXE") {
        const std::string d = dir + sub;
        fs::create_directories(d);
        fs::copy_file(binDir() + "/setupscript", d + "/" + name,
                      fs::copy_options::overwrite_existing);
        std::ofstream(d + "/SETUP.SCRIPT") << script;
    }
    std::string log(const std::string& sub) const { return text(dir + sub + "/SETUP.LOG"); }
    RunOutcome run(ScriptUi& ui, bool device = false, const std::string& args = "",
                   DWORD limit = 600000) {
        RunRequest r;
        r.dest = dest;
        r.args = args;
        r.tools = true;
        r.device = device;
        r.package = device ? 0 : -1;
        r.inexecLimitMs = limit;
        bool noTools = false;
        return RunInstallationSteps(l, {true, true, true}, r, noTools, ui);
    }
    // Package 1 alone (package 2's product not ticked), no devsetup.
    RunOutcome runFirstPackage(InstallUi& ui) {
        l.products[2].defaultFlag = "0";
        RunRequest r;
        r.dest = dest;
        r.tools = true;
        bool noTools = false;
        return RunInstallationSteps(l, {true, true, false}, r, noTools, ui);
    }
};

} // namespace

// Both set-up programs end without INEXEC: the first gets -a1 and [MODE],
// the second -a2 after INSTALL=1; the file is gone afterwards.
TEST(InstRun, TwoPackagesThroughTheHandshakeFile) {
    Cd cd;
    ScriptUi ui;
    const RunOutcome o = cd.run(ui);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(ui.shown, std::vector<std::string>{"Installation finished."});
    EXPECT_EQ(cd.log("PKG1"), "cmdline \"" + cd.dir + "PKG1/SETUP.EXE\" /z\"-a1\" /runas\n"
                              "mode Product0=1\nmode Product1=1\nmode BASE=Base Text\n"
                              "mode SP_ProductName=Set One\nmode DIR=" + cd.dest +
                              "\nmode License=4\nmode MENU=3\nend\n");
    EXPECT_EQ(cd.log("PKG2").substr(0, cd.log("PKG2").find('\n')),
              "cmdline \"" + cd.dir + "PKG2/SETUP.EXE\" /z\"-a2\" /runas");
    EXPECT_FALSE(exists(HandshakePath()));
}

// INEXEC, a child that lives on and an end: the wait lasts until the child
// removes INEXEC, then one second more.
TEST(InstRun, WaitsForInexecToGoThenOneSecond) {
    Cd cd;
    cd.setup("PKG1", "write STATUS INEXEC 1\nspawn\nsleep 3000\nwrite RETURN DONE 1\n"
                     "remove STATUS INEXEC\n");
    ScriptUi ui;
    const DWORD t0 = GetTickCount();
    const RunOutcome o = cd.runFirstPackage(ui);
    EXPECT_GE(GetTickCount() - t0, 4000u);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(ui.shown, std::vector<std::string>{"Installation finished."});
    EXPECT_EQ(cd.log("PKG2"), ""); // nothing ticked: not started
}

// INEXEC written just before the program ends, between two looks: still waited for.
TEST(InstRun, InexecWrittenAsTheProgramEndsIsWaitedFor) {
    Cd cd;
    cd.setup("PKG1", "sleep 0\nwrite STATUS INEXEC 1\nspawn\nsleep 1500\n"
                     "write RETURN DONE 1\nremove STATUS INEXEC\n");
    ScriptUi ui;
    const DWORD t0 = GetTickCount();
    const RunOutcome o = cd.runFirstPackage(ui);
    EXPECT_GE(GetTickCount() - t0, 2500u);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(ui.shown, std::vector<std::string>{"Installation finished."});
}

// The bounded wait: asked after the limit; Yes waits on, No interrupts.
TEST(InstRun, AnEndlessInexecIsGivenUpWhenTheUserSaysNo) {
    Cd cd;
    const std::string stop = cd.dest + "/stop";
    cd.setup("PKG1", "write STATUS INEXEC 1\nuntil " + stop + "\n");
    ScriptUi ui;
    ui.answers = {IDYES, IDNO};
    const RunOutcome o = cd.run(ui, true, "", 2000);
    EXPECT_TRUE(o.failed);
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[0].rfind("The set-up program has not finished after 1 minutes.", 0), 0u);
    EXPECT_EQ(ui.shown[2], "Installation was interruped.");
    EXPECT_EQ(cd.log(""), ""); // devsetup not started
    EXPECT_EQ(cd.log("PKG2"), "");
    std::ofstream(stop) << "";
}

TEST(InstRun, ResultsOfTheSetupProgramsAndDevsetup) {
    struct Case {
        const char* name;
        std::string pkg1, devsetup, args;
        std::deque<int> answers;
        std::vector<std::string> shown;
        bool failed, devsetupRuns, restarted;
    } cases[] = {
        {"no DONE", "exit 0\n", "exit 0\n", "", {}, {"Installation was interruped."}, true, false,
         false},
        {"devsetup cancelled", "write RETURN DONE 1\n", "exit 1\n", "/LE", {},
         {"Installation was interruped."}, true, true, false},
        {"restart", "write RETURN REBOOT2 1\nwrite RETURN DONE2 1\n", "exit 0\n", "", {IDYES},
         {"Installation finished.\n\nBefore you can use Tools, you must restart the computer.\n"
          "Restart now?"},
         false, true, true},
        {"restart refused", "write RETURN REBOOT 1\nwrite RETURN DONE 1\n", "exit 0\n", "", {IDNO},
         {"Installation finished.\n\nBefore you can use Tools, you must restart the computer.\n"
          "Restart now?"},
         false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cd cd;
        fs::remove(cd.dir + "SETUP.LOG");
        fs::remove(cd.dir + "PKG1/SETUP.LOG");
        cd.setup("PKG1", c.pkg1);
        cd.setup("", c.devsetup, "DEVSETUP.EXE");
        std::string rt;
        char buf[300];
        ASSERT_GT(MvxGetRuntimeDir(buf, sizeof buf), 0u);
        fs::remove(std::string(buf) + "/exitwindows.log");
        ScriptUi ui;
        ui.answers = c.answers;
        const RunOutcome o = cd.run(ui, true, c.args);
        EXPECT_EQ(o.failed, c.failed);
        EXPECT_EQ(o.restarted, c.restarted);
        EXPECT_EQ(ui.shown, c.shown);
        const std::string dl = cd.log("");
        if (c.devsetupRuns)
            EXPECT_EQ(dl.substr(0, dl.find('\n')),
                      "cmdline \"" + cd.dir + "DEVSETUP.EXE\"" + (c.args.empty() ? "" : " ") +
                          c.args + " /X\"" + cd.dir + "DF Pack/ORQSETUP.INI\"");
        else
            EXPECT_EQ(dl, "");
        // The restart does not force programs to close.
        EXPECT_EQ(text(std::string(buf) + "/exitwindows.log"), c.restarted ? "2 0\n" : "");
    }
}

// A missing SETUP.EXE ends the run; a Launch that runs past 60 s is an error
// but the run goes on.
TEST(InstRun, ExecutionErrorAndLaunchError) {
    {
        Cd cd;
        fs::remove(cd.dir + "PKG1/SETUP.EXE");
        ScriptUi ui;
        EXPECT_TRUE(cd.run(ui).failed);
        EXPECT_EQ(ui.shown, std::vector<std::string>{"SETUP.EXE Execution Error"});
        EXPECT_EQ(cd.log("PKG2"), "");
    }
    {
        Cd cd;
        cd.l.products[0].launch = "bin/LAUNCH.EXE /q";
        fs::create_directories(cd.dest + "/bin");
        fs::copy_file(binDir() + "/setupscript", cd.dest + "/bin/LAUNCH.EXE");
        // Runs until the test ends, past the 60 s.
        std::ofstream(cd.dest + "/bin/SETUP.SCRIPT") << "until " << cd.dest << "/stop\n";
        ScriptUi ui;
        EXPECT_FALSE(cd.run(ui).failed);
        EXPECT_EQ(ui.shown, (std::vector<std::string>{"Launch Error", "Installation finished."}));
        EXPECT_EQ(text(cd.dest + "/bin/SETUP.LOG").find("cmdline \"" + cd.dest + "/bin/LAUNCH.EXE\" /q"),
                  0u);
        std::ofstream(cd.dest + "/stop") << "";
    }
    EXPECT_EQ(LaunchCommandLine("/a b", "x\\y.exe -q"), "\"/a b/x/y.exe\" -q");
}
