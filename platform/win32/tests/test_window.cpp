// Window data without a toolkit: longs, text, properties, relations,
// geometry, focus, key state and message-filter hooks.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Messages dataProc received on this thread, in order but without their window. Creating windows
// fills it too, so tests clear it just before the calls they check.
thread_local std::vector<UINT> t_msgs;

// Records the message and then leaves all handling to DefWindowProcA, which also keeps the window
// text.
LRESULT CALLBACK dataProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    t_msgs.push_back(msg);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void registerOnce() {
    // A static initialiser runs once per process, so later calls do not try to register the same
    // class name again.
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = dataProc;
        // The 12 extra window bytes are offsets 0 to 11 and the 8 class bytes offsets 0 to 7; the
        // first test relies on these limits.
        wc.lpszClassName = "W32TData";
        wc.cbWndExtra = 12;
        wc.cbClsExtra = 8;
        wc.style = 3;
        return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
}

// The fixed place and size, 10,20 and 100 by 50, are what the geometry test calculates with. With
// the default style the window is top-level and hidden. For a child, the menu argument carries the
// control id.
HWND make(HWND parent = nullptr, DWORD style = 0, int id = 0, const char* text = "") {
    registerOnce();
    return CreateWindowExA(0, "W32TData", text, style, 10, 20, 100, 50, parent,
                           HMENU(static_cast<uint32_t>(id)), nullptr, nullptr);
}

TEST(Window, LongsExtraBytesAndClass) {
    HWND w = make(nullptr, WS_CAPTION, 0, "Title");
    ASSERT_TRUE(w);
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), LONG(WS_CAPTION));
    // Extra bytes at 0, 4, 8; a long past the end is refused.
    EXPECT_EQ(SetWindowLongPtrA(w, 0, 0x123456789ll), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, 0), 0x123456789ll);
    // The pointer-sized value filled bytes 0 to 7, low half first: 0x23456789 lies at 0 and the
    // remaining 1 at 4.
    EXPECT_EQ(GetWindowLongA(w, 4), 1);
    EXPECT_EQ(SetWindowLongA(w, 8, 77), 0);
    EXPECT_EQ(SetWindowLongA(w, 8, 78), 77);
    EXPECT_EQ(GetWindowLongA(w, 8), 78);
    // Offset 6 is the upper half of the long at 4, which holds 1, so the old word is 0.
    EXPECT_EQ(SetWindowWord(w, 6, 0xBEEF), 0);
    EXPECT_EQ(GetWindowWord(w, 6), 0xBEEF);
    // Zero is also a legal value, so only the last error tells a refusal apart. A long at 10 would
    // need bytes 10 to 13, but the last one is 11.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(w, 10), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
    EXPECT_EQ(GetClassLongA(w, GCL_STYLE), 3u);
    SetClassLongA(w, 4, 5);
    EXPECT_EQ(GetClassLongA(w, 4), 5u);
    char name[32];
    EXPECT_EQ(GetClassNameA(w, name, sizeof name), 8);
    EXPECT_STREQ(name, "W32TData");
    // Text stored by DefWindowProcA, truncated to the buffer.
    char buf[4];
    // Four bytes hold three letters and the terminator; the result counts the letters only.
    EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "Tit");
    EXPECT_TRUE(SetWindowTextA(w, "Longer title"));
    EXPECT_EQ(GetWindowTextLengthA(w), 12);
    DestroyWindow(w);
}

TEST(Window, PropertiesIgnoreCase) {
    HWND w = make();
    int a = 0, b = 0;
    EXPECT_TRUE(SetPropA(w, "propinfo", &a));
    EXPECT_EQ(GetPropA(w, "PROPINFO"), &a);
    // Another spelling replaces the entry instead of adding one, so a single removal below leaves
    // nothing.
    EXPECT_TRUE(SetPropA(w, "PropInfo", &b));
    EXPECT_EQ(GetPropA(w, "propinfo"), &b);
    EXPECT_EQ(RemovePropA(w, "propinfo"), &b);
    EXPECT_EQ(GetPropA(w, "propinfo"), nullptr);
    DestroyWindow(w);
    EXPECT_EQ(GetPropA(w, "propinfo"), nullptr);
}

