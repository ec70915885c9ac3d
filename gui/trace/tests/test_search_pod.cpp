// The trace search and the Trace View section on demo0520 behind an ORBPOD
// (df0520), over a trace laid by hwsim's "trcfill" (a read of 0xFB00 +
// (k & 0xFF) at every frame k with k % 4 == 3); and the coverage search,
// which the emulator's driver does not take.
#include "cov_search.h"
#include "cov_window.h"
#include "trc_blocks.h"
#include "trc_datamgr.h"
#include "trc_project.h"
#include "trc_search.h"
#include "trc_window.h"

#include "trc_pod_session.h"

#include <guitest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class TraceSearch : public trctest::PodTest {
  protected:
    void SetUp() override {
        trctest::PodTest::SetUp();
        trcSearchCondReset();
    }
    void TearDown() override {
        if (CTraceSearchDlg* d = trcSearchGetDlg()) ::DestroyWindow(d->m_hWnd);
        if (const HWND d = covSearchWindow()) ::DestroyWindow(d);
        if (CMvFrmCore* core = frmCore()) {
            for (int kind : {MDI_KIND_TRACE, MDI_KIND_COVERAGE})
                while (CMdiWndBase* w = core->FindWndOfKind(kind)) {
                    ::SendMessageA(w->m_hWnd, WM_CLOSE, 0, 0);
                    mvxtest::pumpPending();
                }
        }
        trcSearchCondReset();
        trctest::PodTest::TearDown();
    }
    HWND view_{};
    HWND dlg_{};
    void openAtTop(uint32_t frames) {
        fill(frames);
        const HWND frame = trcOpenWindow();
        mvxtest::pumpPending();
        auto* w = dynamic_cast<CTrWnd*>(CWnd::FromHandlePermanent(frame));
        ASSERT_TRUE(w && w->View());
        view_ = w->View()->m_hWnd;
        caretTo(TRC_PANE_BASE);
    }
    void caretTo(int32_t row) {
        VcCaretCell cell{row, 0, 0};
        vcBeginEdit(::GetDlgItem(view_, IDC_TRC_LINES), 0x8003, &cell);
        ::SendMessageA(view_, VCN_CARET, 0, 0);
        mvxtest::pumpPending();
    }
    void openDialog() {
        ::SendMessageA(view_, WM_COMMAND, IDC_TRC_SEARCH, 0);
        mvxtest::pumpPending();
        ASSERT_TRUE(trcSearchGetDlg());
        dlg_ = trcSearchGetDlg()->m_hWnd;
    }
    void set(int id, const char* text) {
        ::SetDlgItemTextA(dlg_, id, text);
        mvxtest::pumpPending();
    }
    void press(int id) {
        ::SendMessageA(dlg_, WM_COMMAND, WPARAM(id), 0);
        mvxtest::pumpPending();
    }
    bool on(int id) const { return ::IsWindowEnabled(::GetDlgItem(dlg_, id)) != 0; }
    std::string text(int id) const {
        char t[256] = "";
        ::GetDlgItemTextA(dlg_, id, t, sizeof t);
        return t;
    }
    std::vector<std::string> sizes() const {
        std::vector<std::string> out;
        const HWND c = ::GetDlgItem(dlg_, IDC_TRSR_SIZE);
        for (LRESULT i = 0, n = ::SendMessageA(c, CB_GETCOUNT, 0, 0); i < n; ++i) {
            char t[64] = "";
            ::SendMessageA(c, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
            out.push_back(t);
        }
        return out;
    }
    void pickStatus(int index) {
        ::SendDlgItemMessageA(dlg_, IDC_TRSR_STATUS, CB_SETCURSEL, WPARAM(index), 0);
        ::SendMessageA(dlg_, WM_COMMAND, MAKEWPARAM(IDC_TRSR_STATUS, CBN_SELCHANGE),
                       LPARAM(::GetDlgItem(dlg_, IDC_TRSR_STATUS).v));
        mvxtest::pumpPending();
    }
    // The caret line's frame and its selection, as the probe gives them.
    std::string caret() const { return trcCaretProbe(); }
    // The caret on FRAME's line with the whole line selected (the grid ends
    // the selection at the line's text).
    static std::string frameAt(long frame) { return std::to_string(frame) + "|0|"; }
};

