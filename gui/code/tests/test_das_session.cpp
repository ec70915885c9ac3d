// The disassembly window over demo0103 on a private hwsim, stopped at the
// reset PC 0x0010: what its grids paint, scrolling over the line cache,
// Move into an instruction, line assembly and Write in, the Assemble
// address dialog and the "Assemble" project sections.
#include "das_asm.h"
#include "das_cache.h"
#include "das_frame.h"
#include "das_view.h"
#include "mm_access.h"
#include "src_draw.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "util/envstore.h"
#include "util/nodelist.h"

#include <prjkeys.h>

#include <bnk_rules.h>
#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using guitest::paintedRow;
using guitest::paintedRows;

// A nonzero code can still mean success: codes that dnlIsAcceptedWarning takes are let through, so
// such a warning does not fail the fixture's SetUp.
bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

// Null stands both for a missing frame and for no open window of this kind. Tests rely on that to
// decide whether to open the window and to check that it is gone.
CMdiWndBase* activeDisasm() {
    return frmCore() ? frmCore()->FindWndOfKind(MDI_KIND_DISASM) : nullptr;
}

std::string titleOf(HWND w) {
    char t[256] = "";
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// A file that cannot be opened gives an empty string and no error, so it shows up as a failed
// comparison in the calling test.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One GUI session and one download of the demo serve all tests of this fixture. Each test starts
// after a CPU reset with the disassembly window open, even if the test before closed it. SetUp
// writes no target memory itself, so a test that needs certain bytes puts them there first.
class DasSession : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        // loaded_ is static because gtest builds a new fixture object for each test. It is set
        // only after the assertion has passed, so the next test tries again after a failed
        // download.
        if (!loaded_) {
            ASSERT_TRUE(downloaded(s.downloadDemo()));
            loaded_ = true;
        }
        sess->chooseMenu(ID_RUN_CPURESET);
        mvxtest::pumpPending();
        if (!activeDisasm()) sess->chooseMenu(ID_BROWSE_ASSEMBLE);
        mvxtest::pumpPending();
    }
    void TearDown() override {
        // An ASSERT that fails while runLoop has the target running leaves the test at once.
        // Stopping here keeps the next test from starting with a running target.
        if (runIsRunning(runGetStateBits())) {
            sess->forgetStops();
            sess->chooseMenu(ID_RUN_STOP);
            EXPECT_TRUE(sess->waitAfterStop());
        }
        // OnRestore drops patches that were not written in, which would otherwise reach the next
        // test through the shared window. The view is null when a test has closed the window.
        if (CDaView* v = view()) v->OnRestore();
    }
    // Looked up on each call instead of being kept, because tests close the window and SetUp opens
    // a new one.
    CDaView* view() {
        CMdiWndBase* w = activeDisasm();
        return w ? dasViewOf(w->m_hWnd) : nullptr;
    }
    // Needs an open window: the result of view() is used without a null check.
    HWND grid(int id) { return view()->Grid(id); }
    guitest::GuiSession* sess = nullptr;
    static inline bool loaded_ = false;
};

