// The help calls' record, for tests (not part of windows.h).
#pragma once
#include "help.h"

#include <string>
#include <vector>

// What the help calls were asked (file, command, data), and the answer to give.
struct MvxHelpCall {
    std::string api;
    std::string file;
    UINT command;
    ULONG_PTR data;
};
MVXWINAPI std::vector<MvxHelpCall> MvxHelpCalls();
MVXWINAPI void MvxClearHelpCalls();
MVXWINAPI void MvxSetHelpAnswer(bool window);
