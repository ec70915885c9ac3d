// 4096-byte blocks of the memory tests through the real poddrv and hwsim's
// ORBPOD: E_Command (write) and D_Command (read), in MB/s; the ZJQ0 trace
// memory test (16 MB moved) in MB/s.
#include "../src/selftest.h"

#include <utiltest.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times block transfers and the trace test on an emulated board. Each benchmark function builds
// its own Board before the timed loop, so loading the driver isn't measured, and a board that
// failed to come up skips the run. A failed call or a message box also ends the run with an error.
struct Board {
    Board() : env("podutil", {"orbpod:instance=P1"}), in(env.prog) {
        drvSetKind(EMU_ORBPOD_ZJQ0);
        ok = env.ready() && drvEnsureLoaded() == 0;
    }
    // The body runs before the members are destroyed, so the driver is released while the
    // environment still exists.
    ~Board() {
        drvCall::ex_exit(1);
        drvSetKind(EMU_NONE);
    }
    utiltest::UtilEnv env;
    utiltest::InProcess in;
    bool ok = false;
};

void blocks(benchmark::State& state, bool write) {
    Board board;
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    std::vector<uint32_t> buf(1024);
    // 1024 words are 14 full cycles of 73 plus 2, so the block ends with kP73[0] and kP73[1].
    for (uint32_t i = 0; i < 1024; ++i)
        buf[i] = kP73[i % 73];
    uint32_t at = 0x10000;
    for (auto _ : state) {
        const int32_t rc = write ? drvCall::E_Command(at, 4096, buf.data())
                                 : drvCall::D_Command(at, 4096, buf.data());
        if (rc) {
            state.SkipWithError("driver call failed");
            return;
        }
        // The block at 0x43000 is still transferred before wrapping, giving 52 different blocks
        // from 0x10000 to 0x43FFF.
        at = at >= 0x43000 ? 0x10000 : at + 4096;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}

void BM_ECommand4096(benchmark::State& state) {
    blocks(state, true);
}
void BM_DCommand4096(benchmark::State& state) {
    blocks(state, false);
}
// Rates use wall time, so waiting outside this thread's CPU time counts too.
BENCHMARK(BM_ECommand4096)->UseRealTime();
BENCHMARK(BM_DCommand4096)->UseRealTime();

struct QuietHost : SelfTestHost {
    void SetTestProgress(int) override {}
    void SetOverallProgress(int) override {}
    void BeginTest(int, const char*) override {}
    // Answers without waiting for a person; the count is never reset, so one box fails the
    // benchmark even if the test returns 0.
    int Box(const char*, const char*, unsigned) override {
        ++boxes;
        return IDCANCEL;
    }
    int boxes = 0;
};

void BM_Zjq0TraceTest(benchmark::State& state) {
    Board board;
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    QuietHost host;
    SelfTestCore page(host);
    for (auto _ : state)
        if (TraceMemoryTest(page, EMU_ORBPOD_ZJQ0) != 0 || host.boxes) {
            state.SkipWithError("the trace test failed");
            return;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x1000000);
}
BENCHMARK(BM_Zjq0TraceTest)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
