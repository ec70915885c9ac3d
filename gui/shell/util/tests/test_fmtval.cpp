// Display-format conversion both ways.
#include "util/fmtval.h"

#include <dbgopt.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// One row per conversion. For FMT_RAWHEX the flags field is not a format but the number of digits
// to show.
struct ToText {
    uint16_t type, flags;
    uint64_t value;
    const char* text;
};

// The type decides how many low bits count and whether they are signed, and the flags only pick
// the notation. 0x12345678 as FMT_24BIT keeps 0x345678, which is 3430008. 0xFFFF as FMT_SHORT is
// -1 in decimal but FFFF in hex.
TEST(FmtVal, ValuesShowInEachFormat) {
    const ToText cases[] = {
        {FMT_SHORT, FMTF_DEC, 0xFFFF, "-1"},
        {FMT_USHORT, FMTF_DEC, 0xFFFF, "65535"},
        {FMT_SHORT, FMTF_HEX, 0xFFFF, "FFFF"},
        {FMT_USHORT, FMTF_HEX, 0xFFFF, "FFFF"},
        {FMT_CHAR, FMTF_CHAR, 0x41, "'A'"},
        {FMT_CHAR, FMTF_DEC, 0x80, "-128"},
        {FMT_UCHAR, FMTF_OCT, 0x41, "101"},
        {FMT_UCHAR, FMTF_BIN | FMTF_HEX, 0x41, "01000001"},
        {FMT_20BIT, FMTF_HEX, 0x123456, "23456"},
        {FMT_24BIT, FMTF_DEC, 0x12345678, "3430008"},
        {FMT_RAWHEX, 3, 0x1234, "234"},
        {FMT_RAWHEX, 8, 0x1234, "00001234"},
        {FMT_BIT, FMTF_HEX, 3, "1"},
        {FMT_NIBBLE, FMTF_OCT, 0xF9, "11"},
        {FMT_LONG, FMTF_DEC, 0xFFFFFFFE, "-2"},
        {FMT_ULONG, FMTF_OCT, 8, "00000000010"},
        {FMT_INT64, FMTF_HEX, 0xABCDEF0123456789ull, "abcdef0123456789"},
        {FMT_INT64, FMTF_DEC, ~uint64_t(0), "-1"},
        {FMT_UINT64, FMTF_DEC, ~uint64_t(0), "18446744073709551615"},
        {FMT_ULONG, FMTF_BIN, 0x80000001, "10000000000000000000000000000001"},
    };
    for (const ToText& c : cases) {
        char text[FMT_TEXTMAX];
        unsigned char bytes[8];
        // The converter takes the address of raw bytes, so every value is laid out as eight bytes
        // in host order and narrower types use the first of them.
        memcpy(bytes, &c.value, sizeof bytes);
        EXPECT_EQ(fmtValueToText(text, bytes, c.flags, c.type), 0);
        EXPECT_STREQ(text, c.text) << "type " << c.type << " flags " << c.flags;
    }
}

// w0 and w1 are the two words expected after the call; 0xEEEEEEEE marks a word that must not have
// been written.
struct ToValue {
    uint16_t type, flags;
    const char* text;
    uint32_t w0, w1;
};

