// The project over the session fixture's program on a private hwsim: save
// and load through the section table, opening a project with its
// questions, the recent files and the Tools submenu. Message boxes and
// file dialogs are answered by the layer's script.
#include "dl_project.h"
#include "prj_test_util.h"
#include "fdlg_model.h"
#include "prjfile.h"
#include "prjheader.h"
#include "prjrecent.h"

#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "util/utl.h"

#include <dbgopt.h>
#include <dcl.h>
#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mvxtest::BoxScript;

const char kCodeAdd[] = "7F 10 00 E0 A3 02 9F 04 FE AF";

std::string demo() {
    return MVX_PROGRAM_AT("/demo0103.lmf");
}
std::string hexFile() {
    return MVX_BUILD_AT("images/mid16.hex");
}

// The generated HEX image's bytes from A on, moved by OFFSET.
std::string patternText(uint32_t from, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", ((from + uint32_t(i)) * 7 + 3) & 0xFF);
        s += (i ? " " : "") + std::string(b);
    }
    return s;
}


std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

// The messages a window got, for prjOpenFile's frame parameter.
std::vector<std::pair<UINT, std::string>>& heard() {
    static std::vector<std::pair<UINT, std::string>> v;
    return v;
}
LRESULT CALLBACK recorderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_FR_PRJNAME)
        heard().push_back({msg, lp ? reinterpret_cast<const char*>(lp) : ""});
    if (msg == WM_COMMAND) heard().push_back({msg, std::to_string(LOWORD(wp))});
    return DefWindowProcA(h, msg, wp, lp);
}
HWND recorder() {
    static HWND h = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = recorderProc;
        wc.lpszClassName = "PrjRecorder";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "PrjRecorder", "", 0, 0, 0, 10, 10, HWND{}, HMENU{}, nullptr,
                               nullptr);
    }();
    return h;
}

void setRecentCount(int n) {
    dbgOptRecord r;
    r.mask = OPT_X_RECENT;
    r.recentCount = n;
    optExchange(0, &r);
}

void putProfile(const char* key, const char* value) {
    AfxGetApp()->WriteProfileString("Load File", key, value);
}
std::string profile(const char* key) {
    return std::string(AfxGetApp()->GetProfileString("Load File", key, ""));
}

class Project : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        dir = testFolder("prj");
        ASSERT_FALSE(dir.empty());
        fdlgResetKindDirs();
        utlClearProjectName();
        utlClearLoadFiles();
        setRecentCount(10);
        mruEntry none[MRU_MAX] = {};
        mruSaveList(none);
        heard().clear();
    }
    void TearDown() override {
        utlClearProjectName();
        utlClearLoadFiles();
        fdlgResetKindDirs();
        setRecentCount(4);
        EXPECT_TRUE(removeFolder(dir));
    }
    // The session's settings file with CHIP in it: opening it keeps the
    // session's memory map for the tests after it.
    void writeSettings(const std::string& path, const char* chip = "zCXF0103") {
        std::ifstream in(sess->dir() + "/session.pri");
        ASSERT_TRUE(in.good());
        std::ofstream(path) << in.rdbuf();
        ASSERT_TRUE(WritePrivateProfileStringA("Configuration", "Chip", chip, path.c_str()));
    }
    std::string recentPath(int i) {
        mruEntry l[MRU_MAX];
        mruLoadList(l);
        return l[i].path;
    }
    guitest::GuiSession* sess = nullptr;
    std::string dir;
};

