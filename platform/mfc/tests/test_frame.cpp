// Frames: MDI children made, arranged, maximised and renumbered; menus,
// accelerators and the update handlers of popups, tool bars and status
// panes; bar state in the profile; a screenshot of a sample MDI frame.
#include <gtest/gtest.h>

#include <guitest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// Pane order matters: the tests address panes by position, so 1340 is pane 1 and 1341 is pane 2,
// and the count of 3 given to SetIndicators must follow this array.
const UINT kIndicators[] = {ID_SEPARATOR, 1340, 1341};

// A frame that writes the menu and command messages it gets into a log before handing them to the
// base class, so a test can check both their order and their effect.
class CSampleFrame : public CMDIFrameWnd {
  public:
    // Borrowed, not owned; while it is null, note() drops the entry.
    std::vector<std::string>* log = nullptr;
    CToolBar bar;
    CStatusBar status;
    // This and openCheck are only read when an update handler runs. A test sets them first, then
    // opens the menu or calls OnIdle to see the change.
    BOOL openEnabled = TRUE;
    int openCheck = 0;
    int opened = 0;

    // Returning -1 from WM_CREATE makes the frame's Create fail. The base class goes first, and
    // the bars are made afterwards because they take this window as their parent.
    int OnCreate(LPCREATESTRUCTA cs) {
        if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
        EnableDocking(CBRS_ALIGN_ANY);
        // The chain stops at the first failure, so the buttons are loaded only into a bar that
        // exists and the panes are set only on a status bar that exists.
        if (!bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS) ||
            !bar.LoadToolBar(301) || !status.Create(this) || !status.SetIndicators(kIndicators, 3))
            return -1;
        bar.EnableDocking(CBRS_ALIGN_ANY);
        bar.SetWindowText("Debug Tools");
        // Pane 1 keeps its id 1340 and gets a fixed width of 128, which leaves room for the text
        // and the background that the screenshot test samples.
        status.SetPaneInfo(1, 1340, SBPS_NORMAL, 128);
        return 0;
    }
    void note(const std::string& s) {
        if (log) log->push_back(s);
    }
    // The low word is the command id, the high word tells a menu choice (0) from an accelerator
    // (1). The entry is made before routing, so a command that a child or the application handles
    // is logged as well.
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        note("WM_COMMAND " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp)));
        return CMDIFrameWnd::OnCommand(wp, lp);
    }
    void OnInitMenu(CMenu* menu) {
        note("WM_INITMENU");
        CMDIFrameWnd::OnInitMenu(menu);
    }
    // The base call is what runs the update handlers for the items of the popup; without it
    // OnUpdateOpen would not be asked when the menu opens.
    void OnInitMenuPopup(HMENU popup, UINT index, BOOL sys) {
        note("WM_INITMENUPOPUP " + std::to_string(index));
        CMDIFrameWnd::OnInitMenuPopup(popup, index, sys);
    }
    void OnOpen() { ++opened; }
    // Menu item and tool bar button share the id 12288, so this one handler sets the state of
    // both.
    void OnUpdateOpen(CCmdUI* ui) {
        ui->Enable(openEnabled);
        ui->SetCheck(openCheck);
    }
    void OnUpdateIns(CCmdUI* ui) { ui->SetText("OVR"); }
    DECLARE_MESSAGE_MAP()
};
// Id 1341 is a status pane, not a command: its entry here is what gives the pane its text. 12289
// and 12290 are left out on purpose of routing, as the child's and the application's maps take
// them.
BEGIN_MESSAGE_MAP(CSampleFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_INITMENU()
ON_WM_INITMENUPOPUP()
ON_COMMAND(12288, OnOpen)
ON_UPDATE_COMMAND_UI(12288, OnUpdateOpen)
ON_UPDATE_COMMAND_UI(1341, OnUpdateIns)
END_MESSAGE_MAP()

// A child whose own map takes Save before the frame sees it.
class CSampleChild : public CMDIChildWnd {
  public:
    // Must point at a counter before command 12289 arrives, since OnSave writes through it.
    // Fixture::child() leaves it null, and the test that sends Save sets it.
    int* saved = nullptr;
    void OnSave() { ++*saved; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSampleChild, CMDIChildWnd)
ON_COMMAND(12289, OnSave)
END_MESSAGE_MAP()

class CSampleApp : public CWinApp {
  public:
    // The name is also the last part of the profile's key, as in Software\Test Tools\Sample.
    CSampleApp() : CWinApp("Sample") {}
    int go = 0;
    void OnGo() { ++go; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSampleApp, CWinApp)
ON_COMMAND(12290, OnGo)
END_MESSAGE_MAP()

struct Fixture {
    // Members are built in this order before the constructor body runs, and go in reverse order
    // after the destructor body. The window is destroyed in that body, while the log and the
    // application it uses are still there.
    CSampleApp app;
    std::vector<std::string> log;
    // Allocated with new and not deleted here: an MFC frame deletes itself once its window has
    // been destroyed.
    CSampleFrame* frame = new CSampleFrame;
    Fixture() {
        mvxtest::startGui();
        // Set before Create, so messages that arrive during creation have somewhere to go.
        frame->log = &log;
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. Resource 300 names the menu here and the accelerator
        // table below.
        EXPECT_TRUE(frame->Create(nullptr, "Sample", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  CRect(0, 0, 800, 600), nullptr, MAKEINTRESOURCEA(300)));
        frame->LoadAccelTable(MAKEINTRESOURCEA(300));
        // Idle processing finds the frame through this pointer; the OnIdle calls in the tests
        // depend on it to update the bars.
        app.m_pMainWnd = frame;
        mvxtest::pumpPending();
    }
    ~Fixture() {
        // Cleared first, because MFC ends the message loop when the window that m_pMainWnd names
        // is destroyed. The pump below then drains what the destruction left behind before the
        // next test starts.
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        mvxtest::pumpPending();
    }
    HWND client() const { return frame->m_hWndMDIClient; }
    // The object belongs to its window, like the frame, so callers keep the pointer only as long
    // as the child is open. A new child becomes the active one.
    CMDIChildWnd* child(const char* title) {
        auto* c = new CSampleChild;
        EXPECT_TRUE(c->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                              CFrameWnd::rectDefault, frame));
        return c;
    }
    // The child's rectangle in the client's coordinates.
    RECT placed(HWND h) const {
        RECT r;
        GetWindowRect(h, &r);
        // The two corners are converted one by one, since ScreenToClient takes a single point.
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(client(), &a);
        ScreenToClient(client(), &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
};

// Edges may touch the area's edges, but width and height must be above zero. In an area of
// 0,0,100,100 the whole area passes, while 50,0,50,100 fails because its right is not beyond its
// left.
bool insideAndNotEmpty(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
           r.bottom <= area.bottom && r.right > r.left && r.bottom > r.top;
}

// The steps build on each other: the maximising part starts from the last tiling, and the closing
// part from the children left open and active by it.
TEST(Frame, MdiChildrenCascadeTileMaximiseAndKeepTheirIds) {
    Fixture f;
    CMDIChildWnd* a = f.child("One");
    CMDIChildWnd* b = f.child("Two");
    CMDIChildWnd* c = f.child("Three");
    // The handles are kept apart from the objects because two children are closed below; a handle
    // can still be given to IsWindow when the object is gone.
    HWND kids[] = {a->m_hWnd, b->m_hWnd, c->m_hWnd};
    // Ids count up from 0xFF00 in the order of creation: One is 0xFF00, Two 0xFF01, Three 0xFF02.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetDlgCtrlID(kids[i]), 0xFF00 + i);
    EXPECT_EQ(f.frame->MDIGetActive(), c);
    RECT area{};
    GetClientRect(f.client(), &area);
    // The client sits below the tool bar and above the status bar.
    RECT frameClient{}, clientRect = f.placed(f.client());
    GetClientRect(f.frame->m_hWnd, &frameClient);
    EXPECT_GT(area.bottom, 0);
    EXPECT_LT(area.bottom, frameClient.bottom);

    f.frame->MDICascade();
    RECT cascaded[3];
    for (int i = 0; i < 3; ++i) {
        cascaded[i] = f.placed(kids[i]);
        EXPECT_TRUE(insideAndNotEmpty(cascaded[i], area)) << i;
    }
    EXPECT_LT(cascaded[0].left, cascaded[1].left);
    EXPECT_LT(cascaded[1].top, cascaded[2].top);

    for (WPARAM how : {WPARAM(MDITILE_HORIZONTAL), WPARAM(MDITILE_VERTICAL)}) {
        SendMessageA(f.client(), WM_MDITILE, how, 0);
        // Sums the areas of the three children for comparison with the client area once they are
        // known not to overlap.
        long covered = 0;
        for (int i = 0; i < 3; ++i) {
            RECT r = f.placed(kids[i]);
            EXPECT_TRUE(insideAndNotEmpty(r, area)) << i;
            covered += (r.right - r.left) * (r.bottom - r.top);
            for (int j = 0; j < i; ++j) {
                RECT o = f.placed(kids[j]);
                // Two rectangles are apart when one ends before or exactly where the other begins,
                // on either axis. Right and bottom are exclusive, so a child ending at 100 and a
                // neighbour starting at 100 do not overlap.
                bool apart = r.left >= o.right || o.left >= r.right || r.top >= o.bottom ||
                             o.top >= r.bottom;
                EXPECT_TRUE(apart) << i << " overlaps " << j;
            }
        }
        // Inside the area, without overlap and with the same total size, the children must fill it
        // without gaps. In an area of 300 by 100, three columns of 100 by 100 cover 30000, and one
        // pixel column missing would give 29900.
        EXPECT_EQ(covered, long(area.right) * area.bottom);
    }

    // Maximised: the next child activated is maximised, the previous restored
    // to its rectangle.
    RECT beforeMax = f.placed(kids[0]);
    SendMessageA(f.client(), WM_MDIMAXIMIZE, kids[0].v, 0);
    BOOL max = FALSE;
    EXPECT_EQ(f.frame->MDIGetActive(&max), a);
    EXPECT_TRUE(max);
    RECT full = f.placed(kids[0]);
    EXPECT_EQ(full.right - full.left, area.right);
    // While a window is maximised its current rectangle is the full one; the placement is where
    // the rectangle to restore is kept.
    WINDOWPLACEMENT wp{};
    ASSERT_TRUE(GetWindowPlacement(kids[0], &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
    EXPECT_EQ(wp.rcNormalPosition.left, beforeMax.left);
    EXPECT_EQ(wp.rcNormalPosition.bottom, beforeMax.bottom);
    // Activation alone must move the maximised state from One to Two; no second maximise message
    // is sent.
    SendMessageA(f.client(), WM_MDIACTIVATE, kids[1].v, 0);
    EXPECT_TRUE(GetWindowLongA(kids[1], GWL_STYLE) & WS_MAXIMIZE);
    EXPECT_FALSE(GetWindowLongA(kids[0], GWL_STYLE) & WS_MAXIMIZE);
    EXPECT_EQ(f.placed(kids[0]).right, beforeMax.right);
    // Ctrl+F6 goes on to the next child, still maximised.
    mvxtest::key(kids[1], VK_F6, false, true);
    EXPECT_EQ(f.frame->MDIGetActive(&max), c);
    EXPECT_TRUE(max);

    // The window menu lists the children; one closed, the ids close up.
    HMENU window = GetSubMenu(GetMenu(f.frame->m_hWnd), 1);
    EXPECT_EQ(GetMenuItemCount(window), 5); // Cascade, separator, three children
    char text[64];
    // A child's menu item has the same id as the child window, 0xFF01 for Two. Its text is the
    // underlined position followed by the title.
    GetMenuStringA(window, 0xFF01, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&2 Two");
    // With Two gone, Three moves from 0xFF02 down to 0xFF01 and the menu drops from 5 items to 4.
    // The pointer b must not be used after this.
    b->MDIDestroy();
    EXPECT_FALSE(IsWindow(kids[1]));
    EXPECT_EQ(GetDlgCtrlID(kids[0]), 0xFF00);
    EXPECT_EQ(GetDlgCtrlID(kids[2]), 0xFF01);
    EXPECT_EQ(GetMenuItemCount(window), 4);
    // Ctrl+F4 closes the active child; the last one left is active.
    mvxtest::key(kids[2], VK_F4, false, true);
    mvxtest::pumpPending();
    EXPECT_FALSE(IsWindow(kids[2]));
    EXPECT_EQ(f.frame->MDIGetActive(), a);
    EXPECT_EQ(GetDlgCtrlID(kids[0]), 0xFF00);
    (void)clientRect;
}

// Tiling moves and sizes the children: the windows inside one stay at their
// places in its client area (they moved by the sub-window's frame).
TEST(Frame, TiledChildrenKeepTheirControlsInPlace) {
    Fixture f;
    CMDIChildWnd* a = f.child("One");
    f.child("Two");
    // Two levels of windows: the pane at the child's client origin and a control at 2,3 within it,
    // so a shift at either level would show in the offset.
    HWND pane = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, a->m_hWnd,
                                HMENU(), nullptr, nullptr);
    HWND inner = CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 2, 3, 40, 20, pane,
                                 HMENU(), nullptr, nullptr);
    // Measures the control from the client origin of child One, not from the screen, so moving the
    // child does not count. With that origin at 110,140 and the control at 112,143 the result is
    // 2,3.
    auto offset = [&] {
        RECT r{};
        GetWindowRect(inner, &r);
        POINT o{0, 0};
        ClientToScreen(a->m_hWnd, &o);
        return std::make_pair(r.left - o.x, r.top - o.y);
    };
    mvxtest::pumpPending();
    EXPECT_EQ(offset(), std::make_pair(2, 3));
    SendMessageA(f.client(), WM_MDITILE, MDITILE_VERTICAL, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(offset(), std::make_pair(2, 3));
    // The same check for a plain move and for resizing the pane: the pane's origin stays at 0,0,
    // so the control must stay at 2,3.
    MoveWindow(a->m_hWnd, 10, 10, 300, 200, TRUE);
    MoveWindow(pane, 0, 0, 250, 150, TRUE);
    mvxtest::pumpPending();
    EXPECT_EQ(offset(), std::make_pair(2, 3));
}

// The counts of opened run through the whole test: 1 after the menu, 2 after the accelerator, 3
// after the tool bar click.
TEST(Frame, MenuAcceleratorAndToolBarFollowTheirHandlers) {
    Fixture f;
    HWND frame = f.frame->m_hWnd;
    HMENU bar = GetMenu(frame);
    ASSERT_TRUE(bar);
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    // The menu bar is outside the client area.
    EXPECT_GT(MvxGetClientInset(frame), 0);

    // Set before the menu opens, because the handler reads it while WM_INITMENUPOPUP is being
    // handled.
    f.frame->openCheck = 1;
    ASSERT_TRUE(mvxtest::openMenu(frame, 0));
    // Fatal, since the entries are read by index right after.
    ASSERT_GE(f.log.size(), 2u);
    EXPECT_EQ(f.log[0], "WM_INITMENU");
    EXPECT_EQ(f.log[1], "WM_INITMENUPOPUP 0");
    // The update handler ran for the item; Save, without one, keeps its state.
    mvxtest::ShownItem open = mvxtest::shownMenuItem(frame, 12288);
    EXPECT_TRUE(open.enabled);
    EXPECT_TRUE(open.checked);
    EXPECT_FALSE(mvxtest::shownMenuItem(frame, 12289).enabled);
    // By command, the search goes down from the menu bar into its popups, so the item is found
    // without naming its popup.
    EXPECT_EQ(GetMenuState(bar, 12288, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    // Emptied so that the choice alone is seen: one WM_COMMAND with high word 0.
    f.log.clear();
    ASSERT_TRUE(mvxtest::chooseMenuItem(frame, 12288));
    mvxtest::pumpPending();
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_EQ(f.log[0], "WM_COMMAND 12288 0");
    EXPECT_EQ(f.frame->opened, 1);

    // Ctrl+O through the accelerators: the same command, high word 1; F5
    // reaches the application's map.
    f.log.clear();
    mvxtest::key(frame, 'O', false, true);
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_EQ(f.log[0], "WM_COMMAND 12288 1");
    EXPECT_EQ(f.frame->opened, 2);
    // Neither the child's map nor the frame's has 12290, so the command travels on to the
    // application's OnGo.
    mvxtest::key(frame, VK_F5);
    EXPECT_EQ(f.app.go, 1);

    // A child's map comes before the frame's: Save reaches the active child.
    int saved = 0;
    // The cast holds because child() makes nothing but CSampleChild objects.
    auto* kid = static_cast<CSampleChild*>(f.child("Doc"));
    kid->saved = &saved;
    mvxtest::sendCommand(frame, 12289);
    EXPECT_EQ(saved, 1);

    // Menus change: insert, modify, delete, marks.
    HMENU file = GetSubMenu(bar, 0);
    // By command, the new item goes in before 12289. Open stays at position 0, the new one is at 1
    // and Save moves to 2.
    EXPECT_TRUE(InsertMenuA(file, 12289, MF_BYCOMMAND | MF_STRING, 12295, "Save &As"));
    EXPECT_EQ(GetMenuItemID(file, 1), 12295u);
    // The item is changed in place and its id goes from 12295 to 12296, so the calls below have to
    // use the new id.
    EXPECT_TRUE(
        ModifyMenuA(file, 12295, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 12296, "Save A&ll"));
    EXPECT_EQ(GetMenuState(file, 12296, MF_BYCOMMAND), UINT(MF_CHECKED));
    // CheckMenuItem returns the state before the call, hence checked although the mark is being
    // removed.
    EXPECT_EQ(CheckMenuItem(file, 12296, MF_BYCOMMAND | MF_UNCHECKED), DWORD(MF_CHECKED));
    // The bar has 3 entries, so position 4 does not exist and the answer is all bits set.
    EXPECT_EQ(GetMenuState(bar, 4, MF_BYPOSITION), static_cast<UINT>(-1));
    // For a popup the state carries the number of its items above the low byte, which the shift
    // brings down.
    EXPECT_EQ(GetMenuState(file, 4, MF_BYPOSITION) >> 8, 1u); // the Recent popup, one item
    EXPECT_TRUE(DeleteMenu(file, 12296, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(file, 12296, MF_BYCOMMAND));
    EXPECT_EQ(CheckMenuItem(file, 9999, MF_BYCOMMAND), static_cast<DWORD>(-1));
    // The deletion moved the popup from position 4 to 3. A popup has no command id, so the answer
    // is -1 and not 0.
    EXPECT_EQ(GetMenuItemID(file, 3), static_cast<UINT>(-1));

    // The tool bar follows the handler at idle; its tip is the string's
    // second line; a click posts the command.
    HWND tools = f.frame->bar.m_hWnd;
    f.frame->openCheck = 0;
    f.frame->openEnabled = FALSE;
    // Idle processing runs the update handlers for the bars; until then a changed openEnabled does
    // not show on the button.
    f.app.OnIdle(0);
    EXPECT_FALSE(mvxtest::shownButton(tools, 12288).enabled);
    EXPECT_TRUE(mvxtest::shownButton(tools, 12289).enabled); // no handler: left alone
    f.frame->openEnabled = TRUE;
    f.app.OnIdle(0);
    mvxtest::ShownItem b = mvxtest::shownButton(tools, 12288);
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(b.tip, "Open");
    EXPECT_EQ(b.text, "Open");
    // Button 0 is command 12288. The label is shown after the text "Open", not in place of it.
    f.frame->bar.SetButtonText(0, "File");
    EXPECT_EQ(mvxtest::shownButton(tools, 12288).text, "Open File");
    // The click only posts WM_COMMAND, so the count rises to 3 once the pump has run.
    EXPECT_TRUE(mvxtest::clickButton(tools, 12288));
    mvxtest::pumpPending();
    EXPECT_EQ(f.frame->opened, 3);
    // And the status pane shows its handler's text.
    EXPECT_STREQ(f.frame->status.GetPaneText(2), "OVR");
}

TEST(Frame, BarStateGoesToTheProfileUnderTheRegistryKey) {
    Fixture f;
    // Must come before the bar state is saved, as it decides the key under which the profile is
    // written.
    f.app.SetRegistryKey("Test Tools");
    // The last argument turns delay off: the bar is hidden at once, and the save on the next line
    // sees it hidden.
    f.frame->ShowControlBar(&f.frame->bar, FALSE, FALSE);
    f.frame->SaveBarState("BarStatus");
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test Tools\\Sample\\BarStatus-Bar0", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The defaults here and below differ from the expected values, so a missing entry fails the
    // test instead of passing by chance.
    EXPECT_EQ(f.app.GetProfileInt("BarStatus-Bar0", "BarID", 0), UINT(AFX_IDW_TOOLBAR));
    EXPECT_EQ(f.app.GetProfileInt("BarStatus-Bar0", "Visible", 1), 0u);
    RECT client{};
    GetClientRect(f.client(), &client);
    // Shown again first, so that only the loaded state can be what hides it.
    f.frame->ShowControlBar(&f.frame->bar, TRUE, FALSE);
    f.frame->LoadBarState("BarStatus");
    EXPECT_FALSE(f.frame->bar.GetStyle() & WS_VISIBLE);
    // Docked on the left instead, then back from the profile.
    f.frame->ShowControlBar(&f.frame->bar, TRUE, FALSE);
    f.frame->DockControlBar(&f.frame->bar, AFX_IDW_DOCKBAR_LEFT);
    RECT r{};
    GetWindowRect(f.frame->bar.m_hWnd, &r);
    // Docked at the side the bar runs downwards, so it is taller than it is wide.
    EXPECT_GT(r.bottom - r.top, r.right - r.left);
    f.frame->SaveBarState("Left");
    // Moved back to the top so that the left alignment found below can only have come from the
    // profile.
    f.frame->DockControlBar(&f.frame->bar, AFX_IDW_DOCKBAR_TOP);
    f.frame->LoadBarState("Left");
    EXPECT_EQ(f.frame->bar.GetBarStyle() & CBRS_ALIGN_ANY, DWORD(CBRS_ALIGN_LEFT));
    EXPECT_EQ(f.app.GetProfileString("Nowhere", "x", "dflt"), CString("dflt"));
    EXPECT_TRUE(f.app.WriteProfileString("S", "x", "y"));
    EXPECT_EQ(f.app.GetProfileString("S", "x"), CString("y"));
    (void)client;
}

TEST(Frame, ScreenshotOfAnMdiFrameWithItsRedStatusPane) {
    Fixture f;
    f.child("Source");
    f.child("Memory");
    f.frame->MDICascade();
    CStatusBar& s = f.frame->status;
    s.SetPaneText(1, "RUN");
    // A COLORREF holds red in its lowest byte, so 0x0000FF is pure red and matches QColor(255, 0,
    // 0) in the screenshot.
    s.SendMessage(CCM_SETBKCOLOR, 0, 0x0000FF);
    EXPECT_EQ(s.GetBkColour(), 0x0000FFu);
    mvxtest::pumpPending();
    // The backend data of the frame is its QWidget, which can paint itself into an image without a
    // screen capture.
    auto* w = static_cast<QWidget*>(MvxGetWindowBackendData(f.frame->m_hWnd));
    QImage shot = w->grab().toImage();
    // Named after the running test and written to the current directory.
    std::string file =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png";
    EXPECT_TRUE(shot.save(QString::fromStdString(file), "PNG"));
    RECT fr{}, pane{}, sr{};
    GetWindowRect(f.frame->m_hWnd, &fr);
    GetWindowRect(s.m_hWnd, &sr);
    s.GetItemRect(1, &pane);
    // The pane sits at the bottom of the frame, red behind its text.
    int x = sr.left - fr.left + pane.right - 4, y = sr.top - fr.top + (pane.top + pane.bottom) / 2;
    EXPECT_GT(sr.top - fr.top, shot.height() / 2);
    EXPECT_EQ(shot.pixelColor(x, y), QColor(255, 0, 0));
    EXPECT_EQ(s.GetPaneText(1), CString("RUN"));
    // The tool bar shows below the menu bar.
    EXPECT_EQ(mvxtest::shownRect(f.frame->bar.m_hWnd).top, MvxGetClientInset(f.frame->m_hWnd));
    // With the default colour back, the same pixel must no longer be red, which shows that the red
    // came from the message.
    s.SendMessage(CCM_SETBKCOLOR, 0, static_cast<LPARAM>(CLR_DEFAULT));
    mvxtest::pumpPending();
    EXPECT_NE(w->grab().toImage().pixelColor(x, y), QColor(255, 0, 0));
}

} // namespace

namespace {

// The hook of an open dialog: what it was told.
struct HookSeen {
    int inits = 0;
    // The full path the dialog reported at each CDN_SELCHANGE, in order of arrival.
    std::vector<std::string> selections;
    int typeChanges = 0;
};
// Only WM_INITDIALOG brings the OPENFILENAMEA along, so the pointer to the HookSeen is taken from
// its lCustData then and stored in the hook window. Later messages read it back from there; a
// notification before that finds null and is ignored.
UINT_PTR CALLBACK openHook(HWND hook, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lp);
        SetWindowLongPtrA(hook, DWLP_USER, ofn->lCustData);
        reinterpret_cast<HookSeen*>(ofn->lCustData)->inits++;
        return TRUE;
    }
    auto* seen = reinterpret_cast<HookSeen*>(GetWindowLongPtrA(hook, DWLP_USER));
    if (msg == WM_NOTIFY && seen) {
        auto* n = reinterpret_cast<OFNOTIFYA*>(lp);
        if (n->hdr.code == CDN_SELCHANGE) {
            char path[512];
            // With an Explorer-style dialog the hook gets a child window. The dialog that answers
            // CDM_GETFILEPATH is its parent.
            SendMessageA(GetParent(hook), CDM_GETFILEPATH, sizeof path,
                         reinterpret_cast<LPARAM>(path));
            seen->selections.push_back(path);
        }
        if (n->hdr.code == CDN_TYPECHANGE) seen->typeChanges++;
    }
    // Zero leaves the message to the dialog's own handling.
    return 0;
}

// The open dialog lists folders first and moves into one on a double-click.
TEST(CommonDialog, OpenMovesThroughFolders) {
    mvxtest::startGui();
    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // A writable array, because mkdtemp puts the generated name over the X's. The name is
    // relative, so the absolute path is put together from the current directory.
    char dir[] = "openfoldXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string folder = std::string(cwd) + "/" + dir, sub = folder + "/work";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    fclose(fopen((sub + "/a.prj").c_str(), "w"));
    char file[512] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    // Name and pattern are separate strings and the list ends with an empty one; the literal's own
    // terminator supplies that second null.
    ofn.lpstrFilter = "Projects (*.prj)\0*.prj\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
    std::vector<std::string> top, inside;
    // Reads the rows as they are at the moment of the call; it is used before and after the folder
    // changes.
    auto rows = [](HWND list) {
        std::vector<std::string> v;
        for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char b[64];
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(b));
            v.push_back(b);
        }
        return v;
    };
    mvxtest::BoxScript script;
    // Runs while GetOpenFileNameA is showing its dialog, and the value returned is the button that
    // ends it. What it captures by reference is checked after the call.
    script.act([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, lst1);
        top = rows(list);
        // Row 0 is the way up and row 1 is the folder. Setting the selection by message sends no
        // notification, so the double-click is sent by hand, as the list would.
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(lst1, LBN_DBLCLK), static_cast<LPARAM>(list.v));
        inside = rows(list);
        // The list has been filled again for the new folder, so row 1 is now a.prj.
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), static_cast<LPARAM>(list.v));
        return IDOK;
    });
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(top, (std::vector<std::string>{"../", "work/"}));
    EXPECT_EQ(inside, (std::vector<std::string>{"../", "a.prj"}));
    EXPECT_EQ(std::string(file), sub + "/a.prj");
    // rmdir takes only empty folders, so the order is file, inner folder, outer folder.
    unlink((sub + "/a.prj").c_str());
    rmdir(sub.c_str());
    rmdir(folder.c_str());
}

TEST(CommonDialog, OpenWithATypeIndexAndAHookReturnsThePathAndType) {
    mvxtest::startGui();
    char dir[] = "opendlgXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string folder = std::string(getenv("PWD") ? "" : "") + dir;
    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    folder = std::string(cwd) + "/" + dir;
    // One file for each typed filter to leave out, so a filter that lets everything through would
    // be noticed.
    for (const char* n : {"main.c", "util.c", "prog.lmf", "notes.txt"})
        fclose(fopen((folder + "/" + n).c_str(), "w"));
    char file[512] = "";
    HookSeen seen;
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Sources (*.c)\0*.c\0Load modules (*.lmf)\0*.lmf\0All files\0*.*\0";
    // Filter indexes count from 1, unlike the rows of the combo box: choosing row 1 below comes
    // back as index 2.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST;
    ofn.lpfnHook = openHook;
    // The hook writes through this pointer while the dialog is open, so seen has to outlive the
    // call.
    ofn.lCustData = reinterpret_cast<LPARAM>(&seen);
    std::vector<std::string> listed;
    mvxtest::BoxScript script;
    script.act([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, lst1);
        for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char b[64];
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(b));
            listed.push_back(b);
        }
        // The second type, then its file picked in the list.
        HWND types = GetDlgItem(dlg, cmb1);
        SendMessageA(types, CB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                     static_cast<LPARAM>(types.v));
        // Below the way up, the first file.
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), static_cast<LPARAM>(list.v));
        return IDOK;
    });
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(listed, (std::vector<std::string>{"../", "main.c", "util.c"}));
    EXPECT_EQ(seen.inits, 1);
    EXPECT_EQ(seen.typeChanges, 1);
    // Picking the file is the one selection that was notified; the change of type must not add
    // another.
    ASSERT_EQ(seen.selections.size(), 1u);
    EXPECT_EQ(seen.selections[0], folder + "/prog.lmf");
    EXPECT_EQ(std::string(file), folder + "/prog.lmf");
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    // Both offsets index the returned buffer. For "/t/d/prog.lmf" the name begins at 5 and the
    // extension, after its dot, at 10.
    EXPECT_STREQ(file + ofn.nFileOffset, "prog.lmf");
    EXPECT_STREQ(file + ofn.nFileExtension, "lmf");

    // Cancel leaves the buffer; a buffer too small is refused with its error.
    script.answer(IDCANCEL);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    // Zero tells a cancelled dialog from a failed one, as the return value is FALSE in both cases.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // "/main.c" and its terminator already fill 8 bytes, so the full path with its folder cannot
    // fit.
    char tiny[8] = "";
    ofn.lpstrFile = tiny;
    ofn.nMaxFile = sizeof tiny;
    // This also drops OFN_ENABLEHOOK, so openHook is not called for this dialog.
    ofn.Flags = 0;
    script.act([](HWND dlg) {
        SetDlgItemTextA(dlg, edt1, "main.c");
        return IDOK;
    });
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    for (const char* n : {"main.c", "util.c", "prog.lmf", "notes.txt"})
        unlink((folder + "/" + n).c_str());
    rmdir(folder.c_str());
}

