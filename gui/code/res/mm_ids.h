// Ids of the memory window: its template, controls, menus and commands.
#pragma once

#define IDD_MM_VIEW 1026
#define IDC_MM_HISTORY 100
#define IDC_MM_SEARCH 2100
#define IDC_MM_BACK 2101
#define IDC_MM_FORWARD 2102
#define IDC_MM_STOPFORWARD 2200
#define IDC_MM_STOPBACK 2201
#define IDC_MM_WRITEIN 2121
#define IDC_MM_REFRESH 2120
#define IDC_MM_DMM 2191
#define IDC_MM_ADDRCAP 110
#define IDC_MM_DATAHEAD 111
#define IDC_MM_ASCIIHEAD 112
#define IDC_MM_ADDR 120
#define IDC_MM_SPLIT 121
#define IDC_MM_DATA 122
#define IDC_MM_ASCII 123

// The memory view's context menus (English, Japanese).
#define IDR_MM_CONTEXT 10018
#define IDR_MM_CONTEXT_JP 10031
#define IDR_VIEW_MEMORY_JP 10104

// The view's own commands (the main menu's numbers).
#define ID_MM_BIN 12360
#define ID_MM_OCT 12361
#define ID_MM_DEC 12362
#define ID_MM_HEX 12363
#define ID_MM_NIBBLE 12366
#define ID_MM_BYTE 12367
#define ID_MM_WORD 12368
#define ID_MM_DWORD 12369
#define ID_MM_ASCII 12374
#define ID_MM_LITTLE 12433
#define ID_MM_BIG 12434
#define ID_MM_ACCCLEAR 12441
#define ID_MM_ACCUMULATIVE 12442
#define ID_MM_HOLD 12716
#define ID_MM_EDITDMM 12327

// The memory window's help topic.
#define MM_HELP_CONTEXT 38

// The Move dialog.
#define IDD_MM_MOVE 1136
#define IDC_MMMV_TO 100
#define IDC_MMMV_RESTORE 110
#define IDC_MMMV_LABEL 120
#define IDC_MMMV_TOLABEL 121
#define MMMV_HELP_CONTEXT 12
#define WM_MMMV_PROPOSE 2135
#define MM_SECTION_NAME 3450
