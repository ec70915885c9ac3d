// Load modules for the tests: generated from descriptions into a private
// temporary folder.
#pragma once
#include "lmfgen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A small module: a long .file name, names of 8 and 9 characters, a long
// variable name and one function with lines.
inline const char* kTinyModule = R"(
chip 3100
section .text 0x1000 code
  bytes 01 02 03 04 05 06 07 08
section .data 0xF000 data
  bytes 00 00 00 00 00 00
file a_long_file_name.c
var long_variable_name int 0xF000
var eightch char 0xF001
var eight_ch int 0xF002
func f int 0x1000 8 base=3 close=6
  line 4 0x1000
  line 5 0x1004
end
)";

inline std::vector<uint8_t> Module(const std::string& text, bool stream) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(LmfGenBuild(text, stream, &out, &error)) << error;
    return out;
}

// A temporary folder removed with its contents at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/mvxlmfXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // Writes a file of the given bytes at a full path.
    static void write_to(const std::string& p, const std::string& bytes) {
        if (FILE* f = fopen(p.c_str(), "wb")) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::string p = path + "/" + name;
        FILE* f = fopen(p.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return p;
    }
};
