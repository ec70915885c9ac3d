// A 256-byte memory-window refresh of the second core through hwsim:
// ex_memread over FFE00-FFEFF (internal RAM and the register banks), with
// the known-content cache cold (forgotten before each refresh) and warm.
#include <hwsimtest.h>
#include <ocd.h>
#include <ocdr.h>
#include <ocdr_exports.h>

#include <benchmark/benchmark.h>
#include <exdrv.h>

#include <string>
#include <vector>

namespace {

class Session {
  public:
    Session() : sim_(rt_, {"tapstick2:instance=T1,core=r"}) {
        if (!sim_.ready()) return;
        cfg_set_module_path((rt_.dir() + "/ocddrvr.so").c_str());
        ocdr_ready();
        if (ocdr::exstate_check() != 0) return;
        ocdr_facts().sessionOpen = true;
        if (ocdr::dev_readmi(MVX_DEVICE_AT("/dr1088.zjq")) != 0) return;
        kc_setcacheable(0xF1000, 0xFFEF7, true);
        ocdr::stat_poll();
        ocdr_status_model().connected = true;
        ocdr_set_id_accepted(true);
        ok_ = true;
    }
    ~Session() {
        ocdr_set_id_accepted(false);
        ocdr_reset_startup();
        ocdr_reset_protocol();
        sim_.stop();
    }
    bool ok() const { return ok_; }

  private:
    hwsimtest::TempRuntime rt_;
    hwsimtest::Hwsim sim_;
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