// Read at 0xFB13: Find Next puts the caret on the first of the four reads
// and marks the line; ">>" finds the next, "<<" goes back up and leaves the
// dialog's Down; past the last, a beep and "search frame not found."
TEST_F(TraceSearch, FindNextAndThePaneButtonsWalkTheHits) {
    openAtTop(0x400);
    openDialog();
    ::SendDlgItemMessageA(dlg_, IDC_TRSR_STATUS, CB_SETCURSEL, 3, 0); // Read
    set(IDC_TRSR_START, "0xFB13");
    press(IDOK);
    EXPECT_EQ(caret().rfind(frameAt(0x13), 0), 0u) << caret();
    ::SendMessageA(view_, WM_COMMAND, IDC_TRC_SEARCHDOWN, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(caret().rfind(frameAt(0x113), 0), 0u) << caret();
    ::SendMessageA(view_, WM_COMMAND, IDC_TRC_SEARCHUP, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(caret().rfind(frameAt(0x13), 0), 0u) << caret();
    EXPECT_EQ(::IsDlgButtonChecked(dlg_, IDC_TRSR_DOWN), BST_CHECKED);
    TrcSearchCond c{};
    trcSearchCondGet(view_, &c);
    EXPECT_EQ(c.direction, 1) << "the direction put back";
    for (long f : {0x113L, 0x213L, 0x313L}) {
        ::SendMessageA(view_, WM_COMMAND, IDC_TRC_SEARCHDOWN, 0);
        mvxtest::pumpPending();
        EXPECT_EQ(caret().rfind(frameAt(f), 0), 0u) << caret();
    }
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    ::SendMessageA(view_, WM_COMMAND, IDC_TRC_SEARCHDOWN, 0);
    mvxtest::pumpPending();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("search frame not found."), std::string::npos)
        << boxes.shown()[0].text;
    trcSearchCondGet(view_, &c);
    EXPECT_EQ(c.lastMatch, 0x313u) << "a failed search keeps the last match";
}

// A hit on the last page, which is laid from the bottom, gets the caret on
// its own line, and the next search starts after it.
TEST_F(TraceSearch, AHitOnTheLastPageTakesTheCaret) {
    openAtTop(0x400);
    openDialog();
    ::SendDlgItemMessageA(dlg_, IDC_TRSR_STATUS, CB_SETCURSEL, 3, 0); // Read
    set(IDC_TRSR_START, "0xFBFB");
    press(IDOK);
    EXPECT_EQ(caret().rfind(frameAt(0xFB), 0), 0u) << caret();
    for (long f : {0x1FBL, 0x2FBL, 0x3FBL}) {
        ::SendMessageA(view_, WM_COMMAND, IDC_TRC_SEARCHDOWN, 0);
        mvxtest::pumpPending();
        EXPECT_EQ(caret().rfind(frameAt(f), 0), 0u) << caret();
    }
    ::SendMessageA(view_, WM_COMMAND, IDC_TRC_SEARCHUP, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(caret().rfind(frameAt(0x2FB), 0), 0u) << caret();
}

// The move to a frame puts the caret on that frame's line, also on the last
// page, which is laid from the bottom.
TEST_F(TraceSearch, AMoveToAFrameOnTheLastPageTakesTheCaret) {
    openAtTop(0x400);
    for (const char* f : {"1000", "1015", "100"}) {
        trcGotoPosition(DBTRC_ORG_FRAME, f, 0);
        mvxtest::pumpPending();
        EXPECT_EQ(caret().rfind(std::string(f) + "|", 0), 0u) << f << ": " << caret();
    }
}

// The frame range 1000-2000 with the caret at 2500: down is refused with
// 61443 and the end field selected; up searches 2000 to 1000 upwards.
TEST_F(TraceSearch, ACaretBeyondTheFrameRangeStopsOnlyTheWayPastIt) {
    openAtTop(3000);
    caretTo(TRC_PANE_BASE + 2500);
    openDialog();
    ::SendDlgItemMessageA(dlg_, IDC_TRSR_STATUS, CB_SETCURSEL, 3, 0);
    set(IDC_TRSR_START, "0xFB13");
    set(IDC_TRSR_FRSTART, "1000");
    set(IDC_TRSR_FREND, "2000");
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        press(IDOK);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Already exceed search region."), std::string::npos);
    }
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg_, IDC_TRSR_FREND));
    EXPECT_EQ(caret().rfind("2500|", 0), 0u) << "nothing searched: " << caret();
    ::CheckRadioButton(dlg_, IDC_TRSR_UP, IDC_TRSR_DOWN, IDC_TRSR_UP);
    press(IDOK);
    EXPECT_EQ(caret().rfind(frameAt(0x713), 0), 0u) << caret(); // 1811, the last below 2000
}