// Both programs saved into the project and downloaded again in order when
// it opens after a debugger reset; the header and the sections in table
// order; the project file names its settings file.
TEST_F(Project, SaveThenOpenDownloadsTheProgramsAgainInOrder) {
    BoxScript boxes; // no answers: a download's message fails the test
    dnlRequest hex;
    hex.kind = DNL_CODEONLY;
    hex.offset = 0x100;
    hex.eraseFlash = 1; // downloaded after it, demo0103 stays
    dnlDownloadFile(hexFile().c_str(), hex, 1);
    ASSERT_TRUE(dnlLastDownloadDone());
    dnlDownloadFile(demo().c_str(), dnlRequest{}, 1);
    ASSERT_TRUE(dnlLastDownloadDone());
    const size_t warnings = boxes.shown().size();
    ASSERT_EQ(utlCountLoadFiles(), 2);
    const std::string prj = dir + "/rt.prj", pri = dir + "/rt.pri";
    ASSERT_EQ(prjSaveAll(sess->main(), prj.c_str(), 0), 0);

    const std::string text = fileText(pri);
    EXPECT_EQ(text.rfind("[Project.ID]\nVer=200\nTarget=" + prjProgramName() + "\n", 0), 0u) << text;
    size_t at = 0;
    for (const char* s : {"[Configuration]", "[Mapping]", "[Main]", "[Load File]", "[View File]",
                          "[Debugger Option]", "[Reset]", "[Extended Option]", "[About]"}) {
        const size_t next = text.find(std::string(s) + "\n");
        ASSERT_NE(next, std::string::npos) << s << "\n" << text;
        EXPECT_GT(next, at) << s;
        at = next;
    }
    const std::string p = fileText(prj);
    EXPECT_NE(p.find("[Option." + prjProgramName() + "]\nFile=rt.pri\n"), std::string::npos) << p;
    EXPECT_NE(p.find("[Tools]\nDebugger=/"), std::string::npos) << p;
    EXPECT_EQ(recentPath(0), prj);

    // The RAM the session was given, though the adapter reads back none.
    EXPECT_NE(text.find("Internal Ram=1024B\n"), std::string::npos) << text;
    // After a debugger reset the chip holds other bytes.
    ASSERT_EQ(runResetDebugger(1), 0u);
    utlClearLoadFiles();
    ASSERT_TRUE(sess->board("program 48 00"));
    ASSERT_TRUE(sess->board("program 1334 00"));
    ASSERT_NE(sess->peek(0x40, 10), kCodeAdd);
    BoxScript open;
    open.act([&](HWND dlg) {
        SetDlgItemTextA(dlg, edt1, prj.c_str());
        return IDOK;
    });
    open.answer(IDNO); // the saved project is open: not saved again
    for (size_t i = 0; i < warnings; ++i)
        open.answer(IDOK);
    sess->chooseMenu(ID_PROJECT_OPEN);
    EXPECT_EQ(open.unanswered(), 0u);
    ASSERT_EQ(open.shown().size(), 2 + warnings);
    EXPECT_EQ(open.shown()[1].text, "Wf600: Save project file?");
    EXPECT_EQ(sess->peek(0x40, 10), kCodeAdd);
    EXPECT_EQ(sess->peek(0x1334, 16), patternText(0x1234, 16));
    ASSERT_EQ(utlCountLoadFiles(), 2);
    HGLOBAL mem{};
    ASSERT_EQ(utlGetLoadFile(0, &mem), 0);
    int index = -1;
    EXPECT_EQ(utlFindLoadFile(&index, hexFile().c_str()), 0);
    EXPECT_EQ(index, 0); // the HEX file first, as downloaded
    char name[MAX_PATH] = "";
    EXPECT_TRUE(utlGetProjectName(name));
    EXPECT_EQ(std::string(name), prj);

    // Save As ignores the file the project names and uses its own ".pri".
    const std::string other = dir + "/other.prj";
    std::ofstream(other) << "[Option." << prjProgramName() << "]\nFile=elsewhere.pri\n";
    ASSERT_EQ(prjSaveAll(sess->main(), other.c_str(), 1), 0);
    EXPECT_TRUE(utlFileExists((dir + "/other.pri").c_str()));
    EXPECT_FALSE(utlFileExists((dir + "/elsewhere.pri").c_str()));
}

