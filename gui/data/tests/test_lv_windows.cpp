// The local variable and stack trace windows over demo0103 on a private
// hwsim: opened from their menu commands after a stop in add, the frames
// and locals they show, the jump to an outer frame, the function instance
// kept or rebuilt across stops, Shrink/Expand, the text of Save As and the
// project sections.
#include "lv_view.h"
#include "sk_view.h"
#include "va_rows.h"
#include "va_text.h"
#include "va_view.h"
#include "walkable_demo.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiview.h"
#include "res/shell_ids.h"
#include "session/kif.h"
#include "session/programs.h"
#include "session/run.h"
#include "util/nodelist.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <prjkeys.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows of VIEW's grids IDS as they show them, "a|b" a row.
std::vector<std::string> shown(HWND view, std::vector<int> ids) {
    std::vector<std::string> out;
    // The last grid in ids gives the row count for the whole view, and the others are asked for
    // the same row numbers. ids must therefore name at least one grid, since back() of an empty
    // vector is undefined.
    const auto n = int32_t(::SendMessageA(::GetDlgItem(view, ids.back()), VCM_GETROWCOUNT, 0, 0));
    for (int32_t row = 0; row < n; ++row) {
        std::string line;
        for (size_t i = 0; i < ids.size(); ++i) {
            // The buffer starts empty for each cell, so a grid that writes nothing adds an empty
            // text and never the text of the cell before it.
            char t[VC_MAXCHARS + 1] = "";
            VcRowTextReq r{row, sizeof t, t};
            ::SendMessageA(::GetDlgItem(view, ids[i]), VCM_GETROWTEXT, 0,
                           reinterpret_cast<LPARAM>(&r));
            // The bar goes in front of each column but the first. A number "0001" and a name "x"
            // give "0001|x", an empty number gives "|x", and a single grid gives no bar at all.
            line += (i ? "|" : "") + std::string(t);
        }
        out.push_back(line);
    }
    return out;
}

