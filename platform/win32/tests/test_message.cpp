// Message queues, headless windows and thread timers.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
};
thread_local std::vector<Seen> t_seen;
thread_local LPVOID t_createParam = nullptr;

LRESULT CALLBACK recordProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    t_seen.push_back({hwnd, msg, wp});
    if (msg == WM_NCCREATE || msg == WM_CREATE)
        t_createParam = reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams;
    if (msg == WM_USER + 6) return 42;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// One class for every test; each test makes its own windows.
HWND makeWindow(LPVOID param = nullptr) {
    static ATOM atom = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = recordProc;
        wc.lpszClassName = "W32TRecord";
        return RegisterClassA(&wc);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExA(0, "w32trecord", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, param);
}

std::vector<UINT> drain(HWND filter = nullptr, UINT first = 0, UINT last = 0) {
    std::vector<UINT> out;
    MSG m;
    while (PeekMessageA(&m, filter, first, last, PM_REMOVE))
        out.push_back(m.message);
    return out;
}

TEST(Message, WindowLifecycle) {
    int param = 0;
    t_seen.clear();
    HWND w = makeWindow(&param);
    ASSERT_TRUE(w);
    EXPECT_EQ(t_createParam, &param);
    ASSERT_EQ(t_seen.size(), 2u);
    EXPECT_EQ(t_seen[0].msg, UINT(WM_NCCREATE));
    EXPECT_EQ(t_seen[1].msg, UINT(WM_CREATE));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 99), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 99);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&recordProc));
    EXPECT_EQ(SendMessageA(w, WM_USER + 6, 0, 0), 42);
    EXPECT_EQ(GetLastActivePopup(w), w);

    // Destroying drops the window's posted messages and timers.
    ASSERT_TRUE(PostMessageA(w, WM_USER + 1, 0, 0));
    ASSERT_NE(SetTimer(w, 3, 10, nullptr), 0u);
    t_seen.clear();
    EXPECT_TRUE(DestroyWindow(w));
    ASSERT_EQ(t_seen.size(), 2u);
    EXPECT_EQ(t_seen[0].msg, UINT(WM_DESTROY));
    EXPECT_EQ(t_seen[1].msg, UINT(WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(w));
    Sleep(20);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    HWND w2 = makeWindow();
    EXPECT_NE(w2, w); // not given out again
    DestroyWindow(w2);
}

TEST(Message, OrderAndFilters) {
    HWND a = makeWindow(), b = makeWindow();
    PostMessageA(a, WM_USER + 1, 1, 0);
    PostMessageA(a, WM_USER + 2, 2, 0);
    PostMessageA(b, WM_USER + 3, 3, 0);
    PostMessageA(nullptr, WM_USER + 4, 4, 0); // thread message
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 3));
    EXPECT_EQ(m.hwnd, b);
    // The range filter, and PM_NOREMOVE leaving the message in place.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 4, PM_NOREMOVE));
        EXPECT_EQ(m.message, UINT(WM_USER + 2));
    }
    EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER + 5, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 4}));
    DestroyWindow(a);
    DestroyWindow(b);
}