// Project > Save As asks for the file, saves beside it and names it in the
// title; Project > Save then writes the current project's settings again.
TEST_F(Project, SaveAsAndSaveFromTheMenu) {
    const std::string prj = dir + "/sa.prj", pri = dir + "/sa.pri";
    BoxScript boxes;
    boxes.act([&](HWND dlg) {
        SetDlgItemTextA(dlg, edt1, prj.c_str());
        return IDOK;
    });
    sess->chooseMenu(12296);
    EXPECT_EQ(boxes.unanswered(), 0u);
    ASSERT_TRUE(utlFileExists(pri.c_str()));
    EXPECT_NE(fileText(pri).find("[Main]\nGeometry="), std::string::npos);
    char title[512] = "";
    GetWindowTextA(sess->main(), title, sizeof title);
    EXPECT_NE(std::string(title).find(" : sa.prj"), std::string::npos) << title;
    ASSERT_EQ(unlink(pri.c_str()), 0);
    sess->chooseMenu(ID_PROJECT_SAVE);
    EXPECT_TRUE(utlFileExists(pri.c_str())) << "saved again as the current project";
    EXPECT_EQ(boxes.shown().size(), 1u) << "no error";
}

// A listed file that fails stops the downloads after it.
TEST_F(Project, OpenStopsAtTheFirstFailedDownload) {
    const std::string prj = dir + "/stop.prj";
    std::ofstream(prj) << "[ProjectManager]\nDevice=zCXF0103\n";
    writeSettings(dir + "/stop.pri");
    std::ofstream(dir + "/stop.pri", std::ios::app)
        << "[Load File]\nFile1=missing.hex\nLoadFilter1=6\nFile2=" << demo() << "\nLoadFilter2=5\n";
    BoxScript boxes;
    boxes.answer(IDOK); // the failed download's message
    EXPECT_EQ(prjOpenFile(recorder(), prj.c_str(), 1, 0), 0);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(utlCountLoadFiles(), 0);
    ASSERT_FALSE(heard().empty());
    EXPECT_EQ(heard().back(), std::make_pair(UINT(WM_FR_PRJNAME), prj));
}

// Without its settings file the load ends with 0xF101, after the hooks
// went and the project's script ran.
TEST_F(Project, MissingSettingsFileAfterTheHooksAndTheScript) {
    dclEval("proc BeforeDownload {} {}");
    const std::string prj = dir + "/miss.prj";
    std::ofstream(dir + "/miss.tcl") << "set ::prjScriptRan 1\n";
    EXPECT_EQ(prjLoadAll(sess->main(), prj.c_str(), 1), 0xF101);
    dclEval("set ::prjHook [info procs BeforeDownload]");
    EXPECT_STREQ(dclGetVar("prjHook", TCL_GLOBAL_ONLY), "");
    const char* ran = dclGetVar("prjScriptRan", TCL_GLOBAL_ONLY);
    EXPECT_STREQ(ran ? ran : "", "1");
}

// A save that fails in a later section leaves the old settings file byte
// for byte; saves leave nothing beside it and never touch the user's
// "x.ini".
TEST_F(Project, FailedSaveKeepsTheOldFileAndNoTemporaryStays) {
    const std::string prj = dir + "/x.prj", pri = dir + "/x.pri", ini = dir + "/x.ini";
    const std::string old = "[Project.ID]\nVer=200\nTarget=old\n; the user's own comment\n";
    std::ofstream(pri) << old;
    std::ofstream(ini) << "mine\n";
    std::string deep = dir;
    while (deep.size() < MAX_PATH + 10)
        deep += "/abcdefghij";
    fdlgSetKindDir(FDLG_OPEN, deep.c_str()); // "View File" cannot hold it
    EXPECT_EQ(prjSaveAll(sess->main(), prj.c_str(), 0), 0xF306);
    EXPECT_EQ(fileText(pri), old);
    EXPECT_FALSE(utlHasProjectName());
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"x.ini", "x.pri"}));

    fdlgResetKindDirs();
    ASSERT_EQ(prjSaveAll(sess->main(), prj.c_str(), 0), 0);
    ASSERT_EQ(prjSaveAll(sess->main(), prj.c_str(), 0), 0);
    EXPECT_NE(fileText(pri), old);
    EXPECT_EQ(fileText(ini), "mine\n");
    // The project file's two keys are written under the profile layer's lock.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"x.ini", "x.pri", "x.prj", "x.prj.lock"}));
    struct stat st{};
    ASSERT_EQ(stat(pri.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask); // the settings file's own mode kept
}

