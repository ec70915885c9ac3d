// Files the shell's download tests write: bytes, and load modules from the
// generator with a start-up routine.
#pragma once
#include <lmfgen.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// BYTES as the whole of the file PATH.
inline void writeTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The generator's load module from TEXT, written to PATH.
inline void writeTestLmf(const std::string& path, const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(LmfGenBuild(text, false, &bytes, &err)) << err;
    writeTestFile(path, bytes);
}

// The generator's text of a chip-3148 module: ROWS x 16 zero bytes of code
// from 0x0000, the start-up routine _@cstart ... _@cend at 0x0000 ...
// 0x0020, and the files, functions and lines in SYMBOLS.
inline std::string startupModuleText(int rows, const char* symbols) {
    std::string t = "chip 3148\nprogram 0x0148\ninfo naming=1 startup=1 cc=0 cap=1 rlc=0\n"
                    "section .text 0x0000 code\n";
    for (int i = 0; i < rows; ++i)
        t += "  bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    return t + symbols + "var _@cstart int 0x0000\nvar _@cend int 0x0020\n";
}
