// The record of ShellExecuteA's calls, for tests (not part of windows.h).
#pragma once
#include "shell.h"

#include <string>
#include <vector>

struct MvxShellCall {
    std::string verb, file;
    int show;
};
MVXWINAPI std::vector<MvxShellCall> MvxShellCalls();
MVXWINAPI void MvxClearShellCalls();
