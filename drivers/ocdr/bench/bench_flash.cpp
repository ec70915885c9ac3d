// A 64 KB code-flash download of the second core through hwsim: requests
// of 256 bytes or of a whole block in mode 48 and a last one in mode 56 over the laid-out sample
// chip, with new contents each round (every block erased and programmed);
// a 2 KB data-flash write (one block) in one request; and a 64 KB image
// downloaded through the kernel (FioDownLoadFile in ocd_kclient, the kernel
// with ocddrvr.so) onto the same chip.
#include "../tests/kernel_image.h"
#include "bench_board.h"
#include <ocdr_exports.h>
#include <ocdr_flash.h>

#include <benchmark/benchmark.h>
#include <exdrv.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The requests the board has taken so far.
unsigned requestsOf(hwsimtest::Hwsim& sim) {
    std::string rest;
    if (!sim.ok("seen T1 requests", &rest)) return 0;
    return unsigned(std::strtoul(rest.c_str(), nullptr, 10));
}

class Session {
  public:
    Session()
        : board_(std::string("tapstick2:instance=T1,chip=") + MVX_DEVICE_DIR + "/dr1088.zjq") {
        if (!board_.up()) return;
        if (ocdr::dev_readev(MVX_DEVICE_AT("/dr1088.zjq")) != 0 ||
            ocdr::dev_readtables(MVX_DEVICE_AT("/dr1088.zjq")) != 0)
            return;
        kc_setcacheable(0, 0xFFFF, true);
        OcdrBenchBoard::connect();
        mon_selectimage();
        // The download covers the monitor's reserved bytes too (they are
        // put back by the write).
        uint16_t size = 1;
        // Unit 292: flash programming on, the option byte and the reserved bytes.
        uint32_t perm[1] = {7};
        if (ocdr_ex::ex_socunitinfo2(0, 292, uintptr_t(&size), uintptr_t(perm)) != 0) return;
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
    unsigned requests() { return requestsOf(board_.sim()); }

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
    unsigned packets = 0;
    for (auto _ : state) {
        ++round;
        const unsigned before = s.requests();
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
        packets = s.requests() - before;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
    state.counters["packets"] = packets;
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

// The chip's security ID, as the image keeps it.
constexpr char kChipCode[] = "112233445566778899aa";

void BM_KernelDownload64K(benchmark::State& state) {
    hwsimtest::TempRuntime rt;
    const std::string chip = MVX_DEVICE_AT("/dr1088.zjq");
    hwsimtest::Hwsim sim(rt, {"tapstick2:instance=T1,chip=" + chip});
    if (!sim.ready() || !sim.ok("board T1 program c4 " + std::string(kChipCode)) ||
        !sim.ok("board T1 program 0 d000d400") || !sim.ok("board T1 program ce 3412")) {
        state.SkipWithError("no board");
        return;
    }
    hwsimtest::Child c(hwsimtest::binDir() + "/ocd_kclient", {});
    if (!c.started() || c.call("open ocddrvr.DLL") != "0000" ||
        c.call("init " + chip + " 2") != "0000" ||
        c.call("rsu " + std::string(kChipCode)) != "0000 1") {
        state.SkipWithError("no kernel session");
        return;
    }
    const std::string path = rt.dir() + "/image.bin";
    uint8_t round = 0;
    unsigned packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<uint8_t> img = ocdrtest::kernelImage(++round);
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool written = f && std::fwrite(img.data(), 1, img.size(), f) == img.size();
        if (f) std::fclose(f);
        const unsigned before = requestsOf(sim);
        state.ResumeTiming();
        const std::string rc = written ? c.call("download " + path + " 6 1") : "no file";
        if (rc != "0000") {
            state.SkipWithError(("download failed: " + rc).c_str());
            break;
        }
        state.PauseTiming();
        packets = requestsOf(sim) - before;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
    state.counters["packets"] = packets;
    c.call("exit");
    c.send("quit");
    c.wait();
}
BENCHMARK(BM_KernelDownload64K)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
