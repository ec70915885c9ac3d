/*
 * Checks the shell's general helpers: path arithmetic, small text routines, opening files, masking
 * values while the target runs, and the list of files to load. The path and text tests need
 * nothing but their arguments. The file and masking tests run on the shell fixture, since they
 * show message boxes or read the run state and board data. Project name, run state and load list
 * belong to the process, so the tests that change them put them back before they end.
 */
#include "app/frame.h"
#include "session/connect.h"
#include "session/run.h"
#include "tests/shell_test_util.h"
#include "util/dirwrite.h"
#include "util/hmem.h"
#include "util/utl.h"

#include <cstdlib>
#include <dirent.h>
#include <string>

using mvxtest::BoxScript;

namespace {

// The "junk" in the buffer shows that an empty result was really written.
std::string rel(const char* base, const char* path) {
    char out[MAX_PATH] = "junk";
    utlMakeRelPath(out, base, path);
    return out;
}

std::string absPath(const char* base, const char* r) {
    char out[MAX_PATH] = "junk";
    utlMakeAbsPath(out, base, r);
    return out;
}

std::string tmpDir() {
    const char* d = getenv("TMPDIR");
    return d && *d ? d : "/tmp";
}

// Both directions work on whole folder names: /a/bc is not inside /a/b and comes out as ../bc. A
// file that shares only the root with the base keeps its absolute path, and a path that is not
// absolute gives an empty text.
TEST(UtlPath, RelativeAndAbsoluteForms) {
    const struct {
        const char* path;
        const char* want;
    } rels[] = {
        {"/a/b/x/y.c", "x/y.c"}, {"/a/x/y.c", "../x/y.c"}, {"/x.c", "/x.c"},
        {"/a/b", "."},           {"/a/b/", "."},          {"/a/bc/x.c", "../bc/x.c"},
        {"/A/b/x.c", "/A/b/x.c"}, // names compare byte for byte
        {"//srv/x.c", "//srv/x.c"}, {"x.c", ""},           {"", ""},
    };
    for (const auto& c : rels) EXPECT_EQ(rel("/a/b/", c.path), c.want) << c.path;
    EXPECT_EQ(rel("/a/b", "/a/b/x.c"), "x.c"); // a base without its '/'

    const struct {
        const char* r;
        const char* want;
    } abss[] = {
        {"../x.c", "/a/x.c"}, {"../../x.c", "/x.c"}, {"../../../../x.c", "/x.c"},
        {"..", "/a"},         {"../../..", "/"},     {"sub/x.c", "/a/b/sub/x.c"},
        {"./", "/a/b/"},      {".", "/a/b/"},        {"/abs/x.c", "/abs/x.c"},
        {"", ""},
    };
    for (const auto& c : abss) EXPECT_EQ(absPath("/a/b/", c.r), c.want) << c.r;
    // Without an absolute base there is nothing to build on, so the result is empty.
    EXPECT_EQ(absPath("rel/", "x.c"), "");
    // For a path starting with "//" the server name is the root: the third ".." has nothing left
    // to remove.
    EXPECT_EQ(absPath("//srv/share/a/", "../../../x.c"), "//srv/x.c");
}

TEST(UtlPath, PartsStripAndAbbreviation) {
    char folder[MAX_PATH], name[MAX_PATH];
    // No byte of a UTF-8 character is a '/': "ā/x" splits at its '/'.
    ASSERT_EQ(utlSplitPath("\xC4\x81/x", folder, name), 0);
    EXPECT_STREQ(folder, "\xC4\x81/");
    EXPECT_STREQ(name, "x");
    // The '/' before the name is not counted, except when it is the root itself.
    EXPECT_EQ(utlDirPartLen("/x"), 1);
    EXPECT_EQ(utlDirPartLen("/a/x"), 2);
    EXPECT_EQ(utlDirPartLen("x"), 0);
    // The position counts from 1: the last '/' of "/a/x" has index 2 and gives 3.
    EXPECT_EQ(utlLastBackslash("/a/x"), 3);
    // Answers whether the path starts at the root.
    EXPECT_EQ(utlHasDriveLetter("/a"), 1);
    EXPECT_EQ(utlHasDriveLetter("a/b"), 0);
    EXPECT_EQ(utlSameDir("/a/b/", "/a/b"), 1);
    EXPECT_EQ(utlSameDir("/A/b", "/a/b"), 0);

    // Inside quotes the '/' before the closing quote is removed and the quotes stay. A lone root
    // is left alone, quoted or not.
    const struct {
        const char* in;
        const char* out;
        int removed;
    } strips[] = {{"/a/", "/a", 1}, {"\"/a/\"", "\"/a\"", 1}, {"/", "/", 0},
                  {"\"/\"", "\"/\"", 0}, {"/a", "/a", 0}};
    for (const auto& c : strips) {
        CString s(c.in);
        EXPECT_EQ(utlStripTrailingBackslash(s), c.removed) << c.in;
        EXPECT_STREQ(s, c.out);
    }

    strcpy(folder, "/a");
    // Both parts bring a '/' or lack one at the seam, and exactly one ends up between them.
    ASSERT_EQ(utlMakeFullPath(folder, "/x.c"), 0);
    EXPECT_STREQ(folder, "/a/x.c");
    // No path is cut: a join that does not fit is refused.
    const std::string longName(300, 'n');
    strcpy(folder, "/a/");
    EXPECT_EQ(utlMakeFullPath(folder, longName.c_str()), UTL_NAME_TOO_LONG);
    // A refused join leaves the folder as it was, so the caller can go on using it.
    EXPECT_STREQ(folder, "/a/");
    char ext[MAX_PATH];
    // The dot belongs to a folder name, so the file has no extension.
    utlGetExt("/a.b/c", ext);
    EXPECT_STREQ(ext, "");
    utlReplaceExt(name, "/d/x.lmf", ".map");
    EXPECT_STREQ(name, "/d/x.map");

    char out[MAX_PATH];
    EXPECT_EQ(utlAbbreviatePath("/projects/demo/source/main.c", out, 20), 1);
    EXPECT_STREQ(out, "/.../main.c");
    EXPECT_EQ(utlAbbreviatePath("/a/b.c", out, 20), 0);
    EXPECT_STREQ(out, "/a/b.c");
    // "/.../" takes five of the ten places, which leaves five letters of the name.
    EXPECT_EQ(utlAbbreviatePath("/a/bbbbbbbbbbbbbbbbbbbb", out, 10), 1);
    EXPECT_STREQ(out, "/.../bbbbb");
    // Cut on a character boundary, never longer than the maximum.
    EXPECT_EQ(utlAbbreviatePath("/aaaa/\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", out, 8), 1);
    EXPECT_STREQ(out, "/.../\xC3\xA4");
}

TEST(UtlText, TokensNumbersAndPadding) {
    char tok[32];
    // The result is how far to advance: two leading separators, two letters and the two separators
    // after them. The next call therefore starts right at "CD".
    EXPECT_EQ(utlNextToken(",,AB,,CD", ',', tok), 6);
    EXPECT_STREQ(tok, "AB");
    EXPECT_EQ(utlNextToken("CD", ',', tok), 2);
    EXPECT_STREQ(tok, "CD");
    char n[80];
    EXPECT_EQ(utlI64toa(0xFFFFFFFF, 0xFFFFFFFF, n, 10), 2);
    EXPECT_STREQ(n, "-1");
    utlUltoa(255, n, 16);
    EXPECT_STREQ(n, "ff");
    utlItoa(-5, n, 10);
    EXPECT_STREQ(n, "-5");
    EXPECT_EQ(utlInRange(1, 1, 1), 1);
    // The value to test is not the first argument, since 2 does lie between 1 and 3.
    EXPECT_EQ(utlInRange(2, 1, 3), 0);
    char pad[8] = "ab";
    // The last argument 1 puts the blanks in front of the text.
    utlPadString(pad, 5, 1);
    EXPECT_STREQ(pad, "   ab");
    char blanks[] = "x  ";
    EXPECT_EQ(utlTrimRight(blanks), 1);
    EXPECT_EQ(utlSkipBlanks(" \tq"), 2);
}

class UtlFile : public ShellTest {};

TEST_F(UtlFile, ModesOpeningAndTheWritableFolder) {
    char mode[8];
    EXPECT_EQ(utlFopenMode(0x22, mode), 0);
    EXPECT_STREQ(mode, "wb");
    EXPECT_EQ(utlFopenMode(0x4D, mode), 0); // read, update, commit
    EXPECT_STREQ(mode, "r+");
    // No open mode belongs to 0x10; utlFopen below reports the same case as a null file with -1
    // and shows no box.
    EXPECT_EQ(utlFopenMode(0x10, mode), -1);

    BoxScript boxes; // no box unless answered
    // Starts at a value the function does not give here, so that both -1 and 0 must have been
    // stored.
    int err = 5;
    const std::string file = tmpDir() + "/out.bin";
    EXPECT_EQ(utlFopen(HWND{}, file.c_str(), &err, 0x10), nullptr);
    EXPECT_EQ(err, -1);
    FILE* f = utlFopen(HWND{}, file.c_str(), &err, 0x22);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(err, 0);
    fclose(f);
    EXPECT_EQ(utlFileExists(file.c_str()), 1);
    EXPECT_TRUE(boxes.shown().empty());

    // A folder that cannot be written: 45079, reported once.
    boxes.answer(IDOK);
    EXPECT_EQ(utlFopen(HWND{}, "/nonexistent-folder/x.bin", &err, 0x02), nullptr);
    // The error is 0 although no file came back, because the user has already seen the box. A
    // caller must test the pointer.
    EXPECT_EQ(err, 0);
    EXPECT_EQ(boxes.shown().size(), 1u);
    // Nothing of the check is left in the folder.
    EXPECT_EQ(utlCheckDirWritable(HWND{}, file.c_str(), 0x02), 0);
    // The names looked for start with '$', and anything else in the temporary folder is ignored.
    std::string left = tmpDir();
    int entries = 0;
    if (DIR* d = opendir(left.c_str())) {
        while (dirent* e = readdir(d)) entries += e->d_name[0] == '$';
        closedir(d);
    }
    EXPECT_EQ(entries, 0);
}

TEST_F(UtlFile, WorkFolderAndMaskedValues) {
    utlSetProjectName("/p/q/r.prj");
    char dir[MAX_PATH];
    utlGetWorkDir(dir);
    EXPECT_STREQ(dir, "/p/q/");
    // With no project name the work folder falls back to the current one.
    utlClearProjectName();
    EXPECT_EQ(utlHasProjectName(), 0);
    utlGetWorkDir(dir);
    char cwd[MAX_PATH];
    utlGetCurDir(cwd);
    EXPECT_STREQ(dir, cwd);

    // An emulator's board, whatever an earlier test's session left: no map
    // read, so every address is monitored.
    const_cast<BoardInfo&>(appBoardInfo()) = BoardInfo{};
    char text[] = "1A+z-";
    EXPECT_EQ(utlMaskValueText(0x100, text, 0), 0); // stopped
    EXPECT_STREQ(text, "1A+z-");
    runSetStateBits(1);
    EXPECT_EQ(utlMaskValueText(0x100, text, 1), 0); // monitored while running
    // Running and not monitored: hex digits and signs become '*' and other characters stay, so the
    // length is unchanged.
    EXPECT_EQ(utlMaskValueText(0x100, text, 0), 1);
    EXPECT_STREQ(text, "***z*");
    // The run state outlives the test and has to go back to stopped.
    runSetStateBits(0);
    guiResetPlacements();
}

TEST(UtlLoadFiles, RecordsAreFoundFromTheLastAndRefusedWhenTooLong) {
    dnlRequest req;
    req.kind = DNL_BINARY;
    req.offset = 0xF400;
    req.eraseFlash = 1;
    ASSERT_EQ(utlAddLoadFile("/w/a.lmf", &req), 0);
    ASSERT_EQ(utlAddLoadFile("b.bin", nullptr), 0);
    ASSERT_EQ(utlAddLoadFile("/c.lmf", nullptr), 0);
    // The same path again is not merged with the first record; both count.
    ASSERT_EQ(utlAddLoadFile("/w/a.lmf", nullptr), 0);
    EXPECT_EQ(utlCountLoadFiles(), 4);

    HGLOBAL mem{};
    ASSERT_EQ(utlGetLoadFile(0, &mem), 0);
    const auto* r = static_cast<const utlLoadFileRec*>(hmemLock(mem));
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->folder, "/w");
    EXPECT_STREQ(r->name, "a.lmf");
    // The offset text is not made from the number: it stays "0x0" beside an offset of 0xF400.
    EXPECT_STREQ(r->offsetText, "0x0");
    EXPECT_EQ(r->kind, 3u);
    EXPECT_EQ(r->offset, 0xF400u);
    EXPECT_EQ(r->erase, 1u);
    EXPECT_EQ(r->symbols, 1u);
    hmemUnlock(mem);
    ASSERT_EQ(utlGetLoadFile(1, &mem), 0);
    r = static_cast<const utlLoadFileRec*>(hmemLock(mem));
    EXPECT_STREQ(r->folder, "");
    EXPECT_EQ(r->kind, 0u) << "no request: folder and name alone";
    hmemUnlock(mem);
    EXPECT_EQ(utlGetLoadFile(4, &mem), -1);
    // A failed call clears the handle, so the block from the call before is not mistaken for a
    // result.
    EXPECT_EQ(mem, HGLOBAL());
    EXPECT_EQ(utlGetLoadFile(-1, &mem), -1);

