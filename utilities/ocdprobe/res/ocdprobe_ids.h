// The one place where ocdprobe's dialogs, controls, strings and commands
// are numbered; the resource text and the code use these names.
#pragma once
#include "../../common/res/common_ids.h"

#define IDS_ABOUTBOX 101
#define IDM_ABOUTBOX 0x0010
#define IDR_MAINFRAME 128

// The main dialog.
#define IDD_OCDPROBE_DIALOG 102
#define IDC_LOG 1000
#define IDC_SOCKET 1001
#define IDC_INTERNAL 1002
#define IDC_LOGPATH 1003
#define IDC_LOGBTN 1004
#define IDC_TEST 1005
#define IDC_CLEAR 1006
#define IDC_IDCHECK 1007
#define IDC_IDCODE 1008
#define IDC_OSC 1015
#define IDC_PORT 1018
#define IDC_OSC_LABEL 1019
#define IDC_MODE 1020
#define IDC_DEVICE 1021
#define IDC_DEVDIR_BTN 1023
#define IDC_DEVDIR 1025
