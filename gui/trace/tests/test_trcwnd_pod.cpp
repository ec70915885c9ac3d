// The trace window's modes, commands and dialogs on demo0520 behind an
// ORBPOD (df0520): the Static copy, Active while tracing, the size kept
// while tracing, Mix while minimised, the jumps and the synchronisation,
// the Trace move and Trace Data Select dialogs.
#include "trc_blocks.h"
#include "trc_datamgr.h"
#include "trc_dialogs.h"
#include "trc_format.h"
#include "trc_save.h"
#include "trc_window.h"

#include "trc_pod_session.h"

#include "app/statusbar.h"
#include "util/hist.h"
#include "util/wreg.h"

#include <guitest.h>
#include <mm_frame.h>

#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The next modal dialog titled TITLE, once it is up, driven by ACT (which
// answers the button to press, -1 to be asked again) from a timer of the
// modal loop.
struct DialogDriver {
    std::string title;
    std::function<int(HWND)> act;
    UINT_PTR timer = 0;
    bool done = false;
    static inline DialogDriver* current = nullptr;
    DialogDriver(std::string t, std::function<int(HWND)> a)
        : title(std::move(t)), act(std::move(a)) {
        current = this;
        timer = SetTimer(nullptr, 0, 20, &DialogDriver::tick);
    }
    ~DialogDriver() {
        KillTimer(nullptr, timer);
        current = nullptr;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        DialogDriver* d = current;
        const HWND w = GetActiveWindow();
        char t[64] = "";
        if (!d || d->done || !w) return;
        ::GetWindowTextA(w, t, sizeof t);
        if (d->title != t) return;
        const int id = d->act(w);
        if (id == -1) return;
        d->done = true;
        if (id) ::PostMessageA(w, WM_COMMAND, WPARAM(id), 0);
    }
};