TEST(Window, RelationsOrderAndDestruction) {
    HWND top = make();
    HWND c1 = make(top, WS_CHILD | WS_VISIBLE, 101);
    HWND c2 = make(top, WS_CHILD, 102);
    HWND c3 = make(top, WS_CHILD, 103);
    // The owner asked for is the child c2, but ownership moves up to its top-level window.
    HWND owned = make(c2); // not a child: owned by the top-level window
    EXPECT_EQ(GetParent(c1), top);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    EXPECT_EQ(GetParent(owned), top);
    EXPECT_FALSE(IsChild(top, owned));
    EXPECT_TRUE(IsChild(top, c3));
    // Creation order is the order of GW_CHILD / GW_HWNDNEXT.
    EXPECT_EQ(GetWindow(top, GW_CHILD), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    // The owned window is not among the siblings, so the list ends with c3.
    EXPECT_EQ(GetWindow(c3, GW_HWNDNEXT), HWND());
    EXPECT_EQ(GetDlgItem(top, 103), c3);
    EXPECT_EQ(GetDlgCtrlID(c2), 102);
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(top, 999), HWND());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CONTROL_ID_NOT_FOUND));
    // Placing one on top changes that order.
    SetWindowPos(c3, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), c3);
    // Visibility needs the parents' too.
    EXPECT_FALSE(IsWindowVisible(c1));
    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(c1));
    EXPECT_FALSE(IsWindowVisible(c2));
    // Children and owned windows go with the window.
    DestroyWindow(top);
    for (HWND h : {c1, c2, c3, owned})
        EXPECT_FALSE(IsWindow(h));
}

TEST(Window, GeometrySendsMoveAndSize) {
    HWND top = make();
    HWND child = make(top, WS_CHILD, 1);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 20); // 10 + 10: in screen coordinates
    // 20 for the parent, 20 for the child within it and 50 for its height.
    EXPECT_EQ(r.bottom, 90);
    t_msgs.clear();
    MoveWindow(child, 5, 6, 30, 40, FALSE);
    EXPECT_EQ(t_msgs, (std::vector<UINT>{WM_MOVE, WM_SIZE}));
    t_msgs.clear();
    // The child is already at 5,6 and the size is ignored, so nothing changes and no message may
    // be sent.
    SetWindowPos(child, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(t_msgs.empty());
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 40);
    POINT p{1, 1};
    ClientToScreen(child, &p);
    // Parent 10, child 5 and point 1 give 16; downwards it is 20 + 6 + 1 = 27.
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 27);
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 1);
    DestroyWindow(top);
}

TEST(Window, CaptureMovesAndGoesWithItsWindow) {
    HWND a = make(), b = make();
    EXPECT_EQ(SetCapture(a), HWND());
    t_msgs.clear();
    // The result is the previous holder, and taking the capture away from it sends
    // WM_CAPTURECHANGED.
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(t_msgs, (std::vector<UINT>{WM_CAPTURECHANGED}));
    EXPECT_EQ(GetCapture(), b);
    DestroyWindow(b);
    EXPECT_EQ(GetCapture(), HWND());
    SetCapture(a);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), HWND());
    DestroyWindow(a);
}

