// Stepping the second core through the core simulator against hwsim:
// ex_step with a count of 1000 over a two-instruction loop in code flash
// (INC A; BR back), the fetches served by the known-content cache.
#include "bench_board.h"
#include <ocdr_exports.h>
#include <ocdr_simlink.h>

#include <benchmark/benchmark.h>

namespace {

class StepSession {
  public:
    StepSession() : board_("tapstick2:instance=T1,core=r", true) {
        if (!board_.up()) return;
        if (ocdr::dev_readmi(MVX_DEVICE_AT("/dr1088.zjq")) != 0) return;
        if (!board_.sim().ok("board T1 program 200 81effd")) return;
        // What session open marks cacheable: code flash, RAM, the debug
        // unit's registers and the stack pointer.
        kc_setcacheable(0, 0xFFFF, true);
        kc_setcacheable(0xF1000, 0xFFEF7, true);
        kc_setcacheable(0xFFF81, 0xFFF8F, true);
        kc_setcacheable(0xFFFF8, 0xFFFF9, true);
        OcdrBenchBoard::connect();
        ocdr::ctx() = ocdr::MonContext{};
        ocdr::ctx().sp = 0xFEF80;
        ok_ = ocdr::simlink_open() == 0;
    }
    bool ok() const { return ok_; }

  private:
    OcdrBenchBoard board_;
    bool ok_ = false;
};

void BM_Step1000(benchmark::State& state) {
    StepSession s;
    if (!s.ok()) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        if (ocdr_ex::ex_step(1, 1000, 0x200, 0, 0) != 0) {
            state.SkipWithError("step failed");
            break;
        }
    }
    // An even count of INC A and BR ends back on the INC A, with A raised
    // by 500 a call.
    uint32_t pc = 0;
    if (ocdr::reg_readcode(0xC000, &pc) != 0 || pc != 0x200 ||
        ocdr::ctx().bank0[1] != uint8_t(500 * state.iterations()))
        state.SkipWithError("the steps did not run");
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_Step1000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