TEST_F(DasSession, BrowseAssembleShowsTheStopPcRowWithLabelBytesAndMnemonic) {
    CMdiWndBase* w = activeDisasm();
    ASSERT_TRUE(w) << "Browse > Assemble opened no Active window";
    EXPECT_EQ(titleOf(w->m_hWnd), "Assemble");
    CDaView* v = view();
    ASSERT_TRUE(v);
    EXPECT_EQ(int32_t(SendMessageA(grid(IDC_DAS_TEXT), VCM_GETTOPROW, 0, 0)), 0x10);
    const guitest::PaintedRow mark = paintedRow(grid(IDC_DAS_MARKS), 0x10);
    EXPECT_EQ(mark.text, "*");
    EXPECT_EQ(mark.textAt(0), COLORREF(SRC_LIGHTGREY));
    EXPECT_EQ(paintedRow(grid(IDC_DAS_PC), 0x10).text, ">");
    EXPECT_EQ(paintedRow(grid(IDC_DAS_ADDRESS), 0x10).text, "0010");
    const guitest::PaintedRow text = paintedRow(grid(IDC_DAS_TEXT), 0x10);
    // Stops the test before the column checks below, since substr(27) throws on a text shorter
    // than 27 characters. The columns are: label from 0, bytes from 16, mnemonic from 27.
    ASSERT_GE(text.text.size(), 27u) << text.text;
    EXPECT_EQ(text.text.substr(0, 16), "_main           ");
    EXPECT_NE(text.text[16], ' ') << "bytes from column 16: " << text.text;
    EXPECT_EQ(text.text.substr(27), "XOR   A,[HL]");
    EXPECT_EQ(text.backColour, COLORREF(SRC_YELLOW));
    // main's rows further down: the call names its target, black on the view background.
    bool call = false;
    // The flag records that the row was met at all; without it the loop would pass silently if
    // 0x0018 were not on screen.
    for (const guitest::PaintedRow& r : paintedRows(grid(IDC_DAS_TEXT))) {
        if (v->RowToAddress(r.row) != 0x18) continue;
        call = true;
        // The start is clamped to the text's length, so a short row gives an empty string and a
        // failed comparison instead of an exception.
        EXPECT_EQ(r.text.substr(std::min<size_t>(27, r.text.size())), "CALL  !_add");
        // One column from each part of the row: label, bytes, mnemonic and operand. The mnemonic
        // field is six wide, so the operand of "CALL  !_add" starts at 27 + 6 = 33.
        for (int col : {0, 16, 27, 33})
            EXPECT_EQ(std::make_pair(r.textAt(col), r.backAt(col)),
                      std::make_pair(COLORREF(SRC_BLACK), uiGetViewBkColor()))
                << "column " << col;
    }
    EXPECT_TRUE(call) << "no row at 0x0018";
    EXPECT_TRUE(sess->grab(w->m_hWnd, "Assemble.png"));
}

// A stop shows the new PC in the Active window.
TEST_F(DasSession, TheActiveWindowFollowsAStop) {
    CDaView* v = view();
    // With 0x10 on top, 0x18 is already visible, so the view is first moved away; otherwise the
    // test could pass without the window following the stop.
    v->ShowAddress(0x200, true);
    ASSERT_TRUE(sess->runTo(0x18));
    mvxtest::pumpPending();
    bool shown = false;
    for (const guitest::PaintedRow& r : paintedRows(grid(IDC_DAS_PC)))
        if (v->RowToAddress(r.row) == 0x18) shown = r.text == ">";
    EXPECT_TRUE(shown) << "the stop PC's row is visible with its mark";
}

TEST_F(DasSession, AnUnmappedRowReadsStarsAndQuestionMarks) {
    uint32_t hole = 0;
    // Tries one range every 0x100 bytes and ends at the first one that is not mapped. Zero can
    // mean "none found" because the search starts at 0x1000.
    for (uint32_t a = 0x1000; a < 0xF000 && !hole; a += 0x100)
        if (!mmIsRangeMapped(a, a + 0x40)) hole = a;
    ASSERT_NE(hole, 0u) << "demo0103's map has no hole";
    CDaView* v = view();
    v->ShowAddress(hole, true);
    const int32_t top = int32_t(SendMessageA(grid(IDC_DAS_TEXT), VCM_GETTOPROW, 0, 0));
    EXPECT_EQ(v->RowToAddress(top), hole);
    EXPECT_EQ(paintedRow(grid(IDC_DAS_TEXT), top).text,
              std::string(16, ' ') + "**" + std::string(9, ' ') + "???");
}