    int at = -1;
    struct Case {
        const char* path;
        int rc, index;
    };
    // The search runs from the end, so the doubled path gives 3 and not 0. A miss stores index 0,
    // which is also a valid position, so the result code has to be tested first. Folder and name
    // must both match, byte for byte.
    for (const Case& c : {Case{"/w/a.lmf", 0, 3}, Case{"b.bin", 0, 1}, Case{"/c.lmf", 0, 2},
                          Case{"/W/a.lmf", 1, 0}, Case{"/w/b.bin", 1, 0}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(utlFindLoadFile(&at, c.path), c.rc);
        EXPECT_EQ(at, c.index);
    }

    // One path has a name that is too long, the other a folder. Neither leaves a record behind, as
    // the count of 5 below shows.
    const std::string longName = "/w/" + std::string(320, 'n');
    const std::string longDir = "/" + std::string(256, 'd') + "/x";
    EXPECT_EQ(utlAddLoadFile(longName.c_str(), nullptr), UTL_NAME_TOO_LONG);
    EXPECT_EQ(utlAddLoadFile(longDir.c_str(), nullptr), UTL_NAME_TOO_LONG);
    EXPECT_EQ(utlAddLoadFileRec(nullptr), -1);
    const utlLoadRequest tcl{"/t/d.lmf", &req};
    EXPECT_EQ(utlAddLoadFileRec(&tcl), 0);
    EXPECT_EQ(utlCountLoadFiles(), 5);
    // The list belongs to the process, so it is emptied for the tests that follow.
    utlClearLoadFiles();
    EXPECT_EQ(utlCountLoadFiles(), 0);
    EXPECT_EQ(utlFindLoadFile(&at, "/w/a.lmf"), 1);
}

} // namespace
