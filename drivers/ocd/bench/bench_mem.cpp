// A memory window refresh through hwsim: ex_memread's engine over 256 bytes
// of RAM and 0x8000 bytes of flash, beside one bare 256-byte monitor read,
// the device layer's round trip; packets are the requests the board took.
#include "notify.h"
#include "ocdsession.h"
#include "status.h"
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

class Link {
  public:
    Link() : sim_(rt_, {"tapstick2:instance=T1"}) {
        if (!sim_.ready()) return;
        ocd_reset_state();
        stat_reset_all();
        notify_reset_all();
        tgt_reset_all();
        ocd_set_listed_class(&OCD_CLASS_TAPS);
        ok_ = ocd_open_link(
                  "\\\\?\\usb#vid_0409&pid_01c8#T1#{4dffc0d0-26f8-4070-850e-9d8c4bb53ef1}") == 1;
        ocdtest::markOpen();
        stat_endrun(0);
    }
    ~Link() {
        sess_set_open(false);
        ocd_close_link();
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
    for (auto _ : state)
        if (tgt_op_memread(c) != 0) {
            state.SkipWithError("read failed");
            break;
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
