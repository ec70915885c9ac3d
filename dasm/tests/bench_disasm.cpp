// Disassembling a 64 KB image: objana and genmne over every instruction.
#include "bench_kernel.h"
#include "mvxdasm.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

// Times objana and genmne together over a 64 KB image of pseudo-random bytes, after filling the
// kernel tables with symbols and SFRs. Each length that objana returns moves the address on, and
// genmne then supplies the text.
static void disassembleImage(benchmark::State& state) {
    for (uint32_t a = 0; a < 0x10000; a += 0x100)
        benchkernel::addSymbol(static_cast<uint16_t>(a), "sym" + std::to_string(a));
    for (uint32_t a = 0xFF00; a < 0x10000; a += 2)
        benchkernel::addSfr(static_cast<uint16_t>(a), 4, "SFR" + std::to_string(a));
    // The 8 spare bytes leave room to read an instruction that starts near 0xFFFF.
    std::vector<uint8_t> image(0x10000 + 8);
    std::mt19937 rng(15);
    for (auto& b : image)
        b = static_cast<uint8_t>(rng());
    uint32_t mode = 0x25;
    objsetmode(1, &mode);
    int64_t count = 0;
    for (auto _ : state) {
        for (uint32_t a = 0; a < 0x10000;) {
            a += objana(a, image.data() + a);
            char* text = nullptr;
            genmne(&text);
            benchmark::DoNotOptimize(text);
            ++count;
        }
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(disassembleImage)->Unit(benchmark::kMillisecond);
