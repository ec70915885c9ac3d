// The MDI child and view bases on a started application: creation,
// placement, titles, the frame's broadcasts reaching the view, closing.
#include "app/frame.h"
#include "app/mdiview.h"
#include "app/mainfrm.h"
#include "app/mdiwnd.h"
#include "app/wndhelp.h"
#include "session/run.h"
#include "tests/fake_link.h"
#include "tests/res/test_ids.h"

#include <probewnd.h>

#include <string>
#include <vector>

namespace {

using guitest::ProbeWnd;
using guitest::registerTraceClass;

class MdiWnd : public Started {
  protected:
    // The counters, saved rectangles and run-state bits are kept outside the windows, so they are
    // put back to a known start here, once the application is up.
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        mdiResetCounters();
        mdiResetSavedRects();
        runSetStateBits(0);
        registerTraceClass();
    }
    void TearDown() override {
        // Each pointer in open is read here, so a test that closes a window itself has to take it
        // out of the list. The windows go before the application does.
        for (ProbeWnd* w : open)
            if (IsWindow(w->m_hWnd)) w->MDIDestroy();
        mvxtest::pumpPending();
        runSetStateBits(0);
        Started::TearDown();
    }
    ProbeWnd* make(int kind, int staticFlag, const RECT* rect = nullptr) {
        ProbeWnd* w = ProbeWnd::open(kind, staticFlag, rect);
        if (w) open.push_back(w);
        return w;
    }
    static std::string title(CWnd* w) {
        char b[128] = {};
        GetWindowTextA(w->m_hWnd, b, sizeof b);
        return b;
    }
    RECT inClient(CWnd* w) {
        RECT r{};
        GetWindowRect(w->m_hWnd, &r);
        // Both corners are turned from screen into MDI client coordinates, the ones the saved
        // rectangles use.
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(appMdiClient(), &a);
        ScreenToClient(appMdiClient(), &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    std::vector<ProbeWnd*> open;
};

TEST_F(MdiWnd, ViewsGetRunAndStopButTheTraceViewOnlyAtCreationWhileTracing) {
    ProbeWnd* src = make(MDI_KIND_SOURCE, 0);
    ASSERT_TRUE(src);
    ASSERT_TRUE(src->view);
    EXPECT_EQ(src->GetViewHwnd(), src->view->m_hWnd);
    // The frame window also keeps its view's handle in its extra bytes at offset 0; both ways must
    // give the same handle.
    EXPECT_EQ(HWND(uint32_t(GetWindowLongA(src->m_hWnd, 0))), src->view->m_hWnd);
    EXPECT_EQ(src->view->GetInitState(), 1);
    EXPECT_EQ(src->view->GetFrameMode(), MDI_MODE_ACTIVE);
    EXPECT_EQ(frmCore()->FindWndOfKind(MDI_KIND_SOURCE), src);
    EXPECT_EQ(src->view->beforeRun, 0);
    ProbeWnd* trace = make(MDI_KIND_TRACE, 0);
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->view->beforeRun, 0);
    frmBroadcast(WM_FR_BEFORERUN, ID_RUN_GO, 0);
    frmBroadcast(WM_FR_AFTERSTOP, 0x0800, 0x1234);
    frmBroadcast(WM_FR_AFTERDOWNLOAD, 0, 0);
    frmBroadcast(WM_FR_AFTERWRITEIN, 0, 0);
    EXPECT_EQ(src->view->beforeRun, 1);
    EXPECT_EQ(src->view->afterStop, 1);
    EXPECT_EQ(src->view->after, (std::vector<uint32_t>{WM_FR_AFTERDOWNLOAD, WM_FR_AFTERWRITEIN}));
    EXPECT_EQ(trace->view->beforeRun, 0);
    EXPECT_EQ(trace->view->afterStop, 0);
    // A trace view made while the tracer runs (and one while only the CPU runs).
    runSetStateBits(0x5);
    ProbeWnd* tracing = make(MDI_KIND_TRACE, 1);
    ProbeWnd* running = make(MDI_KIND_SOURCE, 1);
    EXPECT_EQ(tracing->view->beforeRun, 1);
    EXPECT_EQ(running->view->beforeRun, 1);
    // Of the bits 0x5 only 0x1 is left: the CPU runs but the tracer does not, and a new trace view
    // is not told of the run.
    runSetStateBits(0x1);
    ProbeWnd* cpuOnly = make(MDI_KIND_TRACE, 1);
    EXPECT_EQ(cpuOnly->view->beforeRun, 0);
}

TEST_F(MdiWnd, EnterAndEscCloseNothingAndTheCloseButtonClosesTheWindow) {
    ProbeWnd* w = make(MDI_KIND_SOURCE, 0);
    ASSERT_TRUE(w);
    // Copied now, since the window object is not to be read once the window has closed.
    const HWND frame = w->m_hWnd;
    // IDOK and IDCANCEL are what the dialog keyboard handling sends for Enter and Esc. The queue
    // is emptied before the check because a close may be posted rather than done at once.
    w->view->SendMessage(WM_COMMAND, IDOK, 0);
    w->view->SendMessage(WM_COMMAND, IDCANCEL, 0);
    mvxtest::pumpPending();
    ASSERT_TRUE(IsWindow(frame));
    stubCalls().clear();
    std::vector<UINT> seen;
    w->view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_CLOSE, BN_CLICKED), 0);
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return !IsWindow(frame); }));
    open.clear();
    EXPECT_EQ(frmCore()->FindWndOfKind(MDI_KIND_SOURCE), nullptr) << "out of the frame's list";
}

