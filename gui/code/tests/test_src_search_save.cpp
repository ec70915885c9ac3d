// The Source Search, Save As and the "Source" project sections over the
// session with demo0103 stopped at 0x0010 and real source windows.
#include "src_frame.h"
#include "src_project.h"
#include "src_save.h"
#include "src_search.h"
#include "src_textdlg.h"
#include "src_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "res/filedlg_ids.h"
#include "res/shell_ids.h"
#include "util/utl.h"

#include <fdlg_model.h>
#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file, one element per line without its newline. A final newline adds no empty
// last element, and a file that cannot be opened gives an empty vector, so check the size before
// indexing.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// A private folder for the test's files, gone at the end.
std::string g_tmp;

// The unnamed stream closes at the end of its statement, so the text is on disk before the path is
// returned. An existing file of that name is cut to TEXT. Needs g_tmp, which SetUp fills.
std::string tempFile(const std::string& name, const std::string& text = "") {
    const std::string p = g_tmp + "/" + name;
    std::ofstream(p) << text;
    return p;
}

// The session and its downloaded demo are shared by the tests; the CPU reset, the default settings
// and the folder are renewed for each one, so no test depends on what an earlier one left open or
// stored.
class SrcSearchSave : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        // Set only after the check below passes: a failed download leaves SetUp at the ASSERT, and
        // the next test tries again.
        static bool loaded = false;
        if (!loaded) {
            const uint32_t rc = s->downloadDemo();
            // Only the upper 16 bits count as failure. A result of 0x00000012 passes, 0x00010000
            // does not.
            ASSERT_EQ(rc & 0xFFFF0000u, 0u) << std::hex << rc;
            loaded = true;
        }
        s->chooseMenu(ID_RUN_CPURESET);
        // Drops the search text an earlier test stored; the Forward test asserts that there is
        // none at its start.
        srcResetSettings();
        g_tmp = mvx_test_temp_dir("srcsave");
        ASSERT_FALSE(g_tmp.empty());
    }
    void TearDown() override {
        // Windows go before the folder whose files they may show. gtest runs TearDown even after a
        // fatal failure in SetUp, hence the null check on the frame below.
        closeAll();
        if (frmCore()) frmCore()->SetPrjPath("");
        std::filesystem::remove_all(g_tmp);
    }
    void closeAll() {
        CMvFrmCore* core = frmCore();
        // The windows are gathered before the first is closed, so the loop does not walk a list
        // that shrinks under it.
        CPtrArray all;
        const int n = core ? core->CollectKind(MDI_KIND_SOURCE, all) : 0;
        for (int i = 0; i < n; ++i)
            SendMessageA(static_cast<CWnd*>(all.GetAt(i))->m_hWnd, WM_CLOSE, 0, 0);
        mvxtest::pumpPending();
        // The search dialog is no source window and CollectKind does not bring it, so it is
        // cancelled on its own.
        if (CSrcSearchDlg* d = srcGetSearchDlg()) d->OnCancel();
    }
    // The Active source window at the PC (main.c line 27).
    CSrView* openAtPc() {
        // Without a file name the window opens at the PC, which SetUp has reset. The result is
        // null when no window came up, so callers assert it before use.
        const HWND frame = srcOpenFileDlg(nullptr, 0);
        mvxtest::pumpPending();
        return frame ? srcViewOf(frame) : nullptr;
    }
    guitest::GuiSession* s = nullptr;
};

// Types TEXT into the SourceText dialog that the next modal loop shows and
// presses OK there.
std::string g_moveText;
void typeInNextTextDlg(const std::string& text) {
    // Kept in a global because the message is handled after this function has returned, when the
    // caller's string may be gone.
    g_moveText = text;
    // The static's initializer registers the class once per process; a second registration under
    // the same name would fail.
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg != WM_USER + 0x7002) return DefWindowProcA(w, msg, wp, lp);
            // Looked up when the message is dispatched, not when it is posted: by then the modal
            // dialog is up and is the active window.
            const HWND dlg = GetActiveWindow();
            SetDlgItemTextA(dlg, IDC_STXT_TO, g_moveText.c_str());
            // Posted, so that the dialog handles OK only after this procedure has returned and the
            // helper window is gone.
            PostMessageA(dlg, WM_COMMAND, IDOK, 0);
            DestroyWindow(w);
            return 0;
        };
        wc.lpszClassName = "SrcMoveTyper";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    HWND w = CreateWindowExA(0, "SrcMoveTyper", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(), nullptr,
                             nullptr);
    // The message waits in the queue until the dialog's own loop fetches it. Call this directly
    // before the command that opens the dialog: pumping in between would use it up with no dialog
    // there.
    PostMessageA(w, WM_USER + 0x7002, 0, 0);
}

