// A memory window refresh through hwsim after a stop, in a session opened
// through the exports: ex_memread's engine over 256 bytes of RAM and 0x8000
// bytes of flash, beside one bare 256-byte monitor read,
// the device layer's round trip; packets are the requests the board took.
#include "ocdsession.h"
#include "tgt.h"

#include <drvframe.h>
#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A session on the flat chip, opened through the exports with df0520 and
// the chip's ID (zeros) checked, as the kernel opens one.
class Link {
  public:
    Link() : sim_(rt_, {"tapstick2:instance=T1"}) {
        if (!sim_.ready()) return;
        // The memory size registers as a laid-out chip comes out of reset.
        static const uint8_t kId[10] = {};
        ok_ = sim_.ok("board T1 poke fff0 cf") && sim_.ok("board T1 poke fff4 0c") &&
              ocdtest::openThroughExports(std::string(MVX_DEVICE_DIR) + "/df0520.zjq", kId) == 0;
    }
    ~Link() {
        if (ok_) ocd::ex_exit(1);
        ocdtest::closeSession();
        sim_.stop();
    }
    bool ok() const { return ok_; }
    // The requests that the board has taken.
    double requests() {
        std::string rest;
        if (!sim_.ok("seen T1 requests", &rest)) return 0;
        return std::stod(rest.substr(0, rest.find(' ')));
    }

  private:
    hwsimtest::TempRuntime rt_;
    hwsimtest::Hwsim sim_;
    bool ok_ = false;
};

// Packets per iteration: the requests the board took during the loop.
void countPackets(benchmark::State& state, Link& link, double before) {
    if (state.iterations())
        state.counters["packets"] = (link.requests() - before) / double(state.iterations());
}

void read(benchmark::State& state, uint32_t addr, uint32_t n) {
    Link link;
    if (!link.ok()) {
        state.SkipWithError("no link");
        return;
    }
    std::vector<uint8_t> buf(n);
    ExMemReq q{};
    q.addr = addr;
    q.number = n;
    q.data = buf.data();
    FrameCall c{12, 1, {reinterpret_cast<uintptr_t>(&q)}, 0};
    const double before = link.requests();
    for (auto _ : state) {
        // Refreshed after a stop: the run threw the driver's cache away.
        state.PauseTiming();
        ocd_cache_invalidate();
        state.ResumeTiming();
        if (tgt_op_memread(c) != 0) {
            state.SkipWithError("read failed");
            break;
        }
    }
    countPackets(state, link, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_RamWindow256(benchmark::State& state) {
    read(state, 0xFC00, 256);
}
BENCHMARK(BM_RamWindow256)->UseRealTime();

void BM_Flash8000(benchmark::State& state) {
    read(state, 0x0000, 0x8000);
}
BENCHMARK(BM_Flash8000)->UseRealTime();

void BM_RoundTrip256(benchmark::State& state) {
    Link link;
    if (!link.ok()) {
        state.SkipWithError("no link");
        return;
    }
    uint8_t buf[256];
    const double before = link.requests();
    for (auto _ : state)
        if (!ocd_mon_read_raw(0xFC00, 256, buf)) {
            state.SkipWithError("read failed");
            break;
        }
    countPackets(state, link, before);
}
BENCHMARK(BM_RoundTrip256)->UseRealTime();

} // namespace
