// Stand-ins for the disassembly windows as far as the GUI
// globals and run control ask them; each records its call (stubRecord)
// and goes when its window lands.
#pragma once
#include <mvxmfc.h>

class CMdiWndBase;

// The disassembly windows' data list emptied, and their flag cleared.
void dasmClearDataList();
void dasmClearFlag();

