// Helpers shared by the stand-in's tests.
#pragma once
#include <unistd.h>

#include <climits>
#include <string>

namespace w32test {

// The folder of the running test program, where the test modules are built.
inline std::string exeDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p(buf, n > 0 ? size_t(n) : 0);
    return p.substr(0, p.rfind('/'));
}

} // namespace w32test
