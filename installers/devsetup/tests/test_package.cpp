/*
 * Reads package descriptions and file lists and checks what CPackageSetup makes of them, from the
 * sample package to damaged input. ReadSetupIni comes first, because its products, directories and
 * sections decide which lines of SETUP.INF ReadSetupInf takes and where those files go. The two
 * report failure differently: 0 from the first, -1 from the second, whose other results are file
 * counts. Tests work on the global dfPackage and steer it through dfOptions.
 */
#include "df_fixture.h"
#include "pkg_fixture.h"
#include "pkg_setup.h"

#include <guitest.h>

#include <functional>

using namespace dftest;
using namespace pkgtest;

// Each test starts with a newly written sample package and an empty dfPackage that already knows
// its root.
class DfPackage : public DfTest {
  protected:
    void SetUp() override {
        DfTest::SetUp();
        dfOptions = DfOptions{};
        pkg = base + "/pkg";
        std::filesystem::remove_all(pkg);
        ini = makePackage(pkg);
        // Replaces the whole object, so the root has to be set after this line or it would be
        // lost.
        dfPackage = CPackageSetup{};
        dfPackage.SetRootDir(base + "/root");
    }
    // dfOptions outlives the fixture; an oFlag left on would change what later tests in the same
    // process read.
    void TearDown() override { dfOptions = DfOptions{}; }
    // A description of ToolInfo and TEXT only.
    std::string writeIni(const std::string& text) {
        // The path is the same on each call, so a new description overwrites the one before it.
        const std::string p = base + "/one/ORQSETUP.INI";
        writeText(p, text);
        return p;
    }
    std::string pkg, ini;
};

namespace {

// About the least that ReadSetupIni accepts: DamagedDescriptionsAreRefused shows that it fails
// without Name or without Group.
const char kTool[] = "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\n";

} // namespace

TEST_F(DfPackage, ReadsTheSamplePackage) {
    ASSERT_EQ(dfPackage.ReadSetupIni(ini), 1);
    EXPECT_EQ(dfPackage.series, "ZJQ0");
    EXPECT_EQ(dfPackage.ProductCode(), "DPK90000");
    EXPECT_EQ(dfPackage.Agree(), 1);
    EXPECT_EQ(dfPackage.uninstaller, "DFUNINST.EXE");
    ASSERT_EQ(dfPackage.ProductCount(), 3u);
    EXPECT_EQ(dfPackage.ProductName(1), "Device files B");
    EXPECT_EQ(dfPackage.ProductSelected(0), 1);
    EXPECT_EQ(dfPackage.ProductSelected(1), 0);
    EXPECT_EQ(dfPackage.ProductSelected(2), 1); // "@" default reads empty: 1
    EXPECT_EQ(dfPackage.ProductExclusive(1), 1);
    EXPECT_EQ(dfPackage.ProductExclusive(2), 0);
    // Without /O the DOC entry keeps its number and matches nothing.
    ASSERT_EQ(dfPackage.sections.size(), 4u);
    EXPECT_EQ(dfPackage.sections[2].product, -1);
    EXPECT_EQ(dfPackage.sections[3].name, "MICRO");
    EXPECT_EQ(dfPackage.sections[3].subDir, "micro");
    ASSERT_EQ(dfPackage.regKeys.size(), 2u);
    // Kept as written; the macro is not expanded when the description is read.
    EXPECT_EQ(dfPackage.regKeys[0].dir, "(%0)\\DEV");
    ASSERT_EQ(dfPackage.regKeys[0].values.size(), 1u);
    EXPECT_EQ(dfPackage.regKeys[0].values[0].name, "uPDA");
    EXPECT_TRUE(dfPackage.shortcuts.empty());

    const std::string dev = base + "/devdir";
    ASSERT_EQ(dfPackage.ReadSetupInf(pkg + "/SETUP.INF", dev), 3);
    // Disks written in falling order: both known.
    EXPECT_EQ(dfPackage.highestDisk, 1);
    // Disks are numbered from 1 in SETUP.INF but from 0 here, so a file with disk 1 below comes
    // from the second disk.
    EXPECT_EQ(dfPackage.disks[0].tagFile, "DISK1.TAG");
    EXPECT_EQ(dfPackage.disks[1].path, "disk2");
    const auto& f = dfPackage.files;
    EXPECT_EQ(f[0].source, "DFA0001.DEV"); // README.TXT of a DF section left out
    EXPECT_EQ(f[0].destDir, dev);
    EXPECT_EQ(f[1].source, "DFA0002.DEV");
    EXPECT_EQ(f[1].dest, ""); // the same name: no rename
    EXPECT_EQ(f[1].disk, 1);
    EXPECT_EQ(f[2].section, "MICRO"); // DFB's product not selected, DOC skipped
    EXPECT_EQ(f[2].source, "sub/MICRO.BIN");
    EXPECT_EQ(f[2].dest, "MICRO.DAT");
    EXPECT_EQ(f[2].destDir, base + "/root/DATA/micro");
    // A product's folder is known once SETUP.INF has been read: the device folder for product 0,
    // and root, directory and subfolder joined for product 2.
    EXPECT_EQ(dfPackage.ProductDestDir(0), dev);
    EXPECT_EQ(dfPackage.ProductDestDir(2), base + "/root/DATA/micro");
}

