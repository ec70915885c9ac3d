// The console and tool windows with real Tk (on an X server): one console,
// messages on its error channel, tool windows in the project, "wish"
// children and what closing the console takes with it.
#include "dcl.h"
#include "dclwnd.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"
#include "session/run.h"

#include <guisession.h>
#include <guitest.h>
#include <tests/lmf_test_util.h>
#include <prjkeys.h>

#include <gtest/gtest.h>

#include "tcltest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using tcltest::eval;
using tcltest::readFile;

class ConsoleWnd : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* d = getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X server";
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        ASSERT_FALSE(tmpDir.dir.empty());
        tmp = tmpDir.dir;
        dclInitMain();
    }
    void TearDown() override { closeAll(); }
    void closeAll() {
        // Every window of kind 14 goes.
        while (HWND w = dclFirstConsoleWnd()) {
            SendMessageA(w, WM_CLOSE, 0, 0);
            mvxtest::pumpUntil([w] { return !IsWindow(w); });
        }
    }
    CTclWnd* tool(const std::string& script) {
        dclSetToolScript(script.c_str());
        return dynamic_cast<CTclWnd*>(dclRestoreConsoles(0));
    }
    std::string writeTool(const std::string& name, const std::string& body) {
        const std::string path = tmp + "/" + name + ".tcl";
        std::ofstream(path) << body;
        return path;
    }
    guitest::GuiSession* s = nullptr;
    tcltest::TempDir tmpDir;
    std::string tmp;
};

// Browse > Console twice gives one window; an OK-only message owned by the
// main window prints on its error channel, a question still asks.
TEST_F(ConsoleWnd, OneConsoleAndMessagesOnItsErrorChannel) {
    auto* c = dynamic_cast<CTclWnd*>(dclRestoreConsoles(0));
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->m_embedded);
    EXPECT_EQ(dclGetConsoleInterp(), c->m_interp);
    EXPECT_EQ(dclRestoreConsoles(0), c);
    char title[32] = {};
    GetWindowTextA(c->m_hWnd, title, sizeof title);
    EXPECT_STREQ(title, "Console");

    mvxtest::BoxScript boxes;
    boxes.answer(IDCANCEL);
    EXPECT_EQ(msgReport(0xF101, nullptr, nullptr, MB_OK), 0);
    EXPECT_EQ(msgReport(0xF600, nullptr, nullptr, MB_OK), IDCANCEL);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Wf600: Save project file?");
    const std::string err = eval(
        c->m_interp, "$::tkcon::PRIV(console) get {*}[$::tkcon::PRIV(console) tag ranges stderr]");
    EXPECT_NE(err.find("Ff101: File not found."), std::string::npos) << err;

    // A text with Tcl's own marks is printed, never run.
    eval(dclMainInterp(), "set ::ran 0");
    EXPECT_EQ(dclConsolePutError("x}] ; set ::ran 1 ;#"), TCL_OK);
    EXPECT_EQ(eval(dclMainInterp(), "set ::ran"), "0");
    EXPECT_EQ(eval(c->m_interp, "slave eval {info exists ::ran}"), "0");

    EXPECT_EQ(eval(c->m_interp, "slave eval {mdi title console}"), "ERR A reserved name.");
    EXPECT_EQ(eval(c->m_interp, "slave eval {mdi geometry 300}"),
              "ERR wrong # args: should be \"mdi geometry ?x y? width height\"");
    RECT before{};
    GetWindowRect(c->m_hWnd, &before);
    EXPECT_EQ(eval(c->m_interp, "slave eval {mdi geometry 300 200}"), "");
    RECT after{};
    GetWindowRect(c->m_hWnd, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, 300);
    EXPECT_EQ(after.bottom - after.top, 200);

    const HWND h = c->m_hWnd;
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(dclGetConsoleInterp(), nullptr);
}

