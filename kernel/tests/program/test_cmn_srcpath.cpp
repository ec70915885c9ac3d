// Source folders, the files found through them and their cached lines, in
// the slot no program owns.
#include "cmn_file.h"
#include "mvxcore.h"
#include "test_lmf_util.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Passed where a program number would stand. ListEntries shows that 0 and 21 are refused with
// 0xA007, so this value is the one the source path calls below can use without loading a program.
constexpr uint32_t kFree = 0xFFFFFFFFu;

// Gives each test three real folders, since a path list is checked against the disk. The blank and
// the comma in the second name make it an entry that has to be quoted.
class CmnSrcPath : public ::testing::Test {
  protected:
    TempDir dir;
    std::string one, two, three;
    void SetUp() override {
        one = dir.path + "/one";
        two = dir.path + "/with blank, comma";
        three = dir.path + "/three";
        for (const std::string* d : {&one, &two, &three})
            std::filesystem::create_directory(*d);
    }
    // The list outlives the fixture object. Without this call the first check of ListEntries,
    // 0xA008 for no list, would depend on which test ran before.
    void TearDown() override { CmnFreeSrcPath(kFree); }
    void put(const std::string& folder, const char* name, const std::string& bytes) const {
        TempDir::write_to(folder + "/" + name, bytes);
    }
};

TEST_F(CmnSrcPath, ListEntries) {
    char out[320];
    EXPECT_EQ(CmnGetSrcPath(kFree, 1, out), 0xA008);
    // Both separators are used, a semicolon and a comma. The quotes keep the second entry's own
    // comma from splitting it, and entry 2 is handed back without them.
    const std::string list = one + ";\"" + two + "\"," + three;
    ASSERT_EQ(CmnSetSrcPath(kFree, list.c_str()), 0);
    ASSERT_EQ(CmnGetSrcPath(kFree, 2, out), 0);
    EXPECT_EQ(out, two);
    ASSERT_EQ(CmnGetSrcPath(kFree, 3, out), 0);
    EXPECT_EQ(out, three);
    EXPECT_EQ(CmnGetSrcPath(kFree, 4, out), 0xA003);
    EXPECT_EQ(CmnGetSrcPath(0, 1, out), 0xA007);
    EXPECT_EQ(CmnSetSrcPath(21, list.c_str()), 0xA007);
    // Separators with nothing between them make no entry, which is an error and not an empty list.
    EXPECT_EQ(CmnSetSrcPath(kFree, ";,"), 0xA006);

    put(one, "f.c", "x\n");
    // The second entry is a file, not a folder. That refuses the whole list and also drops the
    // three entries set earlier, as the next check shows.
    EXPECT_EQ(CmnSetSrcPath(kFree, (one + ";" + one + "/f.c").c_str()), 0xA022);
    EXPECT_EQ(CmnGetSrcPath(kFree, 1, out), 0xA008) << "no list after the error";
}