TEST_F(DasSession, ScrollingCoversTheWholeSpaceWithAFlatCache) {
    CDaView* v = view();
    v->ShowAddress(0, true);
    ASSERT_EQ(v->Cache().FirstAddress(), 0u);
    // Above a cache at 0 nothing can be decoded.
    EXPECT_EQ(v->NeedRows(-5, 20), -1);
    const HWND text = grid(IDC_DAS_TEXT);
    size_t most = 0;
    uint32_t last = 0;
    // The page count is only an upper bound that keeps the test from hanging. If paging gets stuck
    // below the highest address, the loop runs out and the check of last after it fails.
    for (int page = 0; page < 40000; ++page) {
        SendMessageA(text, WM_VSCROLL, SB_PAGEDOWN, 0);
        // The scroll has to be handled and painted before the cache is measured, because the rows
        // on screen decide what it must hold.
        mvxtest::pumpPending();
        UpdateWindow(text);
        most = std::max<size_t>(most, size_t(v->Cache().Count()));
        const int32_t bottom = int32_t(SendMessageA(text, VCM_GETBOTTOMROW, 0, 0));
        const uint32_t a = v->RowToAddress(bottom);
        // Reaching the highest address is not enough to leave: one more page must leave the bottom
        // row there, which shows that paging does not run past the end.
        if (a == last && a == bnkGetMaxAddr()) break;
        ASSERT_GE(a, last) << "page " << page;
        last = a;
    }
    EXPECT_EQ(last, bnkGetMaxAddr()) << "paging down stops at the highest address";
    EXPECT_LE(most, size_t(DAS_WINDOW) + 8) << "the cache stays near 1 KB";
}

TEST_F(DasSession, MoveIntoAnInstructionDecodesFromThereOrShowsTheContainingOne) {
    CDaView* v = view();
    v->ShowAddress(0x10, true);
    // 0x0011 is inside XOR's... only when it is longer than a byte: find an
    // address inside a multi-byte instruction far from the cache end.
    CDaLineCache& c = v->Cache();
    int far = -1;
    for (int i = 1; i < c.Count() / 4 && far < 0; ++i)
        if (c.Line(i).length > 1) far = i;
    ASSERT_GE(far, 0);
    const uint32_t inside = c.Line(far).address + 1;
    v->MoveTo(inside);
    const int32_t top = int32_t(SendMessageA(grid(IDC_DAS_TEXT), VCM_GETTOPROW, 0, 0));
    EXPECT_EQ(v->RowToAddress(top), inside) << "decoded from the address itself";
    // Close to the cache's end the containing instruction is on top.
    const uint8_t call[] = {0x9A, 0x40, 0x00};
    // The instruction fills 0xFD80 to 0xFD82, so 0xFD81 is its middle byte. The bytes must be in
    // the target before ShowAddress below decodes this region.
    ASSERT_EQ(guiMemSetBytes(0xFD80, 3, call), 0u);
    v->ShowAddress(0xFB00, true);
    ASSERT_EQ(c.FirstAddress(), 0xFB00u);
    // Precondition of the second case: fewer than 512 bytes are cached after the address. If the
    // cache reached further, MoveTo might decode from the address itself, as in the first case.
    ASSERT_LT(c.LastByte() - 0xFD81, 512u);
    v->MoveTo(0xFD81);
    const int32_t top2 = int32_t(SendMessageA(grid(IDC_DAS_TEXT), VCM_GETTOPROW, 0, 0));
    EXPECT_EQ(v->RowToAddress(top2), 0xFD80u);
}

// Types TEXT at the caret's row from column 27 through real key messages.
void typeAt(HWND text, const char* what) {
    HWND field = GetFocus();
    // The focused window is used only if it is a child of this grid; otherwise the keys go to the
    // child with ID 1, so typing does not depend on who has the focus.
    if (!field || GetParent(field) != text) field = GetDlgItem(text, 1);
    ASSERT_TRUE(field);
    for (const char* p = what; *p; ++p)
        SendMessageA(field, WM_CHAR, WPARAM(uint8_t(*p)), 1);
}