std::string title(HWND frame) {
    char t[256] = "";
    ::GetWindowTextA(frame, t, sizeof t);
    return t;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// text comparison in the caller.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// demo0103 with a frame convention for add (the kernel walks no further
// than a function without one), beside its sources; once a process, its
// folder removed at the end.
std::string g_walkDir;

// A set g_walkDir doubles as the mark that the program is already downloaded. It is assigned only
// after the download was accepted, so a failed attempt is tried again by the next test.
bool downloadWalkable(std::string* why) {
    if (!g_walkDir.empty()) return true;
    const std::string dir = mvx_test_temp_dir("lvwalk");
    const std::string lmf = writeWalkableDemo(dir, why);
    if (lmf.empty()) return false;
    dnlRequest r{};
    const uint32_t rc = dnlLoadFile(lmf.c_str(), r, 1);
    // The comma expression stores the reason in why and then returns false. Accepted warnings
    // count as success.
    if (rc != 0 && !dnlIsAcceptedWarning(rc)) return *why = "download " + std::to_string(rc), false;
    g_walkDir = dir;
    // The handler reads the global when the process ends. g_walkDir was constructed before this
    // registration, so it is destroyed only after the handler has run.
    std::atexit([] { std::filesystem::remove_all(g_walkDir); });
    return true;
}

// Each test starts with the walkable demo downloaded and an empty folder of its own, and ends with
// the chip stopped and both windows closed. The downloaded program outlives a single test, so a
// test that loads another one has to load this one back.
class LvWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        sess = guitest::sessionWithDemo(&why);
        ASSERT_TRUE(sess) << why;
        // This has to follow the session, which brings its own demo: the stack tests need the
        // variant in which add has a frame convention.
        ASSERT_TRUE(downloadWalkable(&why)) << why;
        dir = mvx_test_temp_dir("lvwin");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        // A test that ended early can leave the program running, so it is stopped here before the
        // windows go and the next test begins.
        if (runIsRunning(runGetStateBits())) {
            sess->forgetStops();
            sess->chooseMenu(ID_RUN_STOP);
            EXPECT_TRUE(sess->waitAfterStop());
        }
        for (HWND f : {lvGetFrame(), skGetFrame()})
            if (f) ::SendMessageA(f, WM_CLOSE, 0, 0);
        // Messages are pumped until both windows are gone, so that the next test opens new ones
        // and does not meet these.
        mvxtest::pumpUntil([] { return !lvGetFrame() && !skGetFrame(); });
        std::filesystem::remove_all(dir);
    }
    // From a CPU reset to ADDRESS.
    void stopAt(uint32_t address) {
        // The reset gives every call the same starting point. Without it the run would go on from
        // wherever the last stop left the chip, as runOnTo does on purpose.
        sess->chooseMenu(ID_RUN_CPURESET);
        ASSERT_TRUE(sess->runTo(address));
    }
    // The next stop at ADDRESS from where the chip stands.
    void runOnTo(uint32_t address) { ASSERT_TRUE(sess->runTo(address)); }
    void openBoth() {
        sess->chooseMenu(ID_BROWSE_STACK);
        sess->chooseMenu(ID_BROWSE_LOCAL);
        ASSERT_TRUE(lvGetView() && skGetView());
    }
    // Frame rows carry a four-digit number and local rows an empty one. The first five characters
    // "0001|" therefore pick out a frame, while a local row begins with the bar.
    std::vector<std::string> stackRows() {
        return shown(skGetView(), {IDC_SK_NUMBER, IDC_LV_NAME});
    }
    std::vector<std::string> localNames() {
        std::vector<std::string> out;
        for (const std::string& r : shown(lvGetView(), {IDC_LV_NAME}))
            out.push_back(r);
        return out;
    }
    // Selects ROW of the stack view as a click does.
    void selectStackRow(int32_t row) {
        ::SendMessageA(::GetDlgItem(skGetView(), IDC_LV_NAME), VCM_SETCURROW, 1, row);
        // The value grid gets a caret cell with the same row that the name grid was just given as
        // its current row, so both grids stand on one row.
        VcCaretCell c{row, 0, 0};
        ::SendMessageA(::GetDlgItem(skGetView(), IDC_LV_VALUE), VCM_BEGINEDIT, 0x8003,
                       reinterpret_cast<LPARAM>(&c));
    }
    // The files the source windows show, a blank after each.
    std::string sourceFiles() {
        CPtrArray all;
        const int n = frmCore()->CollectKind(MDI_KIND_SOURCE, all);
        std::string out;
        for (int i = 0; i < n; ++i) {
            auto* w = static_cast<CMdiWndBase*>(all.GetAt(i));
            // Windows without a view or without a source file are passed over, so the result can
            // be an empty string.
            if (w->GetViewObject() && w->GetViewObject()->GetSourceFile())
                out += std::string(w->GetViewObject()->GetSourceFile()) + " ";
        }
        return out;
    }
    // The caption and the enabled state come back as one string, so a single comparison checks
    // both: a disabled button reads "Shrink <<< (off)".
    std::string shrinkButton() {
        const HWND b = ::GetDlgItem(skGetView(), IDC_SK_SHRINK);
        char t[64] = "";
        ::GetWindowTextA(b, t, sizeof t);
        return std::string(t) + (::IsWindowEnabled(b) ? "" : " (off)");
    }
    guitest::GuiSession* sess = nullptr;
    std::string dir;
};