namespace {

// The list's file rows (folders left out).
std::vector<std::string> listedFiles(HWND dlg) {
    HWND list = GetDlgItem(dlg, lst1);
    std::vector<std::string> out;
    const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // Starts empty, so a row whose text could not be read is skipped. The test of b[0] also
        // keeps strlen(b) - 1 from going below zero.
        char b[256] = "";
        SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(b));
        if (b[0] && b[std::strlen(b) - 1] != '/') out.push_back(b);
    }
    return out;
}

// Its child preselects a type the way a program does: a wildcard typed and
// OK pressed filters the list and keeps the dialog.
class WildcardDlg : public CFileDialog {
  public:
    // CFileDialog separates filters with bars and ends them with two. Only the pointer to the
    // folder is stored here, so the string must live until DoModal has returned.
    explicit WildcardDlg(const char* dir)
        : CFileDialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "C (*.c)|*.c|All (*.*)|*.*||") {
        m_ofn.lpstrInitialDir = dir;
    }
    // The object's own window is a child of the real dialog, so the controls are reached through
    // the parent. SendMessageA returns after OK has been handled, and the list read next is
    // already filtered.
    BOOL OnInitDialog() override {
        CFileDialog::OnInitDialog();
        HWND dlg = ::GetParent(m_hWnd);
        SetDlgItemTextA(dlg, edt1, "*.lmf");
        SendMessageA(dlg, WM_COMMAND, IDOK, 0);
        atInit = listedFiles(dlg);
        return TRUE;
    }
    // Nonzero refuses the name and keeps the dialog open. The first call returns TRUE and the
    // second FALSE, so the same name is refused once and then accepted.
    BOOL OnFileNameOK() override { return ++oks == 1; }
    void OnTypeChange() override { ++typeChanges; }
    std::vector<std::string> atInit;
    int oks = 0, typeChanges = 0;
};

} // namespace

