// Loading the symbols of load modules: a crafted 1 MB module whose thousands
// of entries share one long name and one long line run, and generated ones
// of 5,000 functions and 200,000 line records in both formats, loaded alone
// and then with every function and global read as a download does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fio_table.h"
#include "lmf_crafted.h"
#include "lmfgen.h"
#include "mvxcore.h"
#include "sym_detail.h"
#include "sym_tables.h"

namespace {

// 5,000 functions of 40 line records each in 50 files, each with two
// arguments, a local and an inner block, and a global of each file.
std::vector<uint8_t> GeneratedModule(bool stream) {
    std::string text = "chip 3100\nsection .text 0x0000 code size=0xA000\n";
    for (int f = 0; f < 5000; ++f) {
        const unsigned addr = unsigned(f) * 8;
        if (f % 100 == 0) {
            text += "file f" + std::to_string(f / 100) + ".c\n";
            text += "var g" + std::to_string(f / 100) + " [4]int " +
                    std::to_string(0xF000 + f / 100 * 8) + "\n";
        }
        text +=
            "func fn" + std::to_string(f) + " int " + std::to_string(addr) + " 8 base=1 close=42\n";
        text += "  arg a int 2\n  arg b char 4\n  local i int -2\n"
                "  block " +
                std::to_string(addr + 2) + " " + std::to_string(addr + 6) +
                "\n    local k long -6\n  endblock\n";
        for (int l = 0; l < 40; ++l)
            text += "  line " + std::to_string(2 + l) + " " +
                    std::to_string(addr + unsigned(l) / 5) + "\n";
        text += "end\n";
    }
    std::vector<uint8_t> out;
    std::string error;
    return LmfGenBuild(text, stream, &out, &error) ? out : std::vector<uint8_t>{};
}

// Every function and global of the loaded program, as a download with
// symbols reads them: 0 or the first code.
uint32_t ReadAll(uint32_t number) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(number, &p)) return rc;
    for (size_t i = 0; i < p->addrs.size(); ++i) {
        const SymAddrEntry& e = *p->addrs[i];
        if (((e.type >> 16) & 3) == 2)
            if (uint32_t rc = SymReadFunction(*p, e.file, e.name.c_str())) return rc;
        if (e.sclass == 2 || e.sclass == 38) SymReadGlobalVar(*p, e.name.c_str());
    }
    return 0;
}

// A private folder below the process's own TMPDIR (read before the first
// rig points TMPDIR at its folder) holding module M as NAME, and the symbol
// and program tables over df0103's device data; the tables end and the
// folder goes at the end. An empty path(): the benchmark was skipped.
class TablesRig {
  public:
    TablesRig(benchmark::State& state, const std::vector<uint8_t>& m, const char* name) {
        static const std::string base = [] {
            const char* tmp = std::getenv("TMPDIR");
            return std::string(tmp && *tmp ? tmp : "/tmp");
        }();
        std::string tmpl = base + "/mvxlmfbenchXXXXXX";
        const char* made = mkdtemp(tmpl.data());
        if (!made || m.empty()) {
            state.SkipWithError("no module or no temporary folder");
            return;
        }
        dir_ = made;
        setenv("TMPDIR", dir_.c_str(), 1);
        const std::string path = dir_ + "/" + name;
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fwrite(m.data(), 1, m.size(), f);
            fclose(f);
        }
        if (DevInitData(MVX_DEVICE_AT("/df0103.zjq")) != 0 || SymInit() != 0) {
            state.SkipWithError("no device data");
            return;
        }
        FioInit();
        path_ = path;
    }
    ~TablesRig() {
        if (!path_.empty()) {
            FioExit();
            SymExit();
            DevResetData();
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    TablesRig(const TablesRig&) = delete;
    TablesRig& operator=(const TablesRig&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string dir_, path_;
};

// The module registered as a download registers it: its program number.
uint32_t Register(const std::string& path) {
    uint8_t info[48] = {};
    info[4] = 1;
    uint32_t n = 0;
    fioRegister(path.c_str(), 0, {}, info, &n);
    return n;
}

void LoadModule(benchmark::State& state, const std::vector<uint8_t>& m, const char* name,
                bool details = false) {
    TablesRig rig(state, m, name);
    if (rig.path().empty()) return;
    const std::string& path = rig.path();
    uint32_t rc = 0;
    for (auto _ : state) {
        const uint32_t n = Register(path);
        rc = SymLoadLd(n, path.c_str(), 0);
        if (rc == 0 && details) rc = ReadAll(n);
        const uint32_t all[] = {n};
        FioReset(1, all);
    }
    state.counters["module_bytes"] = double(m.size());
    state.counters["result"] = double(rc);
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
void LoadAndReadCoff(benchmark::State& state) {
    LoadModule(state, GeneratedModule(false), "gen.lmf", true);
}
void LoadAndReadStream(benchmark::State& state) {
    LoadModule(state, GeneratedModule(true), "gen.lnk", true);
}
// The queries of the disassembly window and of every stop on the loaded
// COFF module: the nearest symbol of each instruction address, the line of
// an address inside the cached file, and the line of an address in another
// file each time (a cold load of a file's 4,000 line records).
enum class Query { Offset, LineWarm, LineCold };
void RunQuery(benchmark::State& state, Query q) {
    TablesRig rig(state, GeneratedModule(false), "gen.lmf");
    if (rig.path().empty()) return;
    const uint32_t n = Register(rig.path());
    uint32_t rc = SymLoadLd(n, rig.path().c_str(), 0);
    uint32_t i = 0, fails = 0;
    char a[SYM_NAME_MAX], b[SYM_NAME_MAX];
    uint16_t line = 0;
    for (auto _ : state) {
        uint32_t off = 0;
        switch (q) {
        case Query::Offset:
            fails += SymGetOffset(n, (i * 7919u) % 40000u, a, &off) != 0;
            break;
        case Query::LineWarm:
            fails += SymGetLine(n, (i * 7919u) % 800u, a, b, &line) != 0;
            break;
        case Query::LineCold:
            fails += SymGetLine(n, (i % 2 ? 0u : 20000u) + (i * 8u) % 800u, a, b, &line) != 0;
            break;
        }
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["load_result"] = double(rc);
    state.counters["failed"] = double(fails);
}
void QueryOffset(benchmark::State& state) {
    RunQuery(state, Query::Offset);
}
void QueryLineCached(benchmark::State& state) {
    RunQuery(state, Query::LineWarm);
}
void QueryLineColdFile(benchmark::State& state) {
    RunQuery(state, Query::LineCold);
}

BENCHMARK(LoadCraftedModule)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGeneratedCoff)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGeneratedStream)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndReadCoff)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndReadStream)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryOffset);
BENCHMARK(QueryLineCached);
BENCHMARK(QueryLineColdFile)->Unit(benchmark::kMicrosecond);

} // namespace
