// Processes: the Windows splitting rules, a child's command line, folder,
// descriptors and exit code, waits on its handle, and the recorded restart.
#include <windows.h>

#include "hwsimtest.h"
#include "w32_test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// A private folder and the child's output file in it.
struct ChildFixture {
    hwsimtest::TempRuntime rt;
    std::string dir = rt.dir() + "/work dir";
    std::string out = rt.dir() + "/out.txt";
    std::string child = w32test::exeDir() + "/w32t_child";
    ChildFixture() {
        mkdir(dir.c_str(), 0700);
        setenv("W32T_OUT", out.c_str(), 1);
    }
    ~ChildFixture() { unsetenv("W32T_OUT"); }
    bool start(std::string line, PROCESS_INFORMATION& pi, const char* cwd = nullptr) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd, &si,
                              &pi) != FALSE;
    }
};

} // namespace

TEST(Process, SplitsTheCommandLineByTheWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"\"C:\\my dir\\p.exe\" x", {"C:\\my dir\\p.exe", "x"}},
        {"p /z\"-a1\" /runas", {"p", "/z-a1", "/runas"}},
        {"p /X\"/cd/DF A/ORQSETUP.INI\"", {"p", "/X/cd/DF A/ORQSETUP.INI"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},      // 3 backslashes, quote
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},   // 2 backslashes, quote
        {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},    // not before a quote: kept
        {"p \"a \"\"q\"\" b\"", {"p", "a \"q\" b"}},
        {"p \"\" x", {"p", "", "x"}},
        {"  ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MvxSplitCommandLine(c.line), c.args) << c.line;
}

// The ".EXE" that is not there runs the program without it; the child sees
// the line as given, its arguments split, the folder asked for and none of
// our descriptors; its exit code comes back through the handle.
TEST(Process, StartsInItsFolderWithTheLineAsGivenAndReturnsItsExitCode) {
    ChildFixture f;
    const int open = ::open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(open, 0);
    const std::string line = "\"" + f.child + ".EXE\" /z\"-a1\" /runas \"a b\" exit=3";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(f.start(line, pi, f.dir.c_str())) << GetLastError();
    ::close(open);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(lines(f.out),
              (std::vector<std::string>{line, f.dir, "0", "/z-a1", "/runas", "a b", "exit=3"}));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// A running child: still active and not signalled; OpenProcess by its pid
// shares the state; both are signalled with the code at the end.
TEST(Process, WaitsOnARunningChildThroughBothHandles) {
    ChildFixture f;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(f.start(f.child + " sleep=400 exit=7", pi));
    HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pi.dwProcessId);
    ASSERT_NE(opened, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(opened, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, 7u);
    for (HANDLE h : {opened, pi.hProcess, pi.hThread})
        CloseHandle(h);
}

// A process that is not a child of CreateProcessA: looked at by its pid.
TEST(Process, OpenedProcessOfAnotherStartIsSignalledWhenItEnds) {
    pid_t pid = 0;
    const char* argv[] = {"sleep", "0.3", nullptr};
    ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0); // a zombie has ended
    CloseHandle(h);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid)), nullptr);
}

TEST(Process, RefusesWhatCannotStart) {
    ChildFixture f;
    const std::string plain = f.rt.dir() + "/plain.txt";
    std::ofstream(plain) << "not a program\n";
    chmod(plain.c_str(), 0644);
    struct Case {
        std::string line;
        const char* dir;
        DWORD error;
    } cases[] = {
        {f.rt.dir() + "/missing.EXE", nullptr, DWORD(ERROR_FILE_NOT_FOUND)},
        {"w32t_no_such_program", nullptr, DWORD(ERROR_FILE_NOT_FOUND)},
        {plain, nullptr, DWORD(ERROR_ACCESS_DENIED)},
        {f.child, "/nonexistent/folder", DWORD(ERROR_DIRECTORY)},
    };
    for (const Case& c : cases) {
        PROCESS_INFORMATION pi{};
        EXPECT_FALSE(f.start(c.line, pi, c.dir)) << c.line;
        EXPECT_EQ(GetLastError(), c.error) << c.line;
    }
    // A name without a folder is found beside the main program.
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(f.start("w32t_child exit=0", pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// The privilege calls succeed; the restart is a line in the runtime folder.
TEST(Process, RestartIsRecordedInTheRuntimeFolder) {
    hwsimtest::TempRuntime rt;
    HANDLE token{};
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES tp{};
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
    ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0x40));
    EXPECT_EQ(lines(rt.dir() + "/exitwindows.log"), (std::vector<std::string>{"2 0", "6 40"}));
}