TEST(CommonDialog, ClassWithTypedWildcardAndRefusedName) {
    mvxtest::startGui();
    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    char dir[] = "wilddlgXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string folder = std::string(cwd) + "/" + dir;
    for (const char* n : {"main.c", "prog.lmf", "notes.txt"})
        fclose(fopen((folder + "/" + n).c_str(), "w"));
    mvxtest::BoxScript script;
    std::vector<std::string> all;
    bool keptOnce = false;
    // OK is pressed twice for main.c: once by message, which OnFileNameOK refuses, and once
    // through the returned IDOK, which it accepts.
    script.act([&](HWND dlg) {
        HWND combo = GetDlgItem(dlg, cmb1);
        SendMessageA(combo, CB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), LPARAM(combo.v));
        all = listedFiles(dlg);
        SetDlgItemTextA(dlg, edt1, "main.c");
        SendMessageA(dlg, WM_COMMAND, IDOK, 0);
        keptOnce = IsWindowVisible(dlg) != FALSE;
        return IDOK;
    });
    WildcardDlg d(folder.c_str());
    ASSERT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.atInit, std::vector<std::string>{"prog.lmf"});
    EXPECT_EQ(all, (std::vector<std::string>{"main.c", "notes.txt", "prog.lmf"}));
    EXPECT_TRUE(keptOnce);
    // The wildcard typed during initialisation is not counted: it filtered the list without being
    // offered as a file name.
    EXPECT_EQ(d.oks, 2);
    EXPECT_EQ(d.typeChanges, 1);
    EXPECT_EQ(std::string(d.GetPathName()), folder + "/main.c");
    EXPECT_EQ(std::string(d.GetFileExt()), "c");
    for (const char* n : {"main.c", "prog.lmf", "notes.txt"})
        unlink((folder + "/" + n).c_str());
    rmdir(folder.c_str());
}

