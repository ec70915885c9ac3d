// Stepping: one ex_step of 1000 instructions (the event hardware cleared
// and reprogrammed once, then one monitor start and the status and done
// polling per instruction) on hwsim's ORBPOD CPU.
#include "pod_rig.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_Step1000(benchmark::State& state) {
    PodRig rig;
    if (!rig.ok) {
        state.SkipWithError("no ORBPOD");
        return;
    }
    rig.sim->ok("board P1 monitor 1");
    rig.sim->ok("board P1 poke 100 00000000fafa"); // four NOPs, BR back to them
    auto requests = [&] {
        std::string rest;
        rig.sim->ok("seen P1 requests", &rest);
        return std::stoull(rest);
    };
    const uint64_t from = requests();
    for (auto _ : state) {
        if (pod::ex_step(1, 1000, 0x100, 0, 0)) {
            state.SkipWithError("step failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    // The requests hwsim's ORBPOD answered, per instruction.
    state.counters["packets"] =
        double(requests() - from) / double(state.iterations() ? state.iterations() * 1000 : 1);
}

BENCHMARK(BM_Step1000)->Unit(benchmark::kMillisecond);

} // namespace
