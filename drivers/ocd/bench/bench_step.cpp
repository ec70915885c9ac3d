// ex_step kind 1 (kind 0 from a fixed start), count 1000, through hwsim: a
// thousand ADD A,#1 emulated against the live target, in a session opened
// through the exports with df0520 and the flat chip's ID checked, as the
// kernel opens one. Each iteration starts as after a stop, the driver's
// cache empty. Reports the steps per second and the packets per step.
#include "ocdsession.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void StepCount1000(benchmark::State& state) {
    hwsimtest::TempRuntime rt;
    hwsimtest::Hwsim sim(rt, {"tapstick2:instance=T1"});
    static const uint8_t kId[10] = {}; // the flat chip's
    // The memory size registers as a laid-out chip comes out of reset.
    if (!sim.ready() || !sim.ok("board T1 poke fff0 cf") || !sim.ok("board T1 poke fff4 0c") ||
        ocdtest::openThroughExports(std::string(MVX_DEVICE_DIR) + "/df0520.zjq", kId) != 0) {
        state.SkipWithError("no session");
        return;
    }
    std::string prog;
    for (int i = 0; i < 1000; ++i)
        prog += "0d01";
    if (!sim.ok("board T1 poke 1000 " + prog)) {
        state.SkipWithError("no hwsim");
        return;
    }
    const unsigned before = ocdtest::requests(sim, "T1");
    uint64_t steps = 0;
    for (auto _ : state) {
        // The code and registers as a stop leaves them: nothing cached.
        state.PauseTiming();
        ocd_cache_invalidate();
        state.ResumeTiming();
        if (ocd::ex_step(1, 1000, 0x1000, 0, 0) != 0) {
            state.SkipWithError("step failed");
            break;
        }
        steps += 1000;
    }
    const unsigned packets = ocdtest::requests(sim, "T1") - before;
    state.counters["steps_per_s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    state.counters["packets_per_step"] = steps ? double(packets) / double(steps) : 0;
    ocd::ex_exit(1);
    ocdtest::closeSession();
    sim.stop();
}
BENCHMARK(StepCount1000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