// Scan Whole Region searches the whole range once from the caret at the
// bottom and is cleared in the box and the stored condition.
TEST_F(TraceSearch, ScanWholeRegionSearchesOnceAndIsCleared) {
    openAtTop(0x400);
    caretTo(TRC_PANE_BASE + 0x3FF);
    openDialog();
    ::SendDlgItemMessageA(dlg_, IDC_TRSR_STATUS, CB_SETCURSEL, 3, 0);
    set(IDC_TRSR_START, "0xFB13");
    ::CheckDlgButton(dlg_, IDC_TRSR_WHOLE, BST_CHECKED);
    press(IDOK);
    EXPECT_EQ(caret().rfind(frameAt(0x13), 0), 0u) << caret();
    EXPECT_EQ(::IsDlgButtonChecked(dlg_, IDC_TRSR_WHOLE), BST_UNCHECKED);
    TrcSearchCond c{};
    trcSearchCondGet(view_, &c);
    EXPECT_EQ(c.wholeRegion, 0);
}

// The field rules: a range empties and disables the address mask, one
// address keeps it; M1 Fetch drops "Bit", Read puts it back third; an
// empty size takes the data's; a mask of 0y is refused, 0x0 taken.
TEST_F(TraceSearch, TheFieldsFollowSizeStatusAndRange) {
    openAtTop(0x40);
    openDialog();
    set(IDC_TRSR_ADDRMASK, "FF00");
    set(IDC_TRSR_START, "1000");
    set(IDC_TRSR_END, "10FF");
    EXPECT_FALSE(on(IDC_TRSR_ADDRMASK));
    EXPECT_EQ(text(IDC_TRSR_ADDRMASK), "");
    set(IDC_TRSR_END, "1000");
    EXPECT_TRUE(on(IDC_TRSR_ADDRMASK));

    EXPECT_EQ(sizes(), (std::vector<std::string>{"Byte", "No Condition", "Bit"}));
    pickStatus(1); // M1 Fetch
    EXPECT_EQ(sizes(), (std::vector<std::string>{"Byte", "No Condition"}));
    pickStatus(3); // Read
    EXPECT_EQ(sizes(), (std::vector<std::string>{"Byte", "No Condition", "Bit"}));

    const struct {
        const char* data;
        const char* size;
    } derived[] = {{"1FF", "No Condition"}, {"12", "Byte"}};
    for (const auto& d : derived) {
        ::SendDlgItemMessageA(dlg_, IDC_TRSR_SIZE, CB_SETCURSEL, WPARAM(-1), 0);
        set(IDC_TRSR_SIZE, "");
        set(IDC_TRSR_END, "");
        set(IDC_TRSR_DATA, d.data);
        TrcSearchCond c{};
        EXPECT_EQ(trcSearchGetDlg()->Validate(&c), 0) << d.data;
        EXPECT_EQ(text(IDC_TRSR_SIZE), d.size) << d.data;
    }
    const struct {
        const char* mask;
        int code;
    } masks[] = {{"0y", 0xF004}, {"0x0", 0}};
    for (const auto& m : masks) {
        ::SendDlgItemMessageA(dlg_, IDC_TRSR_SIZE, CB_SETCURSEL, 0, 0);
        set(IDC_TRSR_DATA, "12");
        set(IDC_TRSR_DATAMASK, m.mask);
        mvxtest::BoxScript boxes;
        if (m.code) boxes.answer(IDOK);
        TrcSearchCond c{};
        EXPECT_EQ(trcSearchGetDlg()->Validate(&c), m.code) << m.mask;
        if (m.code) {
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg_, IDC_TRSR_DATAMASK));
        }
    }
}

