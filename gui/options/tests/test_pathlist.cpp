// The source path list: parsing its text, the list, and the kernel's source
// search path over the session fixture (the program on a private hwsim).
#include "fdlgcheck.h"
#include "pathlist.h"

#include <guisession.h>
#include <guitest.h>

#include <mvxcore.h>
#include <mvxerr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// A private folder with "prj", "src", "a;b" and "prj/inc" in it.
class PathList : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/plXXXXXX";
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // writable buffer.
        ASSERT_TRUE(mkdtemp(&t[0]));
        root = t;
        // mkdir makes one level at a time, so "/prj" has to come before "/prj/inc".
        for (const char* d : {"/prj", "/src", "/a;b", "/prj/inc", "/x,y"})
            ASSERT_EQ(mkdir((root + d).c_str(), 0700), 0);
        // The list belongs to the program and not to the test, so entries, text and base are all
        // reset; relative entries are then resolved against "prj".
        list().RemoveAll();
        list().SetText("");
        list().SetBase((root + "/prj").c_str());
    }
    static CPathList& list() { return optSourcePathList(); }
    static std::string formatted() {
        CString s;
        list().Format(s);
        return std::string(s);
    }
    std::string root;
};

TEST(PathParse, ItemsQuotesAndSeparators) {
    // "used" is the number of characters taken, with the separator: "/a;/b" gives 3, and "/d/a;b"
    // in quotes gives 6 + 2 + 1 = 9, or 10 with a blank before the semicolon. A comma separates
    // plain items but is refused after a closing quote. A quote inside a plain item has an error
    // code of its own, and a leading separator gives an empty item.
    struct Case {
        const char* text;
        int rc;
        const char* item;
        int used, quoted;
    } cases[] = {
        {"/a;/b", 0, "/a", 3, 0},
        {"/a,/b", 0, "/a", 3, 0},
        {"/a", 0, "/a", 2, 0},
        {"\"/d/a;b\";x", 0, "/d/a;b", 9, 1},
        {"\"/d/a,b\"", 0, "/d/a,b", 8, 1},
        {"\"/d/a;b\" ;x", 0, "/d/a;b", 10, 1},
        {"\"/d/a\"b;x", kCmnBadFolder, "", 0, 0},
        {"\"/d/a\",x", kCmnBadFolder, "", 0, 0},
        {"/d/\"a\";x", PATH_BAD_QUOTE, "", 0, 0},
        {";x", 0, "", 1, 0},
    };
    for (const Case& c : cases) {
        std::string item;
        int used = 0, quoted = 0;
        const int rc = pathParseItem(c.text, &item, &used, &quoted);
        EXPECT_EQ(rc, c.rc) << c.text;
        // The outputs are compared only where success was both expected and returned.
        if (rc || c.rc) continue;
        EXPECT_EQ(item, c.item) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
        EXPECT_EQ(quoted, c.quoted) << c.text;
    }
}

TEST_F(PathList, ThreeItemsOneQuotedOneRelative) {
    guitest::GuiSession& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    // The session's project, opened at its start, set the list's base.
    list().SetBase((root + "/prj").c_str());
    // Just the upper 16 bits are tested, so a result with something in the lower half still
    // passes.
    ASSERT_EQ(s.downloadDemo() & 0xFFFF0000u, 0u);
    // The second folder has a semicolon in its name and needs the quotes; the third is relative
    // and must come out under the base "prj".
    const std::string text = root + "/src;\"" + root + "/a;b\";./inc";
    ASSERT_EQ(optSetSourcePath(text.c_str(), 1), 0);
    ASSERT_EQ(list().GetCount(), 3);
    EXPECT_EQ(std::string(list().GetAt(0)), root + "/src");
    EXPECT_EQ(std::string(list().GetAt(1)), root + "/a;b");
    EXPECT_EQ(std::string(list().GetAt(2)), root + "/prj/inc");
    // Three forms of one list: GetText gives the text as it was set, Format the absolute entries
    // with a semicolon after each, and RebuildText the entries relative to the base, so "/src"
    // seen from "/prj" becomes "../src".
    EXPECT_EQ(std::string(list().GetText()), text);
    EXPECT_EQ(formatted(), root + "/src;\"" + root + "/a;b\";" + root + "/prj/inc;");
    EXPECT_EQ(std::string(list().RebuildText()), "../src;\"../a;b\";inc");
    // The kernel's search path of the program: the three, then its own folder.
    char dir[4096] = {};
    ASSERT_EQ(FioGetPpath(1, dir), 0u);
    char entry[4096] = {};
    for (int i = 0; i < 3; ++i) {
        // The kernel counts its entries from 1 and the list from 0.
        ASSERT_EQ(CmnGetSrcPath(1, i + 1, entry), 0u) << i;
        // Compares the start only, so the kernel's entry may go on after the folder's name.
        EXPECT_EQ(std::string(entry).find(list().GetAt(i)), 0u) << entry;
    }
}