struct Hit {
    int32_t line, start, end;
};

// On a miss the zeros stay, so callers compare the line with 0 and need no second result.
Hit findIn(CSrcSearchCtx& c, int down) {
    Hit h{0, 0, 0};
    if (!(down ? c.FindDown() : c.FindUp())) return h;
    c.GetFound(&h.line, &h.start, &h.end);
    return h;
}

TEST_F(SrcSearchSave, TheSearchPassFindsDownAndUpWithoutWrapping) {
    CSrcSearchCtx c;
    c.SetFile(MVX_PROGRAM_AT("/main.c"), 8, "sum", 1);
    EXPECT_GE(c.Program(), 0) << "a program's file is read from the kernel";
    c.SetStart(27, 0);
    const Hit want[] = {{28, 8, 11}, {31, 8, 11}, {31, 18, 21}, {33, 18, 21}, {34, 11, 14}};
    for (const Hit& w : want) {
        const Hit h = findIn(c, 1);
        EXPECT_EQ(h.line, w.line);
        EXPECT_EQ(h.start, w.start);
        EXPECT_EQ(h.end, w.end);
        c.SetStart(h.line, h.end);
    }
    EXPECT_EQ(findIn(c, 1).line, 0) << "no wrap-around at the end";

    CSrcSearchCtx up;
    up.SetFile(MVX_PROGRAM_AT("/main.c"), 8, "MAIN", 0);
    up.SetStart(35, 0);
    const Hit m = findIn(up, 0);
    EXPECT_EQ(m.line, 25);
    EXPECT_EQ(m.start, 4);
    CSrcSearchCtx exact;
    exact.SetFile(MVX_PROGRAM_AT("/main.c"), 8, "MAIN", 1);
    exact.SetStart(35, 0);
    EXPECT_EQ(findIn(exact, 0).line, 0) << "with Match Case only MAIN";

    const std::string plain = tempFile("plain.txt", "abcabc\nx\ta\tb\n");
    CSrcSearchCtx p;
    p.SetFile(plain.c_str(), 8, "bc", 1);
    EXPECT_EQ(p.Program(), -1);
    // "abcabc" holds "bc" at 1 and at 4. Upwards from column 6 the nearer one, 4, must win over
    // the first in the line.
    p.SetStart(1, 6);
    const Hit bc = findIn(p, 0);
    EXPECT_EQ(bc.line, 1);
    EXPECT_EQ(bc.start, 4) << "the last occurrence before the start";
    CSrcSearchCtx t;
    t.SetFile(plain.c_str(), 8, "a\tb", 1);
    const Hit tab = findIn(t, 1);
    EXPECT_EQ(tab.line, 2);
    // With tabs of 8 the "x" is at column 0 and the "a" at 8. The match is three characters long,
    // so the end is 11, though the "b" itself is shown at column 16.
    EXPECT_EQ(tab.start, 8);
    EXPECT_EQ(tab.end, 8 + 3) << "the end counts characters, not columns";
}

