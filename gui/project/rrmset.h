// The real-time RAM monitor areas of an on-chip-debug adapter: their check,
// the modeless RRM Setting dialog (dialog number 23, placement 24) and the
// "RRM Setting" section.
#pragma once
#include <mvxmfc.h>

#include <prjkeys.h>

#include <cstdint>

enum { RRM_DLG_NUMBER = 23, RRM_PLACEMENT = 24, RRM_MAX_AREAS = 8, RRM_MAX_TOTAL = 16 };
enum : int { RRM_ERR_TOTAL = 0xFE00, RRM_ERR_DUPLICATE = 0xFE01 };

// PAIRS holds COUNT areas as address and size. 0 when the sizes add up to
// at most 16 and no two sized areas overlap or share a start; else
// RRM_ERR_TOTAL, or RRM_ERR_DUPLICATE with *SECOND (optional) the index of
// the later of the two areas.
int rrmCheckAreas(const uint32_t* pairs, int count, int* second);

// Opens the dialog, or shows and raises the open one; a non-empty TEXT
// (an address expression) goes into the first empty row.
void rrmShowDialog(const char* text);
// The open dialog's window; null when it is closed.
HWND rrmGetDialogWnd();

int rrmSaveProject(prjKeyCtx* ctx);
int rrmLoadProject(prjKeyCtx* ctx);
// Empties the saved state: no placement (hidden) and no areas.
void rrmResetSaved();
// The debugger reset: the saved state is filled anew on the next save.
void rrmResetSettings();
