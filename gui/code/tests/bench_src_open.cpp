// Opening long files: a 100,000-line text file read whole as text mode
// does, the same file and a 65,535-line generated source through the line
// reader (to the end, then back to line 1), and the kernel's line count of
// the source as the view asks for it.
#include "src_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A private folder, removed when the program ends.
char g_dir[4096];

std::string benchDir() {
    if (!g_dir[0]) {
        const char* t = std::getenv("TMPDIR");
        std::snprintf(g_dir, sizeof g_dir, "%s/srcbenchXXXXXX", t && *t ? t : "/tmp");
        if (!mkdtemp(g_dir)) {
            g_dir[0] = 0;
            return std::string();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_dir, ec);
        });
    }
    return g_dir;
}

// A text of LINES lines, about 40 characters each, tabs and blanks mixed.
const std::string& textFile(int lines, const char* name) {
    static std::string paths[2];
    std::string& p = paths[lines == 100000 ? 0 : 1];
    if (p.empty() && !benchDir().empty()) {
        p = benchDir() + "/" + name;
        std::ofstream out(p, std::ios::binary);
        for (int i = 1; i <= lines; ++i)
            out << "\tint value_" << i << " = add(sum, table[" << i % 4 << "][0]);\n";
    }
    return p;
}

void BM_OpenText100k(benchmark::State& state) {
    const std::string& path = textFile(100000, "text100k.txt");
    std::vector<std::string> lines;
    for (auto _ : state) {
        if (srcReadTextFile(path.c_str(), lines) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = double(lines.size());
}

// Every line forwards, then the walk back to line 1: a search pass and its
// return.
void readerPass(benchmark::State& state, const std::string& path, uint32_t lines) {
    for (auto _ : state) {
        CSrcReader r(path.c_str());
        std::string s;
        for (uint32_t n = 1; n <= lines; ++n) {
            s.clear();
            if (!r.ReadLine(n, s)) state.SkipWithError("short read");
        }
        if (r.SeekLine(2) != 0 || r.PrevLine() != 0) state.SkipWithError("no way back");
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_ReaderText100k(benchmark::State& state) {
    readerPass(state, textFile(100000, "text100k.txt"), 100000);
}

void BM_ReaderSource65535(benchmark::State& state) {
    readerPass(state, textFile(65535, "source65535.c"), 65535);
}

void BM_OpenSource65535(benchmark::State& state) {
    const std::string& path = textFile(65535, "source65535.c");
    std::vector<std::string> lines;
    for (auto _ : state) {
        if (srcReadTextFile(path.c_str(), lines) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(lines.data());
    }
}

// The kernel reads the file again on each count (its free source path is
// set anew).
void BM_LineCountSource65535(benchmark::State& state) {
    const std::string& path = textFile(65535, "source65535.c");
    uint32_t count = 0;
    for (auto _ : state)
        if (srcLineCount(path.c_str(), &count) != 0) state.SkipWithError("count failed");
    state.counters["lines"] = double(count);
}

BENCHMARK(BM_OpenText100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderText100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSource65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderSource65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineCountSource65535)->Unit(benchmark::kMillisecond);

} // namespace
