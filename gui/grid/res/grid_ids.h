// Ids of the grid area: children of the grid and its scroll windows, timers.
#pragma once
#define IDC_VC_VSCROLL 5000
#define IDC_VC_HSCROLL 5001
#define IDC_VCS_PAGEUP 101
#define IDC_VCS_LINEDOWN 102
#define IDC_VCS_PAGEDOWN 103
#define IDC_VCS_BAR 104
#define IDT_BTN_FIRST 100
#define IDT_BTN_REPEAT 101
#define IDB_VCS_LINEUP 100
#define IDB_VCS_PAGEUP 101
#define IDB_VCS_LINEDOWN 102
#define IDB_VCS_PAGEDOWN 103