TEST_F(DfPackage, OptionOReadsEverything) {
    dfOptions.oFlag = true;
    // The fourth field of InfSect0 is a directory number: 1 picks Dir1, "bin", so MAN.TXT is bound
    // for root/bin. DOC is the section that is skipped without the option.
    const std::string p = writeIni(std::string(kTool) +
                                   "[Product]\nProduct0=P,-,-,1\n"
                                   "[DirName]\nDir0=R,@\nDir1=B,bin\n"
                                   "[InfSect]\nInfSect0=0,DOC,-,1,\n"
                                   "[ICON]\nIcon0=0,Manual,0,man.txt\n");
    ASSERT_EQ(dfPackage.ReadSetupIni(p), 1);
    EXPECT_EQ(dfPackage.sections[0].name, "DOC");
    ASSERT_EQ(dfPackage.shortcuts.size(), 1u);
    EXPECT_EQ(dfPackage.shortcuts[0].name, "Manual");
    // The last field is the file's size, which must not be empty or 0. Disk 1 is accepted here
    // without a media section.
    writeText(base + "/one/SETUP.INF", "[DOC]\n1,MAN.TXT,,,,,,,,,,,,,,3\n");
    ASSERT_EQ(dfPackage.ReadSetupInf(base + "/one/SETUP.INF", base + "/dev"), 1);
    EXPECT_EQ(dfPackage.files[0].destDir, base + "/root/bin");
}

// The counts fit a list that is cut at the first product whose last field does not suit the code,
// not one that is filtered. In the first row both products go, although the second carries the
// same 4 as the leading product of the next row, where one remains. In the third row the cut falls
// at the 2, leaving two.
TEST_F(DfPackage, ProductNarrowing) {
    struct Case {
        const char* code;
        const char* products;
        unsigned count;
    } cases[] = {
        {"DPK12345", "Product0=A,-,-,1\nProduct1=B,-,-,4\n", 0},
        {"DPK12345", "Product0=A,-,-,4\nProduct1=B,-,-,1\nProduct2=C,-,-,4\n", 1},
        {"DPK90102", "Product0=A,-,-,1\nProduct1=B,-,-,4\nProduct2=C,-,-,2\n", 2},
    };
    for (const Case& c : cases) {
        const std::string p = writeIni(std::string("[ToolInfo]\nName=ZJQ0,") + c.code +
                                       "\nGroup=G\n[Product]\n" + c.products);
        // The same object is read again for each row, so a read has to start its product list
        // afresh; if counts added up, the last row would give 3.
        ASSERT_EQ(dfPackage.ReadSetupIni(p), 1);
        EXPECT_EQ(dfPackage.ProductCount(), c.count) << c.code << " " << c.products;
    }
}

