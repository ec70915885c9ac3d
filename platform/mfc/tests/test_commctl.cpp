// Tab controls, progress bars, wizards, the system menu, size limits,
// tooltips, file drops, directory lists, button kinds and check-box list
// views, driven by control id.
#include <gtest/gtest.h>

#include <guitest.h>

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using mvxtest::click;
using mvxtest::pumpPending;
using mvxtest::pumpUntil;

// The dialog most tests here drive. Its handlers record what arrives, and the tests read the
// records after clicks, keys or drops. Handlers with a default behaviour pass the message on to
// CDialog, so the dialog still reacts as usual.
class CTabsDlg : public CDialog {
  public:
    CTabsDlg() : CDialog(250u) {}
    struct Note {
        int id;
        UINT code;
        int sel; // the tab control's selection when the note came
        UINT newState, oldState;
        int item;
    };
    std::vector<Note> notes;
    std::vector<UINT> sysCommands;
    std::vector<std::string> dropped;
    std::vector<UINT> droppedLengths;
    UINT dropCount = 0;
    POINT dropPoint{};
    // Kept after DragFinish so that a test can check that a finished handle answers nothing. It is
    // not to be used for reading files.
    HDROP lastDrop = nullptr;
    // Minimum track size given to WM_GETMINMAXINFO; a test raises it after the dialog is up, and
    // zero sets no limit.
    LONG minW = 0, minH = 0;

    BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        // The selection is read while the notification is being handled. That is how a test tells
        // TCN_SELCHANGING (old tab still selected) from TCN_SELCHANGE (new tab selected). The item
        // stays -1 for codes other than LVN_ITEMCHANGED.
        Note n{static_cast<int>(hdr->idFrom), hdr->code,
               static_cast<int>(SendDlgItemMessage(251, TCM_GETCURSEL)), 0, 0, -1};
        if (hdr->code == LVN_ITEMCHANGED) {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
            n.newState = nm->uNewState;
            n.oldState = nm->uOldState;
            n.item = nm->iItem;
        }
        notes.push_back(n);
        return CDialog::OnNotify(wp, lp, result);
    }
    void OnSysCommand(UINT id, LPARAM lp) {
        sysCommands.push_back(id);
        // Without the base call SC_CLOSE would be recorded but would not close the dialog.
        CDialog::OnSysCommand(id, lp);
    }
    void OnGetMinMaxInfo(MINMAXINFO* mm) {
        mm->ptMinTrackSize.x = minW;
        mm->ptMinTrackSize.y = minH;
    }
    void OnDropFiles(HDROP drop) {
        lastDrop = drop;
        // Index 0xFFFFFFFF asks for the number of files instead of a name.
        dropCount = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < dropCount; ++i) {
            // With no buffer the answer is the length without the terminator. The string gets one
            // character more for the terminator DragQueryFileA writes, and is then cut back to
            // len.
            UINT len = DragQueryFileA(drop, i, nullptr, 0);
            droppedLengths.push_back(len);
            std::string path(len + 1, '\0');
            DragQueryFileA(drop, i, path.data(), len + 1);
            path.resize(len);
            dropped.push_back(path);
        }
        DragQueryPoint(drop, &dropPoint);
        // Ends the life of the handle, so names and drop point must be read before this.
        DragFinish(drop);
    }
    HWND item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTabsDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_GETMINMAXINFO()
ON_WM_DROPFILES()
END_MESSAGE_MAP()

struct Commctl : ::testing::Test {
    CTabsDlg dlg;
    void SetUp() override {
        mvxtest::startGui();
        ASSERT_TRUE(dlg.Create(250u));
        dlg.ShowWindow(SW_SHOW);
        pumpPending();
    }
    void TearDown() override {
        // A test may have destroyed the window itself, hence the check.
        if (dlg.m_hWnd) dlg.DestroyWindow();
    }
};

// Runs STEPS one after another from a thread timer while a modal loop is up.
std::vector<std::function<void()>>* g_steps;
// Index of the next step. It keeps its value after the Script is gone, so a test can compare it
// with the number of steps and notice when the loop ended early.
size_t g_step;
void CALLBACK runStep(HWND, UINT, UINT_PTR, DWORD) {
    // The index moves on before the step runs. If a step pumps messages and the timer fires again
    // inside it, the next step runs rather than the same one a second time. Once all steps are
    // done, ticks do nothing.
    if (g_steps && g_step < g_steps->size()) (*g_steps)[g_step++]();
}
// Installs the steps for as long as it lives. The state is global, so one Script can be active at
// a time, and the vector must outlive it because only its address is kept.
struct Script {
    UINT_PTR timer;
    explicit Script(std::vector<std::function<void()>>* steps) {
        g_steps = steps;
        g_step = 0;
        // A timer without a window calls runStep when its WM_TIMER is dispatched. That is why the
        // steps still run while DoModal or an open menu holds the calling code.
        timer = SetTimer(nullptr, 0, 15, runStep);
    }
    ~Script() {
        KillTimer(nullptr, timer);
        // A tick after this finds no steps and does nothing.
        g_steps = nullptr;
    }
};

