// The image loader over the generated HEX and S-record fixtures.
#include "reportwnd.h"

#include <imgload.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

using utiltest::ReportWnd;

std::string image(const char* name) {
    return std::string(MVX_BUILD_AT("images/")) + name;
}

uint8_t pattern(uint32_t a) {
    return uint8_t(a * 7 + 3);
}

struct Loaded {
    bool reported = false;
    ImageResult result{};
    uint32_t start = 0, size = 0, end = 0;
    std::vector<uint8_t> image;
};

// Loads FILE through the loader thread and its report.
Loaded load(const std::string& file, const uint8_t* product = nullptr) {
    ReportWnd page;
    Loaded out;
    ImageJob* job = imgLoadCreate(file.c_str(), product, page.hwnd, WM_LOAD_REPORT);
    EXPECT_TRUE(job) << file;
    if (!job) return out;
    out.reported = page.pumpUntil([&] { return !page.reports.empty(); });
    if (out.reported) {
        EXPECT_EQ(page.reports[0].msg, UINT(WM_LOAD_REPORT));
        EXPECT_EQ(page.reports[0].lp, reinterpret_cast<LPARAM>(&job->result));
        out.result = job->result;
    }
    if (imgJobInfo(job, &out.start, &out.size) == 0) {
        out.end = job->end;
        out.image.assign(imgJobImage(job), imgJobImage(job) + job->image.size());
    } else {
        EXPECT_EQ(imgJobImage(job), nullptr);
    }
    imgLoadDestroy(job);
    return out;
}

TEST(ImageLoad, DataAtTheBottomFillsTheRestOfTheBufferWithFF) {
    const Loaded l = load(image("lo4k.hex"));
    ASSERT_TRUE(l.reported);
    EXPECT_EQ(l.result.code, 4u);
    EXPECT_EQ(l.result.error, 0u);
    EXPECT_EQ(l.result.progress[0], 100u);
    EXPECT_EQ(l.start, 0u);
    EXPECT_EQ(l.end, 0xFFFu);
    EXPECT_EQ(l.size, 0x1000u);
    ASSERT_EQ(l.image.size(), size_t(IMAGE_MIN_BUFFER));
    for (uint32_t a = 0; a < 0x1000; ++a)
        ASSERT_EQ(l.image[a], pattern(a)) << a;
    for (uint32_t a = 0x1000; a < IMAGE_MIN_BUFFER; ++a)
        ASSERT_EQ(l.image[a], 0xFF) << a;
}

TEST(ImageLoad, ProductBlockGoesInOnlyWhenItsPlaceLiesInTheImage) {
    uint8_t block[PRODUCT_BLOCK_SIZE];
    for (size_t i = 0; i < sizeof block; ++i)
        block[i] = uint8_t(0xA0 + i);
    const Loaded low = load(image("lo4k.hex"), block);
    EXPECT_EQ(low.size, 0xE000u);
    ASSERT_GE(low.image.size(), 0xE000u);
    EXPECT_EQ(0, memcmp(&low.image[0xDF00], block, sizeof block));
    EXPECT_EQ(low.image[0xDF58], 0xFF);
    EXPECT_EQ(low.image[0xFFF], pattern(0xFFF));
    // Above 0xDF00 the block has no place: the image stays as the file says.
    const Loaded high = load(image("high.hex"), block);
    EXPECT_EQ(high.result.error, 0u);
    EXPECT_EQ(high.start, 0xE000u);
    EXPECT_EQ(high.size, 0x100u);
    for (uint8_t b : high.image)
        EXPECT_NE(b, 0xA0);
}

// Every form of the same 16 bytes at 0x1234 gives the same image.
TEST(ImageLoad, FormsOfTheSameDataGiveOneImage) {
    for (const char* f : {"mid16.hex", "lower16.hex", "mid16.mot", "mixed.hex"}) {
        SCOPED_TRACE(f);
        const Loaded l = load(image(f));
        ASSERT_EQ(l.result.error, 0u);
        EXPECT_EQ(l.start, 0x1200u);
        EXPECT_EQ(l.size, 0x100u);
        EXPECT_EQ(l.end, 0x1243u);
        ASSERT_EQ(l.image.size(), size_t(IMAGE_MIN_BUFFER));
        for (uint32_t a = 0x1200; a < 0x1300; ++a)
            ASSERT_EQ(l.image[a - 0x1200], a >= 0x1234 && a <= 0x1243 ? pattern(a) : 0xFF) << a;
    }
}

