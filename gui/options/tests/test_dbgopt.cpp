// The Debugger Option settings: the project section read and written, the
// per-user part, over the session fixture's program.
#include "dbgopt.h"
#include "pathlist.h"

#include <guisession.h>
#include <mvxcore.h>
#include <prjkeys.h>

#include "util/utl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Gives each test a new temporary folder holding "src" and "a;b", the second a name that works in
// a path list only within quotes. The settings and the path list are shared by the whole process,
// so both are reset here. A test that uses ctx has to call write first, since that is what fills
// it.
class DbgOpt : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        utlClearProjectName(); // the session's project opened at the start
        const char* tmp = getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/doXXXXXX";
        // mkdtemp replaces the X's in place, so dir is taken from t only afterwards.
        ASSERT_TRUE(mkdtemp(&t[0]));
        dir = t;
        ASSERT_EQ(mkdir((dir + "/src").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/a;b").c_str(), 0700), 0);
        optResetDefaults();
        optSourcePathList().RemoveAll();
    }
    // A settings file of LINES; the context reads it.
    void write(const std::string& lines) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the settings are loaded.
        std::ofstream(dir + "/p.ini") << lines;
        memset(&ctx, 0, sizeof ctx);
        strcpy(ctx.path, (dir + "/p.ini").c_str());
    }
    std::string dir;
    prjKeyCtx ctx;
};

TEST_F(DbgOpt, OlderProjectTakesSectionSourcePathAndDefaults) {
    write("[Source Path]\nSource Path=src\n[Debugger Option]\nSymbol Size=Word\n"
          "Main Symbol=_go\n");
    // Values planted to show what a load replaces: the display setting and the start label must
    // change, while "_kept" must survive although the section names _go.
    optSettings().display = 0xFF;
    strcpy(optSettings().mainSymbol, "_kept");
    strcpy(optSettings().startupBegin, "_x");
    EXPECT_EQ(optLoadSettings(&ctx), 0);
    ASSERT_EQ(optSourcePathList().GetCount(), 1);
    EXPECT_EQ(std::string(optSourcePathList().GetAt(0)), dir + "/src");
    EXPECT_EQ(optGetWatchSize(), 1);
    EXPECT_EQ(optGetDisplaySetting(), 3);
    EXPECT_EQ(optGetOffsetLabel() + optGetOffsetMnemonic(), 0);
    EXPECT_STREQ(optGetStartupBegin(), "_@cstart");
    EXPECT_STREQ(optGetMainSymbol(), "_kept");
}

TEST_F(DbgOpt, ProjectSectionValues) {
    // The outer quotes enclose the whole value and the inner pair only a;b, so two folders are
    // expected, not three.
    write("[Debugger Option]\nSource Path=\"src;\"a;b\"\"\nSymbol Size=Double Word\n"
          "Symbol Format=String\nRegister Name=abs\nOffset Label=ON\nOffset Mnemonic=OFF\n"
          "Tab Count=14\nTab Size1=*.*, 2\nTab Size2=*.h, 4\nTab Size3=nocomma\n"
          "Tab Size4=*.toolong, 4\nTab Size5=*.s, 8\n"
          "Default Source=*.c\nStartup Start=\nLanguage=Asm\nKanji=EUC\nSymbol Type=ON\n");
    EXPECT_EQ(optLoadSettings(&ctx), 0);
    ASSERT_EQ(optSourcePathList().GetCount(), 2);
    EXPECT_EQ(std::string(optSourcePathList().GetAt(1)), dir + "/a;b");
    EXPECT_EQ(optGetWatchSize(), 3);
    EXPECT_EQ(optGetDisplaySetting(), 4);
    EXPECT_EQ(optGetRegisterAbs(), 1);
    EXPECT_EQ(optGetOffsetLabel(), 1);
    EXPECT_EQ(optGetOffsetMnemonic(), 0);
    const optTabSlot* t = optGetTabTable();
    EXPECT_STREQ(t[0].pattern, "*.*");
    EXPECT_EQ(t[0].size, 2);
    EXPECT_STREQ(t[1].pattern, "*.h");
    EXPECT_EQ(t[1].size, 4);
    // The slots fill without gaps: Tab Size5 lands in the third one.
    EXPECT_STREQ(t[2].pattern, "*.s"); // the two that do not fit are skipped
    EXPECT_STREQ(t[3].pattern, "");
    EXPECT_STREQ(optGetSourcePatterns(), "*.c");
    EXPECT_STREQ(optGetModulePatterns(), "");
    // An empty value gives the same label as the missing key in the test above.
    EXPECT_STREQ(optGetStartupBegin(), "_@cstart");
    EXPECT_EQ(optGetLanguageAsm(), 1);
    EXPECT_EQ(optGetShowVarType(), 1);
    int16_t euc = 0;
    CmnSrcSjisConv(1, &euc);
    // euc starts at 0, so a call that writes nothing fails here.
    EXPECT_EQ(euc, 1);
    int16_t sjis = 0;
    CmnSrcSjisConv(0, &sjis);
}

TEST_F(DbgOpt, SavedSectionReadsBackTheSame) {
    write("");
    ASSERT_EQ(optSetSourcePath((dir + "/src;\"" + dir + "/a;b\"").c_str(), 1), 0);
    // Several settings share this byte: 1 + 8 + 32 = 41, compared as a whole after the reload.
    optSettings().display = uint8_t(1 | 2u << 2 | 1u << 5);
    optSettings().registers = 1;
    strcpy(optSettings().tabs[1].pattern, "*.h");
    optSettings().tabs[1].size = 4;
    strcpy(optSettings().mainSymbol, "_entry");
    ASSERT_EQ(optSaveSettings(&ctx), 0);
    // A copy is needed, because the reset below changes the settings themselves.
    const dbgOptSettings saved = optSettings();
    // With memory back at its defaults and the list empty, the values checked below have to come
    // from the file.
    optResetDefaults();
    optSourcePathList().RemoveAll();
    ASSERT_EQ(optLoadSettings(&ctx), 0);
    EXPECT_EQ(optSettings().display, saved.display);
    EXPECT_EQ(optGetRegisterAbs(), 1);
    // The comparison also covers the bytes behind each pattern's terminator.
    EXPECT_EQ(memcmp(optSettings().tabs, saved.tabs, sizeof saved.tabs), 0);
    EXPECT_STREQ(optGetMainSymbol(), "_entry");
    ASSERT_EQ(optSourcePathList().GetCount(), 2);
    EXPECT_EQ(std::string(optSourcePathList().GetAt(1)), dir + "/a;b");
}

TEST_F(DbgOpt, UserPartThroughTheProfile) {
    // One byte again: the 7 comes back as the recent count and bit 4 as auto save, while bring-up,
    // not set here, reads 0.
    optSettings().user = uint8_t(7 | 1u << 4);
    strcpy(optSettings().fontFace, "Mono");
    optSettings().fontHeight = -16;
    // Style 0 is the one with text, hence the 1 expected from optToolBarShowsText below.
    optSetToolBarStyle(0);
    ASSERT_EQ(optSaveUserSettings(), 0);
    optResetDefaults();
    ASSERT_EQ(optLoadUserSettings(), 0);
    EXPECT_EQ(optGetRecentCount(), 7);
    EXPECT_EQ(optGetAutoSave(), 1);
    EXPECT_EQ(optGetBringUpSource(), 0);
    EXPECT_STREQ(optSettings().fontFace, "Mono");
    EXPECT_EQ(optSettings().fontHeight, -16);
    EXPECT_EQ(optToolBarShowsText(), 1);
    EXPECT_TRUE(optGetFont());
}

} // namespace
