// The program's own path, also from a folder deeper than the old path limit.
#include <utilpath.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Run again as a link in a deep folder, the program finds that path and its
// profile beside it.
TEST(UtilPath, AProgramInADeepFolderKnowsItsPath) {
    if (const char* expect = std::getenv("UTILPATH_EXPECT")) {
        EXPECT_EQ(utilProgramPath(), expect);
        EXPECT_EQ(utilProfilePath(), std::string(expect) + ".INI");
        return;
    }
    std::string deep = std::string(std::getenv("MVX_TEST_DIR")) + "/deep";
    while (deep.size() < 400)
        deep += "/folder_of_a_long_name";
    fs::create_directories(deep);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string linked = deep + "/program";
    fs::create_hard_link(self, linked);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("UTILPATH_EXPECT", linked.c_str(), 1);
        execl(linked.c_str(), linked.c_str(), "--gtest_filter=UtilPath.*", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
