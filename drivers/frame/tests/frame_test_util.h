// A private folder per test for the registry file, the runtime folder of the
// named objects and the driver's INI file; removed at the end.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateDirs {
  public:
    PrivateDirs() {
        // Under the test process's own TMPDIR, which the test main sets.
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/mvx-frame-XXXXXX";
        const char* d = mkdtemp(tmpl.data());
        EXPECT_NE(d, nullptr);
        dir = d ? d : "/tmp";
        setenv("MVX_REGISTRY", (dir + "/registry.ini").c_str(), 1);
        setenv("MVX_RUNTIME_DIR", dir.c_str(), 1); // mkdtemp made it 0700
    }
    ~PrivateDirs() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    PrivateDirs(const PrivateDirs&) = delete;
    PrivateDirs& operator=(const PrivateDirs&) = delete;
    std::string dir;
};
