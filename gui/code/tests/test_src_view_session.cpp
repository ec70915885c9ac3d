// The source window over demo0103 on a private hwsim (TAPSTICK2, df0103) in
// process: what its four grids paint at a stop (marks, PC, numbers, text and
// their colours), a break set through the event model, a stop in another
// file, the mixed display, a file off the source path asked for once while
// following the PC, and a source file longer than 65,535 lines.
#include "das_frame.h"
#include "das_view.h"
#include "src_break.h"
#include "src_draw.h"
#include "mm_access.h"
#include "src_file.h"
#include "src_frame.h"
#include "src_pos.h"
#include "src_textdlg.h"
#include "src_view.h"

#include "brk_dialogs.h"
#include "brk_list.h"
#include "evt_cond.h"
#include "evt_list.h"
#include "pathlist.h"

#include "app/frame.h"
#include "res/filedlg_ids.h"
#include "res/shell_ids.h"
#include "session/programs.h"
#include "session/run.h"

#include <guisession.h>
#include <guitest.h>
#include <lmfgen.h>
#include <mvxcore.h>
#include <mvxerr.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using guitest::paintedRow;
using guitest::paintedRows;
using mvxtest::BoxScript;

bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

CMdiWndBase* activeSource() {
    return frmCore() ? frmCore()->FindWndOfKind(MDI_KIND_SOURCE) : nullptr;
}

std::string titleOf(HWND w) {
    char t[256] = "";
    GetWindowTextA(w, t, sizeof t);
    return t;
}

class SrcSession : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        if (!loaded_) {
            ASSERT_TRUE(downloaded(s.downloadDemo()));
            loaded_ = true;
        }
        resetCpu();
        // Browse > SourceText opens the Active window at the PC's line.
        if (!activeSource()) sess->chooseMenu(ID_BROWSE_SOURCE);
    }
    void TearDown() override {
        if (runIsRunning(runGetStateBits())) {
            sess->forgetStops();
            sess->chooseMenu(ID_RUN_STOP);
            EXPECT_TRUE(sess->waitAfterStop());
        }
    }
    // The PC at the reset vector, 0x0010 (main.c line 27).
    void resetCpu() {
        sess->chooseMenu(ID_RUN_CPURESET);
        mvxtest::pumpPending();
    }
    CSrView* view() {
        CMdiWndBase* w = activeSource();
        return w ? srcViewOf(w->m_hWnd) : nullptr;
    }
    guitest::GuiSession* sess = nullptr;
    static inline bool loaded_ = false;
};

// Browse > SourceText after the download: the Active source window at the reset PC:
// line 27 has code (a rose "*"), the PC (">", a yellow text row) and a
// dark-red number; line 33 has no code of its own.
TEST_F(SrcSession, TheStopPcsLineShowsWithItsMarks) {
    CMdiWndBase* w = activeSource();
    ASSERT_TRUE(w) << "Browse > SourceText opened no Active source window";
    EXPECT_EQ(titleOf(w->m_hWnd), "Source (main.c)");
    CSrView* v = view();
    ASSERT_TRUE(v);
    const guitest::PaintedRow mark = paintedRow(v->Grid(IDC_SRC_MARKS), 27);
    EXPECT_EQ(mark.text, "*");
    EXPECT_EQ(mark.textAt(0), COLORREF(SRC_ROSE));
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_PC), 27).text, ">");
    const guitest::PaintedRow number = paintedRow(v->Grid(IDC_SRC_NUMBERS), 27);
    EXPECT_EQ(number.text, "   27 ");
    EXPECT_EQ(number.textAt(0), COLORREF(SRC_DARKRED));
    const guitest::PaintedRow text = paintedRow(v->Grid(IDC_SRC_TEXT), 27);
    EXPECT_EQ(text.text, "    int i;");
    EXPECT_EQ(text.backColour, COLORREF(SRC_YELLOW));

    const guitest::PaintedRow number33 = paintedRow(v->Grid(IDC_SRC_NUMBERS), 33);
    EXPECT_EQ(number33.text, "   33 ");
    EXPECT_EQ(number33.textAt(0), COLORREF(SRC_BLACK));
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_MARKS), 33).text, "");
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_PC), 33).text, " ");
    EXPECT_EQ(v->LineCount(), 35u);
    EXPECT_TRUE(sess->grab(w->m_hWnd, "src_view_main.png"));
}