// The tab's rectangle in the tab control's own coordinates, as click() expects them. It stays all
// zero when the control does not fill it in, which the width check in the tab test would catch.
RECT itemRect(HWND tab, int i) {
    RECT r{};
    SendMessageA(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
}

TEST_F(Commctl, TabClicksAskThenTellAndAProgressBarShowsHalfFilled) {
    CTabCtrl tab;
    tab.Attach(dlg.item(251));
    EXPECT_EQ(tab.InsertItem(0, "SELF-TEST"), 0);
    EXPECT_EQ(tab.InsertItem(1, "   F/W   "), 1);
    // An index past the end appends: 5 becomes 2.
    EXPECT_EQ(tab.InsertItem(5, "Option"), 2);
    EXPECT_EQ(tab.GetItemCount(), 3);
    // The first inserted tab becomes the selected one, and inserting sends no notification.
    EXPECT_EQ(tab.GetCurSel(), 0);
    EXPECT_TRUE(dlg.notes.empty());

    // A click on the second tab asks, then tells, with the selection made.
    RECT r = itemRect(tab.m_hWnd, 1);
    ASSERT_GT(r.right, r.left);
    click(tab.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(dlg.notes.size(), 2u);
    EXPECT_EQ(dlg.notes[0].code, TCN_SELCHANGING);
    EXPECT_EQ(dlg.notes[0].sel, 0);
    EXPECT_EQ(dlg.notes[1].code, TCN_SELCHANGE);
    EXPECT_EQ(dlg.notes[1].sel, 1);
    EXPECT_EQ(dlg.notes[1].id, 251);
    // A click on the tab that is selected tells nothing; a message neither.
    click(tab.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // SetCurSel answers the previous selection. An index out of range answers -1 and leaves the
    // selection alone, so tab 0 is still current below.
    EXPECT_EQ(tab.SetCurSel(0), 1);
    EXPECT_EQ(tab.SetCurSel(7), -1);
    EXPECT_EQ(tab.GetCurSel(), 0);
    EXPECT_EQ(dlg.notes.size(), 2u);
    char text[32] = "";
    TCITEMA ti{};
    ti.mask = TCIF_TEXT;
    ti.pszText = text;
    ti.cchTextMax = sizeof text;
    EXPECT_TRUE(tab.GetItem(1, &ti));
    EXPECT_STREQ(text, "   F/W   ");
    // The display area lies inside the control, and back again.
    RECT area{0, 0, 300, 200};
    // FALSE turns the control's rectangle into its display area; TRUE goes the other way and must
    // give the original edges again.
    tab.AdjustRect(FALSE, &area);
    EXPECT_GT(area.top, 0);
    EXPECT_LT(area.right, 300);
    tab.AdjustRect(TRUE, &area);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.bottom, 200);

    // The progress bar: 0 to 100, clamped, answering the old position.
    CProgressCtrl bar;
    bar.Attach(dlg.item(252));
    bar.SetRange32(0, 100);
    EXPECT_EQ(bar.SetPos(50), 0);
    EXPECT_EQ(bar.GetPos(), 50);
    ASSERT_TRUE(mvxtest::grab(dlg.m_hWnd, "mfc_tabs_progress.png"));
    ASSERT_TRUE(mvxtest::grab(bar.m_hWnd, "mfc_progress_half.png"));
    QImage img("mfc_progress_half.png");
    ASSERT_FALSE(img.isNull());
    int y = img.height() / 2;
    // At position 50 of 100 the edge lies in the middle of the bar. A quarter in must be filled
    // and three quarters in empty; the samples at 2/5 and 3/5 narrow down where the edge is.
    QRgb filled = img.pixel(img.width() / 4, y), empty = img.pixel(img.width() * 3 / 4, y);
    EXPECT_NE(filled, empty);
    EXPECT_EQ(img.pixel(img.width() * 2 / 5, y), filled);
    EXPECT_EQ(img.pixel(img.width() * 3 / 5, y), empty);

    struct Step {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT answer;
        int pos;
    };
    // Each row starts from the position the row before it left, so the order matters. From 50,
    // setting 150 clamps to 100 and a delta of -300 clamps to 0. The range 10 to 20 lifts 0 to 10
    // and answers the old range. The step changes from 10 to 7, so stepping gives 17, then 24 held
    // at 20; a delta of -3 gives 17.
    const Step steps[] = {
        {PBM_SETPOS, 150, 0, 50, 100},
        {PBM_DELTAPOS, WPARAM(-300), 0, 100, 0},
        {PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELPARAM(0, 100), 10},
        {PBM_SETSTEP, 7, 0, 10, 10},
        {PBM_STEPIT, 0, 0, 10, 17},
        {PBM_STEPIT, 0, 0, 17, 20},
        {PBM_DELTAPOS, WPARAM(-3), 0, 20, 17},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(bar.SendMessage(s.msg, s.wp, s.lp), s.answer) << s.msg;
        EXPECT_EQ(bar.GetPos(), s.pos) << s.msg;
    }
    int lo = 0, hi = 0;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 20);
    // The controls belong to the dialog; the wrappers let go of them before they go out of scope.
    bar.Detach();
    tab.Detach();
}

// A wizard page whose answers a test can change while the wizard runs. It logs each activation
// attempt, so the log shows the path taken, including pages that were passed over.
class CStepPage : public CPropertyPage {
  public:
    CStepPage(UINT id, int index, std::vector<std::string>* log)
        : CPropertyPage(id), m_index(index), m_log(log) {}
    bool skip = false, refuseNext = false, refuseCancel = false;
    UINT jumpTo = 0;
    BOOL OnSetActive() override {
        // Logged before the refusal, so a skipped page leaves an entry too.
        m_log->push_back("active " + std::to_string(m_index));
        if (skip) return -1;
        auto* sheet = static_cast<CPropertySheet*>(GetParent());
        // The first page has nothing to go back to, and the last offers Finish in place of Next.
        sheet->SetWizardButtons(m_index == 0   ? PSWIZB_NEXT
                                : m_index == 4 ? PSWIZB_BACK | PSWIZB_FINISH
                                               : PSWIZB_BACK | PSWIZB_NEXT);
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override {
        if (refuseNext) return -1;
        // Zero means the following page, another value is the template id of the page to go to,
        // and -1 above means stay.
        return jumpTo;
    }
    BOOL OnQueryCancel() override { return !refuseCancel; }

  private:
    int m_index;
    std::vector<std::string>* m_log;
};

// Five pages with template ids 260 to 264 at indexes 0 to 4; index 1 refuses activation. The
// fixture allocates the pages and deletes them, so they must stay alive for the whole of DoModal.
struct Wizard : ::testing::Test {
    std::vector<std::string> log;
    std::vector<CStepPage*> pages;
    CPropertySheet sheet{"dummy"};
    void SetUp() override {
        mvxtest::startGui();
        for (int i = 0; i < 5; ++i) {
            pages.push_back(new CStepPage(260u + i, i, &log));
            sheet.AddPage(pages.back());
        }
        pages[1]->skip = true;
        sheet.SetWizardMode();
    }
    void TearDown() override {
        for (CStepPage* p : pages)
            delete p;
    }
    HWND button(int id) const { return ::GetDlgItem(sheet.m_hWnd, id); }
    std::string caption() const {
        char buf[128] = "";
        ::GetWindowTextA(sheet.m_hWnd, buf, sizeof buf);
        return buf;
    }
};

TEST_F(Wizard, PagesThatRefuseArePassedOverBothWaysAndFinishEndsIt) {
    // Each step checks the result of the previous step's click and ends with a click of its own.
    // The check is left to the next tick, when the wizard has handled the click.
    std::vector<std::function<void()>> steps = {
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            EXPECT_EQ(caption(), "Wizard : Source");
            EXPECT_FALSE(IsWindowEnabled(button(ID_WIZBACK)));
            EXPECT_TRUE(IsWindowVisible(button(ID_WIZNEXT)));
            EXPECT_FALSE(IsWindowVisible(button(ID_WIZFINISH)));
            EXPECT_TRUE(mvxtest::grab(sheet.m_hWnd, "mfc_wizard_page1.png"));
            click(button(ID_WIZNEXT));
        },
        [&] {
            // Page 2 answered -1: page 3 is shown.
            EXPECT_EQ(sheet.GetActiveIndex(), 2);
            EXPECT_EQ(caption(), "Wizard : Folder");
            EXPECT_TRUE(mvxtest::grab(sheet.m_hWnd, "mfc_wizard_page3.png"));
            // Back from index 2 tries index 1, which refuses, and lands on index 0.
            click(button(ID_WIZBACK));
        },
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            // 263 is the page with index 3, so indexes 1 and 2 are not even tried and leave no log
            // entry.
            pages[0]->jumpTo = 263; // straight to page 4
            click(button(ID_WIZNEXT));
        },
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 3);
            EXPECT_TRUE(mvxtest::grab(sheet.m_hWnd, "mfc_wizard_page4.png"));
            pages[3]->refuseNext = true;
            click(button(ID_WIZNEXT));
        },
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 3);
            pages[3]->refuseNext = false;
            pages[3]->refuseCancel = true;
            click(button(IDCANCEL)); // refused
        },
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 3);
            // This page's jumpTo is still 0 and both refusals have been dealt with: Next is
            // allowed again, and the refused Cancel left the wizard open.
            click(button(ID_WIZNEXT));
        },
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 4);
            EXPECT_EQ(caption(), "Wizard : Done");
            EXPECT_TRUE(IsWindowVisible(button(ID_WIZFINISH)));
            EXPECT_TRUE(IsWindowEnabled(button(ID_WIZFINISH)));
            EXPECT_FALSE(IsWindowVisible(button(ID_WIZNEXT)));
            EXPECT_TRUE(mvxtest::grab(sheet.m_hWnd, "mfc_wizard_page5.png"));
            sheet.SetFinishText("Exit");
            EXPECT_EQ(mvxtest::shown(button(ID_WIZFINISH)), "Exit");
            click(button(ID_WIZFINISH));
        },
    };
    // Must exist before DoModal, which does not return until a step has pressed Finish.
    Script script(&steps);
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_EQ(g_step, steps.size());
    // Next from page 0 gives "active 1" and "active 2", Back gives "active 1" and "active 0", and
    // the jump gives "active 3". The refused Next and Cancel activate no page and add nothing.
    const std::vector<std::string> want = {"active 0", "active 1", "active 2", "active 1",
                                           "active 0", "active 3", "active 4"};
    EXPECT_EQ(log, want);
}