// The clipboard carries CF_TEXT in movable memory.
TEST(Clipboard, TextGoesThroughGlobalMemory) {
    // Six bytes: five letters and the terminator, which CF_TEXT needs because readers find the end
    // by it.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 6);
    ASSERT_TRUE(mem);
    std::memcpy(GlobalLock(mem), "hello", 6);
    GlobalUnlock(mem);
    // The refused call does not take the block over, so mem is still the test's and is used again
    // below.
    EXPECT_FALSE(SetClipboardData(CF_TEXT, mem)); // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    // From here on the clipboard owns the block, so the test must not free it.
    EXPECT_EQ(SetClipboardData(CF_TEXT, mem), mem);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle still belongs to the clipboard: it is locked, read and unlocked, but not freed,
    // and it is gone after EmptyClipboard.
    HGLOBAL got = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(got);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "hello");
    EXPECT_EQ(GlobalSize(got), 6u);
    GlobalUnlock(got);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(GetClipboardData(CF_TEXT));
    EXPECT_TRUE(CloseClipboard());
    // GlobalFree returns null when it succeeds and the handle when it fails, so getting the handle
    // back means the block no longer existed.
    EXPECT_EQ(GlobalFree(got), got); // freed when emptied

    // With the toolkit up, the text is the toolkit's clipboard too, both ways.
    mvxtest::startGui();
    HGLOBAL m2 = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(m2), "abc", 4);
    GlobalUnlock(m2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, m2);
    CloseClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "abc");
    // Text set on the toolkit's side has no global block made by the test, yet GetClipboardData
    // must hand one out with the new text and not the earlier "abc".
    QGuiApplication::clipboard()->setText("from elsewhere");
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL t = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(t);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(t)), "from elsewhere");
    GlobalUnlock(t);
    CloseClipboard();
}

} // namespace

