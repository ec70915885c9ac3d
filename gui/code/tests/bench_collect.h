// Callgrind's collection switched around a benchmark's timed steps: run
// under `valgrind --tool=callgrind --collect-atstart=no`, the instruction
// count divided by the iterations is one step's.
#pragma once
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define MVX_BENCH_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define MVX_BENCH_COLLECT() ((void)0)
#endif

// Collects while it lives.
struct BenchCollect {
    BenchCollect() { MVX_BENCH_COLLECT(); }
    ~BenchCollect() { MVX_BENCH_COLLECT(); }
    BenchCollect(const BenchCollect&) = delete;
    BenchCollect& operator=(const BenchCollect&) = delete;
};