TEST_F(LvWindows, FramesAndLocalsAfterAStopInAddAndTheJumpToMain) {
    stopAt(0x0040);
    // add's frame pointer (HL) in internal RAM, r there (fp - 2) 0x1234.
    uint16_t hl = 0;
    // With the frame pointer at 0xFE00, r lies at 0xFE00 - 2 = 0xFDFE. The chip stores the low
    // byte first, so the poked bytes 34 12 read as 0x1234. Both are set before the windows open,
    // so that their first rows already rest on them.
    uint32_t fp = 0xFE00;
    ASSERT_EQ(RegGetRegID(-1, "HL", &hl), 0);
    ASSERT_EQ(RegSetData(0, 1, &hl, &fp), 0);
    ASSERT_TRUE(sess->board("poke fdfe 3412"));
    openBoth();
    const std::vector<std::string> rows = stackRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 5), "0001|");
    EXPECT_NE(rows[0].find("util.c#add(a,b)#8"), std::string::npos) << rows[0];
    // main stays 0 when no row starts with "0002|", so the check below catches a missing second
    // frame too. A value above 1 also proves that at least one row lies between row 0 and main's
    // frame.
    size_t main = 0;
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].rfind("0002|", 0) == 0) main = i;
    ASSERT_GT(main, 1u) << "add's locals between the two frames";
    EXPECT_NE(rows[main].find("main.c#main()#"), std::string::npos) << rows[main];
    bool r = false;
    // Only the rows between the two frames are searched, so an r elsewhere in the list would not
    // count. The expected text has an empty number and a name set in by three blanks.
    for (size_t i = 1; i < main; ++i)
        r = r || rows[i] == "|   r";
    EXPECT_TRUE(r) << "add's local r below its frame";
    EXPECT_GT(rows.size(), main + 1) << "main's locals below its frame";

    EXPECT_EQ(title(lvGetFrame()), "Local Variable (add)");
    const std::vector<std::string> locals = shown(lvGetView(), {IDC_LV_NAME, IDC_LV_VALUE});
    ASSERT_FALSE(locals.empty());
    EXPECT_EQ(locals.back(), " r|0x1234") << "hwsim's value";

    // Jump > SourceText on main's frame.
    ::SendMessageA(appMdiClient(), WM_MDIACTIVATE, WPARAM(skGetFrame().v), 0);
    // The row must be selected before the menu command, because the jump goes to the frame of the
    // selected row. The locals window is then expected to change to that frame as well.
    selectStackRow(int32_t(main));
    sess->chooseMenu(ID_JUMP_SOURCE);
    CMdiWndBase* src = frmCore()->FindWndOfKind(MDI_KIND_SOURCE);
    ASSERT_TRUE(src && src->GetViewObject());
    const char* file = src->GetViewObject()->GetSourceFile();
    ASSERT_TRUE(file);
    EXPECT_NE(std::string(file).find("main.c"), std::string::npos) << file;
    EXPECT_EQ(title(lvGetFrame()), "Local Variable (main)");
    const std::vector<std::string> mainLocals = localNames();
    ASSERT_FALSE(mainLocals.empty());
    EXPECT_EQ(mainLocals[0], " i");

    // A double click on add's frame row opens its source.
    ::SendMessageA(skGetView(), WM_VV_TOGGLEROW, 1, 0);
    // Pumping goes on until a window with util.c turns up among all the source windows, as main.c
    // is still open from the jump before.
    EXPECT_TRUE(mvxtest::pumpUntil([&] {
        return sourceFiles().find("util.c") != std::string::npos;
    })) << sourceFiles();
    EXPECT_EQ(title(lvGetFrame()), "Local Variable (add)");

    // The next run and stop return to the stopped function.
    runOnTo(0x0044);
    EXPECT_EQ(title(lvGetFrame()), "Local Variable (add)");
    EXPECT_EQ(localNames().back(), " r");
}

TEST_F(LvWindows, AFunctionInstanceKeepsItsRowsAnotherRebuildsThem) {
    stopAt(0x0041);
    openBoth();
    ::SendMessageA(appMdiClient(), WM_MDIACTIVATE, WPARAM(skGetFrame().v), 0);
    ASSERT_NE(stackRows()[0].find("add(a,b)#8"), std::string::npos) << stackRows()[0];
    selectStackRow(0);
    EXPECT_EQ(shrinkButton(), "Shrink <<<");
    ::SendMessageA(skGetView(), WM_COMMAND, MAKEWPARAM(IDC_SK_SHRINK, BN_CLICKED), 0);
    EXPECT_EQ(shrinkButton(), "Expand >>>");
    // These rows are kept to compare with the next stop: an equal count there shows that the
    // shrunk state survived it.
    const std::vector<std::string> shrunk = stackRows();
    ASSERT_GE(shrunk.size(), 2u);
    EXPECT_EQ(shrunk[1].substr(0, 5), "0002|") << "add's locals hidden";
    // With add shrunk, row 0 is add's frame and row 1 main's, so row 2 is the first of main's
    // locals. The button works on frame rows and is off here.
    selectStackRow(2);
    EXPECT_EQ(shrinkButton(), "Shrink <<< (off)") << "on a local row";

    // Line 9 of the same call: the rows stay, the frame row's line moves on.
    runOnTo(0x0044);
    const std::vector<std::string> same = stackRows();
    EXPECT_NE(same[0].find("add(a,b)#9"), std::string::npos) << same[0];
    EXPECT_EQ(same.size(), shrunk.size()) << "still shrunk";
    // The button follows the selected row, so the frame row is selected again before its caption
    // is read and pressed.
    selectStackRow(0);
    EXPECT_EQ(shrinkButton(), "Expand >>>");
    ::SendMessageA(skGetView(), WM_COMMAND, MAKEWPARAM(IDC_SK_SHRINK, BN_CLICKED), 0);
    EXPECT_GT(stackRows().size(), shrunk.size());

    // In main, one frame less: rebuilt.
    runOnTo(0x0018);
    // The call of add has returned, so main is now the innermost frame and takes number 0001. No
    // row may carry 0002 any more.
    const std::vector<std::string> outer = stackRows();
    ASSERT_FALSE(outer.empty());
    EXPECT_NE(outer[0].find("main.c#main()#30"), std::string::npos) << outer[0];
    for (const std::string& r : outer)
        EXPECT_NE(r.substr(0, 5), "0002|") << r;
    EXPECT_EQ(title(lvGetFrame()), "Local Variable (main)");
}

