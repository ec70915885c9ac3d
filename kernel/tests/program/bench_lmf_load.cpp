// Loading the symbols of a crafted 1 MB load module: thousands of entries
// that share one long name and one long line run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fio_table.h"
#include "lmf_crafted.h"
#include "mvxcore.h"

namespace {

void LoadCraftedModule(benchmark::State& state) {
    char tmpl[] = "/tmp/mvxlmfbenchXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    setenv("TMPDIR", dir.c_str(), 1);
    const std::vector<uint8_t> m = CraftedModule(5000, 400000, 20000);
    const std::string path = dir + "/crafted.lmf";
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
BENCHMARK(LoadCraftedModule)->Unit(benchmark::kMillisecond);

} // namespace
