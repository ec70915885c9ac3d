// The memory window's refresh tick: the 16 visible rows of 0xFB00 read
// again after the cache was invalidated, while the ORBPOD emulator runs a
// loop that reads 0xFB00 and writes 0xFB01. Ticks a second, and the map and
// memory calls of one tick.
#include "mm_cache.h"

#include <benchmark/benchmark.h>
#include <guisession.h>
#include <guitest.h>

#include <cstdio>
#include <memory>

namespace {

guitest::GuiSession* g_session = nullptr;

void BM_RefreshTick16Rows(benchmark::State& st) {
    MmRowCache c;
    for (auto _ : st) {
        mmCacheInvalidate(c);
        mmCacheUpdate(c, 0xFB0, 0xFBF);
        benchmark::DoNotOptimize(c.value.data());
    }
    st.counters["calls_per_tick"] =
        benchmark::Counter(double(c.kernelCalls) / double(st.iterations()));
    st.counters["ticks_per_s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefreshTick16Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto session = std::make_unique<guitest::GuiSession>(guitest::orbpodOptions());
    if (!session->ready()) {
        std::fprintf(stderr, "no session: %s\n", session->why().c_str());
        return 1;
    }
    g_session = session.get();
    // LD A,[0xFB00]; ST A,[0xFB01]; BR back to the start.
    if (!g_session->runLoop({0x8E, 0x00, 0xFB, 0x9E, 0x01, 0xFB, 0xFA, 0xF8})) {
        std::fprintf(stderr, "the loop does not run\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session.reset();
    return 0;
}
