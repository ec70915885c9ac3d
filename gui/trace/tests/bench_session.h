// The trace benchmark programs' main: the emulator session (the ORBPOD with
// df0520), the program's own set-up on it, then the benchmarks.
#pragma once
#include <benchmark/benchmark.h>
#include <guisession.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace tracebench {

// Runs the benchmarks after SETUP on a new session that *SESSION points to
// meanwhile; 1 without a session or when SETUP fails (nothing run), else 0.
inline int runOnPodSession(int argc, char** argv, guitest::GuiSession** session,
                           const std::function<bool()>& setUp) {
    benchmark::Initialize(&argc, argv);
    auto s = std::make_unique<guitest::GuiSession>(guitest::orbpodOptions());
    if (!s->ready()) {
        std::fprintf(stderr, "no session: %s\n", s->why().c_str());
        return 1;
    }
    *session = s.get();
    const bool ready = setUp();
    if (ready) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    *session = nullptr;
    return ready ? 0 : 1;
}

} // namespace tracebench