// A break set through the event model at 0x0014 marks line 28 "B" and
// its text row red; deleting it takes the mark back to "*".
TEST_F(SrcSession, ABreakFromTheEventModelMarksItsLine) {
    CSrView* v = view();
    ASSERT_TRUE(v);
    evtCond c{};
    evtCondInit(&c);
    c.BusSts = 16;
    snprintf(c.StartAdr.szPointAdr, sizeof c.StartAdr.szPointAdr, "0x0014");
    ASSERT_EQ(evtCondResolvePos(&c, nullptr), 0);
    memcpy(&c.EndAdr, &c.StartAdr, sizeof c.EndAdr);
    ASSERT_EQ(dbEvtSetCond(&c, "srcbrk", 1), 0);
    evtBrkRec rec{};
    rec.events[0] = c.event_no;
    ASSERT_EQ(dbEvtAddBreak(&rec, "srcbrk2"), 0);
    ASSERT_EQ(dbBrkEnable(rec.number), 0);
    frmBroadcast(WM_FR_EVTCHANGED, 0, 0);

    const guitest::PaintedRow mark = paintedRow(v->Grid(IDC_SRC_MARKS), 28);
    EXPECT_EQ(mark.text, "B");
    EXPECT_EQ(mark.textAt(0), COLORREF(SRC_GREEN)) << "an enabled before-execution break";
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_TEXT), 28).backColour, COLORREF(SRC_RED));
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_MARKS), 27).text, "*");

    EXPECT_EQ(dbEvtDelete(rec.number, EVT_K_BREAK, 1), 0);
    EXPECT_EQ(dbEvtDelete(c.event_no, EVT_K_COND, 1), 0);
    frmBroadcast(WM_FR_EVTCHANGED, 0, 0);
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_MARKS), 28).text, "*");
}

// Break Point (F9) at the caret's line: a before-execution break event
// marks line 30 "B"; the same command again deletes the break and its
// condition. An address outside the configuration is refused with 0xF803.
TEST_F(SrcSession, BreakPointTogglesABreakEventAtTheCaretLine) {
    CSrView* v = view();
    ASSERT_TRUE(v);
    const int before = dbEvtCount(*dbEvtListHead());
    VcCaretCell at{30, 0, 0};
    SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_BEGINEDIT, VCP_NONE, reinterpret_cast<LPARAM>(&at));
    SendMessageA(v->m_hWnd, WM_COMMAND, ID_RUN_BREAKPOINT, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_MARKS), 30).text, "B");
    EXPECT_EQ(dbEvtCount(*dbEvtListHead()), before + 2) << "a condition and its break";
    SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_BEGINEDIT, VCP_NONE, reinterpret_cast<LPARAM>(&at));
    SendMessageA(v->m_hWnd, WM_COMMAND, ID_RUN_BREAKPOINT, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_MARKS), 30).text, "*");
    EXPECT_EQ(dbEvtCount(*dbEvtListHead()), before);

    BoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(srcToggleBreakMsg(0, 0xF0000, 1), 0xF803);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("This event address is invalid"), std::string::npos);
    EXPECT_EQ(dbEvtCount(*dbEvtListHead()), before);
}

// A stop in add turns the Active window to util.c with line 8 the PC row;
// a CPU reset turns it back to main.c.
TEST_F(SrcSession, AStopInAnotherFileTurnsTheWindowToIt) {
    ASSERT_TRUE(sess->runTo(0x0040));
    CMdiWndBase* w = activeSource();
    ASSERT_TRUE(w);
    EXPECT_EQ(titleOf(w->m_hWnd), "Source (util.c)");
    CSrView* v = view();
    ASSERT_TRUE(v);
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_PC), 8).text, ">");
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_TEXT), 8).backColour, COLORREF(SRC_YELLOW));
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_PC), 9).text, " ");
    VcCaretCell caret{};
    ASSERT_EQ(SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&caret)), 0);
    EXPECT_EQ(caret.row, 8) << "the caret on the PC line";
    EXPECT_TRUE(sess->grab(w->m_hWnd, "src_view_util.png"));
    resetCpu();
    EXPECT_EQ(titleOf(w->m_hWnd), "Source (main.c)");
}

