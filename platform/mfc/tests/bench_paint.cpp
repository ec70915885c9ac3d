// Grid repaint is hot: a 40 x 80 grid of coloured runs painted through a
// window's paint DC.
#include <benchmark/benchmark.h>

#include <guitest.h>

#include <QWidget>

#include <cstring>

namespace {

constexpr int kRows = 40, kCols = 80, kRun = 8; // ten runs of eight characters a row

// Paints all 400 runs with separate colour and text calls. The caller gets the DC and hands it
// back, so both benchmarks time the same drawing. Font, colours and background mode stay set on
// the DC afterwards.
void paintGrid(HDC dc, HFONT font) {
    SelectObject(dc, font);
    SetBkMode(dc, OPAQUE);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    // Exactly kCols characters: the last run starts at 72 and reads 8, ending at 80.
    static const char text[] =
        "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; c += kRun) {
            // Colours shift by one run per row. Row 0 starts 0, 1, 2, 3 (plain, red text, yellow
            // ground, blue ground) and row 1 starts 1, 2, 3, 0, so neighbouring runs always differ
            // in colour.
            int k = (r + c / kRun) % 4;
            SetTextColor(dc, k == 1 ? RGB(255, 0, 0) : RGB(0, 0, 0));
            SetBkColor(dc, k == 2   ? RGB(255, 255, 0)
                           : k == 3 ? RGB(0, 120, 215)
                                    : RGB(255, 255, 255));
            TextOutA(dc, c * tm.tmAveCharWidth, r * tm.tmHeight, text + c, kRun);
        }
}

class CGrid : public CWnd {
  public:
    HFONT font = HFONT(GetStockObject(ANSI_FIXED_FONT).v);
    long paints = 0;
    void OnPaint() {
        ++paints;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        paintGrid(dc, font);
        EndPaint(m_hWnd, &ps);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CGrid, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void BM_GridRepaint(benchmark::State& state) {
    mvxtest::startGui();
    CGrid w;
    w.CreateEx(0, nullptr, "Grid", WS_POPUP | WS_VISIBLE, 0, 0, 700, 700, nullptr, nullptr);
    // The Qt widget is needed because its repaint() paints before it returns, whereas update()
    // would merge several requests into one paint.
    auto* widget = static_cast<QWidget*>(MvxGetWindowBackendData(w.m_hWnd));
    // Shown and exposed first.
    mvxtest::pumpUntil([&] { return w.paints > 0; });
    // Paints from showing the window are left out of the check below.
    long before = w.paints;
    for (auto _ : state)
        widget->repaint();
    // Guards the figure: iterations that never reached OnPaint would otherwise be timed as very
    // fast repaints.
    if (w.paints - before < static_cast<long>(state.iterations()))
        state.SkipWithError("the grid was not painted");
    state.counters["runs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRows * (kCols / kRun),
                           benchmark::Counter::kIsRate);
    w.DestroyWindow();
}
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMillisecond);

// The same grid through GetDC outside a paint, shown at ReleaseDC.
void BM_GridThroughGetDC(benchmark::State& state) {
    mvxtest::startGui();
    CGrid w;
    w.CreateEx(0, nullptr, "Grid", WS_POPUP | WS_VISIBLE, 0, 0, 700, 700, nullptr, nullptr);
    // Waits for the first paint, so showing the window is not part of the timing.
    mvxtest::pumpUntil([&] { return w.paints > 0; });
    for (auto _ : state) {
        HDC dc = GetDC(w.m_hWnd);
        paintGrid(dc, w.font);
        if (!ReleaseDC(w.m_hWnd, dc)) state.SkipWithError("no window DC");
    }
    state.counters["runs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRows * (kCols / kRun),
                           benchmark::Counter::kIsRate);
    w.DestroyWindow();
}
BENCHMARK(BM_GridThroughGetDC)->Unit(benchmark::kMillisecond);

} // namespace
