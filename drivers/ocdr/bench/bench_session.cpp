// A second-core session through the kernel (ocd_kclient with ocddrvr.so)
// against hwsim's TAPSTICK2 with the dr1088 chip: the session's end
// (DbgExit), a go, and a stop of the program until the kernel has been told
// of it. The board's requests per call are counted from its trail.
#include <hwsimtest.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr char kChipCode[] = "112233445566778899aa";

class KernelSession {
  public:
    KernelSession()
        : chip_(std::string(MVX_DEVICE_DIR) + "/dr1088.zjq"),
          sim_(rt_, {"tapstick2:instance=T1,chip=" + chip_}) {
        if (!sim_.ready()) return;
        if (!board("program c4 " + std::string(kChipCode)) || !board("program 0 d000d400") ||
            !board("program ce 3412"))
            return;
        client_ = std::make_unique<hwsimtest::Child>(hwsimtest::binDir() + "/ocd_kclient",
                                                     std::vector<std::string>{});
        ok_ = client_->started() && client_->call("open ocddrvr.DLL") == "0000";
    }
    ~KernelSession() {
        if (client_ && client_->started()) {
            client_->send("quit");
            client_->wait();
        }
        sim_.stop();
    }
    bool ok() const { return ok_; }
    // DbgInit and the chip's ID, as the debugger opens a session.
    bool open() {
        return call("init " + chip_ + " 2") == "0000" &&
               call("rsu " + std::string(kChipCode)) == "0000 1";
    }
    std::string call(const std::string& line) { return client_->call(line); }
    bool board(const std::string& cmd, std::string* rest = nullptr) {
        return sim_.ok("board T1 " + cmd, rest);
    }
    // The board's requests since the last look.
    size_t requests() {
        std::string t;
        if (!board("trail", &t)) return 0;
        if (std::getenv("OCDR_BENCH_TRAIL")) std::fprintf(stderr, "trail:%s\n", t.c_str());
        size_t n = 0;
        for (char ch : t)
            n += ch == ' ';
        return n;
    }

  private:
    hwsimtest::TempRuntime rt_;
    std::string chip_;
    hwsimtest::Hwsim sim_;
    std::unique_ptr<hwsimtest::Child> client_;
    bool ok_ = false;
};

void BM_KernelExit(benchmark::State& state) {
    KernelSession s;
    if (!s.ok()) {
        state.SkipWithError("no session");
        return;
    }
    size_t packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool opened = s.open();
        s.requests();
        state.ResumeTiming();
        if (!opened || s.call("exit") != "ok") {
            state.SkipWithError("open or exit failed");
            break;
        }
        state.PauseTiming();
        packets += s.requests();
        state.ResumeTiming();
    }
    state.counters["requests"] =
        benchmark::Counter(double(packets), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KernelExit)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Gos after the session's first (which BM_KernelFirstGo measures).
void BM_KernelGo(benchmark::State& state) {
    KernelSession s;
    if (!s.ok() || !s.open() || s.call("go 3") != "0000" || !s.board("halt") ||
        s.call("waitstop") != "ok") {
        state.SkipWithError("no session");
        return;
    }
    size_t packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.requests();
        state.ResumeTiming();
        if (s.call("go 3") != "0000") {
            state.SkipWithError("go failed");
            break;
        }
        state.PauseTiming();
        packets += s.requests();
        if (!s.board("halt") || s.call("waitstop") != "ok") {
            state.SkipWithError("no stop");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["requests"] =
        benchmark::Counter(double(packets), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KernelGo)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The first go of a session on a fresh board: the debug option byte is
// brought to the break mode once (a code-flash block rewritten).
void BM_KernelFirstGo(benchmark::State& state) {
    size_t packets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<KernelSession>();
        if (!s->ok() || !s->open()) {
            state.SkipWithError("no session");
            break;
        }
        s->requests();
        state.ResumeTiming();
        if (s->call("go 3") != "0000") {
            state.SkipWithError("go failed");
            break;
        }
        state.PauseTiming();
        packets += s->requests();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["requests"] =
        benchmark::Counter(double(packets), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KernelFirstGo)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From the board's stop to the kernel's notification: the status poll's
// period and one poll.
void BM_KernelStopNotice(benchmark::State& state) {
    KernelSession s;
    if (!s.ok() || !s.open()) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool went = s.call("go 3") == "0000" && s.call("pump") != "";
        state.ResumeTiming();
        if (!went || !s.board("halt") || s.call("waitstop") != "ok") {
            state.SkipWithError("no stop");
            break;
        }
    }
}
BENCHMARK(BM_KernelStopNotice)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
