// Stand-ins for the source and disassembly windows as far as the GUI
// globals and run control ask them; each records its call (stubRecord)
// and goes when its window lands.
#pragma once
#include <mvxmfc.h>

class CMdiWndBase;

// The display mode of a source window's view (2 mixed); a test sets it.
int srcViewDisplayMode(CMdiWndBase* wnd);
void stubSetSrcDisplayMode(int mode);
// The disassembly windows' data list emptied, and their flag cleared.
void dasmClearDataList();
void dasmClearFlag();

