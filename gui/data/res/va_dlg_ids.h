// Ids of the Add Watch / Change Watch and Quick Watch dialogs. Read by the
// code and, through the preprocessor, by va_dlg.rc.
#pragma once

// Add Watch and Change Watch.
#define IDD_VA_ADDWATCH 1080
#define IDC_AW_ADD 100
#define IDC_AW_RESTORE 101
#define IDC_AW_NAMELABEL 110
#define IDC_AW_RADIXLABEL 111
#define IDC_AW_NAME 120
#define IDC_AW_PROPER 130
#define IDC_AW_HEX 131
#define IDC_AW_DEC 132
#define IDC_AW_OCT 133
#define IDC_AW_BIN 134
#define IDC_AW_STRING 135
#define IDC_AW_SIZELABEL 150
#define IDC_AW_ADAPTIVE 151
#define IDC_AW_BYTE 152
#define IDC_AW_WORD 153
#define IDC_AW_DWORD 154
#define IDC_AW_NUMLABEL 160
#define IDC_AW_NUMBER 161

// Quick Watch.
#define IDD_VA_QUICKWATCH 1008
#define IDC_QW_WRITEIN 100
#define IDC_QW_RESTORE 101
#define IDC_QW_ADD 102
#define IDC_QW_CLOSE 103
#define IDC_QW_VIEW 104
#define IDC_QW_NAMELABEL 110
#define IDC_QW_NUMLABEL 111
#define IDC_QW_RADIX 120
#define IDC_QW_SIZE 121
#define IDC_QW_NAME 122
#define IDC_QW_NUMBER 130
#define IDC_QW_SPLIT 150
#define IDC_QW_STATIC 151
#define IDC_QW_NAMEGRID 201
#define IDC_QW_VALUEGRID 203
