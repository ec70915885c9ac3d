// Main of every test program. Each test runs as its own process, many at
// once, so each process gets a private folder for the registry file, the
// runtime folder and temporary files, and no two of them meet there (nor in
// the user's own settings). The folder is removed when the program ends. A
// process that a test starts from this one (MVX_TEST_DIR set) keeps its
// parent's folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <sys/stat.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const char* parent = std::getenv("MVX_TEST_DIR");
    if (parent && *parent) return RUN_ALL_TESTS();

    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/mvxtest-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror(tmpl.c_str());
        return 2;
    }
    const std::string dir = tmpl;
    setenv("MVX_TEST_DIR", dir.c_str(), 1);
    // The runtime folder is left for the code under test to create.
    setenv("MVX_REGISTRY", (dir + "/registry.ini").c_str(), 1);
    setenv("MVX_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    if (mkdir((dir + "/tmp").c_str(), 0700) == 0) setenv("TMPDIR", (dir + "/tmp").c_str(), 1);

    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
