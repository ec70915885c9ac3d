// The "Trace View" section of the project file: the trace window's
// placement, display items, synchronisation, frame history, search
// condition and the save range of trace files.
#pragma once
#include <prjkeys.h>

// 0 or the writer's first error; the section is always completed.
int trcSaveProject(prjKeyCtx* ctx);
// 0 or the code of the last read that failed; nothing without trace memory.
int trcLoadProject(prjKeyCtx* ctx);