TEST_F(MdiWnd, SevenStaticWindowsCascadeThroughSixPlacesAndNumberByKind) {
    const int step = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    // All seven windows share one cascade whatever their kind, so the seventh starts again at
    // offset 0; the number in the title counts each kind by itself, which makes the third window
    // Assemble [1].
    const int kinds[] = {1, 1, 2, 1, 3, 1, 1};
    std::vector<ProbeWnd*> made;
    for (int k : kinds) {
        made.push_back(make(k, 1));
        ASSERT_TRUE(made.back());
    }
    const int offsets[] = {0, 1, 2, 3, 4, 5, 0};
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(inClient(made[i]).left, offsets[i] * step) << i;
    EXPECT_EQ(title(made[0]), "Source [1]");
    EXPECT_EQ(title(made[1]), "Source [2]");
    EXPECT_EQ(title(made[2]), "Assemble [1]");
    EXPECT_EQ(title(made[4]), "Memory [1]");
    // Five Source windows so far; closing the first gives its number to none.
    made[0]->MDIDestroy();
    // make() appends in order, so the first entry is made[0]; it must leave the list because
    // TearDown reads the pointers in it.
    open.erase(open.begin());
    EXPECT_EQ(title(make(1, 1)), "Source [6]");
    // An Active window and kinds that are not numbered get none.
    EXPECT_EQ(title(make(1, 0)), "Source");
    EXPECT_EQ(title(make(MDI_KIND_STACK, 1)), "Stack");
}

TEST_F(MdiWnd, AWindowLargerThanTheClientIsCutAndKind15MakesNothing) {
    RECT m{};
    GetClientRect(appMdiClient(), &m);
    // The rectangle is 400 too wide and too high, so both edges have to be cut: the right one to 5
    // short of the client's edge, the bottom one as worked out below.
    const RECT big{0, 0, m.right + 400, m.bottom + 400};
    mdiSetSavedRect(MDI_KIND_SOURCE, &big, 0);
    ProbeWnd* w = make(MDI_KIND_SOURCE, 0);
    ASSERT_TRUE(w);
    const RECT r = inClient(w);
    EXPECT_EQ(r.right, m.right - 5);
    auto* main = static_cast<CMvFrmWnd*>(AfxGetApp()->m_pMainWnd);
    RECT button{};
    main->ToolBar()->GetItemRect(0, &button);
    const int t = button.bottom - button.top;
    EXPECT_GT(t, 0);
    // The tool bar's, the status bar's pane and 15 more are kept free.
    auto* bar = dynamic_cast<CStatusBar*>(main->GetControlBar(AFX_IDW_STATUS_BAR));
    ASSERT_TRUE(bar && bar->GetCount() > 0);
    RECT pane{};
    bar->GetItemRect(0, &pane);
    // With a client 500 high, a button of 22 and a pane of 18, say, the bottom lands at 500 - 22 -
    // 18 - 15 = 445.
    EXPECT_EQ(r.bottom, m.bottom - t - (pane.bottom - pane.top) - 15);
    EXPECT_EQ(ProbeWnd::open(15, 0), nullptr);
}

