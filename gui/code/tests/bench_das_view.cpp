// The disassembly window over demo0103 on a private hwsim through ocddrv:
// one page down (decode as needed and paint) and the sweep from 0 to the
// highest address, with the cache's size along the way.
#include "bench_collect.h"
#include "das_frame.h"
#include "das_view.h"
#include "res/code_ids.h"

#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/run.h"

#include <benchmark/benchmark.h>
#include <bnk_rules.h>
#include <guisession.h>
#include <guitest.h>
#include <viewchar.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Benchmark functions receive only the State, so main passes the view through this pointer. It is
// borrowed: main sets it before the benchmarks run and clears it before the session goes.
CDaView* g_view = nullptr;

const int kGrids[] = {IDC_DAS_MARKS, IDC_DAS_PC, IDC_DAS_ADDRESS, IDC_DAS_TEXT};

// UpdateWindow paints a grid at once if part of it is invalid, so the drawing cost falls inside
// the timed step instead of in some later message loop.
void paint(CDaView* v) {
    mvxtest::pumpPending();
    for (int id : kGrids)
        UpdateWindow(v->Grid(id));
    mvxtest::pumpPending();
}

// One page down; back to 0 at the highest address.
bool pageDown(CDaView* v) {
    // Covers the scroll, the paint and the bottom-row query. The macro toggles, so a second
    // BenchCollect alive in a caller would switch collection off here.
    BenchCollect collect;
    const HWND text = v->Grid(IDC_DAS_TEXT);
    SendMessageA(text, WM_VSCROLL, SB_PAGEDOWN, 0);
    paint(v);
    const int32_t bottom = int32_t(SendMessageA(text, VCM_GETBOTTOMROW, 0, 0));
    return v->RowToAddress(bottom) < bnkGetMaxAddr();
}

void BM_PageDown(benchmark::State& state) {
    CDaView* v = g_view;
    v->ShowAddress(0, true);
    paint(v);
    for (auto _ : state) {
        // The rewind is kept out of the clock by the pause, and out of the instruction count
        // because pageDown's collector has already ended.
        if (!pageDown(v)) {
            state.PauseTiming();
            v->ShowAddress(0, true);
            paint(v);
            state.ResumeTiming();
        }
    }
    state.counters["cache_lines"] = v->Cache().Count();
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);

void BM_SweepWholeSpace(benchmark::State& state) {
    CDaView* v = g_view;
    int pages = 0, most = 0;
    for (auto _ : state) {
        v->ShowAddress(0, true);
        paint(v);
        pages = 0;
        // The page that reaches the highest address ends the loop uncounted: if the third call
        // gets there, pages is 2. The limit stops a sweep that never arrives.
        while (pageDown(v) && pages < 100000) {
            ++pages;
            most = std::max(most, v->Cache().Count());
        }
    }
    state.counters["pages"] = pages;
    state.counters["most_cache_lines"] = most;
}
BENCHMARK(BM_SweepWholeSpace)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a value the caller has already exported.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MVX_TEST", "1", 0);
    benchmark::Initialize(&argc, argv);
    auto session = std::make_unique<guitest::GuiSession>();
    if (!session->ready()) {
        std::fprintf(stderr, "no session: %s\n", session->why().c_str());
        return 1;
    }
    const uint32_t rc = session->downloadDemo();
    // A nonzero code still passes when it is an accepted warning.
    if (rc != 0 && !dnlIsAcceptedWarning(rc)) {
        std::fprintf(stderr, "download: %x\n", unsigned(rc));
        return 1;
    }
    const HWND frame = dasOpenWindow(0);
    mvxtest::pumpPending();
    g_view = frame ? dasViewOf(frame) : nullptr;
    if (!g_view) {
        std::fprintf(stderr, "no disassembly window\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_view = nullptr;
    session.reset();
    return 0;
}