TEST(ImageLoad, SegmentBaseAndLongAddresses) {
    struct Case {
        const char* file;
        uint32_t start, size, first;
    } cases[] = {{"segment.hex", 0x10000, 0x100, 0x10000}, {"s3.mot", 0x2000, 0x100, 0x2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Loaded l = load(image(c.file));
        ASSERT_EQ(l.result.error, 0u);
        EXPECT_EQ(l.start, c.start);
        EXPECT_EQ(l.size, c.size);
        EXPECT_EQ(l.image[c.first - c.start + 5], pattern(5));
    }
}

// Content that is not valid: one report, error 1 from pass 1, no image.
TEST(ImageLoad, BadContentReportsError1) {
    for (const char* f :
         {"badsum.hex", "noeol.hex", "noend.hex", "shortcount.hex", "longline.hex"}) {
        SCOPED_TRACE(f);
        const Loaded l = load(image(f));
        ASSERT_TRUE(l.reported);
        EXPECT_EQ(l.result.error, 1u);
        EXPECT_EQ(l.result.code, 1u);
        EXPECT_EQ(l.result.progress[0], 0u);
        EXPECT_TRUE(l.image.empty());
    }
}

TEST(ImageLoad, NotAnImageFileGivesNoJobAndNoReport) {
    ReportWnd page;
    for (const std::string& f : {image("notform.txt"), image("missing.hex")})
        EXPECT_EQ(imgLoadCreate(f.c_str(), nullptr, page.hwnd, WM_LOAD_REPORT), nullptr) << f;
    EXPECT_TRUE(page.pumpUntil([] { return false; }, 100) == false);
    EXPECT_TRUE(page.reports.empty());
}

// A file that grew after the job took its size is read whole, inside the
// text buffer.
TEST(ImageLoad, AFileThatGrewAfterCreationLoadsWhole) {
    ImageJob job;
    job.path = image("lo4k.hex");
    job.fileSize = 16;
    ASSERT_TRUE(imgLoadRun(&job));
    EXPECT_EQ(job.start, 0u);
    EXPECT_EQ(job.end, 0xFFFu);
    EXPECT_EQ(job.image[0x123], pattern(0x123));
}

// A huge file is not taken into memory by its size: its first overlong line
// is a content failure.
TEST(ImageLoad, AHugeFileIsAContentFailureNotAnAllocation) {
    const std::string huge = std::string(std::getenv("MVX_TEST_DIR")) + "/huge.hex";
    {
        std::FILE* f = std::fopen(huge.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs(":00000001FF\r\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(truncate(huge.c_str(), off_t(1) << 40), 0); // sparse, 1 TB
    const Loaded l = load(huge);
    ASSERT_TRUE(l.reported);
    EXPECT_EQ(l.result.error, 1u);
}

TEST(ImageLoad, HexChecksumIsTheTwosComplementOfTheSum) {
    const uint8_t rec[] = {0x10, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(hexChecksum(rec, sizeof rec), 0xEF);
    EXPECT_EQ(hexChecksum(rec, 0), 0x00);
}

} // namespace

namespace {

// Destroyed at once: the loader stops (at its next step or after its
// report) and the job goes within the wait.
TEST(ImageLoad, DestroyRightAfterCreateEndsTheLoader) {
    ReportWnd page;
    for (int i = 0; i < 20; ++i) {
        ImageJob* job = imgLoadCreate(image("lo4k.hex").c_str(), nullptr, page.hwnd, WM_LOAD_REPORT);
        ASSERT_TRUE(job);
        const DWORD t0 = GetTickCount();
        imgLoadDestroy(job);
        EXPECT_LT(GetTickCount() - t0, 3000u);
    }
    // Reports still queued point at freed jobs: dropped unread.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace
