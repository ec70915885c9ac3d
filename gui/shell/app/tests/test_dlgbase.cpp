/*
 * Tests the modeless dialog base class and the download progress window inside a started program
 * with its real main frame. NumberedDlg writes its OK, Cancel and MDI activation calls to a shared
 * log, and the fixture clears that log and the remembered dialog places before each test. The
 * tests then drive the dialogs with window messages and compare the log, the registry of open
 * dialogs by number and the window rectangles. Dialogs are made with new and ended through their
 * own close path, so a test must not use the object afterwards.
 */
#include "app/dlgbase.h"
#include "app/mainfrm.h"
#include "session/dlprogress.h"
#include "tests/fake_link.h"

#include <win32/helplog.h>

namespace {

std::vector<std::string> g_dlgLog;

// A modeless dialog of number 7 on the log-flag template (an edit and
// three buttons).
class NumberedDlg : public CModelessDlgBase {
  public:
    explicit NumberedDlg(int number = 7) {
        m_dlgNumber = number;
        m_helpId = 15;
        Create(UINT(IDD_LOG_FLAG), CWnd::FromHandle(appMainWnd()));
    }
    void OnOK() override {
        g_dlgLog.push_back("ok");
        CloseDialog();
    }
    // The base class's Cancel ends in OnOK, so one close box click logs "cancel" and then "ok".
    void OnCancel() override {
        g_dlgLog.push_back("cancel");
        CModelessDlgBase::OnCancel();
    }
    int32_t OnMdiChildActivate(CMDIChildWnd* child) override {
        g_dlgLog.push_back("activate " + std::to_string(m_dlgNumber) + (child ? " child" : ""));
        return 1;
    }
};

class DlgBase : public Started {
  protected:
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        // Forgets the places left by earlier tests; without this a first dialog would open there
        // instead of centred.
        dlgResetLastRects();
        g_dlgLog.clear();
        MvxClearHelpCalls();
    }
    // The application's own loop for what is queued now.
    void runLoop() {
        MSG m;
        // The message is only peeked at, so PumpMessage still takes it through the normal
        // translation. The loop ends on an empty queue or leaves a WM_QUIT where it is.
        while (PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE) && m.message != WM_QUIT)
            app->PumpMessage();
    }
};

TEST_F(DlgBase, CloseBoxEndsLikeOkAndTheNextOpensWhereItWas) {
    MoveWindow(appMainWnd(), 40, 30, 900, 700, TRUE);
    auto* dlg = new NumberedDlg;
    ASSERT_TRUE(dlg->m_hWnd);
    EXPECT_EQ(dlgGetOpenDialog(7), dlg);
    RECT r{};
    GetWindowRect(dlg->m_hWnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // A dialog 300 wide would start at 40 + (900 - 300) / 2 = 340.
    EXPECT_EQ(r.left, 40 + (900 - w) / 2); // centred on the main window
    EXPECT_EQ(r.top, 30 + (700 - h) / 2);
    MoveWindow(dlg->m_hWnd, 60, 70, w, h, TRUE);
    // Kept apart so that the window can still be asked about after the dialog object has closed.
    const HWND hwnd = dlg->m_hWnd;
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_dlgLog, (std::vector<std::string>{"cancel", "ok"}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(dlgGetOpenDialog(7), nullptr);
    EXPECT_EQ(dlgGetLastRect(7).left, 60);

    auto* again = new NumberedDlg;
    GetWindowRect(again->m_hWnd, &r);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 70);
    again->CloseDialog();
    EXPECT_EQ(dlgGetOpenDialog(7), nullptr);
}

TEST_F(DlgBase, TabMovesThroughTheActiveDialogUnderTheMainLoop) {
    auto* dlg = new NumberedDlg;
    // Keyboard navigation goes to the dialog recorded as active, so the activation has to come
    // before the Tab key.
    dlg->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(dlgGetActiveModeless(), dlg->m_hWnd);
    HWND edit = GetDlgItem(dlg->m_hWnd, IDC_LOG_NAME);
    SetFocus(edit);
    // Posted, not sent: Tab is handled while the loop translates queued messages, and a sent
    // message would bypass that.
    PostMessageA(edit, WM_KEYDOWN, VK_TAB, 1);
    runLoop();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg->m_hWnd, IDOK));
    dlg->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(dlgGetActiveModeless());
    dlg->CloseDialog();
}

// Both open dialogs hear of the new child in the order they were opened. The child leaves the
// frame's list before its window is destroyed.
TEST_F(DlgBase, ActivatingAnMdiWindowTellsEveryOpenDialog) {
    auto* a = new NumberedDlg(7);
    auto* b = new NumberedDlg(8);
    auto* child = new CMdiWndBase(3);
    auto* frame = static_cast<CMvFrmWnd*>(AfxGetApp()->m_pMainWnd);
    ASSERT_TRUE(child->Create("MemoryWindow", "Memory", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                              CFrameWnd::rectDefault, frame));
    frmCore()->AddMdiWindow(child);
    // The child's activation in the MDI client tells the main frame.
    EXPECT_EQ(frmCore()->GetActiveChild(), child);
    EXPECT_EQ(g_dlgLog, (std::vector<std::string>{"activate 7 child", "activate 8 child"}));
    frmCore()->RemoveMdiWindow(child);
    child->MDIDestroy();
    a->CloseDialog();
    b->CloseDialog();
}

