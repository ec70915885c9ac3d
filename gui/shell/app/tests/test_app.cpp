// Command line, start options, UI language, the message pump and the single
// instance.
#include "app/frame.h"
#include "app/instance.h"
#include "config/tests/conf_driver.h"
#include "config/tests/conf_test_util.h"
#include "tests/shell_test_util.h"

#include <windows.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {

using App = ShellTest;

// One command line and the options expected after parsing it. The project is compared with the
// string the parser hands back, the rest with the stored start options.
struct TokCase {
    const char* line;
    const char* project;
    const char* driver;
    int hwKind;
    const char* script;
    int progress;
    int language;
};

TEST_F(App, CommandLineTokens) {
    // The rows fix the token rules. An unquoted blank ends a token, so a b.prj gives the project
    // "a", while an unclosed quote runs to the end of the line. A switch with extra letters, such
    // as /EXECX, changes nothing, and a later hardware switch wins over an earlier one.
    const TokCase cases[] = {
        {"\"a b.prj\"", "a b.prj", "ocddrv.dll", 3, "", 1, 2},
        {"a b.prj", "a", "ocddrv.dll", 3, "", 1, 2},
        {"-SCRIPT:\"x y.tcl\" /NP", "", "ocddrv.dll", 3, "x y.tcl", 0, 2},
        {"/exec:ocddrvr", "", "ocddrvr.DLL", 4, "", 1, 2},
        {"/EXECX", "", "ocddrv.dll", 3, "", 1, 2},
        {"/ICE x.prj /MJ /NP", "x.prj", "", 4, "", 1, 2},
        {"-mj /MON", "", "", 1, "", 1, 0},
        {"/ME \t/OCD", "", "", 3, "", 1, 1},
        {"\"a\"b c", "\"a\"b", "ocddrv.dll", 3, "", 1, 2},
        {"-SCRIPT:\"open", "", "ocddrv.dll", 3, "open", 1, 2},
        // A project named by its full host path is not an option.
        {"/NP /home/u/a.prj", "/home/u/a.prj", "ocddrv.dll", 3, "", 0, 2},
        {"\"/home/u/a b.prj\"", "/home/u/a b.prj", "ocddrv.dll", 3, "", 1, 2},
    };
    for (const TokCase& c : cases) {
        // Each row starts from the defaults; otherwise a driver or script set by one row would
        // show up in the next.
        appResetStartOptions();
        CString prj;
        appParseCommandLine(c.line, prj);
        appStartOptions o;
        appGetStartOptions(1, &o);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(prj.str(), c.project);
        EXPECT_STREQ(o.driver, c.driver);
        EXPECT_EQ(o.hwKind, c.hwKind);
        EXPECT_STREQ(o.script, c.script);
        EXPECT_EQ(o.progress, c.progress);
        EXPECT_EQ(o.language, c.language);
        EXPECT_EQ(o.parsed, 1);
    }
    appResetStartOptions();
    useOptions("/TITLE:Bench /NOTCL /MULTIINVOKE");
    appStartOptions o;
    appGetStartOptions(1, &o);
    EXPECT_EQ(appGetTitle().str(), "Bench");
    EXPECT_EQ(o.tcl, 0);
    EXPECT_EQ(o.multiInvoke, 1);
}

// Checks the order of precedence: a language switch beats the win.ini entry, and that entry beats
// the locale. The language is reset before each later question so that it is worked out again from
// the changed sources.
TEST_F(App, UiLanguageFromOptionsWinIniAndLocale) {
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(appIsJapaneseUi(), 1); // win.ini without the entry: the locale
    appResetUiLanguage();
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(appIsJapaneseUi(), 0);
    WritePrivateProfileStringA("intl", "sLanguage", "JPN", "win.ini");
    appResetUiLanguage();
    EXPECT_EQ(appIsJapaneseUi(), 1);
    useOptions("/ME /OCD");
    appResetUiLanguage();
    EXPECT_EQ(appIsJapaneseUi(), 0);
    WritePrivateProfileStringA("intl", "sLanguage", "enu", "win.ini");
    useOptions("/MJ /OCD");
    appResetUiLanguage();
    EXPECT_EQ(appIsJapaneseUi(), 1);
}

// The inner pump meets the WM_QUIT first. GetMessageA returns 0 only for WM_QUIT, so the exit code
// 7 arriving here shows that the pump left the quit for the outer loop.
TEST_F(App, QuitTakenInsideThePumpStillEndsTheLoop) {
    PostQuitMessage(7);
    appPumpMessages(HWND{}, HWND{});
    MSG m;
    EXPECT_EQ(GetMessageA(&m, HWND{}, 0, 0), 0);
    EXPECT_EQ(m.wParam, WPARAM(7));
}

