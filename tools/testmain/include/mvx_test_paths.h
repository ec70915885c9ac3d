// Where a test program finds the build's generated files and the tree's
// test data. Found at run time from the program's own place (the build
// folder is the nearest one above it that holds CMakeCache.txt, the source
// tree is the one that cache names), not compiled in: a test file then
// compiles to the same object in every clone of the tree, and the compiler
// cache serves it to all of them. Forced into every file of a test program
// that asks for it (mvx_test_paths in cmake/mvx.cmake).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace mvx_test_paths_detail {

inline std::string& root(bool source) {
    static std::string build, src;
    static std::once_flag once;
    std::call_once(once, [] {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir(exe, n > 0 ? static_cast<size_t>(n) : 0);
        for (;;) {
            size_t cut = dir.find_last_of('/');
            if (cut == std::string::npos) break;
            dir.resize(cut);
            std::ifstream cache(dir + "/CMakeCache.txt");
            if (!cache) continue;
            build = dir;
            const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            for (std::string line; std::getline(cache, line);)
                if (line.compare(0, key.size(), key) == 0) src = line.substr(key.size());
            break;
        }
        if (build.empty() || src.empty()) {
            std::fprintf(stderr, "test paths: no build folder above %.*s\n", static_cast<int>(n), exe);
            std::abort();
        }
    });
    return source ? src : build;
}

// An absolute path, kept for the program's life.
inline const char* path(const char* rel, bool source) {
    static std::mutex m;
    static std::set<std::string> kept;
    std::string full = root(source) + "/" + rel;
    std::lock_guard<std::mutex> lock(m);
    return kept.insert(std::move(full)).first->c_str();
}

}  // namespace mvx_test_paths_detail

// A new folder PREFIX-XXXXXX in the test process's own TMPDIR; "" when it
// cannot be made.
inline std::string mvx_test_temp_dir(const char* prefix) {
    const char* t = std::getenv("TMPDIR");
    std::string p = std::string(t && *t ? t : "/tmp") + "/" + prefix + "-XXXXXX";
    return mkdtemp(p.data()) ? p : std::string();
}

// FOLDER is the folder; FOLDER_AT("/name") a file in it; MVX_BUILD_AT("a/b")
// is a/b in the build folder.
#define MVX_BUILD_AT(f) mvx_test_paths_detail::path(f, false)
#define MVX_DEVICE_DIR mvx_test_paths_detail::path("devices", false)
#define MVX_DEVICE_AT(f) mvx_test_paths_detail::path("devices" f, false)
#define MVX_PROGRAM_DIR mvx_test_paths_detail::path("programs", false)
#define MVX_PROGRAM_AT(f) mvx_test_paths_detail::path("programs" f, false)
#define MVX_DB_DIR mvx_test_paths_detail::path("LIB", false)
#define MVX_DB_AT(f) mvx_test_paths_detail::path("LIB" f, false)
#define MVX_BIN_DIR mvx_test_paths_detail::path("bin", false)
#define MVX_BIN_AT(f) mvx_test_paths_detail::path("bin" f, false)
#define MVX_PROGRAM_SRC mvx_test_paths_detail::path("testdata/programs", true)
#define MVX_PROGRAM_SRC_AT(f) mvx_test_paths_detail::path("testdata/programs" f, true)
#define MVX_CHIPS_DIR mvx_test_paths_detail::path("testdata/chips", true)
#define MVX_CHIPS_AT(f) mvx_test_paths_detail::path("testdata/chips" f, true)
