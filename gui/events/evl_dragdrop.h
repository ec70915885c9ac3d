// Drops on the event lists: code positions dragged from the source and
// disassembly windows become Execution or access conditions.
#pragma once
#include "util/nodelist.h"

#include <mvxmfc.h>

#include <cstdint>

// -1 when the record cannot be used; else 0, the position text and *CODE 1
// for a code position.
int evddPosText(const evtCondItem* rec, char* out, int size, int* code);
// 0 and the new condition's number, or an error.
int evddMakeCondFromPos(const evtCondItem* rec, uint16_t* number);
// The condition for a dropped position, added to the condition list under
// the drop point; its number, 0 on failure (reported).
uint16_t evddDropPosition(HWND dlg, const VcDragRecord* drop);
int evddIsFuncOfFile(const char* file, const char* name);
// 1 when the window is, or lies over, one of LIST's windows.
int evddIsListTarget(HWND wnd, HWND list);
