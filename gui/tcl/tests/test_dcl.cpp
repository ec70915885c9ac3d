// The package in the session's interpreters: its variables, the waiting
// protocol, dcl_asyncproc through winsend, NOTCL and long texts.
#include "dcl.h"

#include "app/app.h"
#include "app/frame.h"
#include "res/shell_ids.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <probewnd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string eval(Tcl_Interp* interp, const char* script) {
    const int rc = Tcl_Eval(interp, script);
    return (rc == TCL_OK ? "" : "ERR ") + std::string(Tcl_GetStringResult(interp));
}

// A private interpreter as a console window makes one.
Tcl_Interp* makeInterp() {
    Tcl_Interp* i = Tcl_CreateInterp();
    EXPECT_EQ(dclInitInterp(i), 0);
    EXPECT_EQ(eval(i, "load {} MvCmd; package require winsend"), "1.0");
    return i;
}

// "testgo": Run > Go sent through the queue, waiting for the before-run note.
int testGo(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const*) {
    dclCmdBegin(interp);
    PostMessageA(appMainWnd(), WM_COMMAND, ID_RUN_GO, 0);
    dclCmdWait(interp, WM_FR_BEFORERUN);
    return TCL_OK;
}
// "teststop": waits for the after-stop note without sending anything.
int testWaitStop(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const*) {
    dclCmdBegin(interp);
    dclCmdWait(interp, WM_FR_AFTERSTOP);
    Tcl_SetVar(interp, "nestedDone", "1", TCL_GLOBAL_ONLY);
    return TCL_OK;
}

class Dcl : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        dclInitMain();
        ASSERT_TRUE(dclMainInterp());
    }
    guitest::GuiSession* s = nullptr;
};

TEST_F(Dcl, PackageInTheMainInterpreterAndInALoadedOne) {
    Tcl_Interp* m = dclMainInterp();
    EXPECT_EQ(eval(m, "package present MvCmd"), "1.0");
    EXPECT_EQ(eval(m, "set dcl_version"), "1.2");
    Tcl_Interp* i = makeInterp();
    EXPECT_EQ(eval(i, "package present MvCmd"), "1.0");
    EXPECT_EQ(eval(i, "set dcl_version"), "1.2");
    EXPECT_EQ(eval(i, "set dcl(chip)"), eval(m, "set dcl(chip)"));
    EXPECT_NE(eval(i, "set dcl(chip)"), "");
    EXPECT_EQ(eval(i, "set dcl(chip) x"), "ERR can't set \"dcl(chip)\": linked variable is read-only");
    // Target without coverage: the command does not exist.
    EXPECT_EQ(eval(i, "xcoverage -clear"), "ERR invalid command name \"xcoverage\"");
    Tcl_DeleteInterp(i);
}