// Returns the child with the lowest ID from 1 to 63, or a null handle if there is none, which
// callers must check.
HWND caretField(HWND text) {
    for (int id = 1; id < 64; ++id)
        if (HWND f = GetDlgItem(text, id)) return f;
    return HWND();
}

TEST_F(DasSession, LineAssemblyInRamTurnsRowsRedUntilWriteInPutsThemIntoTheTarget) {
    const uint8_t call[] = {0x9A, 0x40, 0x00};
    ASSERT_EQ(guiMemSetBytes(0xFC10, 3, call), 0u);
    CDaView* v = view();
    v->OnRestore();
    v->ShowAddress(0xFC10, true);
    // The replaced instruction must be three bytes long: NOP takes one, and the two left over are
    // what the padding checks below are about.
    ASSERT_EQ(v->Cache().Line(v->LineOfRow(0xFC10)).length, 3);
    const HWND text = grid(IDC_DAS_TEXT);
    HWND field = caretField(text);
    ASSERT_TRUE(field);
    // Columns before 27 refuse typing.
    SendMessageA(field, EM_SETSEL, 3, 3);
    SendMessageA(field, WM_CHAR, 'X', 1);
    EXPECT_EQ(v->Patches().All().size(), 0u);
    // Clears the old mnemonic and operands from column 27 on and leaves label and bytes alone. The
    // caret is then put back at 27, the first column that takes typing.
    SendMessageA(field, EM_SETSEL, 27, 177);
    SendMessageA(field, WM_CLEAR, 0, 0);
    SendMessageA(field, EM_SETSEL, 27, 27);
    typeAt(text, "NOP");
    char typed[VC_MAXCHARS + 1] = "";
    GetWindowTextA(field, typed, sizeof typed);
    ASSERT_EQ(std::string(typed).substr(27, 3), "NOP") << typed;
    // The caret leaves the row: assembled, three NOP rows in red.
    SendMessageA(field, WM_KEYDOWN, VK_DOWN, 1);
    mvxtest::pumpPending();
    // NOP assembles to 00 and the two bytes left of 9A 40 00 are filled with 00, which also
    // decodes as NOP. One row of three bytes so becomes three rows, at 0xFC10, 0xFC11 and 0xFC12.
    for (uint32_t a = 0xFC10; a < 0xFC13; ++a) {
        const int i = v->LineOfRow(int32_t(a));
        ASSERT_GE(i, 0);
        EXPECT_EQ(v->Cache().Line(i).address, a);
        EXPECT_EQ(v->Cache().Line(i).state & 0x80, 0x80);
        const guitest::PaintedRow r = paintedRow(text, int32_t(a));
        EXPECT_EQ(r.text.substr(27), "NOP") << r.text;
        EXPECT_EQ(r.textAt(27), COLORREF(SRC_RED));
    }
    EXPECT_EQ(sess->peek(0xFC10, 3), "9A 40 00") << "nothing written before Write in";
    ASSERT_EQ(v->Patches().All().size(), 2u) << "NOP and two zero bytes";
    v->WriteIn();
    EXPECT_EQ(sess->peek(0xFC10, 3), "00 00 00");
    EXPECT_TRUE(v->Patches().Empty());
    // The broadcast made the view read the target again: the rows are no longer red.
    EXPECT_EQ(v->Cache().Line(v->LineOfRow(0xFC10)).state & 0x80, 0);
    // While the target runs Write in refuses and keeps the patches.
    ASSERT_EQ(guiMemSetBytes(0xFC10, 3, call), 0u);
    v->ShowAddress(0xFC10, true);
    ASSERT_TRUE(sess->runLoop());
    // Goes straight to the view without key messages. The 27 blanks put the mnemonic in its
    // column; the result is 0 for an accepted line and 1 for a refused one.
    ASSERT_EQ(v->AssembleRow(0xFC10, std::string(27, ' ') + "NOP"), 0);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        v->WriteIn();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("7001"), std::string::npos) << boxes.shown()[0].text;
    }
    EXPECT_FALSE(v->Patches().Empty());
    sess->forgetStops();
    sess->chooseMenu(ID_RUN_STOP);
    ASSERT_TRUE(sess->waitAfterStop());
}