std::string writeProject(const std::string& body) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/trcview-" + std::to_string(getpid()) + ".pri";
    std::ofstream(path) << body;
    return path;
}

// "Data=Oct" gives a 16-character fetch-data column; "<total.3>-<>" a bit
// condition on bit 3 of total; a save writes both back.
TEST_F(TraceSearch, TraceViewLoadsItemsAndABitConditionAndSavesThem) {
    const std::string path =
        writeProject("[Trace View]\nWindow=3\nData=Oct\nScanStatus=W\n"
                     "ScanAddress=<total.3>-<>\nScanData=0\nFindStart=Trigger\nFindEnd=nowhere\n");
    // The session's items come back afterwards: the session outlives the test.
    TrcDisplayItems before{};
    trcDispItemsGet(HWND(), &before);
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s", path.c_str());
    EXPECT_EQ(trcLoadProject(&ctx), 0);
    EXPECT_FALSE(trcGetWindow()) << "Window=3 opens none";
    TrcDisplayItems items{};
    trcDispItemsGet(HWND(), &items);
    EXPECT_EQ(items.fetchRadix, TRC_RADIX_OCT);
    EXPECT_EQ(items.fetchDataWidth, 16);
    TrcSearchCond c{};
    trcSearchCondGet(HWND(), &c);
    EXPECT_EQ(c.status, TRC_ST_WRITE);
    EXPECT_EQ(c.addrKind, 2);
    EXPECT_EQ(c.start, 0xFC08u);
    EXPECT_EQ(c.dataMask, 0xF7u) << "bit 3 alone";
    EXPECT_EQ(c.data, 0u) << "bit value 0 compared";
    EXPECT_EQ(c.startKind, TRC_FK_TRIGGER);
    EXPECT_EQ(c.endKind, TRC_FK_NONE);

    const std::string out = writeProject("");
    std::snprintf(ctx.path, sizeof ctx.path, "%s", out.c_str());
    EXPECT_EQ(trcSaveProject(&ctx), 0);
    char v[256] = "";
    GetPrivateProfileStringA("Trace View", "Data", "", v, sizeof v, out.c_str());
    EXPECT_STREQ(v, "Oct");
    GetPrivateProfileStringA("Trace View", "ScanAddress", "", v, sizeof v, out.c_str());
    EXPECT_STREQ(v, "<total.3>-<>");
    GetPrivateProfileStringA("Trace View", "ScanStatus", "", v, sizeof v, out.c_str());
    EXPECT_STREQ(v, "W");
    GetPrivateProfileStringA("Trace View", "Window", "", v, sizeof v, out.c_str());
    EXPECT_STREQ(v, "Hide");
    unlink(path.c_str());
    unlink(out.c_str());
    trcDispItemsPut(&before);
}

// The emulator's driver answers 2: "This feature is not supported" shows,
// the search ends and the buttons come back; a caret beyond the range
// going down is refused before any search.
TEST_F(TraceSearch, CoverageSearchOnTheEmulatorReportsTheDriversAnswer) {
    const HWND v = cvwOpenAt(0x20, 1);
    mvxtest::pumpPending();
    CCvView* view = cvwViewOf(v);
    ASSERT_TRUE(view);
    ::SetFocus(view->Grid(IDC_CVW_CELLS));
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(covSearchButton(view->m_hWnd, 1), 2);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("This feature is not supported"), std::string::npos)
            << boxes.shown()[0].text;
    }
    EXPECT_EQ(covSearchState(COVS_ASK), COVS_IDLE);
    EXPECT_TRUE(::IsWindowVisible(view->Grid(IDC_CVW_FORWARD)));
    EXPECT_FALSE(::IsWindowVisible(view->Grid(IDC_CVW_STOPFORWARD)));
    EXPECT_TRUE(::IsWindowEnabled(view->Grid(IDC_CVW_FORWARD)));

    covSearchCond b{};
    ASSERT_TRUE(covSearchGet(&b));
    b.to = 0x10;
    covSearchPut(&b);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(covSearchButton(view->m_hWnd, 1), COVS_E_EXCEEDED);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("Already exceed search region."), std::string::npos);
    covFreeRangeBlock();
}

} // namespace