TEST_F(Dcl, SourcePathAndRootDirReadTheirCurrentValues) {
    CmnFreeSrcPath(1);
    EXPECT_EQ(dclGetVar("dcl(srcpath)", TCL_GLOBAL_ONLY), std::string(""));
    const std::string a = s->dir() + "/src a", b = s->dir() + "/srcb";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    ASSERT_EQ(CmnSetSrcPath(1, (a + ";" + b).c_str()), 0u);
    EXPECT_EQ(dclGetVar("dcl(srcpath)", TCL_GLOBAL_ONLY), "{" + a + "} {" + b + "}");
    CmnFreeSrcPath(1);

    EXPECT_EQ(dclGetVar("dcl(rootdir)", TCL_GLOBAL_ONLY), std::string(""));
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORQ Electronics Tools\\Installer\\Settings", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const char dir[] = "\\opt\\tools";
    RegSetValueExA(k, "RootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir);
    EXPECT_EQ(dclGetVar("dcl(rootdir)", TCL_GLOBAL_ONLY), std::string("/opt/tools"));
    RegDeleteValueA(k, "RootDir");
    RegCloseKey(k);
    EXPECT_EQ(dclGetVar("dcl(rootdir)", TCL_GLOBAL_ONLY), std::string(""));
}

// A ready interpreter with a console window open waits for before-run; a
// command started from dcl_asyncproc meanwhile does not wait; the main
// interpreter never waits.
TEST_F(Dcl, CommandsWaitOnlyInAReadyInterpreter) {
    ASSERT_EQ(s->downloadDemo() & 0xFFFF0000u, 0u);
    s->chooseMenu(ID_RUN_CPURESET);
    Tcl_Interp* i = makeInterp();
    dclGetRec(i)->ready = 1;
    guitest::ProbeWnd* w = guitest::ProbeWnd::open(MDI_KIND_TCLCONSOLE, 0);
    ASSERT_TRUE(w);
    w->view->onNote = [i](uint32_t m) { dclOnGuiMessage(i, int(m)); };
    for (Tcl_Interp* in : {i, dclMainInterp()}) {
        Tcl_CreateObjCommand(in, "testgo", testGo, nullptr, nullptr);
        Tcl_CreateObjCommand(in, "teststop", testWaitStop, nullptr, nullptr);
    }
    eval(i, "proc dcl_asyncproc {e} {lappend ::events $e; if {$e == 12} teststop}");

    EXPECT_EQ(eval(i, "testgo"), "");
    EXPECT_EQ(w->view->beforeRun, 1);
    EXPECT_EQ(eval(i, "set events"), "12");
    EXPECT_EQ(eval(i, "set nestedDone"), "1");
    EXPECT_EQ(dclGetRec(i)->waitDepth, 0);
    s->forgetStops();
    s->chooseMenu(ID_RUN_STOP);
    ASSERT_TRUE(s->waitAfterStop());

    eval(i, "rename dcl_asyncproc {}");
    EXPECT_EQ(eval(dclMainInterp(), "testgo"), "");
    EXPECT_EQ(w->view->beforeRun, 1); // posted, not yet run
    EXPECT_TRUE(mvxtest::pumpUntil([w] { return w->view->beforeRun == 2; }));
    s->forgetStops();
    s->chooseMenu(ID_RUN_STOP);
    EXPECT_TRUE(s->waitAfterStop());
    w->view->onNote = nullptr;
    w->SendMessage(WM_CLOSE, 0, 0);
    Tcl_DeleteInterp(i);
}

// A timer that delivers MESSAGE again should a wait not end by itself.
struct Guard {
    Tcl_Interp* interp;
    int message;
    bool fired;
};
void guardFires(ClientData d) {
    auto* g = static_cast<Guard*>(d);
    g->fired = true;
    dclOnGuiMessage(g->interp, g->message);
}

// A run that fails (or stops at once) sends after-stop right behind
// before-run, in one pass of the pump: a command waiting for either one is
// released. A guard timer delivers the awaited message again should the
// wait not end by itself.
TEST_F(Dcl, WaitEndsWhenALaterMessageFollowsTheAwaitedOne) {
    Tcl_Interp* i = makeInterp();
    dclGetRec(i)->ready = 1;
    guitest::ProbeWnd* w = guitest::ProbeWnd::open(MDI_KIND_TCLCONSOLE, 0);
    ASSERT_TRUE(w);
    for (int awaited : {int(WM_FR_BEFORERUN), int(WM_FR_AFTERSTOP)}) {
        // Sent before the wait (a request sent synchronously) and during it.
        for (bool during : {false, true}) {
            dclCmdBegin(i);
            auto notes = [](ClientData d) {
                dclOnGuiMessage(static_cast<Tcl_Interp*>(d), WM_FR_BEFORERUN);
                dclOnGuiMessage(static_cast<Tcl_Interp*>(d), WM_FR_AFTERSTOP);
                dclOnGuiMessage(static_cast<Tcl_Interp*>(d), WM_FR_REFRESH);
            };
            Tcl_TimerToken sent = nullptr;
            if (during) sent = Tcl_CreateTimerHandler(1, notes, i);
            else notes(i);
            Guard g{i, awaited, false};
            Tcl_TimerToken guard = Tcl_CreateTimerHandler(
                5000,
                guardFires,
                &g);
            dclCmdWait(i, awaited);
            Tcl_DeleteTimerHandler(guard);
            if (sent) Tcl_DeleteTimerHandler(sent);
            EXPECT_FALSE(g.fired) << awaited << " during " << during;
            EXPECT_EQ(dclGetRec(i)->waitDepth, 0);
        }
    }
    // A message that did not come since the command began does not count.
    dclOnGuiMessage(i, WM_FR_BEFORERUN);
    dclCmdBegin(i);
    dclOnGuiMessage(i, WM_FR_AFTERSTOP);
    Guard g{i, WM_FR_BEFORERUN, false};
    Tcl_TimerToken guard = Tcl_CreateTimerHandler(
        300,
        guardFires,
        &g);
    dclCmdWait(i, WM_FR_BEFORERUN);
    Tcl_DeleteTimerHandler(guard);
    EXPECT_TRUE(g.fired);
    w->SendMessage(WM_CLOSE, 0, 0);
    Tcl_DeleteInterp(i);
}

// The console's notification reaches dcl_asyncproc in every winsend
// interpreter of this process.
TEST_F(Dcl, AsyncProcHearsTheEventInEveryWinsendInterpreter) {
    Tcl_Interp* console = makeInterp();
    Tcl_Interp* tool = makeInterp();
    const char* proc = "proc dcl_asyncproc {e} {lappend ::heard $e}";
    for (Tcl_Interp* in : {console, tool, dclMainInterp()}) {
        eval(in, "unset -nocomplain heard");
        eval(in, proc);
    }
    dclSetConsoleInterp(console);
    dclOnGuiMessage(console, WM_FR_AFTERSTOP);
    dclSetConsoleInterp(nullptr);
    for (Tcl_Interp* in : {console, tool, dclMainInterp()})
        EXPECT_EQ(eval(in, "set heard"), "13");
    // Without the console: only the window's own interpreter.
    dclOnGuiMessage(tool, WM_FR_BEFORERUN);
    EXPECT_EQ(eval(tool, "set heard"), "13 12");
    EXPECT_EQ(eval(console, "set heard"), "13");
    eval(dclMainInterp(), "rename dcl_asyncproc {}");
    Tcl_DeleteInterp(tool);
    Tcl_DeleteInterp(console);
}

// A change is announced to the frame only from a ready interpreter with a
// console open, and the quiet ones not while a batch file runs.
TEST_F(Dcl, SendToConsoleSendsUnderItsConditionsOnly) {
    Tcl_Interp* i = makeInterp();
    guitest::ProbeWnd* probe = guitest::ProbeWnd::open(MDI_KIND_SOURCE, 0);
    ASSERT_TRUE(probe);
    const HWND to = probe->m_hWnd;
    auto heard = [probe] { return probe->view->after.size(); };
    dclSendToConsole(i, to, WM_FR_AFTERWRITEIN, 0, 0); // no console
    guitest::ProbeWnd* w = guitest::ProbeWnd::open(MDI_KIND_TCLCONSOLE, 0);
    ASSERT_TRUE(w);
    dclSendToConsole(i, to, WM_FR_AFTERWRITEIN, 0, 0); // not ready
    dclGetRec(i)->ready = 1;
    dclSendToConsole(dclMainInterp(), to, WM_FR_AFTERWRITEIN, 0, 0);
    EXPECT_EQ(heard(), 0u);
    dclSendToConsole(i, to, WM_FR_AFTERWRITEIN, 0, 0);
    EXPECT_EQ(heard(), 1u);
    dclSetBatch(1);
    dclSendToConsole(i, to, WM_FR_AFTERWRITEIN, 0, 0);
    EXPECT_EQ(heard(), 1u);
    dclSendToConsole(i, to, WM_FR_AFTERDOWNLOAD, 0, 0); // not a quiet one
    EXPECT_EQ(heard(), 2u);
    dclSetBatch(0);
    w->SendMessage(WM_CLOSE, 0, 0);
    probe->SendMessage(WM_CLOSE, 0, 0);
    Tcl_DeleteInterp(i);
}

// "exit" in the main interpreter closes the console window, not the program.
TEST_F(Dcl, ExitClosesOnlyTheConsoleWindow) {
    EXPECT_EQ(dclEval("exit"), TCL_OK); // no console: nothing happens
    guitest::ProbeWnd* w = guitest::ProbeWnd::open(MDI_KIND_TCLCONSOLE, 0);
    ASSERT_TRUE(w);
    const HWND h = w->m_hWnd;
    EXPECT_EQ(dclEval("exit"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(dclMainInterp()), "");
    EXPECT_TRUE(mvxtest::pumpUntil([h] { return !IsWindow(h); }));
    EXPECT_TRUE(IsWindow(appMainWnd()));
}

TEST_F(Dcl, ALongScriptRunsWhole) {
    const std::string body(5000, 'a');
    ASSERT_EQ(dclEval(("set ::long " + body + "; set ::after 1").c_str()), TCL_OK);
    EXPECT_EQ(std::string(dclGetVar("long", TCL_GLOBAL_ONLY)), body);
    EXPECT_EQ(std::string(dclGetVar("after", TCL_GLOBAL_ONLY)), "1");
    // Words go as they are.
    EXPECT_EQ(dclEvalWords({"set", "::w", "} [exit] $x"}), TCL_OK);
    EXPECT_EQ(std::string(dclGetVar("w", TCL_GLOBAL_ONLY)), "} [exit] $x");
}

// With "NOTCL" every entry point answers 0 or null and makes nothing.
TEST_F(Dcl, NoTclMakesNoInterpreterAndSourcesNothing) {
    dclShutdown();
    ASSERT_EQ(dclMainInterp(), nullptr);
    appStartOptions o;
    appGetStartOptions(1, &o);
    o.tcl = 0;
    appGetStartOptions(0, &o);
    const std::string script = s->dir() + "/notcl.tcl", mark = s->dir() + "/notcl.mark";
    std::ofstream(script) << "close [open {" << mark << "} w]\n";
    EXPECT_EQ(dclSourceFile(script.c_str()), 0);
    EXPECT_EQ(dclEval("error x"), 0);
    EXPECT_EQ(dclEvalWords({"error", "x"}), 0);
    EXPECT_EQ(dclGetVar("tcl_patchLevel", TCL_GLOBAL_ONLY), nullptr);
    EXPECT_EQ(dclRunHook("AfterCpuStop"), 0);
    dclInitMain();
    EXPECT_EQ(dclMainInterp(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(mark));
    o.tcl = 1;
    appGetStartOptions(0, &o);
    EXPECT_EQ(dclSourceFile(script.c_str()), TCL_OK);
    EXPECT_TRUE(std::filesystem::exists(mark));
    EXPECT_NE(dclMainInterp(), nullptr);
    std::filesystem::remove(script);
    std::filesystem::remove(mark);
}

} // namespace
