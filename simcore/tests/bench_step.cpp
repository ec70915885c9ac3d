// Steps a loop of mixed instructions over a plain in-memory bus.
#include <benchmark/benchmark.h>
#include <string.h>
#include "device.h"
#include "zjqsim.h"

namespace {

uint8_t g_mem[0x100000 + 8];

uint32_t at(uint32_t a) {
    return a & 0xFFFFF;
}
uint32_t w8(uint32_t a, uint32_t v) {
    g_mem[at(a)] = uint8_t(v);
    return 0;
}
uint32_t w16(uint32_t a, uint32_t v) {
    g_mem[at(a)] = uint8_t(v);
    g_mem[at(a + 1)] = uint8_t(v >> 8);
    return 0;
}
uint32_t w32(uint32_t a, uint32_t v) {
    w16(a, v);
    return w16(a + 2, v >> 16);
}
uint32_t r8(uint32_t a) {
    return g_mem[at(a)];
}
uint32_t r16(uint32_t a) {
    return g_mem[at(a)] | uint32_t(g_mem[at(a + 1)]) << 8;
}
uint32_t r32(uint32_t a) {
    uint32_t v;
    memcpy(&v, &g_mem[at(a)], 4); // the padding covers the top
    return v;
}

// clang-format off
const uint8_t kLoop[] = {
    0x52, 0x10,             // 0100 MOV C, #16
    0xFD, 0x30, 0x01,       // 0102 CALL !0130H
    0x81,                   // 0105 INC A
    0xC1,                   // 0106 PUSH AX
    0xC6,                   // 0107 POP HL
    0x71, 0x22, 0x40,       // 0108 SET1 0FFE40H.2
    0x31, 0x20, 0x40, 0x00, // 010B BTCLR 0FFE40H.2, $+0
    0x31, 0x1D,             // 010F SHLW AX, 1
    0x61, 0xC8,             // 0111 SKC
    0xA5,                   // 0113 INCW DE
    0x92,                   // 0114 DEC C
    0xDF, 0xEB,             // 0115 BNZ $0102H
    0xEF, 0xE7,             // 0117 BR $0100H
};
const uint8_t kSub[] = {0xA7, 0xD7}; // 0130 INCW HL; RET
// clang-format on

void bmStepMixedLoop(benchmark::State& state) {
    memset(g_mem, 0, sizeof g_mem);
    memcpy(&g_mem[0x100], kLoop, sizeof kLoop);
    memcpy(&g_mem[0x130], kSub, sizeof kSub);
    w16(0xFFFF8, 0xFE20);
    zjqsim::Device* dev = zjqsim::createDevice();
    if (!dev) {
        state.SkipWithError("no device");
        return;
    }
    zjqsim::connect(*dev, BcuCallbacks{w8, w16, w32, r8, r16, r32, r8, r16, r32});
    zjqsim::set_mapping(*dev, 17, 0xFE000, 0xFFEFF);
    uint32_t pc = 0x100;
    for (auto _ : state) {
        const int r = zjqsim::step(*dev, &pc, g_mem[0xFFFFA]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    zjqsim::destroyDevice(dev);
}
BENCHMARK(bmStepMixedLoop);

} // namespace
