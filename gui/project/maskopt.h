// The chip's mask options on the emulator: the Mask Option dialog and the
// "Mask Option" section.
#pragma once
#include <mvxmfc.h>

#include <prjkeys.h>

// Option > Mask Option...: the modal dialog; its result.
int maskRunDialog(HWND parent);

// The session start: every terminal's current option read from the
// kernel; 0 or the first error (0 without mask options).
int maskReadStates();

// The section in the settings file CTX->path names (by file name), written
// and read only on the in-circuit emulator; 0 or -1.
int maskSaveProject(prjKeyCtx* ctx);
int maskLoadProject(prjKeyCtx* ctx);
