// The tests' device files, folders and installer INI: all below the test's
// private folder.
#pragma once
#include "dfcopy.h"
#include "dfsettings.h"

#include <devgen.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dftest {

inline std::string testDir() {
    const char* d = std::getenv("MVX_TEST_DIR");
    return d ? d : "/tmp";
}

// A generated device file; EDITION "none" or a letter.
inline std::vector<uint8_t> deviceFile(const std::string& chip, int series, int version,
                                       const std::string& edition = "none", int id = 0) {
    const std::string text = "device\nchip " + chip + "\nsuffix " + chip.substr(chip.size() - 5) +
                             "\nseries " + std::to_string(series) + "\nversion " +
                             std::to_string(version) + "\nedition " + edition + "\ncn " +
                             std::to_string(id) + "\n";
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_TRUE(devgen::Build(text, out, err)) << err;
    return out;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                std::streamsize(data.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void setTime(const std::string& path, time_t t) {
    const struct timespec ts[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

inline time_t mtimeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

// The private folders: data home (the archive's parent), a source folder,
// the tools' root, and an INI with the usual series.
class DfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base = testDir() + "/df";
        std::filesystem::create_directories(base);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        ini = base + "/devsetup.INI";
        std::ofstream(ini) << "[Series]\n0=ZJQ0\n9=ZJQ0S\n11=ZJQ0R\n";
        dfLangOffset = 10000;
        dfRegRoot = HKEY_LOCAL_MACHINE;
        dfOverwriteChoice = dfRemainingChoice = 0;
    }
    std::string base, ini;
};

} // namespace dftest