class TraceWindow : public trctest::PodTest {
  protected:
    void TearDown() override {
        stbShowRunState(0);
        if (CMvFrmCore* core = frmCore())
            while (CMdiWndBase* w = core->FindWndOfKind(MDI_KIND_TRACE)) {
                ::SendMessageA(w->m_hWnd, WM_CLOSE, 0, 0);
                mvxtest::pumpPending();
            }
        for (HWND w = staticFrame(); w; w = staticFrame()) {
            ::SendMessageA(w, WM_CLOSE, 0, 0);
            mvxtest::pumpPending();
        }
        trctest::PodTest::TearDown();
    }
    static HWND staticFrame() {
        CMvFrmCore* core = frmCore();
        CMdiWndBase* w = core ? core->FindStaticWndOfKind(MDI_KIND_TRACE) : nullptr;
        return w ? w->m_hWnd : HWND();
    }
    static CTrView* viewOf(HWND frame) {
        auto* w = dynamic_cast<CTrWnd*>(CWnd::FromHandlePermanent(frame));
        return w ? w->View() : nullptr;
    }
    static HWND open() {
        const HWND f = trcOpenWindow();
        mvxtest::pumpPending();
        return f;
    }
    static std::string rowText(HWND view, int id, int32_t row) {
        char buf[VC_MAXCHARS + 1] = "";
        VcRowTextReq r{row, sizeof buf, buf};
        ::SendMessageA(::GetDlgItem(view, id), VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
        return buf;
    }
    static int32_t top(HWND view) {
        return int32_t(::SendMessageA(::GetDlgItem(view, IDC_TRC_LINES), VCM_GETTOPROW, 0, 0));
    }
    static int32_t bottom(HWND view) {
        return int32_t(::SendMessageA(::GetDlgItem(view, IDC_TRC_LINES), VCM_GETBOTTOMROW, 0, 0));
    }
    static int32_t rows(HWND view) {
        VcRange r{0, 0};
        ::SendMessageA(::GetDlgItem(view, IDC_TRC_LINES), VCM_GETROWS, 0,
                       reinterpret_cast<LPARAM>(&r));
        return r.count;
    }
    static void command(HWND frame, UINT id) {
        ::SendMessageA(frame, WM_COMMAND, id, 0);
        mvxtest::pumpPending();
    }
    // The caret on pane line ROW at character COL of the main grid.
    static void caretAt(HWND view, int32_t row, uint16_t col) {
        VcCaretCell cell{row, col, col};
        vcBeginEdit(::GetDlgItem(view, IDC_TRC_LINES), 0x8003, &cell);
        mvxtest::pumpPending();
    }
    static SIZE sizeOf(HWND w) {
        RECT r{};
        ::GetWindowRect(w, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
};

// Static: the shown lines are copied (header, 326-byte entries), stay while
// the trace changes, refuse scrolling; Active is refused while another
// window is Active and, while tracing, with 28673; afterwards live again.
TEST_F(TraceWindow, StaticKeepsItsCopyUntilActiveAgain) {
    fill(0x400);
    const HWND frame = open();
    CTrView* v = viewOf(frame);
    ASSERT_TRUE(v);
    const HWND view = v->m_hWnd;
    const int32_t first = top(view), last = bottom(view);
    ASSERT_GT(last, first);
    const std::string shown = rowText(view, IDC_TRC_LINES, last);
    EXPECT_NE(shown.find("001023 "), std::string::npos) << shown;

    command(frame, ID_WINDOW_STATIC);
    ASSERT_EQ(wregGetMode(WREG_KIND_TRACE, view), WREG_STATIC);
    EXPECT_FALSE(trcGetWindow()) << "no Active trace window";
    void* extra = nullptr;
    ASSERT_EQ(wregGetExtra(WREG_KIND_TRACE, view, &extra), 0);
    const HGLOBAL copy = HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(extra)));
    EXPECT_EQ(GlobalSize(copy), size_t(last - first) * 326 + 672);
    const auto* head = static_cast<const uint32_t*>(GlobalLock(copy));
    ASSERT_TRUE(head);
    EXPECT_EQ(head[0], uint32_t(first));
    EXPECT_EQ(head[1], uint32_t(last));
    GlobalUnlock(copy);
    EXPECT_EQ(rowText(view, IDC_TRC_LINES, last), shown);

    // The View menu in Static mode: the pane's commands greyed, Static checked.
    const HMENU menu = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_VIEW_TRACE));
    ASSERT_TRUE(menu);
    ::AppendMenuA(menu, MF_STRING, ID_WINDOW_ACTIVE, "Active");
    ::AppendMenuA(menu, MF_STRING, ID_WINDOW_STATIC, "Static");
    ::SendMessageA(view, WM_INITMENU, WPARAM(menu.v), 0);
    for (UINT id : {UINT(ID_TRC_MIX), UINT(ID_TRC_MOVE), UINT(ID_TRC_SELECT),
                    UINT(ID_TRC_PICKUP_OFF), UINT(ID_TRC_SYNC_MEMORY)})
        EXPECT_TRUE(::GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    EXPECT_TRUE(::GetMenuState(menu, ID_WINDOW_STATIC, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(::GetMenuState(menu, ID_WINDOW_ACTIVE, MF_BYCOMMAND) & MF_GRAYED);
    ::DestroyMenu(menu);

    // A new trace changes nothing shown; scrolling is refused.
    fill(0x800);
    trcSendToWindow(WM_FR_TRACEOFF, 0, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(rowText(view, IDC_TRC_LINES, last), shown);
    VcScrollReq up{-1, first - 5, ::GetDlgItem(view, IDC_TRC_LINES)};
    ::SendMessageA(up.grid, VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&up));
    EXPECT_EQ(top(view), first);

    // A second window is the Active one: Active refused for the first.
    const HWND second = open();
    ASSERT_TRUE(second && second != frame);
    command(frame, ID_WINDOW_ACTIVE);
    EXPECT_EQ(wregGetMode(WREG_KIND_TRACE, view), WREG_STATIC);
    ::SendMessageA(second, WM_CLOSE, 0, 0);
    mvxtest::pumpPending();

    // While tracing: 28673, still Static.
    stbShowRunState(4);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        command(frame, ID_WINDOW_ACTIVE);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("7001"), std::string::npos) << boxes.shown()[0].text;
    }
    EXPECT_EQ(wregGetMode(WREG_KIND_TRACE, view), WREG_STATIC);
    stbShowRunState(0);
    command(frame, ID_WINDOW_ACTIVE);
    EXPECT_EQ(wregGetMode(WREG_KIND_TRACE, view), WREG_ACTIVE);
    EXPECT_EQ(trcGetWindow(), frame);
    EXPECT_EQ(rows(view), 0x800);
    command(frame, ID_WINDOW_REFRESH);
    EXPECT_NE(rowText(view, IDC_TRC_LINES, bottom(view)).find("002047 "), std::string::npos);
}