TEST_F(DasSession, ARefusedLineIsStarredAndBlocksEveryPatch) {
    const uint8_t call[] = {0x9A, 0x40, 0x00, 0x00};
    ASSERT_EQ(guiMemSetBytes(0xFC20, 4, call), 0u);
    CDaView* v = view();
    v->ShowAddress(0xFC20, true);
    // The valid patch is made first, on the byte just after the three-byte instruction, so that
    // Write in has something it could write when the other row is refused.
    ASSERT_EQ(v->AssembleRow(0xFC23, std::string(27, ' ') + "NOP"), 0);
    std::string row = v->Cache().FormatLine(v->LineOfRow(0xFC20));
    // Cuts or pads the row to exactly 27 characters: label and bytes stay as displayed, and the
    // bad mnemonic starts where the assembler expects it.
    row.resize(27, ' ');
    EXPECT_EQ(v->AssembleRow(0xFC20, row + "NOPX"), 1);
    const int i = v->LineOfRow(0xFC20);
    EXPECT_EQ(v->Cache().Line(i).state, DAS_REFUSED);
    EXPECT_EQ(v->Cache().Line(i).text.substr(16, 6), "******");
    v->WriteIn();
    EXPECT_EQ(sess->peek(0xFC20, 4), "9A 40 00 00") << "a refused row blocks the valid patch too";
    EXPECT_FALSE(v->Patches().Empty());
    // An empty text is refused the same way.
    EXPECT_EQ(v->AssembleRow(0xFC20, std::string(30, ' ')), 1);
    v->OnRestore();
    EXPECT_TRUE(v->Patches().Empty());
}

// Needs no window and so does without the fixture, but it still checks that the session is ready.
// The result is the number of code bytes, 1 for NOP, or -1 for a refused text.
TEST(DasAssemble, LineAssemblyRefusesEmptyTextsAndUnknownMnemonics) {
    guitest::GuiSession& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    uint8_t code[5] = {};
    EXPECT_EQ(dasAssembleLine(0xFC00, "NOP", code), 1);
    EXPECT_EQ(code[0], 0x00);
    EXPECT_EQ(dasAssembleLine(0xFC00, "   ", code), -1);
    EXPECT_EQ(dasAssembleLine(0xFC00, "NOPX", code), -1);
}

// The Assemble dialog driven once it is up.
class DrivenAsmDlg : public CAsmDlg {
  public:
    using CAsmDlg::CAsmDlg;
    // Runs inside OnInitDialog, before DoModal handles its messages, so the action must post its
    // commands for them to arrive once the dialog is up.
    std::function<void(HWND)> act;
    std::string proposed;
    BOOL OnInitDialog() override {
        const BOOL r = CAsmDlg::OnInitDialog();
        char t[600] = "";
        GetDlgItemTextA(m_hWnd, IDC_DASA_TO, t, sizeof t);
        // Taken before act runs, since the action overwrites the field with the text under test.
        proposed = t;
        if (act) act(m_hWnd);
        return r;
    }
    // After a refused OK: the combo's selection.
    DWORD selection = 0;
    void OnOK() override {
        CAsmDlg::OnOK();
        selection = DWORD(SendDlgItemMessageA(m_hWnd, IDC_DASA_TO, CB_GETEDITSEL, 0, 0));
    }
};

