// Call test and version text.
#include "mvxdasm.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {
// Pads the byte with four zeros to fill the five-byte buffer, so the answer can come from the
// first byte alone.
int isCall(unsigned b) {
    const unsigned char code[5] = {uint8_t(b), 0, 0, 0, 0};
    return DisIsCall(code);
}
} // namespace

TEST(DasmCall, CallLikeFirstBytes) {
    for (unsigned b : {0x9A, 0xBF, 0x0C, 0x7C, 0xC1, 0xFF, 0x3C, 0xE5})
        EXPECT_EQ(isCall(b), 1) << std::hex << b;
    for (unsigned b : {0x8C, 0x9B, 0xAF, 0xC0, 0x80, 0x8F, 0x9F, 0xFA, 0xFC, 0x00})
        EXPECT_EQ(isCall(b), 0) << std::hex << b;
    EXPECT_EQ(DisIsCall(nullptr), 0);
    int calls = 0;
    // The tail bytes are 0x9A, itself a call opcode, so a check that read past the first byte
    // would push the total above 42.
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char code[5] = {uint8_t(b), 0x9A, 0x9A, 0x9A, 0x9A};
        calls += DisIsCall(code);
    }
    EXPECT_EQ(calls, 2 + 8 + 32); // CALL, BRK, 8 CALLF, 32 CALLT
}

TEST(DasmCall, VersionText) {
    char buf[64];
    // Filling with 'x' leaves no zero in the buffer, so the string ends properly only if asmver
    // writes the terminator itself.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(asmver(buf), buf);
    EXPECT_EQ(std::string(buf), "ZJQ0 Asm/Disasm V1.00 [16 Dec 2026]");
    EXPECT_LE(std::strlen(buf), 47u);
}
