// Ids of the trace and coverage windows: templates, controls, menus and
// commands. String-table ids stay numbers in trace.rc.
#pragma once

// The coverage window's view (1036) and its controls.
#define IDD_CVW_VIEW 1036
#define IDC_CVW_COMBO 100
#define IDC_CVW_ADDRCAP 107
#define IDC_CVW_HEAD 108
#define IDC_CVW_ADDR 109
#define IDC_CVW_CELLS 110
#define IDC_CVW_SEARCH 2100
#define IDC_CVW_BACK 2101
#define IDC_CVW_FORWARD 2102
#define IDC_CVW_STOPFORWARD 2200
#define IDC_CVW_STOPBACK 2201
#define IDC_CVW_REFRESH 2120
#define CVW_HELP_CONTEXT 22
#define CVW_PLACEMENT 17

// The coverage commands.
#define ID_COV_UNIT1 12386
#define ID_COV_UNIT64 12387
#define ID_COV_UNIT1024 12388
#define ID_COV_CLEAR 12508
#define ID_COV_ADDRESS 12509
#define ID_COV_CONDITION 12510
#define ID_COV_EFFICIENCY 12511
#define ID_RUN_COVSWITCH 12565
#define ID_BROWSE_CODECOV 12670
#define ID_JUMP_COVERAGE 12691

// The coverage window's context menus (English, Japanese) and the
// Japanese View menu.
#define IDR_CVW_CONTEXT 10023
#define IDR_CVW_CONTEXT_JP 10036
#define IDR_VIEW_COVERAGE_JP 10110

// The Move dialog "Coverage".
#define IDD_CVW_MOVE 1137
#define IDC_CVMV_TO 100
#define IDC_CVMV_RESTORE 110
#define IDC_CVMV_LABEL 120
#define IDC_CVMV_TOLABEL 121
#define CVMV_HELP_CONTEXT 12
#define WM_CVMV_PROPOSE 2135

// The dialog "Coverage - Address".
#define IDD_CVW_ADDR 1037
#define IDC_CVAD_LIST 160
#define IDC_CVAD_LABEL 161
#define CVAD_HELP_CONTEXT 25

// The dialog "Coverage - Efficiency View".
#define IDD_COV_EFF 1039
#define IDC_CVEF_LIST 150
#define IDC_CVEF_RESULTS 151
#define IDC_CVEF_CONDITION 152
#define IDC_CVEF_LISTCAP 154
#define IDC_CVEF_RESCAP 155
#define CVEF_HELP_CONTEXT 23
#define CVEF_DLG_NUMBER 16

// The dialog "Coverage - Condition Setting".
#define IDD_COV_COND 1040
#define IDC_CVCD_FUNCCAP 121
#define IDC_CVCD_LISTCAP 120
#define IDC_CVCD_LIST 122
#define IDC_CVCD_FUNC 123
#define IDC_CVCD_INSERT 124
#define IDC_CVCD_DELETE 125
#define IDC_CVCD_FROM 126
#define IDC_CVCD_TO 127
#define IDC_CVCD_RANGECAP 128
#define IDC_CVCD_DASH 129
#define IDC_CVCD_GROUP 130
#define IDC_CVCD_VIEW 131
#define IDC_CVCD_CLEAR 133
#define IDC_CVCD_EXEC 134
#define IDC_CVCD_READ 135
#define IDC_CVCD_WRITE 136
#define IDC_CVCD_ALL 137
#define IDC_CVCD_RESTORE 138
#define CVCD_HELP_CONTEXT 24
#define CVCD_DLG_NUMBER 15

// The Code Coverage window (1150) and its pages (1151-1153).
#define IDD_CCV_VIEW 1150
#define IDD_CCV_PAGE_FUNC 1151
#define IDD_CCV_PAGE_SECT 1152
#define IDD_CCV_PAGE_INT 1153
#define IDC_CCV_MODCAP 112
#define IDC_CCV_MODULE 113
#define IDC_CCV_TOTALCAP 114
#define IDC_CCV_TOTAL 115
#define IDC_CCV_TABS 116
#define IDC_CCV_LIST_FUNC 117
#define IDC_CCV_LIST_SECT 118
#define IDC_CCV_LIST_INT 119
#define IDC_CCV_REFRESH 2120
#define CCV_HELP_CONTEXT 21
#define CCV_PLACEMENT 26
#define IDR_CCV_CONTEXT 10026
#define IDR_CCV_CONTEXT_JP 10039

// The trace window's view (1011), its controls, menus and commands.
#define IDD_TRC_VIEW 1011
#define IDC_TRC_SEARCH 2100
#define IDC_TRC_SEARCHUP 2101
#define IDC_TRC_SEARCHDOWN 2102
#define IDC_TRC_STOPDOWN 2200
#define IDC_TRC_STOPUP 2201
#define IDC_TRC_REFRESH 2120
#define IDC_TRC_RULE 160
#define IDC_TRC_MARK 110
#define IDC_TRC_SOURCE 111
#define IDC_TRC_TITLE 112
#define IDC_TRC_LINES 113
#define IDR_TRC_CONTEXT 10025
#define IDR_TRC_CONTEXT_JP 10038
#define ID_TRC_CLEAR 12507
#define ID_TRC_MIX 12359
#define ID_TRC_MOVE 12349
#define ID_TRC_SELECT 12377
#define ID_TRC_PICKUP_OFF 12425
#define ID_TRC_PICKUP_SEARCH 12426
#define ID_TRC_PICKUP_SNAP 12427
#define ID_TRC_SYNC_SOURCE 12429
#define ID_TRC_SYNC_ASSEMBLE 12430
#define ID_TRC_SYNC_MEMORY 12431
#define ID_TRC_SYNC_COVERAGE 12432
#define ID_TRC_STATIC 12716
// The View menu while a trace window is active (Japanese + 100).
#define IDR_VIEW_TRACE_JP 10109

// The Trace move dialog (1133).
#define IDD_TRC_MOVE 1133
#define IDC_TRMV_COMBO 200
#define IDC_TRMV_TOP 121
#define IDC_TRMV_FIRST 122
#define IDC_TRMV_TRIGGER 123
#define IDC_TRMV_LAST 124
#define IDC_TRMV_FRAME 125
#define IDC_TRMV_RESTORE 100
#define TRMV_HELP_CONTEXT 53

// The Trace Data Select dialog (1132).
#define IDD_TRC_SELECT 1132
#define IDC_TRDS_FRAME 110
#define IDC_TRDS_FETCHADDR 112
#define IDC_TRDS_FETCHDATA 113
#define IDC_TRDS_FETCHRADIX 140
#define IDC_TRDS_FETCHLABEL 170
#define IDC_TRDS_FETCHSTATUS 115
#define IDC_TRDS_ACCADDR 116
#define IDC_TRDS_ACCDATA 117
#define IDC_TRDS_ACCRADIX 141
#define IDC_TRDS_ACCLABEL 171
#define IDC_TRDS_ACCSTATUS 118
#define IDC_TRDS_DISASM 121
#define IDC_TRDS_PICKOFF 150
#define IDC_TRDS_PICKSEARCH 151
#define IDC_TRDS_PICKSNAP 152
#define IDC_TRDS_RESTORE 180
#define TRDS_HELP_CONTEXT 49
