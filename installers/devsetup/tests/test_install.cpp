/*
 * Installs a generated sample package into scratch folders and checks the copied files, the
 * registry and the uninstall log, along with shortcut writing, the agreement list and the source
 * folder of a description. The steps share the global dfPackage: read() fills it from ORQSETUP.INI
 * and then SETUP.INF, RunCopy copies the files and sets the log path, and DoRegSet and DoUninstSet
 * then add their own sections to that log. A test that leaves out RunCopy has to set logPath
 * itself before it looks at the log.
 */
#include "df_fixture.h"
#include "pkg_fixture.h"
#include "pkg_install.h"
#include "pkg_setup.h"
#include "pkg_wizard.h"
#include "reg_fixture.h"

#include <guitest.h>

using namespace dftest;
using namespace pkgtest;

namespace {

// A key that does not exist reads as "(no key)", which is how a test tells that nothing was
// registered.
std::string regValue(HKEY root, const std::string& key, const char* name) {
    return regtest::getText(key, name, root);
}

// The log is an INI file, so an entry is looked up by section and key, with installed paths
// serving as keys under "Files". "(none)" stands for a missing entry. The path is taken from
// dfPackage at the time of the call.
std::string logValue(const char* section, const std::string& key) {
    char buf[1024] = "";
    GetPrivateProfileStringA(section, key.c_str(), "(none)", buf, sizeof buf,
                             dfPackage.logPath.c_str());
    return buf;
}

// Ends in the sample package's product code and has to change together with it.
const char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORQ DPK90000";

} // namespace

class DfInstall : public DfTest {
  protected:
    void SetUp() override {
        DfTest::SetUp();
        mvxtest::startGui();
        // Sends registry writes to a file below base, those under HKEY_LOCAL_MACHINE included.
        setenv("MVX_REGISTRY", (base + "/install.reg").c_str(), 1);
        // The options are global to the process; without this, the oFlag set by the shortcut test
        // would carry over to the next test.
        dfOptions = DfOptions{};
        pkg = base + "/pkg";
        root = base + "/root";
        dev = base + "/dev";
        std::filesystem::remove_all(pkg);
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(dev);
    }
    // FILES is the number of files that ReadSetupInf must select. The root is set before reading
    // because destination folders are worked out during the read.
    void read(const PkgOptions& o = {}, int files = 3) {
        dfPackage = CPackageSetup{};
        dfPackage.SetRootDir(root);
        ASSERT_EQ(dfPackage.ReadSetupIni(makePackage(pkg, o)), 1);
        ASSERT_EQ(dfPackage.ReadSetupInf(pkg + "/SETUP.INF", dev), files);
    }
    std::string pkg, root, dev;
};

