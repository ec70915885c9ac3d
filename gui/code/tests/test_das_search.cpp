// The Assemble Search over demo0103 on a private hwsim, stopped at the
// reset PC 0x0010: ">>" and "<<", the dialog's checks, Scan Whole Region,
// a search that finds nothing and one that is stopped.
#include "das_search.h"
#include "das_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"
#include "session/run.h"

#include <guisession.h>
#include <guitest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

bool downloaded(uint32_t rc) {
    return rc == 0 || dnlIsAcceptedWarning(rc);
}

CMdiWndBase* activeDisasm() {
    return frmCore() ? frmCore()->FindWndOfKind(MDI_KIND_DISASM) : nullptr;
}

class DasSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        if (!loaded_) {
            ASSERT_TRUE(downloaded(s.downloadDemo()));
            loaded_ = true;
        }
        sess->chooseMenu(ID_RUN_CPURESET);
        mvxtest::pumpPending();
        if (!activeDisasm()) sess->chooseMenu(ID_BROWSE_ASSEMBLE);
        mvxtest::pumpPending();
        ASSERT_NE(view(), nullptr);
        view()->ShowAddress(0x10, true);
        mvxtest::pumpPending();
        dasResetSearchSettings();
    }
    void TearDown() override {
        if (CAsmSearchDlg* d = dasGetModelessDlg()) d->DestroyWindow();
        mvxtest::pumpPending();
    }
    CDaView* view() {
        CMdiWndBase* w = activeDisasm();
        return w ? dasViewOf(w->m_hWnd) : nullptr;
    }
    HWND text() { return view()->Grid(IDC_DAS_TEXT); }
    void click(int id) {
        ::SendMessageA(view()->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        mvxtest::pumpPending();
    }
    VcCaretCell caret() {
        VcCaretCell c{-1, 0, 0};
        ::SendMessageA(text(), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c));
        return c;
    }
    uint32_t caretAddress() { return view()->RowToAddress(caret().row); }
    uint32_t topAddress() {
        return view()->RowToAddress(int32_t(::SendMessageA(text(), VCM_GETTOPROW, 0, 0)));
    }
    static void want(const char* what, int scan) {
        dasSearchSettings* s = dasGetSearchSettings();
        std::snprintf(s->text, sizeof s->text, "%s", what);
        s->scan = int16_t(scan);
    }
    guitest::GuiSession* sess = nullptr;
    static inline bool loaded_ = false;
};

TEST_F(DasSearch, ButtonsWithoutATextOpenTheDialog) {
    click(IDC_SRC_FORWARD);
    ASSERT_NE(dasGetModelessDlg(), nullptr);
    dasGetModelessDlg()->DestroyWindow();
    mvxtest::pumpPending();
    ASSERT_EQ(dasGetModelessDlg(), nullptr);
    click(IDC_SRC_BACK);
    EXPECT_NE(dasGetModelessDlg(), nullptr);
}

// "CALL" from the PC: the call of main at 0x0018, selected; down again
// from there the search goes on one column after it.
TEST_F(DasSearch, ForwardSelectsTheCallAndScanWholeRegionStartsAtTheEnds) {
    want("CALL", 0);
    mvxtest::BoxScript boxes;
    click(IDC_SRC_FORWARD);
    ASSERT_TRUE(boxes.shown().empty());
    EXPECT_EQ(caretAddress(), 0x18u);
    EXPECT_EQ(caret().selEnd - caret().selStart, 4);
    EXPECT_EQ(dasIsSearching(), 0);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(view()->m_hWnd, IDC_SRC_FORWARD)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(view()->m_hWnd, IDC_SRC_STOPFORWARD)));

    // Up from the PC finds the call below it; with Scan Whole Region the
    // search starts below the top and finds a call above the PC, once.
    view()->ShowAddress(0x10, true);
    mvxtest::pumpPending();
    click(IDC_SRC_BACK);
    ASSERT_TRUE(boxes.shown().empty());
    EXPECT_LT(caretAddress(), 0x10u);
    want("CALL", 1);
    view()->ShowAddress(0x10, true);
    mvxtest::pumpPending();
    click(IDC_SRC_BACK);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_GT(caretAddress(), 0x10u);
    EXPECT_EQ(dasGetSearchSettings()->scan, 0) << "one search only";
}

TEST_F(DasSearch, TheDialogRefusesBadRangesAndACaretOutsideThem) {
    ::SendMessageA(view()->m_hWnd, WM_COMMAND, ID_VIEW_SEARCH, 0);
    mvxtest::pumpPending();
    ASSERT_NE(dasGetModelessDlg(), nullptr);
    const HWND dlg = dasGetModelessDlg()->m_hWnd;
    struct Case {
        const char* start;
        const char* end;
        const char* code;
    } cases[] = {{"", "0x10000", "3000"}, {"0x20", "0x10", "f007"}, {"0x0", "0x8", "f003"}};
    for (const Case& c : cases) {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        SetDlgItemTextA(dlg, IDC_SRCH_TEXT, "CALL");
        ::CheckRadioButton(dlg, IDC_SRCH_UP, IDC_SRCH_DOWN, IDC_SRCH_DOWN);
        SetDlgItemTextA(dlg, IDC_ASRCH_START, c.start);
        SetDlgItemTextA(dlg, IDC_ASRCH_END, c.end);
        ::SendMessageA(appMdiClient(), WM_MDIACTIVATE, WPARAM(activeDisasm()->m_hWnd.v), 0);
        ::SendMessageA(dlg, WM_COMMAND, IDOK, 0);
        mvxtest::pumpPending();
        ASSERT_EQ(boxes.shown().size(), 1u) << c.start << "-" << c.end;
        EXPECT_NE(boxes.shown()[0].text.find(c.code), std::string::npos) << boxes.shown()[0].text;
    }
    // A region around the PC: Find Next finds the call and keeps the texts.
    mvxtest::BoxScript boxes;
    SetDlgItemTextA(dlg, IDC_ASRCH_START, "0x10");
    SetDlgItemTextA(dlg, IDC_ASRCH_END, "0x40");
    view()->ShowAddress(0x10, true);
    ::SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    mvxtest::pumpPending();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(caretAddress(), 0x18u);
    EXPECT_STREQ(dasGetSearchSettings()->start, "0x10");
    EXPECT_STREQ(dasGetSearchSettings()->end, "0x40");
}

// A text that is nowhere: the whole space is searched and "not found"
// reported; Stop ends the same sweep silently. Both leave the view at the
// address it showed.
TEST_F(DasSearch, TheWholeSweepEndsWithNotFoundAndStopEndsItSilently) {
    want("NO SUCH TEXT", 1);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        click(IDC_SRC_FORWARD);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("\"NO SUCH TEXT\" not found"), std::string::npos);
        EXPECT_EQ(topAddress(), 0x10u);
    }
    want("NO SUCH TEXT", 1);
    mvxtest::BoxScript boxes;
    ::PostMessageA(view()->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SRC_STOPFORWARD, BN_CLICKED), 0);
    click(IDC_SRC_FORWARD);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(topAddress(), 0x10u);
    EXPECT_EQ(dasIsSearching(), 0);
    EXPECT_EQ(dasGetSearchSettings()->scan, 0);
}

} // namespace
