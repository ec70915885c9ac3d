/*
 * Runs the window, title, menu, key and coordinate helpers against a started application and reads
 * the outcome back through window calls and the stub call log. Before each test the main fixture
 * starts the application and empties the saved placements and the log; afterwards it destroys the
 * MDI children a test has listed, while the MDI client still exists. Placement tests store a
 * rectangle under a number, open or restore a window with the same number and compare the
 * geometry. The Japanese fixture leaves the start to its test and resets the resource language
 * last.
 */
#include "app/wndhelp.h"
#include "app/wndkinds.h"
#include "tests/fake_link.h"
#include "util/dirwrite.h"

namespace {

// The memory window's View menu (0 separators, -1 a popup).
const std::vector<UINT> kMemoryViewItems{ID_VIEW_SEARCH, ID_VIEW_MOVE, 0, 12360, 12361, 12362,
                                         12363, 0, 12366, 12367, 12368, 12369, 0, 12433, 12434,
                                         0, 12374, 0, UINT(-1)};

class WndHelp : public Started {
  protected:
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        guiResetPlacements();
        // Cleared after the start, so that stubCallsOf sees just what the test itself caused.
        stubCalls().clear();
    }
    void TearDown() override {
        // IsWindow skips handles that died during the test, and the null ones create lists after a
        // failure.
        for (HWND w : made)
            if (IsWindow(w)) SendMessageA(appMdiClient(), WM_MDIDESTROY, w.v, 0);
        guiResetPlacements();
        Started::TearDown();
    }
    // Without a rectangle the placement saved under number 3 decides and show is ignored; SetUp
    // has reset that placement.
    HWND create(const RECT* r, int show = 0, int mode = 1) {
        HWND w = guiCreateMdiChild(appMdiClient(), 1, 102, 3, r, show, mode);
        made.push_back(w);
        return w;
    }
    std::vector<HWND> made;
};

std::string titleOf(HWND w) {
    char buf[128] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
}

TEST_F(WndHelp, MdiChildrenAreMadeFoundAndTitled) {
    RECT screen{};
    GetWindowRect(appMdiClient(), &screen);
    // Built from the client's screen position, because guiCreateMdiChild takes a screen rectangle
    // and converts it itself.
    const RECT r{screen.left + 10, screen.top + 20, screen.left + 310, screen.top + 220};
    HWND w = create(&r);
    ASSERT_TRUE(w);
    // The first child gets id 0xFF00, which is where the MDI searches begin.
    EXPECT_EQ(GetDlgCtrlID(w), 0xFF00);
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    EXPECT_STREQ(cls, "MemoryWindow");
    EXPECT_EQ(titleOf(w), "Memory");
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & 0x54CF0000, 0x54CF0000);
    RECT at{};
    GetWindowRect(w, &at);
    EXPECT_EQ(at.left, r.left);
    EXPECT_EQ(at.top, r.top);
    const auto told = stubCallsOf("addonNotify");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().a, uint64_t(WM_FR_WNDCREATED));
    EXPECT_EQ(told.back().b, w.v);

    // Class string 102 reads "MemoryWindow", so the class search already finds the child and the
    // title searches are not reached.
    EXPECT_EQ(guiFindWndByClassRes(102), w);
    EXPECT_EQ(guiFindChildByTitle(appMdiClient(), "MEMORY"), w);
    // A view in mode 2 is passed over.
    ASSERT_EQ(propAttach(w, 2, new uint8_t[1]), 0);
    // The walk skips the only child and stops at the next id, which has no window.
    EXPECT_FALSE(guiFindChildByClass(appMdiClient(), "MemoryWindow"));
    propDetach(w);

    guiSetNumberedTitle(w, 1, nullptr, 2);
    EXPECT_EQ(titleOf(w), "Memory [2]");
    // A given text wins over the string id, so id 0 is never loaded.
    EXPECT_EQ(guiSetWndTitle(w, 0, 0, "Plain", 0), 0);
    EXPECT_EQ(titleOf(w), "Plain");
    EXPECT_EQ(guiSetWndTitle(HWND{}, 1, 0, nullptr, 0), -1);
}