TEST_F(Wizard, EscapeCancelsWhenThePageAllowsIt) {
    std::vector<std::function<void()>> steps = {
        [&] {
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            // The key goes to a control inside the page, not to the sheet, so this also checks
            // that Escape gets from the page to the wizard's Cancel.
            mvxtest::key(::GetDlgItem(sheet.GetActivePage()->m_hWnd, 270), VK_ESCAPE);
        },
    };
    Script script(&steps);
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(g_step, steps.size());
}

TEST_F(Commctl, SystemMenuItemPostsItsCommandAndRevertDropsIt) {
    // FALSE answers a menu the program may change. Asking again must give the same handle, or the
    // items appended here would be lost.
    HMENU sys = GetSystemMenu(dlg.m_hWnd, FALSE);
    ASSERT_TRUE(sys);
    int before = GetMenuItemCount(sys);
    EXPECT_TRUE(AppendMenuA(sys, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(sys, MF_STRING, 16, "About podutil (&A)..."));
    EXPECT_EQ(GetSystemMenu(dlg.m_hWnd, FALSE), sys);
    // Alt+Space shows it; the item is chosen while it is up.
    std::vector<std::function<void()>> steps = {
        [&] { EXPECT_TRUE(mvxtest::chooseMenuItem(dlg.m_hWnd, 16)); },
    };
    {
        // The timer has to run before the key is sent, because the choice is made while the menu
        // is up. The block ends the Script before the next one is started.
        Script script(&steps);
        mvxtest::key(dlg.item(255), VK_SPACE, false, false, true);
        EXPECT_TRUE(pumpUntil([&] { return !dlg.sysCommands.empty(); }));
    }
    ASSERT_EQ(dlg.sysCommands.size(), 1u);
    EXPECT_EQ(dlg.sysCommands[0], 16u);
    // TRUE drops the changed menu and answers null; the next request gives a fresh one with the
    // original number of items.
    EXPECT_FALSE(GetSystemMenu(dlg.m_hWnd, TRUE));
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(dlg.m_hWnd, FALSE)), before);
    // Its own Close closes the dialog as Cancel does.
    std::vector<std::function<void()>> close = {
        [&] { EXPECT_TRUE(mvxtest::chooseMenuItem(dlg.m_hWnd, SC_CLOSE)); },
    };
    {
        Script script(&close);
        mvxtest::key(dlg.item(255), VK_SPACE, false, false, true);
        // Cancel on a modeless dialog hides it rather than destroying it, so visibility is what to
        // wait for.
        EXPECT_TRUE(pumpUntil([&] { return !dlg.IsWindowVisible(); }));
    }
    EXPECT_EQ(dlg.sysCommands.back(), UINT(SC_CLOSE));
}

