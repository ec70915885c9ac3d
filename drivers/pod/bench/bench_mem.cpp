// A memory-window refresh (256 bytes of packed and of mirror memory, with
// the program stopped and running) and large reads, through the emulator
// driver and hwsim's ORBPOD.
#include "pod_rig.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times repeated 256-byte reads at addr on a rig of its own; building the rig and setting the run
// state come before the loop, so neither is measured.
void window(benchmark::State& state, uint32_t addr, bool run) {
    PodRig rig;
    if (!rig.ok) {
        state.SkipWithError("no ORBPOD");
        return;
    }
    rig.running(run);
    std::vector<uint8_t> buf(256);
    for (auto _ : state) {
        // A new zeroed request for each pass, so the fields not set here are 0 every time.
        ExMemReq r{};
        r.addr = addr;
        r.number = 256;
        r.data = buf.data();
        if (pod::ex_memread(&r)) {
            state.SkipWithError("read failed");
            // Leaving the loop is required after SkipWithError; the iterations must not go on.
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 256);
}

void BM_WindowPackedStopped(benchmark::State& s) {
    window(s, 0x1000, false);
}
void BM_WindowMirrorStopped(benchmark::State& s) {
    window(s, 0xFB00, false);
}
void BM_WindowPackedRunning(benchmark::State& s) {
    window(s, 0x1000, true);
}
void BM_WindowMirrorRunning(benchmark::State& s) {
    window(s, 0xFB00, true);
}

// 64 KB: 0-0x7FFF and the windows of banks 1 and 2, 0x4000 bytes each.
void BM_Read64K(benchmark::State& state) {
    PodRig rig;
    if (!rig.ok) {
        state.SkipWithError("no ORBPOD");
        return;
    }
    std::vector<uint8_t> buf(0x10000);
    for (auto _ : state) {
        // Address, length and offset in buf: 0x8000 + 0x4000 + 0x4000 bytes fill the 0x10000
        // buffer exactly, the last part ending at 0xFFFF.
        static const uint32_t kPart[3][3] = {
            {0, 0x8000, 0}, {0x18000, 0x4000, 0x8000}, {0x28000, 0x4000, 0xC000}};
        for (const auto& p : kPart) {
            ExMemReq r{};
            r.addr = p[0];
            r.number = p[1];
            r.data = buf.data() + p[2];
            if (pod::ex_memread(&r)) {
                state.SkipWithError("read failed");
                // A break would leave only the loop over the parts and let the timed loop carry on
                // after the error.
                return;
            }
        }
        benchmark::DoNotOptimize(buf.data());
    }
    // One iteration is all three parts, so the factor must stay the sum of their lengths.
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
}

BENCHMARK(BM_WindowPackedStopped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowMirrorStopped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowPackedRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowMirrorRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read64K)->Unit(benchmark::kMicrosecond);

} // namespace
