// Small helpers shared by the kernel's tests.
#pragma once
#include <string>

// The whole content of a file, or "" when it cannot be read.
std::string ReadFileText(const std::string& path);
// The folder of the test program, with its trailing '/'.
std::string ProgramDir();

// A call-log file beside the test program, under a name of the running test's
// own (its name and the process id), so that tests running at once never
// share one. Switches the log off and removes the file at the end.
struct TestLog {
    TestLog();
    ~TestLog();
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;
    std::string name; // as given to LogFlag
    std::string path; // ProgramDir() + name
};