// A project without its settings file becomes a new project (No keeps
// the load-module list); another chip asks with both names; an open
// project asks to be saved.
TEST_F(Project, OpeningAsksItsQuestions) {
    dnlRequest hex;
    hex.kind = DNL_CODEONLY;
    ASSERT_EQ(utlAddLoadFile(hexFile().c_str(), &hex), 0);
    const std::string fresh = dir + "/fresh.prj";
    BoxScript boxes;
    boxes.answer(IDNO);
    EXPECT_EQ(prjOpenFile(recorder(), fresh.c_str(), 0, 1), 0);
    EXPECT_EQ(utlCountLoadFiles(), 1);
    EXPECT_EQ(heard().back(), std::make_pair(UINT(WM_FR_PRJNAME), fresh));
    boxes.answer(IDYES);
    EXPECT_EQ(prjOpenFile(recorder(), fresh.c_str(), 0, 1), 0);
    EXPECT_EQ(utlCountLoadFiles(), 0);
    EXPECT_EQ(boxes.shown().size(), 2u);

    // Another chip: No ends, the open project stays.
    const std::string chip = dir + "/chip.prj";
    writeSettings(dir + "/chip.pri", "zCXF9999");
    boxes.answer(IDNO);
    EXPECT_EQ(prjOpenFile(recorder(), chip.c_str(), 1, 0), -1);
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_NE(boxes.shown().back().text.find("F9999"), std::string::npos) << boxes.shown().back().text;
    EXPECT_NE(boxes.shown().back().text.find("F0103"), std::string::npos) << boxes.shown().back().text;
    char name[MAX_PATH] = "";
    utlGetProjectName(name);
    EXPECT_EQ(std::string(name), fresh);

    // An open project: Cancel ends, Yes saves (Project > Save) first.
    const std::string same = dir + "/same.prj";
    writeSettings(dir + "/same.pri");
    heard().clear();
    boxes.answer(IDCANCEL);
    EXPECT_EQ(prjOpenFile(recorder(), same.c_str(), 0, 0), -1);
    EXPECT_TRUE(heard().empty());
    boxes.answer(IDYES);
    EXPECT_EQ(prjOpenFile(recorder(), same.c_str(), 0, 0), 0);
    ASSERT_EQ(heard().size(), 2u);
    EXPECT_EQ(heard()[0], std::make_pair(UINT(WM_COMMAND), std::to_string(ID_PROJECT_SAVE)));
    EXPECT_EQ(heard()[1], std::make_pair(UINT(WM_FR_PRJNAME), same));
    EXPECT_EQ(boxes.unanswered(), 0u);
}

