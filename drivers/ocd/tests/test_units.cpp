// The code-flash units from the device file's FL records.
#include "devfile.h"
#include "units.h"

#include <devgen.h>
#include <exdrv.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds a small device file from text, loads it and compares the code-flash units reported for
// it. unitsChip puts a case's ev line and FL records into a fixed chip description, compiles it
// and returns the path; each case overwrites the same file. The ev data and then the main data are
// read before the units are asked for.
std::string unitsChip(const char* ev, const char* fl) {
    std::string text = std::string("device\nchip ZJQ0F0004\nformat 0x0205\n") + ev +
                       "\narea 0 0x0000 0x0FFF\narea 3 0xF000 0xFAFF\narea 2 0xFB00 0xFEFF\n"
                       "sfr P0 0xFF00 4 access=0x3C\n" + fl;
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_TRUE(devgen::Build(text, out, err)) << err;
    const std::string path = std::string(std::getenv("TMPDIR")) + "/units.zjq";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return path;
}

// FL 1 holds the block count and FL 2 the last address of each block: 0x03FF to 0x0FFF in steps of
// 0x400 fill area 0.
const char kFourBlocks[] = "item FL 1 0 4\nitem FL 2 0 0x03FF\nitem FL 2 1 0x07FF\nitem FL 2 2 0x0BFF\n"
                           "item FL 2 3 0x0FFF\n";

TEST(OcdUnits, FlashUnitsFollowTheDeviceFile) {
    // The last ev value decides the first two summary words: 1 gives 4 and 0, 3 gives 4 and 1, 2
    // gives 0 and 0. With no FL 1 count there are no blocks either, and an empty list of ends is
    // still a success.
    struct Case {
        const char* ev;
        const char* fl;
        int32_t endsResult;
        std::vector<uint32_t> summary, ends;
    } cases[] = {
        {"ev 0 0x01 0x01 0x01", kFourBlocks, 0, {4, 0, 3, 1, 0}, {0x3FF, 0x7FF, 0xBFF, 0xFFF}},
        {"ev 0 0x01 0x01 0x03", kFourBlocks, 0, {4, 1, 3, 1, 0}, {0x3FF, 0x7FF, 0xBFF, 0xFFF}},
        {"ev 0 0x01 0x01 0x02", kFourBlocks, 0, {0, 0, 3, 1, 0}, {}},
        {"ev 0 0x01 0x01 0x01", "item FL 0 0 0x00010000\n", 0, {0, 0, 3, 1, 0}, {}},
    };
    for (const Case& c : cases) {
        const std::string path = unitsChip(c.ev, c.fl);
        ASSERT_EQ(devf_read_ev(path.c_str()), 0) << c.ev;
        ASSERT_EQ(devf_read_main(path.c_str()), 0) << c.ev << c.fl;
        // The 99 shows that the call sets the count itself.
        uint16_t count = 99;
        uint32_t words[8] = {};
        ASSERT_EQ(units_flash_summary(EX_REF, &count, words), 0);
        EXPECT_EQ(count, 5);
        EXPECT_EQ(std::vector<uint32_t>(words, words + 5), c.summary) << c.ev << c.fl;
        count = 99;
        EXPECT_EQ(units_flash_ends(EX_REF, &count, words), c.endsResult) << c.fl;
        EXPECT_EQ(count, c.ends.size()) << c.fl;
        EXPECT_EQ(std::vector<uint32_t>(words, words + count), c.ends) << c.fl;
        EXPECT_EQ(units_flash_summary(EX_SET, &count, words), 0x0400);
        EXPECT_EQ(units_flash_ends(2, &count, words), 0x0400);
    }
}

} // namespace
