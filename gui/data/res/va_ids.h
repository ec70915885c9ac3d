// Ids of the watch window: the one place each is numbered. Read by the code
// and, through the preprocessor, by va.rc.
#pragma once

// The watch view's template and its controls.
#define IDD_VA_VIEW 1028
#define IDC_VA_ADD 2130
#define IDC_VA_DELETE 2131
#define IDC_VA_UP 2132
#define IDC_VA_DOWN 2133
#define IDC_VA_WRITEIN 2121
#define IDC_VA_REFRESH 2120
#define IDC_VA_SPLIT 122
#define IDC_VA_NAME 201
#define IDC_VA_VALUE 203

// The Japanese View menu and the context menus (English, Japanese).
#define IDR_VIEW_WATCH_JP 10103
#define IDR_VA_CONTEXT 10017
#define IDR_VA_CONTEXT_JP 10030

// The watch view's commands.
#define ID_VA_UP 12372
#define ID_VA_DOWN 12373
#define ID_VA_BIN 12360
#define ID_VA_OCT 12361
#define ID_VA_DEC 12362
#define ID_VA_HEX 12363
#define ID_VA_STRING 12364
#define ID_VA_PROPER 12365
#define ID_VA_BYTE 12367
#define ID_VA_WORD 12368
#define ID_VA_DWORD 12369
#define ID_VA_THREE 12370
#define ID_VA_ADAPTIVE 12371
#define ID_VA_COMPULSION 12375
#define ID_VA_BRKACCESS 12435
#define ID_VA_BRKWRITE 12436
#define ID_VA_BRKREAD 12437
#define ID_VA_BRKCLEAR 12438
#define ID_VA_EVENTINFO 12439
#define ID_VA_ENVSAVEAS 12301
