// Fill, search and compare over 64 KB against the fake first-core adapter:
// through the driver's own operations and through the kernel's loops.
#include <benchmark/benchmark.h>

#include "crn_position.h"
#include "dbg_session.h"
#include "drv.h"
#include "map_list.h"
#include "mvxcore.h"

#include <exdrv.h>

namespace {

constexpr uint32_t k64K = 0x10000;

// A session on the banked chip whose whole space is one area of the given
// kind; false when the fake or the chip is missing.
bool session(uint16_t type, uint16_t cls, uint16_t acc) {
    static bool open = false;
    if (!open) {
        DbgConnArg c{};
        c.drvname = "fake_ocd.so";
        static DbgInitArg a{};
        a.devfile = MVX_DEVICE_AT("/df0148.zjq");
        if (DbgOpenConnection(&c) != 0 || DbgInit(&a) != 0) return false;
        CrnSetCpuStat();
        open = true;
    }
    cfgMapPut(MapEntry{0, k64K - 1, type, cls, 0, 0, acc, 1});
    return true;
}

void Fill(benchmark::State& state) {
    const bool driver = state.range(0) != 0;
    // Target memory is filled by the driver, an EEPROM-class area by writes.
    if (!session(driver ? 4 : 2, driver ? 0x10 : 0x80, 1)) return state.SkipWithError("no session");
    const uint8_t pat[4] = {1, 2, 3, 4};
    for (auto _ : state)
        benchmark::DoNotOptimize(MemFill(0, k64K - 1, 4, pat));
    state.SetBytesProcessed(int64_t(state.iterations()) * k64K);
}

void Search(benchmark::State& state) {
    const bool driver = state.range(0) != 0;
    if (!session(4, 0x10, 1)) return state.SkipWithError("no session");
    const uint8_t pat[2] = {0xA5, 0x5A};
    uint8_t zero[1] = {0};
    MemFill(0, k64K - 1, 1, zero);
    // A banked first address is searched by the driver.
    const uint32_t base = driver ? 0x8000 : 0;
    for (auto _ : state) {
        uint32_t f = base, l = base + k64K - 1;
        benchmark::DoNotOptimize(MemSrch(&f, &l, 0, 2, pat));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k64K);
}

void Compare(benchmark::State& state) {
    const bool driver = state.range(0) != 0;
    // Access size 1 goes to the driver's compare, 2 to the kernel's loop.
    if (!session(4, 0x10, driver ? 1 : 2)) return state.SkipWithError("no session");
    uint8_t zero[1] = {0};
    MemFill(0, k64K - 1, 1, zero);
    for (auto _ : state) {
        uint32_t f = 0, s = k64K / 2;
        uint8_t b1 = 0, b2 = 0;
        benchmark::DoNotOptimize(MemCmpr(&f, k64K / 2 - 1, &s, &b1, &b2));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k64K);
}

BENCHMARK(Fill)->Arg(1)->Arg(0)->ArgName("driver");
BENCHMARK(Search)->Arg(1)->Arg(0)->ArgName("driver");
BENCHMARK(Compare)->Arg(1)->Arg(0)->ArgName("driver");

} // namespace
