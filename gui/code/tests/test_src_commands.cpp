// The source and disassembly windows' commands over demo0103 on a private
// hwsim (TAPSTICK2, df0103), stopped at line 27 (0x0010): Change PC, runs
// to a line and a row, the PC popup, Jump > Memory, the mark column's
// breaks and software breaks, break events on a variable and the data tip.
#include "das_frame.h"
#include "das_view.h"
#include "mm_test_windows.h"
#include "src_commands.h"
#include "src_tip.h"
#include "src_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"
#include "session/run.h"

#include <brk_dialogs.h>
#include <brk_list.h>
#include <evt_cond.h>
#include <evt_dialog.h>
#include <evdlg_frame.h>
#include <evt_list.h>
#include <extopt.h>
#include <swb_list.h>

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using guitest::paintedRow;
using mvxtest::BoxScript;

uint32_t simPc(guitest::GuiSession& s) {
    std::string v;
    return s.board("cpu reg pc", &v) ? uint32_t(std::stoul(v, nullptr, 16)) : 0xFFFFFFFFu;
}

std::string eventNamed(uint16_t number, uint16_t kind) {
    char name[EVT_NAME_MAX + 1] = "";
    dbEvtGetNameByKey(*dbEvtListHead(), number, kind, name);
    return name;
}

class SrcCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        s = guitest::sessionWithDemo(&why);
        ASSERT_TRUE(s) << why;
        s->chooseMenu(ID_RUN_CPURESET);
        mvxtest::pumpPending();
        if (!source()) s->chooseMenu(ID_BROWSE_SOURCE);
        mvxtest::pumpPending();
        ASSERT_TRUE(view());
        s->forgetStops();
    }
    void TearDown() override {
        if (runIsRunning(runGetStateBits())) {
            s->forgetStops();
            s->chooseMenu(ID_RUN_STOP);
            EXPECT_TRUE(s->waitAfterStop());
        }
        srcTipClose();
        dbEvtDeleteAllBreaks();
        dbEvtDeleteAllOfKinds();
        dbSwbDeleteAll();
        optSetOnClickSwBreak(0);
        mmtest::closeMemoryWindows();
    }
    CMdiWndBase* source() {
        return frmCore() ? frmCore()->FindWndOfKind(MDI_KIND_SOURCE) : nullptr;
    }
    CSrView* view() {
        CMdiWndBase* w = source();
        return w ? srcViewOf(w->m_hWnd) : nullptr;
    }
    // The caret on LINE, FROM..TO selected.
    void caret(int32_t line, uint16_t from = 0, uint16_t to = 0) {
        VcCaretCell at{line, from, to};
        // A kept older field would not count as the newest one.
        ::SendMessageA(view()->Grid(IDC_SRC_TEXT), VCM_ENDEDIT, 0, 0);
        ::SendMessageA(view()->Grid(IDC_SRC_TEXT), VCM_BEGINEDIT, VCP_NONE,
                       reinterpret_cast<LPARAM>(&at));
    }
    void command(UINT id) {
        ::SendMessageA(view()->m_hWnd, WM_COMMAND, id, 0);
        mvxtest::pumpPending();
    }
    // Browse > Assemble's window; null when it does not open.
    CDaView* disassembly() {
        s->chooseMenu(ID_BROWSE_ASSEMBLE);
        mvxtest::pumpPending();
        CMdiWndBase* w = frmCore()->FindWndOfKind(MDI_KIND_DISASM);
        return w ? dasViewOf(w->m_hWnd) : nullptr;
    }
    uint32_t lineAddress(int32_t line) {
        uint32_t a = 0;
        return view()->RowAddress(line, &a, nullptr) == 0 ? a : 0xFFFFFFFFu;
    }
    guitest::GuiSession* s = nullptr;
};

