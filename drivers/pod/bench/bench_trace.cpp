// Trace reading: a full trace memory (131072 frames) read and decoded
// through ex_trcread in 16-frame and in 4096-frame requests, both
// directions, against hwsim's ORBPOD; and the decoding alone over an
// in-memory image.
#include "pod_rig.h"

#include <podtrc.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFrames = 0x20000;

// An opcode fetch of a one-byte instruction, then a plain fetch and a read.
void frameAt(uint32_t i, uint8_t* p) {
    const uint32_t a = 0x100 + i % 0x1000;
    const uint32_t w0 = (i & 1 ? 0x10 : 0x00) | a << 8 | (i & 1 ? 1u << 28 : 3u << 27);
    const uint32_t w1 = i % 3 ? 0 : (0x5A | 0xFE20u << 8 | 1u << 27);
    std::memcpy(p, &w0, 4);
    std::memcpy(p + 4, &w1, 4);
}

void fill() {
    std::vector<uint8_t> block(1024 * 32);
    for (uint32_t first = 0; first < kFrames; first += 1024) {
        std::memset(block.data(), 0, block.size());
        for (uint32_t i = 0; i < 1024; ++i)
            frameAt(first + i, block.data() + 32 * i);
        pod_write_block((first + 0x800000u) * 32u, uint16_t(block.size()), block.data());
    }
    pod_write_word(0x8020010, kFrames); // the write count follows the position
    pod_write_word(0x8020014, 0);
    pod_flush();
}

void BM_TraceReadAll(benchmark::State& state) {
    PodRig rig;
    if (!rig.ok) {
        state.SkipWithError("no ORBPOD");
        return;
    }
    trc_init();
    fill();
    const uint32_t per = uint32_t(state.range(0));
    const uint16_t dir = uint16_t(state.range(1));
    std::vector<uint8_t> buf(size_t(per) * 64);
    for (auto _ : state) {
        uint32_t cur = 0, got = 0;
        ExTrcSeek s{1, uint16_t(dir ? 5 : 4), 0, 0};
        pod::ex_trcseek(uintptr_t(&s), uintptr_t(&cur));
        while (got < kFrames) {
            ExTrcReq r{1, dir, per, 0, 0, buf.data()};
            if (pod::ex_trcread(uintptr_t(&r), uintptr_t(&cur)) || !r.frames) {
                state.SkipWithError("read failed");
                return;
            }
            got += r.frames;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_DecodeImage(benchmark::State& state) {
    std::vector<TrcRaw> image(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        uint8_t slot[32] = {};
        frameAt(i, slot);
        std::memcpy(image[i].r, slot, 12);
    }
    uint8_t body[60];
    for (auto _ : state) {
        for (uint32_t i = 0; i < kFrames; ++i) {
            trc_decode_exec(image[i], i, body);
            benchmark::DoNotOptimize(body);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

BENCHMARK(BM_TraceReadAll)
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMillisecond);

} // namespace