TEST_F(Commctl, MinimumTrackSizeHoldsForMovesAndTheToolkit) {
    // Set after the dialog was created and shown, so the limits must be asked for again when the
    // window is moved.
    dlg.minW = 300;
    dlg.minH = 200;
    dlg.MoveWindow(10, 10, 120, 80);
    RECT r{};
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    dlg.MoveWindow(10, 10, 420, 260);
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 420);
    EXPECT_EQ(r.bottom - r.top, 260);
    // The toolkit knows the limit too.
    RECT shown = mvxtest::shownRect(dlg.m_hWnd);
    EXPECT_EQ(shown.right - shown.left, 420);
    // SetWindowPos must respect the limit as MoveWindow does: 50 by 50 becomes 300 by 200.
    dlg.SetWindowPos(nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_TRUE(mvxtest::shownMinimum(dlg.m_hWnd, 300, 200));
}

TEST_F(Commctl, ATooltipShowsItsTextWhileThePointerRestsOnItsButton) {
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&dlg));
    CWnd* go = dlg.GetDlgItem(255);
    EXPECT_TRUE(tip.AddTool(go, "Start the run"));
    EXPECT_EQ(tip.GetToolCount(), 1);
    // A short delay of 20 ms keeps the waits below brief.
    tip.SendMessage(TTM_SETDELAYTIME, TTDT_INITIAL, 20);
    tip.Activate(TRUE);
    MSG m{};
    m.hwnd = go->m_hWnd;
    m.message = WM_MOUSEMOVE;
    // The tip learns about the pointer from relayed messages, so a made-up MSG with just window
    // and message stands for a real mouse move.
    tip.RelayEvent(&m);
    EXPECT_TRUE(pumpUntil([&] { return !mvxtest::shownTip(tip.m_hWnd).empty(); }));
    EXPECT_EQ(mvxtest::shownTip(tip.m_hWnd), "Start the run");
    // Off the tool the tip goes; a press hides it too.
    m.hwnd = dlg.item(256);
    tip.RelayEvent(&m);
    // Checked without pumping: the tip must be gone by the time RelayEvent returns.
    EXPECT_EQ(mvxtest::shownTip(tip.m_hWnd), "");
    m.hwnd = go->m_hWnd;
    tip.RelayEvent(&m);
    EXPECT_TRUE(pumpUntil([&] { return !mvxtest::shownTip(tip.m_hWnd).empty(); }));
    m.message = WM_LBUTTONDOWN;
    tip.RelayEvent(&m);
    EXPECT_EQ(mvxtest::shownTip(tip.m_hWnd), "");
    // Not active: no tip.
    tip.Activate(FALSE);
    // Goes to the other control first, so that the move back onto the button counts as entering it
    // anew.
    m.hwnd = dlg.item(256);
    m.message = WM_MOUSEMOVE;
    tip.RelayEvent(&m);
    m.hwnd = go->m_hWnd;
    tip.RelayEvent(&m);
    // Here the wait is meant to run out: 200 ms is ten times the initial delay, long enough for a
    // tip to have appeared.
    EXPECT_FALSE(pumpUntil([&] { return !mvxtest::shownTip(tip.m_hWnd).empty(); }, 200));
    tip.DestroyWindow();
}