TEST_F(DfInstall, InstallsFilesKeysAndTheUninstallLog) {
    read();
    // An empty string is success; a cancelled disk prompt gives "*" instead.
    ASSERT_EQ(RunCopy(pkg), "");
    EXPECT_EQ(readBytes(dev + "/DFA0001.DEV"), readBytes(pkg + "/DFA0001.DEV"));
    // The disk's folder is part of the source path only: disk2/DFA0002.DEV lands directly in the
    // device folder.
    EXPECT_EQ(readBytes(dev + "/DFA0002.DEV"), readBytes(pkg + "/disk2/DFA0002.DEV"));
    EXPECT_FALSE(std::filesystem::exists(dev + "/DFB0001.DEV")); // product not chosen
    // Copied under its own name, then renamed to its destination name.
    EXPECT_TRUE(std::filesystem::exists(root + "/DATA/micro/MICRO.DAT"));
    EXPECT_FALSE(std::filesystem::exists(root + "/DATA/micro/MICRO.BIN"));
    EXPECT_TRUE(std::filesystem::exists(root + "/setup/DFUNINST.EXE"));
    EXPECT_EQ(dfPackage.logPath, root + "/setup/DPK90000.dfu");
    EXPECT_EQ(logValue("Files", dev + "/DFA0002.DEV"), "1");
    EXPECT_EQ(logValue("Files", root + "/DATA/micro/MICRO.DAT"), "1");

    ASSERT_EQ(DoRegSet(dev), 1);
    const std::string didavo = kDfDidavoKey;
    // The "(%0)" style macros of the description are expanded by the time values reach the
    // registry, so real paths are compared here.
    EXPECT_EQ(regValue(dfRegRoot, didavo + "\\ZJQ0.DEV", "Dir"), dev);
    EXPECT_EQ(regValue(dfRegRoot, didavo + "\\ZJQ0.DEV", "uPDA"), "Updated");
    EXPECT_EQ(regValue(dfRegRoot, didavo + "\\ZJQ0.PM", "Data"), root + "/DATA/micro");
    EXPECT_EQ(logValue("Registry", "$Entry"), didavo + "\\ZJQ0.PM"); // the last key
    EXPECT_EQ(logValue("Registry", "uPDA"), "1");

    ASSERT_EQ(DoUninstSet(), 1);
    // One flag per product, chosen or not. Product1 is the one left out, which is also why
    // DFB0001.DEV was not copied above.
    EXPECT_EQ(logValue("Product", "Product0"), "1");
    EXPECT_EQ(logValue("Product", "Product1"), "0");
    EXPECT_EQ(logValue("Product", "Product2"), "1");
    EXPECT_EQ(regValue(HKEY_LOCAL_MACHINE, kUninstall, "DisplayName"), "ORQ DPK90000");
    EXPECT_EQ(regValue(HKEY_LOCAL_MACHINE, kUninstall, "UninstallString"),
              root + "/setup/DFUNINST.EXE " + root + "/setup/DPK90000.dfu");
}

TEST_F(DfInstall, CancelledDiskPromptKeepsEarlierDisks) {
    read();
    // The tag file is how a disk is recognised. Without it RunCopy asks for disk 2, after disk 1
    // has already been copied; cancelling does not take those files back.
    std::filesystem::remove(pkg + "/disk2/DISK2.TAG");
    mvxtest::BoxScript boxes;
    boxes.answer(IDCANCEL);
    EXPECT_EQ(RunCopy(pkg), "*");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Change Disk");
    EXPECT_EQ(boxes.shown()[0].text, "Please change disk.\n\nDisk 2");
    EXPECT_TRUE(std::filesystem::exists(dev + "/DFA0001.DEV"));
    EXPECT_FALSE(std::filesystem::exists(dev + "/DFA0002.DEV"));
}

TEST_F(DfInstall, WithoutUninstallerNoLogButEverythingElse) {
    read(PkgOptions{false, ""});
    ASSERT_EQ(RunCopy(pkg), "");
    EXPECT_TRUE(std::filesystem::exists(dev + "/DFA0001.DEV"));
    ASSERT_EQ(DoRegSet(dev), 1);
    EXPECT_EQ(regValue(dfRegRoot, std::string(kDfDidavoKey) + "\\ZJQ0.DEV", "Dir"), dev);
    // Still reports success, but with no uninstaller in the package it creates neither the setup
    // folder nor the Uninstall key.
    ASSERT_EQ(DoUninstSet(), 1);
    EXPECT_FALSE(std::filesystem::exists(root + "/setup"));
    EXPECT_EQ(regValue(HKEY_LOCAL_MACHINE, kUninstall, "DisplayName"), "(no key)");
}