TEST_F(WndHelp, OpenWindowModes) {
    // Mode 0 makes the window with the saved placement, then finds it.
    RECT screen{};
    GetWindowRect(appMdiClient(), &screen);
    const RECT saved{screen.left + 5, screen.top + 6, screen.left + 205, screen.top + 106};
    // Saved under 3, the placement number in the record below; mode 0 passes no rectangle and so
    // reads this one.
    guiSetDlgRect(3, &saved);
    guiWndDesc d{0, 1, 102, 3, RECT{}, 0, 0, 0, 0};
    HWND first = guiOpenWindow(&d);
    made.push_back(first);
    ASSERT_TRUE(first);
    RECT at{};
    GetWindowRect(first, &at);
    EXPECT_EQ(at.left, saved.left);
    EXPECT_EQ(at.right - at.left, 200);
    // The class search finds the first window, so no second one is made.
    EXPECT_EQ(guiOpenWindow(&d), first);
    // Mode 2 always makes a new one; the record gets its first window word.
    SetWindowLongA(first, 0, 0x1234);
    guiWndDesc d2{2, 1, 102, 3, RECT{1, 2, 3, 4}, 1, 0, -1, 0};
    HWND second = guiOpenWindow(&d2);
    made.push_back(second);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // The first window holds 0x1234 in that word, so 0 shows that the value was read from the new
    // window.
    EXPECT_EQ(d2.result, 0);
    EXPECT_EQ(d2.rect.right, 0); // emptied first
    guiWndDesc d1{1, 1, 102, 3, RECT{}, 0, 0, 0, 0};
    // Mode 1 matches neither branch, so nothing is opened.
    EXPECT_FALSE(guiOpenWindow(&d1));
}

TEST_F(WndHelp, CentringKeepsTheDialogOnTheScreen) {
    HWND dlg = CreateWindowExA(0, "FrameWindow", "dlg", WS_POPUP, 0, 0, 500, 400, HWND{}, HMENU{},
                               nullptr, nullptr);
    ASSERT_TRUE(dlg);
    const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    // With the main window minimised, the whole screen becomes the area to centre in.
    ShowWindow(appMainWnd(), SW_MINIMIZE);
    guiCenterWindow(dlg, 0);
    RECT r{};
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.left, (sx - 500) / 2);
    EXPECT_EQ(r.top, (sy - 400) / 2);
    EXPECT_EQ(r.right - r.left, 500);
    // Created without WS_VISIBLE; guiCenterWindow has shown it.
    EXPECT_TRUE(IsWindowVisible(dlg));
    // Offsets this large push the dialog off either edge, so the top is held at 0 and then the
    // bottom at the screen height.
    guiCenterWindow(dlg, -100000);
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.top, 0);
    guiCenterWindow(dlg, 100000);
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.bottom, sy);
    ShowWindow(appMainWnd(), SW_RESTORE);
    // On the main window when it is not minimised.
    MoveWindow(appMainWnd(), 100, 50, 800, 600, TRUE);
    guiCenterWindow(dlg, 0);
    GetWindowRect(dlg, &r);
    // 100 + 150 = 250, and for the top 50 + 100 = 150. The screen must be at least 750 by 550, or
    // the clamping moves the dialog.
    EXPECT_EQ(r.left, 100 + (800 - 500) / 2);
    EXPECT_EQ(r.top, 50 + (600 - 400) / 2);
    DestroyWindow(dlg);
}

// The item ids of the main menu's View popup.
std::vector<UINT> viewItems(const char* view = "&View") {
    HMENU bar = GetMenu(appMainWnd());
    // Stays empty when no popup carries the label, which is why callers assert that the list is
    // not empty.
    std::vector<UINT> ids;
    char text[64];
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
        if (std::string(text) != view) continue;
        HMENU pop = GetSubMenu(bar, i);
        for (int j = 0; j < GetMenuItemCount(pop); ++j) ids.push_back(GetMenuItemID(pop, j));
    }
    return ids;
}