// A list set before any program is passed to the kernel by the download.
TEST_F(PathList, DownloadPassesTheListToTheKernel) {
    guitest::GuiSession& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    ASSERT_EQ(optSetSourcePath((root + "/src").c_str(), 1), 0);
    ASSERT_EQ(s.downloadDemo() & 0xFFFF0000u, 0u);
    char entry[4096] = {};
    ASSERT_EQ(CmnGetSrcPath(1, 1, entry), 0u);
    EXPECT_EQ(std::string(entry).find(root + "/src"), 0u) << entry;
}

TEST_F(PathList, BlanksAndEmptyEntriesAreSkipped) {
    // Six separators and several blanks around two real folders. The comma inside the quotes
    // belongs to the name "x,y", and the last "/src/" is the first entry again but for its slash,
    // so two entries are left.
    const std::string text = " " + root + "/src ;; ,\"" + root + "/x,y\" ;" + root + "/src/;";
    // No program is loaded: the list is kept and the kernel not called.
    EXPECT_EQ(optSetSourcePath(text.c_str(), 1), 0);
    ASSERT_EQ(list().GetCount(), 2);
    EXPECT_EQ(std::string(list().GetAt(0)), root + "/src");
    EXPECT_EQ(std::string(list().GetAt(1)), root + "/x,y");
    EXPECT_EQ(formatted(), root + "/src;\"" + root + "/x,y\";");
}

TEST_F(PathList, ErrorsRestoreThePreviousListWhenAsked) {
    const std::string good = root + "/src";
    ASSERT_EQ(optSetSourcePath(good.c_str(), 1), 0);
    const std::string longItem = root + "/" + std::string(260, 'n');
    struct Case {
        std::string text;
        int rc;
        // A bad quote leaves no entries even when a good folder stands before it, as in the first
        // row. A missing folder or a too long item keeps what came before: in the second row
        // "/src" stays, "/none" fails and "/prj" is not reached.
        int keptWithoutRestore; // entries left when not restoring
    } cases[] = {
        {root + "/src;\"" + root + "/a;b", PATH_BAD_QUOTE, 0},
        {root + "/src;" + root + "/none;" + root + "/prj", kCmnBadFolder, 1},
        {root + "/prj;" + longItem, PATH_TOO_LONG, 1},
        {"\"" + std::string(258, 'q') + "\"", PATH_TOO_LONG, 0},
        {"inc;/" + root + "/prj/\"x", PATH_BAD_QUOTE, 0},
    };
    for (const Case& c : cases) {
        // The second argument asks for the previous list back on an error. The same text then runs
        // without it, which spoils the list, so the good one is set again for the next row.
        EXPECT_EQ(optSetSourcePath(c.text.c_str(), 1), c.rc) << c.text;
        ASSERT_EQ(list().GetCount(), 1) << c.text;
        EXPECT_EQ(std::string(list().GetAt(0)), good);
        EXPECT_EQ(optSetSourcePath(c.text.c_str(), 0), c.rc) << c.text;
        EXPECT_EQ(list().GetCount(), c.keptWithoutRestore) << c.text;
        ASSERT_EQ(optSetSourcePath(good.c_str(), 1), 0);
    }
}

TEST_F(PathList, EmptyListWithoutProgramIsRefused) {
    guitest::GuiSession& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    // The programs an earlier test downloaded are dropped.
    ASSERT_EQ(FioReset(-1, nullptr), 0u);
    char dir[4096] = {};
    ASSERT_NE(FioGetPpath(1, dir), 0u); // nothing loaded
    // Without entries and without a program, whose own folder would end the path, there is nothing
    // to build a search path from.
    EXPECT_EQ(list().BuildSearchPath(), kCmnBadFolder);
    const std::string good = root + "/src";
    ASSERT_EQ(optSetSourcePath(good.c_str(), 1), 0);
    // Refused like the call above, and the restore argument keeps the one good entry.
    EXPECT_EQ(optSetSourcePath("", 1), kCmnBadFolder);
    EXPECT_EQ(list().GetCount(), 1);
}

