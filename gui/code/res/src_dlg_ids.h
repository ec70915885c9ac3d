// The source window's dialogs: SourceText and Source Search.
#pragma once

// SourceText.
#define IDD_SRC_TEXT 1135
// These macros are also defined in code_ids.h; a source that includes both headers needs identical
// values in the two.
#define IDC_STXT_ADDRESS 300
#define IDC_STXT_LINE 310
#define IDC_STXT_OPTION 301
#define IDC_STXT_BROWSE 102
#define IDC_STXT_TO_LABEL 199
#define IDC_STXT_TO 200
#define IDC_STXT_FILE_LABEL 198
#define IDC_STXT_RESTORE 100

// Source Search.
#define IDD_SRC_SEARCH 1103
// Control ids need to differ within one dialog, not between dialogs: 200 is also IDC_STXT_TO
// above.
#define IDC_SRCH_TEXT_LABEL 110
#define IDC_SRCH_TEXT 200
#define IDC_SRCH_CASE 120
#define IDC_SRCH_CMD121 121
#define IDC_SRCH_DIRECTION 122
#define IDC_SRCH_UP 123
#define IDC_SRCH_DOWN 124
#define IDC_SRCH_SETFIND 100
#define IDC_SRCH_STOP 102
#define IDC_SRCH_FILE_LABEL 111
#define IDC_SRCH_FILE 201
#define IDC_SRCH_BROWSE 103
