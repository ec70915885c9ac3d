// Ids of the data windows (SFR window): the one place each is numbered.
// Read by the code and, through the preprocessor, by data.rc.
#pragma once

// The SFR view's template and its controls.
#define IDD_SF_VIEW 1030
#define IDC_SF_WRITEIN 2121
#define IDC_SF_REFRESH 2120
#define IDC_SF_DMM 2191
#define IDC_SF_NAMEHDR 105
#define IDC_SF_NAME 106
#define IDC_SF_ATTRHDR 107
#define IDC_SF_ATTR 108
#define IDC_SF_VALUEHDR 109
#define IDC_SF_VALUE 110
#define IDC_SF_SPLIT1 111
#define IDC_SF_SPLIT2 112

// The SFR rows' texts: access codes R, W, R/W; the dash and star fills.
#define IDS_SF_READ 490
#define IDS_SF_WRITE 491
#define IDS_SF_READWRITE 492
#define IDS_SF_DASH 493
#define IDS_SF_STAR 494

// The SFR window's Japanese View menu (the English one is the shell's).
#define IDR_VIEW_SFR_JP 10106

// The SFR view's context menus (English, Japanese).
#define IDR_SF_CONTEXT 10020
#define IDR_SF_CONTEXT_JP 10033

// The SFR view's commands.
#define ID_SF_BIN 12360
#define ID_SF_OCT 12361
#define ID_SF_DEC 12362
#define ID_SF_HEX 12363
#define ID_SF_COMPULSION 12375
#define ID_SF_PICKUP 12376
#define ID_SF_SELECT 12377
#define ID_SF_SORTNAME 12382
#define ID_SF_SORTADDR 12383
#define ID_SF_UNSORT 12384
#define ID_SF_ATTRIBUTE 12385
// Edit > DMM..., posted by the "DMM..." button.
#define ID_SF_DMMCMD 12327

// The SFR Move dialog.
#define IDD_SF_MOVE 1139
#define IDC_SFMV_NAME 120
#define IDC_SFMV_TOLABEL 115
#define IDC_SFMV_TO 113
#define IDC_SFMV_RESTORE 114

// The SFR Select dialog.
#define IDD_SF_SELECT 1131
#define IDC_SFSL_DISPLABEL 100
#define IDC_SFSL_DISPLAY 101
#define IDC_SFSL_NODISPLABEL 102
#define IDC_SFSL_NODISPLAY 103
#define IDC_SFSL_PICKUP 105
#define IDC_SFSL_SHOW 106
#define IDC_SFSL_HIDE 107
#define IDC_SFSL_SHOWALL 108
#define IDC_SFSL_HIDEALL 109
#define IDC_SFSL_ARRANGE 110
#define IDC_SFSL_TOP 111
#define IDC_SFSL_UP 112
#define IDC_SFSL_DOWN 113
#define IDC_SFSL_BOTTOM 114
#define IDC_SFSL_SORTBY 115
#define IDC_SFSL_BYNAME 116
#define IDC_SFSL_BYADDR 117
#define IDC_SFSL_RESTORE 121

// The local variable view's template (its controls in lv_list.h), its
// Japanese View menu and its context menus (English, Japanese).
#define IDD_LV_VIEW 1032
#define IDR_VIEW_LOCAL_JP 10107
#define IDR_LV_CONTEXT 10021
#define IDR_LV_CONTEXT_JP 10034

// The stack trace view's template and controls, its Japanese View menu and
// its context menus.
#define IDD_SK_VIEW 1029
#define IDC_SK_SHRINK 103
#define IDC_SK_NUMBER 200
#define IDC_SK_SPLIT 202
#define IDR_VIEW_STACK_JP 10108
#define IDR_SK_CONTEXT 10022
#define IDR_SK_CONTEXT_JP 10035
