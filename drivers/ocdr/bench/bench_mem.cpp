// A 256-byte memory-window refresh of the second core through hwsim:
// ex_memread over FFE00-FFEFF (internal RAM and the register banks), with
// the known-content cache cold (forgotten before each refresh) and warm.
#include "bench_board.h"
#include <ocdr_exports.h>

#include <benchmark/benchmark.h>
#include <exdrv.h>

#include <string>
#include <vector>

namespace {

class Session {
  public:
    Session() : board_("tapstick2:instance=T1,core=r") {
        if (!board_.up()) return;
        if (ocdr::dev_readmi(MVX_DEVICE_AT("/dr1088.zjq")) != 0) return;
        kc_setcacheable(0xF1000, 0xFFEF7, true);
        OcdrBenchBoard::connect();
        ok_ = true;
    }
    bool ok() const { return ok_; }

  private:
    OcdrBenchBoard board_;
    bool ok_ = false;
};

void refresh(benchmark::State& state, bool cold) {
    Session s;
    if (!s.ok()) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<uint8_t> buf(256);
    for (auto _ : state) {
        if (cold) kc_invalidate(0);
        ExMemReq q{};
        q.addr = 0xFFE00;
        q.number = 256;
        q.data = buf.data();
        if (ocdr_ex::ex_memread(&q) != 0) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 256);
}

void BM_WindowCold(benchmark::State& state) {
    refresh(state, true);
}
BENCHMARK(BM_WindowCold)->UseRealTime();

void BM_WindowWarm(benchmark::State& state) {
    refresh(state, false);
}
BENCHMARK(BM_WindowWarm)->UseRealTime();

} // namespace
