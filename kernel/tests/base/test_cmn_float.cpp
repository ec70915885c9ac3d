// Floating-point text: the accepted syntax, the parse steps and the
// formatting of single and double values.
#include "mvxcore.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

namespace {

// Kind 1 makes CmnFtoStr read a single, kind 2 a double. The check is an EXPECT because a gtest
// ASSERT needs a function that returns void.
std::string fmt32(float f) {
    char t[32];
    EXPECT_EQ(CmnFtoStr(1, &f, t), 0);
    return t;
}
std::string fmt64(double d) {
    // A negative double in exponent form with a three-digit exponent takes 26 characters and the
    // terminator, which 32 bytes hold.
    char t[32];
    EXPECT_EQ(CmnFtoStr(2, &d, t), 0);
    return t;
}
// Returns the bits rather than the value, so that -0 differs from 0 and one NaN can be compared
// with another. A text that leaves d alone gives 0.
uint64_t parse64(const char* text, ErrCode want = 0) {
    double d = 0;
    EXPECT_EQ(CmnStrtoF(2, text, &d), want) << text;
    return std::bit_cast<uint64_t>(d);
}

TEST(CmnFloat, SyntaxTable) {
    // Blanks are taken in front but not behind. An exponent of 2147483650, past the largest 32-bit
    // int, is refused, while 1e400 in ParseValues is accepted and becomes infinity.
    const char* refused[] = {"",   ".",        "1f",     "1.f", "1e",    "1e+",          "1 ",
                             "in", "infinity", "nan0xg", "Inf", "1.5ff", "1e2147483650", "--1"};
    for (const char* t : refused) {
        double d = 7;
        EXPECT_EQ(CmnStrtoF(2, t, &d), 0xA001) << '"' << t << '"';
        EXPECT_EQ(d, 7) << "refused text leaves the value";
    }
    const char* accepted[] = {"1.5f",     "1e5L",  ".5",    "5.",    "-inf", "NAN",
                              "nan0x7ff", "nan12", " \t+3", "1E-3F", ".5e1l"};
    for (const char* t : accepted) {
        double d;
        EXPECT_EQ(CmnStrtoF(2, t, &d), 0) << '"' << t << '"';
    }
    double d;
    EXPECT_EQ(CmnStrtoF(3, "1", &d), 0xA001);
    EXPECT_EQ(CmnFtoStr(0, &d, nullptr), 0xA001);
}

TEST(CmnFloat, ParseValues) {
    struct Case {
        const char* text;
        uint64_t bits;
    } cases[] = {
        {"1.5", std::bit_cast<uint64_t>(1.5)},
        {"  -0.25e1", std::bit_cast<uint64_t>(-2.5)},
        {"100", std::bit_cast<uint64_t>(100.0)},
        {"10.5", std::bit_cast<uint64_t>(10.5)},
        {"1.05e2", std::bit_cast<uint64_t>(105.0)},
        {"0.000", 0},
        {"-0", 1ull << 63},
        {"1e400", 0x7FF0000000000000ull},
        {"-1e400", 0xFFF0000000000000ull},
        {"1e-400", 0},
        {"-1e-400", 1ull << 63},
        {"inf", 0x7FF0000000000000ull},
        {"-INF", 0xFFF0000000000000ull},
        {"nan0x1", 0x7FFFFFFFFFFFFFFFull},
        {"-nan", 0xFFFFFFFFFFFFFFFFull},
        // Digits past 2^56 scale by ten without entering the value.
        {"720575940379279360001.5", std::bit_cast<uint64_t>(72057594037927936.0 * 10000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse64(c.text), c.bits) << c.text;
    float f;
    ASSERT_EQ(CmnStrtoF(1, "0.5", &f), 0);
    EXPECT_EQ(f, 0.5f);
    ASSERT_EQ(CmnStrtoF(1, "1e39", &f), 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x7F800000u) << "too large for a single";
    // 1e-45 lies below the smallest single, 2^-149 or about 1.4e-45, but nearer to it than to
    // zero, so it rounds up to bit pattern 1.
    ASSERT_EQ(CmnStrtoF(1, "1e-45", &f), 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(f), 1u) << "the smallest subnormal";
    ASSERT_EQ(CmnStrtoF(1, "-nan", &f), 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(f), 0xFFFFFFFFu);
}

TEST(CmnFloat, FormatValues) {
    EXPECT_EQ(fmt32(1.5f), "1.50000");
    EXPECT_EQ(fmt32(1234.5678f), "1234.57");
    // The fixed form keeps six significant digits for a single and fifteen for a double. Here
    // 99999.95 rounds up and gains an integer digit, and the point is dropped.
    EXPECT_EQ(fmt32(99999.95f), "100000");
    EXPECT_EQ(fmt32(-99999.95f), "-100000");
    EXPECT_EQ(fmt32(1234567.0f), "1234567");
    EXPECT_EQ(fmt32(0.5f), "5.000000000e-1");
    EXPECT_EQ(fmt64(0.5), "5." + std::string(18, '0') + "e-1");
    EXPECT_EQ(fmt32(-0.00125f), "-1.249999972e-3") << "the single's own digits";
    // Nine integer digits switch to the exponent form, whose exponent here has three digits, while
    // 0.5 and -0.00125 above get one.
    EXPECT_EQ(fmt32(123456792.0f), "1.234567920e+008");
    EXPECT_EQ(fmt64(1e-10), "1.000000000000000000e-010");
    EXPECT_EQ(fmt64(3.25), "3.25000000000000");
    EXPECT_EQ(fmt32(0.0f), "0");
    EXPECT_EQ(fmt64(0.0), "0");
    EXPECT_EQ(fmt32(-0.0f), "-0");
    EXPECT_EQ(fmt64(-0.0), "-0");
    EXPECT_EQ(fmt64(std::bit_cast<double>(0x7FF8000000000001ull)), "nan");
    EXPECT_EQ(fmt64(std::bit_cast<double>(0xFFF8000000000000ull)), "-nan");
    EXPECT_EQ(fmt32(std::bit_cast<float>(0x7F800001u)), "nan") << "signalling, made quiet";
    EXPECT_EQ(fmt64(std::bit_cast<double>(0x7FF0000000000000ull)), "inf");
    EXPECT_EQ(fmt32(std::bit_cast<float>(0xFF800000u)), "-inf");
}

TEST(CmnFloat, TextsReadBack) {
    for (double v : {1.5, -2.75, 1234.5, 1e100, 6.02214076e23, 1e-300}) {
        char t[32];
        ASSERT_EQ(CmnFtoStr(2, &v, t), 0);
        double back = 0;
        ASSERT_EQ(CmnStrtoF(2, t, &back), 0) << t;
        // The ratio keeps the tolerance relative; a plain difference at 1e-300 would pass whatever
        // was read back.
        EXPECT_NEAR(back / v, 1.0, 1e-14) << t;
    }
}

} // namespace