TEST_F(MdiWnd, SavedRectsKeepDefaultsAndTheValidFlag) {
    RECT r{};
    EXPECT_EQ(mdiGetSavedRect(1, &r), 0);
    EXPECT_EQ(r.right, 600);
    EXPECT_EQ(r.bottom, 400);
    const RECT mine{5, 6, 305, 206};
    mdiSetSavedRect(1, &mine, 1);
    EXPECT_EQ(mdiGetSavedRect(1, &r), 1);
    EXPECT_EQ(r.left, 5);
    const RECT empty{};
    // An empty rectangle brings back the default right edge of 600, but a 0 passed as flag does
    // not clear one that is already set.
    mdiSetSavedRect(1, &empty, 0);
    EXPECT_EQ(mdiGetSavedRect(1, &r), 1) << "the valid flag stays";
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 600);
    RECT untouched{1, 2, 3, 4};
    // Kinds 15 and 0 have no saved rectangle: the answer is 0 and the caller's rectangle is not
    // written.
    EXPECT_EQ(mdiGetSavedRect(15, &untouched), 0);
    EXPECT_EQ(untouched.left, 1);
    EXPECT_EQ(mdiGetSavedRect(0, &untouched), 0);
    // An Active window takes its valid placement as it is.
    ProbeWnd* w = make(1, 0, nullptr);
    mdiSetSavedRect(2, &mine, 1);
    ProbeWnd* d = make(2, 0);
    ASSERT_TRUE(w && d);
    EXPECT_EQ(inClient(d).left, 5);
    EXPECT_EQ(inClient(d).right, 305);
}

// Hiding the Close-button row scrolls the view's controls up by its
// height; while the frame is minimised it waits for the restore.
TEST_F(MdiWnd, TheCloseRowHidesAndAHideWhileMinimisedWaitsForTheRestore) {
    ProbeWnd* w = make(MDI_KIND_SOURCE, 0);
    ASSERT_TRUE(w);
    const HWND close = GetDlgItem(w->view->m_hWnd, IDC_VIEW_CLOSE);
    const HWND edit = GetDlgItem(w->view->m_hWnd, IDC_TEST_VIEW_EDIT);
    ASSERT_TRUE(close && edit);
    auto top = [&](HWND c) {
        RECT r{};
        wmGetRectInParent(c, &r);
        return int(r.top);
    };
    const int editTop = top(edit);
    w->SendMessage(WM_FR_SHOWCLOSEROW, 0, 0);
    // The row's height is not a constant here: it is taken from how far the edit moved up, and
    // showing the row again must undo exactly that.
    const int row = editTop - top(edit);
    EXPECT_GT(row, 0);
    w->SendMessage(WM_FR_SHOWCLOSEROW, 1, 0);
    EXPECT_EQ(top(edit), editTop);
    ShowWindow(w->m_hWnd, SW_MINIMIZE);
    mvxtest::pumpPending();
    ASSERT_TRUE(IsIconic(w->m_hWnd));
    w->SendMessage(WM_FR_SHOWCLOSEROW, 0, 0);
    EXPECT_EQ(top(edit), editTop) << "nothing scrolls while minimised";
    ShowWindow(w->m_hWnd, SW_RESTORE);
    // The restore's WM_SIZE, as the system sends it (the layer keeps the
    // rectangle of a minimised window and sends none).
    RECT c{};
    GetClientRect(w->m_hWnd, &c);
    w->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    EXPECT_EQ(top(edit), editTop - row) << "the restore scrolls once";
}

TEST(MdiDmm, TextsAreCutAt256AndOnlyTheirKindKeepsThem) {
    // These objects are given no window here; the texts and the number are kept in the object,
    // according to the kind passed to the constructor.
    CMdiWndBase reg(MDI_KIND_REGISTER), sfr(MDI_KIND_SFR), mem(MDI_KIND_MEMORY);
    const std::string longName(400, 'R');
    reg.SetRegisterWndText(longName.c_str());
    char out[MDI_DMM_TEXT_MAX + 8] = {};
    reg.GetRegisterWndText(out);
    EXPECT_EQ(std::string(out), std::string(256, 'R'));
    sfr.SetRegisterWndText("PC");
    sfr.SetSfrWndText("PCC");
    sfr.GetSfrWndText(out);
    EXPECT_STREQ(out, "PCC");
    // A marker: if the wrong kind wrote even an empty text, the x would be gone.
    out[0] = 'x';
    sfr.GetRegisterWndText(out);
    EXPECT_EQ(out[0], 'x') << "another kind does nothing";
    mem.SetMemoryWndValue(-1);
    EXPECT_EQ(mem.GetMemoryWndValue(), -1);
    // The Memory object above stores its value, even -1; the register object ignores the 7 and
    // still reads 0.
    reg.SetMemoryWndValue(7);
    EXPECT_EQ(reg.GetMemoryWndValue(), 0);
}

} // namespace