TEST_F(DasSession, TheAssembleDialogReadsSymbolsAndRefusesBadTexts) {
    struct Case {
        const char* text;
        int code; // 0: accepted
        uint32_t address;
    };
    char above[32];
    // Built from the highest address at run time, so the text is one too high whatever the memory
    // map is.
    snprintf(above, sizeof above, "0x%X", bnkGetMaxAddr() + 1);
    // The demo's main is at 0x10, so "main+2" gives 0x12. The other texts are refused, each with
    // its own code.
    const Case cases[] = {
        {"main+2", 0, 0x12}, {"", 0xF004, 0}, {"main+", 0xF008, 0}, {above, 0xF501, 0}};
    for (const Case& c : cases) {
        dasAddrReq req{0, nullptr, 0x10};
        DrivenAsmDlg d(CWnd::FromHandle(appMainWnd()), &req);
        std::string selected;
        bool open = false;
        d.act = [&](HWND w) {
            SetDlgItemTextA(w, IDC_DASA_TO, c.text);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
            // A refused OK leaves the dialog open, so a Cancel is queued behind it to end DoModal.
            // IDCANCEL as the result then proves that OK did not close the dialog.
            if (c.code) {
                PostMessageA(w, WM_USER + 77, 0, 0);
                PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            }
        };
        mvxtest::BoxScript boxes;
        if (c.code) boxes.answer(IDOK);
        const INT_PTR r = d.DoModal();
        (void)open;
        (void)selected;
        EXPECT_EQ(d.proposed, "0x10") << c.text;
        if (c.code) {
            EXPECT_EQ(r, IDCANCEL) << c.text << ": the dialog stayed open";
            // CB_GETEDITSEL packs the start into the low word and the end into the high word:
            // "main+" gives 0 and 5, the empty text 0 and 0.
            EXPECT_EQ(LOWORD(d.selection), 0) << c.text;
            EXPECT_EQ(HIWORD(d.selection), strlen(c.text)) << c.text << ": the whole text selected";
            ASSERT_EQ(boxes.shown().size(), 1u) << c.text;
            char hex[8];
            snprintf(hex, sizeof hex, "%04x", c.code);
            EXPECT_NE(boxes.shown()[0].text.find(hex), std::string::npos) << boxes.shown()[0].text;
        } else {
            EXPECT_EQ(r, IDOK);
            EXPECT_EQ(req.address, c.address);
        }
    }
    // The refused texts were entered after "main+2", yet it is still at the head, so they were not
    // put in front of it.
    ASSERT_GE(dasMoveHistory().GetCount(), 1);
    EXPECT_STREQ(dasMoveHistory().GetAt(0), "main+2");
    // Twenty different texts, "0x0" to "0x19", are more than the list holds, so the count shows
    // its limit even if repeated entries were merged.
    for (int i = 0; i < 20; ++i)
        dasMoveHistory().AddHead(("0x" + std::to_string(i)).c_str());
    EXPECT_EQ(dasMoveHistory().GetCount(), 16);
}

// A failing write is reported and keeps the patches and the red rows.
TEST_F(DasSession, AFailedWriteInIsReportedAndKeepsThePatches) {
    uint32_t hole = 0;
    for (uint32_t a = 0x1000; a < 0xF000 && !hole; a += 0x100)
        if (!mmIsRangeMapped(a, a + 0x40)) hole = a;
    ASSERT_NE(hole, 0u);
    CDaView* v = view();
    v->ShowAddress(hole, true);
    // Assembling needs no memory behind the address; only the write that follows fails.
    ASSERT_EQ(v->AssembleRow(int32_t(hole), std::string(27, ' ') + "NOP"), 0);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    v->WriteIn();
    EXPECT_EQ(boxes.shown().size(), 1u) << "the failure is reported";
    EXPECT_FALSE(v->Patches().Empty());
    EXPECT_EQ(v->Cache().Line(v->LineOfRow(int32_t(hole))).state & 0x80, 0x80);
}

