// Placing the controls of an event dialog whose template gives no places:
// the command column at the right, the Event Manager pane below.
#pragma once
#include <mvxmfc.h>

#include <initializer_list>

namespace evdlglay {

// Control ID's rectangle in DLG's client coordinates.
RECT rectIn(HWND dlg, int id);
void place(HWND dlg, int id, int x, int y, int w, int h);
// The width of control ID, at least MIN.
int widthOf(HWND dlg, int id, int min = 80);
// The command column (OK, New, Set/Enable, Clear/Restore, Cancel, Help)
// from (X, Y) in buttons of COLW x BH; its bottom.
int commandColumn(HWND dlg, int x, int y, int colW, int bh);
// The pane below TOP (label, lists LEFTW wide, its buttons in the column at
// CX) and the dialog sized to it.
void paneAndSize(HWND dlg, int top, int leftW, int cx, int colW, int bh,
                 std::initializer_list<int> buttons);

} // namespace evdlglay
