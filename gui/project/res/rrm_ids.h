// The RRM Setting dialog: the one place its template and controls are
// numbered. Row k (0 to 7) has its controls at the row's id + 5k.
#pragma once

#define IDD_RRMSET 1163
#define IDC_RRM_LABEL1 103
#define IDC_RRM_ADDR1 104
#define IDC_RRM_SIZE1 105
#define IDC_RRM_BYTES1 106
#define IDC_RRM_SYM1 107
#define IDC_RRM_LAST 142
#define IDC_RRM_TOTALLABEL 143
#define IDC_RRM_TOTAL 144
#define IDC_RRM_LIMIT 145
#define IDC_RRM_RESTORE 146
#define IDC_RRM_CLEAR 147
#define IDC_RRM_DELETE 148
#define IDC_RRM_JUMP 149
#define IDC_RRM_SET 150
#define IDC_RRM_CLOSE 151
#define IDC_RRM_HELP 152