TEST_F(DfInstall, ShortcutsBecomeDesktopEntries) {
    // Has to be set before read(), since the option decides which sections are taken in. The DOC
    // section then counts too, giving 4 files instead of 3.
    dfOptions.oFlag = true;
    read(PkgOptions{true, "[ICON]\nIcon0=2,Micro Data,3,MICRO.DAT\n"}, 4);
    // Desktop entries go to applications/<group> below this folder, so the user's own menu stays
    // untouched.
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(dfRegRoot, kDfSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    // 10 is the nine characters of "ORQ Tools" plus the closing null. This registered group names
    // the menu folder.
    RegSetValueExA(k, "Group", 0, REG_SZ, reinterpret_cast<const BYTE*>("ORQ Tools"), 10);
    RegCloseKey(k);
    // RunCopy has not run here, so the log path is set by hand. MICRO.DAT does not exist either;
    // the entry is written without it.
    dfPackage.logPath = root + "/setup/DPK90000.dfu";
    ASSERT_EQ(DoIconSet(), 1);
    const std::string link = base + "/data/applications/ORQ Tools/Micro Data";
    std::ifstream in(link + ".desktop");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=Micro Data\nExec=\"" + root +
                        "/DATA/micro/MICRO.DAT\"\n");
    // The log keeps the ".lnk" name although the file on disk ends in ".desktop".
    EXPECT_EQ(logValue("Files", link + ".lnk"), "1");
}

// A target with characters of the quoting and a field code's "%" stays one
// literal argument.
TEST_F(DfInstall, DesktopEntryQuotesItsTarget) {
    const std::string link = base + "/odd";
    // Two layers of escaping apply in turn. Quoting the argument turns a quote into \" and a
    // backslash into two; escaping the string value then doubles each backslash, so the quote ends
    // up with two in front and the single backslash becomes four. The percent sign is doubled to
    // keep it from starting a field code.
    MakeShortcut("/t/a b\"$`%\\c", link + ".lnk", "Odd");
    std::ifstream in(link + ".desktop");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, R"([Desktop Entry]
Type=Application
Name=Odd
Exec="/t/a b\\"\\$\\`%%\\\\c"
)");
}

// The agreement's list file and its errors, each declined with a plain message.
TEST_F(DfInstall, AgreementListErrorsDecline) {
    struct Case {
        const char* lst;     // SETUP.LST, or null for none
        const char* lstE;    // SETUP_E.LST, or null
        // An empty message stands for the "No Agree line" text, which is shown without a path. In
        // a list line the part before "=" is the file to open, so "..=AGREE.TXT" names no usable
        // file and counts as no line.
        const char* message; // after the package folder
    } cases[] = {
        {nullptr, nullptr, "SETUP_E.LST not found !"},
        {"AGREE.TXT\n", nullptr, ""},
        {"[X]\nX=NONE.TXT\n", nullptr, ""},
        {nullptr, "MISSING.TXT=AGREE.TXT\n", "MISSING.TXT Open error"},
        {"..=AGREE.TXT\n", nullptr, ""},
    };
    CWnd parent;
    for (const Case& c : cases) {
        // Emptied for each row, so a list file of the row before cannot be picked up.
        std::filesystem::remove_all(pkg);
        std::filesystem::create_directories(pkg);
        if (c.lst) writeText(pkg + "/SETUP.LST", c.lst);
        if (c.lstE) writeText(pkg + "/SETUP_E.LST", c.lstE);
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(ShowAgreement(&parent, pkg + "/"), 0) << c.message;
        ASSERT_EQ(boxes.shown().size(), 1u);
        const std::string want = *c.message ? pkg + "/" + c.message
                                            : std::string("No Agree line in LST file\xEF\xBC\x81");
        EXPECT_EQ(boxes.shown()[0].text, want);
    }
}

// Keeps the text up to the last separator or drive colon and turns backslashes into slashes. "A:"
// gets no slash added, because "A:" and "A:/" are different places.
TEST(DfWizard, SourceDirOfADescription) {
    EXPECT_EQ(dfSourceDirOf("/media/cd/ORQSETUP.INI"), "/media/cd/");
    EXPECT_EQ(dfSourceDirOf("A:ORQSETUP.INI"), "A:");
    EXPECT_EQ(dfSourceDirOf("A:\\ORQSETUP.INI"), "A:/");
}