// Two tool windows, the first minimised: "Line" 2 and both again on load,
// the first minimised; none writes no "Line" and opens nothing.
TEST_F(ConsoleWnd, ToolWindowsGoIntoTheProjectAndComeBack) {
    const std::string t1 = writeTool("first", "label .dcl.l -text one; pack .dcl.l\n");
    const std::string t2 = writeTool("sec}ond", "label .dcl.l -text two; pack .dcl.l\n");
    CTclWnd* a = tool(t1);
    ASSERT_TRUE(a);
    CTclWnd* b = tool(t2);
    ASSERT_TRUE(b);
    char title[64] = {};
    GetWindowTextA(b->m_hWnd, title, sizeof title);
    EXPECT_STREQ(title, "sec}ond");
    EXPECT_EQ(dclGetToolList().size(), 2u);
    ShowWindow(a->m_hWnd, SW_MINIMIZE);

    prjKeyCtx ctx{};
    const std::string file = tmp + "/tools.pri";
    std::filesystem::remove(file);
    snprintf(ctx.path, sizeof ctx.path, "%s", file.c_str());
    ASSERT_EQ(dclSaveConsoles(&ctx), 0);
    const std::string text = readFile(file);
    EXPECT_NE(text.find("[ExtWin]"), std::string::npos) << text;
    EXPECT_NE(text.find("Line=2"), std::string::npos) << text;
    EXPECT_NE(text.find("Dclet0=" + t1), std::string::npos) << text;
    EXPECT_NE(text.find("Window0=Icon"), std::string::npos) << text;
    EXPECT_NE(text.find("Window1=Normal"), std::string::npos) << text;
    EXPECT_TRUE(IsIconic(a->m_hWnd));

    closeAll();
    ASSERT_EQ(dclLoadConsoles(&ctx), 0);
    ASSERT_EQ(dclGetToolList().size(), 2u);
    EXPECT_EQ(dclGetToolList()[0].script, t1);
    EXPECT_EQ(dclGetToolList()[1].script, t2);
    EXPECT_TRUE(IsIconic(dclGetToolList()[0].wnd));
    EXPECT_FALSE(IsIconic(dclGetToolList()[1].wnd));

    closeAll();
    std::filesystem::remove(file);
    ASSERT_EQ(dclSaveConsoles(&ctx), 0);
    EXPECT_EQ(readFile(file).find("Line="), std::string::npos) << readFile(file);
    ASSERT_EQ(dclLoadConsoles(&ctx), 0);
    EXPECT_TRUE(dclGetToolList().empty());
}

// "extwin" (the Tools command's path) takes the script path as one word: a
// name with Tcl's marks opens that file and runs nothing else.
TEST_F(ConsoleWnd, ExtwinOpensTheNamedFileOnly) {
    const std::string path =
        writeTool("t}x [set ::ran 1];y", "label .dcl.l -text odd; pack .dcl.l\n");
    eval(dclMainInterp(), "set ::ran 0");
    EXPECT_EQ(dclEvalWords({"extwin", path.c_str()}), TCL_OK);
    ASSERT_EQ(dclGetToolList().size(), 1u);
    EXPECT_EQ(dclGetToolList()[0].script, path);
    EXPECT_EQ(eval(dclMainInterp(), "set ::ran"), "0");
    char title[128] = {};
    GetWindowTextA(dclGetToolList()[0].wnd, title, sizeof title);
    EXPECT_STREQ(title, "t}x [set ::ran 1];y");
}

// A failing tool script: its text in a box, no window, the script freed.
TEST_F(ConsoleWnd, FailingToolScriptOpensNoWindow) {
    const std::string bad = writeTool("bad", "error {tool failed}\n");
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(tool(bad), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "tool failed");
    EXPECT_EQ(dclGetToolScript(), nullptr);
    EXPECT_EQ(dclFirstConsoleWnd(), HWND{});
}

