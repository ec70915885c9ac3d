// A 64 KB code-flash download of the second core through hwsim: requests
// of 256 bytes or of a whole block in mode 48 and a last one in mode 56 over the laid-out sample
// chip, with new contents each round (every block erased and programmed);
// and a 2 KB data-flash write (one block) in one request.
#include "bench_board.h"
#include <ocdr_exports.h>
#include <ocdr_flash.h>

#include <benchmark/benchmark.h>
#include <exdrv.h>

#include <string>
#include <vector>

namespace {

class Session {
  public:
    Session() : board_(std::string("tapstick2:instance=T1,chip=") + MVX_DEVICE_DIR + "/dr1088.zjq") {
        if (!board_.up()) return;
        if (ocdr::dev_readev(MVX_DEVICE_AT("/dr1088.zjq")) != 0 ||
            ocdr::dev_readtables(MVX_DEVICE_AT("/dr1088.zjq")) != 0)
            return;
        kc_setcacheable(0, 0xFFFF, true);
        OcdrBenchBoard::connect();
        mon_selectimage();
        // The download covers the monitor's reserved bytes too (they are
        // put back by the write).
        ocdr_target_seams().reserved_permitted = [] { return true; };
        ocdr_target_seams().option_permitted = [] { return true; };
        ok_ = true;
    }
    ~Session() {
        ocdr_reset_flash();
        ocdr_reset_flashmem();
        ocdr_reset_dflash();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool ok() const { return ok_; }

  private:
    OcdrBenchBoard board_;
    bool ok_ = false;
};

void BM_CodeFlashDownload64K(benchmark::State& state) {
    Session s;
    if (!s.ok()) {
        state.SkipWithError("no session");
        return;
    }
    const uint32_t step = uint32_t(state.range(0)); // the request size
    std::vector<uint8_t> buf(step);
    uint8_t round = 0;
    for (auto _ : state) {
        ++round;
        for (uint32_t at = 0; at < 0x10000; at += step) {
            for (size_t i = 0; i < buf.size(); ++i)
                buf[i] = uint8_t(round + i);
            ExMemReq q{};
            q.mode = at + step < 0x10000 ? 48 : 56;
            q.addr = at;
            q.count = uint16_t(step);
            q.data = buf.data();
            if (const int32_t rc = ocdr_ex::ex_memwrite(&q)) {
                state.SkipWithError(("write failed: " + std::to_string(rc)).c_str());
                return;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
}
BENCHMARK(BM_CodeFlashDownload64K)
    ->Arg(256)
    ->Arg(16384)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_DataFlashWrite2K(benchmark::State& state) {
    Session s;
    if (!s.ok()) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<uint8_t> buf(2048);
    uint8_t round = 0;
    for (auto _ : state) {
        ++round;
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = uint8_t(round + i);
        ExMemReq q{};
        q.addr = 0xF1000;
        q.count = 2048;
        q.data = buf.data();
        if (ocdr_ex::ex_memwrite(&q) != 0) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2048);
}
BENCHMARK(BM_DataFlashWrite2K)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
