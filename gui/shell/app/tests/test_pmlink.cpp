// The project-manager link in process: the session fixture's program on
// hwsim, a helper process as the project manager (its window answers from
// a thread of its own, it holds the shared blocks and sends the requests),
// and the link libraries' stand-ins put where the loader finds them.
#include "app/app.h"
#include "app/exitproc.h"
#include "app/frame.h"
#include "app/pmlink.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "util/utl.h"

#include <guisession.h>
#include <guitest.h>
#include <hwsimtest.h>
#include <mvxcore.h>
#include <pathlist.h>
#include <prjrecent.h>
#include <probewnd.h>
#include <viewchar.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

namespace {

using hwsimtest::Child;

std::string num(uint64_t v) {
    return std::to_string(v);
}

// The helper as project manager: a window answering at once, and
// "ZOD_PmHwnd.mem" naming it.
struct ProjectManager {
    // Started once the session's runtime folder is set.
    std::unique_ptr<Child> c;
    uint32_t hwnd = 0;
    bool start() {
        c = std::make_unique<Child>(hwsimtest::binDir() + "/hwsim_helper",
                                    std::vector<std::string>{});
        const std::string w = c->call("pumpwindow");
        if (w.rfind("ok ", 0) != 0) return false;
        hwnd = uint32_t(std::stoul(w.substr(3)));
        return c->call("map 512 ZOD_PmHwnd.mem").rfind("ok", 0) == 0 &&
               c->call("poke32 264 " + num(hwnd) + " ZOD_PmHwnd.mem") == "ok";
    }
    // "ok RESULT LASTERROR" of a send to the main frame, the program's
    // messages running meanwhile.
    std::string send(UINT msg, uint64_t wp, int64_t lp) { return sendFrom(*c, msg, wp, lp); }
    static std::string sendFrom(Child& who, UINT msg, uint64_t wp, int64_t lp) {
        who.send("sendwnd " + num(appMainWnd().v) + " " + num(msg) + " " + num(wp) + " " +
                 std::to_string(lp));
        auto answer = std::async(std::launch::async, [&who] { return who.readLine(); });
        mvxtest::pumpUntil(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            30000);
        return answer.get();
    }
};

class PmLink : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        ASSERT_TRUE(pm.start());
        pmResetLink();
    }
    void TearDown() override { pmResetLink(); }
    guitest::GuiSession* s = nullptr;
    ProjectManager pm;
};

uint32_t chipPc(guitest::GuiSession& s) {
    std::string v;
    return s.board("cpu reg pc", &v) ? uint32_t(std::stoul(v, nullptr, 16)) : 0xFFFFFFFFu;
}

// The test process's own temporary folder (the runtime folder stays the
// session's).
std::string scratch() {
    return std::filesystem::temp_directory_path().string();
}

bool symbolsLoaded() {
    uint32_t a = 0;
    return CmnChgAdr("main", &a) == 0;
}

} // namespace

