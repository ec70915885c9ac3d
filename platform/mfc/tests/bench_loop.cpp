// The one loop: how soon a post from another thread is answered while the
// GUI thread waits idle in the toolkit's dispatcher, and how much CPU the
// idle wait costs.
#include <benchmark/benchmark.h>

#include <guitest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> g_postedAt{0};
std::atomic<int64_t> g_answeredAt{0};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

LRESULT CALLBACK answerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 1) {
        g_answeredAt = nowNs();
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

HWND answerWindow() {
    static HWND h = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = answerProc;
        wc.lpszClassName = "BenchAnswer";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "BenchAnswer", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
    }();
    return h;
}

// A post from another thread after the GUI thread has gone idle; the time
// from PostMessageA to the window procedure.
void BM_PostAnsweredWhileIdle(benchmark::State& state) {
    mvxtest::startGui();
    HWND h = answerWindow();
    for (auto _ : state) {
        g_answeredAt = 0;
        std::thread poster([h] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let the GUI thread go idle
            g_postedAt = nowNs();
            PostMessageA(h, WM_USER + 1, 0, 0);
        });
        MSG m;
        while (!g_answeredAt && GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        poster.join();
        state.SetIterationTime(static_cast<double>(g_answeredAt - g_postedAt) / 1e9);
    }
}
BENCHMARK(BM_PostAnsweredWhileIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The application's loop idle for a second with a window shown: CPU used
// per wall-clock time.
void BM_IdleLoopCpu(benchmark::State& state) {
    mvxtest::startGui();
    answerWindow();
    for (auto _ : state) {
        double cpu0 = cpuSeconds();
        auto t0 = Clock::now();
        UINT_PTR end = SetTimer(nullptr, 0, 1000, nullptr);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) {
            if (m.message == WM_TIMER && m.wParam == end) break;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        KillTimer(nullptr, end);
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
    }
}
BENCHMARK(BM_IdleLoopCpu)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
