// The one place where podutil's dialogs, controls, strings and commands are
// numbered; the resource text and the code use these names.
#pragma once
#include "../../common/res/common_ids.h"

// Strings and the system-menu command.
#define IDS_ABOUTBOX 101
#define IDM_ABOUTBOX 0x0010
// Icon.
#define IDR_MAINFRAME 128

// The main dialog.
#define IDD_PODUTIL_DIALOG 102
#define IDC_TAB 1000

// The pages' templates.
#define IDD_FPGA_PAGE 129
#define IDD_FIRMWARE_PAGE 130
#define IDD_SELFTEST_PAGE 147
#define IDD_NICKNAME_PAGE 148

// Controls the pages share.
#define IDC_PROGRESS 1030
#define IDC_PERCENT 1041
#define IDC_START 1054

// FPGA page.
#define IDC_FPGA_FILE 1031
#define IDC_FPGA_PATH 1032
#define IDC_FPGA_FOLDER 1033
#define IDC_FPGA_COUNT 1037
#define IDC_FPGA_FILE_LABEL 1080

// Firmware page.
#define IDC_FW_FILE 1025
#define IDC_FW_PATH 1026
#define IDC_FW_FOLDER 1027
#define IDC_FW_FILE_LABEL 1081
#define IDC_FW_DOWNLOAD 1083
#define IDC_FW_VERIFY 1084

// Self-test page.
#define IDC_ST_ALL_BAR 1073
#define IDC_ST_TEST_BAR 1074
#define IDC_ST_LOG_PATH 1076
#define IDC_ST_INFO 1077
#define IDC_ST_ALL_PERCENT 1078
#define IDC_ST_SPARE 1079
#define IDC_ST_LOG 1085

// Nickname page.
#define IDC_NICK_NAME 1086
#define IDC_NICK_STORE 1087
#define IDC_NICK_READ 1088
