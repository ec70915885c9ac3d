// The grid's hot paths: a 60 x 120 grid of eight runs a row repainted through
// a window DC, and a 20,000,000-row grid scrolled by a page.
#include <benchmark/benchmark.h>

#include <guitest.h>
#include <viewchar.h>

#include <cstring>

namespace {

// Times a grid whose rows come from a cheap callback, so that the cost measured is mostly the
// grid's own. Both benchmarks build their window through makeGrid, which sizes it to kRows by
// kCols characters, then drive it by messages.
constexpr int kRows = 60, kCols = 120, kRuns = 8;

int benchLine(VcRowRequest* req, int code) {
    if (code != VC_PAINTROW && code != VC_ROWTEXT) return 0;
    static const char digits[] = "0123456789ABCDEF";
    // The digits shift by one a row, so neighbouring rows differ: row 3 starts with 3456.
    for (int i = 0; i < kCols; ++i) req->text[i] = digits[(req->row + i) & 15];
    req->text[kCols] = 0;
    if (code != VC_PAINTROW) return 0;
    req->colours.runCount = kRuns;
    for (int r = 0; r < kRuns; ++r) {
        // The colouring rotates with row and run: 0 gives red text, 1 a yellow ground, 2 neither.
        // Runs start 15 apart and are 8 long, so the last covers 105..112 of the 120 columns.
        const int k = (req->row + r) % 3;
        req->colours.runs[r] = VcRun{r * 15, 8, k == 0 ? RGB(255, 0, 0) : RGB(0, 0, 0),
                                     k == 1 ? RGB(255, 255, 0) : CLR_INVALID};
    }
    return 0;
}

HWND makeGrid(int rows) {
    mvxtest::startGui();
    static bool once = false;
    // Classes are registered once for the process, though each benchmark run makes a new grid.
    if (!once) {
        vcRegisterClasses(nullptr, 0, 4);
        once = true;
    }
    HWND g = CreateWindowExA(0, "viewchar", "", WS_POPUP | WS_VISIBLE, 0, 0, 900, 900, HWND(),
                             HMENU(), nullptr, nullptr);
    VcSettings s{};
    s.lineCallback = benchLine;
    s.style = VCS_LIST;
    s.frame = VCF_VSCROLL;
    s.rowCount = rows;
    s.colCount = kCols;
    s.font = HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
    SendMessageA(g, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    // 60 rows and 120 columns fit.
    const int cw = static_cast<int>(SendMessageA(g, VCM_GETCHARSIZE, 1, 0));
    const int lh = static_cast<int>(SendMessageA(g, VCM_GETLINEHEIGHT, 0, 0));
    // The cell size is known only after VCM_INIT has set the font, so the 900 by 900 window is
    // resized here.
    MoveWindow(g, 0, 0, kCols * cw, kRows * lh, TRUE);
    // Handles the messages left by the setup before timing starts.
    mvxtest::pumpPending();
    return g;
}

void BM_GridWindowRepaint(benchmark::State& state) {
    HWND g = makeGrid(kRows);
    for (auto _ : state) {
        HDC dc = GetDC(g);
        SendMessageA(g, WM_PAINT, static_cast<WPARAM>(dc.v), 0);
        if (!ReleaseDC(g, dc)) state.SkipWithError("no window DC");
    }
    // kIsRate divides the total by the measured time: 100 repaints in half a second give 12,000
    // rows per second.
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    DestroyWindow(g);
}
BENCHMARK(BM_GridWindowRepaint)->Unit(benchmark::kMillisecond);

void BM_GridScrollPage(benchmark::State& state) {
    HWND g = makeGrid(20000000);
    for (auto _ : state) {
        SendMessageA(g, WM_VSCROLL, SB_PAGEDOWN, 0);
        // Forces the pending paint inside the timed step; otherwise later scrolls would merge with
        // it.
        UpdateWindow(g);
        // Leaves the area a million rows before the end, so a page down still has rows to scroll.
        if (SendMessageA(g, VCM_GETTOPROW, 0, 0) > 19000000) {
            VcScrollReq req{-1, 0, g};
            SendMessageA(g, VCM_VSCROLLTO, 0, reinterpret_cast<LPARAM>(&req));
        }
    }
    DestroyWindow(g);
}
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMicrosecond);

} // namespace
