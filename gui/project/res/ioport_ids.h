// The Add I/O Port dialog: the one place its template and controls are
// numbered.
#pragma once

#define IDD_ADDIOPORT 1045
#define IDC_IOP_LISTLABEL 601
#define IDC_IOP_LIST 600
#define IDC_IOP_NAMELABEL 501
#define IDC_IOP_NAME 500
#define IDC_IOP_ADDRLABEL 113
#define IDC_IOP_ADDR 112
#define IDC_IOP_ACCESS 307
#define IDC_IOP_BYTE 305
#define IDC_IOP_WORD 306
#define IDC_IOP_RWGROUP 405
#define IDC_IOP_READONLY 402
#define IDC_IOP_WRITEONLY 403
#define IDC_IOP_PROTECT 404
#define IDC_IOP_ADD 102
#define IDC_IOP_CHANGE 103
#define IDC_IOP_DELETE 104
#define IDC_IOP_RESTORE 100
#define IDC_IOP_HELP 9
