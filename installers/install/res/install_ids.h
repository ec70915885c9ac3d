// install's resource and control ids: the one place each is numbered. Read
// by the code and, through the preprocessor, by install.rc. Dialogs and
// strings exist twice: the Japanese number and the English one,
// INST_ENGLISH higher.
#pragma once

#define INST_ENGLISH 10000

// Dialogs.
#define IDD_VERSION 100
#define IDD_MAIN 102
#define IDD_MAIN_EN 10102
#define IDD_SEARCH 134
#define IDD_SEARCH_EN 10134
#define IDD_MAIN_TOOLS 137
#define IDD_MAIN_TOOLS_EN 10137

// Strings.
#define IDS_ABOUT_ITEM 101
#define IDS_ABOUT_ITEM_EN 10101
#define IDS_COL_PRODUCT 103
#define IDS_COL_PRODUCT_EN 10103
#define IDS_COL_SIZE 104
#define IDS_COL_SIZE_EN 10104
#define IDS_NOTHING 106
#define IDS_NOTHING_EN 10106
#define IDS_SUPPORTS 108
#define IDS_SUPPORTS_EN 10108
#define IDS_DEST_TITLE 110
#define IDS_DEST_TITLE_EN 10110
#define IDS_INTERRUPTED 112
#define IDS_INTERRUPTED_EN 10112
#define IDS_ASK_RESTART 113
#define IDS_ASK_RESTART_EN 10113
#define IDS_ASK_TOOLS 120
#define IDS_ASK_TOOLS_EN 10120
#define IDS_ASK_DEVICE 121
#define IDS_ASK_DEVICE_EN 10121
#define IDS_ASK_BOTH 122
#define IDS_ASK_BOTH_EN 10122
#define IDS_NO_SPACE 130
#define IDS_NO_SPACE_EN 10130
#define IDS_FINISHED 131
#define IDS_FINISHED_EN 10131
#define IDS_NO_PACKAGE 132
#define IDS_NO_PACKAGE_EN 10132
#define IDS_NEED_TOOLS 133
#define IDS_NEED_TOOLS_EN 10133
#define IDS_SKIPPED 134
#define IDS_SKIPPED_EN 10134
// The bounded wait for a set-up program (%u: minutes).
#define IDS_WAIT_ON 140
#define IDS_WAIT_ON_EN 10140

// The main dialog.
#define IDC_AVAILABLE 1000
#define IDC_REQUIRED 1001
#define IDC_INSTALL 1002
#define IDC_PRODUCTS 1003
#define IDC_DRIVE 1004
#define IDC_PACKAGES 1005
#define IDC_DEVICE_PART 1006
#define IDC_TOOL_PART 1007
#define IDC_SEARCH 1008
#define IDC_EXPLAIN 1009
#define IDC_DEST 1010
#define IDC_BROWSE 1011
#define IDC_GET_NEW 1012
// The search dialog's combo box, and the version box's texts.
#define IDC_DEVICE 1009
#define IDC_VERSION_NAME 1020
#define IDC_VERSION_TEXT 1021

// The system menu's About command.
#define IDM_ABOUT 16