// Change PC (Ctrl+F9) on line 29: hwsim's PC 0x0016 and the PC row there;
// while the program runs 0x7001, at an address outside the target 0xF804.
TEST_F(SrcCommands, ChangePcMovesThePcAndItsRow) {
    caret(29);
    command(ID_RUN_CHANGEPC);
    EXPECT_EQ(frmCore()->GetStopPc(), 0x0016u);
    EXPECT_EQ(paintedRow(view()->Grid(IDC_SRC_PC), 29).text, ">");
    EXPECT_NE(paintedRow(view()->Grid(IDC_SRC_PC), 27).text, ">");
    // The adapter's monitor hands the PC to the chip at the next run: a step
    // goes on from 0x0016, not from line 27's next line.
    uint32_t stepped = 0;
    s->chooseMenu(ID_RUN_STEPIN);
    ASSERT_TRUE(s->waitAfterStop(10000, nullptr, &stepped));
    EXPECT_NE(stepped, lineAddress(28));
    EXPECT_GT(stepped, 0x0016u);

    BoxScript boxes;
    boxes.answer(IDOK);
    ::SendMessageA(view()->m_hWnd, WM_SR_CHANGEPC, 0, 0xF0000);
    ASSERT_TRUE(s->runLoop());
    boxes.answer(IDOK);
    caret(29);
    command(ID_RUN_CHANGEPC);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[0].text.find("Invalid PC value"), std::string::npos)
        << boxes.shown()[0].text;
    EXPECT_NE(boxes.shown()[1].text.find("7001"), std::string::npos) << boxes.shown()[1].text;
}

