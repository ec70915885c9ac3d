// The WYQ0 monitor image on its own: the patches from the monitor file's
// fields, the offsets that would write outside, the clock patch; the chip
// frames, frequency bytes, speeds and programming parameters.
#include "../src/wyq0image.h"
#include "wyq0files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using wyq0test::Field;
using wyq0test::monitorFile;

const uint8_t kId[10] = {0x5A, 0x3C, 0x1E, 0x7B, 0x9D, 0x2F, 0x4A, 0x6C, 0x8E, 0x0B};

struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kChkWyq0ImageSize, 0xEE);
    ChkMonParams p{};
    explicit Image(const std::vector<Field>& edits = {}) {
        const std::string f = monitorFile(edits);
        std::memcpy(bytes.data(), f.data(), f.size());
        p = chkWyq0Params(bytes.data());
    }
    std::vector<uint8_t> at(size_t from, size_t n) const {
        return {bytes.begin() + long(from), bytes.begin() + long(from + n)};
    }
};

using B = std::vector<uint8_t>;

TEST(Wyq0Image, PatchesFromTheMonitorFile) {
    Image img;
    ASSERT_TRUE(chkWyq0PatchImage(img.bytes.data(), img.p, kId));
    // Jump words: 0 -> P750 0x100, 0x60 -> P74C 0x300, P740/P744 -> P748,
    // 0x800 -> 4 (backwards: the high part's six bits all set).
    EXPECT_EQ(img.at(0, 4), (B{0x80, 0x07, 0x00, 0x01}));
    EXPECT_EQ(img.at(0x60, 4), (B{0x80, 0x07, 0xA0, 0x02}));
    EXPECT_EQ(img.at(0x40, 4), (B{0x80, 0x07, 0xC0, 0x01}));
    EXPECT_EQ(img.at(0x44, 4), (B{0x80, 0x07, 0xBC, 0x01}));
    EXPECT_EQ(img.at(0x800, 4), (B{0xBF, 0x07, 0x04, 0xF8}));
    EXPECT_EQ(img.at(4, 4), (B{0x80, 0x07, 0xFC, 0x0F}));
    // Branch halfwords: P770 0x80 -> 0x180, P778 0x90 -> 0x190.
    EXPECT_EQ(img.at(0x80, 2), (B{0x82, 0x85}));
    EXPECT_EQ(img.at(0x90, 2), (B{0x82, 0x85}));
    // 0x7A-0x7F from the pairs of P760; the ID code at 0x70.
    EXPECT_EQ(img.at(0x7A, 6), (B{0x11, 0x22, 0x44, 0x88, 0x0F, 0xF0}));
    EXPECT_EQ(img.at(0x70, 10), B(kId, kId + 10));
    EXPECT_EQ(img.at(0x700, 256), B(256, 0xFF));
    // The area P7A8-P7AC cleared, 0x0C-0x0F set; code bytes kept around it.
    EXPECT_EQ(img.at(0x0C, 4), B(4, 0xFF));
    EXPECT_EQ(img.at(0x20, 16), B(16, 0));
    EXPECT_EQ(img.at(0x1F, 1), B{0x1F});
    EXPECT_EQ(img.at(0x30, 1), B{0x30});
    EXPECT_EQ(img.at(0x6FF, 1), B{0xFF});
    EXPECT_EQ(img.at(0x804, 1), B{0x04});
    // The RAM block at 0x1000, zeros to the end.
    EXPECT_EQ(img.at(0x1000, 96), B(kChkWyq0RamBlock, kChkWyq0RamBlock + 96));
    EXPECT_EQ(img.at(0x1060, 0x2000 - 0x1060), B(0x2000 - 0x1060, 0));
}

TEST(Wyq0Image, SecondSlotAndClearAreaOnlyWhenGiven) {
    Image img({{0x744, 0x40}, {0x7A8, 0xFFFFFFFF}});
    ASSERT_TRUE(chkWyq0PatchImage(img.bytes.data(), img.p, kId));
    EXPECT_EQ(img.at(0x44, 4), (B{0x44, 0x45, 0x46, 0x47}));
    EXPECT_EQ(img.at(0x0C, 4), (B{0x0C, 0x0D, 0x0E, 0x0F}));
    EXPECT_EQ(img.at(0x20, 2), (B{0x20, 0x21}));
}

// A file whose offsets would write outside the image fails with nothing
// written, as a short file does.
TEST(Wyq0Image, OffsetsOutsideTheImageRefused) {
    const std::vector<std::vector<Field>> cases = {
        {{0x740, 0x1FFD}},     {{0x744, 0x2000}}, {{0x770, 0x1FFF}},
        {{0x778, 0xFFFFFFF0}}, {{0x7AC, 0x2000}}, {{0x7A8, 0x30}, {0x7AC, 0x2F}},
    };
    for (const auto& edits : cases) {
        Image img(edits);
        const std::vector<uint8_t> before = img.bytes;
        EXPECT_FALSE(chkWyq0PatchImage(img.bytes.data(), img.p, kId)) << std::hex << edits[0].at;
        EXPECT_EQ(img.bytes, before);
    }
    Image edge({{0x740, 0x1FFC}, {0x770, 0x1FFE}});
    EXPECT_TRUE(chkWyq0PatchImage(edge.bytes.data(), edge.p, kId));
}

TEST(Wyq0Image, ClockPatch) {
    struct Case {
        std::vector<Field> edits;
        uint32_t khz;
        bool ok;
        B a0, a2, a4; // halfwords at 0xA0, 0xA2, 0xA4
    };
    const Case cases[] = {
        // 5000 / 2 = 2500: 2 MHz, below the floor 4.
        {{}, 5000, true, {0x22, 0}, {4, 0}, {0x22, 0}},
        {{}, 12500, true, {0x22, 0}, {6, 0}, {0x22, 0}},
        // The multiplier 3 first: 5000 x 3 / 2 = 7500.
        {{{0x78E, 3}}, 5000, true, {0x22, 0}, {7, 0}, {0x22, 0}},
        // No divisor: the low byte of 300000 / 1000 = 300.
        {{{0x78D, 0xFF}}, 300000, true, {0x22, 0}, {0x2C, 0}, {0x22, 0}},
        // No first clock select: its halfword untouched.
        {{{0x780, 0xFFFFFFFF}}, 5000, true, {0xA0, 0xA1}, {4, 0}, {0x22, 0}},
        {{{0x792, 2}, {0x794, 2}}, 5000, false, {0xA0, 0xA1}, {0xA2, 0xA3}, {0xA4, 0xA5}},
        {{{0x78D, 0}}, 5000, false, {0xA0, 0xA1}, {0xA2, 0xA3}, {0xA4, 0xA5}},
        {{{0x784, 0x1FFF}}, 5000, false, {0xA0, 0xA1}, {0xA2, 0xA3}, {0xA4, 0xA5}},
        {{{0x788, 0x2000}}, 5000, false, {0xA0, 0xA1}, {0xA2, 0xA3}, {0xA4, 0xA5}},
    };
    for (const Case& c : cases) {
        Image img(c.edits);
        EXPECT_EQ(chkWyq0PatchClock(img.bytes.data(), img.p, c.khz), c.ok) << c.khz;
        EXPECT_EQ(img.at(0xA0, 2), c.a0);
        EXPECT_EQ(img.at(0xA2, 2), c.a2);
        EXPECT_EQ(img.at(0xA4, 2), c.a4);
    }
}

TEST(Wyq0Link, FramesFrequencyAndSpeeds) {
    EXPECT_EQ(chkChipCommand(0x40, {0, 0, 0, 0, 0x1F, 0xFF}),
              (B{0x01, 0x07, 0x40, 0x00, 0x00, 0x00, 0x00, 0x1F, 0xFF, 0x9B, 0x03}));
    EXPECT_EQ(chkChipCommand(0x00, {}), (B{0x01, 0x01, 0x00, 0xFF, 0x03}));
    EXPECT_EQ(chkChipCommand(0x9A, {6}), (B{0x01, 0x02, 0x9A, 0x06, 0x5E, 0x03}));
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    const B block = chkChipData(data.data(), 256, false);
    ASSERT_EQ(block.size(), 260u);
    EXPECT_EQ(block[1], 0) << "the count of 256";
    EXPECT_EQ(block[258], 0x80) << "0 + 0..255 summed is 0x80 mod 256";
    EXPECT_EQ(block[259], 0x17);
    EXPECT_EQ(chkChipData(data.data(), 256, true)[259], 0x03);

    struct Freq {
        double mhz;
        bool ok;
        B bytes;
    };
    const Freq freqs[] = {
        {12.5, true, {1, 2, 5, 5}}, {4.9152, true, {4, 9, 1, 4}}, {5.0, true, {5, 0, 0, 4}},
        {0.5, true, {5, 0, 0, 3}},  {0.05, true, {5, 0, 0, 2}},   {100, true, {10, 0, 0, 5}},
        {0.01, true, {1, 0, 0, 2}}, {0.0099, false, {}},          {100.01, false, {}},
    };
    for (const Freq& f : freqs) {
        uint8_t out[4] = {};
        ASSERT_EQ(chkWyq0FreqBytes(f.mhz, out), f.ok) << f.mhz;
        if (f.ok) {
            EXPECT_EQ(B(out, out + 4), f.bytes) << f.mhz;
        }
    }

    struct Speed {
        uint32_t s;
        bool ok;
        uint8_t exp, div;
    };
    const Speed speeds[] = {{41, true, 0, 41},   {255, true, 0, 255},  {256, true, 1, 128},
                            {832, true, 2, 208}, {4095, true, 4, 255}, {16383, true, 6, 255},
                            {16384, false, 0, 0}};
    for (const Speed& s : speeds) {
        uint8_t e = 0xEE, d = 0xEE;
        ASSERT_EQ(chkWyq0SpeedParts(s.s, &e, &d), s.ok) << s.s;
        if (s.ok) {
            EXPECT_EQ(std::make_pair(e, d), std::make_pair(s.exp, s.div)) << s.s;
        }
    }
}

TEST(Wyq0Link, ProgrammingParameters) {
    Image img;
    uint32_t v[11] = {};
    ASSERT_TRUE(chkWyq0ProgParams(5000, img.p, 0, v));
    EXPECT_EQ(
        std::vector<uint32_t>(v, v + 11),
        (std::vector<uint32_t>{10000, 2000, 27800, 0, 50, 120000, 6000, 0, 4000000, 10, 20000000}));
    ASSERT_TRUE(chkWyq0ProgParams(5000, img.p, 1, v));
    EXPECT_EQ(v[9], 10000000u);
    // The multiplier 8 in the divisor, and a P728 of its own.
    Image mul({{0x72C, 1}, {0x728, 80000}});
    ASSERT_TRUE(chkWyq0ProgParams(5000, mul.p, 0, v));
    EXPECT_EQ(v[2], 2000u);
    EXPECT_EQ(v[6], 750u);
    // A Main OSC below 1 MHz: no divisor, no parameters.
    EXPECT_FALSE(chkWyq0ProgParams(999, img.p, 0, v));
}

} // namespace