TEST_F(DfPackage, TooManyEntriesAreReportedAndTheRestRead) {
    std::string products = "[Product]\n", regs;
    // Nine products against room for eight, and eleven registry keys against room for ten.
    for (int i = 0; i < 9; ++i)
        products += "Product" + std::to_string(i) + "=P,-,-,4\n";
    for (int i = 0; i < 11; ++i)
        regs += "[Regist" + std::to_string(i) + "]\nRegist=0,K" + std::to_string(i) + "\n";
    // The fixture does not start the GUI, and this is the test here that expects message boxes.
    mvxtest::startGui();
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    const std::string p =
        writeIni(std::string(kTool) + products + "[DirName]\nDir0=R,@\n" + regs);
    ASSERT_EQ(dfPackage.ReadSetupIni(p), 1);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Too Many Product in ORQSETUP.INI!");
    EXPECT_EQ(boxes.shown()[1].text, "Too Many Regist in ORQSETUP.INI!");
    EXPECT_EQ(dfPackage.ProductCount(), 8u);
    // The directory section stands between the two that overflow, so reading it shows that the
    // first report did not end the read.
    EXPECT_EQ(dfPackage.dirs.size(), 1u);
    EXPECT_EQ(dfPackage.regKeys.size(), 10u);
}

// A damaged description is refused whole; names never lead out of their folders.
TEST_F(DfPackage, DamagedDescriptionsAreRefused) {
    // The same option under which OptionOReadsEverything takes in an [ICON] section, which some
    // rows below rely on.
    dfOptions.oFlag = true;
    // The rows cover a missing Name or Group, a path in the product code or uninstaller name,
    // folders that climb or are absolute, a directory number with no entry, and shortcut names,
    // targets and registry keys that climb. In "x\..\.." the first step goes down one level and
    // the next two go up, ending above the start, so looking at the first part alone would not be
    // enough.
    const char* cases[] = {
        "[ToolInfo]\nGroup=G\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\n",
        "[ToolInfo]\nName=ZJQ0,../DPK\nGroup=G\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\nUnInst=..\\evil.exe\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\nUnInst=..\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\n[DirName]\nDir0=R,@\nDir1=U,..\\up\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\n[DirName]\nDir0=R,/etc\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\n[DirName]\nDir0=R,@\n"
        "[InfSect]\nInfSect0=0,A,-,0,x\\..\\..\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\n[DirName]\nDir0=R,@\n"
        "[InfSect]\nInfSect0=0,A,-,5,\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\n[DirName]\nDir0=R,@\n"
        "[InfSect]\nInfSect0=0,A,-,0,\n[ICON]\nIcon0=0,..\\Link,0,a.exe\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\n[DirName]\nDir0=R,@\n"
        "[InfSect]\nInfSect0=0,A,-,0,\n[ICON]\nIcon0=0,Link,0,..\\..\\a.exe\n",
        "[ToolInfo]\nName=ZJQ0,DPK90000\nGroup=G\n[Regist0]\nRegist=0,..\\..\\Other\n",
    };
    for (const char* c : cases)
        EXPECT_EQ(dfPackage.ReadSetupIni(writeIni(c)), 0) << c;
    // A description that cannot be opened gives the same 0 as a damaged one.
    EXPECT_EQ(dfPackage.ReadSetupIni(base + "/none/ORQSETUP.INI"), 0);
}

TEST_F(DfPackage, DamagedFileListsFailWhole) {
    // The sections named in the description must be known first, since lines of SETUP.INF are read
    // through them.
    ASSERT_EQ(dfPackage.ReadSetupIni(ini), 1);
    // A good media entry and an open [DFA] section, so the rows built on it fail because of their
    // file lines.
    const std::string media = "[Source Media Descriptions]\n\"1\",\"D\",\"T\",\"\"\n[DFA]\n";
    // The first five rows break the media section: disk numbers 0 and 11, a tag file of "..", and
    // disk folders that are absolute or climb. The others break file lines through an empty or
    // zero size, a source or new name that leaves its folder, or disk 12. Two rows have a good DFA
    // line before a bad MICRO line and must still give -1, not a count of 1.
    const std::string cases[] = {
        "[Source Media Descriptions]\n\"0\",\"D\",\"T\",\"\"\n",
        "[Source Media Descriptions]\n\"11\",\"D\",\"T\",\"\"\n",
        "[Source Media Descriptions]\n\"1\",\"D\",\"..\",\"\"\n",
        "[Source Media Descriptions]\n\"1\",\"D\",\"T\",\"\\abs\"\n",
        "[Source Media Descriptions]\n\"1\",\"D\",\"T\",\"..\"\n",
        media + "1,DFA0001.DEV,,,,,,,,,,,,,,0\n",
        media + "1,DFA0001.DEV,,,,,,,,,,,,,,\n",
        media + "1,DFA0001.DEV,,,,,,,,,,,,,,80\n[MICRO]\n1,..\\M.BIN,,,,,,,,,,,,,,80\n",
        media + "1,DFA0001.DEV,,,,,,,,,,,,,,80\n[MICRO]\n1,/etc/M.BIN,,,,,,,,,,,,,,80\n",
        media + "1,DFA0001.DEV,,,,,,,,,,..\\DFX.DEV,,,,80\n",
        media + "1,DFA0001.DEV,,,,,,,,,,..,,,,80\n",
        media + "12,DFA0001.DEV,,,,,,,,,,,,,,80\n",
    };
    for (const std::string& c : cases) {
        writeText(base + "/bad/SETUP.INF", c);
        EXPECT_EQ(dfPackage.ReadSetupInf(base + "/bad/SETUP.INF", base + "/dev"), -1) << c;
    }
    EXPECT_EQ(dfPackage.ReadSetupInf(base + "/missing/SETUP.INF", base + "/dev"), -1);
}

