// Drops on the event lists: code positions dragged from the source and
// disassembly windows become Execution or access conditions.
#pragma once
#include "util/nodelist.h"

#include <mvxmfc.h>

#include "util/hlst.h"

#include <cstdint>
#include <functional>
#include <vector>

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

// A press held under the mouse capture until the button is released, Esc
// is pressed or the capture is lost; HIT tells whether a client point is
// over the pressed thing, LOOK shows it pressed or not. True when released
// over it.
bool evddTrackPress(HWND capture, const std::function<bool(POINT)>& hit,
                    const std::function<void(bool)>& look);

// The transparent window over LIST that takes its mouse input.
HWND evddCreateFilter(HWND list);
LRESULT CALLBACK evddFilterProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// The drag of LIST's selection from PRESS (screen) holding the item at GRAB;
// 1 when the mouse moved far enough to start one.
int evddDrag(HWND list, POINT press, POINT grab);
int evddCanDrop(HWND source, HWND wnd, const std::vector<HLST>& nodes);
// Events not yet in TARGET inserted (one already there is reported and
// cleared from NODES); 1 when one was inserted.
int evlAddEvents(HWND target, std::vector<HLST>* nodes);
int evddMoveEvents(HWND source, HWND target, std::vector<HLST>* nodes);
