// Stepping the second core: 1000 instructions through ex_step against
// hwsim's sample chip, in a session opened with ex_initexec and the ID;
// the code is a run of NOPs in flash, so fetches come from the
// known-content cache after the first pass.
#include <hwsimtest.h>
#include <ocd.h>
#include <ocdr.h>
#include <ocdr_exports.h>
#include <notify.h>

#include <benchmark/benchmark.h>
#include <exdrv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

class Stepping {
  public:
    Stepping()
        : sim_(rt_, {std::string("tapstick2:instance=T1,chip=") + MVX_DEVICE_DIR + "/dr1088.zjq"}) {
        if (!sim_.ready()) {
            std::fprintf(stderr, "hwsim not ready\n");
            return;
        }
        cfg_set_module_path((rt_.dir() + "/ocddrvr.so").c_str());
        ocdr_ready();
        if (!sim_.ok("board T1 program c4 112233445566778899aa") ||
            !sim_.ok("board T1 program 0 d000d400"))
            return;
        // NOPs from 1000 on, 256 bytes a request.
        const std::string nops(2 * 256, '0');
        for (int i = 0; i < 5; ++i) {
            char cmd[40];
            std::snprintf(cmd, sizeof cmd, "board T1 program %x ", 0x1000 + 256 * i);
            if (!sim_.ok(cmd + nops)) return;
        }
        ExInitInf inf{};
        inf.devfile_inf = MVX_DEVICE_DIR "/dr1088.zjq";
        const int32_t rc = ocdr_ex::ex_initexec(nullptr, 2, &inf);
        if (rc != 0) {
            std::fprintf(stderr, "ex_initexec: %d\n", int(rc));
            return;
        }
        uint32_t w[5] = {0xFFFFFFFF, 0x44332211, 0x88776655, 0xAA99, 0};
        uint16_t size = 5;
        ok_ = ocdr_ex::ex_socunitinfo2(0, 256, reinterpret_cast<uintptr_t>(&size),
                                       reinterpret_cast<uintptr_t>(w)) == 0 &&
              w[4] == 1;
        if (!ok_) std::fprintf(stderr, "ID: state %u\n", unsigned(w[4]));
    }
    ~Stepping() {
        ocdr_ex::ex_exit(1);
        notify_stop();
        ocdr_facts() = OcdrFacts{};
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

void thousandSteps(benchmark::State& state) {
    Stepping s;
    if (!s.ok()) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        if (ocdr_ex::ex_step(1, 1000, 0x1000, 0, 0) != 0) {
            state.SkipWithError("step failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(thousandSteps)->Unit(benchmark::kMillisecond);

} // namespace
