// Ids of the event windows. String-table ids stay numbers in events.rc.
#pragma once

// The Software Break Manager.
#define IDD_BKM_VIEW 1018
#define IDC_BKM_DELETE 2131
#define IDC_BKM_DELETEALL 2134
#define IDC_BKM_ENABLE 2212
#define IDC_BKM_DISABLE 2214
#define IDC_BKM_LIST 2250
#define IDB_BKM_STATE 8002

// The Break dialog.
#define IDD_BRK_DIALOG 1015

// The Event dialog.
#define IDD_EVT_DIALOG 1016

// The Event Link dialog and its arrow.
#define IDD_LNK_DIALOG 1024
#define IDB_LNK_ARROW 8001

// The Stub dialog.
#define IDD_STB_DIALOG 1034
