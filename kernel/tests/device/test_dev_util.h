// Helpers of the device-data tests: sample chips, generated files, patches.
#pragma once
#include "dev_data.h"
#include "devgen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline std::string SampleChip(const char* name) { return std::string(MVX_DEVICE_AT("/")) + name; }
inline std::string SampleDb(const char* name) { return std::string(MVX_DB_AT("/")) + name; }

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The file that a description builds; fails the test on a bad description.
inline Bytes Gen(const std::string& text) {
    Bytes out;
    std::string err;
    EXPECT_TRUE(devgen::Build(text, out, err)) << err;
    return out;
}

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, uint16_t(v));
    Put16(b, at + 2, uint16_t(v >> 16));
}
inline uint32_t Get32(const Bytes& b, size_t at) { return le32(&b.at(at)); }

// One damage to a sample file: a 1, 2 or 4-byte value written at `at`, or,
// with width 0, the file cut at `at`; `code` is the answer expected.
struct FilePatch {
    const char* what;
    size_t at;
    int width;
    uint32_t value;
    uint16_t code;
};
inline Bytes Patched(const Bytes& good, const FilePatch& c) {
    Bytes b = good;
    if (c.width == 1) b.at(c.at) = uint8_t(c.value);
    if (c.width == 2) Put16(b, c.at, uint16_t(c.value));
    if (c.width == 4) Put32(b, c.at, c.value);
    return b;
}
// The length to write of a patched file: all of it, or the cut.
inline size_t PatchedLength(const FilePatch& c) { return c.width ? SIZE_MAX : c.at; }

// Offset of the directory entry with a tag (the first one), or 0.
inline size_t DirEntry(const Bytes& b, const char* tag) {
    for (size_t i = 0; i < le16(&b.at(76)); ++i) {
        size_t e = 80 + 12 * i;
        if (b.at(e) == tag[0] && b.at(e + 1) == tag[1]) return e;
    }
    return 0;
}

// Files written into a private folder, removed with it.
class DevFiles : public ::testing::Test {
  protected:
    std::string dir;
    int serial = 0;
    void SetUp() override {
        char tmpl[] = "/tmp/kdevXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        DevResetData();
        DBResetData();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string Write(const Bytes& b, size_t len = SIZE_MAX) {
        std::string path = dir + "/f" + std::to_string(serial++) + ".zjq";
        Rewrite(path, b, len);
        return path;
    }
    // The first LEN bytes of B (all at most) as the file PATH, made anew: a
    // file truncated and written again waits for the disk.
    static void Rewrite(const std::string& path, const Bytes& b, size_t len = SIZE_MAX) {
        unlink(path.c_str());
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()),
                std::streamsize(len < b.size() ? len : b.size()));
    }
};

// A small valid device: header fields and one MI record.
inline std::string MiniDevice(const std::string& extra = "") {
    return "device\nchip X\nseries 0\nversion 0x0304\nedition 0\narea 0 0 0x0FFF\n" + extra;
}
