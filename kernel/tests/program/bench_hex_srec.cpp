// Reading and writing a 1 MB image as Intel HEX and as S-records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "fio_text.h"

namespace {

// Times writing and reading a 1 MB image in three text formats. One pseudo-random image feeds the
// writers. A read benchmark first writes that image to a temporary file, then parses it again and
// again into a second image and compares the two after the timed loop.
constexpr uint32_t kImage = 1 << 20;

struct Image : FioImageSource, FioDataSink {
    std::vector<uint8_t> mem = std::vector<uint8_t>(kImage);
    int read(uint32_t addr, uint8_t* buf, uint32_t n) override {
        std::copy_n(mem.begin() + addr, n, buf);
        return 0;
    }
    int data(uint32_t addr, const uint8_t* b, uint32_t n) override {
        // A block that ends past the image is refused with a nonzero result: at 0xFFFFF one byte
        // still fits, two do not.
        if (addr + n > kImage) return 1;
        std::copy_n(b, n, mem.begin() + addr);
        return 0;
    }
};

Image& Source() {
    static Image img = [] {
        Image i;
        // The fixed seed gives the same bytes in each run, so timings compare like with like.
        std::mt19937 rng(7);
        for (auto& b : i.mem)
            b = static_cast<uint8_t>(rng());
        return i;
    }();
    return img;
}

template <class Writer> void Write(FILE* f) {
    // The file is reused by each pass; without the rewind it would grow with every iteration.
    std::rewind(f);
    Writer w(f, Source());
    w.range(0, kImage);
    w.finish();
}

template <class Writer> void BM_Write(benchmark::State& state) {
    FILE* f = std::tmpfile();
    for (auto _ : state)
        Write<Writer>(f);
    std::fclose(f);
    state.SetBytesProcessed(int64_t(state.iterations()) * kImage);
}

template <class Writer>
void BM_Read(benchmark::State& state, int (*reader)(FILE*, uint32_t, FioDataSink&)) {
    FILE* f = std::tmpfile();
    Write<Writer>(f);
    Image sink;
    for (auto _ : state) {
        if (reader(f, 0, sink) != 0) state.SkipWithError("read failed");
    }
    // Compared outside the loop to keep it out of the timing; sink holds what the last pass left.
    if (sink.mem != Source().mem) state.SkipWithError("image differs");
    std::fclose(f);
    // The rate counts image bytes, not the longer text.
    state.SetBytesProcessed(int64_t(state.iterations()) * kImage);
}

BENCHMARK_TEMPLATE(BM_Write, FioHexWriter)->Name("HexWrite1MB")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, FioSrecWriter)->Name("SrecWrite1MB")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, FioTekWriter)->Name("TekWrite1MB")->Unit(benchmark::kMillisecond);
void BM_HexRead(benchmark::State& state) {
    BM_Read<FioHexWriter>(state, fioReadHex);
}
void BM_SrecRead(benchmark::State& state) {
    BM_Read<FioSrecWriter>(state, fioReadSrec);
}
BENCHMARK(BM_HexRead)->Name("HexRead1MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrecRead)->Name("SrecRead1MB")->Unit(benchmark::kMillisecond);
void BM_TekRead(benchmark::State& state) {
    BM_Read<FioTekWriter>(state, fioReadTek);
}
BENCHMARK(BM_TekRead)->Name("TekRead1MB")->Unit(benchmark::kMillisecond);

} // namespace
