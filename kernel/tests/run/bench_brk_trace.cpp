// The trace window's calls against the fake emulator over a full trace
// memory (0x20000 frames) with logging off: reading 16 frames, and putting
// the read position on a frame near the current one, in the same window of
// 4096 frames, and 16 windows away.
#include "bench_pod_session.h"
#include "faketrc.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kFrames = 0x20000, kWindow = 0x1000;

struct Session : PodBenchSession {
    Session() {
        LogFlag(0, nullptr);
        MvxProc<fake_set_trace_fn>(fake, "fake_set_trace")(0, kFrames, kWindow);
    }
};

Session& session() {
    static Session s;
    return s;
}

void BM_TrcRead16(benchmark::State& state) {
    session();
    static uint8_t buf[16 * 64];
    uint32_t pos = kFrames - kWindow;
    for (auto _ : state) {
        ExTrcReq r{1, 0, 16, 0, 0, buf};
        if (BrkTrcRead(&r, &pos) != 0 || r.frames != 16) state.SkipWithError("BrkTrcRead");
        if (pos + 16 > kFrames) pos = kFrames - kWindow;
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TrcRead16);

// Alternates between two frames `apart` frames from each other, both in
// the newest windows.
void pointSetBetween(benchmark::State& state, uint32_t apart) {
    session();
    uint32_t current = kFrames - 1;
    for (auto _ : state) {
        uint32_t wanted = current == kFrames - 1 ? kFrames - 1 - apart : kFrames - 1;
        if (BrkTrcPointSet(current, &wanted) != 0) state.SkipWithError("BrkTrcPointSet");
        current = wanted;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_TrcPointSetNear(benchmark::State& state) {
    pointSetBetween(state, 40);
}
BENCHMARK(BM_TrcPointSetNear);

void BM_TrcPointSetFar(benchmark::State& state) {
    pointSetBetween(state, 16 * kWindow);
}
BENCHMARK(BM_TrcPointSetFar)->Unit(benchmark::kMicrosecond);

} // namespace