// The kinds in order, each class name its string resource and found by it
// in any case; every class the shell registers can make a window.
TEST_F(WndHelp, WindowKindTableMatchesTheResources) {
    size_t n = 0;
    const guiWndKind* kinds = guiWndKinds(&n);
    ASSERT_EQ(n, 14u);
    for (size_t i = 0; i < n; ++i) {
        const guiWndKind& k = kinds[i];
        SCOPED_TRACE(k.className);
        // Kind numbers run from 1 without a gap: index 0 holds kind 1, index 13 holds kind 14.
        EXPECT_EQ(k.kind, int(i) + 1);
        char name[64] = "";
        LoadStringA(nullptr, k.classId, name, sizeof name);
        EXPECT_STREQ(name, k.className);
        // Compares addresses: the lookup must hand out the table row itself, not a copy.
        EXPECT_EQ(guiWndKindOf(k.kind), &k);
        std::string upper = k.className;
        for (char& c : upper)
            c = char(toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(guiWndKindOfClass(upper.c_str()), &k);
        // Rows without an icon are checked for their name and lookup, but no window is made from
        // them.
        if (!k.icon) continue;
        HWND w = guiCreateMdiChild(appMdiClient(), 1, k.classId, 3, nullptr, 0, 1);
        EXPECT_TRUE(IsWindow(w));
        made.push_back(w);
    }
    EXPECT_EQ(guiWndKindOf(0), nullptr);
    EXPECT_EQ(guiWndKindOfClass("FrameWindow"), nullptr);
}

TEST_F(WndHelp, ViewMenuFollowsTheActiveWindowKind) {
    // Taken before any child is activated, as the state the menu must return to.
    const std::vector<UINT> main = viewItems();
    ASSERT_FALSE(main.empty());
    HWND w = create(nullptr);
    guiActivateMdiWnd(w, HWND{}, HWND{});
    EXPECT_EQ(guiGetActiveMdiWnd(), w);
    EXPECT_EQ(viewItems(), kMemoryViewItems);
    // The same frame again: no active window any more.
    guiActivateMdiWnd(w, HWND{}, w);
    EXPECT_FALSE(guiGetActiveMdiWnd());
    UINT id = 0;
    // No window means the main menu's id, without an offset in the English UI.
    guiMenuIdOfWnd(HWND{}, &id);
    EXPECT_EQ(id, 10000u);
    EXPECT_EQ(guiSwapViewMenu(HWND{}, id), 0);
    EXPECT_EQ(viewItems(), main);
    // The load fails before the bar is touched, so the old popup stays in place.
    EXPECT_EQ(guiSwapViewMenu(HWND{}, 4242), -1); // no such menu
    EXPECT_EQ(viewItems(), main);
}

// An edit that answers its radix flags.
LRESULT g_radix = 0;
LRESULT CALLBACK radixEdit(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == EM_GETRADIXFLAGS) return g_radix;
    return DefWindowProcA(h, msg, wp, lp);
}