namespace {

// Works on the controls once, at WM_INITDIALOG, where lp is the CHOOSEFONTA and lCustData points
// to the test's counter.
UINT_PTR CALLBACK fontHook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* cf = reinterpret_cast<CHOOSEFONTA*>(lp);
        *reinterpret_cast<int*>(cf->lCustData) += 1;
        ShowWindow(GetDlgItem(dlg, 1089), SW_HIDE);
        ShowWindow(GetDlgItem(dlg, 1137), SW_HIDE);
        // Vertical faces go.
        HWND faces = GetDlgItem(dlg, 1136);
        // Goes from the last row to the first because a deletion moves the later rows up. Counting
        // upwards with two such faces at 0 and 1, deleting row 0 would bring the second to 0 and
        // the loop would pass it by.
        for (int i = static_cast<int>(SendMessageA(faces, CB_GETCOUNT, 0, 0)) - 1; i >= 0; --i) {
            char f[LF_FACESIZE];
            SendMessageA(faces, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(f));
            if (f[0] == '@') SendMessageA(faces, CB_DELETESTRING, i, 0);
        }
    }
    return 0;
}

TEST(CommonDialog, FontDialogWithATemplateAndTheFolderBrowser) {
    mvxtest::startGui();
    LOGFONTA lf{};
    // A negative height is the character height in pixels. At 96 dots per inch 16 pixels are 16 *
    // 72 / 96 = 12 points, the size the dialog shows at first.
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "Courier New");
    int inits = 0;
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_FORCEFONTEXIST | CF_INITTOLOGFONTSTRUCT |
               CF_ENABLETEMPLATE | CF_ENABLEHOOK;
    cf.lpTemplateName = MAKEINTRESOURCEA(1052);
    cf.lpfnHook = fontHook;
    cf.lCustData = reinterpret_cast<LPARAM>(&inits);
    std::vector<std::string> faces;
    std::string initial;
    mvxtest::BoxScript script;
    script.act([&](HWND dlg) {
        HWND box = GetDlgItem(dlg, 1136);
        // Read after the hook has run, so the list is what remains once it has removed its faces.
        for (int i = 0; i < SendMessageA(box, CB_GETCOUNT, 0, 0); ++i) {
            char f[LF_FACESIZE];
            SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(f));
            faces.push_back(f);
        }
        initial = mvxtest::shown(box) + " " + mvxtest::shown(GetDlgItem(dlg, 1138));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1137)));
        // The -1 starts the search at the top of the list, whatever is selected.
        SendMessageA(box, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>("Terminal"));
        SetDlgItemTextA(dlg, 1138, "9");
        return IDOK;
    });
    ASSERT_TRUE(ChooseFontA(&cf));
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(initial, "Courier New 12");
    EXPECT_EQ(faces, (std::vector<std::string>{"Courier New", "DejaVu Sans Mono", "MS Gothic",
                                               "Terminal"}));
    EXPECT_STREQ(lf.lfFaceName, "Terminal");
    // The 9 points typed are 9 * 96 / 72 = 12 pixels, negative as on input; iPointSize counts
    // tenths of a point, hence 90.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(cf.iPointSize, 90);

    // The folder browser: into a subfolder, then OK.
    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    char dir[] = "browseXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string sub = std::string(cwd) + "/" + dir + "/src";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    std::string start = std::string(cwd) + "/" + dir;
    char name[260] = "";
    BROWSEINFOA bi{};
    bi.lpszTitle = "&Folder:";
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.pszDisplayName = name;
    // Handed to the callback as its last argument, which is how the lambda gets the start folder
    // without a capture; with a capture it could not become a function pointer.
    bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
    bi.lpfn = [](HWND hwnd, UINT msg, LPARAM, LPARAM data) -> int {
        // TRUE says that the data is a path and not an item list. The selection can be set only
        // once the browser reports that it is initialised.
        if (msg == BFFM_INITIALIZED) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
        return 0;
    };
    script.act([](HWND dlg) {
        HWND list = GetDlgItem(dlg, lst1);
        EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2); // "..", "src"
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(lst1, LBN_DBLCLK), static_cast<LPARAM>(list.v));
        return IDOK;
    });
    LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
    ASSERT_TRUE(chosen);
    char path[260];
    ASSERT_TRUE(SHGetPathFromIDListA(chosen, path));
    // The caller owns the returned list and frees it with the COM allocator; the path has been
    // copied out before.
    CoTaskMemFree(chosen);
    EXPECT_EQ(std::string(path), sub);
    // The display name is just the last part of the path, while the item list gives the whole of
    // it.
    EXPECT_STREQ(name, "src");
    script.answer(IDCANCEL);
    EXPECT_FALSE(SHBrowseForFolderA(&bi));
    rmdir(sub.c_str());
    rmdir(start.c_str());
}

} // namespace
