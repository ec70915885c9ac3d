// A memory-window refresh (256 bytes of packed and of mirror memory, with
// the program stopped and running) and large reads, through the emulator
// driver and hwsim's ORBPOD.
#include <windows.h>

#include "hwsimtest.h"

#include <exdrv.h>
#include <pod.h>
#include <podmem.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const char kPath[] = "\\\\?\\usb#vid_0409&pid_01c0#P1#{0bba41a1-63f1-4f58-bf9c-47a01b7d4796}";

struct Rig {
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    HANDLE mutex = nullptr;
    bool ok = false;
    Rig() {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{"orbpod:instance=P1"});
        if (!sim->ready()) return;
        frame_init(pod_frame_ops());
        pod_reset_state_all();
        mutex = CreateMutexA(nullptr, FALSE, "poddrv hCmdExecutMutexFlag");
        cmdlock_set_mutex(mutex);
        if (!pod_open_link(kPath)) return;
        pod_seams().connect = [] { return int32_t(0); };
        if (pod::ex_initexec(nullptr, 0, nullptr)) return;
        sim->ok("board P1 word 8040224 c00cf");
        pod_timer_stop(); // the status timer would share the link with the loop
        pod_mem_set_bank(55);
        ok = pod_mem_reset_layout() == 0;
    }
    void running(bool on) {
        sim->ok(on ? "board P1 word 8000008 41" : "board P1 word 8000008 40");
        pod_run_state(0);
    }
    ~Rig() {
        pod_reset_state_all();
        pod_close_link();
        cmdlock_set_mutex(nullptr);
        if (mutex) CloseHandle(mutex);
        sim->stop();
    }
};

void window(benchmark::State& state, uint32_t addr, bool run) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no ORBPOD");
        return;
    }
    rig.running(run);
    std::vector<uint8_t> buf(256);
    for (auto _ : state) {
        ExMemReq r{};
        r.addr = addr;
        r.number = 256;
        r.data = buf.data();
        if (pod::ex_memread(&r)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 256);
}

void BM_WindowPackedStopped(benchmark::State& s) {
    window(s, 0x1000, false);
}
void BM_WindowMirrorStopped(benchmark::State& s) {
    window(s, 0xFB00, false);
}
void BM_WindowPackedRunning(benchmark::State& s) {
    window(s, 0x1000, true);
}
void BM_WindowMirrorRunning(benchmark::State& s) {
    window(s, 0xFB00, true);
}

// 64 KB: 0-0x7FFF and the windows of banks 1 and 2, 0x4000 bytes each.
void BM_Read64K(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no ORBPOD");
        return;
    }
    std::vector<uint8_t> buf(0x10000);
    for (auto _ : state) {
        static const uint32_t kPart[3][3] = {
            {0, 0x8000, 0}, {0x18000, 0x4000, 0x8000}, {0x28000, 0x4000, 0xC000}};
        for (const auto& p : kPart) {
            ExMemReq r{};
            r.addr = p[0];
            r.number = p[1];
            r.data = buf.data() + p[2];
            if (pod::ex_memread(&r)) {
                state.SkipWithError("read failed");
                return;
            }
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
}

BENCHMARK(BM_WindowPackedStopped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowMirrorStopped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowPackedRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowMirrorRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read64K)->Unit(benchmark::kMicrosecond);

} // namespace
