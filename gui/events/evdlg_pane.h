// The Event Manager pane of the event dialogs (controls 800-804, the hidden
// twin list 899, button 906): shown or hidden, overview and detail, sorting,
// Add.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// Shows and enables (EXPAND) or hides and disables the controls FIRST to
// LAST; the dialog ends below control FIRST + 1 or just below FIRST.
void evdlgExpand(HWND dlg, int first, int last, int button, int expand);
// Overview and detail exchanged: the shown list's sort goes to the hidden
// one, which takes the shown one's id and is filled; the new shown list.
HWND evdlgSwapMgrList(HWND dlg, int shownId, int hiddenId);
// DETAIL and SORT taken by the pane's lists (*CURDETAIL, *CURSORT follow).
void evdlgApplyMgrModes(HWND dlg, int shownId, int hiddenId, int detail, int sort, int* curDetail,
                        int* curSort);
// The Add button enabled when the list's selection is not empty, within
// MAX (0 no limit) and only of kinds in MASK.
void evdlgEnableAddButton(HWND dlg, int listId, int buttonId, uint16_t mask, int max);
// The pane list's selected events added to TARGET; 1 when one was added.
int evdlgPaneAdd(HWND dlg, int paneId, HWND target);

// Control ID's rectangle in DLG's client coordinates (empty without it);
// the control moved there.
RECT evdlgItemRect(HWND dlg, int id);
void evdlgPlaceItem(HWND dlg, int id, int x, int y, int w, int h);
// The kinds' dialogs' layout: the command column (OK, New, Set/Enable,
// Clear/Restore, Cancel, Help) at X from Y, the y below it; the pane at
// PANETOP with lists W wide and its buttons at BX, the client height below
// it; the dialog sized to a client area of W by H.
int evdlgPlaceCommandColumn(HWND dlg, int x, int y, int colW, int bh);
int evdlgPlacePane(HWND dlg, int paneTop, int w, int bx, int colW, int bh);
void evdlgFitClient(HWND dlg, int w, int h);
