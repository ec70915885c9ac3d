// The file dialogs' templates and controls: the one place each is numbered.
#pragma once

// Child templates below the standard controls.
#define IDD_FDLG_DOWNLOAD 1123
#define IDD_FDLG_UPLOAD 1124
#define IDD_FDLG_RANGE 1128
#define IDD_FDLG_RANGE_SHOT 1141

// The download options (template 1123).
#define IDC_DL_OFFSET_LABEL 133
#define IDC_DL_OFFSET 134
#define IDC_DL_LOAD 170
#define IDC_DL_SYMBOL 171
#define IDC_DL_OBJECT 172
#define IDC_DL_RESET 173
#define IDC_DL_RESET_SYMBOL 174
#define IDC_DL_RESET_CPU 175
#define IDC_DL_ERASE 176

// The ranges (templates 1124, 1128, 1141).
#define IDC_FDLG_RESTORE 2120
#define IDC_FDLG_START 2310
#define IDC_FDLG_END 2311
#define IDC_FDLG_ALL 2320
#define IDC_FDLG_SHOT 2321
#define IDC_FDLG_SPECIFY 2322
#define IDC_FDLG_RANGE_LABEL 2323
#define IDC_FDLG_TILDE 2324
#define IDC_FDLG_RANGE_GROUP 2325

// The standard controls of the common dialog: the file name and the type list.
#define IDC_FDLG_NAME 1152
#define IDC_FDLG_TYPE 1136