// "wish" passes its words exactly; a failing step deletes the child;
// closing the console closes the tool windows and the children.
TEST_F(ConsoleWnd, WishChildrenAndToolsCloseWithTheConsole) {
    auto* c = dynamic_cast<CTclWnd*>(dclRestoreConsoles(0));
    ASSERT_TRUE(c);
    const std::string child = writeTool("child", "wm withdraw .\nlist $argc $argv0 $argv\n");
    Tcl_Interp* slave = Tcl_GetSlave(c->m_interp, "slave");
    ASSERT_TRUE(slave);
    ASSERT_EQ(dclEvalWordsIn(slave, {"wish", child.c_str(), "a}b", "[exit]", "c d"}), TCL_OK)
        << Tcl_GetStringResult(slave);
    Tcl_Obj* got = Tcl_DuplicateObj(Tcl_GetObjResult(slave));
    Tcl_IncrRefCount(got);
    Tcl_Obj* argv = nullptr;
    Tcl_ListObjIndex(nullptr, got, 2, &argv);
    int n = 0;
    Tcl_Obj** words = nullptr;
    ASSERT_TRUE(argv && Tcl_ListObjGetElements(nullptr, argv, &n, &words) == TCL_OK);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(Tcl_GetString(words[0]), "a}b");
    EXPECT_STREQ(Tcl_GetString(words[1]), "[exit]");
    EXPECT_STREQ(Tcl_GetString(words[2]), "c d");
    Tcl_Obj* argc = nullptr;
    Tcl_ListObjIndex(nullptr, got, 0, &argc);
    EXPECT_STREQ(Tcl_GetString(argc), "3");
    Tcl_DecrRefCount(got);
    EXPECT_EQ(eval(c->m_interp, "slave eval {lsort [interp slaves]}"), "tclet1");

    const std::string failing = writeTool("fails", "error {child failed}\n");
    EXPECT_EQ(eval(c->m_interp, "slave eval [list wish " + failing + "]"), "ERR child failed");
    EXPECT_EQ(eval(c->m_interp, "slave eval {lsort [interp slaves]}"), "tclet1");

    const std::string t = writeTool("tool", "label .dcl.l -text t; pack .dcl.l\n");
    CTclWnd* w = tool(t);
    ASSERT_TRUE(w);
    const HWND toolWnd = w->m_hWnd;
    SendMessageA(c->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(mvxtest::pumpUntil([toolWnd] { return !IsWindow(toolWnd); }));
    EXPECT_EQ(dclFirstConsoleWnd(), HWND{});
}

// "reset -debugger" from the console keeps it open; its next close works.
TEST_F(ConsoleWnd, DebuggerResetKeepsTheConsole) {
    auto* c = dynamic_cast<CTclWnd*>(dclRestoreConsoles(0));
    ASSERT_TRUE(c);
    const HWND h = c->m_hWnd;
    EXPECT_EQ(eval(c->m_interp, "slave eval {reset -debugger}"), "");
    EXPECT_TRUE(IsWindow(h));
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
}

// The line after a stop names the place whole when the function's name has
// 2,000 characters (the longest a program keeps is 2,047): by its source
// line, and by the symbol and offset past the function's lines.
TEST_F(ConsoleWnd, AfterStopLineNamesALongFunctionWhole) {
    const std::string name(2000, 'f');
    const std::string lmf = tmp + "/long.lmf";
    writeTestLmf(lmf, "chip 3103\nprogram 0x0100\ninfo naming=1 startup=0 cc=0 cap=1 rlc=0\n"
                      "section .text 0x0000 code\n  bytes 10 00 FF FF\n"
                      "  bytes 00 00 00 00 00 00 00 00 00 00 00 00\n"
                      "  bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                      "file long.c\nfunc " + name + " int 0x0010 0x08 base=1 close=3 frame=0\n"
                      "  line 1 0x0010\n  line 3 0x0014\nend\n");
    dnlRequest r{};
    const uint32_t rc = dnlLoadFile(lmf.c_str(), r, 1);
    ASSERT_TRUE(rc == 0 || dnlIsAcceptedWarning(rc)) << std::hex << rc;
    auto* c = dynamic_cast<CTclWnd*>(dclRestoreConsoles(0));
    ASSERT_TRUE(c);
    const struct {
        uint32_t pc;
        std::string place;
    } cases[] = {{0x0014, name + "() at long.c:3"}, {0x0018, "at _" + name + "+0x8"}};
    for (const auto& k : cases) {
        SendMessageA(c->m_hWnd, WM_FR_AFTERSTOP, WPARAM(1u << 8), LPARAM(k.pc));
        const std::string shown = eval(c->m_interp, "$::tkcon::PRIV(console) get 1.0 end");
        EXPECT_NE(shown.find(", " + k.place + "\n"), std::string::npos) << std::hex << k.pc;
    }
    const HWND h = c->m_hWnd;
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    const uint32_t back = s->downloadDemo();
    EXPECT_TRUE(back == 0 || dnlIsAcceptedWarning(back)) << std::hex << back;
}

} // namespace
