// What the fuzz targets share: a private folder for the files they write
// and the environment the kernel reads, set once per process.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// A private folder (removed at exit); TMPDIR, the registry and the runtime
// folder point into it.
inline const std::string& FuzzDir() {
    // Never destroyed: the exit handler that removes it runs after the
    // static objects are gone.
    static const std::string* dir = [] {
        char tmpl[] = "/tmp/mvxfuzzXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        auto* d = new std::string(tmpl);
        setenv("TMPDIR", d->c_str(), 1);
        setenv("MVX_REGISTRY", (*d + "/registry.ini").c_str(), 1);
        setenv("MVX_RUNTIME_DIR", (*d + "/run").c_str(), 1);
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FuzzDir(), ec);
        });
        return d;
    }();
    return *dir;
}

// The input as a file of the private folder.
inline std::string FuzzFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = FuzzDir() + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb")) {
        if (size) fwrite(data, 1, size, f);
        fclose(f);
    }
    return path;
}

// The folder of the running program, with its separator.
inline std::string FuzzProgramDir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p(buf, n > 0 ? size_t(n) : 0);
    return p.substr(0, p.find_last_of('/') + 1);
}
