// What the Configuration dialog's controls do to the memory map and the
// configuration record, by control id (template 1022).
#pragma once
#include "confmap.h"
#include "res/config_ids.h"
#include "util/lmem.h"

#include <windows.h>

// The attribute list (168) from strings 400-409 as the target offers them;
// the shown text again, else position 0. Unless FORCE, only when the
// chip's having an extended memory range changed since the last build.
void confBuildAttributeList(HWND dlg, int force);
// The Add input: 0, 1 a bad start (or end below start), 2 a bad end.
int confReadAddInput(HWND dlg, confMapArea* area);
// Clipping against the chip and size lists of the dialog; 0 or 2.
int confClipArea(HWND dlg, confMapArea* area, confMapArea* second);
// "&Add", "&Delete", the list box refresh and a line's display.
void confDlgAdd(HWND dlg, HLST* list);
void confDlgDelete(HWND dlg, HLST* list);
void confShowAreaList(HWND dlg, HLST list);
void confShowEntry(HWND dlg, HLST list);
// Every area clipped again; the rejected dropped. Sets the map-changed flag.
void confReclipAll(HWND dlg, HLST* list);
// ID the default push button (the old default loses the style).
void confSetDefaultButton(HWND dlg, int id);
// "&Add" the default button while the map controls have the focus, else OK.
void confDefaultButtonRule(HWND dlg);

// The record from the controls into a new handle with LIST's areas: 0, the
// id of the offending control, or 102 when memory runs out (reported).
int confCollectSettings(HWND dlg, HLST list, LMEMH* out);
