// Ids of the utilities' shared dialogs (the about box).
#pragma once
// The dialog manager's own buttons, for the resource text.
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif
#define IDD_ABOUTBOX 100
#define IDC_ABOUT_VERSION 1036
#define IDC_ABOUT_LEGAL 1037