TEST(Window, FocusAndEnable) {
    HWND top = make();
    HWND a = make(top, WS_CHILD, 1);
    HWND b = make(top, WS_CHILD, 2);
    SetFocus(a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(GetActiveWindow(), top);
    t_msgs.clear();
    SetFocus(b);
    // Both children belong to the active window, so the focus moves without any activation
    // message.
    EXPECT_EQ(t_msgs, (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
    // Disabling the focus window takes the focus away.
    EXPECT_FALSE(EnableWindow(b, FALSE));
    EXPECT_FALSE(IsWindowEnabled(b));
    EXPECT_EQ(GetFocus(), HWND());
    EXPECT_TRUE(EnableWindow(b, TRUE));
    // The foreground: the child's top-level window, raised and active.
    HWND other = make();
    // Moves the activation away first, so that SetForegroundWindow has something to change.
    SetActiveWindow(other);
    EXPECT_TRUE(SetForegroundWindow(b));
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetWindow(other, GW_HWNDFIRST), top);
    EXPECT_FALSE(SetForegroundWindow(HWND(0x7FFFFFu)));
    EXPECT_EQ(GetActiveWindow(), top);
    DestroyWindow(other);
    DestroyWindow(top);
    EXPECT_EQ(GetActiveWindow(), HWND());
}

// An owned window that hides or goes while active gives the activation back
// to its owner, and the toolkit activates it, unless the owner is disabled
// or hidden.
thread_local std::vector<HWND> t_activated;

TEST(Window, OwnedWindowHandsActivationToOwner) {
    MvxWindowBackend b{};
    // Stands in for the toolkit and only records which window it is asked to activate. b is a
    // local, so the backend is reset to null before the test returns.
    b.activate = [](HWND h) { t_activated.push_back(h); };
    MvxSetWindowBackend(&b);
    // destroy picks DestroyWindow over hiding; passes tells whether the owner should receive the
    // activation.
    struct Case {
        const char* what;
        bool destroy, ownerDisabled, ownerHidden, passes;
    };
    const Case cases[] = {
        {"destroyed", true, false, false, true},
        {"hidden", false, false, false, true},
        {"owner disabled", true, true, false, false},
        {"owner hidden", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND owner = make(nullptr, c.ownerHidden ? 0 : WS_VISIBLE);
        HWND dlg = make(owner, WS_POPUP | WS_VISIBLE);
        HWND item = make(dlg, WS_CHILD | WS_VISIBLE, 1);
        ASSERT_EQ(GetWindow(dlg, GW_OWNER), owner);
        // Focus on the child makes dlg the active window, and lets the test check that the focus
        // goes when dlg does.
        SetFocus(item);
        ASSERT_EQ(GetActiveWindow(), dlg);
        if (c.ownerDisabled) EnableWindow(owner, FALSE);
        // Cleared only now, because setting the focus above may already have logged an activation.
        t_msgs.clear();
        t_activated.clear();
        if (c.destroy)
            DestroyWindow(dlg);
        else
            ShowWindow(dlg, SW_HIDE);
        EXPECT_EQ(GetFocus(), HWND());
        if (c.passes) {
            EXPECT_EQ(GetActiveWindow(), owner);
            EXPECT_EQ(t_activated, std::vector<HWND>{owner});
            EXPECT_NE(std::find(t_msgs.begin(), t_msgs.end(), UINT(WM_ACTIVATE)), t_msgs.end());
        } else {
            EXPECT_NE(GetActiveWindow(), owner);
            EXPECT_TRUE(t_activated.empty());
        }
        // Also destroys dlg in the cases that only hid it.
        DestroyWindow(owner);
    }
    // An inactive owned window leaves the activation where it is, and an
    // owner being destroyed takes none from its owned window.
    HWND owner = make(nullptr, WS_VISIBLE);
    HWND other = make(nullptr, WS_VISIBLE);
    HWND dlg = make(owner, WS_POPUP | WS_VISIBLE);
    SetActiveWindow(other);
    DestroyWindow(dlg);
    EXPECT_EQ(GetActiveWindow(), other);
    dlg = make(owner, WS_POPUP | WS_VISIBLE);
    SetActiveWindow(dlg);
    t_msgs.clear();
    t_activated.clear();
    // dlg is active and goes down with its owner; the activation must not be handed to a window
    // that is itself being destroyed.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_EQ(std::find(t_msgs.begin(), t_msgs.end(), UINT(WM_ACTIVATE)), t_msgs.end());
    EXPECT_TRUE(t_activated.empty());
    EXPECT_EQ(GetActiveWindow(), HWND());
    DestroyWindow(other);
    MvxSetWindowBackend(nullptr);
}

TEST(Window, KeyStateAndTranslatedCharacters) {
    HWND w = make();
    auto key = [&](UINT msg, WPARAM vk) { PostMessageA(w, msg, vk, 0); };
    key(WM_KEYDOWN, VK_INSERT);
    key(WM_KEYUP, VK_INSERT);
    key(WM_KEYDOWN, VK_SHIFT);
    key(WM_KEYDOWN, 'G');
    PostMessageA(w, WM_USER, 0, 0);
    MSG m;
    std::vector<std::pair<UINT, WPARAM>> seen;
    // Key state follows the messages as they are taken out, not as they are posted: Insert still
    // reads as down in the loop although its release is already queued.
    while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) {
        seen.emplace_back(m.message, m.wParam);
        if (m.message == WM_KEYDOWN && m.wParam == VK_INSERT) {
            EXPECT_TRUE(GetKeyState(VK_INSERT) & 0x8000);
            EXPECT_EQ(GetKeyState(VK_INSERT) & 1, 1);
        }
        TranslateMessage(&m);
    }
    // Insert stays toggled after it is let go; the character of Shift+G
    // comes before the message posted after the key.
    EXPECT_EQ(GetKeyState(VK_INSERT), 1);
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
    ASSERT_GE(seen.size(), 6u);
    // Entries 0 to 3 are the key messages. Translating 'G' puts its WM_CHAR ahead of the waiting
    // WM_USER, which moves to 5.
    EXPECT_EQ(seen[4], (std::pair<UINT, WPARAM>(WM_CHAR, 'G')));
    EXPECT_EQ(seen[5].first, UINT(WM_USER));
    // A character the toolkit carries in the high half of lParam wins.
    PostMessageA(w, WM_KEYUP, VK_SHIFT, 0);
    // The shift by 32 relies on a 64-bit LPARAM.
    PostMessageA(w, WM_KEYDOWN, 0xDE, LPARAM(0x3042) << 32);
    std::vector<WPARAM> chars;
    while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) {
        if (m.message == WM_CHAR) chars.push_back(m.wParam);
        TranslateMessage(&m);
    }
    EXPECT_EQ(chars, (std::vector<WPARAM>{0x3042}));
    // Insert toggles back.
    PostMessageA(w, WM_KEYDOWN, VK_INSERT, 0);
    // Taking the message out is enough to update the key state. The key stays down afterwards, so
    // the check below masks the toggle bit.
    while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(GetKeyState(VK_INSERT) & 1, 0);
    DestroyWindow(w);
}

thread_local std::vector<int> t_hookOrder;
HHOOK g_first, g_second;
// Returning 1 ends the chain and marks the message as filtered; other messages go on with this
// hook's own handle.
LRESULT CALLBACK firstHook(int code, WPARAM wp, LPARAM lp) {
    t_hookOrder.push_back(1);
    auto* m = reinterpret_cast<MSG*>(lp);
    if (m->message == WM_USER + 1) return 1;
    return CallNextHookEx(g_first, code, wp, lp);
}
LRESULT CALLBACK secondHook(int code, WPARAM wp, LPARAM lp) {
    t_hookOrder.push_back(2);
    return CallNextHookEx(g_second, code, wp, lp);
}

TEST(Window, MessageFilterHooksChainNewestFirst) {
    g_first = SetWindowsHookExA(WH_MSGFILTER, firstHook, nullptr, GetCurrentThreadId());
    g_second = SetWindowsHookExA(WH_MSGFILTER, secondHook, nullptr, GetCurrentThreadId());
    MSG m{};
    m.message = WM_USER + 1;
    EXPECT_TRUE(CallMsgFilterA(&m, MSGF_DIALOGBOX));
    m.message = WM_USER + 2;
    EXPECT_FALSE(CallMsgFilterA(&m, MSGF_DIALOGBOX));
    // Both messages reach the newer hook first, and it passes them on: 2, 1 for the one that is
    // filtered and 2, 1 for the one that is not.
    EXPECT_EQ(t_hookOrder, (std::vector<int>{2, 1, 2, 1}));
    EXPECT_TRUE(UnhookWindowsHookEx(g_second));
    EXPECT_TRUE(UnhookWindowsHookEx(g_first));
    // A handle can be unhooked only once.
    EXPECT_FALSE(UnhookWindowsHookEx(g_first));
    EXPECT_FALSE(CallMsgFilterA(&m, MSGF_DIALOGBOX));
}

TEST(Window, DialogItemIntegers) {
    HWND dlg = make();
    HWND item = make(dlg, WS_CHILD, 7);
    ASSERT_TRUE(item);
    // The limits are those of 32 bits: 4294967295 fits unsigned and one more fails; 2147483648
    // fails as signed, while its negative fits. A failure gives 0, so only ok tells it from a real
    // zero.
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } cases[] = {
        {"42", FALSE, TRUE, 42},
        {" -5 ", TRUE, TRUE, UINT(-5)},
        {"-5", FALSE, FALSE, 0},
        {"4294967295", FALSE, TRUE, ~0u},
        {"4294967296", FALSE, FALSE, 0},
        {"2147483648", TRUE, FALSE, 0},
        {"-2147483648", TRUE, TRUE, 0x80000000u},
        {"12x", FALSE, FALSE, 0},
        {"", FALSE, FALSE, 0},
    };
    for (const Case& c : cases) {
        SetDlgItemTextA(dlg, 7, c.text);
        // Neither TRUE nor FALSE, so the call has to store a result.
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(dlg, 7, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // Taken as signed, the value prints as -12; unsigned it would be 4294967284.
    SetDlgItemInt(dlg, 7, UINT(-12), TRUE);
    char buf[16];
    GetDlgItemTextA(dlg, 7, buf, sizeof buf);
    EXPECT_STREQ(buf, "-12");
    DestroyWindow(dlg);
}

} // namespace