// A started mvxgui in a process of its own, with this test's runtime folder.
int runSecondStart(const char* arg) {
    const std::string prog = MVX_BIN_AT("/mvxgui");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    // The pointers refer into the strings of env, so env has to be complete before they are taken:
    // growing it later could move the strings.
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(prog.c_str())};
    if (arg) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    // The initial -1 does not count as a normal exit, so a child that is still running after 20
    // seconds yields -1 as well.
    int status = -1;
    // The first instance keeps its loop running while the second asks it.
    mvxtest::pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(App, SecondStartActivatesTheFirstAndEnds) {
    CMvApp app;
    app.m_cmdLine = CString("/EXEC:") + MVX_BIN_AT("/kernel-tests/fake_ocd");
    // Belongs to the test, which releases it after ExitInstance.
    const LMEMH conf = sampleConf("df0148");
    {
        CfgDriver drive(cfgOkWith(conf));
        ASSERT_TRUE(app.InitInstance());
    }
    struct stat st;
    ASSERT_EQ(stat(instanceSocketPath().c_str(), &st), 0);
    // Only the owner may read or write the socket.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Minimised first, so that the activation has a visible effect to check.
    ShowWindow(appMainWnd(), SW_MINIMIZE);

    // The second process ends with code 0, while the activation it asked for is counted in this
    // one.
    EXPECT_EQ(runSecondStart(nullptr), 0);
    EXPECT_TRUE(mvxtest::pumpUntil([] { return instanceActivations() == 1; }));
    EXPECT_FALSE(GetWindowLongA(appMainWnd(), GWL_STYLE) & WS_MINIMIZE);

    // With /MULTIINVOKE start-up goes on and the first is left alone.
    appStartOptions multi;
    multi.multiInvoke = 1;
    EXPECT_EQ(appSingleInstanceCheck(multi, ERROR_ALREADY_EXISTS), 1);
    appStartOptions single;
    // Without the option the answer is 0, meaning do not start, and the first instance is
    // activated once more, which makes the count 2.
    EXPECT_EQ(appSingleInstanceCheck(single, ERROR_ALREADY_EXISTS), 0);
    EXPECT_TRUE(mvxtest::pumpUntil([] { return instanceActivations() == 2; }));
    CWnd* main = app.m_pMainWnd;
    app.m_pMainWnd = nullptr; // no WM_QUIT left behind for the next test
    main->DestroyWindow();
    app.ExitInstance();
    confReleaseSettings(conf);
    // ExitInstance has to remove the socket file as well.
    EXPECT_NE(stat(instanceSocketPath().c_str(), &st), 0);
}

TEST_F(App, AProjectWithoutItsSettingsFileIsReportedAndTheDialogAsks) {
    const std::string prj = recTmp("nosettings.prj");
    // An empty project file is enough here; what matters is that the .pri file of the same name
    // does not exist.
    std::fclose(std::fopen(prj.c_str(), "w"));
    const std::string settings = recTmp("nosettings.pri");
    std::remove(settings.c_str());
    CMvApp app;
    app.m_cmdLine = CString("/EXEC:") + MVX_BIN_AT("/kernel-tests/fake_ocd") + " " + prj.c_str();
    const LMEMH conf = sampleConf("df0148");
    mvxtest::BoxScript boxes;
    // The answer is queued before InitInstance, because the box opens inside that call.
    boxes.answer(IDOK);
    {
        CfgDriver drive(cfgOkWith(conf));
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(drive.opened()) << "the Configuration dialog asks for the target";
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string& text = boxes.shown()[0].text;
    EXPECT_TRUE(text.ends_with(": " + settings + " not found.")) << text;
    EXPECT_TRUE(frmCore()->GetPrjPath().IsEmpty()) << "the project is dropped";
    CWnd* main = app.m_pMainWnd;
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
    app.ExitInstance();
    confReleaseSettings(conf);
}

// The error code claims that an instance exists, but no first instance has been started here to
// answer. The check then shows the box and still returns 0, so start-up ends.
TEST_F(App, AnInstanceThatDoesNotAnswerIsReported) {
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    appStartOptions o;
    EXPECT_EQ(appSingleInstanceCheck(o, ERROR_ALREADY_EXISTS), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Morvex already exists");
    // No instance at all: start-up goes on.
    EXPECT_EQ(appSingleInstanceCheck(o, 0), 1);
}

} // namespace