// The cases cover each radix flag: 1 takes hexadecimal and stores 'f' as 'F', 2 decimal, 4 octal,
// 8 binary. With 0 no radix test applies, so even 'x' passes, while '-' and backspace are accepted
// before the flags are asked for.
TEST_F(WndHelp, NumericKeyFilter) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = radixEdit;
    wc.lpszClassName = "RadixTestEdit";
    RegisterClassA(&wc);
    HWND edit = CreateWindowExA(0, "RadixTestEdit", "", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{},
                                nullptr, nullptr);
    const struct {
        LRESULT radix;
        UINT key;
        int answer;
        UINT stored;
    } cases[] = {
        {1, 'f', 0, 'F'},      {1, 'g', 0x8000, 'g'}, {1, '9', 0, '9'},  {8, '2', 0x8000, '2'},
        {8, '1', 0, '1'},      {4, '8', 0x8000, '8'}, {2, 'a', 0x8000, 'a'},
        {0x10, 'x', 0x8000, 'x'}, {0, 'x', 0, 'x'},   {1, '-', 0, '-'},  {8, VK_BACK, 0, VK_BACK},
    };
    for (const auto& c : cases) {
        g_radix = c.radix;
        UINT key = c.key;
        const int beeps = MvxBeepCount();
        EXPECT_EQ(guiFilterNumKey(edit, &key, nullptr), c.answer) << c.radix << " " << c.key;
        EXPECT_EQ(key, c.stored);
        // A refused key beeps once, an accepted one stays silent.
        EXPECT_EQ(MvxBeepCount(), beeps + (c.answer ? 1 : 0));
    }
    // The in-place edit is full: its length word passes its limit word.
    const uint16_t rec[4] = {0, 0, 3, 4};
    // '5' is a valid decimal digit, so the refusal below can come only from the length 4 exceeding
    // the limit 3.
    g_radix = 2;
    UINT key = '5';
    EXPECT_EQ(guiFilterNumKey(edit, &key, rec), 0x8000);
    DestroyWindow(edit);
}

} // namespace

namespace {

TEST_F(WndHelp, MessageChoresOfTheGrids) {
    const LPARAM p = wmPack(-3, 7);
    // The low word holds 0xFFFD; without sign extension it would read as 65533.
    EXPECT_EQ(wmLow(p), -3);
    EXPECT_EQ(wmHigh(p), 7);
    HWND parent = CreateWindowExA(0, "FrameWindow", "p", WS_POPUP, 100, 50, 300, 200, HWND{},
                                  HMENU{}, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "FrameWindow", "c", WS_CHILD, 10, 20, 30, 40, parent, HMENU{},
                                 nullptr, nullptr);
    RECT r{};
    wmGetRectInParent(child, &r);
    EXPECT_EQ(r.left, 10);
    // Top 20 plus height 40, relative to the parent although the parent stands at 100, 50 on the
    // screen.
    EXPECT_EQ(r.bottom, 60);
    wmMoveBy(child, 5, -5);
    wmGetRectInParent(child, &r);
    // 10 + 5 across and 20 - 5 down, both 15.
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 15);
    const LPARAM screen = wmClientToScreen(child, wmPack(1, 2));
    EXPECT_EQ(wmScreenToClient(child, screen), wmPack(1, 2));
    // A thumb position goes as a thumb track.
    wmPostScroll(parent, WM_VSCROLL, SB_THUMBPOSITION, 9, HWND{});
    MSG m{};
    // Taken from the queue without being dispatched, so the posted words can be read as they are.
    ASSERT_TRUE(PeekMessageA(&m, parent, WM_VSCROLL, WM_VSCROLL, PM_REMOVE));
    EXPECT_EQ(LOWORD(m.wParam), SB_THUMBTRACK);
    EXPECT_EQ(HIWORD(m.wParam), 9);
    DestroyWindow(parent);
}

} // namespace

