// The record of OutputDebugStringA's texts, for tests (not part of windows.h).
#pragma once
#include "file.h"

#include <string>

// Everything written since the last clear, in order.
MVXWINAPI std::string MvxDebugOutput();
MVXWINAPI void MvxClearDebugOutput();
