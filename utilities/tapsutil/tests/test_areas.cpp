// The adapter's image by areas: which areas a file fills, the
// RunAfterPowerOn byte and the product block, the version reply's two
// forms, an upper area opened through the old firmware's loader and the
// progress of a whole job against a private hwsim.
#include "../src/adpusb.h"
#include "../src/loader.h"

#include <emuusb.h>
#include <imgload.h>

#include <gtest/gtest.h>

#include <guidrive.h>
#include <utiltest.h>

#include "../../common/tests/reportwnd.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
// which holds 0xFE and is written with area 0; without, it ends at the
// data's page.
TEST(AdapterImage, RunAfterPowerOnByte) {
    for (bool run : {true, false}) {
        ImageJob* job = load("TAPSTICK2_Firmware_Low.HEX", run);
        ASSERT_TRUE(job);
        ASSERT_EQ(job->state, 1);
        EXPECT_EQ(job->size, run ? 0xDF00u : 0x9100u);
        uint32_t start = 1, size = 0;
        ASSERT_EQ(imgJobArea(job, 0, &start, &size), 0);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(size, run ? 0xDF00u : 0x9100u);
        if (run) {
            EXPECT_EQ(job->image[0xDEFF], 0xFE);
            EXPECT_EQ(job->image[0xDEFE], 0xFF);
        }
        imgLoadDestroy(job);
    }
}

// A product block lands at 0xDF00 and is written with area 0; the radio
// unit's one area ends with its data.
TEST(AdapterImage, ProductBlockIsWrittenWithAreaZero) {
    uint8_t block[PRODUCT_BLOCK_SIZE];
    for (size_t i = 0; i < sizeof block; ++i)
        block[i] = uint8_t(i + 1);
    struct Case {
        const char* file;
        bool radio;
        uint32_t area0Size;
    };
    const Case cases[] = {{"TAPSTICK2_Firmware_V6.01.HEX", false, 0xE000},
                          {"TAPSTICK2_RF_Firmware_V1.30.HEX", true, 0x8000}};
    for (const Case& c : cases) {
        const std::string path = std::string(MVX_BUILD_AT("images/")) + c.file;
        ImageJob* job = imgLoadCreateAreas(path.c_str(), block, false, c.radio, HWND(), 0);
        ASSERT_TRUE(job);
        guidrive::waitUntil([&] { return job->state != 0; });
        ASSERT_EQ(job->state, 1) << c.file;
        EXPECT_EQ(std::memcmp(&job->image[PRODUCT_BLOCK_ADDR], block, sizeof block), 0);
        uint32_t start = 1, size = 0;
        ASSERT_EQ(imgJobArea(job, 0, &start, &size), 0);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(size, c.area0Size) << c.file;
        imgLoadDestroy(job);
    }
}

