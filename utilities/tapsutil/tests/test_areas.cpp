// The adapter's image by areas: which areas a file fills, the
// RunAfterPowerOn byte, and the version reply's two forms.
#include "../src/loader.h"

#include <imgload.h>

#include <gtest/gtest.h>

#include <guidrive.h>

#include <cstring>
#include <string>

namespace {

ImageJob* load(const char* name, bool runAfterPowerOn, bool radio = false) {
    const std::string path = std::string(MVX_BUILD_AT("images/")) + name;
    ImageJob* job = imgLoadCreateAreas(path.c_str(), nullptr, runAfterPowerOn, radio, HWND(), 0);
    if (job) guidrive::waitUntil([&] { return job->state != 0; });
    return job;
}

struct Area {
    uint32_t start, size;
};

TEST(AdapterImage, AreasFilledByAFile) {
    struct Case {
        const char* file;
        bool radio;
        std::vector<std::pair<uint32_t, Area>> filled; // every other area is empty
    };
    const Case cases[] = {
        {"TAPSTICK2_Firmware_Upper.HEX", false,
         {{1, {0x1C000, 0x1000}}, {2, {0x1D000, 0x1000}}, {3, {0x1E000, 0x1000}}, {4, {0x1F000, 0x1000}}}},
        {"TAPSTICK2_Firmware_V6.01.HEX", false,
         {{0, {0, 0x2000}}, {5, {0x20000, 0x100}}, {8, {0x50000, 0x100}}}},
        {"TAPSTICK2_RF_Firmware_V1.30.HEX", true, {{0, {0, 0x8000}}}},
    };
    for (const Case& c : cases) {
        ImageJob* job = load(c.file, false, c.radio);
        ASSERT_TRUE(job) << c.file;
        ASSERT_EQ(job->state, 1) << c.file;
        EXPECT_EQ(job->areas, c.radio ? 1u : 9u);
        for (uint32_t i = 0; i < job->areas; ++i) {
            Area want{0xFFFFFFFF, 0};
            for (const auto& f : c.filled)
                if (f.first == i) want = f.second;
            uint32_t start = 0, size = 0;
            ASSERT_EQ(imgJobArea(job, i, &start, &size), 0);
            EXPECT_EQ(start, want.start) << c.file << " area " << i;
            EXPECT_EQ(size, want.size) << c.file << " area " << i;
            if (want.size) {
                ASSERT_TRUE(imgJobAreaData(job, i));
                EXPECT_EQ(*imgJobAreaData(job, i), uint8_t(want.start * 7 + 3));
            } else {
                EXPECT_FALSE(imgJobAreaData(job, i));
            }
        }
        // Past the areas: the whole image.
        uint32_t start = 1, size = 0;
        ASSERT_EQ(imgJobArea(job, 9, &start, &size), 0);
        EXPECT_EQ(start, job->start);
        EXPECT_EQ(size, job->size);
        imgLoadDestroy(job);
    }
}

// Data from 0 to 0x9000: with RunAfterPowerOn the image reaches 0xDEFF,
// which holds 0xFE; without, it ends at the data's page.
TEST(AdapterImage, RunAfterPowerOnByte) {
    for (bool run : {true, false}) {
        ImageJob* job = load("TAPSTICK2_Firmware_Low.HEX", run);
        ASSERT_TRUE(job);
        ASSERT_EQ(job->state, 1);
        EXPECT_EQ(job->size, run ? 0xDF00u : 0x9100u);
        if (run) {
            EXPECT_EQ(job->image[0xDEFF], 0xFE);
            EXPECT_EQ(job->image[0xDEFE], 0xFF);
        }
        imgLoadDestroy(job);
    }
    // An image above 0xDEFF (from its segment's base 0x10000) gets no byte
    // outside itself.
    ImageJob* job = load("TAPSTICK2_Firmware_Upper.HEX", true);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->start, 0x10000u);
    EXPECT_EQ(job->size, 0x10000u);
    imgLoadDestroy(job);
}

TEST(AdapterImage, VersionReplyForms) {
    struct Case {
        const char* text; // from reply byte 4
        int version;
    };
    const Case cases[] = {{"V6.00", 600}, {"V5.10", 510}, {"V10.25", 1025}, {"V600a", -1},
                          {"Vx.00", -1}, {"", -1}};
    for (const Case& c : cases) {
        uint8_t reply[52] = {0x00, 0xCC, 0x00, 0x06};
        std::memcpy(reply + 4, c.text, std::strlen(c.text));
        EXPECT_EQ(adpVersionOf(reply), c.version) << c.text;
    }
}

} // namespace
