// The main window's layout and run switches as the project's "Main" section.
#pragma once
#include <mvxmfc.h>

#include <prjkeys.h>

struct prjLayoutRec {
    int mdiMax; // the MDI children were maximised
};

// Writes "Main"; MDIMAX for the children's state. 0 or the first error.
int prjSaveLayout(prjKeyCtx* ctx, int mdiMax);
// Reads "Main" onto MAIN: the saved placement, the switches by their
// commands, the window shown. 0, or -1 when the file has no such section
// (nothing changes).
int prjLoadLayout(HWND main, prjKeyCtx* ctx, prjLayoutRec* out);