// The debugger's block names its program and window; the project manager's
// names its window (link kind 3); the tool-window words are read once; a
// text without a NUL is read to the block's end and cut to the buffer.
TEST_F(PmLink, SharedBlocksAreReadAndWrittenAsLaidOut) {
    EXPECT_EQ(pm.c->call("openmap ZOD_MvHwnd.mem"), "ok 0");
    char self[MAX_PATH] = "";
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(pm.c->call("peek 0 " + num(strlen(self)) + " ZOD_MvHwnd.mem"),
              "ok " + std::string(self));
    EXPECT_EQ(pm.c->call("peek32 " + num(strlen(self)) + " ZOD_MvHwnd.mem"), "ok 0");
    EXPECT_EQ(pm.c->call("peek32 264 ZOD_MvHwnd.mem"), "ok " + num(appMainWnd().v));

    EXPECT_EQ(pmFindPmWindow().v, pm.hwnd);
    EXPECT_EQ(pmGetLinkKind(), 3);
    EXPECT_TRUE(wndIsValid(HWND(pm.hwnd)));
    EXPECT_FALSE(wndIsValid(HWND(pm.hwnd + 2)));

    ASSERT_EQ(pm.c->call("map 8 ZOD_TwInfo.mem").rfind("ok", 0), 0u);
    EXPECT_EQ(pm.c->call("poke32 0 5 ZOD_TwInfo.mem"), "ok");
    EXPECT_EQ(pm.c->call("poke32 4 9 ZOD_TwInfo.mem"), "ok");
    uint32_t word = 0, arg = 0;
    EXPECT_EQ(pmReadToolWindowInfo(&word, &arg), 1);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(arg, 9u);
    EXPECT_EQ(pmReadToolWindowInfo(&word, &arg), 1);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(pm.c->call("peek32 0 ZOD_TwInfo.mem"), "ok 0");

    struct Case {
        const char* block;
        int (*read)(char*, size_t);
        size_t room;
        const char* want;
    } cases[] = {
        {"ZOD_PrjName.mem", pmReadProjectName, MAX_PATH, "/a/project0.prj"},
        {"ZOD_PrjName.mem", pmReadProjectName, 8, "/a/proj"},
        {"ZOD_LmfName.mem", pmReadLoadModuleName, MAX_PATH, "/a/project0.prj"},
    };
    char buf[MAX_PATH];
    EXPECT_EQ(pmReadProjectName(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    for (const char* b : {"ZOD_PrjName.mem", "ZOD_LmfName.mem"}) {
        // 15 bytes of text filling the block, no terminator.
        ASSERT_EQ(pm.c->call("map 15 " + std::string(b)).rfind("ok", 0), 0u);
        EXPECT_EQ(pm.c->call("poke 0 /a/project0.prj " + std::string(b)), "ok");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(c.read(buf, c.room), 1);
        EXPECT_STREQ(buf, c.want);
    }
    // A block too short for the handle names no project manager.
    EXPECT_EQ(pm.c->call("close ZOD_PmHwnd.mem"), "ok");
    ASSERT_EQ(pm.c->call("map 100 ZOD_PmHwnd.mem").rfind("ok", 0), 0u);
    EXPECT_EQ(pmFindPmWindow().v, 0u);
    EXPECT_EQ(pmGetLinkKind(), 0);
}

// With NOLINK nothing is opened or made: no project manager, no texts, the
// tool-window word stays, the debugger's block is not published again.
TEST_F(PmLink, NoLinkOpensAndMakesNoBlock) {
    ASSERT_EQ(pm.c->call("map 8 ZOD_TwInfo.mem").rfind("ok", 0), 0u);
    EXPECT_EQ(pm.c->call("poke32 0 5 ZOD_TwInfo.mem"), "ok");
    ASSERT_EQ(pm.c->call("map 64 ZOD_PrjName.mem").rfind("ok", 0), 0u);
    EXPECT_EQ(pm.c->call("poke 0 /p.prj ZOD_PrjName.mem"), "ok");
    appStartOptions o, saved;
    appGetStartOptions(1, &saved);
    o = saved;
    o.noLink = 1;
    appGetStartOptions(0, &o);
    pmCloseOwnMapping();
    pmPublishOwnWindow(appMainWnd());

    EXPECT_EQ(pmFindPmWindow().v, 0u);
    EXPECT_EQ(pmGetLinkKind(), 0);
    char buf[MAX_PATH];
    EXPECT_EQ(pmReadProjectName(buf, sizeof buf), 0);
    uint32_t word = 1, arg = 1;
    EXPECT_EQ(pmReadToolWindowInfo(&word, &arg), 0);
    EXPECT_EQ(pm.c->call("peek32 0 ZOD_TwInfo.mem"), "ok 5");
    EXPECT_EQ(pm.c->call("openmap ZOD_MvHwnd.mem"), "err " + num(ERROR_FILE_NOT_FOUND));
    // Messages of the project manager's process count for nothing now.
    EXPECT_EQ(pm.send(PM_WM_ALIVE, 0, 0), "ok 0 0");

    appGetStartOptions(0, &saved);
    pmPublishOwnWindow(appMainWnd());
    EXPECT_EQ(pm.c->call("openmap ZOD_MvHwnd.mem"), "ok 0");
}

// Through the link library: clients make link kind 2; the version comes
// from the information text, and a project manager of 3.14 is not used
// (its status is not asked) while 3.15 is.
TEST_F(PmLink, LinkLibraryVersionDecidesWhetherTheLinkIsUsed) {
    const std::string dir = scratch() + "/kw";
    std::filesystem::create_directories(dir);
    for (const char* lib : {"kwcomm.so", "kwdebug.so"})
        std::filesystem::copy_file(hwsimtest::binDir() + "/pmfake/" + lib, dir + "/" + lib,
                                   std::filesystem::copy_options::overwrite_existing);
    char cwd[PATH_MAX] = "";
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(pmLinkHasClients(), 0);
    setenv("MVX_FAKE_KW_CLIENTS", "1", 1);
    setenv("MVX_FAKE_KW_HWND", num(pm.hwnd).c_str(), 1);
    EXPECT_EQ(pm.c->call("answer 1236 1"), "ok");
    EXPECT_EQ(pm.c->call("answer 2526 7"), "ok");
    struct Case {
        const char* text;
        int version, usable, status;
    } cases[] = {
        {"NAME=Kilnworks,VER=3.15,DATE=1", 315, 1, 7},
        {"NAME=Kilnworks,VER=3.14,", 314, 0, 0},
        {",VER=12.07,", 1207, 1, 7},
        {",VER=3.1,", 0, 0, 0},
        {"no version", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setenv("MVX_FAKE_KW_INFO", c.text, 1);
        pmResetLink();
        EXPECT_EQ(pmLinkHasClients(), 1);
        EXPECT_EQ(pmFindPmWindow().v, pm.hwnd);
        EXPECT_EQ(pmGetLinkKind(), 2);
        EXPECT_EQ(pmLinkGetPmVersion(), c.version);
        EXPECT_EQ(pmIsLinkUsable(), c.usable);
        EXPECT_EQ(pmAskStatus(), c.status);
    }
    unsetenv("MVX_FAKE_KW_CLIENTS");
    pmResetLink();
    EXPECT_EQ(pmFindPmWindow().v, pm.hwnd);
    EXPECT_EQ(pmGetLinkKind(), 3);
    ASSERT_EQ(chdir(cwd), 0);
}

// The project manager's requests: alive and running questions, a download
// whose path an atom names (symbols and object: the question, No loads
// both), resets of the symbols and the CPU, two quoted source folders.
TEST_F(PmLink, RequestsDownloadResetReloadAndAnswer) {
    EXPECT_EQ(pm.send(PM_WM_ALIVE, 0, 0), "ok 1 0");
    EXPECT_EQ(pm.send(PM_WM_ISRUNNING, 0, 0), "ok 0 0");

    // The chip's code area cleared first.
    ASSERT_TRUE(s->board("poke 0 000000000000"));
    const std::string made = pm.c->call(std::string("addatom ") + MVX_PROGRAM_AT("/demo0103.lmf"));
    ASSERT_EQ(made.rfind("ok ", 0), 0u);
    const std::string atom = made.substr(3);
    {
        // The sample program is the sample chip's: no warning follows.
        mvxtest::BoxScript boxes;
        boxes.answer(IDNO);
        EXPECT_EQ(pm.send(PM_WM_DOWNLOAD, std::stoul(atom), 0), "ok 1 0");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Do you load symbol information only?"),
                  std::string::npos);
    }
    EXPECT_EQ(s->peek(0, 2), "10 00");
    EXPECT_EQ(s->peek(0x10, 3), "7F 10 00");
    EXPECT_TRUE(symbolsLoaded());
    // A path that is no regular file is not downloaded.
    {
        const std::string dirAtom = pm.c->call("addatom " + scratch()).substr(3);
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(pm.send(PM_WM_DOWNLOAD, std::stoul(dirAtom), 0), "ok 0 0");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("not found"), std::string::npos);
    }

    s->chooseMenu(ID_RUN_GO);
    EXPECT_EQ(pm.send(PM_WM_ISRUNNING, 0, 0), "ok 1 0");
    EXPECT_EQ(pm.send(PM_WM_RESETSTOPPED, 0, 2), "ok 0 0"); // not while it runs
    s->chooseMenu(ID_RUN_STOP);
    ASSERT_TRUE(s->waitAfterStop());
    // The demo's loop passes 0x0010 too: the CPU is moved off it, so that
    // the reset is seen to move it back.
    ASSERT_TRUE(s->board("cpu reg pc 0014"));
    ASSERT_EQ(chipPc(*s), 0x0014u);
    EXPECT_EQ(pm.send(PM_WM_RESET, 0, 2), "ok 1 0");
    EXPECT_EQ(chipPc(*s), 0x0010u);
    EXPECT_TRUE(symbolsLoaded());
    EXPECT_EQ(pm.send(PM_WM_RESET, 0, 1), "ok 1 0");
    EXPECT_FALSE(symbolsLoaded());

    const std::string a = scratch() + "/src;one", b = scratch() + "/src,two";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    ASSERT_EQ(pm.c->call("map 4096 ZOD_SrcPath.mem").rfind("ok", 0), 0u);
    EXPECT_EQ(pm.c->call("poke 0 \"" + a + "\";\"" + b + "\" ZOD_SrcPath.mem"), "ok");
    EXPECT_EQ(pm.send(PM_WM_RELOADSRC, 0, 0), "ok 1 0");
    EXPECT_TRUE(optSourcePathList().Contains(a.c_str()));
    EXPECT_TRUE(optSourcePathList().Contains(b.c_str()));
    const std::string search = optSourcePathList().SearchPathText();
    EXPECT_NE(search.find(a), std::string::npos) << search;
    EXPECT_NE(search.find(b), std::string::npos) << search;
}

// The same requests from another process of this user, which does not own
// the project manager's window, change nothing and answer 0.
TEST_F(PmLink, RequestsOfAnotherProcessAreDropped) {
    Child other = hwsimtest::startHelper();
    ASSERT_TRUE(other.started());
    const std::string atom =
        other.call(std::string("addatom ") + MVX_PROGRAM_AT("/demo0103.lmf")).substr(3);
    mvxtest::BoxScript boxes;
    EXPECT_EQ(ProjectManager::sendFrom(other, PM_WM_ALIVE, 0, 0), "ok 0 0");
    EXPECT_EQ(ProjectManager::sendFrom(other, PM_WM_DOWNLOAD, std::stoul(atom), 0), "ok 0 0");
    EXPECT_EQ(ProjectManager::sendFrom(other, PM_WM_CLOSE, 2, 0), "ok 0 0");
    EXPECT_EQ(ProjectManager::sendFrom(other, PM_WM_RESET, 0, 3), "ok 0 0");
    EXPECT_EQ(ProjectManager::sendFrom(other, PM_WM_PRJCHANGED, 1, 0), "ok 0 0");
    // A post is dropped as well.
    EXPECT_EQ(other.call("postwnd " + num(appMainWnd().v) + " " + num(PM_WM_CLOSE) + " 2 0"), "ok");
    mvxtest::pumpPending();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(IsWindow(appMainWnd()));
    EXPECT_TRUE(utlHasProjectName());
    // The project manager itself is heard.
    EXPECT_EQ(pm.send(PM_WM_ALIVE, 0, 0), "ok 1 0");
}

// Close with "ask": the exit question's Cancel keeps the debugger and
// answers 0.
TEST_F(PmLink, CloseThatTheUserCancelsAnswersZero) {
    mvxtest::BoxScript boxes;
    boxes.answer(IDCANCEL);
    EXPECT_EQ(pm.send(PM_WM_CLOSE, 0, 0), "ok 0 0");
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(IsWindow(appMainWnd()));
}

// 1372: another project whose chip differs asks 61702, and No changes
// nothing (Yes closes the program: the acceptance test); closed there with
// a project open, 62976 asks, Yes saves, the debugger resets and forgets it.
TEST_F(PmLink, ProjectChangedOrClosedByTheProjectManager) {
    char current[MAX_PATH] = "";
    ASSERT_TRUE(utlGetProjectName(current));
    const std::string other = scratch() + "/other.prj";
    std::ofstream(other) << "[ProjectManager]\nDevice=zCXF0520\n";
    std::filesystem::copy_file(s->dir() + "/session.pri", scratch() + "/other.pri",
                               std::filesystem::copy_options::overwrite_existing);
    WritePrivateProfileStringA("Configuration", "Chip", "zCXF0520",
                               (scratch() + "/other.pri").c_str());
    ASSERT_EQ(pm.c->call("map 512 ZOD_PrjName.mem").rfind("ok", 0), 0u);
    EXPECT_EQ(pm.c->call("poke 0 " + other + " ZOD_PrjName.mem"), "ok");
    EXPECT_EQ(pm.c->call("answer 2532 1"), "ok");
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDNO);
        EXPECT_EQ(pm.send(PM_WM_PRJCHANGED, 0, 0), "ok 0 0");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("You must exit the debugger for the new CPU."),
                  std::string::npos);
        char now[MAX_PATH] = "";
        utlGetProjectName(now);
        EXPECT_STREQ(now, current);
    }
    {
        // The settings file's time set back, so that the save shows.
        const std::string pri = s->dir() + "/session.pri";
        const timespec old[2] = {{1, 0}, {1, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, pri.c_str(), old, 0), 0);
        mvxtest::BoxScript boxes;
        boxes.answer(IDYES);
        EXPECT_EQ(pm.send(PM_WM_PRJCHANGED, 1, 0), "ok 0 0");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Save project file?"), std::string::npos);
        struct stat st;
        ASSERT_EQ(stat(pri.c_str(), &st), 0);
        EXPECT_GT(st.st_mtime, 1);
        EXPECT_FALSE(utlHasProjectName());
        EXPECT_FALSE(frmCore()->HasPrjPath());
    }
    // Without a project, closing there does nothing.
    mvxtest::BoxScript none;
    EXPECT_EQ(pm.send(PM_WM_PRJCHANGED, 1, 0), "ok 0 0");
    EXPECT_TRUE(none.shown().empty());
}