TEST_F(LvWindows, SaveAsWritesASectionAndALineARow) {
    stopAt(0x0044);
    openBoth();
    const std::string loc = dir + "/a.loc", stk = dir + "/a.stk";
    ASSERT_EQ(lvSaveAs(lvGetView(), loc.c_str()), 0);
    const std::string l = fileText(loc);
    // rfind with position 0 matches only at the very start of the text, so this checks that the
    // section header comes first and a's line directly after it.
    EXPECT_EQ(l.rfind("[Local Variable]\n a=", 0), 0u) << l;
    EXPECT_NE(l.find("\n r="), std::string::npos) << l;
    ASSERT_EQ(skSaveAs(skGetView(), stk.c_str()), 0);
    const std::string s = fileText(stk);
    EXPECT_EQ(s.rfind("[Stack]\n", 0), 0u) << s;
    // "[Stack]\n" is 8 characters long, so the first row runs from index 8 up to the next line
    // end.
    const std::string first = s.substr(8, s.find('\n', 8) - 8);
    EXPECT_NE(first.find("util.c#add(a,b)#9"), std::string::npos) << s;
    EXPECT_EQ(first.find('='), std::string::npos) << "a frame row has no value";
    EXPECT_NE(s.find("\n   r="), std::string::npos) << "a local one level below: " << s;
    {
        // The folder "none" does not exist, so the save fails and reports it in a message box,
        // which the script answers. The inner block ends the script before the watch window is
        // used.
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(lvSaveAs(lvGetView(), (dir + "/none/a.loc").c_str()), 0xB016);
        EXPECT_EQ(boxes.shown().size(), 1u) << "the opener's own report";
    }

    // The watch window's rows the same way.
    sess->chooseMenu(ID_BROWSE_WATCH);
    ASSERT_TRUE(vaWatchView());
    ASSERT_EQ(srcAddWatchFromText("main.c", 30, "origin"), 0);
    const std::string wch = dir + "/a.txt";
    ASSERT_EQ(vaSaveAsText(vaWatchView(), wch.c_str()), 0);
    EXPECT_EQ(fileText(wch).rfind("[Variable]\n+origin=0xFB00\n", 0), 0u) << fileText(wch);
    ::SendMessageA(vaWatchView(), WM_VV_TOGGLEROW, 1, 0);
    ASSERT_EQ(vaSaveAsText(vaWatchView(), wch.c_str()), 0);
    // Toggling the row turned its mark from + to - and brought its members into the text. The
    // second save went to the same path, and its result replaces the collapsed form.
    EXPECT_NE(fileText(wch).find("\n-origin=0xFB00\n   origin.x=0x0000\n"), std::string::npos)
        << "members two blanks in: " << fileText(wch);
    vaClearAll();
    ::SendMessageA(frmCore()->FindWndOfKind(MDI_KIND_WATCH)->m_hWnd, WM_CLOSE, 0, 0);
}

TEST_F(LvWindows, SectionsKeepGeometryWindowBoundaryAndMode) {
    stopAt(0x0044);
    openBoth();
    const std::string pri = dir + "/a.pri";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // save functions open the file.
    std::ofstream(pri) << "[Project.ID]\nVer=200\n";
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s", pri.c_str());
    ASSERT_EQ(lvSaveSettings(&ctx), 0);
    ASSERT_EQ(skSaveSettings(&ctx), 0);
    const std::string t = fileText(pri);
    for (const char* section : {"[Local Variable]", "[Stack]"}) {
        const size_t at = t.find(section);
        ASSERT_NE(at, std::string::npos) << t;
        // The body runs up to the next line that starts with a bracket. For the last section the
        // search gives npos, and the resulting length still reaches past the end, so substr takes
        // the rest of the text.
        const std::string body = t.substr(at, t.find("\n[", at + 1) - at);
        // The leading line end in each key makes it match only at the start of a line.
        for (const char* key : {"\nGeometry=", "\nWindow=Normal", "\nBoundary=", "\nMode=Proper"})
            EXPECT_NE(body.find(key), std::string::npos) << section << key << "\n" << body;
    }
    // "String" is taken, a missing Mode is Proper; Hide closes the window.
    std::ofstream(pri) << "[Local Variable]\nWindow=Hide\nMode=String\n[Stack]\nWindow=Hide\n";
    ASSERT_EQ(lvLoadSettings(&ctx), 0);
    ASSERT_EQ(skLoadSettings(&ctx), 0);
    mvxtest::pumpUntil([] { return !lvGetFrame() && !skGetFrame(); });
    EXPECT_FALSE(lvGetFrame());
    EXPECT_FALSE(skGetFrame());
    // This is the command that Mode=String selects. The file was rewritten with only the two short
    // sections, so the value can come only from that line.
    EXPECT_EQ(lvRadixCommand(), 12364);
    ASSERT_EQ(skSaveSettings(&ctx), 0);
    const std::string again = fileText(pri);
    // The search starts at the [Stack] header, so the Mode line of the section before it cannot
    // satisfy it.
    EXPECT_NE(again.substr(again.find("[Stack]")).find("Mode=Proper"), std::string::npos) << again;
    // The radix choice outlives the closed window, so it is changed back from String here for the
    // tests that follow.
    lvRadixCommand() = 12365;
}

