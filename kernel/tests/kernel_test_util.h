// Small helpers shared by the kernel's tests.
#pragma once
#include <string>

// The whole content of a file, or "" when it cannot be read.
std::string ReadFileText(const std::string& path);
// The folder of the test program, with its trailing '/'.
std::string ProgramDir();