TEST(PathListEntries, HostPathsCompareByteForByte) {
    CPathList l;
    EXPECT_EQ(l.AddUnique("/p/src"), 1);
    // A trailing slash doesn't make a new entry, but a different case does. The root, which is
    // nothing but a slash, must still be kept as "/".
    EXPECT_EQ(l.AddUnique("/p/src/"), 0);
    EXPECT_EQ(l.AddUnique("/P/SRC"), 1);
    EXPECT_EQ(l.AddUnique("/"), 1);
    EXPECT_EQ(l.Contains("/"), 1);
    EXPECT_EQ(l.GetCount(), 3);
    EXPECT_EQ(std::string(l.GetAt(2)), "/");
    // An index past the end or below zero gives a null pointer, so a caller can't pass the result
    // on unchecked.
    EXPECT_EQ(l.GetAt(3), nullptr);
    EXPECT_EQ(l.GetAt(-1), nullptr);
}

TEST(PathListEntries, RebuildTextCutsAfterTheLastThatFits) {
    guitest::GuiSession& s = guitest::session();
    ASSERT_TRUE(s.ready()) << s.why();
    CPathList l;
    l.SetBase("/base");
    // 20 entries of 247 characters, kept absolute (only the root in common
    // with the base): 16 with their separators fit in 4095.
    for (int i = 0; i < 20; ++i) {
        // 1 + 245 + 1 = 247 characters; the letter changes from 'a' to 't', so no entry is dropped
        // as a duplicate.
        std::string e = "/" + std::string(245, char('a' + i)) + "z";
        ASSERT_EQ(l.AddUnique(e.c_str()), 1);
    }
    // The cut is reported in a message box, and the script has to hold its answer before
    // RebuildText shows it.
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    const std::string text = l.RebuildText();
    EXPECT_LE(text.size(), size_t(PATH_TEXT_MAX));
    // 16 entries and 15 separators make 3967 characters; a 17th would bring it to 4215, over the
    // limit of 4095.
    EXPECT_EQ(text.size(), 16 * 248 - 1 + 0u);
    // The text ends with the whole sixteenth entry, so the cut falls between entries and not
    // inside one.
    EXPECT_EQ(text.substr(text.size() - 247), std::string(l.GetAt(15)));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("4095"), std::string::npos);
}

TEST(ExtList, NormalisedAndChecked) {
    // Blanks, tabs, commas and semicolons all separate, and runs of them become one semicolon. An
    // item is "*." and one extension: a second star or dot, a slash or a plain file name is
    // refused. A whole three-byte UTF-8 character passes, the same one cut after two bytes
    // doesn't. Letter case is kept.
    struct Case {
        const char* in;
        int rc;
        const char* out;
    } cases[] = {
        {"*.c;*.h", 0, "*.c;*.h"},
        {" ;*.c ,, *.asm; ", 0, "*.c;*.asm"},
        {"*.c\t*.H", 0, "*.c;*.H"},
        {"*.a@b;*.x~1", 0, "*.a@b;*.x~1"},
        {"", -1, ""},
        {" ;, ", -1, ""},
        {"*.c;main.c", -1, "*.c;main.c"},
        {"*.c*", -1, "*.c*"},
        {"*.c.d", -1, "*.c.d"},
        {"*.c/d", -1, "*.c/d"},
        {"*.\xE3\x81\x82", 0, "*.\xE3\x81\x82"},
        {"*.\xE3\x81", -1, "*.\xE3\x81"},
    };
    for (const Case& c : cases) {
        // The text is rewritten in place even when it is refused: " ;, " returns -1 and comes out
        // empty.
        CString t(c.in);
        EXPECT_EQ(optCheckExtList(t), c.rc) << c.in;
        EXPECT_EQ(std::string(t), c.out) << c.in;
    }
}

TEST(ValidPath, CharactersAndComponents) {
    // Wildcards, dots and whole UTF-8 characters pass; a blank, colon, semicolon or double quote
    // doesn't. The bytes C0 AF are an overlong form of "/" and not valid UTF-8. The length limit
    // holds for one component: 255 bytes pass, 256 don't.
    struct Case {
        std::string path;
        int ok;
    } cases[] = {
        {"/home/u/src", 1},
        {"/home/u/.config/x.y.z", 1},
        {"./inc/*.c", 1},
        {"/p/{a}(b)~!#$%&'-@^_`", 1},
        {"/p/\xE6\x97\xA5\xE6\x9C\xAC", 1},
        {"/p/my src", 0},
        {"/p/a:b", 0},
        {"/p/a;b", 0},
        {"/p/a\"b", 0},
        {"/p/\xC0\xAF", 0},
        {"/p/" + std::string(255, 'n'), 1},
        {"/p/" + std::string(256, 'n'), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fdlgIsValidPath(c.path.c_str()), c.ok) << c.path;
}

} // namespace