// View > Mix: line 27's instructions follow it in dark green, numbered by
// their addresses in grey, ">" on the stop PC's; Mix off again keeps the
// caret on the source line.
TEST_F(SrcSession, MixShowsTheInstructionsUnderTheirLines) {
    CSrView* v = view();
    ASSERT_TRUE(v);
    SendMessageA(v->m_hWnd, WM_COMMAND, ID_SRC_MIX, 0);
    ASSERT_EQ(v->DisplayMode(), SRC_MODE_MIX);
    const int32_t line27 = v->FindLineRow(27);
    ASSERT_GT(line27, 0);
    const int32_t first = line27 + 1;
    ASSERT_TRUE(v->IsDisasmRow(first));
    EXPECT_EQ(v->GetRowValue(first), 0x0010u);
    const guitest::PaintedRow number = paintedRow(v->Grid(IDC_SRC_NUMBERS), first);
    EXPECT_EQ(number.text, "0010 ");
    EXPECT_EQ(number.textAt(0), COLORREF(SRC_GREY));
    const guitest::PaintedRow text = paintedRow(v->Grid(IDC_SRC_TEXT), first);
    EXPECT_EQ(text.textColour, COLORREF(SRC_DARKGREEN));
    uint8_t code = 0;
    ASSERT_EQ(mmReadBytes(0x0010, &code, 1), 0);
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", code);
    EXPECT_EQ(text.text.find_first_not_of(' '), 8u) << text.text;
    EXPECT_EQ(text.text.compare(8, 2, hex), 0) << text.text;
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_PC), first).text, ">");
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_PC), line27).text, " ") << "the source row without it";
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_NUMBERS), line27).text, "   27 ");
    // The rows after line 27's instructions are line 28 and its own.
    const int32_t line28 = v->FindLineRow(28);
    ASSERT_GT(line28, first);
    for (int32_t r = first; r < line28; ++r)
        EXPECT_TRUE(v->IsDisasmRow(r)) << r;
    EXPECT_TRUE(sess->grab(activeSource()->m_hWnd, "src_view_mix.png"));

    VcCaretCell on{first + 1, 0, 0};
    SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_BEGINEDIT, VCP_NONE, reinterpret_cast<LPARAM>(&on));
    VcCaretCell was{};
    ASSERT_EQ(SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&was)), 0);
    ASSERT_EQ(was.row, first + 1);
    SendMessageA(v->m_hWnd, WM_COMMAND, ID_SRC_MIX, 0);
    EXPECT_EQ(v->DisplayMode(), SRC_MODE_SOURCE);
    VcCaretCell caret{};
    ASSERT_EQ(SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&caret)), 0);
    EXPECT_EQ(caret.row, 27) << "the caret's source line";
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_NUMBERS), 28).text, "   28 ");
}

// Stopped in a loop outside every source line: the window keeps its file
// and shows no PC mark.
TEST_F(SrcSession, AStopOutsideTheSourcesLeavesNoPcMark) {
    ASSERT_TRUE(sess->runLoop());
    sess->forgetStops();
    sess->chooseMenu(ID_RUN_STOP);
    uint32_t pc = 0;
    ASSERT_TRUE(sess->waitAfterStop(10000, nullptr, &pc));
    EXPECT_EQ(pc, 0x0030u);
    CMdiWndBase* w = activeSource();
    ASSERT_TRUE(w);
    EXPECT_EQ(titleOf(w->m_hWnd), "Source (main.c)");
    for (const guitest::PaintedRow& r : paintedRows(view()->Grid(IDC_SRC_PC)))
        EXPECT_NE(r.text, ">") << "row " << r.row;
}

// File > Open of a plain text file while an Active window exists opens a
// Static window in text mode: numbered lines, no marks, one empty last
// line after a final newline.
TEST_F(SrcSession, APlainFileOpensStaticAsText) {
    const std::string dir = mvx_test_temp_dir("srctext");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/notes.txt";
    std::ofstream(path) << "first\n\tsecond\nthird\n";
    const HWND frame = srcOpenFileCmd(path.c_str());
    ASSERT_TRUE(frame);
    CSrView* v = srcViewOf(frame);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->DisplayMode(), SRC_MODE_TEXT);
    EXPECT_EQ(v->GetFrameMode(), MDI_MODE_STATIC);
    EXPECT_EQ(v->TextLines().size(), 4u);
    EXPECT_NE(titleOf(frame).find("(notes.txt)"), std::string::npos) << titleOf(frame);
    const std::vector<guitest::PaintedRow> numbers = paintedRows(v->Grid(IDC_SRC_NUMBERS));
    ASSERT_GE(numbers.size(), 4u);
    EXPECT_EQ(numbers[0].text, "    1 ");
    EXPECT_EQ(numbers[3].text, "    4 ");
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_TEXT), 2).text, "        second");
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_MARKS), 1).text, "");
    EXPECT_EQ(paintedRow(v->Grid(IDC_SRC_PC), 1).text, " ");
    EXPECT_TRUE(activeSource() && activeSource()->m_hWnd != frame) << "the Active one stays";
    SendMessageA(frame, WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
    fs::remove_all(dir);
}

// A source file of 70,000 lines shows 65,535: the kernel's count stops
// there; the end of the file is reachable and its last page full.
TEST_F(SrcSession, ASourceFileBeyond65535LinesShows65535) {
    const std::string dir = mvx_test_temp_dir("srcbig");
    ASSERT_FALSE(dir.empty());
    {
        std::ofstream big(dir + "/big.c");
        for (int i = 1; i <= 70000; ++i)
            big << "int v" << i << ";\n";
    }
    const std::string text = "chip 3103\nprogram 0x0100\ninfo naming=1 startup=0 cc=0 cap=1 rlc=0\n"
                             "section .text 0x0000 code\n  bytes 10 00 FF FF\n"
                             "  bytes 00 00 00 00 00 00 00 00 00 00 00 00\n"
                             "  bytes 00 00 00 00 00 00 00 00\n"
                             "file big.c\nfunc f int 0x0010 0x08 base=1 close=65000 frame=0\n"
                             "  line 1 0x0010\n  line 65000 0x0014\nend\n";
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(LmfGenBuild(text, false, &bytes, &err)) << err;
    const std::string lmf = dir + "/big.lmf";
    std::ofstream(lmf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               std::streamsize(bytes.size()));
    dnlRequest r{};
    ASSERT_TRUE(downloaded(dnlLoadFile(lmf.c_str(), r, 1)));
    if (!activeSource()) sess->chooseMenu(ID_BROWSE_SOURCE);
    CSrView* v = view();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->LineCount(), 65535u);
    VcRange rows{};
    SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&rows));
    EXPECT_EQ(rows.count, 65535);
    v->EnsureLineVisible(65535);
    const std::vector<guitest::PaintedRow> last = paintedRows(v->Grid(IDC_SRC_TEXT));
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().row, 65535);
    EXPECT_EQ(last.back().text, "int v65535;");
    EXPECT_GT(last.size(), 3u) << "the last page full";
    ASSERT_TRUE(downloaded(sess->downloadDemo()));
    fs::remove_all(dir);
}

