// The hand-shake file's [MODE] for one package, the set-up program's
// answers and its command line.
#include "inst_handshake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The folder comes from MVX_TEST_DIR, with /tmp as the fallback when the variable is not set.
std::string testDir() {
    const char* d = std::getenv("MVX_TEST_DIR");
    return d ? d : "/tmp";
}

// The default "(none)" keeps an absent key apart from one that is present but empty.
std::string mode(const std::string& file, const char* key) {
    char buf[256] = "";
    GetPrivateProfileStringA("MODE", key, "(none)", buf, sizeof buf, file.c_str());
    return buf;
}

// Products 0 to 2 form package 1 with menu 5 and ticks 0, 1, 1; product 3 is alone in package 2
// and unticked.
InstallList twoPackages() {
    InstallList l;
    l.base = "Base";
    l.spName = "Set";
    l.localFlag = "2";
    for (int i = 0; i < 4; ++i) {
        ProductRecord r;
        r.package = i < 3 ? 1 : 2;
        r.menu = i < 3 ? "5" : "0";
        r.defaultFlag = i == 1 || i == 2 ? "1" : "0";
        l.products.push_back(r);
    }
    return l;
}

TEST(InstHandshake, ThePathIsTheWindowsFolders) {
    char dir[300] = "";
    GetWindowsDirectoryA(dir, sizeof dir);
    EXPECT_EQ(HandshakePath(), std::string(dir) + "/VURIRAVE.INI");
}

TEST(InstHandshake, ModeOfOnePackage) {
    const std::string file = testDir() + "/VURIRAVE.INI";
    const InstallList l = twoPackages();
    // The range is half open: 0 to 3 covers products 0, 1 and 2, so Product3 must be absent from
    // the file.
    ASSERT_TRUE(WriteHandshakeMode(l, 0, 3, "/opt/orq tools", file));
    EXPECT_EQ(mode(file, "Product0"), "0");
    EXPECT_EQ(mode(file, "Product1"), "1");
    EXPECT_EQ(mode(file, "Product2"), "1");
    EXPECT_EQ(mode(file, "Product3"), "(none)");
    EXPECT_EQ(mode(file, "BASE"), "Base");
    EXPECT_EQ(mode(file, "SP_ProductName"), "Set");
    EXPECT_EQ(mode(file, "DIR"), "/opt/orq tools");
    EXPECT_EQ(mode(file, "License"), "2");
    EXPECT_EQ(mode(file, "MENU"), "5");
    // Without this removal the file of the first call would still exist and the last check would
    // fail.
    std::filesystem::remove(file);
    // A package with nothing ticked leaves no file.
    EXPECT_FALSE(WriteHandshakeMode(l, 3, 4, "/d", file));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(InstHandshake, TheSetUpProgramsAnswers) {
    // A key ending in 2 wins over the plain one when it has a value: INSTALL2=2 hides INSTALL=1,
    // but an empty INSTALL2 lets INSTALL=1 count. DONE2=x and REBOOT=yes show that those two need
    // not be 1.
    struct Case {
        const char* text;
        bool installed, done, reboot;
    } cases[] = {
        {"", false, false, false},
        {"[RETURN]\nDONE=1\nINSTALL=1\n", true, true, false},
        {"[RETURN]\nDONE2=x\nINSTALL2=2\nINSTALL=1\n", false, true, false},
        {"[RETURN]\nINSTALL2=\nINSTALL=1\nREBOOT2=1\n", true, false, true},
        {"[RETURN]\nDONE=1\nREBOOT=yes\n[STATUS]\nINEXEC=1\n", false, true, true},
    };
    const std::string file = testDir() + "/answers.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // it is read back.
        std::ofstream(file) << c.text;
        const SetupAnswer a = ReadSetupAnswer(file);
        EXPECT_EQ(a.installed, c.installed);
        EXPECT_EQ(a.done, c.done);
        EXPECT_EQ(a.reboot, c.reboot);
    }
}

TEST(InstHandshake, CommandLine) {
    // The flag selects -a1 or -a2, and the quotes keep a folder with a blank in one argument.
    EXPECT_EQ(SetupCommandLine("/cd/tool one", false), "\"/cd/tool one/SETUP.EXE\" /z\"-a1\" /runas");
    EXPECT_EQ(SetupCommandLine("/cd/two", true), "\"/cd/two/SETUP.EXE\" /z\"-a2\" /runas");
}

} // namespace
