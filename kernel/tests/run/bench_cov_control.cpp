// Coverage reads and whole-space save and load against the fake emulator.
#include "bench_pod_session.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The one Session is built on first use and destroyed at program exit. Its destructor removes the
// file before the base destructor ends the kernel session.
struct Session : PodBenchSession {
    std::string path;
    Session() {
        uint8_t* cov = MvxProc<fake_coverage_fn>(fake, "fake_coverage")();
        // The shift binds tighter than the mask, so each byte is (i * 5 / 8) modulo 16: i = 8
        // gives 5, i = 16 gives 10 and i = 26 wraps to 0.
        for (uint32_t i = 0; i < 0x60000; ++i)
            cov[i] = uint8_t(i * 5 >> 3 & 0x0F);
        const char* tmp = getenv("TMPDIR");
        path = std::string(tmp ? tmp : "/tmp") + "/cov_bench.bin";
    }
    ~Session() { std::remove(path.c_str()); }
};

Session& session() {
    static Session s;
    return s;
}

void BM_CovReadBankMode0(benchmark::State& state) {
    session();
    static uint8_t data[2048];
    for (auto _ : state) {
        // The end address is inclusive, so 32 reads of 2048 bytes cover the bank of 0x10000 bytes
        // counted below.
        for (uint32_t a = 0x10000; a < 0x20000; a += 2048) {
            ExCovReq r{a, a + 2047, 0, 0, 0, 0, 0, data};
            if (CovRead(0, 0, &r) != 0) state.SkipWithError("CovRead");
        }
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
}
BENCHMARK(BM_CovReadBankMode0)->Unit(benchmark::kMicrosecond);

void BM_CovSaveWholeSpace(benchmark::State& state) {
    Session& s = session();
    for (auto _ : state)
        if (CovSave(s.path.c_str(), 0, 0xFFFFFF) != 0) state.SkipWithError("CovSave");
}
BENCHMARK(BM_CovSaveWholeSpace)->Unit(benchmark::kMillisecond);

void BM_CovLoadWholeSpace(benchmark::State& state) {
    Session& s = session();
    // Saved once outside the timed loop, so this benchmark has its file even when it runs alone.
    if (CovSave(s.path.c_str(), 0, 0xFFFFFF) != 0) state.SkipWithError("CovSave");
    for (auto _ : state)
        if (CovLoad(s.path.c_str()) != 0) state.SkipWithError("CovLoad");
}
BENCHMARK(BM_CovLoadWholeSpace)->Unit(benchmark::kMillisecond);

} // namespace
