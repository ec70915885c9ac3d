// The first-core chip's execution loop without the run thread's rate: an
// ALU loop and a memory loop, in instructions per second.
#include "chip0/cpu.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
std::atomic<uint64_t> g_allocations{0};
} // namespace

// Counts the program's allocations, so that the loops can show they make none.
// (g++ takes the free() of the replaced deletes for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

void runLoop(benchmark::State& state, const uint8_t* code, size_t n) {
    hwsim::Chip0 chip;
    hwsim::Cpu cpu(chip);
    std::memcpy(chip.mem + 0x0200, code, n);
    chip.mem[0xFF1C] = 0x00;
    chip.mem[0xFF1D] = 0xFE;
    chip.pc = 0x0200;
    auto lk = cpu.lock();
    constexpr uint64_t kBatch = 100000;
    uint64_t done = 0, allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        done += cpu.execute(kBatch);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    if (done != kBatch * uint64_t(state.iterations())) state.SkipWithError("the loop stopped");
    state.SetItemsProcessed(int64_t(done));
    state.counters["allocations"] = double(allocations);
}

// ADD, XOR, INC, ADDW, ROLC and a DBNZ loop on registers.
void AluLoop(benchmark::State& state) {
    const uint8_t code[] = {
        0x0D, 0x03,       // 0200 ADD A,#3
        0x7D, 0x5A,       // 0202 XOR A,#5AH
        0x40,             // 0204 INC X
        0xCA, 0x34, 0x12, // 0205 ADDW AX,#1234H
        0x27,             // 0208 ROLC A,1
        0x8B, 0xF5,       // 0209 DBNZ B,$0200H
        0xFA, 0xF3,       // 020B BR $0200H
    };
    runLoop(state, code, sizeof code);
}
BENCHMARK(AluLoop);

// Copies through [HL] and [DE] in a 256-byte window, a short direct
// counter, a stack round trip and a call.
void MemoryLoop(benchmark::State& state) {
    uint8_t code[0x101] = {
        0x16, 0x00, 0xFC, // 0200 MOVW HL,#0FC00H
        0x14, 0x00, 0xFD, // 0203 MOVW DE,#0FD00H
        0x87,             // 0206 MOV A,[HL]
        0x95,             // 0207 MOV [DE],A
        0x86,             // 0208 INCW HL
        0x84,             // 0209 INCW DE
        0x81, 0x20,       // 020A INC 0FE20H
        0xB1,             // 020C PUSH AX
        0xB0,             // 020D POP AX
        0x9A, 0x00, 0x03, // 020E CALL !0300H
        0x8A, 0xF3,       // 0211 DBNZ C,$0206H
        0xFA, 0xEB,       // 0213 BR $0200H
    };
    code[0x100] = 0xAF; // 0300 RET
    runLoop(state, code, sizeof code);
}
BENCHMARK(MemoryLoop);

} // namespace
