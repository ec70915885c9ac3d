// The emulator's pseudo emulation: the modeless Pseudo Emulation dialog
// (dialog number 24, placement 25) and the "Pseudo Emulation" section.
#pragma once
#include <mvxmfc.h>

#include <prjkeys.h>

enum { PEM_DLG_NUMBER = 24, PEM_PLACEMENT = 25 };

// Run > Pseudo Emulation...: raises the open dialog, else creates it with
// the main frame as parent at placement 25's position.
void pemShowDialog();
// The open dialog's window; null when it is closed.
HWND pemGetDialogWnd();

// The section: placement 25, hidden (3) when the dialog is closed; the
// reader takes the placement and opens the dialog when it was open.
int pemSaveProject(prjKeyCtx* ctx);
int pemLoadProject(prjKeyCtx* ctx);
