// The ids of the shell tests' own templates.
#pragma once

// A view with a Close-button row.
#define IDD_TEST_VIEW 2180
#define IDC_TEST_VIEW_ROW 2181
#define IDC_TEST_VIEW_TEXT 2182
#define IDC_TEST_VIEW_EDIT 2183
