// A 60 KB download (from 0, the monitor kept in block 0) into hwsim's flash through ex_memwrite's
// engine (modes 0x30 per 1 KB block, 0x38 for the last), beside one small monitor command, the
// device layer's round trip. Counters: the packets of one download and packets x round trip in
// milliseconds.
#include "ocdsession.h"
#include "tgt.h"

#include <devgen.h>
#include <drvframe.h>
#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSize = 60 * 1024, kBlocks = 60;

// 60 blocks of 1 KB from 0, RAM behind them.
std::string chipFile() {
    std::string t = "device\nchip ZJQ0F0060\nformat 0x0205\nev 0 0x01 0x01 0x01\n"
                    "area 0 0x0000 0xEFFF\narea 3 0xF000 0xFAFF\narea 2 0xFB00 0xFEFF\n"
                    "sfr P0 0xFF00 4 access=0x3C\nitem FL 0 0 0x00010000\nitem FL 1 0 60\nitem FL 3 0 256\n";
    char line[48];
    for (uint32_t i = 0; i < kBlocks; ++i) {
        std::snprintf(line, sizeof line, "item FL 2 %u 0x%04X\n", i, i * 0x400 + 0x3FF);
        t += line;
    }
    std::vector<uint8_t> out;
    std::string err;
    if (!devgen::Build(t, out, err)) return "";
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/bench_flash.zjq";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return path;
}

// A session on the chip of CHIP, its flash blank (the ID ten 0xFF) behind a
// monitor of version 2.0, opened through the exports with that device file
// and the ID checked, as the kernel opens one.
class Target {
  public:
    explicit Target(const std::string& chip) : sim_(rt_, {"tapstick2:instance=T1,chip=" + chip}) {
        if (!sim_.ready()) return;
        uint8_t id[10];
        std::memset(id, 0xFF, sizeof id);
        ok_ = sim_.ok("board T1 ident 2 0") && ocdtest::openThroughExports(chip, id) == 0;
    }
    ~Target() {
        if (ok_) ocd::ex_exit(1);
        ocdtest::closeSession();
        sim_.stop();
    }
    bool ok() const { return ok_; }
    unsigned requests() {
        std::string rest;
        if (!sim_.ok("seen T1 requests", &rest)) return 0;
        return unsigned(std::strtoul(rest.c_str(), nullptr, 10));
    }

  private:
    hwsimtest::TempRuntime rt_;
    hwsimtest::Hwsim sim_;
    bool ok_ = false;
};

int32_t download(const std::vector<uint8_t>& img) {
    for (uint32_t at = 0; at < kSize; at += 0x400) {
        ExMemReq q{};
        q.mode = at + 0x400 < kSize ? 0x30 : 0x38;
        q.addr = at;
        q.number = 0x400;
        q.count = 0x400;
        q.data = const_cast<uint8_t*>(img.data() + at);
        FrameCall c{0, 1, {reinterpret_cast<uintptr_t>(&q)}, 0};
        if (const int32_t r = tgt_op_memwrite(c)) return r;
    }
    return 0;
}

void BM_Download60K(benchmark::State& state) {
    const std::string chip = chipFile();
    Target t(chip);
    if (chip.empty() || !t.ok()) {
        state.SkipWithError(chip.empty() ? "no device file" : "no target");
        return;
    }
    std::vector<uint8_t> img(kSize);
    uint8_t seed = 1;
    unsigned packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < kSize; ++i)
            img[i] = uint8_t(i * 13 + seed); // every download changes every block
        // Block 0 as a download image has it: the monitor's bytes erased,
        // option byte B 3.
        img[2] = img[3] = 0xFF;
        for (uint32_t i = 143; i < 400; ++i)
            img[i] = 0xFF;
        img[132] = 3;
        ++seed;
        // Downloaded after a stop: the run threw the driver's cache away
        // (straight after the open it still holds the monitor's register 0
        // and 0xF8D7 from the connect, two reads fewer).
        ocd_cache_invalidate();
        const unsigned before = t.requests();
        state.ResumeTiming();
        if (download(img) != 0) {
            state.SkipWithError("download failed");
            break;
        }
        state.PauseTiming();
        packets = t.requests() - before;
        state.ResumeTiming();
    }
    // The round trip of one small monitor command.
    uint8_t four[4];
    const int trips = 200;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < trips; ++i)
        ocd_mon_read_raw(0xFC00, 4, four);
    const double rtUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
        trips;
    state.counters["packets"] = packets;
    state.counters["roundtrip_us"] = rtUs;
    state.counters["packets_x_rt_ms"] = packets * rtUs / 1000.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_Download60K)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
