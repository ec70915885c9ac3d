// Ids of the trace windows. String-table ids stay numbers in trace.rc.
#pragma once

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