TEST_F(Project, DeviceAndChipReaders) {
    const std::string a = dir + "/a.prj", b = dir + "/b.prj", s = dir + "/a.pri", n = dir + "/n";
    std::ofstream(a) << "[ProjectManager]\nDevice=zCXF0103\n";
    std::ofstream(b) << "[ProjectManager]\nDevice=zcxf0103\n";
    std::ofstream(n) << "[Other]\n";
    writeSettings(s, "ZCXF0103");
    EXPECT_EQ(prjDeviceEquals(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(prjDeviceEquals(a.c_str(), n.c_str()), 2);
    EXPECT_EQ(prjDeviceMatchesChip(a.c_str(), s.c_str()), 0);
    EXPECT_EQ(prjDeviceMatchesChip(n.c_str(), s.c_str()), 2);
    EXPECT_EQ(prjDeviceMatchesChip(a.c_str(), n.c_str()), 3);
    writeSettings(s, "zCXF0148");
    EXPECT_EQ(prjDeviceMatchesChip(a.c_str(), s.c_str()), 1);
    // The copy writes the chip with its sizes from the device file.
    EXPECT_EQ(prjCopyDeviceToConfig(a.c_str(), s.c_str()), 1);
    EXPECT_EQ(prjDeviceMatchesChip(a.c_str(), s.c_str()), 0);
    const std::string text = fileText(s);
    EXPECT_NE(text.find("Internal Rom="), std::string::npos) << text;
    EXPECT_NE(text.find("Internal Ram="), std::string::npos) << text;
    EXPECT_EQ(prjCopyDeviceToConfig(n.c_str(), s.c_str()), 0);

    // The extended-option mode: set, read, a project's (always 1), others unstored.
    EXPECT_EQ(optAccessExtMode(3, nullptr), 3);
    EXPECT_EQ(optAccessExtMode(0, nullptr), 3);
    EXPECT_EQ(optAccessExtMode(7, nullptr), 7);
    EXPECT_EQ(optAccessExtMode(0, nullptr), 3);
    EXPECT_EQ(optAccessExtMode(0, a.c_str()), 1);
    char ini[MAX_PATH] = "";
    ASSERT_EQ(envGetIniPath(ini), 0);
    char win[MAX_PATH] = "";
    GetWindowsDirectoryA(win, sizeof win);
    EXPECT_EQ(std::string(ini), std::string(win) + "/mvxgui.INI");
}

// A value that the settings file cannot hold fails the save, and the old
// file stays.
TEST_F(Project, RefusedWriteFailsTheSave) {
    const std::string prj = dir + "/w.prj", pri = dir + "/w.pri";
    std::ofstream(pri) << "old\n";
    ASSERT_EQ(mkdir((dir + "/a\nb").c_str(), 0700), 0);
    fdlgSetKindDir(FDLG_OPEN, (dir + "/a\nb").c_str());
    EXPECT_EQ(prjSaveAll(sess->main(), prj.c_str(), 0), 0xF100);
    EXPECT_EQ(fileText(pri), "old\n");
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"w.pri", "a\nb"}));
}

// The File menu's items after Exit, from a list of five with the count 3;
// the next write deletes the keys 4 to 10.
TEST_F(Project, RecentFilesInTheMenuAndTheProfile) {
    mruEntry list[MRU_MAX] = {};
    for (int i = 0; i < 5; ++i)
        std::snprintf(list[i].path, sizeof list[i].path, "%s/f%d.prj", dir.c_str(), i + 1);
    mruSaveList(list);
    EXPECT_EQ(profile("File5"), dir + "/f5.prj");
    EXPECT_EQ(profile("LoadFilter5"), "Project");
    setRecentCount(3);
    const HMENU bar = GetMenu(sess->main());
    mruBuildMenu(sess->main(), bar);
    HMENU file = GetSubMenu(bar, 0);
    const int n = GetMenuItemCount(file);
    ASSERT_GE(n, 4);
    ASSERT_EQ(GetMenuItemID(file, n - 5), UINT(ID_APP_EXIT));
    char text[400];
    for (int i = 0; i < 3; ++i) {
        GetMenuStringA(file, UINT(n - 3 + i), text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(std::string(text), "&" + std::to_string(i + 1) + " " + dir + "/f" +
                                         std::to_string(i + 1) + ".prj");
        EXPECT_EQ(GetMenuItemID(file, n - 3 + i), UINT(ID_FILE_MRU_FIRST + i));
    }
    mruAddEntry(sess->main(), (dir + "/f3.prj").c_str()); // the third moves to the top
    EXPECT_EQ(recentPath(0), dir + "/f3.prj");
    EXPECT_EQ(recentPath(1), dir + "/f1.prj");
    EXPECT_EQ(recentPath(2), dir + "/f2.prj");
    EXPECT_EQ(profile("File4"), "");
    EXPECT_EQ(profile("LoadFilter5"), "");

    // Ten in the list: an eleventh pushes the oldest out; the tenth item is "&0".
    setRecentCount(10);
    for (int i = 0; i < 11; ++i)
        mruAddEntry(sess->main(), (dir + "/g" + std::to_string(i) + ".prj").c_str());
    EXPECT_EQ(recentPath(0), dir + "/g10.prj");
    EXPECT_EQ(recentPath(9), dir + "/g1.prj");
    mruBuildMenu(sess->main(), bar);
    file = GetSubMenu(bar, 0);
    GetMenuStringA(file, UINT(GetMenuItemCount(file) - 1), text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), "&0 " + dir + "/g1.prj");

    // A kind name that is none of the kinds' makes a free entry.
    putProfile("LoadFilter1", "Nothing");
    mruEntry read[MRU_MAX];
    mruLoadList(read);
    EXPECT_STREQ(read[0].path, "");
    EXPECT_EQ(mruCount(read), 0);
}

