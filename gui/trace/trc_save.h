// File > Save As of the trace window: the trace as text, one printed line
// per view line under a "[Trace View]" section line.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <cstdio>

enum { TRC_S_TRACE_VIEW = 3650, TRC_S_LINE_KEY = 4265 };

// Opens PATH and writes frames FIRST..LAST of the trace window WND's pane
// (PANE): 0 or the error (shown by the file utility when opening fails).
int dbtrcprnSaveView(HWND wnd, HWND pane, const char* path, uint32_t first, uint32_t last);
// The lines into the open FILE under the print-job runner.
int dbtrcprnSaveLines(HWND wnd, HWND pane, FILE* file, uint32_t first, uint32_t last);
// Nothing to reset: a print job's begin starts afresh.
void trcSaveReset(int kind, void* state);
