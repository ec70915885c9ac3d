// What the sections of the event dialogs share: the dialog's placement
// record written and read, and the dialog shown or closed after a read.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

struct prjKeyCtx;
struct prjWndPlacement;

// The placement of dialog number PLACEMENT under SECTIONID; show state 3
// when OPEN (the open dialog's window) is 0.
int evdlgWritePlacement(prjKeyCtx* ctx, int sectionId, uint16_t placement, HWND open);
// The placement record of SECTIONID stored for PLACEMENT; *SHOWN false for
// show state 3.
int evdlgReadPlacement(prjKeyCtx* ctx, int sectionId, uint16_t placement, bool* shown);
// SHOWN: an open dialog OPEN moved to its placement, else OPENDLG called;
// hidden: an open one closed.
void evdlgShowAfterLoad(bool shown, HWND open, uint16_t placement, HWND (*openDlg)());
