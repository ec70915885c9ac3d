/*
 * Checks how CDevFileHeader reads a device file's header, using files built in memory and written
 * to the test's folder. ReadHeader validates the bytes and looks up the series in the ini; the
 * accessors then give the series, version and device name. One table covers acceptance and series
 * lookup, a second test the texts.
 */
#include "df_fixture.h"
#include "dfheader.h"

using namespace dftest;

namespace {

// A null series means that ReadHeader must return 0 and leave SeriesName empty.
struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* series; // null: not accepted
};

} // namespace

TEST_F(DfTest, HeaderReadingTable) {
    // Appended, so the fixture's own entries stay. A value beginning with "$" sends the lookup on
    // to the section of that name, keyed by the file's id in four hex digits: 0xA3 becomes 00A3.
    std::ofstream(ini, std::ios::app) << "5=$SEC\n-2=Minus Two\n7=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\n"
                                         "[SEC]\n00A3=Sec Series\n";
    // Takes the bytes by value, so good stays intact for the next case.
    auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    const auto good = deviceFile("ZJQ0F0103", 0, 0x110);
    std::vector<uint8_t> short79(good.begin(), good.begin() + 79);
    const HeaderCase cases[] = {
        {"a ZJQ0 file", good, "ZJQ0"},
        {"a ZJQ0R file", deviceFile("ZJQ0R1021", 11, 0x102), "ZJQ0R"},
        {"79 bytes", short79, nullptr},
        {"byte 35 not 0", with(good, 35, 1), nullptr},
        {"kind byte not 0x1A", with(good, 0, 0x1B), nullptr},
        {"notice differs in its last blank", with(good, 30, 'X'), nullptr},
        {"series code 0xFE is key -2", with(good, 36, 0xFE), "Minus Two"},
        {"series without entry", with(good, 36, 3), nullptr},
        {"$SEC looks up 00A3", deviceFile("ZJQ0S0001", 5, 0x100, "none", 0xA3), "Sec Series"},
        {"$SEC without the id's key", deviceFile("ZJQ0S0002", 5, 0x100, "none", 0xA4), nullptr},
        {"a 30-character series is cut to 29", with(good, 36, 7),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = base + "/h.zjq";
        writeBytes(path, c.bytes);
        CDevFileHeader h;
        EXPECT_EQ(h.ReadHeader(path, ini), c.series ? 1 : 0);
        EXPECT_EQ(h.SeriesName(), c.series ? c.series : "");
    }
    CDevFileHeader h;
    EXPECT_EQ(h.ReadHeader(base + "/missing.zjq", ini), 0);
}

TEST_F(DfTest, HeaderFieldsAndVersionTexts) {
    // The digits are hexadecimal and lower case: 0x3AB gives "3.ab". Edition "none" gives V and a
    // trailing blank, a letter gives E and that letter.
    struct Case {
        int version;
        const char* edition;
        const char* shown;
    } cases[] = {{0x110, "none", "V1.10 "}, {0x110, "a", "E1.10a"}, {0x3AB, "B", "E3.abB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string path = base + "/v.zjq";
        writeBytes(path, deviceFile("ZJQ0F0148", 0, c.version, c.edition));
        CDevFileHeader h;
        ASSERT_EQ(h.ReadHeader(path, ini), 1);
        EXPECT_EQ(h.VersionText(), c.shown);
        EXPECT_EQ(h.Version(), c.version);
        EXPECT_EQ(h.DeviceName(), "ZJQ0F0148");
    }
    // A name filling its 16 bytes stops there, before the text at 68.
    auto full = deviceFile("ZJQ0F0148", 0, 0x100);
    // Fills bytes 52 to 67 and leaves no terminating zero, so the reader has to stop by length.
    std::memcpy(&full[52], "ABCDEFGHIJKLMNOP", 16);
    writeBytes(base + "/n.zjq", full);
    CDevFileHeader h;
    ASSERT_EQ(h.ReadHeader(base + "/n.zjq", ini), 1);
    EXPECT_EQ(h.DeviceName(), "ABCDEFGHIJKLMNOP");
}
