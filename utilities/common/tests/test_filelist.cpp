// The update pages' folder listing: names matched by extension without
// regard to case, only regular files; relative paths made absolute.
#include <filelist.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Checks the folder listing against a real temporary folder and the path helpers against a table
// of fixed paths. The first test fills a fresh folder, lists it by extension and removes it again;
// the second creates no files and reads only the working directory.
TEST(FileList, MatchesTheExtensionWithoutRegardToCase) {
    char tmpl[] = "/tmp/filelistXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = std::string(tmpl) + "/";
    // "d.xsvf.bak" ends in another extension and ".xsvf" has no name before its dot, so neither
    // may appear in the lists below.
    for (const char* n : {"X.XSVF", "b.xsvf", "c.XsVf", "d.xsvf.bak", "e.hex", ".xsvf"})
        std::fclose(std::fopen((dir + n).c_str(), "w"));
    ASSERT_EQ(mkdir((dir + "f.xsvf").c_str(), 0700), 0); // a folder is no file
    EXPECT_EQ(utilListFiles(dir, "XSVF"), (std::vector<std::string>{"X.XSVF", "b.xsvf", "c.XsVf"}));
    EXPECT_EQ(utilListFiles(dir, "hex"), std::vector<std::string>{"e.hex"});
    EXPECT_TRUE(utilListFiles(dir + "missing/", "hex").empty());
    std::system(("rm -rf " + std::string(tmpl)).c_str());
}

TEST(FileList, PathsMadeAbsolute) {
    // Backslashes count as separators: "..\\b\\a.hex" from /x/y steps up to /x and gives
    // /x/b/a.hex.
    struct Case {
        const char* path;
        const char* base;
        const char* want;
    } cases[] = {
        {"a.hex", "/x/y/", "/x/y/a.hex"},
        {"..\\b\\a.hex", "/x/y", "/x/b/a.hex"},
        {"/abs/./a.hex", "/x/", "/abs/a.hex"},
        {"\\abs\\a.hex", "", "/abs/a.hex"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utilAbsolutePath(c.path, c.base), c.want) << c.path;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(utilAbsolutePath("a.hex", ""), std::string(cwd) + "/a.hex");
    EXPECT_EQ(utilFolderOf("/x/y/a.hex"), "/x/y/");
    EXPECT_EQ(utilNameOf("/x/y/a.hex"), "a.hex");
}