// An image above 0xDEFF (from its segment's base 0x10000) is the same with
// RunAfterPowerOn as without: the byte is not written outside it.
TEST(AdapterImage, RunAfterPowerOnByteOnlyInsideTheImage) {
    ImageJob* plain = load("TAPSTICK2_Firmware_Upper.HEX", false);
    ImageJob* run = load("TAPSTICK2_Firmware_Upper.HEX", true);
    ASSERT_TRUE(plain && run);
    ASSERT_EQ(run->state, 1);
    EXPECT_EQ(run->start, 0x10000u);
    EXPECT_EQ(run->size, 0x10000u);
    EXPECT_EQ(run->end, plain->end);
    EXPECT_TRUE(run->image == plain->image);
    imgLoadDestroy(run);
    imgLoadDestroy(plain);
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

// A flash job on IMG's area 5, the adapter's firmware version not yet read.
void upperAreaJob(const ImageJob* img, FlashJob& j) {
    j.image = img->image;
    j.imageStart = img->start;
    j.areas = img->areas;
    for (uint32_t i = 0; i < img->areas; ++i)
        imgJobArea(img, i, &j.areaStart[i], &j.areaSize[i]);
    j.area = 5;
}

// In process against a private hwsim TAPSTICK2 at firmware VERSION.
struct Adapter {
    explicit Adapter(const std::string& version)
        : env("tapsutil", {"tapstick2:instance=T1"}),
          ok(env.ready() && env.sim->ok("board T1 fwversion " + version)), in(env.prog) {
        ok = ok && adpConnect();
    }
    ~Adapter() { adpClose(); }
    utiltest::UtilEnv env;
    bool ok;
    utiltest::InProcess in;
};

// Firmware 5.10, area 5 of the 6.01 image: the loader is sent only when
// area 0's data reaches 0x17EF; short of it the opening fails before the
// adapter is touched (self-test off, FFFFF100 as it was). The area itself
// is not written, so the loader's pending reply is not awaited.
TEST(AdapterLoader, AreaZeroMustHoldTheWholeLoader) {
    ImageJob* img = load("TAPSTICK2_Firmware_V6.01.HEX", false);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->state, 1);
    struct Case {
        uint32_t area0Size;
        bool opens;
    };
    const Case cases[] = {{0, false}, {0x17EF, false}, {0x17F0, true}, {0x2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area0Size);
        Adapter a("V5.10");
        ASSERT_TRUE(a.ok);
        FlashJob j;
        upperAreaJob(img, j);
        j.areaSize[0] = c.area0Size;
        EXPECT_EQ(kAdapterAreaHooks.open(&j), c.opens);
        EXPECT_EQ(j.loaded, c.opens);
        if (c.opens) {
            EXPECT_EQ(a.env.sim->call("board T1 areas"), "ok loader");
        } else {
            EXPECT_EQ(a.env.sim->call("board T1 selftest"), "ok 0");
            EXPECT_EQ(a.env.sim->call("board T1 memread fffff100 8"), "ok 123456789abcdef0");
        }
    }
    imgLoadDestroy(img);
}

// An upper area's opening reads the version first (5.10: then the loader);
// a reply with "." at neither byte 6 nor 7 fails it before anything else
// is sent.
TEST(AdapterLoader, AnUnreadableVersionFailsTheOpening) {
    ImageJob* img = load("TAPSTICK2_Firmware_V6.01.HEX", false);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->state, 1);
    struct Case {
        const char* version;
        uint32_t read; // 0: the opening fails
    };
    const Case cases[] = {{"V5.10", 510}, {"V6000", 0}, {"V.600", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Adapter a(c.version);
        ASSERT_TRUE(a.ok);
        FlashJob j;
        upperAreaJob(img, j);
        EXPECT_EQ(kAdapterAreaHooks.open(&j), c.read != 0);
        EXPECT_EQ(j.version, c.read);
        if (!c.read) {
            EXPECT_EQ(a.env.sim->call("board T1 areas"), "ok");
            EXPECT_EQ(a.env.sim->call("board T1 selftest"), "ok 0");
        }
    }
    imgLoadDestroy(img);
}

