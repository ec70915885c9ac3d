/*
 * Checks how the setup program finds its settings: switches on the command line, the INI file
 * beside the executable, the registry root that file selects, and the language taken from the
 * locale. The parser returns a DfOptions by value, while the registry root is the global
 * dfRegRoot, which dfLoadRegRoot sets and dfRootDir then reads. Tests of that root therefore
 * depend on what dfRegRoot holds at each call.
 */
#include "df_fixture.h"

#include <windows.h>

using namespace dftest;

// Switches ignore case and a later /L replaces an earlier one, so "/LE /LJ" gives 0. Unknown
// letters, a bare slash, plain words and a language switch with extra letters such as "/LJE"
// change nothing. "/Atext" still counts as /A, and a newline separates switches as a blank does.
TEST(DevsetupOptions, CommandLineTable) {
    struct Case {
        const char* line;
        // -1 means that no valid language switch was given; 0 is a real choice, the one /LJ makes.
        int lang;
        const char* package;
        // In this order they are set by /A, /B, /F and /O. Floppy works the other way round: it
        // starts true and /F clears it.
        bool automatic, ask, floppy, o;
    } cases[] = {
        {"", -1, "", false, false, true, false},
        {"/le", 10000, "", false, false, true, false},
        {"/LE", 10000, "", false, false, true, false},
        {"/lj", 0, "", false, false, true, false},
        {"/LX", -1, "", false, false, true, false},
        {"/LJE", -1, "", false, false, true, false},
        {"/LE /LJ", 0, "", false, false, true, false},
        {"/X\"\"", -1, "", false, false, true, false},
        {"/X", -1, "", false, false, true, false},
        {"/X\"/media/cd/DF ZJQ0/OrqSetup.ini\"", -1, "/media/cd/DF ZJQ0/OrqSetup.ini", false,
         false, true, false},
        {"/x/Media/Cd/ORQSETUP.INI /a", -1, "/Media/Cd/ORQSETUP.INI", true, false, true, false},
        {"/A /B /F /O", -1, "", true, true, false, true},
        {"/Atext\tfoo\n/b", -1, "", true, true, true, false},
        {"plain /Q /", -1, "", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const DfOptions o = dfParseCommandLine(c.line);
        EXPECT_EQ(o.lang, c.lang);
        EXPECT_EQ(o.package, c.package);
        EXPECT_EQ(o.automatic, c.automatic);
        EXPECT_EQ(o.askInAuto, c.ask);
        EXPECT_EQ(o.floppy, c.floppy);
        EXPECT_EQ(o.oFlag, c.o);
    }
}

TEST(DevsetupOptions, ArgumentsWithBlanksSurviveTheCommandLine) {
    // The path arrives with its blank but without quotes, as a shell hands it over. Joined
    // plainly, the line would end the path at "/media/cd/DF", so dfJoinArgs has to keep the
    // argument together for the parser.
    char a0[] = "devsetup", a1[] = "/LE", a2[] = "/X/media/cd/DF ZJQ0/ORQSETUP.INI", a3[] = "/A";
    char* argv[] = {a0, a1, a2, a3};
    const DfOptions o = dfParseCommandLine(dfJoinArgs(4, argv));
    EXPECT_EQ(o.package, "/media/cd/DF ZJQ0/ORQSETUP.INI");
    EXPECT_EQ(o.lang, 10000);
    EXPECT_TRUE(o.automatic);
}

TEST(DevsetupOptions, IniPathIsTheProgramsNameWithIni) {
    char exe[4096];
    // readlink adds no closing null, which is why the string below is built from the returned
    // length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(dfIniPath(), std::string(exe, size_t(n)) + ".INI");
}

// Only the value 1 selects HKEY_CURRENT_USER. Another number, a missing entry and a missing file
// each fall back to HKEY_LOCAL_MACHINE.
TEST_F(DfTest, RegRootTable) {
    struct Case {
        const char* text; // null: no INI file
        HKEY root;
    } cases[] = {
        {"[Options]\nRegRoot=1\n", HKEY_CURRENT_USER},
        {"[Options]\nRegRoot=0\n", HKEY_LOCAL_MACHINE},
        {"[Options]\nRegRoot=2\n", HKEY_LOCAL_MACHINE},
        {"[Series]\n0=ZJQ0\n", HKEY_LOCAL_MACHINE},
        {nullptr, HKEY_LOCAL_MACHINE},
    };
    const std::string path = base + "/regroot.INI";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        std::filesystem::remove(path);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // dfLoadRegRoot reads it.
        if (c.text) std::ofstream(path) << c.text;
        // Starts from the opposite root, so a row passes only if dfLoadRegRoot really assigns the
        // value, the fallback included.
        dfRegRoot = c.root == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        dfLoadRegRoot(path);
        EXPECT_EQ(dfRegRoot, c.root);
    }
}

// The root directory under the chosen registry root only.
TEST_F(DfTest, RootDirComesFromTheChosenRoot) {
    EXPECT_EQ(dfRootDir(), "");
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kDfSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    const char root[] = "/opt/Orq Tools";
    RegSetValueExA(k, "RootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(root), sizeof root);
    RegCloseKey(k);
    // The value now exists, but under a root that is not the chosen one. Changing dfRegRoot below
    // is enough to find it, as the lookup is made anew on each call.
    EXPECT_EQ(dfRootDir(), "");
    dfRegRoot = HKEY_CURRENT_USER;
    EXPECT_EQ(dfRootDir(), root);
}

// An unset locale is the user's: Japanese for a ja locale.
TEST(DevsetupOptions, LocaleLanguageTable) {
    struct Case {
        const char* lang;   // LANG, with LC_ALL and LC_MESSAGES unset
        const char* stored; // the registry's value, null: none
        int offset;
    } cases[] = {
        {"ja_JP.UTF-8", nullptr, 0},
        {"en_US.UTF-8", nullptr, 10000},
        {"C", nullptr, 10000},
        {"en_US.UTF-8", "00000411", 0},
        {"ja_JP.UTF-8", "00000409", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // Both variables take precedence over LANG and would hide the row's locale.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        HKEY k{};
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        // A stored value wins over LANG, as the last two rows show. Its length 9 is eight digits
        // and the null. Rows without one delete it, so that a leftover value cannot decide the
        // result.
        if (c.stored)
            RegSetValueExA(k, "Locale", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.stored), 9);
        else
            RegDeleteValueA(k, "Locale");
        RegCloseKey(k);
        EXPECT_EQ(dfLocaleLangOffset(), c.offset);
    }
}