// A key typed ahead of a click that moves the focus goes to the window
// clicked: the focus as the key is taken, not as it was posted.
TEST(Message, KeyForTheFocusGoesWhereTheFocusIsWhenTaken) {
    HWND a = makeWindow(), b = makeWindow(), c = makeWindow();
    SetFocus(a);
    ASSERT_TRUE(MvxPostToFocus(a, WM_KEYDOWN, VK_END, 1));
    ASSERT_TRUE(PostMessageA(a, WM_KEYDOWN, VK_HOME, 1)); // an ordinary post stays
    SetFocus(b);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_EQ(m.wParam, WPARAM(VK_END));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    // The window filter sees the window the key goes to.
    ASSERT_TRUE(MvxPostToFocus(b, WM_KEYDOWN, VK_BACK, 1));
    SetFocus(c);
    EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&m, c, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(VK_BACK));
    // Its window gone, the key still finds the focus; with no focus it
    // keeps the window it was posted to.
    ASSERT_TRUE(MvxPostToFocus(c, WM_KEYDOWN, VK_BACK, 1));
    SetFocus(a);
    DestroyWindow(c);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    ASSERT_TRUE(MvxPostToFocus(a, WM_KEYUP, VK_BACK, 1));
    SetFocus(nullptr);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_FALSE(MvxPostToFocus(c, WM_KEYDOWN, VK_BACK, 1));
    EXPECT_TRUE(drain().empty());
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(Message, QuitComesWhenTheQueueIsOtherwiseEmpty) {
    PostQuitMessage(7);
    PostMessageA(nullptr, WM_USER + 1, 0, 0);
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    // WM_QUIT is returned whatever the range filter says.
    EXPECT_EQ(GetMessageA(&m, nullptr, WM_USER, WM_USER), FALSE);
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

int g_depth = 0, g_maxDepth = 0;
bool g_innerSeen = false;

LRESULT CALLBACK pumpingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ++g_depth;
    g_maxDepth = std::max(g_maxDepth, g_depth);
    if (msg == WM_USER + 1) {
        // A waiting loop inside a dispatched message, as the kernel's do.
        PostMessageA(hwnd, WM_USER + 2, 0, 0);
        MSG m;
        while (!g_innerSeen && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    } else if (msg == WM_USER + 2) {
        g_innerSeen = true;
    }
    --g_depth;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST(Message, ReentrantPump) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = pumpingProc;
    wc.lpszClassName = "W32TPump";
    static ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    g_innerSeen = false;
    g_maxDepth = 0;
    HWND w = CreateWindowExA(0, "W32TPump", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_USER + 3, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    DispatchMessageA(&m);
    EXPECT_TRUE(g_innerSeen);
    EXPECT_EQ(g_maxDepth, 2);
    EXPECT_TRUE(drain().empty()); // the inner loop dispatched WM_USER+3 as well
    DestroyWindow(w);
}

TEST(Message, OtherThreads) {
    HWND w = makeWindow();
    std::atomic<int> wakes{0};
    MvxSetWakeHook([](void* c) { ++*static_cast<std::atomic<int>*>(c); }, &wakes);
    std::atomic<LRESULT> sendResult{0};
    std::thread poster([&] {
        Sleep(30);
        PostMessageA(w, WM_USER + 5, 5, 0);
        sendResult = SendMessageA(w, WM_USER + 6, 0, 0); // answered by the owner's pump
    });
    t_seen.clear();
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0)); // blocks until the post
    EXPECT_EQ(m.message, UINT(WM_USER + 5));
    while (sendResult == 0) {
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
        Sleep(1);
    }
    poster.join();
    EXPECT_EQ(sendResult, 42);
    ASSERT_EQ(t_seen.size(), 1u);
    EXPECT_EQ(t_seen[0].msg, UINT(WM_USER + 6));
    EXPECT_GE(wakes.load(), 2);
    MvxSetWakeHook(nullptr, nullptr);
    DestroyWindow(w);

    // Thread messages to a thread that runs its own loop.
    std::promise<DWORD> ready;
    std::vector<UINT> got;
    std::thread worker([&] {
        MSG wm;
        PeekMessageA(&wm, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
        ready.set_value(GetCurrentThreadId());
        while (GetMessageA(&wm, nullptr, 0, 0) > 0)
            got.push_back(wm.message);
    });
    DWORD tid = ready.get_future().get();
    EXPECT_NE(tid, GetCurrentThreadId());
    EXPECT_TRUE(PostThreadMessageA(tid, WM_USER + 7, 0, 0));
    EXPECT_TRUE(PostThreadMessageA(tid, WM_QUIT, 0, 0));
    worker.join();
    EXPECT_EQ(got, std::vector<UINT>{WM_USER + 7});
    EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0)); // its queue went with it
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
}

std::atomic<int> g_answering{0};
LRESULT CALLBACK answerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 1) g_answering = int(wp);
    return msg >= WM_USER ? 1 : DefWindowProcA(hwnd, msg, wp, lp);
}