// Fields count from 0 and lose blanks and tabs at both ends; a missing field and a lone "@" are
// empty. A field is cut at 99 characters and the whole value at 119. With 117 letters the comma is
// character 118 and a single "b" still fits as character 119; with 120 letters the comma itself is
// cut off, so field 1 is empty.
TEST(DfPackageField, Fields) {
    struct Case {
        std::string value;
        int n;
        std::string field;
    } cases[] = {
        {"a, b ,\tc\t", 1, "b"},
        {"a, b ,\tc\t", 2, "c"},
        {"a,b", 2, ""},
        {"a, @ ,c", 1, ""},
        {"a,@x", 1, "@x"},
        {"x," + std::string(150, 'f'), 1, std::string(99, 'f')},
        {std::string(117, 'a') + ",bbb", 1, "b"},
        {std::string(120, 'a') + ",bbb", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPackageSetup::GetField(c.value, c.n), c.field) << c.value << " " << c.n;
}

TEST_F(DfPackage, ExpandsDirectoryMacros) {
    const std::string p =
        writeIni(std::string(kTool) + "[DirName]\nDir0=R,@\nDir1=B,bin\nDir2=D,data\\x\n");
    ASSERT_EQ(dfPackage.ReadSetupIni(p), 1);
    const std::string root = base + "/root";
    char win[300] = "";
    GetWindowsDirectoryA(win, sizeof win);
    // "(%n)" becomes the folder of entry n of [DirName], with "@" meaning the root itself, while
    // 90 and 91 give the Windows folder and its system folder. Numbers without an entry, unclosed
    // brackets and non-digits stay as written. Backslashes turn into slashes and the result is cut
    // at 259 characters, as the last row shows.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"(%0)\\bin", root + "/bin"},
        {"(%2)", root + "/data/x"},
        {"(%7)", "(%7)"},
        {"(%3)", "(%3)"},
        {"(%90)", win},
        {"(%91)", std::string(win) + "/system"},
        {"(x)(%0", "(x)(%0"},
        {"(%)(%a)", "(%)(%a)"},
        {"a(%1)b(%1)", "a" + root + "/binb" + root + "/bin"},
        {"(%0)" + std::string(300, 'z'), (root + std::string(300, 'z')).substr(0, 259)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dfPackage.ExpandPath(c.in), c.out) << c.in;
}

TEST_F(DfPackage, DeviceDirFromTheRegistry) {
    ASSERT_EQ(dfPackage.ReadSetupIni(ini), 1);
    // With nothing registered for the series, the folder falls back to DEV below the root.
    EXPECT_EQ(dfPackage.GetDevDir(), base + "/root/DEV");
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(dfRegRoot, (std::string(kDfDidavoKey) + "\\ZJQ0.DEV").c_str(), 0,
                              nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::string dir = base + "/registered";
    RegSetValueExA(k, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                   DWORD(dir.size() + 1));
    RegCloseKey(k);
    // The registered folder now wins without reading the package again, so the registry is
    // consulted on each call.
    EXPECT_EQ(dfPackage.GetDevDir(), dir);
}