// The visible rows as mark, PC, address, execution mark and text.
TEST_F(DasSession, SavingTheScreenWritesExactlyTheVisibleRows) {
    CDaView* v = view();
    v->ShowAddress(0x10, true);
    const HWND text = grid(IDC_DAS_TEXT);
    const int32_t top = int32_t(SendMessageA(text, VCM_GETTOPROW, 0, 0));
    const int32_t bottom = int32_t(SendMessageA(text, VCM_GETBOTTOMROW, 0, 0));
    const char* t = std::getenv("TMPDIR");
    std::string path = std::string(t && *t ? t : "/tmp") + "/dassaveXXXXXX";
    // mkstemp replaces the X's in the string itself, so path holds the real name afterwards. The
    // descriptor is closed because the file is opened again by name as a stream.
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    EXPECT_EQ(v->WriteLines(f, v->RowToAddress(top), v->RowToAddress(bottom)), 0u);
    fclose(f);
    std::istringstream in(readFile(path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Both ends are included, so rows 16 to 35 would be 20 rows, and the section line makes 21,
    // which is 35 - 16 + 2.
    ASSERT_EQ(lines.size(), size_t(bottom - top + 2)) << "the section line and the visible rows";
    EXPECT_EQ(lines[0], "[Assemble]");
    // Mark, PC mark and address with two blanks after each take 12 columns. The row's text starts
    // there, which puts its first byte at 12 + 16 = 28.
    EXPECT_EQ(lines[1].substr(0, 30), "*  >  0010  _main           7F");
    EXPECT_NE(lines[1].find("XOR   A,[HL]"), std::string::npos) << lines[1];
    EXPECT_EQ(int32_t(SendMessageA(text, VCM_GETTOPROW, 0, 0)), top) << "the top row shown again";
    unlink(path.c_str());
}

TEST_F(DasSession, ProjectSectionsNameTheActiveAndStaticWindows) {
    CDaView* v = view();
    v->ShowAddress(0x10, true);
    HWND s1 = dasOpenWindow(0x100);
    HWND s2 = dasOpenWindow(0x200);
    ASSERT_TRUE(s1 && s2);
    mvxtest::pumpPending();
    const char* t = std::getenv("TMPDIR");
    char dir[512];
    snprintf(dir, sizeof dir, "%s/dasprjXXXXXX", t && *t ? t : "/tmp");
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/p.prj";
    { std::ofstream(path) << ""; }
    prjKeyCtx ctx{};
    snprintf(ctx.path, sizeof ctx.path, "%s", path.c_str());
    EXPECT_EQ(dasSaveProject(&ctx), 0);
    const std::string all = readFile(path);
    for (const char* s : {"[Assemble]", "[Assemble1]", "[Assemble2]", "FindStart", "SaveRange"})
        EXPECT_NE(all.find(s), std::string::npos) << s << "\n" << all;
    // The address is stored in decimal: 0x10 is written as 16.
    EXPECT_NE(all.find("DispStart=16"), std::string::npos) << all;
    // The search starts at the second section's heading. If that heading were missing, this check
    // would pass for nothing, so it depends on the loop above having found it.
    EXPECT_EQ(all.find("FindStart", all.find("[Assemble1]")), std::string::npos)
        << "only the first carries search keys";
    // The two extra windows are closed first, so that the second save sees no disassembly window
    // at all once the Active one has gone too.
    SendMessageA(s1, WM_CLOSE, 0, 0);
    SendMessageA(s2, WM_CLOSE, 0, 0);
    // Without an Active window: Window=Hide, DispStart 0.
    SendMessageA(activeDisasm()->m_hWnd, WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
    ASSERT_FALSE(activeDisasm());
    { std::ofstream(path) << ""; }
    EXPECT_EQ(dasSaveProject(&ctx), 0);
    const std::string none = readFile(path);
    EXPECT_NE(none.find("Window=Hide"), std::string::npos) << none;
    EXPECT_NE(none.find("DispStart=0"), std::string::npos) << none;
    EXPECT_EQ(dasLoadProject(&ctx), 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(activeDisasm()) << "a hidden section opens no window";
    std::filesystem::remove_all(dir);
}

} // namespace
