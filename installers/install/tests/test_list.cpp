// The install list and the device-file packages it names, read from a
// private CD folder; the tools' root, free space and number formatting.
#include "inst_list.h"

#include <guitest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each test gets an empty CD folder and a fresh list; the helpers write files below that folder
// and read them back through the functions under test.
class InstList : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* d = std::getenv("MVX_TEST_DIR");
        // The trailing slash matters: file names are appended to cd directly, and the expected
        // paths are built the same way.
        cd = std::string(d ? d : "/tmp") + "/cd/";
        std::filesystem::remove_all(cd);
        std::filesystem::create_directories(cd);
        // The language offset is a global that some tests set to 0, so it is put back to 10000,
        // the English value, before each test.
        instLangOffset = 10000;
        list.programDir = cd;
    }
    void write(const std::string& name, const std::string& text) {
        // Parent folders are made first because an ofstream does not create them; names such as
        // df/one/ORQSETUP.INI rely on this.
        std::filesystem::create_directories(std::filesystem::path(cd + name).parent_path());
        std::ofstream(cd + name, std::ios::binary) << text;
    }
    // Reads INI as INSTALL.INI: ReadInstallIni's result.
    int read(const std::string& ini) {
        write("INSTALL.INI", ini);
        // Both readers take the file name from list.path, so it is set before either is called.
        // The list is not cleared here, so a test that reads twice also checks that old results
        // are replaced.
        list.path = cd + "INSTALL.INI";
        ReadInstallFlags(list);
        return ReadInstallIni(list);
    }
    std::string cd;
    InstallList list;
};

// The smallest list that reads without an error, since BASE is required; tests append their own
// keys and sections to it.
const char kCd[] = "[CD]\nBASE=Base text\n";

TEST_F(InstList, TheListFileByNameAndLanguage) {
    EXPECT_EQ(FindInstallList(cd), "");
    write("INSTALL_E.INI", kCd);
    EXPECT_EQ(FindInstallList(cd), cd + "INSTALL_E.INI");
    instLangOffset = 0;
    // INSTALL_E.INI is still in the folder here, so the empty result shows that one language does
    // not fall back to the other's file.
    EXPECT_EQ(FindInstallList(cd), "");
    write("INSTALL_J.INI", kCd);
    EXPECT_EQ(FindInstallList(cd), cd + "INSTALL_J.INI");
    write("INSTALL.INI", kCd);
    // All three files exist by now, and the plain name wins for both languages.
    for (int lang : {0, 10000}) {
        instLangOffset = lang;
        EXPECT_EQ(FindInstallList(cd), cd + "INSTALL.INI") << lang;
    }
}

