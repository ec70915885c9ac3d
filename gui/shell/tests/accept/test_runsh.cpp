// The main-job script as a new user starts it without a display.
#include <guidrive.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Starts scripts/run.sh through env with both display variables removed and its output sent to a
// log named after this process's id. The script has to end by itself with exit code 1, and the log
// has to hold both phrases searched for.
TEST(RunScript, WithoutADisplaySaysSoAndEnds) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string log =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/runsh-" + std::to_string(getpid()) + ".log";
    guidrive::Process run("/usr/bin/env",
                          {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "bash",
                           mvx_test_paths_detail::path("scripts/run.sh", true)},
                          {}, log);
    int status = 0;
    // On a timeout ASSERT leaves the test here, so status is decoded only once the process has
    // ended.
    ASSERT_TRUE(run.waitExit(10000, &status)) << "run.sh still running without a display";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("no display"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("xvfb-run"), std::string::npos) << text.str();
    unlink(log.c_str());
}
