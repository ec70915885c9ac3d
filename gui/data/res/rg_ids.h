// Ids of the register window: the one place each is numbered. Read by the
// code and, through the preprocessor, by rg.rc.
#pragma once

// The view's template and its controls.
#define IDD_RG_VIEW 1025
#define IDC_RG_REFRESH 2120
#define IDC_RG_DMM 2191
#define IDC_RG_LINE 200
#define IDC_RG_BANKLABEL 165
#define IDC_RG_BANK 166
#define IDC_RG_BANKSPIN 167
#define IDC_RG_CURLABEL 168
#define IDC_RG_CURBANK 169
#define IDC_RG_UPNAMES 160
#define IDC_RG_UPVALUES 161
#define IDC_RG_LONAMES 162
#define IDC_RG_LOVALUES 163
#define IDC_RG_SPLIT 164

// The View menu's Japanese twin and the context menus (English, Japanese).
#define IDR_VIEW_REGISTER_JP 10105
#define IDR_RG_CONTEXT 10019
#define IDR_RG_CONTEXT_JP 10032

// Radix and naming commands (the main menu's numbers).
#define ID_RG_BIN 12360
#define ID_RG_OCT 12361
#define ID_RG_DEC 12362
#define ID_RG_HEX 12363
#define ID_RG_ABSNAME 12378
#define ID_RG_FUNCNAME 12379
#define ID_RG_DMMCMD 12327

// The register window's help topic and its slot in the placement table.
#define RG_HELP_CONTEXT 66
#define RG_PLACEMENT 8
