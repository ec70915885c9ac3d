// The coverage windows over a 64 KB "covset" pattern behind a private ORBPOD
// (df0520, demo0520): paging through the 1-byte window's 4096 lines, scrolling
// it a line at a time, saving the whole space, and rebuilding the Code
// Coverage pages.
#include "ccv_window.h"
#include "cov_window.h"
#include "res/trace_ids.h"

#include "app/app.h"

#include "bench_session.h"

#include <benchmark/benchmark.h>
#include <guisession.h>
#include <guitest.h>
#include <viewchar.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

guitest::GuiSession* g_session = nullptr;
CCvView* g_view = nullptr;

// Scrolls the cell grid to LINE (the view moves the address grid with it)
// and paints both (the toolkit's paint, synchronous).
int32_t showLine(int32_t line) {
    const HWND cells = g_view->Grid(IDC_CVW_CELLS);
    const HWND addr = g_view->Grid(IDC_CVW_ADDR);
    VcScrollReq req{-1, line, cells};
    ::SendMessageA(cells, VCM_VSCROLLTO, 0, reinterpret_cast<LPARAM>(&req));
    ::UpdateWindow(addr);
    ::UpdateWindow(cells);
    return int32_t(::SendMessageA(cells, VCM_GETTOPROW, 0, 0));
}

int32_t pageLines() {
    const HWND cells = g_view->Grid(IDC_CVW_CELLS);
    const auto top = int32_t(::SendMessageA(cells, VCM_GETTOPROW, 0, 0));
    const auto bottom = int32_t(::SendMessageA(cells, VCM_GETBOTTOMROW, 0, 0));
    return std::max(bottom - top, 1);
}

// Every page of the window from the top, each read and painted.
void BM_PageThroughTheWindow(benchmark::State& st) {
    const int32_t page = pageLines();
    int64_t pages = 0;
    for (auto _ : st) {
        g_view->Invalidate(true);
        for (int32_t line = 0; line < 4096; line += page, ++pages)
            benchmark::DoNotOptimize(showLine(line));
    }
    st.counters["lines_a_page"] = double(page);
    st.SetItemsProcessed(pages);
}
BENCHMARK(BM_PageThroughTheWindow)->Unit(benchmark::kMillisecond);

// The toolkit's part: the shown page painted again, its lines cached.
void BM_RepaintAPage(benchmark::State& st) {
    showLine(2048);
    const HWND cells = g_view->Grid(IDC_CVW_CELLS);
    for (auto _ : st) {
        ::InvalidateRect(cells, nullptr, FALSE);
        ::UpdateWindow(cells);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RepaintAPage)->Unit(benchmark::kMillisecond);

// The board's part of a page: the cells of 24 lines read (CovRead).
void BM_ReadAPage(benchmark::State& st) {
    uint8_t cells[24 * 16];
    int32_t line = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(cvwReadLines(line, 24, 1, cells));
        line = (line + 24) % (4096 - 24);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ReadAPage)->Unit(benchmark::kMillisecond);

// 512 scrolls of one line down: the cache keeps the lines it holds.
void BM_ScrollByLines(benchmark::State& st) {
    int64_t n = 0;
    for (auto _ : st) {
        g_view->Invalidate(true);
        showLine(1024);
        for (int32_t line = 1025; line < 1025 + 512; ++line, ++n)
            benchmark::DoNotOptimize(showLine(line));
    }
    st.SetItemsProcessed(n);
}
BENCHMARK(BM_ScrollByLines)->Unit(benchmark::kMillisecond);

// Save As of 0-0xFFFF in 1-byte cells (4096 lines of text).
void BM_SaveTheWholeSpace(benchmark::State& st) {
    for (auto _ : st) {
        FILE* f = std::fopen("/dev/null", "w");
        benchmark::DoNotOptimize(cvwWriteText(appMainWnd(), f, 1, 0, 0xFFFF));
        std::fclose(f);
    }
    st.SetItemsProcessed(st.iterations() * 4096);
}
BENCHMARK(BM_SaveTheWholeSpace)->Unit(benchmark::kMillisecond);

// Refresh of the Code Coverage window: module list and the three pages.
// (It opens over the coverage window: last.)
void BM_RebuildTheCodeCoveragePages(benchmark::State& st) {
    if (!ccvView()) {
        ccvOpenWindow(0);
        mvxtest::pumpPending();
    }
    for (auto _ : st)
        ccvRefresh(1);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RebuildTheCodeCoveragePages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return tracebench::runOnPodSession(argc, argv, &g_session, [] {
        // The answers the download core accepts (warnings among them).
        const uint32_t rc = g_session->downloadProgram("demo0520");
        bool ok = false;
        for (uint32_t a : {0u, 45086u, 45089u, 45112u, 49178u, 49180u, 49181u})
            ok = ok || rc == a;
        if (!ok) {
            std::fprintf(stderr, "demo0520 not downloaded: %u\n", unsigned(rc));
            return false;
        }
        // The pattern: each 4 KB block of the space its own bits.
        for (unsigned b = 0; b < 16; ++b) {
            char cmd[64];
            std::snprintf(cmd, sizeof cmd, "covset %x %x %u", b * 0x1000, b * 0x1000 + 0xFFF,
                          b % 16);
            if (!g_session->board(cmd)) return false;
        }
        cvwSetNewUnit(1);
        const HWND view = cvwCreateWindow(0, 1, nullptr, 0);
        mvxtest::pumpPending();
        g_view = cvwViewOf(view);
        if (!g_view) {
            std::fprintf(stderr, "the windows did not open\n");
            return false;
        }
        mvxtest::pumpPending();
        return true;
    });
}
