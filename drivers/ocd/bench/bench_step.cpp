// ex_step kind 1 (kind 0 from a fixed start), count 1000, through hwsim: a
// thousand ADD A,#1 emulated against the live target. Reports the steps per
// second and the packets per step.
#include "ocdsession.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

#include <hwsimtest.h>
#include <ocd.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void StepCount1000(benchmark::State& state) {
    hwsimtest::TempRuntime rt;
    hwsimtest::Hwsim sim(rt, {"tapstick2:instance=T1"});
    std::string prog;
    for (int i = 0; i < 1000; ++i)
        prog += "0d01";
    if (!sim.ready() || !sim.ok("board T1 poke 1000 " + prog) || !sim.ok("board T1 poke 0 0010")) {
        state.SkipWithError("no hwsim");
        return;
    }
    tgt_reset_all();
    if (ocdtest::openSession(0x20) != 0) {
        state.SkipWithError("no session");
        return;
    }
    stat_endrun(0);
    const unsigned before = ocdtest::requests(sim, "T1");
    uint64_t steps = 0;
    for (auto _ : state) {
        if (ocd::ex_step(1, 1000, 0x1000, 0, 0) != 0) {
            state.SkipWithError("step failed");
            break;
        }
        steps += 1000;
    }
    const unsigned packets = ocdtest::requests(sim, "T1") - before;
    state.counters["steps_per_s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    state.counters["packets_per_step"] = steps ? double(packets) / double(steps) : 0;
    ocdtest::closeSession();
    sim.stop();
}
BENCHMARK(StepCount1000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