TEST_F(CmnSrcPath, FindAndReadLines) {
    ASSERT_EQ(CmnSetSrcPath(kFree, (one + ",\"" + two + "\"").c_str()), 0);
    const std::string longLine(400, 'x');
    // The literal is split after \x1A because the "a" of "after" would be read as another hex
    // digit. The lines are first, the 400 x's, an empty one, last and after; the Ctrl-Z that then
    // opens a line hides gone, so the count is 5.
    put(two, "m.c", "first\r\n" + longLine + "\n\nlast\x1A" "after\n\x1Agone\n");
    char out[320];
    uint16_t n = 0;
    ASSERT_EQ(CmnGetSrcNum(kFree, "m.c", &n), 0);
    EXPECT_EQ(n, 5) << "Ctrl-Z ends a line, and the file at a line's start";
    ASSERT_EQ(CmnGetSrcLine(kFree, "m.c", 1, out), 0);
    EXPECT_STREQ(out, "first");
    ASSERT_EQ(CmnGetSrcLine(kFree, "m.c", 2, out), 0);
    // A line is cut to the 320-byte buffer: 319 characters and the terminator.
    EXPECT_EQ(std::string(out), longLine.substr(0, 319));
    ASSERT_EQ(CmnGetSrcLine(kFree, "M.C", 4, out), 0); // cached names compare without case
    EXPECT_STREQ(out, "last");
    ASSERT_EQ(CmnGetSrcLine(kFree, "m.c", 5, out), 0);
    EXPECT_STREQ(out, "after");
    // Lines are numbered from 1, so 0 and 6 both fall outside the five.
    EXPECT_EQ(CmnGetSrcLine(kFree, "m.c", 6, out), 0xA00E);
    EXPECT_EQ(CmnGetSrcLine(kFree, "m.c", 0, out), 0xA00E);

    // Read before: deleted, the cache still answers; dropped, it is searched again.
    std::filesystem::remove(two + "/m.c");
    EXPECT_EQ(CmnGetSrcLine(kFree, "m.c", 1, out), 0);
    ASSERT_EQ(CmnFreeSrcLine(kFree), 0);
    EXPECT_EQ(CmnGetSrcLine(kFree, "m.c", 1, out), 0xA009);

    EXPECT_EQ(CmnGetSrcLine(kFree, "late.c", 1, out), 0xA009);
    put(one, "late.c", "xy\n");
    EXPECT_EQ(CmnGetSrcLine(kFree, "late.c", 1, out), 0xA009) << "not searched again";
    // Setting the list again also forgets failed searches, so the file written meanwhile is found
    // now.
    ASSERT_EQ(CmnSetSrcPath(kFree, one.c_str()), 0);
    EXPECT_EQ(CmnGetSrcLine(kFree, "late.c", 1, out), 0);

    // Two bytes without a line end are refused, though the three bytes of late.c were accepted.
    // Control bytes make a file binary; a UTF-8 mark or Shift-JIS bytes above 0x7F do not.
    put(one, "two.c", "ab");
    put(one, "bin.c", std::string("\x01\x02xyz", 5));
    put(one, "bom.c", "\xEF\xBB\xBFok\n");
    put(one, "sjis.c", "\x88\x9F\n");
    EXPECT_EQ(CmnGetSrcLine(kFree, "two.c", 1, out), 0xA00C);
    EXPECT_EQ(CmnGetSrcLine(kFree, "bin.c", 1, out), 0xA014);
    EXPECT_EQ(CmnGetSrcLine(kFree, "bom.c", 1, out), 0);
    EXPECT_EQ(CmnGetSrcLine(kFree, "sjis.c", 1, out), 0);
    EXPECT_EQ(CmnGetSrcLine(kFree, "", 1, out), 0xA006);
    EXPECT_EQ(CmnGetSrcLine(kFree, std::string(257, 'a').c_str(), 1, out), 0xA006);
}

// Past 16 bits the count stops at the largest one, never wraps.
TEST_F(CmnSrcPath, ALongFileCountsAtMost65535Lines) {
    ASSERT_EQ(CmnSetSrcPath(kFree, one.c_str()), 0);
    struct Case {
        const char* name;
        int lines;
        uint16_t count;
    } cases[] = {{"a.c", 65535, 65535}, {"b.c", 65536, 65535}, {"c.c", 65537, 65535}};
    for (const Case& c : cases) {
        std::string text;
        for (int i = 1; i <= c.lines; ++i) text += std::to_string(i) + "\n";
        put(one, c.name, text);
        uint16_t n = 0;
        ASSERT_EQ(CmnGetSrcNum(kFree, c.name, &n), 0) << c.name;
        EXPECT_EQ(n, c.count) << c.name;
        char out[320];
        ASSERT_EQ(CmnGetSrcLine(kFree, c.name, 65535, out), 0) << c.name;
        EXPECT_STREQ(out, "65535") << c.name;
    }
}

TEST_F(CmnSrcPath, EucToShiftJis) {
    ASSERT_EQ(CmnSetSrcPath(kFree, one.c_str()), 0);
    // B0 A1 is one EUC character whose Shift-JIS code is 88 9F. The second B0 has no trail byte
    // before the line ends.
    put(one, "e.c", "a\xB0\xA1z\xB0\n");
    char out[320];
    int16_t on = 1, v = 0;
    ASSERT_EQ(CmnSrcSjisConv(0, &on), 0);
    ASSERT_EQ(CmnGetSrcLine(kFree, "e.c", 1, out), 0);
    EXPECT_STREQ(out, "a\x88\x9Fz") << "a lead byte at the end is dropped";
    // With 0 as first argument the call sets the switch, with 1 it reads it into v. The refused 2
    // must leave the earlier 1 in place.
    v = 2;
    EXPECT_EQ(CmnSrcSjisConv(0, &v), 0xFFFF);
    ASSERT_EQ(CmnSrcSjisConv(1, &v), 0);
    EXPECT_EQ(v, 1);
    v = 0;
    // No cache is freed between the two reads, so the switch must also affect a file already read.
    // This also leaves conversion off for later tests.
    CmnSrcSjisConv(0, &v);
    ASSERT_EQ(CmnGetSrcLine(kFree, "e.c", 1, out), 0);
    EXPECT_STREQ(out, "a\xB0\xA1z\xB0");
}