TEST_F(InstList, CdSettings) {
    // Widths 0 and 600 give the default of 300, while 1 and 500 are kept. QV= has no value and
    // still switches qv on, so the presence of the key decides.
    struct Case {
        const char* extra;
        int width;
        bool devicePart, qv;
    } cases[] = {
        {"", 300, false, false},
        {"ProductColumnSize=0\n", 300, false, false},
        {"ProductColumnSize=600\n", 300, false, false},
        {"ProductColumnSize=500\ndevsetup=devsetup.EXE\n", 500, true, false},
        {"ProductColumnSize=1\nQV=\n", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        ASSERT_EQ(read(std::string(kCd) + c.extra), 0);
        EXPECT_EQ(list.columnSize, c.width);
        EXPECT_EQ(list.devicePart, c.devicePart);
        EXPECT_EQ(list.qv, c.qv);
        EXPECT_EQ(list.base, "Base text");
        EXPECT_EQ(list.localFlag, "4");
        EXPECT_EQ(list.toolRoot, "Program Files");
    }
    // Without a list the device part is offered and nothing is read.
    list.path.clear();
    ReadInstallFlags(list);
    EXPECT_TRUE(list.devicePart);
    EXPECT_EQ(ReadInstallIni(list), -1);
}

TEST_F(InstList, ProductsTicksSizesAndLinks) {
    // Package 1 has products 0 to 2 and then a gap at 3, which ends its reading before Product1_4.
    // Explain lines stop at a gap in the same way: Explain2 is absent, so Explain3 is not read.
    ASSERT_EQ(read(std::string(kCd) +
                   "[Package]\n; a comment\n1\n2=second\n"
                   "[Package1]\nPath=tools\\one\nMenu=3\n"
                   "[Product1_0]\nProduct=Tools\nFileSize=1234567\nSubProduct=1, 2,9\n"
                   "Explain0=First line\nExplain1=Second line\nExplain3=not read\nLaunch=bin/go\n"
                   "[Product1_1]\nProduct_eg=Part A\nFileSize_eg=999\nPProduct=0\nDefaultFlag=0\n"
                   "[Product1_2]\nProduct=Part B\nFileSize=2000\nPProduct=0,-1,x,7\n"
                   "[Product1_4]\nProduct=after a gap: not read\nFileSize=1\n"
                   "[Package2]\nPath=two\nDefault=0\n"
                   "[Product2_0]\nProduct=Off\nFileSize=1\nDefaultFlag=1\nSubProduct=0\n"),
              0);
    ASSERT_EQ(list.products.size(), 4u);
    const ProductRecord& t = list.products[0];
    EXPECT_EQ(t.package, 1);
    EXPECT_EQ(t.name, "Tools");
    EXPECT_EQ(t.path, cd + "tools/one");
    // Sizes are whole thousands of bytes, rounded down: 1234567 gives 1234, and 999 further down
    // gives 0.
    EXPECT_EQ(t.size, "1234");
    EXPECT_EQ(t.menu, "3");
    EXPECT_EQ(t.defaultFlag, "1");
    EXPECT_EQ(t.explain, "First line\r\nSecond line");
    EXPECT_EQ(t.launch, "bin/go");
    // A number past the package's products is ignored.
    EXPECT_EQ(t.subs, (std::vector<unsigned>{1, 2}));
    // With the English offset the keys ending in _eg supply the name and the size.
    EXPECT_EQ(list.products[1].name, "Part A");
    EXPECT_EQ(list.products[1].size, "0");
    EXPECT_EQ(list.products[1].defaultFlag, "0");
    EXPECT_EQ(list.products[1].parents, std::vector<unsigned>{0});
    // Of "0,-1,x,7" only 0 remains: -1 and x are not valid numbers, and 7 is past the three
    // products of the package.
    EXPECT_EQ(list.products[2].parents, std::vector<unsigned>{0});
    // Menu belongs to the package and is copied to each of its products; package 2 has no Menu key
    // and gets "0".
    EXPECT_EQ(list.products[2].menu, "3");
    // Default=0: unticked whatever DefaultFlag says; indexes are absolute.
    EXPECT_EQ(list.products[3].package, 2);
    EXPECT_EQ(list.products[3].defaultFlag, "0");
    EXPECT_EQ(list.products[3].menu, "0");
    // SubProduct=0 counts within package 2, whose first product follows the three of package 1, so
    // the stored index is 0 + 3 = 3.
    EXPECT_EQ(list.products[3].subs, std::vector<unsigned>{3});
}

// Indexes past 127 stay positive; a list stops at 200 entries.
TEST_F(InstList, WideIndexesAndLongLists) {
    std::string ini = std::string(kCd) + "[Package]\n1\n[Package1]\nPath=p\n";
    std::string subs;
    // The 250 numbers run from 0 to 139 and then start again at 0, so all of them are valid and
    // only the length limit can shorten the list. Repeated numbers are kept.
    for (int i = 0; i < 250; ++i)
        subs += (i ? "," : "") + std::to_string(i % 140);
    for (int i = 0; i < 140; ++i)
        ini += "[Product1_" + std::to_string(i) + "]\nProduct=P" + std::to_string(i) +
               "\nFileSize=1000\n" + (i == 130 ? "PProduct=129\nSubProduct=" + subs + "\n" : "");
    ASSERT_EQ(read(ini), 0);
    ASSERT_EQ(list.products.size(), 140u);
    EXPECT_EQ(list.products[130].parents, std::vector<unsigned>{129});
    EXPECT_EQ(list.products[130].subs.size(), kInstListMax);
    EXPECT_EQ(list.products[130].subs[139], 139u);
}

TEST_F(InstList, MissingKeysEndTheReadingWithTheirMessage) {
    // The GUI has to be running because a missing key is reported in a message box.
    mvxtest::startGui();
    struct Case {
        const char* ini;
        const char* message;
        size_t products; // read before the message
    } cases[] = {
        {"[CD]\nSP_ProductName=x\n", "INSTALL.INI: no BASE", 0},
        {"[CD]\nBASE=b\n[Package]\n1\n2\n[Package1]\nPath=p\n[Product1_0]\nProduct=A\nFileSize=1\n",
         "INSTALL.INI: no PATH", 1},
        {"[CD]\nBASE=b\n[Package]\n1\n[Package1]\nPath=p\n[Product1_0]\nProduct=A\nFileSize=1\n"
         "[Product1_1]\nProduct=B\n",
         "INSTALL.INI: no FileSize", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        mvxtest::BoxScript boxes;
        // The answer is set before the read, as the box opens inside it and waits for a button.
        boxes.answer(IDOK);
        EXPECT_EQ(read(c.ini), -1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        // The type also carries the button bits, so the mask leaves just the icon to compare.
        EXPECT_EQ(boxes.shown()[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
        // Products read before the fault stay in the list: A survives when package 2 has no Path,
        // and B is not added without its FileSize. The third count would be 2 if the A of the
        // second case had not been dropped at the new read.
        EXPECT_EQ(list.products.size(), c.products);
    }
}

TEST_F(InstList, DevicePackagesAndTheirChips) {
    // Key0 names a folder and not a chip, so it must not appear among the devices.
    std::string keys = "Key0=Dir,(%0)\\DEV\n";
    for (int i = 1; i <= 9; ++i)
        keys += "Key" + std::to_string(i) + "=zCXF010" + std::to_string(i) + ",df010" +
                std::to_string(i) + ".zjq\n";
    // Regist1 repeats zCXF0101 under another file; the total of ten devices below shows that this
    // section adds none.
    write("df/one/ORQSETUP.INI", "[ToolInfo]\nName=ZJQ0, DPK90000\n[Regist0]\nRegist=0,ZJQ0.DEV\n" +
                                     keys + "[Regist1]\nRegist=0,ZJQ0.PM\nKey1=zCXF0101,again\n");
    // English prefers __CSETUP.INI when it has a Name.
    write("df/two/ORQSETUP.INI", "[ToolInfo]\nName=ZJQ0,JAPANESE\n");
    write("df/two/__CSETUP.INI",
          "[ToolInfo]\nName=ZJQ0,DPK90002\n[Regist0]\nRegist=0,ZJQ0.DEV\nKey1=zCXF0101,x\n");
    // The part after the semicolon is the comment of the package, and a line starting with a
    // semicolon is skipped, which leaves two packages.
    read(std::string(kCd) + "devsetup=devsetup.EXE\n[DF]\ndf\\one;sample chips\n;df/no\ndf/two\n");
    ASSERT_EQ(ReadDevicePackages(list), 0);
    ASSERT_EQ(list.packages.size(), 2u);
    const DevicePackage& p = list.packages[0];
    EXPECT_EQ(p.description, cd + "df/one/ORQSETUP.INI");
    // The code is everything after the comma of Name, with the blank kept.
    EXPECT_EQ(p.code, " DPK90000");
    EXPECT_EQ(p.comment, "sample chips");
    // Nine names: three lines of 4, 4 and 1.
    EXPECT_EQ(p.devices,
              " zCXF0101      zCXF0102      zCXF0103      zCXF0104      \r\n"
              " zCXF0105      zCXF0106      zCXF0107      zCXF0108      \r\n"
              " zCXF0109      ");
    EXPECT_EQ(list.packages[1].description, cd + "df/two/__CSETUP.INI");
    EXPECT_EQ(list.packages[1].code, "DPK90002");
    ASSERT_EQ(list.devices.size(), 10u);
    // The tenth entry has the same chip name as the first. Both are kept, and the package index
    // tells them apart.
    EXPECT_EQ(list.devices[9].chip, "zCXF0101");
    EXPECT_EQ(list.devices[9].package, 1u);
    instLangOffset = 0;
    // The second read replaces the packages of the first; if it appended, entry 1 would still hold
    // the English code.
    ASSERT_EQ(ReadDevicePackages(list), 0);
    EXPECT_EQ(list.packages[1].code, "JAPANESE");
}

TEST_F(InstList, DamagedPackagesAreRefusedWithTheirMessage) {
    mvxtest::startGui();
    // The cases fail at successive steps: no description file, a Name without a comma, and a chip
    // key without a comma. The message quotes the offending value.
    struct Case {
        const char* description; // null: none
        const char* message;
    } cases[] = {
        {nullptr, "DF ORQSETUP.INI: no file"},
        {"[ToolInfo]\nName=ZJQ0 DPK90000\n", "DF ORQSETUP.INI: illegal NAME=ZJQ0 DPK90000"},
        {"[ToolInfo]\nName=ZJQ0,DPK90000\n[Regist0]\nRegist=0,K\nKey1=nocomma\n",
         "DF ORQSETUP.INI: illegal KEY=nocomma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The folder is made anew so that no description of the case before remains in it.
        std::filesystem::remove_all(cd + "pkg");
        std::filesystem::create_directories(cd + "pkg");
        if (c.description) write("pkg/ORQSETUP.INI", c.description);
        read(std::string(kCd) + "[DF]\npkg\n");
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(ReadDevicePackages(list), -1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
    }
}

TEST(InstFormat, Thousands) {
    // 123456 checks that a length divisible by three gets no leading comma, and the empty text
    // stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"0", "0"}, {"123", "123"}, {"1234", "1,234"},
        {"123456", "123,456"}, {"1234567", "1,234,567"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FormatThousands(in), out) << in;
}

TEST(InstToolRoot, RegisteredOrTheDefaultWithTheNoToolsFlag) {
    const char* d = std::getenv("MVX_TEST_DIR");
    const std::string data = std::string(d ? d : "/tmp") + "/data";
    // The default root lies below XDG_DATA_HOME, so the test points it to its own folder.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    bool noTools = false;
    EXPECT_EQ(GetToolRootDir("Program Files", noTools), data + "/ORQ Electronics Tools");
    EXPECT_TRUE(noTools);
    EXPECT_EQ(GetToolRootDir("ORQTools32", noTools), data + "/ORQTools32");
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\ORQ Tools\\Installer\\Settings", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // The size of 5 is the four characters of "/old" and the closing zero.
    RegSetValueExA(k, "RootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>("/old"), 5);
    RegCloseKey(k);
    EXPECT_EQ(GetToolRootDir("ORQTools32", noTools), "/old");
    // The flag was true after the earlier calls, so the function also has to clear it when a
    // registered root is found.
    EXPECT_FALSE(noTools);
    // The value stored above answers for "ORQTools32" only; "Program Files" still gives the
    // default folder and sets the flag again.
    EXPECT_EQ(GetToolRootDir("Program Files", noTools), data + "/ORQ Electronics Tools");
    EXPECT_TRUE(noTools);
}

TEST(InstDiskFree, AbsolutePathsOnly) {
    const char* d = std::getenv("MVX_TEST_DIR");
    const std::string dir = d ? d : "/tmp";
    // The folder need not exist yet, so the user can be shown the space for a destination that
    // set-up will create.
    EXPECT_GT(GetDiskFreeKB(dir + "/not/yet/made"), 0u);
    // Zero stands for a path that is not absolute, the empty one included.
    EXPECT_EQ(GetDiskFreeKB("relative/path"), 0u);
    EXPECT_EQ(GetDiskFreeKB(""), 0u);
}

} // namespace