// Come Here (F6) on line 28 runs and stops there; so does a double click
// on line 30's PC column; a click on the PC row shows "0010" until the
// button is released.
TEST_F(SrcCommands, ComeHereAndTheDoubleClickRunToTheLine) {
    CSrView* v = view();
    const guitest::PaintedRow pc = paintedRow(v->Grid(IDC_SRC_PC), 27);
    ASSERT_EQ(pc.text, ">");
    ::SendMessageA(v->m_hWnd, VCN_CLICK, WPARAM(v->Grid(IDC_SRC_PC).v), 27);
    ASSERT_TRUE(srcPcTipWindow());
    char text[16] = "";
    ::GetDlgItemTextA(srcPcTipWindow(), IDC_SRC_TIPTEXT, text, sizeof text);
    EXPECT_STREQ(text, "0010");
    EXPECT_TRUE(::IsWindowVisible(srcPcTipWindow()));
    ::SendMessageA(v->m_hWnd, WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(srcPcTipWindow());
    ::SendMessageA(v->m_hWnd, VCN_CLICK, WPARAM(v->Grid(IDC_SRC_PC).v), 28);
    EXPECT_FALSE(srcPcTipWindow()) << "not the PC row";

    const uint32_t at28 = lineAddress(28);
    caret(28);
    command(ID_RUN_COMEHERE);
    uint32_t stopped = 0;
    ASSERT_TRUE(s->waitAfterStop(10000, nullptr, &stopped));
    EXPECT_EQ(stopped, at28);
    EXPECT_EQ(simPc(*s), at28);

    const uint32_t at30 = lineAddress(30);
    char rowText[8] = "";
    VcRowNote note{30, rowText, v->Grid(IDC_SRC_PC)};
    s->forgetStops();
    ::SendMessageA(v->m_hWnd, VCN_DBLCLK, 0, reinterpret_cast<LPARAM>(&note));
    ASSERT_TRUE(s->waitAfterStop(10000, nullptr, &stopped));
    EXPECT_EQ(stopped, at30);
}

// Jump > Memory (Ctrl+M) with "table" selected opens memory at 0xFB04.
TEST_F(SrcCommands, JumpMemoryTakesTheSelectedVariable) {
    caret(30, 16, 21); // "        int k = table[i][0];"
    ASSERT_EQ(view()->SelectedText(405), "table");
    command(ID_JUMP_MEMORY);
    ASSERT_GT(mmViewCount(), 0);
    CMmView* m = mmViewAt(mmViewCount() - 1);
    const auto top = int32_t(::SendMessageA(m->Grid(IDC_MM_DATA), VCM_GETTOPROW, 0, 0));
    VcCaretCell c{-1, 0, 0};
    ::SendMessageA(m->Grid(IDC_MM_DATA), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
    EXPECT_TRUE(c.row == 0xFB0 || top == 0xFB0) << std::hex << c.row << " " << top;
}

// A click in the mark column on a line without code toggles the next line
// with code; with OnClick Software Break it sets and deletes a software
// break instead.
TEST_F(SrcCommands, AMarkColumnClickTogglesTheNextLineWithCode) {
    CSrView* v = view();
    const HWND marks = v->Grid(IDC_SRC_MARKS);
    int32_t blank = 0;
    for (int32_t row = 20; row < 27 && !blank; ++row)
        if (lineAddress(row) == 0xFFFFFFFFu && lineAddress(row + 1) != 0xFFFFFFFFu) blank = row;
    ASSERT_GT(blank, 0) << "a line without code before one with code";
    const int before = dbEvtCount(*dbEvtListHead());
    ::SendMessageA(v->m_hWnd, VCN_CLICK, WPARAM(marks.v), blank);
    mvxtest::pumpPending();
    EXPECT_EQ(paintedRow(marks, blank + 1).text, "B");
    EXPECT_EQ(dbEvtCount(*dbEvtListHead()), before + 2);
    EXPECT_EQ(eventNamed(1, EVT_K_COND), "Evt00001");
    ::SendMessageA(v->m_hWnd, VCN_CLICK, WPARAM(marks.v), blank);
    mvxtest::pumpPending();
    EXPECT_EQ(dbEvtCount(*dbEvtListHead()), before);

    optSetOnClickSwBreak(1);
    ASSERT_EQ(optSwBreakEnabled(), 1);
    const uint32_t a = lineAddress(blank + 1);
    ::SendMessageA(v->m_hWnd, VCN_CLICK, WPARAM(marks.v), blank + 1);
    EXPECT_NE(dbSwbGetStateAtAddr(a) & 0xFFFF, 0u);
    EXPECT_EQ(dbEvtCount(*dbEvtListHead()), before) << "no break event";
    ::SendMessageA(v->m_hWnd, VCN_CLICK, WPARAM(marks.v), blank + 1);
    EXPECT_EQ(dbSwbGetStateAtAddr(a) & 0xFFFF, 0u);
}

// Break when Write on table (16 bytes): a write range up to "table+0xf"
// named "table01" with its break "table02"; a function name is refused.
TEST_F(SrcCommands, BreakWhenWriteOnAVariableWatchesItsRange) {
    caret(30, 16, 21);
    command(ID_SRC_WRITEBREAK);
    uint16_t cond = 0, kind = 0, brk = 0;
    ASSERT_EQ(dbEvtGetKeyByName(*dbEvtListHead(), "table01", &cond, &kind), 0);
    EXPECT_EQ(kind, EVT_K_COND);
    ASSERT_EQ(dbEvtGetKeyByName(*dbEvtListHead(), "table02", &brk, &kind), 0);
    EXPECT_EQ(kind, EVT_K_BREAK);
    EXPECT_EQ(dbBrkFindByEventNo(cond), brk);
    auto c = std::make_unique<evtCond>();
    std::memset(c.get(), 0, sizeof *c);
    c->event_no = cond;
    ASSERT_EQ(BrkGetEvent(1, c.get()), 0u);
    EXPECT_EQ(c->BusSts, 11);
    EXPECT_EQ(c->kind, BR_M_INS);
    EXPECT_STREQ(c->StartAdr.szPointAdr, "table");
    EXPECT_STREQ(c->EndAdr.szPointAdr, "table+0xf");
    EXPECT_EQ(c->EndAdr.address - c->StartAdr.address, 0xFu);

    BoxScript boxes;
    boxes.answer(IDOK);
    caret(25, 4, 8); // "int main(void)"
    ASSERT_EQ(view()->SelectedText(400), "main");
    EXPECT_EQ(view()->CreateAccessBreak(ID_SRC_ACCESSBREAK), 0xF504);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("cannot be set as a break"), std::string::npos);
    caret(30, 16, 21);
    command(ID_SRC_CLEARBREAK);
    EXPECT_EQ(dbEvtGetKeyByName(*dbEvtListHead(), "table02", &brk, &kind), -1);
}

// The data tip: "sum" selected and the mouse still for a second shows its
// value until five seconds have passed; a move of more than 2 pixels in
// that second shows none.
TEST_F(SrcCommands, TheDataTipWaitsForAStillMouseAndCloses) {
    CSrView* v = view();
    caret(28, 8, 11); // "    int sum = 0;"
    ASSERT_EQ(v->SelectedText(400), "sum");
    const auto t0 = std::chrono::steady_clock::now();
    ::SendMessageA(v->m_hWnd, VCN_HOVER, 1, MAKELPARAM(40, 5));
    ::SendMessageA(v->m_hWnd, VCN_HOVER, 1, MAKELPARAM(42, 7)); // within 2 pixels
    ASSERT_TRUE(srcTipWaiting());
    ASSERT_TRUE(mvxtest::pumpUntil([] { return srcTipWindow() != HWND{}; }, 4000));
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_GE(shown - t0, std::chrono::milliseconds(SRC_TIP_WAIT_MS - 50));
    EXPECT_EQ(srcTipText(), srcTipValueText("sum", v->GetSourceFile(), 28));
    EXPECT_FALSE(srcTipText().empty());
    EXPECT_TRUE(::IsWindowVisible(srcTipWindow()));
    ASSERT_TRUE(mvxtest::pumpUntil([] { return srcTipWindow() == HWND{}; }, 8000));
    EXPECT_GE(std::chrono::steady_clock::now() - shown,
              std::chrono::milliseconds(SRC_TIP_SHOW_MS - 100));

    ::SendMessageA(v->m_hWnd, VCN_HOVER, 1, MAKELPARAM(40, 5));
    ::SendMessageA(v->m_hWnd, VCN_HOVER, 1, MAKELPARAM(44, 5));
    EXPECT_FALSE(srcTipWaiting());
    mvxtest::pumpUntil([] { return false; }, 1500);
    EXPECT_FALSE(srcTipWindow());
}

// In the disassembly window F9 marks row 0x0014 with a break and F9 again
// clears it; a label selected shows its data tip; F6 on row 0x0040 runs
// there.
TEST_F(SrcCommands, TheDisassemblyWindowBreaksAndRunsFromARow) {
    CDaView* d = disassembly();
    ASSERT_TRUE(d);
    auto rowOf = [&](uint32_t address) {
        bool loaded = false;
        return d->AddressToRow(address, &loaded);
    };
    auto caretAt = [&](uint32_t address) {
        VcCaretCell at{rowOf(address), 0, 0};
        ::SendMessageA(d->Grid(IDC_DAS_TEXT), VCM_BEGINEDIT, VCP_NONE,
                       reinterpret_cast<LPARAM>(&at));
    };
    caretAt(0x0014);
    ::SendMessageA(d->m_hWnd, WM_COMMAND, ID_RUN_BREAKPOINT, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(paintedRow(d->Grid(IDC_DAS_MARKS), rowOf(0x0014)).text, "B");
    caretAt(0x0014);
    ::SendMessageA(d->m_hWnd, WM_COMMAND, ID_RUN_BREAKPOINT, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(paintedRow(d->Grid(IDC_DAS_MARKS), rowOf(0x0014)).text, "*");
    // A mark click on a row without an address flashes the main window and
    // beeps; no break is made.
    const int beeps = MvxBeepCount(), flashes = MvxFlashCount();
    ::SendMessageA(d->m_hWnd, VCN_CLICK, WPARAM(d->Grid(IDC_DAS_MARKS).v), LPARAM(-1));
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
    EXPECT_EQ(MvxFlashCount(), flashes + 1);

    // The data tip over a selected label: its value after a second.
    VcCaretCell label{rowOf(0x0010), 0, 5}; // "_main"
    ::SendMessageA(d->Grid(IDC_DAS_TEXT), VCM_ENDEDIT, 0, 0);
    ::SendMessageA(d->Grid(IDC_DAS_TEXT), VCM_BEGINEDIT, VCP_NONE,
                   reinterpret_cast<LPARAM>(&label));
    ::SendMessageA(d->m_hWnd, VCN_HOVER, 1, MAKELPARAM(10, 5));
    ASSERT_TRUE(mvxtest::pumpUntil([] { return srcTipWindow() != HWND{}; }, 4000));
    EXPECT_EQ(srcTipText(), srcTipValueText("_main", nullptr, 0));
    EXPECT_FALSE(srcTipText().empty());
    srcTipClose();

    caretAt(0x0040);
    s->forgetStops();
    ::SendMessageA(d->m_hWnd, WM_COMMAND, ID_RUN_COMEHERE, 0);
    uint32_t stopped = 0;
    ASSERT_TRUE(s->waitAfterStop(10000, nullptr, &stopped));
    EXPECT_EQ(stopped, 0x0040u);
    EXPECT_EQ(simPc(*s), 0x0040u);
}

} // namespace

namespace {

// Event Information: the Event dialog on the condition at the caret's
// address of the disassembly and the source window; a beep where there is
// none.
TEST_F(SrcCommands, EventInformationShowsTheConditionAtTheCaret) {
    auto c = std::make_unique<evtCond>();
    evtCondInit(c.get());
    c->BusSts = 16;
    std::strcpy(c->StartAdr.szPointAdr, "0x14");
    ASSERT_EQ(evtCondResolvePos(c.get(), nullptr), 0);
    std::memcpy(&c->EndAdr, &c->StartAdr, sizeof c->EndAdr);
    ASSERT_EQ(dbEvtSetCond(c.get(), "Here", 1), 0);
    ::SendMessageA(appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
    mvxtest::pumpPending();

    CDaView* d = disassembly();
    ASSERT_TRUE(d);
    auto caretAt = [&](uint32_t address) {
        bool loaded = false;
        VcCaretCell at{d->AddressToRow(address, &loaded), 0, 0};
        ::SendMessageA(d->Grid(IDC_DAS_TEXT), VCM_ENDEDIT, 0, 0);
        ::SendMessageA(d->Grid(IDC_DAS_TEXT), VCM_BEGINEDIT, VCP_NONE,
                       reinterpret_cast<LPARAM>(&at));
    };
    auto shownName = [] {
        char t[32] = "";
        if (const HWND e = CEventDlg::GetOpenHwnd()) GetDlgItemTextA(e, EVDLG_NAME_ID, t, sizeof t);
        return std::string(t);
    };
    const int beeps = MvxBeepCount();
    caretAt(0x0016);
    ::SendMessageA(d->m_hWnd, WM_COMMAND, ID_DAS_EVENTINFO, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
    EXPECT_FALSE(CEventDlg::GetOpenHwnd());

    caretAt(0x0014);
    ::SendMessageA(d->m_hWnd, WM_COMMAND, ID_DAS_EVENTINFO, 0);
    mvxtest::pumpPending();
    ASSERT_TRUE(CEventDlg::GetOpenHwnd());
    EXPECT_EQ(shownName(), "Here");
    EXPECT_EQ(CEventDlg::GetState() & EVDLG_S_EXISTS, EVDLG_S_EXISTS) << "the condition shown";
    DestroyWindow(CEventDlg::GetOpenHwnd());
    mvxtest::pumpPending();

    ASSERT_EQ(lineAddress(28), 0x0014u);
    caret(28);
    command(ID_SRC_EVENTINFO);
    ASSERT_TRUE(CEventDlg::GetOpenHwnd());
    EXPECT_EQ(shownName(), "Here");
    DestroyWindow(CEventDlg::GetOpenHwnd());
    mvxtest::pumpPending();
}

} // namespace
