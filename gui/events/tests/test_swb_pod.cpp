// The Software Break Manager on demo0520 behind an ORBPOD (df0520) while the
// target runs: Enable asks for each row and Cancel ends the command, Delete
// asks too.
#include "evt_test_util.h"

#include "bkm_window.h"
#include "swb_list.h"

#include "app/wndhelp.h"
#include "session/run.h"

using namespace evttest;

namespace {

// Answers the running target's confirmation boxes in order (a thread timer
// that the box's modal loop delivers); what is left unanswered.
std::vector<int> g_answers;
int g_asked = 0;
// Ticks until the stop confirmation is the active popup, known by its IDC_CONFIRM_STOP control.
// Ticks without that box use up no answer, so the answers stay in step with the boxes.
void CALLBACK answerConfirm(HWND, UINT, UINT_PTR, DWORD) {
    HWND top = GetLastActivePopup(guitest::session().main());
    if (!top || !GetDlgItem(top, IDC_CONFIRM_STOP) || g_answers.empty()) return;
    const int id = g_answers.front();
    g_answers.erase(g_answers.begin());
    ++g_asked;
    // Posted, not sent, so this callback returns before the box handles the button and closes.
    PostMessageA(top, WM_COMMAND, WPARAM(id), 0);
}
struct Confirm {
    UINT_PTR timer;
    explicit Confirm(std::vector<int> answers) {
        g_answers = std::move(answers);
        g_asked = 0;
        // A timer without a window gets its id from the system, so the returned value has to be
        // kept for KillTimer.
        timer = SetTimer(HWND{}, 0, 5, answerConfirm);
    }
    ~Confirm() { KillTimer(HWND{}, timer); }
};

class SwbPod : public SessionTest {
  protected:
    void SetUp() override {
        start(podOptions(), "demo0520");
        if (HasFatalFailure()) return;
        // The list is emptied before the manager opens, so entries of an earlier test cannot show
        // up as rows.
        dbSwbResetModule();
        guitest::session().chooseMenu(ID_EVENT_SWBMANAGER);
        view_ = guiGetViewOfFrame(bkmGetWndHwnd());
        list_ = GetDlgItem(view_, IDC_BKM_LIST);
        ASSERT_TRUE(list_);
    }
    void TearDown() override {
        SessionTest::TearDown();
        dbSwbResetModule();
        if (HWND w = bkmGetWndHwnd()) ::SendMessageA(w, WM_CLOSE, 0, 0);
        mvxtest::pumpPending();
    }
    void selectAll() {
        LVITEMA s{};
        s.stateMask = s.state = LVIS_SELECTED;
        // Item index -1 applies the state to all rows at once.
        SendMessageA(list_, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&s));
    }
    void press(int id) {
        SendMessageA(view_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        mvxtest::pumpPending();
    }
    static uint8_t enabled(const char* name) {
        // 9 is neither on nor off, so a lookup that leaves the byte unwritten fails both
        // comparisons.
        uint8_t on = 9;
        dbSwbGetStateByName(name, &on);
        return on;
    }
    HWND view_, list_;
};

TEST_F(SwbPod, WhileRunningEnableAsksForEachRowAndDeleteAsksToo) {
    ASSERT_EQ(dbSwbAdd(0x0044, 0, "one"), 0);
    ASSERT_EQ(dbSwbAdd(0x0047, 0, "two"), 0);
    bkmFillList(0xFFFFFFFFu);
    ASSERT_TRUE(guitest::session().runLoop());
    selectAll();
    {
        // OK goes to the row of "one" and Cancel to that of "two", hence two questions but a
        // single enabled break.
        Confirm c({IDOK, IDCANCEL});
        press(IDC_BKM_ENABLE);
        EXPECT_EQ(g_asked, 2);
    }
    EXPECT_EQ(enabled("one"), 1);
    EXPECT_EQ(enabled("two"), 0) << "Cancel ends the command";
    selectAll();
    {
        // One answer is enough for two selected rows: Cancel at the first leaves both entries in
        // the list.
        Confirm c({IDCANCEL});
        press(IDC_BKM_DELETE);
        EXPECT_EQ(g_asked, 1);
    }
    EXPECT_EQ(dbSwbCount(), 2);
    selectAll();
    {
        Confirm c({IDOK, IDOK});
        press(IDC_BKM_DELETE);
        EXPECT_EQ(g_asked, 2);
    }
    EXPECT_EQ(dbSwbCount(), 0);
    EXPECT_EQ(kernelCount(8), 0);
}

} // namespace