// f calls itself: forty of its frames on a made-up stack under main's.
const char* kDeep = "chip 3103\nprogram 0x0100\ninfo naming=1 startup=0 cc=0 cap=1 rlc=0\n"
                    "section .text 0x0000 code\n  bytes 10 00 FF FF\n"
                    "  bytes 00 00 00 00 00 00 00 00 00 00 00 00\n"
                    "  bytes 9A 50 00 FA FE\n"
                    "file main.c\n"
                    "func main int 0x0010 0x05 base=1 close=3 frame=0\n"
                    "  line 1 0x0010\n  line 2 0x0013\nend\n"
                    "func f int 0x0050 0x04 base=5 close=7 frame=0 conv=11\n"
                    "  line 5 0x0050\n  line 6 0x0053\nend\n";

// The test builds a small program in which f has a frame convention, writes a stack by hand and
// checks that the walk stops at its limit.
TEST_F(LvWindows, FortyFramesShowThirtyTwo) {
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(LmfGenBuild(kDeep, false, &bytes, &err)) << err;
    const std::string lmf = dir + "/deep.lmf";
    std::ofstream(lmf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    dnlRequest req{};
    const uint32_t rc = dnlLoadFile(lmf.c_str(), req, 1);
    ASSERT_TRUE(rc == 0 || dnlIsAcceptedWarning(rc)) << rc;
    // In f at 0x53 with SP at 0xFE00: 39 returns into f, then one into main.
    std::vector<uint8_t> stack;
    // Each return address takes two bytes, low byte first, so 53 00 is 0x0053 in f. The PC itself
    // gives the first frame of f and the 39 returns give the others, 40 in all. With main's return
    // the stack holds 80 bytes, from 0xFE00 to 0xFE4F.
    for (int i = 0; i < 39; ++i)
        stack.insert(stack.end(), {0x53, 0x00});
    stack.insert(stack.end(), {0x13, 0x00});
    ASSERT_EQ(MemSetValueBin(0xFE00, 1, uint16_t(stack.size()), stack.data()), 0);
    for (const auto& [name, value] :
         {std::pair<const char*, uint32_t>{"SP", 0xFE00}, {"PC", 0x53}}) {
        uint16_t id = 0;
        uint32_t v = value;
        ASSERT_EQ(RegGetRegID(-1, name, &id), 0) << name;
        ASSERT_EQ(RegSetData(0, 1, &id, &v), 0) << name;
    }
    // Nothing ran and stopped here, so the stop address the frame window keeps is set by hand to
    // agree with the PC register.
    frmCore()->SetStopPc(0x53);
    frmCore()->SetStopPcRaw(0x53);
    EXPECT_EQ(skCountFrames(), SK_MAX_FRAMES);
    sess->chooseMenu(ID_BROWSE_STACK);
    const std::vector<std::string> rows = stackRows();
    // f has no locals, so each row is a frame and the row count equals the frame count. The walk
    // ends before it reaches main.
    ASSERT_EQ(rows.size(), 32u);
    for (size_t i = 0; i < rows.size(); ++i) {
        char want[32];
        // Numbers count from 1, so row 0 reads "0001|" and row 31 "0032|".
        std::snprintf(want, sizeof want, "%04zu|", i + 1);
        EXPECT_EQ(rows[i].substr(0, 5), want);
        EXPECT_NE(rows[i].find("main.c#f()#"), std::string::npos) << rows[i];
    }
    // demo0103 back for the tests after this one.
    dnlRequest back{};
    // downloadWalkable returns at once while g_walkDir is set and would not load the demo again,
    // so later tests depend on this reload.
    const uint32_t brc = dnlLoadFile((g_walkDir + "/walk.lmf").c_str(), back, 1);
    EXPECT_TRUE(brc == 0 || dnlIsAcceptedWarning(brc)) << brc;
}

} // namespace
