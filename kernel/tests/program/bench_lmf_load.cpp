// Loading the symbols of load modules: a crafted 1 MB module whose thousands
// of entries share one long name and one long line run, and generated ones
// of 5,000 functions and 200,000 line records in both formats.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fio_table.h"
#include "lmf_crafted.h"
#include "lmfgen.h"
#include "mvxcore.h"

namespace {

// 5,000 functions of 40 line records each in 50 files.
std::vector<uint8_t> GeneratedModule(bool stream) {
    std::string text = "chip 3100\nsection .text 0x0000 code size=0xA000\n";
    for (int f = 0; f < 5000; ++f) {
        const unsigned addr = unsigned(f) * 8;
        if (f % 100 == 0) text += "file f" + std::to_string(f / 100) + ".c\n";
        text +=
            "func fn" + std::to_string(f) + " int " + std::to_string(addr) + " 8 base=1 close=42\n";
        for (int l = 0; l < 40; ++l)
            text += "  line " + std::to_string(2 + l) + " " +
                    std::to_string(addr + unsigned(l) / 5) + "\n";
        text += "end\n";
    }
    std::vector<uint8_t> out;
    std::string error;
    return LmfGenBuild(text, stream, &out, &error) ? out : std::vector<uint8_t>{};
}

void LoadModule(benchmark::State& state, const std::vector<uint8_t>& m, const char* name) {
    // The process's own TMPDIR, read before the first run points it below.
    static const std::string base = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp");
    }();
    std::string tmpl = base + "/mvxlmfbenchXXXXXX";
    const char* made = mkdtemp(tmpl.data());
    if (!made) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = made;
    setenv("TMPDIR", dir.c_str(), 1);
    const std::string path = dir + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(m.data(), 1, m.size(), f);
        fclose(f);
    }
    if (m.empty() || DevInitData(MVX_DEVICE_DIR "/df0103.zjq") != 0 || SymInit() != 0) {
        state.SkipWithError("no module or no device data");
        return;
    }
    FioInit();
    uint32_t rc = 0;
    for (auto _ : state) {
        uint8_t info[48] = {};
        info[4] = 1;
        uint32_t n = 0;
        fioRegister(path.c_str(), 0, {}, info, &n);
        rc = SymLoadLd(n, path.c_str(), 0);
        const uint32_t all[] = {n};
        FioReset(1, all);
    }
    state.counters["module_bytes"] = double(m.size());
    state.counters["result"] = double(rc);
    FioExit();
    SymExit();
    DevResetData();
    std::filesystem::remove_all(dir);
}
void LoadCraftedModule(benchmark::State& state) {
    LoadModule(state, CraftedModule(5000, 400000, 20000), "crafted.lmf");
}
void LoadGeneratedCoff(benchmark::State& state) {
    LoadModule(state, GeneratedModule(false), "gen.lmf");
}
void LoadGeneratedStream(benchmark::State& state) {
    LoadModule(state, GeneratedModule(true), "gen.lnk");
}
BENCHMARK(LoadCraftedModule)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGeneratedCoff)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGeneratedStream)->Unit(benchmark::kMillisecond);

} // namespace