TEST_F(DlgBase, HelpButtonOpensTheDialogsTopic) {
    auto* dlg = new NumberedDlg;
    dlg->SendMessage(WM_COMMAND, IDHELP_BUTTON, 0);
    auto calls = MvxHelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, UINT(HH_HELP_CONTEXT));
    EXPECT_EQ(calls[0].data, 15u);
    EXPECT_NE(calls[0].file.find("mvxgui.CHM>second"), std::string::npos);
    // With help id 0 the command opens nothing, so the count of help calls stays at one.
    dlg->m_helpId = 0;
    dlg->SendMessage(WM_COMMAND, ID_HELP_CURRENT, 0);
    EXPECT_EQ(MvxHelpCalls().size(), 1u);
    dlg->CloseDialog();
}

TEST_F(DlgBase, DownloadProgressDialog) {
    auto* dl = new CDownloadDlg(CWnd::FromHandle(appMainWnd()));
    ASSERT_TRUE(dl->Create());
    EXPECT_EQ(dlGetProgressDlg(), dl);
    EXPECT_EQ(dlgGetOpenDialog(DLG_NUMBER_DOWNLOAD), dl);
    dl->AppendText("Loading a.lmf\r\n");
    dl->AppendText("Done.");
    HWND edit = GetDlgItem(dl->m_hWnd, IDC_DOWNLOAD_TEXT);
    EXPECT_EQ(mvxtest::shown(edit), "Loading a.lmf\nDone.");
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, WPARAM(&from), LPARAM(&to));
    // The selection starts at the end of the text, so the newest line is the one in view.
    EXPECT_EQ(from, DWORD(GetWindowTextLengthA(edit)));
    // The close command ends it; the pointer goes with the window.
    SendMessageA(dl->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(dlGetProgressDlg(), nullptr);
    EXPECT_EQ(dlgGetOpenDialog(DLG_NUMBER_DOWNLOAD), nullptr);

    // Its Cancel button (id 1) ends it too; it opens where it was.
    auto* again = new CDownloadDlg(CWnd::FromHandle(appMainWnd()));
    ASSERT_TRUE(again->Create());
    RECT r{};
    GetWindowRect(again->m_hWnd, &r);
    EXPECT_EQ(r.left, dlgGetLastRect(DLG_NUMBER_DOWNLOAD).left);
    mvxtest::click(GetDlgItem(again->m_hWnd, IDOK));
    EXPECT_EQ(dlGetProgressDlg(), nullptr);
    // Resets the interrupt state after the Cancel button so that nothing carries over into later
    // tests.
    CmnResetInterrupt();
}

TEST_F(DlgBase, ProgressWindowOfADownloadLocksTheMainMenuAndToolBar) {
    const HWND main = appMainWnd();
    HMENU menu = GetMenu(main);
    ASSERT_TRUE(menu);
    auto* frame = static_cast<CMvFrmWnd*>(CWnd::FromHandlePermanent(main));
    ASSERT_TRUE(frame->ToolBar());
    const HWND bar = frame->ToolBar()->m_hWnd;
    // The disabled top-level items (the menu has fewer than nine so far).
    const int items = GetMenuItemCount(menu);
    ASSERT_GT(items, 0);
    // Counts the disabled items among the first nine at most, and the expected value is capped in
    // the same way.
    auto locked = [&] {
        int n = 0;
        for (int i = 0; i < items && i < 9; ++i)
            n += (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_DISABLED) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(dlOpenProgressWnd(), 1);
    CDownloadDlg* dl = dlGetProgressDlg();
    ASSERT_TRUE(dl);
    EXPECT_TRUE(IsWindowVisible(dl->m_hWnd));
    EXPECT_EQ(dlIsDownloading(), 1);
    EXPECT_EQ(locked(), std::min(items, 9));
    EXPECT_FALSE(IsWindowEnabled(bar));
    dlProgressText("/p/a.lmf");
    EXPECT_EQ(dlOpenProgressWnd(), 1); // the same window again
    EXPECT_EQ(dlGetProgressDlg(), dl);
    dlProgressText("object: loading...");
    // The 0 leaves out the line end that the two earlier calls added, so the text finishes with a
    // bare x.
    dlProgressText("x", 0);
    EXPECT_EQ(mvxtest::shown(GetDlgItem(dl->m_hWnd, IDC_DOWNLOAD_TEXT)),
              "/p/a.lmf\nobject: loading...\nx");
    dlCloseProgressWnd();
    EXPECT_EQ(dlGetProgressDlg(), nullptr);
    EXPECT_EQ(dlIsDownloading(), 0);
    EXPECT_EQ(locked(), 0);
    EXPECT_TRUE(IsWindowEnabled(bar));

    // Started with "NP": no window, but the menu is locked all the same.
    useOptions("/NP");
    EXPECT_EQ(dlOpenProgressWnd(), 1);
    EXPECT_EQ(dlGetProgressDlg(), nullptr);
    EXPECT_EQ(locked(), std::min(items, 9));
    dlProgressText("nothing");
    dlCloseProgressWnd();
    EXPECT_EQ(locked(), 0);
    appResetStartOptions();
}

} // namespace
