// The checker's device files: the family lists, the selected device's
// file, the "SN" and "OD" checks and the 32-bit family's port tables.
#include "../src/app.h"
#include "../src/devfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// A folder of its own for each test.
class DevFiles : public ::testing::Test {
  protected:
    // mkdtemp writes the chosen name over the six X, so the template must be a writable string.
    // dir is set after the assertion has passed; if it fails, dir stays empty and TearDown's calls
    // on the empty name simply fail.
    void SetUp() override {
        const char* t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/chkdev.XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
    }
    void TearDown() override {
        if (DIR* d = opendir(dir.c_str())) {
            // Skipping names with a leading dot passes over "." and "..". Only plain files are
            // unlinked, so a subfolder left by a test would make the rmdir below fail.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(dir.c_str());
    }
    // The temporary stream closes at the end of its statement, so the bytes are in the file before
    // the path is returned. An existing file of the same name is replaced.
    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        return dir + "/" + name;
    }
    std::string dir;
};

// Writes in place, low byte first: 0x0102 becomes 02 01. The string must already reach at + 2, and
// bits above the sixteenth are dropped.
void le16(std::string& s, size_t at, unsigned v) {
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}

// A device file of SERIES named NAME with sections {tag, count, records}.
struct Section {
    std::string tag;
    unsigned count;
    std::string records;
};
std::string deviceFile(uint8_t series, const std::string& name,
                       const std::vector<Section>& sections = {}) {
    std::string f(80, '\0');
    f[0] = 0x1A;
    f[36] = char(series);
    // The name has bytes 52 to 75; from the 25th character on, the section count written at 76
    // would overwrite it.
    f.replace(52, name.size(), name);
    le16(f, 76, unsigned(sections.size()));
    // Records follow the 80-byte header and the 12-byte entries. With two sections the first
    // records start at 80 + 24 = 104, and if they are two SN records of 40 bytes, the next
    // section's start at 184.
    size_t at = 80 + 12 * sections.size();
    std::string body;
    for (const Section& s : sections) {
        std::string e(12, '\0');
        e.replace(0, 2, s.tag);
        le16(e, 2, s.count);
        le16(e, 4, s.records.empty() ? 0 : unsigned(at));
        f += e;
        body += s.records;
        at += s.records.size();
    }
    return f + body;
}
std::string snRecord(const std::string& text) {
    std::string r(40, '\0');
    r.replace(0, text.size(), text);
    return r;
}

TEST_F(DevFiles, FamiliesAndNames) {
    put("a.zjq", deviceFile(0, "CHIPA"));
    put("B.ZJQ", deviceFile(0, "CHIPB"));
    put("x.Zjq", deviceFile(0, "CHIPX"));  // neither ending
    put("r.zjq", deviceFile(11, "CHIPR")); // the ZJQ0R family
    // Has the first byte of a device file but ends before the name at 52, so no list below may
    // hold it.
    put("short.zjq", std::string(40, '\x1A'));
    put("w.800", deviceFile(7, "CHIPW")); // any series for the 32-bit family
    const std::string longName = "a-device-file-name-longer-than-23.zjq";
    put(longName, deviceFile(0, "CHIPL"));
    auto names = [](const std::vector<chkDeviceEntry>& l) {
        std::vector<std::string> n;
        for (const chkDeviceEntry& e : l)
            n.push_back(chkDeviceName(e));
        // Sorted so that the comparison does not depend on the order in which the folder is read.
        std::sort(n.begin(), n.end());
        return n;
    };
    EXPECT_EQ(names(chkScanDeviceFolder(dir, 1)),
              (std::vector<std::string>{"CHIPA", "CHIPB", "CHIPL"}));
    EXPECT_EQ(names(chkScanDeviceFolder(dir, 3)), std::vector<std::string>{"CHIPR"});
    EXPECT_EQ(names(chkScanDeviceFolder(dir, 0)), std::vector<std::string>{"CHIPW"});
    EXPECT_TRUE(chkScanDeviceFolder(dir + "/none", 1).empty());
    // The whole file name is kept: the path opens the file listed.
    std::string path;
    ASSERT_EQ(chkFindDeviceFile(chkScanDeviceFolder(dir, 1), dir, "CHIPL", &path), 1);
    EXPECT_EQ(path, dir + "/" + longName);
    // CHIPR is in the folder but belongs to family 3, so the list of family 1 does not find it.
    EXPECT_EQ(chkFindDeviceFile(chkScanDeviceFolder(dir, 1), dir, "CHIPR", &path), 0);
    EXPECT_EQ(chkFindDeviceFile({}, dir, "CHIPA", &path), 0);
}

