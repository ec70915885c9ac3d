// Stand-ins for the window modules, dialogs, Tcl and project lists that
// the run control's reset and download paths call. Each records its call
// (stubRecord) and answers success; each goes when its module lands.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

struct dnlRequest;

