// The project as a whole: the settings file's sections in their order,
// each with its owner's writer and reader; the load and the save.
#pragma once
#include <mvxmfc.h>

#include <prjkeys.h>

// One row of the section table. Save runs the rows in table order; load
// runs the readers by LOADRANK (the main frame hears WM_FR_PRJLOADED
// between ranks 5 and 7).
struct prjSectionRow {
    int step;             // place in the save order
    const char* sections; // the section names, for the reader of the table
    int loadRank;         // place in the load order
    // 0 or the first error; CTX's path is the file being written.
    int (*write)(prjKeyCtx* ctx);
    // CTX's path is the settings file; LOADFILES as prjLoadAll got it.
    int (*read)(prjKeyCtx* ctx, int loadFiles);
};
enum { PRJ_RANK_PRJLOADED = 6 };

// The rows in save order; *COUNT their number.
const prjSectionRow* prjSectionTable(int* count);

// Loads PROJECT: the hooks removed, the project's ".tcl" sourced, then the
// sections of its settings file. 0; 0xF101 when the settings file cannot
// be read; 0xFFFF when the developer dump ran instead. LOADFILES lets
// "Load File" download its files again.
int prjLoadAll(HWND frame, const char* project, int loadFiles);
// Saves the whole state as PROJECT (SAVEAS: the settings file is the
// project path with ".pri"). The sections go into a new file beside the
// settings file that replaces it only when every section was written; 0 or
// the first error (0xF100 for a read-only or unwritable file).
int prjSaveAll(HWND frame, const char* project, int saveAs);
