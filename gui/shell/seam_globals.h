// Stand-ins for the GUI globals, the placement table, the help-file path,
// the real-time RAM monitor test and the writable-folder check that the
// run-control and globals work provides. Each answers what that work will
// answer; each goes when it lands.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// 0, or -1 after reporting 45079 (only when FLAGS write): a folder made in
// PATH's folder and removed again.
int utlCheckDirWritable(HWND owner, const char* path, uint32_t flags);
// Whether ADDRESS lies in a real-time RAM monitor area (none here; a test
// sets one range).
int rrmIsAddrMonitored(uint32_t address);
void seamSetMonitoredRange(uint32_t first, uint32_t last);

// The views' Close-button row (shown at start).
int guiIsCloseRowShown();
void guiSetCloseRowShown(int on);

// The placement table: entries 0-26; other numbers are refused (nothing
// stored; an empty rectangle and show state 3).
void guiSetDlgRect(uint16_t number, const RECT* rect);
void guiSetDlgShowState(uint16_t number, int16_t state);
void guiGetDlgRect(uint16_t number, RECT* rect, int16_t* state);
void guiSaveDlgPlacement(HWND wnd, uint16_t number);
// 3 without a window, 1 minimised, 2 maximised, else 0.
int guiGetShowState(HWND wnd);
void seamResetPlacements();

// The mode of a view's "propinfo" record (0 when it has none).
int propGetMode(HWND view);
void seamSetPropMode(HWND view, int mode);

// The active MDI window and its view.
HWND guiGetActiveMdiWnd();
HWND guiGetActiveView();
void guiSetActiveMdiWnd(HWND frame, HWND view);

// The help file's full path followed by ">second"; or the bare name and
// 61441 when it lies neither in "../hlp/" beside the program nor beside it.
int helpGetFilePath(char* out);
