// Stepping against the fake adapter's execution model: one instruction
// step, and one source-line step that takes 20 internal range steps.
#include "step_rig.h"

#include <benchmark/benchmark.h>

namespace {

// Line 11 is 1,000 NOPs: 20 range steps of 50 instructions.
const char* kBenchModule = R"(
chip 3100
section .text 0x1000 code
  bytes 00
file b.c
func main int 0x1000 0x500 base=10 close=12
  line 10 0x1000
  line 11 0x1100
  line 12 0x14E8
end
)";

StepRig& rig() {
    // The rig is made on the first call and deliberately left undeleted, so ~StepRig does not run
    // at exit. A failed start aborts, since no step could be measured.
    static StepRig* r = [] {
        auto* s = new StepRig;
        std::string error;
        if (!s->start(kBenchModule, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return s;
    }();
    return *r;
}

void BM_InstructionStep(benchmark::State& state) {
    StepRig& r = rig();
    r.at(0x1000);
    for (auto _ : state) {
        if (r.pc() >= 0x10F0) r.at(0x1000);
        if (ExcSingleStep(2, 1) != 0) state.SkipWithError("step");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_InstructionStep)->Unit(benchmark::kMicrosecond);

void BM_LineStepOf20RangeSteps(benchmark::State& state) {
    StepRig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        r.at(0x1100);
        state.ResumeTiming();
        if (ExcNextStep(1, 1) != 0 || r.pc() != 0x14E8) state.SkipWithError("line step");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LineStepOf20RangeSteps)->Unit(benchmark::kMicrosecond);

} // namespace