TEST_F(SrcSearchSave, FindNextSelectsTheHitsAndReportsTheMissQuoted) {
    CSrView* v = openAtPc();
    ASSERT_TRUE(v);
    v->SetCaretLine(27, 0, 0);
    srcSearchSettings st{};
    srcLoadSearchSettings(&st);
    strcpy(st.text, "sum");
    srcOpenSearchDlg(v->m_hWnd, &st);
    CSrcSearchDlg* d = srcGetSearchDlg();
    ASSERT_TRUE(d);
    const uint32_t want[][3] = {{28, 8, 11}, {31, 8, 11}, {31, 18, 21}, {33, 18, 21}, {34, 11, 14}};
    for (const auto& w : want) {
        mvxtest::click(mvxtest::findById(d->m_hWnd, IDOK));
        mvxtest::pumpPending();
        uint32_t line = 0;
        uint16_t a = 0, b = 0;
        v->GetCaretLinePos(&line, &a, &b);
        EXPECT_EQ(line, w[0]);
        EXPECT_EQ(a, w[1]);
        EXPECT_EQ(b, w[2]);
    }
    mvxtest::BoxScript boxes;
    // The answer is queued before the click, because the message box is modal and the click does
    // not return until it is closed.
    boxes.answer(IDOK);
    mvxtest::click(mvxtest::findById(d->m_hWnd, IDOK));
    mvxtest::pumpPending();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("\"sum\" not found."), std::string::npos)
        << boxes.shown()[0].text;
    uint32_t line = 0;
    v->GetCaretLinePos(&line, nullptr, nullptr);
    EXPECT_EQ(line, 34u) << "the caret stays";
    EXPECT_EQ(srcSearchTextHistory().GetAt(0), std::string("sum"));

    // During Go && Go on the Active window Find Next is disabled.
    SendMessageA(d->m_hWnd, WM_FR_BEFORERUN, ID_RUN_GOGO, 0);
    EXPECT_FALSE(IsWindowEnabled(mvxtest::findById(d->m_hWnd, IDOK)));
    SendMessageA(d->m_hWnd, WM_FR_AFTERSTOP, ID_RUN_GO, 0);
    EXPECT_TRUE(IsWindowEnabled(mvxtest::findById(d->m_hWnd, IDOK)));
    // The platform's name goes into the picture's file name, so runs on different platforms do not
    // overwrite each other.
    const char* platform = getenv("QT_QPA_PLATFORM");
    EXPECT_TRUE(mvxtest::grab(d->m_hWnd, std::string("SourceSearch-") + (platform ? platform : "default") + ".png"));
    d->OnCancel();
    EXPECT_FALSE(srcGetSearchDlg());
}

TEST_F(SrcSearchSave, ForwardWithoutATextOpensTheDialogAndWithOneSearches) {
    CSrView* v = openAtPc();
    ASSERT_TRUE(v);
    v->SetCaretLine(27, 0, 0);
    ASSERT_FALSE(srcHasSearchText());
    SendMessageA(v->m_hWnd, WM_COMMAND, IDC_SRC_FORWARD, 0);
    ASSERT_TRUE(srcGetSearchDlg()) << "no text: the dialog";
    srcGetSearchDlg()->OnCancel();
    srcSearchSettings st{};
    srcLoadSearchSettings(&st);
    strcpy(st.text, "ticks");
    // Forward takes its text from the stored settings, so saving them is enough to make it search
    // without a dialog.
    srcSaveSearchSettings(&st);
    SendMessageA(v->m_hWnd, WM_COMMAND, IDC_SRC_FORWARD, 0);
    EXPECT_FALSE(srcGetSearchDlg());
    uint32_t line = 0;
    v->GetCaretLinePos(&line, nullptr, nullptr);
    EXPECT_EQ(line, 33u);
}

TEST_F(SrcSearchSave, SaveAsWritesMarkedLinesAndTheirInstructions) {
    CSrView* v = openAtPc();
    ASSERT_TRUE(v);
    const std::string all = tempFile("all.svw");
    FILE* f = fopen(all.c_str(), "w");
    ASSERT_TRUE(f);
    // 0xFFFF stands for an open end: the writer stops by itself at the file's last line, 35.
    EXPECT_EQ(srcWriteLines(v, f, 1, 0xFFFF), 0u);
    fclose(f);
    const std::vector<std::string> lines = linesOf(all);
    ASSERT_GE(lines.size(), 3u);
    // The heading takes index 0, so lines[n] is source line n. In each line column 0 is the mark,
    // column 2 the PC and columns 4 to 8 the right-aligned number.
    EXPECT_EQ(lines[0], "[Source]");
    EXPECT_EQ(lines[26], "       26  {");
    EXPECT_EQ(lines[27], "* >    27      int i;");
    EXPECT_EQ(lines.back().substr(4, 5), "   35") << "up to the file's last line";

    const std::string two = tempFile("two.svw");
    f = fopen(two.c_str(), "w");
    EXPECT_EQ(srcWriteLines(v, f, 30, 31), 0u);
    fclose(f);
    EXPECT_EQ(linesOf(two).size(), 3u);

    v->SetDisplayMode(SRC_MODE_MIX);
    v->Rebuild();
    const std::string mix = tempFile("mix.svw");
    f = fopen(mix.c_str(), "w");
    EXPECT_EQ(srcWriteLines(v, f, 27, 27), 0u);
    fclose(f);
    const std::vector<std::string> m = linesOf(mix);
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[1].substr(0, 4), "*   ") << "no PC mark on the source line in Mix";
    EXPECT_EQ(m[2].substr(0, 9), "* > 0010 ") << m[2];
}