// A message sent just as the owner has answered the one before and is going
// to sleep must still be answered. The second sender starts while the first
// message is being answered, after a delay that varies from round to round.
TEST(Message, SentJustAfterAnAnswerIsAnswered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = answerProc;
    wc.lpszClassName = "W32TAnswer";
    static ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    g_answering = 0;
    std::promise<HWND> made;
    std::atomic<DWORD> ownerTid{0};
    std::thread owner([&] {
        HWND w = CreateWindowExA(0, "W32TAnswer", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
        ownerTid = GetCurrentThreadId();
        made.set_value(w);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0)
            DispatchMessageA(&m);
        DestroyWindow(w);
    });
    HWND w = made.get_future().get();
    ASSERT_TRUE(w);
    constexpr int kRounds = 4000;
    std::atomic<int> second{0}, running{2};
    std::atomic<bool> stuck{false};
    std::thread first([&] {
        for (int i = 1; i <= kRounds && !stuck; ++i) {
            SendMessageA(w, WM_USER + 1, WPARAM(i), 0);
            while (second != i && !stuck)
                std::this_thread::yield();
        }
        --running;
    });
    std::thread next([&] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> logNs(std::log(50.0), std::log(30000.0));
        for (int i = 1; i <= kRounds && !stuck; ++i) {
            while (g_answering != i && !stuck) {
            }
            auto at = std::chrono::steady_clock::now() +
                      std::chrono::nanoseconds(static_cast<long>(std::exp(logNs(rng))));
            while (std::chrono::steady_clock::now() < at) {
            }
            SendMessageA(w, WM_USER + 2, 0, 0);
            second = i;
        }
        --running;
    });
    // No progress for five seconds means a sender waits for a wake-up that
    // never comes (a lost one never comes later, while a loaded machine
    // only delays the rounds): note it, and post until the senders are free.
    int last = -1;
    DWORD changed = GetTickCount();
    while (running > 0) {
        Sleep(10);
        if (second != last) {
            last = second;
            changed = GetTickCount();
        } else if (GetTickCount() - changed > 5000) {
            stuck = true;
        }
        if (stuck) PostThreadMessageA(ownerTid, WM_NULL, 0, 0);
    }
    first.join();
    next.join();
    PostThreadMessageA(ownerTid, WM_QUIT, 0, 0);
    owner.join();
    EXPECT_FALSE(stuck) << "stuck after round " << last;
}

TEST(Timer, OwnerLoopOnlyCoalescedLowPriority) {
    HWND w = makeWindow();
    ASSERT_EQ(SetTimer(w, 7, 10, nullptr), 7u);
    // Another thread's loop never sees it.
    std::thread other([] {
        MSG m;
        int timers = 0;
        for (DWORD end = GetTickCount() + 40; GetTickCount() < end; Sleep(2))
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                timers += m.message == WM_TIMER;
        EXPECT_EQ(timers, 0);
    });
    other.join();
    // Overdue many times over, it is still one WM_TIMER, after the posted message.
    PostMessageA(w, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    EXPECT_EQ(drain(), std::vector<UINT>{WM_TIMER});
    // Set again, it starts over with the new period (long enough that a
    // loaded machine's late wake-up from the sleep below still falls inside).
    ASSERT_EQ(SetTimer(w, 7, 10000, nullptr), 7u);
    Sleep(30);
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(KillTimer(w, 7));
    DestroyWindow(w);
}

thread_local std::vector<UINT_PTR> t_fired;
void CALLBACK timerProc(HWND, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(msg, UINT(WM_TIMER));
    t_fired.push_back(id);
}

TEST(Timer, ThreadTimerWithProcAndKill) {
    t_fired.clear();
    UINT_PTR id = SetTimer(nullptr, 0, 10, timerProc);
    ASSERT_NE(id, 0u);
    UINT_PTR other = SetTimer(nullptr, 0, 60000, nullptr); // never due while the test runs
    EXPECT_NE(other, id); // a number of its own
    MSG m;
    DWORD start = GetTickCount();
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0)); // sleeps until the timer is due
    EXPECT_GE(GetTickCount() - start, 5u);
    EXPECT_EQ(m.message, UINT(WM_TIMER));
    EXPECT_EQ(m.wParam, id);
    DispatchMessageA(&m);
    EXPECT_EQ(t_fired, std::vector<UINT_PTR>{id});
    // A killed timer is not delivered again.
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
    Sleep(30);
    EXPECT_TRUE(drain().empty());
    DispatchMessageA(&m); // its WM_TIMER no longer calls the procedure
    EXPECT_EQ(t_fired.size(), 1u);
    KillTimer(nullptr, other);
}

} // namespace
