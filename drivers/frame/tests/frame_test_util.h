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
        keep("MVX_REGISTRY", 0);
        keep("MVX_RUNTIME_DIR", 1);
        setenv("MVX_REGISTRY", (dir + "/registry.ini").c_str(), 1);
        setenv("MVX_RUNTIME_DIR", dir.c_str(), 1); // mkdtemp made it 0700
    }
    ~PrivateDirs() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        // The values before, so that a later test of the process does not
        // meet the removed folder.
        for (const Kept& k : kept_) {
            if (k.had)
                setenv(k.name, k.value.c_str(), 1);
            else
                unsetenv(k.name);
        }
    }
    PrivateDirs(const PrivateDirs&) = delete;
    PrivateDirs& operator=(const PrivateDirs&) = delete;
    std::string dir;

  private:
    struct Kept {
        const char* name;
        bool had;
        std::string value;
    };
    void keep(const char* name, int i) {
        const char* v = std::getenv(name);
        kept_[i] = Kept{name, v != nullptr, v ? v : ""};
    }
    Kept kept_[2];
};
