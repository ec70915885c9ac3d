// The one loop: Win32 pumps keep the toolkit alive, the application's loop
// waits in the toolkit's dispatcher, and a nested toolkit loop still
// drains the Win32 queue.
#include <gtest/gtest.h>

#include <guitest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Drives real windows through each kind of loop: a pump run by the test, the application's Run and
// a nested Qt loop, then checks where clicks land under mouse capture. The window classes record
// what their handlers receive, and the tests read those records on the thread that pumps. Worker
// threads only post, through a copied handle, so the records need no lock. Each test calls
// startGui before it creates a window.
class CPaintWnd : public CWnd {
  public:
    int paints = 0;
    int erases = 0;
    int timers = 0;
    std::vector<WPARAM> posts;
    // BeginPaint validates the update region; without it WM_PAINT would keep coming back and the
    // count would mean nothing.
    void OnPaint() {
        PAINTSTRUCT ps;
        BeginPaint(m_hWnd, &ps);
        ++paints;
        EndPaint(m_hWnd, &ps);
    }
    void OnTimer(UINT_PTR) { ++timers; }
    LRESULT OnPost(WPARAM wp, LPARAM) {
        posts.push_back(wp);
        return 0;
    }
    LRESULT OnErase(WPARAM, LPARAM) {
        ++erases;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPaintWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_MESSAGE(WM_USER + 1, OnPost)
ON_MESSAGE(WM_ERASEBKGND, OnErase)
END_MESSAGE_MAP()

TEST(Loop, KernelStylePumpPaintsFiresTimersAndTakesPostsInOrder) {
    mvxtest::startGui();
    CPaintWnd w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "Pump", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                           10, 200, 100, nullptr, nullptr));
    EXPECT_TRUE(mvxtest::kernelPump([&] { return w.paints > 0; }));
    // Showing the window may paint more than once, so the next wait compares with this count
    // instead of a fixed number.
    int before = w.paints;
    w.Invalidate();
    EXPECT_TRUE(mvxtest::kernelPump([&] { return w.paints > before; }));
    EXPECT_GT(w.erases, 0);
    w.SetTimer(1, 20);
    // Two ticks show that the timer repeats until KillTimer.
    EXPECT_TRUE(mvxtest::kernelPump([&] { return w.timers >= 2; }));
    w.KillTimer(1);
    HWND h = w.m_hWnd;
    std::thread poster([h] {
        for (WPARAM i = 0; i < 1000; ++i)
            PostMessageA(h, WM_USER + 1, i, 0);
    });
    EXPECT_TRUE(mvxtest::kernelPump([&] { return w.posts.size() == 1000; }));
    // Joined before any ASSERT can return from the test, since destroying a joinable std::thread
    // terminates the process.
    poster.join();
    // With a single poster, element i must carry wParam i; a lost, doubled or reordered post shows
    // up as a mismatch.
    for (WPARAM i = 0; i < w.posts.size(); ++i)
        ASSERT_EQ(w.posts[i], i);
    w.DestroyWindow();
}

class CQuitApp : public CWinApp {
  public:
    int idles = 0;
    BOOL OnIdle(LONG count) override {
        ++idles;
        return CWinApp::OnIdle(count);
    }
};

TEST(Loop, RunWaitsInTheToolkitAndEndsWithQuit) {
    mvxtest::startGui();
    CQuitApp app;
    CPaintWnd w;
    ASSERT_TRUE(
        w.CreateEx(0, nullptr, "Run", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    app.m_pMainWnd = &w;
    HWND h = w.m_hWnd;
    // Taken here because inside the lambda it would name the poster's thread, and WM_QUIT must
    // reach the thread that runs the loop.
    DWORD tid = GetCurrentThreadId();
    // Posts from another thread wake the wait; the last one ends the loop.
    std::thread poster([h, tid] {
        for (WPARAM i = 0; i < 50; ++i) {
            PostMessageA(h, WM_USER + 1, i, 0);
            // The pauses let the queue run empty between posts, so Run has to idle and wait
            // instead of draining one long burst.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        PostThreadMessageA(tid, WM_QUIT, 3, 0);
    });
    app.m_exitCode = 0;
    // WM_QUIT posted as a thread message ends GetMessageA like PostQuitMessage.
    int code = app.Run();
    poster.join();
    EXPECT_EQ(w.posts.size(), 50u);
    EXPECT_EQ(code, 3);
    EXPECT_GT(app.idles, 0);
    w.DestroyWindow();
}

TEST(Loop, NestedToolkitLoopDrainsTheQueue) {
    mvxtest::startGui();
    CPaintWnd w;
    ASSERT_TRUE(
        w.CreateEx(0, nullptr, "Nested", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    QEventLoop loop;
    HWND h = w.m_hWnd;
    // Posted from another thread once the nested loop runs.
    std::thread poster;
    // A zero timer fires only once exec() is processing events, so the post cannot arrive before
    // the nested loop runs.
    QTimer::singleShot(0,
                       [&] { poster = std::thread([h] { PostMessageA(h, WM_USER + 1, 7, 0); }); });
    // Quits once the posted message was dispatched from inside the loop.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!w.posts.empty()) loop.quit();
    });
    check.start(5);
    // Upper bound of three seconds: if the queue is not drained, the loop still ends and the
    // comparison of posts fails instead of hanging.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    poster.join();
    EXPECT_EQ(w.posts, (std::vector<WPARAM>{7}));
    w.DestroyWindow();
}

} // namespace

namespace {

class CMouseWnd : public CWnd {
  public:
    std::vector<CPoint> downs;
    void OnLButtonDown(UINT, CPoint pt) { downs.push_back(pt); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMouseWnd, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(Loop, ClicksGoToTheCaptureWindow) {
    mvxtest::startGui();
    CMouseWnd a, b;
    ASSERT_TRUE(
        a.CreateEx(0, nullptr, "A", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    ASSERT_TRUE(
        b.CreateEx(0, nullptr, "B", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr));
    mvxtest::pumpPending();
    mvxtest::click(b.m_hWnd, 10, 20);
    ASSERT_EQ(b.downs.size(), 1u);
    // B sits at x = 200 on the screen, so 10 and not 210 shows that the point is relative to the
    // client area.
    EXPECT_EQ(b.downs[0].x, 10);
    SetCapture(a.m_hWnd);
    mvxtest::click(b.m_hWnd, 10, 20);
    // Released before the checks, so a failing ASSERT cannot leave the capture set.
    ReleaseCapture();
    EXPECT_EQ(b.downs.size(), 1u);
    ASSERT_EQ(a.downs.size(), 1u);
    // Both windows have their top at 0, so y is 20 relative to either of them.
    EXPECT_EQ(a.downs[0].y, 20);
    a.DestroyWindow();
    b.DestroyWindow();
}

} // namespace
