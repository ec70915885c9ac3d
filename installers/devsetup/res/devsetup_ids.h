// devsetup's resource and control ids: the one place each is numbered. Read
// by the code and, through the preprocessor, by devsetup.rc. Each dialog and
// string exists twice: the Japanese number and the English one, DF_ENGLISH
// higher.
#pragma once

#define DF_ENGLISH 10000

// Strings.
#define IDS_ASK_MOVE 1
#define IDS_ASK_MOVE_EN 10001
#define IDS_ASK_UNREGISTER 2
#define IDS_ASK_UNREGISTER_EN 10002
#define IDS_ASK_UNREGISTER_DELETE 3
#define IDS_ASK_UNREGISTER_DELETE_EN 10003
#define IDS_ASK_REGISTER 8
#define IDS_ASK_REGISTER_EN 10008
#define IDS_CHANGE_FAILED 12
#define IDS_CHANGE_FAILED_EN 10012
#define IDS_ASK_AUTO_MOVE 13
#define IDS_ASK_AUTO_MOVE_EN 10013
#define IDS_AUTO_DONE 14
#define IDS_AUTO_DONE_EN 10014
#define IDS_NO_RIGHTS 20
#define IDS_NO_RIGHTS_EN 10020
#define IDS_HELP_MISSING 22
#define IDS_HELP_MISSING_EN 10022
#define IDS_CHANGE_DISK 307
#define IDS_CHANGE_DISK_EN 10307
#define IDS_INSERT_DISK 308
#define IDS_INSERT_DISK_EN 10308
// Tooltips, in the order of the controls they belong to.
#define IDS_TIP_SRC_DIR 401
#define IDS_TIP_MOVE 402
#define IDS_TIP_REGISTER 403
#define IDS_TIP_UNREGISTER 404
#define IDS_TIP_INSTALL 405
#define IDS_TIP_DELETE_FILE 406
#define IDS_TIP_EXIT 407
#define IDS_TIP_REG_LIST 408
#define IDS_TIP_CHANGE_DIR 409
#define IDS_TIP_HELP 410
#define IDS_TIP_ABOUT 411
#define IDS_TIP_GET_NEW 412
#define IDS_TIP_SRC_LIST 413
#define IDS_TIP_SRC_DIR_EN 10401
#define IDS_TIP_MOVE_EN 10402
#define IDS_TIP_REGISTER_EN 10403
#define IDS_TIP_UNREGISTER_EN 10404
#define IDS_TIP_INSTALL_EN 10405
#define IDS_TIP_DELETE_FILE_EN 10406
#define IDS_TIP_EXIT_EN 10407
#define IDS_TIP_REG_LIST_EN 10408
#define IDS_TIP_CHANGE_DIR_EN 10409
#define IDS_TIP_HELP_EN 10410
#define IDS_TIP_ABOUT_EN 10411
#define IDS_TIP_GET_NEW_EN 10412
#define IDS_TIP_SRC_LIST_EN 10413
#define IDS_ABOUT_ITEM 901
#define IDS_ABOUT_ITEM_EN 10901
#define IDS_BROWSE_SOURCE 904
#define IDS_BROWSE_SOURCE_EN 10904
#define IDS_BROWSE_NEW_DIR 905
#define IDS_BROWSE_NEW_DIR_EN 10905
// The list columns.
#define IDS_COL_DEVICE 920
#define IDS_COL_DEVICE_EN 10920
#define IDS_COL_VERSION 921
#define IDS_COL_VERSION_EN 10921
#define IDS_COL_SERIES 922
#define IDS_COL_SERIES_EN 10922
#define IDS_COL_FILE 923
#define IDS_COL_FILE_EN 10923
#define IDS_COL_DIRECTORY 924
#define IDS_COL_DIRECTORY_EN 10924
// "All" of the series list, the same number in both languages.
#define IDS_ALL_SERIES 20010
#define IDS_CANNOT_DELETE 4
#define IDS_CANNOT_DELETE_EN 10004
#define IDS_NOT_EXIST 6
#define IDS_NOT_EXIST_EN 10006
#define IDS_COPY_FAILED 7
#define IDS_COPY_FAILED_EN 10007
#define IDS_NOT_DEVICE_FILE 9
#define IDS_NOT_DEVICE_FILE_EN 10009
#define IDS_OTHER_DIRECTORY 10
#define IDS_OTHER_DIRECTORY_EN 10010
#define IDS_NO_TOOLS 11
#define IDS_NO_TOOLS_EN 10011
#define IDS_NEWER_THERE 17
#define IDS_NEWER_THERE_EN 10017
#define IDS_OLDER_THERE 18
#define IDS_OLDER_THERE_EN 10018
#define IDS_ALREADY_RUNNING 19
#define IDS_ALREADY_RUNNING_EN 10019

// The standard dialog ids, as the platform numbers them.
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

// The overwrite dialog.
#define IDD_OVERWRITE 148
#define IDD_OVERWRITE_EN 10148
#define IDC_OW_MESSAGE 1040
#define IDC_OW_FILE 1035
#define IDC_OW_SOURCE 1038
#define IDC_OW_DESTINATION 1039
#define IDC_OW_NEWER 1030
#define IDC_OW_ALWAYS 1031
#define IDC_OW_NOT 1032
#define IDC_OW_ASK_EVERY 1033
#define IDC_OW_SAME 1034

// The main dialog.
#define IDD_MAIN 102
#define IDD_MAIN_EN 10102
#define IDC_SRC_DIR 1000
#define IDC_REGISTER 1001
#define IDC_INSTALL 1002
#define IDC_UNREGISTER 1012
#define IDC_MOVE 1014
#define IDC_SRC_NAMES 1015
#define IDC_REG_NAMES 1016
#define IDC_DELETE_FILE 1018
#define IDC_BROWSE 1044
#define IDC_CHANGE_DIR 1047
#define IDC_SRC_LIST 1050
#define IDC_REG_LIST 1051
#define IDC_HELP_BUTTON 1060
#define IDC_ABOUT 1067
#define IDC_GET_NEW 1073
#define IDM_ABOUT 16

// The version box: one template for both languages.
#define IDD_VERSION 130
#define IDC_VERSION_TEXT 1019
#define IDC_COPYRIGHT 1071

// The agreement.
#define IDD_AGREEMENT 136
#define IDD_AGREEMENT_EN 10136
#define IDC_AGREEMENT_TEXT 1016

// The copying progress.
#define IDD_COPY_PROGRESS 147
#define IDD_COPY_PROGRESS_EN 10147
#define IDC_COPY_BAR 1023
#define IDC_COPY_TEXT 1025
#define IDC_COPY_CANCEL 1026

// The change of a registered directory.
#define IDD_CHANGE_DIR 149
#define IDD_CHANGE_DIR_EN 10149
#define IDC_CD_SERIES 1054
#define IDC_CD_DIRECTORY 1059
#define IDC_CD_BROWSE 1047