TEST_F(DevFiles, SnAndOdSections) {
    struct Case {
        const char* name;
        std::string file;
        int sn, od;
        bool pif3;
    };
    const std::string od(16, '\x55');
    // The short cases claim more records than the file holds: three SN records need 120 bytes and
    // only 40 are there. The same 16 OD bytes pass with a count of 2 and fail with 4. A file
    // without an OD section passes the OD check.
    const Case cases[] = {
        {"no SN", deviceFile(9, "S"), 261, 0, false},
        {"PIF3", deviceFile(9, "S", {{"SN", 2, snRecord("PIF1") + snRecord("PIF3")}}), 0, 0, true},
        {"PIF1", deviceFile(9, "S", {{"SN", 1, snRecord("PIF1")}}), 0, 0, false},
        {"SN cut short", deviceFile(9, "S", {{"SN", 3, snRecord("PIF3")}}), 261, 0, false},
        {"OD", deviceFile(11, "R", {{"SN", 1, snRecord("X")}, {"OD", 2, od}}), 0, 0, false},
        {"OD cut short", deviceFile(11, "R", {{"SN", 1, snRecord("X")}, {"OD", 4, od}}), 0, 261,
         false},
        {"header only", std::string(60, '\x1A'), 261, 261, false},
    };
    for (const Case& c : cases) {
        const std::string path = put("d.zjq", c.file);
        EXPECT_EQ(chkReadDeviceFile(path), c.sn) << c.name;
        // chkPif3 takes no path: it answers for the file read last, so it is asked right after a
        // read that succeeded.
        if (c.sn == 0) {
            EXPECT_EQ(chkPif3(), c.pif3) << c.name;
        }
        EXPECT_EQ(chkCheckOdSection(path), c.od) << c.name;
    }
    EXPECT_EQ(chkReadDeviceFile(dir + "/missing.zjq"), 261);
    // The name that stands for no device file passes both checks, unlike a path that does not
    // exist.
    EXPECT_EQ(chkReadDeviceFile(kChkNoDevFile), 0);
    EXPECT_EQ(chkCheckOdSection(kChkNoDevFile), 0);
}

TEST_F(DevFiles, PortTables) {
    // TableA leaves out Port2, so its list must end after Port1 and CSIB0 at Port3 is not reached.
    // TableB has no gap and gives all three; with the last argument true, UARTA0 alone is left of
    // them.
    const std::string ini =
        put("ocdprobe.ini", "[WYxxx]\nWY1234=TableA\n[F12xxx]\nF123=TableB\n"
                            "[TableA]\nPort1=UARTA0\nPort3=CSIB0\n"
                            "[TableB]\nPort1=UARTA0\nPort2=CSIB0\nPort3=CSIB1\n");
    EXPECT_EQ(chkPortTable(ini, "WY1234.800", false), std::vector<std::string>{"UARTA0"});
    EXPECT_EQ(chkPortTable(ini, "F123.800", false),
              (std::vector<std::string>{"UARTA0", "CSIB0", "CSIB1"}));
    EXPECT_EQ(chkPortTable(ini, "F123.800", true), std::vector<std::string>{"UARTA0"});
    EXPECT_TRUE(chkPortTable(ini, "ZZ9.800", false).empty());
}

} // namespace