TEST_F(SrcSearchSave, ProjectSectionsForActiveAndStaticWindows) {
    CSrView* active = openAtPc();
    ASSERT_TRUE(active);
    const std::string util = MVX_PROGRAM_AT("/main.c");
    const HWND s1 = srcCreateWindow(1, util.c_str(), nullptr, 0);
    const HWND s2 = srcCreateWindow(1, util.c_str(), nullptr, 0);
    const HWND hold = srcCreateWindow(1, util.c_str(), nullptr, 0);
    ASSERT_TRUE(s1 && s2 && hold);
    for (HWND w : {s1, s2, hold})
        SendMessageA(srcViewOf(w)->m_hWnd, WM_SR_SHOWLINE, 30, reinterpret_cast<LPARAM>(util.c_str()));
    static_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(hold))->SetMode(MDI_MODE_HOLD);
    srcViewOf(s2)->SetDisplayMode(SRC_MODE_MIX);
    const std::string prj = tempFile("sections.pri");
    // DispFile is written relative to the project's folder, so the path must be set before saving;
    // the check below builds the same relative form.
    frmCore()->SetPrjPath((g_tmp + "/sections.prj").c_str());
    prjKeyCtx ctx{};
    snprintf(ctx.path, sizeof ctx.path, "%s", prj.c_str());
    ASSERT_EQ(srcSaveProject(&ctx), 0);
    std::ifstream in(prj);
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    EXPECT_NE(t.find("[Source]"), std::string::npos);
    EXPECT_NE(t.find("[Source1]"), std::string::npos);
    EXPECT_NE(t.find("[Source2]"), std::string::npos);
    EXPECT_EQ(t.find("[Source3]"), std::string::npos) << "Hold windows are not saved";
    EXPECT_NE(t.find("Case=ON"), std::string::npos);
    char rel[600] = "";
    utlMakeRelPath(rel, (g_tmp + "/").c_str(), util.c_str());
    EXPECT_NE(t.find(std::string("DispFile=") + rel), std::string::npos) << t;
    EXPECT_NE(t.find("Mode=Mix"), std::string::npos);

    // Reopened: Source2 mixed; without "Case" Match Case is on.
    closeAll();
    srcSearchSettings st{};
    srcLoadSearchSettings(&st);
    // Stored as off and then its key removed from the file, so that a 1 after loading can only
    // come from the load's own default.
    st.matchCase = 0;
    srcSaveSearchSettings(&st);
    WritePrivateProfileStringA("Source", "Case", nullptr, prj.c_str());
    // The missing key is the section's result; the windows come back all the same.
    EXPECT_NE(srcLoadProject(&ctx), 0);
    srcLoadSearchSettings(&st);
    EXPECT_EQ(st.matchCase, 1);
    CPtrArray all;
    // The Active window and the two Static ones; the Hold window was not saved and does not
    // return.
    ASSERT_EQ(frmCore()->CollectKind(MDI_KIND_SOURCE, all), 3);
    int mixed = 0;
    for (int i = 0; i < 3; ++i)
        mixed += srcViewOf(static_cast<CWnd*>(all.GetAt(i))->m_hWnd)->DisplayMode() == SRC_MODE_MIX;
    EXPECT_EQ(mixed, 1);

    // Without an Active window "Source" says Window=Hide.
    closeAll();
    ASSERT_EQ(srcSaveProject(&ctx), 0);
    char window[32] = "";
    GetPrivateProfileStringA("Source", "Window", "", window, sizeof window, prj.c_str());
    EXPECT_STREQ(window, "Hide");
}

// View > Move...: a line of the shown file and a file#line.
TEST_F(SrcSearchSave, MoveShowsTheChosenLine) {
    CSrView* v = openAtPc();
    ASSERT_TRUE(v);
    // Must come before the SendMessage, which does not return until the dialog has been closed.
    typeInNextTextDlg("30");
    SendMessageA(v->m_hWnd, WM_COMMAND, ID_VIEW_MOVE, 0);
    mvxtest::pumpPending();
    uint32_t line = 0;
    v->GetCaretLinePos(&line, nullptr, nullptr);
    EXPECT_EQ(line, 30u);
    char path[600] = "";
    v->GetFileName(path, 0);
    EXPECT_STREQ(path, "main.c");
    typeInNextTextDlg("util.c#8");
    SendMessageA(v->m_hWnd, WM_COMMAND, ID_VIEW_MOVE, 0);
    mvxtest::pumpPending();
    v->GetFileName(path, 0);
    EXPECT_STREQ(path, "util.c");
    v->GetCaretLinePos(&line, nullptr, nullptr);
    EXPECT_EQ(line, 8u);
}

