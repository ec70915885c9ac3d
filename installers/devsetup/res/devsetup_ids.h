// devsetup's resource and control ids: the one place each is numbered. Read
// by the code and, through the preprocessor, by devsetup.rc. Each dialog and
// string exists twice: the Japanese number and the English one, DF_ENGLISH
// higher.
#pragma once

#define DF_ENGLISH 10000

// Strings.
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
