// All events and their dialogs' settings as INI sections: in the project
// file (the section table's events row), in event files (".evn"), and the
// section "Event Set" of the conditions and the Event dialog.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

struct prjKeyCtx;
struct prjWndPlacement;

// Writes every event section into CTX's file; the first writer's error, else 0.
int dbEvtSaveAll(HWND owner, prjKeyCtx* ctx);
// Replaces every event by those of CTX's file (PROJECT 1 a project file, 0
// an event file); the error of "Event Manager" or of the conditions, else 0.
int dbEvtLoadAll(HWND owner, prjKeyCtx* ctx, int project);
// Every event of every kind deleted, the event dialogs refreshed.
void dbEvtResetAll();

// The event file PATH written (45078 when it cannot be made) or read
// (61697 when it does not exist).
int dbEvtSaveFile(HWND owner, const char* path);
int dbEvtLoadFile(HWND owner, const char* path);

// Section "Event Set": the Event dialog's place and pane keys, then the
// conditions.
int dbEvtCondSaveProject(prjKeyCtx* ctx);
int dbEvtCondLoadProject(prjKeyCtx* ctx);
// The indexed condition keys of the current section and "Count".
int dbEvtCondWriteKeys(prjKeyCtx* ctx);
int dbEvtCondReadKeys(prjKeyCtx* ctx);

// A kind's dialog as its section keeps it: placement and pane keys.
struct evtDlgSection {
    int sectionId;
    int placement;
    uint16_t kind;
    HWND (*open)();
    HWND (*getOpenHwnd)();
    void (*getSettings)(uint16_t* last, int* pane, int* detail, int* sort);
    void (*applySettings)(uint16_t last, int pane, int detail, int sort);
};
// The section emptied, then the dialog's placement ("Hide" while it is
// closed) and its pane keys; the first key-writer error.
int dbEvtSaveDlgHead(prjKeyCtx* ctx, const evtDlgSection& d);
// The placement read and kept under the dialog's placement number.
int dbEvtLoadDlgPlacement(prjKeyCtx* ctx, const evtDlgSection& d, prjWndPlacement* p);
// After the entries: the dialog shown at its place or closed as P says,
// and the pane keys applied.
void dbEvtLoadDlgTail(prjKeyCtx* ctx, const evtDlgSection& d, const prjWndPlacement& p);
