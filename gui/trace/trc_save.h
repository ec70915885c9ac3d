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

struct Tcl_Interp;
// The trace save engine of the Tcl dump, one step a call.
enum { TRC_DUMP_OPEN = 1, TRC_DUMP_FILE = 2, TRC_DUMP_CLOSE = 3, TRC_DUMP_CONSOLE = 5 };
enum { TRC_DUMP_DONE = 2 };
struct trcDumpState {
    uint8_t state;  // the step to run: TRC_DUMP_*
    uint8_t result; // TRC_DUMP_DONE once the last frame is out or an error ended the dump
    uint32_t current, first, last;
    FILE* file;
    Tcl_Interp* interp;
    uintptr_t buffer; // the engine's line buffer between open and close
};
// Open allocates the buffer; file and console write the next block of
// frames (console: "puts stdout" of each line in the interpreter); close
// frees it. 0 or the error, which also ends the dump.
int trcDumpStep(trcDumpState* s);