// At firmware 6.00 the areas that hold data are written from the highest
// down, area 0 left alone when it holds none. Each area's range, erase and
// blocks report (99 x areas done + part) / n + 1, with part 0 at the
// area's start, 4 after its range, 19 after its erase and 99 after its
// last block; the final report is 100 %.
TEST(AdapterFlash, AreasFromTheTopWithTheirProgress) {
    struct Case {
        const char* file;
        const char* areas;
        std::vector<uint32_t> framing; // range and erase reports
        std::vector<uint32_t> ends;    // block reports that end an area
    };
    const Case cases[] = {
        {"TAPSTICK2_Firmware_V6.01.HEX", "ok enter range:50000 enter range:20000 enter range:0",
         {1, 2, 2, 7, 34, 35, 35, 40, 67, 68, 68, 73}, {34, 67, 100}},
        {"TAPSTICK2_Firmware_Upper.HEX",
         "ok enter range:1f000 enter range:1e000 enter range:1d000 enter range:1c000",
         {1, 2, 2, 5, 25, 26, 26, 30, 50, 51, 51, 55, 75, 76, 76, 80}, {25, 50, 75, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ImageJob* img = load(c.file, false);
        ASSERT_TRUE(img);
        ASSERT_EQ(img->state, 1);
        Adapter a("V6.00");
        ASSERT_TRUE(a.ok);
        utiltest::ReportWnd wnd;
        std::vector<uint32_t> framing, blocks;
        FlashReport final{};
        bool done = false;
        wnd.on = [&](const utiltest::Report& r) {
            const auto& rep = *reinterpret_cast<const FlashReport*>(r.lp);
            if (rep.stage == FLASH_STAGE_COMPLETE || rep.error) {
                final = rep;
                done = true;
            } else {
                (rep.stage == FLASH_STAGE_WRITE ? blocks : framing).push_back(rep.percent);
            }
        };
        FlashJob* job = flashCreate(img, wnd.hwnd, WM_FLASH_REPORT, &kAdapterAreaHooks);
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(wnd.pumpUntil([&] { return done; }, 120000));
        flashDestroy(job);
        EXPECT_EQ(final.error, 0u);
        EXPECT_EQ(final.percent, 100u);
        EXPECT_EQ(framing, c.framing);
        EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
        for (uint32_t end : c.ends)
            EXPECT_NE(std::find(blocks.begin(), blocks.end(), end), blocks.end()) << end;
        EXPECT_EQ(a.env.sim->call("board T1 areas"), c.areas);
        imgLoadDestroy(img);
    }
}

// A reply that does not come: the pipes are aborted with the I/O control
// only when they were configured; the next exchange works.
TEST(AdapterLink, ATimeOutAbortsByTheLinkMode) {
    for (bool configured : {true, false}) {
        SCOPED_TRACE(configured);
        utiltest::UtilEnv env("tapsutil", {"tapstick2:instance=T1"});
        ASSERT_TRUE(env.ready());
        utiltest::InProcess in(env.prog);
        if (!configured) {
            ASSERT_TRUE(env.sim->ok("fault T1 ioctl 0 0x8094206C"));
        }
        ASSERT_EQ(adpOpen(1), unsigned(ADP_TAPSTICK2));
        env.sim->call("seen T1 ioctls");
        ASSERT_TRUE(env.sim->ok("fault T1 noreply 1"));
        uint8_t reply[52];
        EXPECT_FALSE(adpControl(0x06, nullptr, 0, reply, sizeof reply, 1000, 300));
        const std::string ioctls = env.sim->call("seen T1 ioctls");
        EXPECT_EQ(ioctls.find("80942084") != std::string::npos, configured) << ioctls;
        EXPECT_TRUE(adpControl(0x06, nullptr, 0, reply, sizeof reply));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 4), 5), "V6.00");
        adpClose();
    }
}

// Writes go in pieces of at most 0x10000 bytes (start packets here, which
// the adapter takes without a reply).
TEST(AdapterLink, LongWritesGoInPiecesOf64K) {
    utiltest::UtilEnv env("tapsutil", {"tapstick2:instance=T1"});
    ASSERT_TRUE(env.ready());
    utiltest::InProcess in(env.prog);
    ASSERT_EQ(adpOpen(1), unsigned(ADP_TAPSTICK2));
    struct Case {
        uint32_t length;
        const char* pieces;
    };
    const Case cases[] = {{0x10000, "ok 65536"}, {0x10001, "ok 65536 1"}, {3, "ok 3"}, {0, "ok"}};
    std::vector<uint8_t> bytes(0x10004);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint8_t start[4] = {0x0C, 0x04, 0x00, 0x00};
        std::memcpy(&bytes[i], start, 4);
    }
    env.sim->call("seen T1 writes");
    uint32_t at = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(usbWrite(bytes.data() + at, int32_t(c.length), 1000)) << c.length;
        EXPECT_EQ(env.sim->call("seen T1 writes"), c.pieces) << c.length;
        at = (at + c.length) % 4;
    }
    uint8_t reply[52];
    EXPECT_TRUE(adpControl(0x06, nullptr, 0, reply, sizeof reply)) << "the packets all taken";
    adpClose();
}

} // namespace