// Save As through its dialog with the remembered range: Specify 30 to 31
// writes two lines; Screen in Mix writes the shown lines whole with their
// instructions.
TEST_F(SrcSearchSave, SaveAsWritesTheRememberedRange) {
    CSrView* v = openAtPc();
    ASSERT_TRUE(v);
    const std::string out = tempFile("range.svw");
    auto saveWith = [&](int32_t mode, const char* start, const char* end) {
        fdlgRange r;
        r.mode = mode;
        r.start = start;
        r.end = end;
        // The dialog takes its range from what is remembered for source windows, so the script
        // only has to fill in the name and press OK.
        fdlgSetKindRange(FDLG_SOURCE, &r);
        mvxtest::BoxScript boxes;
        boxes.act([&](HWND dlg) {
            SetDlgItemTextA(dlg, IDC_FDLG_NAME, out.c_str());
            return IDOK;
        });
        srcSaveLines(v->m_hWnd);
        return linesOf(out);
    };
    std::vector<std::string> l = saveWith(FDLG_RANGE_SPECIFY, "30", "31");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1].substr(4, 5), "   30");
    EXPECT_EQ(l[2].substr(4, 5), "   31");

    v->SetDisplayMode(SRC_MODE_MIX);
    v->Rebuild();
    mvxtest::pumpPending();
    l = saveWith(FDLG_RANGE_SHOT, "", "");
    ASSERT_GE(l.size(), 3u);
    bool instruction = false;
    for (const std::string& line : l)
        instruction = instruction || line.rfind("* > 0010 ", 0) == 0;
    EXPECT_TRUE(instruction) << "the PC's instruction row";
    // Whole lines from the top row's line to the bottom row's.
    const HWND grid = v->Grid(IDC_SRC_TEXT);
    const uint32_t top = v->LineOfRow(int32_t(SendMessageA(grid, VCM_GETTOPROW, 0, 0)));
    const uint32_t bottom = v->LineOfRow(int32_t(SendMessageA(grid, VCM_GETBOTTOMROW, 0, 0)));
    std::vector<uint32_t> sourceLines;
    // Starts at 1 to skip the heading. Line numbers are right-aligned in five columns, so with 35
    // lines column 4 is blank ("   27"), while an address such as "0010" begins there.
    for (size_t i = 1; i < l.size(); ++i)
        if (l[i].size() > 9 && l[i][4] == ' ') // a line number, not an address
            sourceLines.push_back(uint32_t(std::stoul(l[i].substr(4, 5))));
    ASSERT_FALSE(sourceLines.empty());
    EXPECT_EQ(sourceLines.front(), top);
    EXPECT_EQ(sourceLines.back(), bottom);
    EXPECT_EQ(sourceLines.size(), bottom - top + 1);
    EXPECT_NE(l.back().rfind("* ", 0), std::string::npos) << "the last line's instructions too";
}

// A window closed while the progress dialog of a long save pumps its
// messages ends the save: the lines up to then stay, nothing more is read
// from the closed view.
TEST_F(SrcSearchSave, SaveAsEndsWhenTheWindowClosesUnderIt) {
    // Opened here rather than through openAtPc because the frame's handle is needed, to post the
    // close and to check afterwards that the window is gone.
    const HWND frame = srcOpenFileDlg(nullptr, 0);
    mvxtest::pumpPending();
    CSrView* v = frame ? srcViewOf(frame) : nullptr;
    ASSERT_TRUE(v);
    const std::string out = tempFile("closed.svw");
    FILE* f = fopen(out.c_str(), "w");
    ASSERT_TRUE(f);
    // Posted, not sent: the close stays in the queue until srcWriteLines pumps messages, and so
    // arrives in the middle of the save.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    // The save still returns 0 when it is cut short. The view is closed by then, so v must not be
    // used after this call.
    EXPECT_EQ(srcWriteLines(v, f, 1, 0xFFFF), 0u);
    fclose(f);
    EXPECT_FALSE(IsWindow(frame));
    const std::vector<std::string> l = linesOf(out);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "[Source]");
    // A complete save would be 36 lines, the heading and 35 source lines; fewer shows that the
    // writing stopped early.
    EXPECT_LT(l.size(), 36u) << "lines written after the window closed";
}

} // namespace
