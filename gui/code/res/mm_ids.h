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
#define ID_MM_RRMSET 12356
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

// The Memory Search dialog.
#define IDD_MM_SEARCH 1100
#define IDC_MMS_TEXT_LABEL 100
#define IDC_MMS_TEXT 101
#define IDC_MMS_BINARY 102
#define IDC_MMS_SCAN 103
#define IDC_MMS_DIRECTION 104
#define IDC_MMS_UP 105
#define IDC_MMS_DOWN 106
#define IDC_MMS_ADDR_LABEL 107
#define IDC_MMS_START 108
#define IDC_MMS_DASH 109
#define IDC_MMS_END 110
#define IDC_MMS_UNIT_LABEL 111
#define IDC_MMS_BYTE 112
#define IDC_MMS_WORD 113
#define IDC_MMS_DWORD 114
#define IDC_MMS_SETFIND 501
#define IDC_MMS_STOP 503
#define MMS_HELP_CONTEXT 31
#define MMS_DLG_NUMBER 3
// The pattern units' string ids.
#define MMS_UNIT_NIBBLE 3454
#define MMS_UNIT_BYTE 3455
#define MMS_UNIT_WORD 3456
#define MMS_UNIT_DWORD 3457

// The Fill, Copy and Compare dialogs and the main menu's commands.
#define IDD_MM_COMPARE 1004
#define IDD_MM_COPY 1005
#define IDD_MM_FILL 1006
#define IDC_MMR_RESTORE 100
#define IDC_MMR_ADDR_LABEL 102
#define IDC_MMR_FROM_LABEL 103
#define IDC_MMR_TO_LABEL 104
#define IDC_MMR_CODE_LABEL 105
#define IDC_MMR_MEM1_LABEL 106
#define IDC_MMR_MEM2_LABEL 107
#define IDC_MMR_DASH 108
#define IDC_MMR_START 120
#define IDC_MMR_END 121
#define IDC_MMR_SECOND 122
#define IDC_MMR_PATTERN 124
#define IDC_MMR_STOP 10
#define ID_MM_FILL 12323
#define ID_MM_COPY 12324
#define ID_MM_COMPARE 12325

// The Memory Compare result dialog.
#define IDD_MM_CMPRESULT 1021
#define IDC_MMC_MEM1_LABEL 101
#define IDC_MMC_ADDR1_LABEL 102
#define IDC_MMC_ADDR1 103
#define IDC_MMC_BYTES_LABEL 104
#define IDC_MMC_BYTES 105
#define IDC_MMC_MEM2_LABEL 106
#define IDC_MMC_ADDR2 107
#define IDC_MMC_ADDR2_LABEL 108
#define MMC_HELP_CONTEXT 64
#define MMC_DLG_NUMBER 4
