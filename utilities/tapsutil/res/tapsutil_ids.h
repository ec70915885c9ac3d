// The one place where tapsutil's dialogs, controls, strings and commands
// are numbered; the resource text and the code use these names.
#pragma once
#include "../../common/res/common_ids.h"

#define IDS_ABOUTBOX 101
#define IDM_ABOUTBOX 0x0010
#define IDR_MAINFRAME 128

// The main dialog.
#define IDD_TAPSUTIL_DIALOG 102
#define IDC_TAB 1000

// The self-test page (START and "Wireless Unit" share the firmware
// page's numbers).
#define IDD_SELFTEST_PAGE 147
#define IDC_ST_ALL_BAR 1073
#define IDC_ST_TEST_BAR 1074
#define IDC_ST_STATUS 1076
#define IDC_ST_ALL_PERCENT 1078
#define IDC_ST_TEST_PERCENT 1079
#define IDC_ST_LOG 1085
#define IDC_ST_INFO 1089

// The notice dialog.
#define IDD_NOTICE 155
#define IDC_NOTICE_TEXT 1088

// The firmware page.
#define IDD_FIRMWARE_PAGE 130
#define IDC_FW_FILE 1025
#define IDC_FW_PATH 1026
#define IDC_FW_FOLDER 1027
#define IDC_PROGRESS 1030
#define IDC_PERCENT 1041
#define IDC_START 1054
#define IDC_FW_FILE_LABEL 1081
#define IDC_FW_DOWNLOAD 1083
#define IDC_FW_VERIFY 1084
#define IDC_FW_RADIO 1091