// Types of up to 32 bits are stored as a full word, so even a FMT_UCHAR target needs four bytes.
// Character text stores one character per word, up to two words, and so needs eight.
TEST(FmtVal, TextsReadBackInEachFormat) {
    const ToValue cases[] = {
        {FMT_USHORT, FMTF_HEX, "FFFF", 0xFFFF, 0xEEEEEEEE},
        {FMT_SHORT, FMTF_DEC, "-1", 0xFFFFFFFF, 0xEEEEEEEE},
        {FMT_UCHAR, FMTF_BIN, "101", 5, 0xEEEEEEEE},
        {FMT_ULONG, FMTF_OCT, "17", 15, 0xEEEEEEEE},
        {FMT_ULONG, 0, "12", 12, 0xEEEEEEEE},
        {FMT_RAWHEX, 4, "1a2b", 0x1A2B, 0xEEEEEEEE},
        {FMT_UINT64, FMTF_HEX, "123456789abcdef0", 0x9ABCDEF0, 0x12345678},
        {FMT_INT64, 0, "5", 0xEEEEEEEE, 0xEEEEEEEE},       // no radix: unchanged
        {FMT_UCHAR, FMTF_CHAR, "'AB'", 0x41, 0x42},
        {FMT_UCHAR, FMTF_CHAR, "'ABCDE'", 0x41, 0x42},     // two words at most
        {FMT_UCHAR, FMTF_CHAR, "'A", 0x41, 0xEEEEEEEE},
        {FMT_USHORT, FMTF_CHAR, "'A'", 0xEEEEEEEE, 0xEEEEEEEE}, // chars only for chars
        {FMT_FLOAT, FMTF_DEC, "zz", 0, 0xEEEEEEEE},        // refused: 0
        {FMT_DOUBLE, FMTF_DEC, "zz", 0, 0},
    };
    for (const ToValue& c : cases) {
        // The third word is a guard: no type may write past the second.
        uint32_t w[3] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
        // The result is 0 for refused text as well, so a caller learns of a refusal only from the
        // stored value.
        EXPECT_EQ(fmtTextToValue(c.text, w, c.flags, c.type), 0);
        EXPECT_EQ(w[0], c.w0) << c.text << " type " << c.type;
        EXPECT_EQ(w[1], c.w1) << c.text << " type " << c.type;
        EXPECT_EQ(w[2], 0xEEEEEEEEu) << c.text;
    }
}

// Floats go both ways through the kernel's converters.
TEST(FmtVal, FloatsRoundTrip) {
    float f = 0;
    fmtTextToValue("1.5", &f, FMTF_DEC, FMT_FLOAT);
    // 1.5 has an exact binary form, so plain equality holds for both the float and the double.
    EXPECT_EQ(f, 1.5f);
    char text[FMT_TEXTMAX];
    fmtValueToText(text, &f, FMTF_DEC, FMT_FLOAT);
    double back = 0;
    fmtTextToValue(text, &back, FMTF_DEC, FMT_DOUBLE);
    EXPECT_EQ(back, 1.5);
}

// Flags 16 take the Debugger Option's watch radix: Bin, Oct, Dec, Hex, String.
TEST(FmtVal, DefaultFlagsFollowTheDebuggerOption) {
    // The setting is shared by the whole process and put back after the loop. The checks in
    // between are all EXPECTs, which do not leave the test early, so the restoring line is
    // reached.
    const uint8_t saved = optSettings().display;
    const struct {
        int radix;
        const char* shown;
        uint32_t read; // "11" read back
    } cases[] = {{0, "01000001", 3}, {1, "101", 9}, {2, "65", 11}, {3, "41", 0x11},
                 {4, "'A'", 0x31}, {5, "65", 11}};
    for (const auto& c : cases) {
        // The radix sits in the top three bits and the low five are kept. Radix 3, for example,
        // gives 0x60 plus the old low bits.
        optSettings().display = uint8_t((saved & 0x1F) | c.radix << 5);
        char text[FMT_TEXTMAX];
        const uint32_t a = 0x41;
        fmtValueToText(text, &a, FMTF_DEFAULT, FMT_UCHAR);
        EXPECT_STREQ(text, c.shown) << "radix " << c.radix;
        // Two words, because character text may fill both.
        uint32_t w[2] = {};
        fmtTextToValue(c.radix == 4 ? "'1'" : "11", w, FMTF_DEFAULT, FMT_UCHAR);
        EXPECT_EQ(w[0], c.read) << "radix " << c.radix;
    }
    optSettings().display = saved;
    // 16 with another flag is not the default; type 17 reads a digit count.
    char text[FMT_TEXTMAX];
    const uint32_t v = 0x1234;
    // Together with a radix flag the default bit gives way: the value shows in hex whatever the
    // option says.
    fmtValueToText(text, &v, FMTF_DEFAULT | FMTF_HEX, FMT_USHORT);
    EXPECT_STREQ(text, "1234");
    // For this type 16 is a digit count, so the value is padded with zeros to sixteen digits.
    fmtValueToText(text, &v, 16, FMT_RAWHEX);
    EXPECT_STREQ(text, "0000000000001234");
}

} // namespace