// Makes a new folder under TMPDIR, or /tmp when that is unset or empty. mkdtemp writes the final
// name into the string itself; the result is empty on failure. The caller removes the folder.
std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/mvxdirXXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

TEST_F(Commctl, DroppedFilesReadBackThroughTheDropHandle) {
    std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string a = dir + "/first.zjq", b = dir + "/second file.hex";
    touch(a);
    touch(b);
    // A window that takes no files refuses the drop.
    EXPECT_FALSE(mvxtest::dropFiles(dlg.m_hWnd, {a}));
    // Sets WS_EX_ACCEPTFILES, which is what makes the window take drops; DragAcceptFiles(FALSE)
    // further down takes it away again.
    dlg.DragAcceptFiles();
    EXPECT_TRUE(GetWindowLongA(dlg.m_hWnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    // Dropped on a child: the dialog gets it.
    EXPECT_TRUE(mvxtest::dropFiles(dlg.item(255), {a, b}));
    EXPECT_TRUE(pumpUntil([&] { return dlg.dropCount != 0; }));
    EXPECT_EQ(dlg.dropCount, 2u);
    EXPECT_EQ(dlg.dropped, (std::vector<std::string>{a, b}));
    EXPECT_EQ(dlg.droppedLengths, (std::vector<UINT>{UINT(a.size()), UINT(b.size())}));
    RECT button{};
    ::GetWindowRect(dlg.item(255), &button);
    // The drop went to the middle of the button, but the dialog must report it in its own client
    // coordinates. The middle is therefore converted from the screen, with one pixel allowed for
    // rounding.
    POINT mid{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ::ScreenToClient(dlg.m_hWnd, &mid);
    EXPECT_NEAR(dlg.dropPoint.x, mid.x, 1);
    EXPECT_NEAR(dlg.dropPoint.y, mid.y, 1);
    // A finished handle answers nothing; a short buffer is cut.
    EXPECT_EQ(DragQueryFileA(dlg.lastDrop, 0xFFFFFFFF, nullptr, 0), 0u);
    const char* two[] = {a.c_str()};
    ASSERT_TRUE(MvxDropFiles(dlg.m_hWnd, two, 1, POINT{5, 5}));
    MSG m{};
    // Takes the message off the queue without dispatching it. Otherwise OnDropFiles would finish
    // the handle before the queries below.
    ASSERT_TRUE(PeekMessageA(&m, dlg.m_hWnd, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
    auto drop = reinterpret_cast<HDROP>(m.wParam);
    char small[6];
    // Six bytes hold five characters and the terminator, and the count answered leaves the
    // terminator out.
    EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), a.substr(0, 5));
    EXPECT_EQ(DragQueryFileA(drop, 1, small, sizeof small), 0u);
    // OnDropFiles never saw this drop, so the test has to finish the handle itself.
    DragFinish(drop);
    dlg.DragAcceptFiles(FALSE);
    EXPECT_FALSE(mvxtest::dropFiles(dlg.m_hWnd, {a}));
    // The extended style alone takes files too.
    dlg.ModifyStyleEx(0, WS_EX_ACCEPTFILES);
    // Cleared so that the wait below sees the new drop and not the earlier count.
    dlg.dropCount = 0;
    EXPECT_TRUE(mvxtest::dropFiles(dlg.m_hWnd, {b}));
    EXPECT_TRUE(pumpUntil([&] { return dlg.dropCount == 1; }));
    std::remove(a.c_str());
    std::remove(b.c_str());
    rmdir(dir.c_str());
}

// Reads the list box row by row in its display order, so comparing the result also checks the
// sorting.
std::vector<std::string> listed(HWND list) {
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buf[256] = "";
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        out.push_back(buf);
    }
    return out;
}

TEST_F(Commctl, DirectoryListsTakeTheNamesTheirAttributesAskFor) {
    std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    touch(dir + "/a.zjq");
    touch(dir + "/B.ZJQ");
    touch(dir + "/c.zjq");
    // The files differ in one attribute each: c.zjq is read-only by its mode, .d.zjq hidden by its
    // leading dot, e.zjq a folder. f.hex must never be listed, as the pattern does not match it.
    chmod((dir + "/c.zjq").c_str(), 0444);
    touch(dir + "/.d.zjq");
    touch(dir + "/f.hex");
    mkdir((dir + "/e.zjq").c_str(), 0700);
    const std::string spec = dir + "/*.zjq";
    HWND list = dlg.item(253);
    struct Case {
        UINT type;
        std::vector<std::string> names;
    };
    // Without DDL_EXCLUSIVE an attribute adds its files to the ordinary ones; with it, just the
    // files having that attribute are listed. B.ZJQ appears although the pattern is in lower case,
    // so matching ignores case.
    const Case cases[] = {
        {DDL_READWRITE, {"a.zjq", "B.ZJQ"}},
        {DDL_READONLY, {"a.zjq", "B.ZJQ", "c.zjq"}},
        {DDL_HIDDEN, {".d.zjq", "a.zjq", "B.ZJQ"}},
        {DDL_EXCLUSIVE | DDL_READONLY, {"c.zjq"}},
        {DDL_EXCLUSIVE | DDL_DIRECTORY, {"[e.zjq]"}},
    };
    for (const Case& c : cases) {
        // LB_DIR adds to what is there, so each case starts from an empty list.
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        LRESULT last = SendMessageA(list, LB_DIR, c.type, reinterpret_cast<LPARAM>(spec.c_str()));
        EXPECT_NE(last, LB_ERR) << c.type;
        EXPECT_EQ(listed(list), c.names) << c.type;
    }
    // Folders in brackets after the files they sort with.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_NE(SendMessageA(list, LB_DIR, DDL_DIRECTORY, reinterpret_cast<LPARAM>(spec.c_str())),
              LB_ERR);
    std::vector<std::string> all = listed(list);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_NE(std::find(all.begin(), all.end(), "[e.zjq]"), all.end());
    // A folder that is not there.
    EXPECT_EQ(SendMessageA(list, LB_DIR, 0, reinterpret_cast<LPARAM>("/no/such/folder/*.zjq")),
              LB_ERR);

    // DlgDirListA refills the list, shows the folder and keeps the pattern.
    char buf[512];
    // DlgDirListA writes to its argument, cutting the path down to the pattern, so it gets a copy
    // and spec stays whole.
    std::snprintf(buf, sizeof buf, "%s", spec.c_str());
    EXPECT_TRUE(DlgDirListA(dlg.m_hWnd, buf, 253, 254, DDL_READWRITE));
    EXPECT_STREQ(buf, "*.zjq");
    EXPECT_EQ(listed(list), (std::vector<std::string>{"a.zjq", "B.ZJQ"}));
    char folder[PATH_MAX];
    // The control shows the resolved path, which differs from dir when the temporary folder is
    // reached through a symbolic link.
    ASSERT_TRUE(realpath(dir.c_str(), folder));
    EXPECT_EQ(mvxtest::shown(dlg.item(254)), folder);
    char bad[] = "/no/such/folder/*.zjq";
    EXPECT_FALSE(DlgDirListA(dlg.m_hWnd, bad, 253, 254, DDL_READWRITE));

    // The folder must be empty before rmdir can remove it.
    for (const char* n : {"a.zjq", "B.ZJQ", "c.zjq", ".d.zjq", "f.hex"})
        std::remove((dir + "/" + n).c_str());
    rmdir((dir + "/e.zjq").c_str());
    rmdir(dir.c_str());
}

TEST_F(Commctl, ButtonStyleTurnsACheckBoxIntoARadioThatAClickDoesNotCheck) {
    CButton tick;
    tick.Attach(dlg.item(256));
    tick.SetCheck(BST_CHECKED);
    tick.EnableWindow(FALSE);
    // Changing the kind must keep check, text and disabled state usable: the button is checked and
    // disabled at this point, and still has to show its check afterwards.
    tick.SetButtonStyle(BS_RADIOBUTTON);
    EXPECT_EQ(tick.GetButtonStyle() & BS_TYPEMASK, UINT(BS_RADIOBUTTON));
    EXPECT_EQ(tick.SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON, DLGC_RADIOBUTTON);
    EXPECT_EQ(tick.GetCheck(), BST_CHECKED);
    EXPECT_TRUE(mvxtest::shownChecked(tick.m_hWnd));
    EXPECT_EQ(mvxtest::shown(tick.m_hWnd), "Tick");
    tick.EnableWindow(TRUE);
    tick.SetCheck(BST_UNCHECKED);
    // BS_RADIOBUTTON, unlike the automatic kinds, leaves checking to the program, so a click
    // changes nothing. The same holds for BS_CHECKBOX below, while BS_AUTOCHECKBOX toggles.
    click(tick.m_hWnd);
    EXPECT_EQ(tick.GetCheck(), BST_UNCHECKED);
    EXPECT_FALSE(mvxtest::shownChecked(tick.m_hWnd));
    // And back: a check box that does not toggle itself either.
    tick.SetButtonStyle(BS_CHECKBOX);
    click(tick.m_hWnd);
    EXPECT_EQ(tick.GetCheck(), BST_UNCHECKED);
    tick.SetButtonStyle(BS_AUTOCHECKBOX);
    click(tick.m_hWnd);
    EXPECT_EQ(tick.GetCheck(), BST_CHECKED);
    tick.Detach();
}

TEST_F(Commctl, ACheckBoxClickInAListViewTellsTheStateImageChange) {
    CListCtrl list;
    list.Attach(dlg.item(257));
    list.InsertColumn(0, "Product", LVCFMT_LEFT, 150);
    // Answers the previous extended style, which is zero for the new list.
    EXPECT_EQ(list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT), 0u);
    EXPECT_EQ(list.GetExtendedStyle(), DWORD(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT));
    for (const char* p : {"Assembler", "Debugger", "Device files"})
        list.InsertItem(list.GetItemCount(), p);
    EXPECT_FALSE(list.GetCheck(2));
    // With check boxes on, state image 1 is an empty box and 2 a checked one, so a new row starts
    // at 1 rather than 0.
    EXPECT_EQ(list.GetItemState(2, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    list.SetCheck(0, TRUE);
    EXPECT_TRUE(list.GetCheck(0));
    // Inserting rows and SetCheck may have sent notifications; from here on the notes come from
    // the click.
    dlg.notes.clear();
    // A click on row 2's box.
    RECT box = mvxtest::shownCheckBox(list.m_hWnd, 2);
    ASSERT_GT(box.right, box.left);
    click(list.m_hWnd, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    EXPECT_TRUE(list.GetCheck(2));
    const CTabsDlg::Note* change = nullptr;
    // A click can also change selection and focus, which arrive under the same code. The XOR keeps
    // the notes in which the state image bits really changed.
    for (const auto& n : dlg.notes)
        if (n.code == LVN_ITEMCHANGED && n.item == 2 &&
            ((n.newState ^ n.oldState) & LVIS_STATEIMAGEMASK))
            change = &n;
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->oldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(change->newState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    EXPECT_TRUE(list.GetCheck(0));
    list.Detach();
}

} // namespace

namespace {

// Uses the same template but answers a fixed place and size for the maximised state, each
// differing from the other and from zero so that a mix-up would show.
class CMaxDlg : public CDialog {
  public:
    CMaxDlg() : CDialog(250u) {}
    void OnGetMinMaxInfo(MINMAXINFO* mm) {
        mm->ptMaxSize = POINT{400, 300};
        mm->ptMaxPosition = POINT{20, 30};
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMaxDlg, CDialog)
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

TEST(CommctlLimits, AMaximisedWindowTakesItsMaximumPlaceAndSize) {
    mvxtest::startGui();
    CMaxDlg dlg;
    ASSERT_TRUE(dlg.Create(250u));
    dlg.ShowWindow(SW_SHOWMAXIMIZED);
    pumpPending();
    RECT r{};
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
    dlg.DestroyWindow();
}

// A page that logs being left and being told OK, by template id. The attempt to leave is logged
// before the answer, so refused attempts count as well.
class CTabPage : public CPropertyPage {
  public:
    CTabPage(UINT id, std::vector<std::string>* log) : CPropertyPage(id), m_log(log) {}
    bool keep = false;
    BOOL OnKillActive() override {
        m_log->push_back("leave " + std::to_string(templateId()));
        return !keep;
    }
    void OnOK() override { m_log->push_back("ok " + std::to_string(templateId())); }

  private:
    std::vector<std::string>* m_log;
};

TEST(CommctlSheet, ATabbedSheetSwitchesPagesByItsTabsAndOkTellsEveryMadePage) {
    mvxtest::startGui();
    std::vector<std::string> log;
    CTabPage a(260u, &log), b(262u, &log), c(263u, &log);
    CPropertySheet sheet("Options");
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.AddPage(&c);
    std::vector<std::function<void()>> steps = {
        [&] {
            HWND tab = ::GetDlgItem(sheet.m_hWnd, AFX_IDC_TAB_CONTROL);
            ASSERT_TRUE(tab);
            EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            // Goes straight from the first tab to the third, so the page between them is never
            // created; the expected log relies on that.
            RECT r = itemRect(tab, 2);
            click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            EXPECT_EQ(sheet.GetActiveIndex(), 2);
            EXPECT_TRUE(IsWindowVisible(c.m_hWnd));
            EXPECT_FALSE(IsWindowVisible(a.m_hWnd));
            // A page that keeps the focus refuses the tab change.
            c.keep = true;
            r = itemRect(tab, 0);
            click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            EXPECT_EQ(sheet.GetActiveIndex(), 2);
            // The tab control must go back to its old tab as well, not just the sheet to its page.
            EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
            // OK asks the active page to let go too, so with keep still set the sheet would not
            // close.
            c.keep = false;
            EXPECT_TRUE(mvxtest::grab(sheet.m_hWnd, "mfc_tabbed_sheet.png"));
            click(::GetDlgItem(sheet.m_hWnd, IDOK));
        },
    };
    Script script(&steps);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(g_step, steps.size());
    // Page b was never made: it is not told.
    const std::vector<std::string> want = {"leave 260", "leave 263", "leave 263", "ok 260",
                                           "ok 263"};
    EXPECT_EQ(log, want);
}

} // namespace