namespace {

TEST_F(WndHelp, SavedPlacementsAreRestored) {
    // A dialog goes to its saved corner, keeps its size, is shown and told.
    HWND dlg = CreateWindowExA(0, "FrameWindow", "dlg", WS_POPUP, 0, 0, 120, 80, HWND{}, HMENU{},
                               nullptr, nullptr);
    // Much larger than the dialog on purpose: only the corner 30, 40 may be used, and the 120 by
    // 80 size must survive.
    const RECT saved{30, 40, 500, 500};
    guiSetDlgRect(12, &saved);
    guiRestoreDlgPos(dlg, 12);
    RECT r{};
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_TRUE(IsWindowVisible(dlg));
    ASSERT_FALSE(stubCallsOf("addonNotify").empty());
    EXPECT_EQ(stubCallsOf("addonNotify").back().a, uint64_t(WM_FR_WNDPLACED));
    DestroyWindow(dlg);

    // An MDI frame takes the kind's rectangle as its normal one and its state.
    HWND w = create(nullptr);
    RECT client{};
    GetWindowRect(appMdiClient(), &client);
    // In screen coordinates, like all saved placements; ctlRestorePlacement turns it into client
    // coordinates.
    const RECT kind{client.left + 7, client.top + 9, client.left + 207, client.top + 109};
    guiSetDlgRect(5, &kind);
    // State 1 is minimised, and 0 below brings the frame back to normal at the saved rectangle.
    guiSetDlgShowState(5, 1);
    ctlRestorePlacement(w, 5);
    EXPECT_TRUE(IsIconic(w));
    guiSetDlgShowState(5, 0);
    ctlRestorePlacement(w, 5);
    EXPECT_FALSE(IsIconic(w));
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, kind.left);
    EXPECT_EQ(r.bottom - r.top, 100);
}

TEST_F(WndHelp, TitleWalksFindEachWindowOnce) {
    HWND a = CreateWindowExA(0, "FrameWindow", "Stack one", WS_POPUP, 0, 0, 10, 10, HWND{},
                             HMENU{}, nullptr, nullptr);
    HWND b = CreateWindowExA(0, "FrameWindow", "Stack two", WS_POPUP, 0, 0, 10, 10, HWND{},
                             HMENU{}, nullptr, nullptr);
    std::vector<HWND> found;
    // The first call restarts the walk and the others go on after the last hit; the null that ends
    // the loop also clears the remembered window.
    for (HWND w = guiFindTopWndByTitle("Stack", 1); w; w = guiFindTopWndByTitle("Stack", 0))
        found.push_back(w);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_NE(std::find(found.begin(), found.end(), a), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), b), found.end());
    EXPECT_FALSE(guiFindTopWndByTitle("stack", 1)); // case counts
    // String 4 is "Stack": both get the posted message.
    EXPECT_FALSE(guiSendToWndsByTitle(4, WM_USER + 7, 1, 2, 0));
    int posted = 0;
    MSG m;
    while (PeekMessageA(&m, HWND{}, WM_USER + 7, WM_USER + 7, PM_REMOVE)) ++posted;
    // Exactly one message for each of the two windows; a higher count would mean that the walk met
    // one twice.
    EXPECT_EQ(posted, 2);
    DestroyWindow(a);
    DestroyWindow(b);
}

} // namespace

namespace {

// Derived from Started because the setup of WndHelp would already start the application without
// the language argument.
class WndHelpJapanese : public Started {
  protected:
    void TearDown() override {
        Started::TearDown();
        // Done after the teardown, so that a following test begins with language 0 again.
        MvxSetResourceLanguage(0);
    }
};

TEST_F(WndHelpJapanese, ViewMenuOfTheJapaneseUi) {
    ASSERT_TRUE(start("/MJ"));
    const char* view = "\xE8\xA1\xA8\xE7\xA4\xBA(&V)";
    // The View popup is found by its Japanese label.
    const std::vector<UINT> main = viewItems(view);
    ASSERT_FALSE(main.empty());
    HWND w = guiCreateMdiChild(appMdiClient(), 1, 102, 3, nullptr, 0, 1);
    UINT id = 0;
    guiMenuIdOfWnd(w, &id);
    // The menu id of the window's class with the Japanese offset added.
    EXPECT_EQ(id, 10104u);
    guiActivateMdiWnd(w, HWND{}, HWND{});
    EXPECT_EQ(viewItems(view), kMemoryViewItems);
    // This fixture keeps no list of children, so the test destroys its own and then clears the
    // active window, which would otherwise name a dead handle.
    SendMessageA(appMdiClient(), WM_MDIDESTROY, w.v, 0);
    guiSetActiveMdiWnd(HWND{}, HWND{});
}

} // namespace