// A file that is gone gives 61697 and stays; a download entry without
// "CPU Reset" reads 1 ("OFF" reads 0) and repeats with its options.
TEST_F(Project, RecentEntriesOpenOrDownload) {
    putProfile("File1", (dir + "/gone.prj").c_str());
    putProfile("LoadFilter1", "Project");
    BoxScript boxes;
    boxes.answer(IDOK);
    mruOpenEntry(sess->main(), ID_FILE_MRU_FIRST);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Ff101: File not found.");
    EXPECT_EQ(recentPath(0), dir + "/gone.prj");

    putProfile("File1", hexFile().c_str());
    putProfile("LoadFilter1", "hex format");
    putProfile("Offset1", "0x200");
    putProfile("Object1", "ON");
    putProfile("Symbol Reset1", "OFF");
    mruEntry l[MRU_MAX];
    mruLoadList(l);
    EXPECT_EQ(l[0].kind, DNL_CODEONLY);
    EXPECT_EQ(l[0].offset, 0x200u);
    EXPECT_EQ(l[0].object, 1);
    EXPECT_EQ(l[0].symbol, 0);
    EXPECT_EQ(l[0].cpuReset, 1);
    EXPECT_EQ(l[0].symbolReset, 0);
    ASSERT_TRUE(sess->board("program 1434 00"));
    mruOpenEntry(sess->main(), ID_FILE_MRU_FIRST);
    EXPECT_EQ(sess->peek(0x1434, 16), patternText(0x1234, 16));
    EXPECT_EQ(boxes.shown().size(), 1u);
    // Written back in front with the options it used.
    EXPECT_EQ(profile("Offset1"), "0x200");
    EXPECT_EQ(profile("CPU Reset1"), "ON");
    EXPECT_EQ(profile("Symbol Reset1"), "OFF");
}

// Of 25 scripts 20 are listed, "&0" to "&9" twice; no folder, no items.
TEST_F(Project, ToolsSubmenuListsTheScripts) {
    char exe[MAX_PATH] = "";
    utlGetModuleDir(exe);
    const std::string tcl = std::string(exe) + "dbgtcl", tools = tcl + "/tools";
    // Only the tools folder: the console's loader lives beside it.
    std::system(("rm -rf '" + tools + "'").c_str());
    HMENU bar = CreateMenu(), browse = CreatePopupMenu(), others = CreatePopupMenu();
    AppendMenuA(browse, MF_STRING, ID_BROWSE_SOURCE, "&SourceText");
    AppendMenuA(browse, MF_STRING, ID_BROWSE_CONSOLE, "Co&nsole");
    AppendMenuA(browse, MF_POPUP, UINT_PTR(others.v), "Oth&ers");
    AppendMenuA(others, MF_STRING, 1, "stale");
    AppendMenuA(bar, MF_POPUP, UINT_PTR(browse.v), "&Browse");
    toolsBuildMenu(sess->main(), bar);
    EXPECT_EQ(GetMenuItemCount(others), 0);

    mkdir(tcl.c_str(), 0700);
    ASSERT_EQ(mkdir(tools.c_str(), 0700), 0);
    for (int i = 0; i < 25; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "t%02d.tcl", i);
        std::ofstream(tools + "/" + n) << "\n";
    }
    std::ofstream(tools + "/readme.txt") << "\n";
    toolsBuildMenu(sess->main(), bar);
    ASSERT_EQ(GetMenuItemCount(others), 20);
    char text[64];
    GetMenuStringA(others, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&0 t00");
    GetMenuStringA(others, 19, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&9 t19");
    EXPECT_EQ(GetMenuItemID(others, 10), UINT(TOOLS_FIRST_CMD + 10));
    GetMenuStringA(others, 10, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&0 t10");
    DestroyMenu(bar);
    std::system(("rm -rf '" + tools + "'").c_str());
}

} // namespace
