/*
 * Drives devsetup's start-up through the GUI test harness and checks the exit code and the message
 * boxes it shows. A test first sets up what its case needs, such as a held mutex, a locale or a
 * registry value, then calls start with a command line and the number of boxes to answer. The
 * returned Started is compared with the expected outcome. The cases cover a second instance, the
 * choice of language and package mode with and without its preconditions.
 */
#include "devsetup_app.h"
#include "df_fixture.h"

#include "res/devsetup_ids.h"
#include <guitest.h>

using namespace dftest;

namespace {

struct Started {
    BOOL init;
    int exitCode;
    std::vector<mvxtest::BoxScript::Shown> boxes;
};

// Start-up with LINE, the boxes answered with OK.
Started start(const std::string& line, int boxes) {
    mvxtest::startGui();
    mvxtest::BoxScript script;
    for (int i = 0; i < boxes; ++i)
        script.answer(IDOK);
    CDevSetupApp app;
    app.m_cmdLine = line;
    const BOOL init = app.InitInstance();
    // The braces evaluate from left to right, so ExitInstance runs after InitInstance and the
    // boxes are read last, while the script still exists.
    return {init, app.ExitInstance(), script.shown()};
}

void setLocale(const char* locale) {
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // Nine bytes are the eight digits and the terminator, so LOCALE must be exactly eight
    // characters long.
    RegSetValueExA(k, "Locale", 0, REG_SZ, reinterpret_cast<const BYTE*>(locale), 9);
    RegCloseKey(k);
}

} // namespace

TEST(DevsetupStart, ASecondInstanceSaysSoAndEnds) {
    // Holding a mutex of this name makes the program take itself for a second instance; the handle
    // must stay open until start returns.
    HANDLE other = CreateMutexA(nullptr, FALSE, "devsetupEXE");
    ASSERT_TRUE(other);
    // With a Japanese locale the English text expected below proves that /LE outranks the locale.
    setLocale("00000411");
    const Started s = start("/LE /X/media/cd/ORQSETUP.INI", 1);
    EXPECT_FALSE(s.init);
    EXPECT_EQ(s.exitCode, 0);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].text, "The DeviceFile Installer(devsetup) is already running.");
    EXPECT_EQ(s.boxes[0].caption, "devsetup");
    EXPECT_EQ(s.boxes[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
    CloseHandle(other);
}

TEST(DevsetupStart, AJapaneseLocaleWithoutAnOptionGivesJapanese) {
    // The held mutex only serves to bring up a message whose language can be checked.
    HANDLE other = CreateMutexA(nullptr, FALSE, "devsetupEXE");
    setLocale("00000411");
    const Started s = start("", 1);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(dfLangOffset, 0);
    EXPECT_EQ(s.boxes[0].text, dfString(IDS_ALREADY_RUNNING));
    EXPECT_NE(s.boxes[0].text.find("devsetup"), std::string::npos);
    EXPECT_EQ(s.boxes[0].text.find("already"), std::string::npos);
    CloseHandle(other);
}

TEST(DevsetupStart, PackageModeWithoutToolsShowsMessageElevenAndFails) {
    const Started s = start("/le /X/media/cd/ORQSETUP.INI", 1);
    EXPECT_FALSE(s.init);
    EXPECT_EQ(s.exitCode, 1);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].text,
              "No ORQ tools are installed,\n so can not install the Device File.\n\nProgram "
              "Aborted.");
}

// An empty /X is interactive mode: the main dialog, which without tools
// says so (message 11) and closes; the program ends with 0.
TEST(DevsetupStart, AnEmptyPackagePathIsNotPackageMode) {
    const Started s = start("/LE /X\"\"", 1);
    EXPECT_EQ(s.exitCode, 0);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].text, dfString(IDS_NO_TOOLS));
}

// A silent preset whose description is missing: the message, then the
// file list fails and the wizard ends with Cancel (code 1).
TEST(DevsetupStart, AMissingSilentPresetEndsWithCancel) {
    // With a RootDir value the program takes the tools as installed and gets past the message of
    // the package mode test above.
    HKEY k{};
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDfSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    const char root[] = "/opt/orq";
    RegSetValueExA(k, "RootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(root), sizeof root);
    RegCloseKey(k);
    const Started s = start("/LE /X/media/cd/ORQSETUP.INI", 2);
    EXPECT_EQ(s.exitCode, 1);
    ASSERT_EQ(s.boxes.size(), 2u);
    EXPECT_EQ(s.boxes[0].text, "/media/cd/ORQSETUP.INI\nNot found the file, or incorrect file.");
    EXPECT_EQ(s.boxes[1].text, "Failed to read /media/cd/SETUP.INF");
}