namespace {

// The grid of a test Source view: its caret on row 41.
LRESULT CALLBACK caretGrid(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == VCM_GETCARET) {
        *reinterpret_cast<VcCaretCell*>(lp) = VcCaretCell{41, 0, 0};
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

} // namespace

// Edit Source on a Source view that names a file sends 2527 with an atom
// of the path and the caret line; the atom is gone afterwards. A view that
// names no file sends nothing.
TEST_F(PmLink, EditSourceSendsTheFileAsAnAtomAndTheCaretLine) {
    guitest::ProbeWnd* w = guitest::ProbeWnd::open(MDI_KIND_SOURCE, 0);
    ASSERT_TRUE(w);
    s->chooseMenu(ID_EDIT_SOURCE);
    EXPECT_EQ(pm.c->call("seen 200 " + num(PM_WM_EDITSOURCE)), "err timeout");

    const std::string file = scratch() + "/src/Main File.c";
    w->view->sourceFile = file;
    WNDCLASSA wc{};
    wc.lpfnWndProc = caretGrid;
    wc.lpszClassName = "PmTestCaretGrid";
    RegisterClassA(&wc);
    ASSERT_TRUE(CreateWindowExA(0, "PmTestCaretGrid", "", WS_CHILD, 0, 0, 10, 10, w->view->m_hWnd,
                                HMENU(113u), nullptr, nullptr));
    s->chooseMenu(ID_EDIT_SOURCE);
    const std::string seen = pm.c->call("seen 5000 " + num(PM_WM_EDITSOURCE));
    ASSERT_EQ(seen.rfind("ok ", 0), 0u) << seen;
    // "ok ATOM LINE SENDER NAME"
    std::istringstream in(seen.substr(3));
    unsigned long atom = 0, line = 0, sender = 0;
    in >> atom >> line >> sender;
    std::string name;
    std::getline(in, name);
    EXPECT_GE(atom, 0xC000u);
    EXPECT_EQ(line, 42u);
    EXPECT_EQ(sender, static_cast<unsigned long>(getpid()));
    EXPECT_EQ(name, " " + file);
    EXPECT_EQ(GlobalFindAtomA(file.c_str()), 0);
    w->MDIDestroy();
}

// Opening a project tells the project manager that the GUI is busy and then
// idle, and takes its tool-window request (the word cleared).
TEST_F(PmLink, OpeningAProjectTellsTheProjectManager) {
    char current[MAX_PATH] = "";
    ASSERT_TRUE(utlGetProjectName(current));
    ASSERT_EQ(pm.c->call("map 8 ZOD_TwInfo.mem").rfind("ok", 0), 0u);
    EXPECT_EQ(pm.c->call("poke32 0 5 ZOD_TwInfo.mem"), "ok");
    EXPECT_EQ(prjOpenFile(appMainWnd(), current, 1, 0), 0);
    EXPECT_EQ(pm.c->call("seen 5000 " + num(PM_WM_NOTIFY)), "ok 1 0 " + num(getpid()) + " -");
    EXPECT_EQ(pm.c->call("seen 5000 " + num(PM_WM_NOTIFY)), "ok 0 0 " + num(getpid()) + " -");
    EXPECT_EQ(pm.c->call("peek32 0 ZOD_TwInfo.mem"), "ok 0");
}