// A null name creates the key without any value, which the test below needs. The stored size
// counts the terminating zero.
void SetRegText(HKEY root, const char* sub, const char* name, const char* text) {
    HKEY key{};
    ASSERT_EQ(RegCreateKeyExA(root, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    if (name)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       DWORD(strlen(text) + 1));
    RegCloseKey(key);
}

// The steps build on each other: no key, then the per-user key, then the machine key that hides
// it. None is removed, so their order matters.
TEST(CmnDbDir, RegistryKeysAndLibraryFolders) {
    char out[MAX_PATH] = "x";
    EXPECT_EQ(CmnGetDbDir(0, out), 0xA003) << "no key opens";
    EXPECT_STREQ(out, "");
    // The installers' key, per user, when the kernel's own is absent.
    SetRegText(HKEY_CURRENT_USER, "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0.DEV", "Dir",
               "/dev/files");
    ASSERT_EQ(CmnGetDbDir(5, out), 0);
    EXPECT_STREQ(out, "/dev/files");
    // The kernel's own key comes first, even without its value.
    SetRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORQ Tools\\DIDAVO\\ZJQ0.DEV", nullptr, nullptr);
    // The old text shows that the call itself empties the buffer.
    strcpy(out, "x");
    ASSERT_EQ(CmnGetDbDir(5, out), 0);
    EXPECT_STREQ(out, "");
    SetRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORQ Tools\\Installer\\Settings", "RootDir",
               "/opt/tools");
    ASSERT_EQ(CmnGetDbDir(0, out), 0);
    EXPECT_STREQ(out, "/opt/tools");

    char lib[MAX_PATH], sib[MAX_PATH];
    ASSERT_EQ(CmnGetDbDir(2, lib), 0);
    ASSERT_GE(strlen(lib), 3u);
    // Kind 2 ends in a three-letter folder name; cutting it off leaves the parent path with its
    // separator. Kind 3, for example, must then be base plus names[2], LIB.
    const std::string base(lib, strlen(lib) - 3);
    const char* const names[] = {"DOC", "", "LIB", "HLP"};
    for (int16_t kind : {1, 3, 4}) {
        ASSERT_EQ(CmnGetDbDir(kind, sib), 0);
        EXPECT_EQ(sib, base + names[kind - 1]) << kind;
    }
    // Kinds outside the known range succeed with an empty path instead of an error.
    for (int16_t kind : {-1, 6}) {
        EXPECT_EQ(CmnGetDbDir(kind, out), 0);
        EXPECT_STREQ(out, "");
    }
}

TEST(CmnCopy, DestinationLinkIsNotFollowed) {
    TempDir d;
    const std::string src = d.path + "/src", target = d.path + "/target", link = d.path + "/link";
    TempDir::write_to(src, "new");
    TempDir::write_to(target, "old");
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(CmnCopyFile(src.c_str(), link.c_str()), 0xA00A);
    char buf[8] = {};
    FILE* f = fopen(target.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Asking for 8 bytes and getting 3 shows that nothing was appended, and the zeroed buffer ends
    // the string.
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 3u);
    fclose(f);
    EXPECT_STREQ(buf, "old");
    EXPECT_EQ(CmnCopyFile(src.c_str(), (d.path + "/copy").c_str()), 0);
}

TEST(CmnQuotes, PutAndTrim) {
    char out[16];
    ASSERT_EQ(CmnPutDouble("a b", out), 0);
    EXPECT_STREQ(out, "\"a b\"");
    // Text after the closing quote is dropped, while text without quotes passes unchanged.
    ASSERT_EQ(CmnTrimDouble("\"a b\"c", out), 0);
    EXPECT_STREQ(out, "a b");
    ASSERT_EQ(CmnTrimDouble("plain", out), 0);
    EXPECT_STREQ(out, "plain");
}

} // namespace