// An address typed into the SourceText dialog whose function has a name of
// 2,000 characters (the longest a program keeps is 2,047) resolves to its
// file and line.
TEST_F(SrcSession, AnAddressInAFunctionWithALongNameResolves) {
    const std::string dir = mvx_test_temp_dir("srclong");
    ASSERT_FALSE(dir.empty());
    const std::string name(2000, 'f');
    const std::string text = "chip 3103\nprogram 0x0100\ninfo naming=1 startup=0 cc=0 cap=1 rlc=0\n"
                             "section .text 0x0000 code\n  bytes 10 00 FF FF\n"
                             "  bytes 00 00 00 00 00 00 00 00 00 00 00 00\n"
                             "  bytes 00 00 00 00 00 00 00 00\n"
                             "file long.c\nfunc " + name + " int 0x0010 0x08 base=1 close=3 frame=0\n"
                             "  line 1 0x0010\n  line 3 0x0014\nend\n";
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(LmfGenBuild(text, false, &bytes, &err)) << err;
    const std::string lmf = dir + "/long.lmf";
    std::ofstream(lmf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               std::streamsize(bytes.size()));
    dnlRequest r{};
    ASSERT_TRUE(downloaded(dnlLoadFile(lmf.c_str(), r, 1)));
    srcPosRec rec{};
    EXPECT_EQ(srcResolvePosText("14", 1, &rec), 0u);
    EXPECT_STREQ(rec.file, "long.c");
    EXPECT_EQ(rec.line, 3u);
    // The disassembly row's label: the name ("_" first) cut to 15 characters.
    const HWND das = dasOpenWindow(0x0010);
    mvxtest::pumpPending();
    CDaView* v = das ? dasViewOf(das) : nullptr;
    ASSERT_NE(v, nullptr);
    v->ShowAddress(0x0010, true);
    const HWND rows = v->Grid(IDC_DAS_TEXT);
    const int32_t top = int32_t(SendMessageA(rows, VCM_GETTOPROW, 0, 0));
    EXPECT_EQ(guitest::paintedRow(rows, top).text.substr(0, 16), "_" + std::string(14, 'f') + " ");
    SendMessageA(das, WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
    ASSERT_TRUE(downloaded(sess->downloadDemo()));
    fs::remove_all(dir);
}

// The module and main.c alone in a folder, downloaded with an empty source
// path; the path and the demo are back at the end.
struct ModuleAlone {
    ModuleAlone(const char* prefix, guitest::GuiSession* s) : dir(mvx_test_temp_dir(prefix)), sess(s) {
        if (dir.empty()) return;
        fs::copy_file(MVX_PROGRAM_AT("/demo0103.lmf"), dir + "/demo0103.lmf");
        fs::copy_file(MVX_PROGRAM_AT("/main.c"), dir + "/main.c");
        CPathList& list = optSourcePathList();
        for (int i = 0; i < list.GetCount(); ++i)
            saved.push_back(list.GetAt(i));
        list.RemoveAll();
        dnlRequest r{};
        ok = downloaded(dnlLoadFile((dir + "/demo0103.lmf").c_str(), r, 1));
        list.BuildSearchPath();
    }
    ~ModuleAlone() {
        if (dir.empty()) return;
        CPathList& list = optSourcePathList();
        list.RemoveAll();
        for (const std::string& p : saved)
            list.AddUnique(p.c_str());
        EXPECT_TRUE(downloaded(sess->downloadDemo()));
        list.BuildSearchPath();
        fs::remove_all(dir);
    }
    bool loaded() const { return ok; }
    std::string dir;
    guitest::GuiSession* sess;
    std::vector<std::string> saved;
    bool ok = false;
};

// A Static window asked to show util.c, off the source path, is closed
// while the open dialog asks for the file: choosing it then changes
// nothing of the closed window.
TEST_F(SrcSession, YAWindowClosedWhileItsFileIsAskedForIsLeftAlone) {
    ModuleAlone alone("srcgone", sess);
    ASSERT_TRUE(alone.loaded());
    const std::string& mod = alone.dir;
    const HWND frame = srcCreateWindow(1, (mod + "/main.c").c_str(), nullptr, 0);
    ASSERT_TRUE(frame);
    const std::string util = MVX_PROGRAM_AT("/util.c");
    {
        BoxScript script;
        script.act([&](HWND dlg) {
            SendMessageA(frame, WM_CLOSE, 0, 0);
            mvxtest::pumpPending();
            SetWindowTextA(mvxtest::findById(dlg, IDC_FDLG_NAME), util.c_str());
            return IDOK;
        });
        SendMessageA(frame, WM_SR_SHOWLINE, 3, reinterpret_cast<LPARAM>("util.c"));
        EXPECT_EQ(script.unanswered(), 0u);
    }
    mvxtest::pumpPending();
    EXPECT_FALSE(IsWindow(frame));
}

// The module and main.c alone in a folder: a stop in add asks for util.c
// (its name preset); after Cancel the next stop asks nothing; a jump still
// asks. Last in the process: the refusal is kept until the program ends.
TEST_F(SrcSession, ZFileOffTheSourcePathIsAskedForOnceWhileFollowing) {
    const std::string mod = mvx_test_temp_dir("srcmod");
    ASSERT_FALSE(mod.empty());
    fs::copy_file(MVX_PROGRAM_AT("/demo0103.lmf"), mod + "/demo0103.lmf");
    fs::copy_file(MVX_PROGRAM_AT("/main.c"), mod + "/main.c");
    CPathList& list = optSourcePathList();
    std::vector<std::string> saved;
    for (int i = 0; i < list.GetCount(); ++i)
        saved.push_back(list.GetAt(i));
    list.RemoveAll();
    dnlRequest r{};
    ASSERT_TRUE(downloaded(dnlLoadFile((mod + "/demo0103.lmf").c_str(), r, 1)));
    list.BuildSearchPath();
    resetCpu();
    if (!activeSource()) sess->chooseMenu(ID_BROWSE_SOURCE);
    CMdiWndBase* w = activeSource();
    ASSERT_TRUE(w);
    EXPECT_EQ(titleOf(w->m_hWnd), "Source (main.c)");
    {
        BoxScript script;
        script.answer(IDCANCEL);
        ASSERT_TRUE(sess->runTo(0x0040));
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, "util.c") << "the name preset";
    }
    {
        BoxScript script; // nothing may be shown
        resetCpu();
        ASSERT_TRUE(sess->runTo(0x0040));
        EXPECT_TRUE(script.shown().empty());
    }
    EXPECT_EQ(titleOf(w->m_hWnd), "Source (main.c)") << "the window kept its file";
    {
        BoxScript script;
        script.answer(IDCANCEL);
        EXPECT_FALSE(srcJumpToAddress(0x0040, 1));
        EXPECT_EQ(script.shown().size(), 1u) << "a jump still asks";
    }
    list.RemoveAll();
    for (const std::string& p : saved)
        list.AddUnique(p.c_str());
    ASSERT_TRUE(downloaded(sess->downloadDemo()));
    list.BuildSearchPath();
    fs::remove_all(mod);
}

} // namespace