// While the tracer runs the window keeps its size and is not maximised;
// after it stops a resize is taken.
TEST_F(TraceWindow, ResizingIsRefusedWhileTracing) {
    fill(0x40);
    const HWND frame = open();
    const SIZE before = sizeOf(frame);
    ASSERT_GE(before.cx, 150);
    stbShowRunState(4);
    ::SendMessageA(frame, WM_FR_TRACEON, 0, 0);
    ::SetWindowPos(frame, HWND(), 0, 0, before.cx + 40, before.cy + 30, SWP_NOMOVE | SWP_NOZORDER);
    mvxtest::pumpPending();
    EXPECT_EQ(sizeOf(frame).cx, before.cx);
    EXPECT_EQ(sizeOf(frame).cy, before.cy);
    ::SendMessageA(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(::IsZoomed(frame));
    stbShowRunState(0);
    ::SendMessageA(frame, WM_FR_TRACEOFF, 0, 0);
    ::SetWindowPos(frame, HWND(), 0, 0, before.cx + 40, before.cy + 30, SWP_NOMOVE | SWP_NOZORDER);
    mvxtest::pumpPending();
    EXPECT_EQ(sizeOf(frame).cx, before.cx + 40);
}

// Mix while minimised only marks the refresh; restoring the window does it.
TEST_F(TraceWindow, MixWhileMinimisedIsDoneOnRestore) {
    ASSERT_EQ(traceToLine9(), 0x0046u);
    const HWND frame = open();
    const HWND view = viewOf(frame)->m_hWnd;
    const int32_t plain = rows(view);
    ::ShowWindow(frame, SW_MINIMIZE);
    mvxtest::pumpPending();
    ASSERT_TRUE(::IsIconic(frame));
    command(frame, ID_TRC_MIX);
    EXPECT_EQ(trcPaneData(view).mix, 8);
    EXPECT_EQ(rows(view), plain) << "not refreshed while minimised";
    EXPECT_EQ(trcShownRows().find("total = r;"), std::string::npos);
    ::ShowWindow(frame, SW_RESTORE);
    mvxtest::pumpPending();
    EXPECT_TRUE(mvxtest::pumpUntil([&] {
        return trcShownRows().find("total = r;") != std::string::npos;
    })) << trcShownRows();
    ExcTrcSW(1);
}

// Jump > Memory takes the access address in the access columns and the
// fetch address elsewhere; the memory synchronize word makes the memory
// window follow the caret, and with every word off nothing follows.
TEST_F(TraceWindow, JumpsAndSynchronisationTakeTheLinesAddresses) {
    fill(0x40);
    const HWND frame = open();
    const HWND view = viewOf(frame)->m_hWnd;
    TrcDisplayItems items{};
    trcDispItemsGet(view, &items);
    // Frame 3: a plain fetch at 0x0103 and a read of 0xFB03.
    const int32_t row3 = TRC_PANE_BASE + 3;
    ASSERT_NE(rowText(view, IDC_TRC_LINES, row3).find("FB03"), std::string::npos)
        << rowText(view, IDC_TRC_LINES, row3);
    uint16_t access = 0, fetch = 0;
    for (uint16_t c = 0; c < 80 && (!access || !fetch); ++c) {
        const int col = dbtrcprnColumnAt(&items, TRC_MODE_CACHE, c);
        if (col == 2 && !access) access = c;
        if (col == 1 && !fetch) fetch = c;
    }
    // With every synchronize word off the caret moves alone.
    caretAt(view, row3, access);
    EXPECT_FALSE(mmActiveWindow());
    command(frame, ID_JUMP_MEMORY);
    ASSERT_TRUE(mmActiveWindow());
    EXPECT_NE(mmShownCaretRow().find("|FB03|"), std::string::npos) << mmShownCaretRow();
    ::SendMessageA(trcGetWindow(), WM_MDIACTIVATE, 0, 0);
    caretAt(view, row3, fetch);
    command(frame, ID_JUMP_MEMORY);
    EXPECT_NE(mmShownCaretRow().find("|103|"), std::string::npos) << mmShownCaretRow();
    // Window Synchronize > Memory: the memory window follows the caret's access.
    command(frame, ID_TRC_SYNC_MEMORY);
    EXPECT_EQ(trcPaneData(view).sync[2] & 8, 8);
    caretAt(view, TRC_PANE_BASE + 7, access);
    ::SendMessageA(view, WM_TRC_SYNC, 0, -1);
    mvxtest::pumpPending();
    EXPECT_NE(mmShownCaretRow().find("|FB07|"), std::string::npos) << mmShownCaretRow();
    command(frame, ID_TRC_SYNC_MEMORY);
    EXPECT_EQ(trcPaneData(view).sync[2] & 8, 0);
}

// The move dialog starts with "Last" for an empty text; a frame number
// positions the window on it; Cancel leaves it.
TEST_F(TraceWindow, TheMoveDialogPositionsTheWindow) {
    fill(0x400);
    const HWND frame = open();
    const HWND view = viewOf(frame)->m_hWnd;
    std::string first;
    {
        DialogDriver drive("Trace", [&](HWND dlg) {
            char t[32] = "";
            ::GetWindowTextA(::GetDlgItem(dlg, IDC_TRMV_COMBO), t, sizeof t);
            first = t;
            ::SetWindowTextA(::GetDlgItem(dlg, IDC_TRMV_COMBO), "5");
            return IDOK;
        });
        ::SendMessageA(frame, WM_FR_MOVECMD, 0, 0);
        EXPECT_TRUE(drive.done);
        mvxtest::pumpPending();
    }
    EXPECT_EQ(first, "Last");
    {
        DialogDriver drive("Trace", [](HWND dlg) {
            ::SetWindowTextA(::GetDlgItem(dlg, IDC_TRMV_COMBO), "100");
            return IDOK;
        });
        EXPECT_EQ(trcShowPosition("", 1), frame);
    }
    const int32_t caret = viewOf(frame)->CaretRow();
    EXPECT_NE(rowText(view, IDC_TRC_LINES, caret).find("000100 "), std::string::npos)
        << rowText(view, IDC_TRC_LINES, caret);
    EXPECT_EQ(top(view), caret) << "placed at the top";
    char h[HIST_TEXT_MAX] = "";
    ASSERT_EQ(histGetEntry(TRC_HIST_FRAMENO, 0, h), 0);
    EXPECT_STREQ(h, "100");
    {
        DialogDriver drive("Trace", [](HWND) { return IDCANCEL; });
        EXPECT_FALSE(trcShowPosition("7", 1));
    }
    EXPECT_EQ(viewOf(frame)->CaretRow(), caret);
}

// Trace Data Select: DEC fetch data, the access columns hidden, pick-up
// off; the title and the data column follow.
TEST_F(TraceWindow, DataSelectSetsTheColumns) {
    fill(0x40);
    const HWND frame = open();
    const HWND view = viewOf(frame)->m_hWnd;
    // The session's items come back afterwards: the session outlives the test.
    TrcDisplayItems before{};
    trcDispItemsGet(view, &before);
    {
        DialogDriver drive("Trace Data Select", [](HWND dlg) {
            EXPECT_EQ(::IsDlgButtonChecked(dlg, IDC_TRDS_FETCHDATA), BST_CHECKED);
            ::SendMessageA(::GetDlgItem(dlg, IDC_TRDS_FETCHRADIX), CB_SETCURSEL, 1, 0);
            for (int id : {IDC_TRDS_ACCADDR, IDC_TRDS_ACCDATA, IDC_TRDS_ACCSTATUS})
                ::CheckDlgButton(dlg, id, BST_UNCHECKED);
            return IDOK;
        });
        command(frame, ID_TRC_SELECT);
    }
    TrcDisplayItems items{};
    trcDispItemsGet(view, &items);
    EXPECT_EQ(items.fetchRadix, TRC_RADIX_DEC);
    EXPECT_EQ(items.fetchDataWidth, 10);
    EXPECT_EQ(items.accAddrWidth, TRC_WIDTH_HIDDEN);
    EXPECT_EQ(items.readDataWidth, TRC_WIDTH_HIDDEN);
    const std::string title = rowText(view, IDC_TRC_TITLE, 0);
    EXPECT_EQ(title.find("R.Data"), std::string::npos) << title;
    EXPECT_EQ(title.rfind("Frame  Address  Data       Status DisAsm", 0), 0u) << title;
    trcDispItemsPut(&before);
}

} // namespace
namespace {

// Stop in the Save dialog after a slice: the lines written so far stay,
// whole slices of 16, fewer than the range.
TEST_F(TraceWindow, StopAfterASliceKeepsTheLinesSoFar) {
    fill(0x1000);
    const std::string path =
        std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "_stop.txt";
    int rc = -1;
    {
        // Stop once the first slice has moved the current frame on.
        DialogDriver drive("Save", [](HWND dlg) {
            char start[32] = "", now[32] = "";
            ::GetDlgItemTextA(dlg, IDC_SAVE_START, start, sizeof start);
            ::GetDlgItemTextA(dlg, IDC_SAVE_CURRENT, now, sizeof now);
            return std::string(now) != start ? IDOK : -1;
        });
        rc = dbtrcprnSaveView(HWND(), HWND(), path.c_str(), 0, 0xFFF);
        EXPECT_TRUE(drive.done);
    }
    EXPECT_EQ(rc, 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[Trace View]");
    const size_t printed = lines.size() - 1;
    EXPECT_GE(printed, 16u);
    EXPECT_LT(printed, 0x1000u);
    EXPECT_EQ(printed % 16, 0u) << printed;
    EXPECT_NE(lines.back().find(std::to_string(printed - 1) + " "), std::string::npos)
        << lines.back();
    std::remove(path.c_str());
}

} // namespace
